#pragma once
// The key art of a playable item: its image over a placeholder logo, a play button, a thin watched-
// progress bar and, while exactly this item is being cast, a casting overlay (darkened art, "Casting
// to <receiver>", a spinner while the receiver buffers) whose progress bar follows the receiver every
// 0.5 s. The top cell of the episode screen and the image of the overview's first-episode row.
//
//   auto art = ui::loadInstanceFromNib<VLEpisodeThumbnail>();   // the nib "VLEpisodeThumbnail"
//   art->configureWithAssetItem(item);
//   art->playButton()->addTarget(screen, &Screen::onPlayButton, ui::ControlEvents::TouchUpInside);
//
// It watches "VTLMCastStateChanged" and "VTLMCastStatusChanged" of the environment's cast manager.
// Main thread only.

#include <memory>
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui
class VLActivityIndicatorView;
class VLCastManager;
class VLPeriodicTimeObserver;
class VLItem;
class VLPlayProgressBar;

class VLEpisodeThumbnail : public ui::View {
  public:
    static constexpr const char* kNibName = "VLEpisodeThumbnail";
    // The tag the episode screen finds the key art by in its cell.
    static constexpr int kTag = 38111;
    static constexpr double kObserverInterval = 0.5;
    static constexpr const char* kPlayImageName = "btn_play_blue_ipad";

    static void registerNib();

    std::string className() const override { return "VLEpisodeThumbnail"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    ~VLEpisodeThumbnail() override;

    // Starts observing the cast notifications (both initialisation paths run it).
    void setup();
    // Keeps the item, sizes the progress bar for the idiom, fills it, loads the key art (image type
    // 2) behind the theme's placeholder logo, and decides the casting overlay. Nothing for no item.
    void configureWithAssetItem(const std::shared_ptr<VLItem>& item);
    // No play icon while this item is being cast.
    void configurePlayButton();
    // The overlay, the spinner and the 0.5 s observer, from the cast manager's state.
    void configureChromecastState();
    void castStateChanged();
    void castStatusChanged();
    // The receiver plays exactly this item: same guid, casting, and in a playback state.
    bool isBeingCast() const;

    const std::shared_ptr<VLItem>& assetItem() const { return assetItem_; }
    const std::shared_ptr<ui::ImageView>& thumbnail() const { return thumbnail_; }
    const std::shared_ptr<ui::ImageView>& logoImage() const { return logoImage_; }
    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<VLPlayProgressBar>& playProgressBar() const { return playProgressBar_; }
    const ui::LayoutConstraintPtr& playProgressHeightConstraint() const {
        return playProgressHeightConstraint_;
    }
    const std::shared_ptr<ui::View>& darkenBackgroundView() const { return darkenBackgroundView_; }
    const std::shared_ptr<ui::Label>& chromecastLabel() const { return chromecastLabel_; }
    const std::shared_ptr<VLActivityIndicatorView>& loadingView() const { return loadingView_; }
    const ui::LayoutConstraintPtr& loadingViewHeightConstraint() const {
        return loadingViewHeightConstraint_;
    }
    const ui::LayoutConstraintPtr& centerLayoutConstraint() const { return centerLayoutConstraint_; }
    const std::shared_ptr<VLPeriodicTimeObserver>& periodicObserver() const { return periodicObserver_; }

  private:
    void removePeriodicObserver();
    void updatePlayPosition();

    std::shared_ptr<VLItem> assetItem_;
    std::shared_ptr<ui::ImageView> thumbnail_;
    std::shared_ptr<ui::ImageView> logoImage_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<VLPlayProgressBar> playProgressBar_;
    ui::LayoutConstraintPtr playProgressHeightConstraint_;
    std::shared_ptr<ui::View> darkenBackgroundView_;
    std::shared_ptr<ui::Label> chromecastLabel_;
    std::shared_ptr<VLActivityIndicatorView> loadingView_;
    ui::LayoutConstraintPtr loadingViewHeightConstraint_;
    ui::LayoutConstraintPtr centerLayoutConstraint_;

    std::shared_ptr<VLPeriodicTimeObserver> periodicObserver_;
    // The manager the observer was added to (the environment may replace its manager).
    std::weak_ptr<VLCastManager> observedManager_;
    fnd::Subscription castStateObserver_;
    fnd::Subscription castStatusObserver_;
};
