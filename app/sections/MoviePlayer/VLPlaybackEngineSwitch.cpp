#include "MoviePlayer/VLPlaybackEngineSwitch.h"

#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "MoviePlayer/VLPlaybackSession.h"
#include "Playback/VLVideoPlayer.h"
#include "Utilities/VLAppEnvironment.h"
#include "cast/DeviceManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/URL.h"

namespace {

std::shared_ptr<VLCastManager> castManager() {
    return VLAppEnvironment::current().castManager();
}

bool hasDeviceStream(const std::shared_ptr<VLItem>& item) {
    if (!item) return false;
    auto hls = VLItemClassification::movieMediaContentForType(*item, VLMediaContentType::HLSFairPlay);
    return hls && !hls->url().empty();
}

}  // namespace

void VLPlaybackEngineSwitch::install(std::shared_ptr<VLVideoPlayer> engine, VLVideoPlayerType type) {
    current_ = std::move(engine);
    type_ = current_ ? type : VLVideoPlayerType::None;
    if (type == VLVideoPlayerType::Native) device_ = current_;
    setupDone_ = false;
}

void VLPlaybackEngineSwitch::dropDevice() {
    if (current_ == device_) current_.reset();
    device_.reset();
    setupDone_ = false;
}

bool VLPlaybackEngineSwitch::onReceiver() const {
    auto manager = castManager();
    return manager && current_ == manager;
}

bool VLPlaybackEngineSwitch::ended() const {
    auto session = session_.lock();
    return !session || session->ended();
}

void VLPlaybackEngineSwitch::closeDevice(std::function<void()> completion) {
    if (auto listener = listener_.lock()) listener->engineSwitchWillCloseDevice();
    if (auto session = session_.lock())
        session->close(std::move(completion));
    else if (completion)
        completion();
}

// ---- To the device ----

void VLPlaybackEngineSwitch::choose() {
    if (ended()) return;
    auto manager = castManager();
    const auto state = manager ? manager->castState() : VLCastState::Idle;
    if (state == VLCastState::Connecting || state == VLCastState::Connected || state == VLCastState::Casting)
        startOnReceiver();
    else if (auto listener = listener_.lock())
        listener->engineSwitchWantsDevice();
}

void VLPlaybackEngineSwitch::startOnDevice() {
    auto session = session_.lock();
    if (type_ == VLVideoPlayerType::Native || !session) return;
    type_ = VLVideoPlayerType::Native;
    const auto generation = ++generation_;
    session->open([weak = weak_from_this(), generation](const std::optional<fnd::URL>& url) {
        auto self = weak.lock();
        if (!self || self->ended()) return;
        // A reply that arrives after a cast has begun (or another title has started) is stale.
        if (self->generation_ != generation || self->type_ != VLVideoPlayerType::Native) return;
        if (!url) {
            // A success without a stream to play is a failed set-up.
            self->failedWithoutEngine();
            if (auto listener = self->listener_.lock()) listener->engineSwitchFailed();
            return;
        }
        // One engine, one picture, one session at a time: the running one ends (with its DELETE) first.
        if (!self->device_) {
            self->startDeviceEngine(*url);
            return;
        }
        self->closeDevice([weak, url = *url, generation] {
            auto self = weak.lock();
            if (self && !self->ended() && self->generation_ == generation &&
                self->type_ == VLVideoPlayerType::Native)
                self->startDeviceEngine(url);
        });
    });
}

void VLPlaybackEngineSwitch::startDeviceEngine(const fnd::URL& url) {
    auto listener = listener_.lock();
    auto session = session_.lock();
    if (!listener || !session || !session->item()) return;
    // Back from the receiver: the cast manager is let go.
    listener->engineSwitchLeavingReceiver();
    if (auto manager = castManager()) {
        if (manager->playerDelegate() == listener->engineSwitchReceiverDelegate())
            manager->setPlayerDelegate(nullptr);
        manager->setCurrentCastingItem(nullptr);
    }
    listener->engineSwitchWillStartOnDevice(url);
    auto engine = listener->engineSwitchMakeDeviceEngine();
    if (!engine) return;
    install(engine, VLVideoPlayerType::Native);

    const double position = session->resumePosition();
    const auto& item = *session->item();
    auto thumbnail = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
    const bool started = engine->setupVideoSession(url.absoluteString(), item.guid(), item.title(), "",
                                                   thumbnail ? thumbnail->absoluteString() : "", position,
                                                   listener->engineSwitchWantsToPlay(), session->item());
    if (!started) {
        // Nothing will report: the engine goes and the set-up counts as failed.
        engine->setPlayerDelegate(nullptr);
        dropDevice();
        type_ = VLVideoPlayerType::None;
        listener->engineSwitchFailed();
        return;
    }
    listener->engineSwitchStartedOnDevice(position);
}

// ---- To the receiver ----

