#pragma once
// A bar that shows a progress between 0 and 1 (the player's buffered share, the watched share).
//
//   loadProgressView->setProgressTintColor(LumenoTheme::progressBarLoadColor());
//   loadProgressView->setProgress(buffered / duration);   // clamped to [0, 1]

#include <optional>
#include <string>

#include "graphics/Color.h"
#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {

// The platform's raw values.
enum class ProgressViewStyle : int { Default = 0, Bar = 1 };

class ProgressView : public View {
  public:
    static constexpr double kBarHeight = 2;

    std::string className() const override { return "ProgressView"; }

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style) { style_ = style; }
    double progress() const { return progress_; }
    // `animated` is accepted for the platform's signature; the value applies at once.
    void setProgress(double progress, bool animated = false);
    std::optional<gfx::Color> progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<gfx::Color> color);
    const gfx::ImagePtr& progressImage() const { return progressImage_; }
    void setProgressImage(gfx::ImagePtr image);
    const gfx::ImagePtr& trackImage() const { return trackImage_; }
    void setTrackImage(gfx::ImagePtr image);

    gfx::Size intrinsicContentSize() const override { return {kViewNoIntrinsicMetric, kBarHeight}; }
    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width, kBarHeight}; }
    void drawRect(const gfx::Rect& rect) override;
    std::string descriptionState() const override;

  private:
    ProgressViewStyle style_ = ProgressViewStyle::Default;
    double progress_ = 0;
    std::optional<gfx::Color> progressTint_;
    std::optional<gfx::Color> trackTint_;
    gfx::ImagePtr progressImage_;
    gfx::ImagePtr trackImage_;
};

}  // namespace ui
