#pragma once
// The slider: a value between a minimum and a maximum, moved by dragging its thumb.
//
//   seekSlider->setMaximumValue(duration);
//   seekSlider->addTarget(screen, &Screen::seekBarTouched, ui::ControlEvents::TouchDown);
//   seekSlider->addTarget(screen, &Screen::seekBarChanged, ui::ControlEvents::ValueChanged);
//   seekSlider->addTarget(screen, &Screen::seekBarDoneSeeking,
//                         ui::ControlEvents::TouchUpInside | ui::ControlEvents::TouchUpOutside |
//                             ui::ControlEvents::TouchCancel);
//
// setValue is a program's change: clamped to [minimum, maximum], no event. A drag that begins on the
// thumb (within 10 points of it) tracks: the thumb follows the touch, keeping where it was grabbed,
// and each change of the value sends ValueChanged (when continuous; otherwise once when the touch
// ends). A touch that begins elsewhere on the track moves nothing. Raising the minimum above the
// maximum (or the reverse) moves the other bound with it. NaN values (a length not known yet) are
// ignored.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "ui/Control.h"

namespace ui {

class Slider : public Control {
  public:
    static constexpr double kDefaultThumbSize = 28;
    static constexpr double kTrackHeight = 2;
    static constexpr double kThumbSlop = 10;

    std::string className() const override { return "Slider"; }

    double value() const { return value_; }
    virtual void setValue(double value, bool animated = false);
    double minimumValue() const { return minimum_; }
    void setMinimumValue(double minimum);
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    // ---- Appearance ----
    gfx::ImagePtr thumbImageForState(ControlState state) const;
    void setThumbImage(gfx::ImagePtr image, ControlState state);
    gfx::ImagePtr currentThumbImage() const { return thumbImageForState(state()); }
    gfx::ImagePtr minimumTrackImageForState(ControlState state) const;
    void setMinimumTrackImage(gfx::ImagePtr image, ControlState state);
    gfx::ImagePtr maximumTrackImageForState(ControlState state) const;
    void setMaximumTrackImage(gfx::ImagePtr image, ControlState state);
    std::optional<gfx::Color> minimumTrackTintColor() const { return minimumTrackTint_; }
    void setMinimumTrackTintColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> maximumTrackTintColor() const { return maximumTrackTint_; }
    void setMaximumTrackTintColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<gfx::Color> color);

    // ---- Geometry (overridable) ----
    virtual gfx::Rect trackRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect thumbRectForBounds(const gfx::Rect& bounds, const gfx::Rect& trackRect,
                                         double value) const;
    // The value the thumb's centre at `x` stands for (clamped).
    double valueForThumbCenterX(double x) const;

    // ---- Tracking ----
    bool beginTracking(gfx::Point location, const Event* event) override;
    bool continueTracking(gfx::Point location, const Event* event) override;
    void endTracking(gfx::Point location, const Event* event) override;
    void cancelTracking(const Event* event) override;

    gfx::Size intrinsicContentSize() const override;
    void drawRect(const gfx::Rect& rect) override;
    std::string descriptionState() const override;

  private:
    gfx::Size thumbSize() const;
    void moveThumbTo(double centerX, const Event* event);

    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 1;
    bool continuous_ = true;
    std::map<unsigned, gfx::ImagePtr> thumbImages_;
    std::map<unsigned, gfx::ImagePtr> minimumTrackImages_;
    std::map<unsigned, gfx::ImagePtr> maximumTrackImages_;
    std::optional<gfx::Color> minimumTrackTint_;
    std::optional<gfx::Color> maximumTrackTint_;
    std::optional<gfx::Color> thumbTint_;

    double grabOffset_ = 0;        // touch x minus thumb centre when the drag began
    double valueAtTouchDown_ = 0;  // for the ValueChanged of a non-continuous slider
};

}  // namespace ui
