// What the player shows of its session and of the engine switch's moves.

#include "API/VLDiscriminator.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLVideoPlayerInfoOverlay.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Strings.h"
#include "ui/ImageView.h"
#include "ui/Slider.h"
#include "ui/View.h"

namespace {

// One hook for the whole process, made on first use. It starts empty, which makes
// engineSwitchMakeDeviceEngine build the native player.
VLDRMVideoPlayerViewController::NativePlayerFactory& factoryHook() {
    static VLDRMVideoPlayerViewController::NativePlayerFactory hook;
    return hook;
}

}  // namespace

// Applies to device engines made from now on, in every screen; those already made stay as they
// are. An empty factory brings the native player back.
void VLDRMVideoPlayerViewController::setNativePlayerFactory(NativePlayerFactory factory) {
    factoryHook() = std::move(factory);
}

// Turns a session failure into what the user sees. Where a case tests errorAlert_, an alert
// already on screen wins and the new one is dropped.
void VLDRMVideoPlayerViewController::playbackSessionFailed(VLPlaybackSessionFailure failure,
                                                           const std::string& message) {
    // A set-up that ends without an engine lets the next one (after a new sign-in) start again.
    engines_->failedWithoutEngine();
    switch (failure) {
        case VLPlaybackSessionFailure::Unavailable:
            showUnknownPlaybackError(false);
            return;
        case VLPlaybackSessionFailure::TimedOut:
            showUnknownPlaybackError(true);
            return;
        // Neither sign-in case raises an alert here; the engine switch has been reset above, so a
        // later set-up can start.
        case VLPlaybackSessionFailure::AuthenticationRequired:
        case VLPlaybackSessionFailure::SignInRefused:
            return;
        case VLPlaybackSessionFailure::ServerMessage:
            if (!errorAlert_) showErrorAlert(localized("Error"), message, true);
            return;
        // The alert check comes before the analytics call, so a failure behind an open alert does
        // not end the analytics session again.
        case VLPlaybackSessionFailure::PaymentRequired: {
            if (errorAlert_) return;
            session_->endAnalyticsWithError("Payment required.");
            // The template's %@ is filled with the tenant's user address after localization, so
            // translations must keep the placeholder.
            const std::string text =
                fnd::formatTemplate(localized("Please update your payment information to "
                                              "activate your subscription. Go to your settings "
                                              "on %@."),
                                    {VLDiscriminator::tenantUserURL()});
            showErrorAlert("", text, true);
            return;
        }
        // The message is shown as it came, while analytics get a fixed text.
        case VLPlaybackSessionFailure::RefusedWithMessage:
            if (errorAlert_) return;
            session_->endAnalyticsWithError("Playback failed.");
            showErrorAlert("", message, true);
            return;
    }
}

// ---- The engine switch's moves as the screen shows them ----

std::shared_ptr<VLVideoPlayer> VLDRMVideoPlayerViewController::engineSwitchMakeDeviceEngine() {
    std::shared_ptr<VLVideoPlayer> engine;
    // An engine from the factory gets neither the layer view nor the caption inset, and may be
    // null. The delegate is set below for both kinds, as without it no report would reach this
    // screen.
    if (factoryHook()) {
        engine = factoryHook()();
    } else {
        auto native = VLNativeVideoPlayer::create();
        native->setPlayerLayerView(view());
        native->setCaptionBottomInset(captionBottomInset());
        engine = native;
    }
    if (engine) engine->setPlayerDelegate(sharedScreen());
    return engine;
}

std::shared_ptr<VLCastVideoPlayerDelegate> VLDRMVideoPlayerViewController::engineSwitchReceiverDelegate() {
    return std::static_pointer_cast<VLCastVideoPlayerDelegate>(sharedScreen());
}

void VLDRMVideoPlayerViewController::engineSwitchWillCloseDevice() {
    // The overlay lets go of the player before the device engine is closed; playerSetupComplete
    // hands it the next one.
    if (debugOverlay_) debugOverlay_->setPlayer(nullptr);
}

void VLDRMVideoPlayerViewController::engineSwitchLeavingReceiver() {
    tearDownChromecastSession();
    // The indicator stays up until the next engine reports the end of its buffering.
    setLoadingIndicatorHidden(false);
}

void VLDRMVideoPlayerViewController::engineSwitchWillStartOnDevice(const fnd::URL& url) {
    if (seekImageView_) seekImageView_->setAlpha(0);
    setBuffering(true);
    // Seek pictures must wait for this start's first picture, not the last one's.
    // setBuffering(true) returns before it reaches the flag, so it is cleared here.
    nativeBufferingEnded_ = false;
    // durationChanged takes the seek pictures' playlist from this address, so it has to be set
    // before the engine reports a duration.
    contentURL_ = url;
}

void VLDRMVideoPlayerViewController::engineSwitchStartedOnDevice(double position) {
    // This set-up opens the now-playing dictionary: until it has run, updateTime and updateRate
    // write nothing after a clear.
    setupNowPlaying(session_->item(), position);
    beginRemoteControlEvents();
}

void VLDRMVideoPlayerViewController::engineSwitchWillStartOnReceiver() {
    if (seekImageView_) seekImageView_->setAlpha(0);
}

void VLDRMVideoPlayerViewController::engineSwitchStartedOnReceiver(VLCastManager& manager) {
    if (chromecastVolumeSlider_) {
        chromecastVolumeSlider_->setThumbImage(gfx::Image::named("video_player_handle"),
                                               ui::ControlState::Normal);
        // The slider starts from the receiver's own volume, so showing it does not suggest a
        // different level.
        chromecastVolumeSlider_->setValue(manager.volume());
    }
    // The receiver has no media selection groups to offer, so the chooser is asked with null ones.
    availableSubtitlesAndAudioTracksChanged(nullptr, nullptr);
    externalPlaybackIsActive(true);
    // A receiver that is already playing gets its set-up finished here. The engine is asked again
    // because the calls above reach other objects and the switch may have moved on.
    if (engines_->onReceiver() && manager.externalPlaybackActive()) playerSetupComplete(0);
}

// Nothing was loaded on the receiver: the screen says so; without a stream for the device the alert's
// dismissal closes the player.
void VLDRMVideoPlayerViewController::engineSwitchReceiverFailed(bool backToDevice) {
    // With a stream to return to, the argument is false and the player stays open behind the
    // alert.
    if (!errorAlert_)
        showErrorAlert(localized("Playback failed"), localized("There was an error playing the video."),
                       !backToDevice);
}