void VLPlaybackEngineSwitch::startOnReceiver() {
    if (type_ == VLVideoPlayerType::Chromecast) return;
    auto session = session_.lock();
    auto listener = listener_.lock();
    if (!session || !listener) return;
    const auto& item = session->item();
    auto smooth =
        item ? VLItemClassification::movieMediaContentForType(*item, VLMediaContentType::SmoothPlayReady)
             : nullptr;
    auto manager = castManager();
    std::optional<std::optional<std::string>> castURL;
    if (smooth && !smooth->url().empty())
        castURL = smooth->url();
    else if (manager && manager->isCasting())
        castURL = std::optional<std::string>();
    if (!castURL) {
        // Nothing to cast: the type stays as it was (the next ready state may try again) and a session
        // on the device goes on, with its cue points and thumbnails.
        listener->engineSwitchFailed();
        return;
    }
    type_ = VLVideoPlayerType::Chromecast;
    // Only a cast that goes ahead ends what the device was doing.
    const auto generation = ++generation_;
    listener->engineSwitchLeavingDevice();
    session->stopCuePointTimer();
    // The cast starts only once the on-device session has closed with its bookmark, and only if it is
    // still this cast: the receiver may have gone and come back (a later cast loads the title itself)
    // while the DELETE was out.
    closeDevice([weak = weak_from_this(), url = *castURL, generation] {
        auto self = weak.lock();
        if (self && !self->ended() && self->generation_ == generation) self->startReceiver(url);
    });
}

void VLPlaybackEngineSwitch::startReceiver(const std::optional<std::string>& url) {
    auto manager = castManager();
    auto session = session_.lock();
    auto listener = listener_.lock();
    // The receiver went away while the on-device session closed.
    if (!manager || !session || !listener || type_ != VLVideoPlayerType::Chromecast || !session->item())
        return;
    listener->engineSwitchWillStartOnReceiver();
    install(manager, VLVideoPlayerType::Chromecast);
    manager->setPlayerDelegate(listener->engineSwitchReceiverDelegate());

    const auto& item = *session->item();
    std::string title = item.title();
    std::string subtitle;
    const auto number = item.episodeInSeason();
    if (!item.series().empty() && !item.season().empty() && number) {  // 0 is an episode too
        title = item.series();
        subtitle = fnd::formatTemplate("%@ %@", {localized("Season"), item.season()}) + " / " +
                   fnd::formatTemplate("%@ %@", {localized("Episode"), std::to_string(*number)});
    }
    const double position = session->resumePosition();
    VLAnalyticsTrackEvent("Chromecast", "Play_" + item.analyticsLabel(), item.analyticsLabel(), std::nullopt);
    auto thumbnail = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
    if (!manager->setupVideoSession(url.value_or(""), item.guid(), title, subtitle,
                                    thumbnail ? thumbnail->absoluteString() : "", position, true,
                                    session->item())) {
        receiverFailed(*manager);
        return;
    }
    manager->setCurrentCastingItem(session->item());
    listener->engineSwitchStartedOnReceiver(*manager);
}

// Nothing was loaded on the receiver: back to the device, or, without a stream for the device, the
// player closes (when the listener's alert is dismissed).
void VLPlaybackEngineSwitch::receiverFailed(VLCastManager& manager) {
    VLOG_ERROR("Chromecast: the title could not be loaded on the receiver");
    auto listener = listener_.lock();
    auto session = session_.lock();
    if (listener && manager.playerDelegate() == listener->engineSwitchReceiverDelegate())
        manager.setPlayerDelegate(nullptr);
    current_.reset();
    type_ = VLVideoPlayerType::None;
    const bool onDevice = session && hasDeviceStream(session->item());
    if (!listener) return;
    listener->engineSwitchReceiverFailed(onDevice);
    if (onDevice) listener->engineSwitchWantsDevice();
}

// ---- Cast state and sign-in ----

void VLPlaybackEngineSwitch::castStateChanged() {
    if (ended()) return;
    auto manager = castManager();
    auto session = session_.lock();
    if (!manager || !session) return;
    switch (manager->castState()) {
        case VLCastState::Idle:
            // The receiver has gone: until the next engine sets up there is no position to save (the
            // manager would answer 0).
            if (current_ && current_ == manager) setupDone_ = false;
            if (hasDeviceStream(session->item())) {
                fnd::dispatchMainAfter(kBackToDeviceDelay, [weak = weak_from_this()] {
                    auto self = weak.lock();
                    if (!self || self->ended()) return;
                    if (auto listener = self->listener_.lock()) listener->engineSwitchWantsDevice();
                });
            } else {
                fnd::dispatchMainAfter(kCloseWithoutStreamDelay, [weak = listener_] {
                    if (auto listener = weak.lock()) listener->engineSwitchClose();
                });
            }
            break;
        case VLCastState::Connected:
            startOnReceiver();
            break;
        case VLCastState::Connecting:
        case VLCastState::Casting:
            break;
    }
}

void VLPlaybackEngineSwitch::signedIn() {
    if (ended()) return;
    auto manager = castManager();
    auto device = manager ? manager->deviceManager() : nullptr;
    if (device && device->connectionState() == cast::ConnectionState::Connected)
        startOnReceiver();
    else if (auto listener = listener_.lock())
        listener->engineSwitchWantsDevice();
}

void VLPlaybackEngineSwitch::playItem(const std::shared_ptr<VLItem>& item) {
    if (ended()) return;
    // The running title closes first (its analytics, bookmark and DELETE are its own); only then does
    // the player move to the new one.
    const auto generation = ++generation_;
    closeDevice([weak = weak_from_this(), item, generation] {
        auto self = weak.lock();
        if (!self || self->ended() || self->generation_ != generation) return;
        auto session = self->session_.lock();
        auto listener = self->listener_.lock();
        if (!session || !listener) return;
        // The thumbnails were the last title's.
        listener->engineSwitchLeavingDevice();
        session->setItem(item);
        self->type_ = VLVideoPlayerType::None;
        listener->engineSwitchWantsDevice();
    });
}
