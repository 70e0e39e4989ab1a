// Casting as the player screen shows it: the cast button, device menu and receiver volume; also the
// audio routes and AirPlay button, the debug overlay and the hit test while shrunk.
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

// Ties the player screen to the cast manager and to the device's audio routes. Changes in cast
// devices or wireless routes become toolbar button widths, where 0 gives a button no room,
// followed by a new layout. An open device menu suspends the tap and the hide timer until it
// closes. Volume travels both ways between the slider and the receiver. The manager is fetched
// afresh on each call and may be null, so callers test it before use.
std::shared_ptr<VLCastManager> VLDRMVideoPlayerViewController::castManager() {
    return VLAppEnvironment::current().castManager();
}

// ---- Leaving the receiver ----

void VLDRMVideoPlayerViewController::tearDownChromecastSession() {
    auto manager = castManager();
    // With the device's own player current nothing happens here, so the end of a cast session
    // doesn't disturb local playback.
    if (!engines_->current() || (manager && engines_->current() == manager)) externalPlaybackIsActive(false);
}

// ---- Cast button, menu and volume ----

void VLDRMVideoPlayerViewController::castDeviceAvailable() {
    auto manager = castManager();
    const bool airplayActive = engines_->onDevice() && engines_->device()->externalPlaybackActive();
    // AirPlay and casting exclude each other: with cast devices found but AirPlay active, the
    // width is still 0. onDevice() is asked before device() is used.
    castButtonWidth_ = (!airplayActive && manager && manager->devicesExist()) ? kCastButtonWidth : 0;
    layoutToolbarButtons();
}

void VLDRMVideoPlayerViewController::noCastDevicesAvailble() {
    auto manager = castManager();
    // The manager has the last word: if it still knows a device, the button keeps its present
    // width.
    if (!manager || !manager->devicesExist()) castButtonWidth_ = 0;
    layoutToolbarButtons();
}

void VLDRMVideoPlayerViewController::castButtonPressed() {
    if (auto manager = castManager())
        manager->showDeviceSelectorInView(view(),
                                          std::static_pointer_cast<VLCastMenuDelegate>(sharedScreen()));
}

void VLDRMVideoPlayerViewController::castMenuVisible() {
    // With the tap off and the timer gone, the toolbar can't slide away under the open menu.
    if (tapGestureRecognizer_) tapGestureRecognizer_->setEnabled(false);
    cancelHideControlTimer();
}

void VLDRMVideoPlayerViewController::castMenuHidden() {
    // Shrunk into the countdown the tap stays off (and without its delegate): the return gives it back.
    if (tapGestureRecognizer_ && isPrimaryViewController_) tapGestureRecognizer_->setEnabled(true);
    // The timer makes its own checks, so nothing starts while shrunk, with hidden controls or
    // during external playback.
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
    // A slider move counts only in a live session with a media channel; otherwise it is dropped.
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
    // playPauseTapped() toggles, so the Playing test matters: without it, losing the headphones
    // would start a paused player.
    if (native && reason == media::RouteChangeReason::OldDeviceUnavailable &&
        userPlayerState_ == VLUserPlayerState::Playing)
        playPauseTapped();
    if (airplayInformationView_) airplayInformationView_->updateReceiverText();
}

void VLDRMVideoPlayerViewController::wirelessRoutesChanged() {
    auto manager = castManager();
    // AirPlay is offered only when a route exists and no cast is running.
    const bool offered =
        media::RouteService::shared()->wirelessRoutesAvailable() && !(manager && manager->isCasting());
    airplayButtonWidth_ = offered ? kAirplayButtonWidth : 0;
    if (airplayView_) airplayView_->setUserInteractionEnabled(offered);
    layoutToolbarButtons();
}

void VLDRMVideoPlayerViewController::volumeChanged() {
    // Pushes a running countdown back but starts none.
    resetHideControlTimer();
}

// ---- Debug overlay ----

void VLDRMVideoPlayerViewController::debugTapped() {
    if (!debugOverlay_) {
        // If the nib gives no view the member stays null, so the next tap tries again rather than
        // removing something.
        debugOverlay_ = ui::loadInstanceFromNib<VLVideoPlayerInfoOverlay>(VLVideoPlayerInfoOverlay::kNibName);
        if (!debugOverlay_) return;
        debugOverlay_->setFrame(view()->bounds());
        // Another kind of engine fails this cast, and the overlay then appears without a player.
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
    // The point is compared with frames, so it must be in the coordinates of the view that holds
    // the toolbars. Full screen takes every touch; shrunk, the bottom toolbar counts only while
    // casting.
    if (isPrimaryViewController_) return true;
    if (topToolbar_ && topToolbar_->frame().contains(point)) return true;
    auto manager = castManager();
    if (bottomToolbar_ && bottomToolbar_->frame().contains(point) && manager && manager->isCasting())
        return true;
    if (manager && manager->actionPopover() && manager->actionPopover()->frame().contains(point)) return true;
    return false;
}
