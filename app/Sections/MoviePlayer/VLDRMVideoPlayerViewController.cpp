/*
 * Runs the life of the player screen and passes play, pause, rate and seek to one current engine.
 * The engine pointer and its type are set together by setCurrentVideoPlayer, and tearDown reads
 * the type to decide what ends and when the completion runs. Appearing starts the repeating
 * interface timer, which stopTimers ends in a separate call. The user's wish to play or pause is
 * kept apart from the engine, so it is recorded even while there is none.
 */
#include "Sections/MoviePlayer/VLDRMVideoPlayerViewController.h"

#include "Sections/MoviePlayer/VLVideoPlayer.h"

#include "Sections/MoviePlayer/VLSeekCache.h"
#include "foundation/Device.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"
#include "ui/View.h"

void VLDRMVideoPlayerViewController::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        const auto screen = fnd::Device::current().mainScreenBounds();
        auto root = ui::View::create(gfx::Rect{{0, 0}, {screen.width, screen.height}});
        root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        auto seekImage = ui::View::create<ui::ImageView>({{0, 0}, {160, 90}});
        seekImage->setAlpha(0);
        seekImage->setAccessibilityIdentifier("seekImageView");
        root->addSubview(seekImage);
        // An owner of another class still gets the view tree, just without the image view being
        // handed over.
        if (auto player = std::dynamic_pointer_cast<VLDRMVideoPlayerViewController>(owner))
            player->setSeekImageView(seekImage);
        return root;
    });
}

VLDRMVideoPlayerViewController::~VLDRMVideoPlayerViewController() {
    // Remote-control events end with the screen, unless another screen (a chained title's) has
    // registered since: its commands stay enabled.
    for (auto& [command, token] : remoteTargets_) command->removeTarget(token);
    // Targets are counted after this screen's own are removed; otherwise it would take itself for
    // another screen. If a newer screen has a play target, play stays enabled and event reception
    // goes on.
    auto& center = media::RemoteCommandCenter::shared();
    bool anyTarget = false;
    for (auto* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                          &center.changePlaybackPositionCommand()}) {
        if (command->targetCount() == 0)
            command->setEnabled(false);
        else
            anyTarget = true;
    }
    if (!anyTarget) center.endReceivingRemoteControlEvents();
}

void VLDRMVideoPlayerViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    setCanShowCastIntro(true);
    userPlayerState_ = VLUserPlayerState::Playing;
    isPrimaryViewController_ = true;
    view()->setBackgroundColor(gfx::Color::black());
}

void VLDRMVideoPlayerViewController::viewDidAppear(bool animated) {
    VLRootViewController::viewDidAppear(animated);
    // The stored timer is the guard against a second one when the screen appears again. Its weak
    // target keeps it from holding the screen.
    if (!uiUpdateTimer_) {
        std::weak_ptr<VLDRMVideoPlayerViewController> weak = fnd::sharedSelf(this);
        uiUpdateTimer_ = fnd::Timer::scheduled(
            0.5, true, weak, [](VLDRMVideoPlayerViewController& self, fnd::Timer&) { self.timerUpdate(); });
    }
}

void VLDRMVideoPlayerViewController::stopTimers() {
    // The fields keep the dead timers, so appearing again schedules no new interface timer.
    for (auto* timer : {&uiUpdateTimer_, &bookmarkTimer_, &cuePointTimer_})
        if (*timer) (*timer)->invalidate();
    bookmarkTimer_.reset();
    cuePointTimer_.reset();
}

void VLDRMVideoPlayerViewController::setCurrentVideoPlayer(std::shared_ptr<VLVideoPlayer> player,
                                                           VLVideoPlayerType type) {
    currentVideoPlayer_ = std::move(player);
    // A null player forces None whatever type was passed, so no type outlives its engine through
    // this setter.
    currentVideoPlayerType_ = currentVideoPlayer_ ? type : VLVideoPlayerType::None;
}

std::optional<double> VLDRMVideoPlayerViewController::currentPlayerRate() const {
    if (!currentVideoPlayer_) return std::nullopt;
    return currentVideoPlayer_->rate();
}

// True means only that the engine was asked. On false, `done` is not called, so the caller must
// act on the result itself.
bool VLDRMVideoPlayerViewController::seekCurrentPlayerToTime(double seconds,
                                                             std::function<void(bool finished)> done) {
    if (!currentVideoPlayer_) return false;
    currentVideoPlayer_->seekToTime(seconds, [done = std::move(done)](bool finished) {
        // Engines may finish a seek on another thread.
        fnd::dispatchMain([done, finished] {
            if (done) done(finished);
        });
    });
    return true;
}

void VLDRMVideoPlayerViewController::tearDown(std::function<void()> completion) {
    // Keeps the screen alive to the end, as the completion may drop its last owner.
    auto self = shared_from_this();
    // Set first, so whatever the steps below set off already sees the tear-down.
    tearingDown_ = true;
    // The on-device engine ends with the screen; the cast engine keeps the receiver playing.
    if (currentVideoPlayer_ && currentVideoPlayerType_ == VLVideoPlayerType::Native) {
        currentVideoPlayer_->tearDownSession();
        currentVideoPlayer_.reset();
    }
    // Without an on-device session there is nothing to end: the completion runs now.
    if (currentVideoPlayerType_ != VLVideoPlayerType::Chromecast && completion) {
        completion();
        // Cleared so that the last line cannot run it again. Without a cast session the completion
        // thus comes before the cache is deleted and the base class is torn down; with one it
        // comes after both.
        completion = nullptr;
    }
    if (seekCache_) {
        seekCache_->cancelDownloads();
        seekCache_->deleteCache();
    }
    // The qualified name matters: a plain tearDown() would reach this class's override, which
    // calls this method again without end.
    VLRootViewController::tearDown();
    // A cast session stays with the receiver.
    if (completion) completion();
}

void VLDRMVideoPlayerViewController::startPlaybackWithItem(const std::shared_ptr<VLItem>& item) {
    // Stored before setupNativeSession, so an override can read the new item from assetItem_.
    assetItem_ = item;
    currentVideoPlayerType_ = VLVideoPlayerType::None;
    setupNativeSession();
}

void VLDRMVideoPlayerViewController::play() {
    // Recorded before the engine is asked, and kept if there is none.
    userPlayerState_ = VLUserPlayerState::Playing;
    if (currentVideoPlayer_) currentVideoPlayer_->play();
}

void VLDRMVideoPlayerViewController::pause() {
    userPlayerState_ = VLUserPlayerState::Paused;
    if (currentVideoPlayer_) currentVideoPlayer_->pause();
}
