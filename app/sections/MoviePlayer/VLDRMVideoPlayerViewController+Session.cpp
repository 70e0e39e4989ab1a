// What the player shows when its session fails, and the start of the on-device engine.

#include "API/VLDiscriminator.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Strings.h"
#include "ui/ImageView.h"
#include "ui/View.h"

namespace {

VLDRMVideoPlayerViewController::NativePlayerFactory& factoryHook() {
    static VLDRMVideoPlayerViewController::NativePlayerFactory hook;
    return hook;
}

}  // namespace

void VLDRMVideoPlayerViewController::setNativePlayerFactory(NativePlayerFactory factory) {
    factoryHook() = std::move(factory);
}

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
        case VLPlaybackSessionFailure::AuthenticationRequired:
        case VLPlaybackSessionFailure::SignInRefused:
            return;
        case VLPlaybackSessionFailure::ServerMessage:
            if (!errorAlert_) showErrorAlert(localized("Error"), message, true);
            return;
        case VLPlaybackSessionFailure::PaymentRequired: {
            if (errorAlert_) return;
            session_->endAnalyticsWithError("Payment required.");
            const std::string text =
                fnd::formatTemplate(localized("Please update your payment information to "
                                              "activate your subscription. Go to your settings "
                                              "on %@."),
                                    {VLDiscriminator::tenantUserURL()});
            showErrorAlert("", text, true);
            return;
        }
        case VLPlaybackSessionFailure::RefusedWithMessage:
            if (errorAlert_) return;
            session_->endAnalyticsWithError("Playback failed.");
            showErrorAlert("", message, true);
            return;
    }
}

void VLDRMVideoPlayerViewController::setupNativeSession() {
    if (engines_->type() == VLVideoPlayerType::Native) return;
    engines_->setType(VLVideoPlayerType::Native);
    const auto generation = engines_->nextGeneration();
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    session_->open([weak, generation](const std::optional<fnd::URL>& url) {
        auto self = weak.lock();
        if (!self || self->tearingDown_) return;
        // A reply that arrives after a cast has begun (or another title has started) is stale.
        if (self->engines_->generation() != generation || self->engines_->type() != VLVideoPlayerType::Native)
            return;
        if (!url) {
            // A success without a stream to play is a failed set-up.
            self->engines_->failedWithoutEngine();
            self->showUnknownPlaybackError(false);
            return;
        }
        self->setupNativeVideoPlayerAtURL(*url);
    });
}

void VLDRMVideoPlayerViewController::setupNativeVideoPlayerAtURL(const fnd::URL& url) {
    // One engine, one picture, one session at a time: the running one ends (with its DELETE) first.
    if (engines_->device()) {
        std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
        const auto generation = engines_->generation();
        tearDownNativeSession([weak, url, generation] {
            auto self = weak.lock();
            if (self && !self->tearingDown_ && self->engines_->generation() == generation &&
                self->engines_->type() == VLVideoPlayerType::Native)
                self->startNativeEngine(url);
        });
        return;
    }
    startNativeEngine(url);
}

void VLDRMVideoPlayerViewController::startNativeEngine(const fnd::URL& url) {
    // Back from the receiver: the external layout goes and the cast manager is let go.
    tearDownChromecastSession();
    setLoadingIndicatorHidden(false);
    if (auto manager = castManager()) {
        if (manager->playerDelegate().get() == static_cast<VLVideoPlayerDelegate*>(this))
            manager->setPlayerDelegate(nullptr);
        manager->setCurrentCastingItem(nullptr);
    }
    if (seekImageView_) seekImageView_->setAlpha(0);
    setBuffering(true);
    nativeBufferingEnded_ = false;
    contentURL_ = url;

    std::shared_ptr<VLVideoPlayer> engine;
    if (factoryHook())
        engine = factoryHook()();
    else {
        auto native = VLNativeVideoPlayer::create();
        native->setPlayerLayerView(view());
        engine = native;
    }
    setCurrentVideoPlayer(engine, VLVideoPlayerType::Native);

    const double position = session_->resumePosition();
    const auto& item = *session_->item();
    auto thumbnail = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
    const bool started = engine->setupVideoSession(
        url.absoluteString(), item.guid(), item.title(), "", thumbnail ? thumbnail->absoluteString() : "",
        position, userPlayerState_ == VLUserPlayerState::Playing, session_->item());
    if (!started) {
        // Nothing will report: the engine goes and the set-up counts as failed.
        engine->setPlayerDelegate(nullptr);
        engines_->dropDevice();
        engines_->setType(VLVideoPlayerType::None);
        showUnknownPlaybackError(false);
        return;
    }
    setupNowPlaying(session_->item(), position);
    beginRemoteControlEvents();
}
