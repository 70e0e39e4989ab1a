// Casting from the player screen: the switch between the on-device engine and the cast manager as the
// cast state changes, the cast button, device menu and receiver volume;
// also the audio routes and AirPlay button, the debug overlay and the hit test while shrunk.
#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "MoviePlayer/VLAirplayInformationView.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLSeekCache.h"
#include "MoviePlayer/VLVideoPlayerInfoOverlay.h"
#include "MoviePlayer/VLVolumeView.h"
#include "Utilities/VLAppEnvironment.h"
#include "cast/DeviceManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/NibLoading.h"
#include "ui/Slider.h"
#include "ui/View.h"

namespace {

bool hasNativeStream(const std::shared_ptr<VLItem>& item) {
    if (!item) return false;
    auto hls = VLItemClassification::movieMediaContentForType(*item, VLMediaContentType::HLSFairPlay);
    return hls && !hls->url().empty();
}

}  // namespace

std::shared_ptr<VLCastManager> VLDRMVideoPlayerViewController::castManager() {
    return VLAppEnvironment::current().castManager();
}

// ---- Session on the receiver ----

void VLDRMVideoPlayerViewController::setupChromecastSession() {
    if (engines_->type() == VLVideoPlayerType::Chromecast) return;
    auto smooth = session_->item() ? VLItemClassification::movieMediaContentForType(
                                         *session_->item(), VLMediaContentType::SmoothPlayReady)
                                   : nullptr;
    auto manager = castManager();
    std::optional<std::optional<std::string>> castURL;
    if (smooth && !smooth->url().empty())
        castURL = smooth->url();
    else if (manager && manager->isCasting())
        castURL = std::optional<std::string>();
    if (castURL) {
        engines_->setType(VLVideoPlayerType::Chromecast);
        // Only a cast that goes ahead ends what the device was doing.
        engines_->nextGeneration();
        // The pictures go with the device's session; its next duration makes a new cache.
        dropSeekCache();
        session_->stopCuePointTimer();
        setupChromecastPlayerAtURL(*castURL);
        return;
    }
    // Nothing to cast: the type stays as it was (the next ready state may try again) and a session
    // on the device goes on, with its cue points and thumbnails.
    showUnknownPlaybackError(false);
}

void VLDRMVideoPlayerViewController::setupChromecastPlayerAtURL(const std::optional<std::string>& url) {
    // The cast starts only once the on-device session has closed with its bookmark.
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    tearDownNativeSession([weak, url] {
        auto self = weak.lock();
        if (self && !self->tearingDown_) self->startChromecastPlayer(url);
    });
}

void VLDRMVideoPlayerViewController::startChromecastPlayer(const std::optional<std::string>& url) {
    auto manager = castManager();
    // The receiver went away while the on-device session closed.
    if (!manager || engines_->type() != VLVideoPlayerType::Chromecast || !session_->item()) return;
    if (seekImageView_) seekImageView_->setAlpha(0);
    engines_->install(manager, VLVideoPlayerType::Chromecast);
    manager->setPlayerDelegate(std::static_pointer_cast<VLCastVideoPlayerDelegate>(sharedScreen()));

    const auto& item = *session_->item();
    std::string title = item.title();
    std::string subtitle;
    const auto number = item.episodeInSeason();
    if (!item.series().empty() && !item.season().empty() && number) {  // 0 is an episode too
        title = item.series();
        subtitle = fnd::formatTemplate("%@ %@", {localized("Season"), item.season()}) + " / " +
                   fnd::formatTemplate("%@ %@", {localized("Episode"), std::to_string(*number)});
    }
    const double position = session_->resumePosition();
    VLAnalyticsTrackEvent("Chromecast", "Play_" + item.analyticsLabel(), item.analyticsLabel(), std::nullopt);
    auto thumbnail = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
    if (!manager->setupVideoSession(url.value_or(""), item.guid(), title, subtitle,
                                    thumbnail ? thumbnail->absoluteString() : "", position, true,
                                    session_->item())) {
        castLoadFailed(*manager);
        return;
    }
    manager->setCurrentCastingItem(session_->item());

    if (chromecastVolumeSlider_) {
        chromecastVolumeSlider_->setThumbImage(gfx::Image::named("video_player_handle"),
                                               ui::ControlState::Normal);
        chromecastVolumeSlider_->setValue(manager->volume());
    }
    availableSubtitlesAndAudioTracksChanged(nullptr, nullptr);
    externalPlaybackIsActive(true);
    if (engines_->current() == manager && manager->externalPlaybackActive()) playerSetupComplete(0);
}

// Nothing was loaded on the receiver: the screen says so and goes back to the device, or, without a
// stream for the device, closes when the alert is dismissed.
void VLDRMVideoPlayerViewController::castLoadFailed(VLCastManager& manager) {
    VLOG_ERROR("Chromecast: the title could not be loaded on the receiver");
    if (manager.playerDelegate().get() == static_cast<VLVideoPlayerDelegate*>(this))
        manager.setPlayerDelegate(nullptr);
    engines_->clearCurrent();
    engines_->setType(VLVideoPlayerType::None);
    const bool onDevice = hasNativeStream(session_->item());
    if (!errorAlert_)
        showErrorAlert(localized("Playback failed"), localized("There was an error playing the video."),
                       !onDevice);
    if (onDevice) setupNativeSession();
}

void VLDRMVideoPlayerViewController::tearDownChromecastSession() {
    auto manager = castManager();
    if (!engines_->current() || (manager && engines_->current() == manager)) externalPlaybackIsActive(false);
}

// ---- Cast state ----

