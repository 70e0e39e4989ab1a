#pragma once
// The modal container of playback. It hosts the player screen as a child filling its view, keeps the
// chain-play controller behind it, sends "Play" for every title it starts and answers the player's
// cue points, end of title, Done and casting events. At a cue point with a next title it shrinks the
// picture onto the next-episode overlay (or, while a receiver is connected, folds the information
// panel) and starts the countdown; "Watch Now" or the countdown's end replace the child player with
// one for the next title; "Watch Credits" or a tap on the shrunk picture give the screen back. On exit
// it puts the episode page of the last title played on the navigation stack that started playback.
//
//   auto playback = ui::ViewController::create<VLPlaybackViewController>();
//   playback->setTheme(AdultModeTheme::singleton());
//   auto navigation = ui::NavigationController::create(playback);
//   playback->configureWithItem(item, keyArt);
//   playback->setParentNavigationController(screen->navigationController());
//
// Every exit it performs also takes the landscape permission back.

#include <cstdint>
#include <memory>

#include "MoviePlayer/BasePlaybackViewController.h"
#include "foundation/Subscription.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"

namespace ui {
class NavigationController;
class TapGestureRecognizer;
}  // namespace ui
class Theme;
class VLVideoPlayerController;

class VLPlaybackViewController : public BasePlaybackViewController,
                                 public CastingEventDelegate,
                                 public ui::GestureRecognizerDelegate {
  public:
    static constexpr double kShrinkDuration = 0.8;
    static constexpr double kReturnDuration = 0.4;
    static constexpr double kShrunkTopMargin = 10;
    static constexpr double kShrunkBorderAlpha = 0.7;

    std::string className() const override { return "VLPlaybackViewController"; }
    // The adult theme until the router gives one.
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;

    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }
    std::shared_ptr<ui::NavigationController> parentNavigationController() const {
        return parentNavigationController_;
    }
    void setParentNavigationController(std::shared_ptr<ui::NavigationController> navigation) {
        parentNavigationController_ = std::move(navigation);
    }
    const std::shared_ptr<VLVideoPlayerController>& playerController() const { return playerController_; }
    std::int64_t consecutiveNativePlays() const { return consecutiveNativePlays_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& cancelChainPlayViewTapRecognizer() const {
        return cancelChainPlayViewTapRecognizer_;
    }

    void viewDidLoad() override;
    // A shrunk picture follows the overlay's corner when the container is laid out again (a turn).
    void viewDidLayoutSubviews() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    // ---- The template ----
    void setupPlayerController(const std::shared_ptr<VLItem>& item, bool isChainedPlayback) override;
    void setupChainPlayController() override;
    void animatePlayerFullscreenWithCompletion(std::function<void(bool finished)> completion) override;
    void reinitializeChildrenForPlayback() override;
    void killChildren() override;
    void countdownFinished() override {}

    // ---- PlaybackDelegate ----
    void cuePointHit(const std::shared_ptr<VLItem>& next, int countdown) override;
    void dismissPlayer() override;

    // ---- ChainPlayDelegate ----
    void playNextEpisode() override;
    void dismissChainPlay() override;

    // ---- CastingEventDelegate ----
    bool chromecastPlayerReachedEnd() override;
    bool chromecastDidDisconnect() override;
    bool chromecastChainPlayShouldDismiss() override;
    bool chromecastChainPlayDidDismiss() override;
    bool chromecastDidUpdateAssetItemWithGUID(const std::string& guid) override;

    // ---- ui::GestureRecognizerDelegate: the tap on the shrunk picture counts only in chain play ----
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    void returnFromChainPlay();
    void handlePlayerTap(ui::GestureRecognizer& recognizer);
    void doneButtonTapped() { dismissPlayer(); }
    void pauseView();
    void resumeView();
    void applicationWillResignActive() { pauseView(); }
    void applicationDidBecomeActive() { resumeView(); }
    void trackPlayEvent();

  private:
    void unfoldControls();
    void shrinkPlayerForChainPlay(const std::shared_ptr<TVChainPlayViewController>& chain,
                                  const std::shared_ptr<VLVideoPlayerController>& player);
    void setCastingInformationCompact(bool compact,
                                      const std::shared_ptr<ExternalPlaybackInformationPanel>& panel,
                                      std::function<void()> completion);
    // Takes the landscape permission back and dismisses the container.
    void dismissContainer();
    void anchorChainPlayView();

    std::shared_ptr<VLVideoPlayerController> playerController_;
    std::shared_ptr<ui::NavigationController> parentNavigationController_;
    std::int64_t consecutiveNativePlays_ = 0;
    std::shared_ptr<Theme> theme_;
    std::shared_ptr<ui::TapGestureRecognizer> cancelChainPlayViewTapRecognizer_;
    ui::LayoutConstraints chainPlayVerticalConstraints_;
    // A return from chain play is animating.
    bool returningFromChainPlay_ = false;
    // The picture has been sent to the overlay's corner (its shrink has begun) and not given back since.
    bool pictureShrunk_ = false;
    // The shrink without a receiver put the player's controls and taps away; the return gives them back,
    // also when a receiver has connected in between.
    bool controlsFolded_ = false;
    // Moves on with every shrink, return and new player: what an earlier turn left animating ends nothing.
    std::uint64_t chainPlayTurn_ = 0;
    std::vector<fnd::Subscription> observers_;
};
