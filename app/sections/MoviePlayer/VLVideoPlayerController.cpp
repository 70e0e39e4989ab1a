#include "MoviePlayer/VLVideoPlayerController.h"

#include "GoogleCast/VLCastButton.h"
#include "MoviePlayer/VLAirplayInformationView.h"
#include "foundation/Weak.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Slider.h"

namespace {

// The player's panel as the container sees it. It holds the panel weakly: a panel removed because
// the cast ended has nothing to fold, and the hand-over completes at once.
class InformationPanel final : public ExternalPlaybackInformationPanel {
  public:
    explicit InformationPanel(std::weak_ptr<VLAirplayInformationView> view) : view_(std::move(view)) {}
    void setCompactView(bool compact, std::function<void()> completion) override {
        auto view = view_.lock();
        if (!view) {
            if (completion) completion();
            return;
        }
        view->setCompactView(compact, [completion = std::move(completion)](bool) {
            if (completion) completion();
        });
    }

  private:
    std::weak_ptr<VLAirplayInformationView> view_;
};

}  // namespace

std::shared_ptr<VLVideoPlayerController> VLVideoPlayerController::create(
    const std::shared_ptr<VLItem>& item, const std::shared_ptr<PlaybackDelegate>& playbackDelegate,
    const std::shared_ptr<CastingEventDelegate>& castingDelegate, bool isChainedPlayback) {
    auto player = ui::ViewController::create<VLVideoPlayerController>(std::string(kNibName));
    player->setAssetItem(item);
    player->setStartFromBeginning(isChainedPlayback);
    player->setDelegate(playbackDelegate);
    player->setCastingDelegate(castingDelegate);
    return player;
}

void VLVideoPlayerController::reset(std::function<void()> completion) {
    stopTimers();
    tearDown(std::move(completion));
}

void VLVideoPlayerController::playbackItem(const std::shared_ptr<VLItem>& item, int) {
    startPlaybackWithItem(item);
}

void VLVideoPlayerController::setNavigationBarElementHidden(bool hidden) {
    fnd::dispatchMain(fnd::weakBind(fnd::weakSelf(this), [hidden](VLVideoPlayerController& self) {
        self.cancelHideControlTimer();
        // Takes effect only while the screen is still primary.
        self.setControlsHidden(false);
        self.setIsPrimaryViewController(!hidden);
        if (self.topToolbar_) self.topToolbar_->setHidden(false);
        const std::shared_ptr<ui::View> elements[] = {
            self.playPauseButton_, self.bottomToolbar_,      self.loadProgressView_, self.seekSlider_,
            self.durationLabel_,   self.timeRemainingLabel_, self.zoomButton_,       self.castButtonView()};
        for (const auto& element : elements)
            if (element) element->setHidden(hidden);
        if (self.tapGestureRecognizer_) {
            // Back at full screen the tap is the screen's again, which leaves the controls' touches to
            // them: without it a tap on the seek bar took the bar's touch and toggled the controls.
            self.tapGestureRecognizer_->setDelegate(
                hidden ? nullptr
                       : std::static_pointer_cast<ui::GestureRecognizerDelegate>(self.sharedScreen()));
            self.tapGestureRecognizer_->setEnabled(!hidden);
        }
        if (self.doubleTapGestureRecognizer_) self.doubleTapGestureRecognizer_->setEnabled(!hidden);
        // Laid out at once, the toolbar too: a button it gives no room (the cast button with no
        // receiver around, the zoom upright) stays out of sight, whatever the loop above showed.
        self.layoutToolbarButtons();
        self.view()->layoutIfNeeded();
    }));
}

std::shared_ptr<ExternalPlaybackInformationPanel> VLVideoPlayerController::airplayInformationPanel() const {
    if (!airplayInformationView_) return nullptr;
    return std::make_shared<InformationPanel>(airplayInformationView_);
}

std::shared_ptr<ui::View> VLVideoPlayerController::castButtonView() const {
    return castButton_;
}