void VLDRMVideoPlayerViewController::castStateChanged() {
    if (tearingDown_) return;
    auto manager = castManager();
    if (!manager) return;
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    switch (manager->castState()) {
        case VLCastState::Idle:
            // The receiver has gone: until the next engine sets up there is no position to save (the
            // manager would answer 0).
            if (engines_->current() && engines_->current() == manager) engines_->setSetupDone(false);
            if (hasNativeStream(session_->item())) {
                fnd::dispatchMainAfter(kBackToDeviceDelay, [weak] {
                    auto self = weak.lock();
                    if (self && !self->tearingDown_) self->setupNativeSession();
                });
            } else {
                fnd::dispatchMainAfter(kCloseWithoutStreamDelay, [weak] {
                    if (auto self = weak.lock()) self->doneTapped();
                });
            }
            break;
        case VLCastState::Connected:
            setupChromecastSession();
            break;
        case VLCastState::Connecting:
        case VLCastState::Casting:
            break;
    }
}

void VLDRMVideoPlayerViewController::authenticationComplete() {
    if (tearingDown_) return;
    auto manager = castManager();
    auto device = manager ? manager->deviceManager() : nullptr;
    if (device && device->connectionState() == cast::ConnectionState::Connected)
        setupChromecastSession();
    else
        setupNativeSession();
}

// ---- Cast button, menu and volume ----

void VLDRMVideoPlayerViewController::castDeviceAvailable() {
    auto manager = castManager();
    const bool airplayActive = engines_->onDevice() && engines_->device()->externalPlaybackActive();
    castButtonWidth_ = (!airplayActive && manager && manager->devicesExist()) ? kCastButtonWidth : 0;
    layoutToolbarButtons();
}

void VLDRMVideoPlayerViewController::noCastDevicesAvailble() {
    auto manager = castManager();
    if (!manager || !manager->devicesExist()) castButtonWidth_ = 0;
    layoutToolbarButtons();
}

void VLDRMVideoPlayerViewController::castButtonPressed() {
    if (auto manager = castManager())
        manager->showDeviceSelectorInView(view(),
                                          std::static_pointer_cast<VLCastMenuDelegate>(sharedScreen()));
}

void VLDRMVideoPlayerViewController::castMenuVisible() {
    if (tapGestureRecognizer_) tapGestureRecognizer_->setEnabled(false);
    cancelHideControlTimer();
}

void VLDRMVideoPlayerViewController::castMenuHidden() {
    if (tapGestureRecognizer_) tapGestureRecognizer_->setEnabled(true);
    startHideControlTimer();
}

void VLDRMVideoPlayerViewController::displayPlaybackControls() {
    if (VLAppEnvironment::current().isPad()) return;
    dismissViewControllerAnimated(true);
}

void VLDRMVideoPlayerViewController::castVolumeChanged(float volume) {
    if (chromecastVolumeSlider_) chromecastVolumeSlider_->setValue(volume);
}

void VLDRMVideoPlayerViewController::chromecastVolumeChanged() {
    auto manager = castManager();
    if (!manager || manager->castState() == VLCastState::Idle || !manager->mediaChannel() ||
        !chromecastVolumeSlider_)
        return;
    if (auto device = manager->deviceManager()) device->setVolume(float(chromecastVolumeSlider_->value()));
}

void VLDRMVideoPlayerViewController::chainPlayDidDismiss() {
    auto manager = castManager();
    if (manager && manager->isCasting() && !isPrimaryViewController_)
        if (auto casting = castingDelegate()) casting->chromecastChainPlayDidDismiss();
}

// ---- Routes and volume ----

void VLDRMVideoPlayerViewController::audioRouteChanged(media::RouteChangeReason reason) {
    if (tearingDown_) return;
    const bool native = engines_->onDevice();
    if (native && reason == media::RouteChangeReason::OldDeviceUnavailable &&
        userPlayerState_ == VLUserPlayerState::Playing)
        playPauseTapped();
    if (airplayInformationView_) airplayInformationView_->updateReceiverText();
}

void VLDRMVideoPlayerViewController::wirelessRoutesChanged() {
    auto manager = castManager();
    const bool offered =
        media::RouteService::shared()->wirelessRoutesAvailable() && !(manager && manager->isCasting());
    airplayButtonWidth_ = offered ? kAirplayButtonWidth : 0;
    if (airplayView_) airplayView_->setUserInteractionEnabled(offered);
    layoutToolbarButtons();
}

void VLDRMVideoPlayerViewController::volumeChanged() {
    resetHideControlTimer();
}

// ---- Debug overlay ----

void VLDRMVideoPlayerViewController::debugTapped() {
    if (!debugOverlay_) {
        debugOverlay_ = ui::loadInstanceFromNib<VLVideoPlayerInfoOverlay>(VLVideoPlayerInfoOverlay::kNibName);
        if (!debugOverlay_) return;
        debugOverlay_->setFrame(view()->bounds());
        if (auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device()))
            debugOverlay_->setPlayer(native->player());
        view()->addSubview(debugOverlay_);
        return;
    }
    debugOverlay_->removeFromSuperview();
    debugOverlay_->setPlayer(nullptr);
    debugOverlay_.reset();
}

// ---- Touches while shrunk ----

bool VLDRMVideoPlayerViewController::shouldHandleHitWithPoint(gfx::Point point) {
    if (isPrimaryViewController_) return true;
    if (topToolbar_ && topToolbar_->frame().contains(point)) return true;
    auto manager = castManager();
    if (bottomToolbar_ && bottomToolbar_->frame().contains(point) && manager && manager->isCasting())
        return true;
    if (manager && manager->actionPopover() && manager->actionPopover()->frame().contains(point)) return true;
    return false;
}
