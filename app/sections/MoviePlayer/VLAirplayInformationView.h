#pragma once
// The panel over the player's picture while the video plays on another screen: it names the receiver
// ("Casting to %@", or "Playing on\n%@" for an AirPlay route), shows the title in capitals, the season
// and episode line, the item's poster, a large AirPlay image and a buffering spinner. For the
// next-episode countdown it shrinks into a compact form (a small image and a one-line receiver label)
// and grows back.
//
//   auto panel = NibLoading::loadInstanceFromNib<VLAirplayInformationView>();
//   panel->setFrame(view->bounds());
//   panel->updateInformationForItem(item);
//   panel->setCompactView(true, nullptr);

#include <functional>
#include <memory>
#include <string>

#include "Views/VLActivityIndicatorView.h"
#include "foundation/Device.h"
#include "graphics/Geometry.h"
#include "ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class VLItem;

// A rectangle that remembers whether it was ever set.
struct VLRectData {
    gfx::Rect rect;
    bool initialized = false;
};

class VLAirplayInformationView : public ui::View {
  public:
    static constexpr const char* kNibName = "VLAirplayInformationView";
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kCompactImageTop = 74;
    static void registerNib();

    std::string className() const override { return "VLAirplayInformationView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    void layoutSubviews() override;

    // Titles, poster and receiver text, then the layout for the status-bar orientation.
    void updateInformationForItem(const std::shared_ptr<VLItem>& item);
    // From the cast manager's receiver, else the AirPlay route; left as they are otherwise.
    void updateReceiverText();
    // The spinner instead of the receiver line; nothing in compact mode.
    void setBuffering(bool buffering);
    // Poster scaling, and the regular frame of the AirPlay image once it was captured.
    void updateForOrientation(fnd::InterfaceOrientation orientation);
    void setCompactView(bool compact, std::function<void(bool finished)> completion);
    void animateToCompactModeWithCompletion(std::function<void(bool finished)> completion);
    void animateToRegularModeWithCompletion(std::function<void(bool finished)> completion);

    bool compactMode() const { return compactMode_; }
    const VLRectData& airplayImageViewStartingRect() const { return airplayImageViewStartingRect_; }
    double compactAirplayImageTop() const { return compactAirplayImageTop_; }

    const std::shared_ptr<ui::Label>& castingLabel() const { return castingLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<ui::ImageView>& airplayImageView() const { return airplayImageView_; }
    const std::shared_ptr<VLActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<ui::ImageView>& castingThumbnailImageView() const {
        return castingThumbnailImageView_;
    }
    const std::shared_ptr<ui::View>& castingThumbnailShadowView() const {
        return castingThumbnailShadowView_;
    }
    const std::shared_ptr<ui::ImageView>& compactAirplayImageView() const { return compactAirplayImageView_; }
    const std::shared_ptr<ui::Label>& compactAirplayCastingLabel() const {
        return compactAirplayCastingLabel_;
    }

  private:
    friend struct VLAirplayInformationLayout;
    // The regular form's places: the AirPlay image and, below it, the lines.
    struct RegularPlaces {
        gfx::Rect image;
        double linesTop = 0;
        double linesLeft = 0;
        double linesWidth = 0;
        double castingHeight = 0;
    };
    void setup();
    // Where the poster shows (fitted into a tall panel, a wide one leaves bands), else the bounds.
    gfx::Rect posterRect() const;
    RegularPlaces regularPlaces() const;
    // The regular place of the AirPlay image, in its superview's space.
    VLRectData regularImageRect() const;

    std::shared_ptr<ui::Label> castingLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<ui::ImageView> airplayImageView_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::ImageView> castingThumbnailImageView_;
    std::shared_ptr<ui::View> castingThumbnailShadowView_;
    std::shared_ptr<ui::ImageView> compactAirplayImageView_;
    std::shared_ptr<ui::Label> compactAirplayCastingLabel_;
    std::string posterURL_;
    double compactAirplayImageTop_ = 0;
    bool compactMode_ = false;
    VLRectData airplayImageViewStartingRect_;
};
