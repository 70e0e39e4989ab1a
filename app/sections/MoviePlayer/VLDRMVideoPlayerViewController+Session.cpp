// The playback session with the back end and the start of the on-device engine.
#include <algorithm>
#include <cmath>
#include <limits>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "API/VLStreamingSessionResponse.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLChannel.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "Playback/VLConvivaController.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "net/Session.h"
#include "ui/ImageView.h"
#include "ui/View.h"
#include "xml/Document.h"

namespace {

VLDRMVideoPlayerViewController::NativePlayerFactory& factoryHook() {
    static VLDRMVideoPlayerViewController::NativePlayerFactory hook;
    return hook;
}

// Nothing (and no error) when the reply is no document.
fnd::Result<std::shared_ptr<VLStreamingSessionResponse>> sessionFrom(
    const std::shared_ptr<fnd::Object>& document) {
    auto xmlDocument = std::dynamic_pointer_cast<xml::Document>(document);
    if (!xmlDocument) return std::shared_ptr<VLStreamingSessionResponse>();
    return VLStreamingSessionResponse::fromXMLNode(xmlDocument->documentNode());
}

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// The reply's countdown is the back end's number: not a number counts as none, the rest is bounded to
// what the countdown can hold.
int countdownFrom(const std::optional<double>& timer, int fallback) {
    if (!timer) return fallback;
    return fnd::clampedInteger<int>(*timer, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
        .value_or(fallback);
}

}  // namespace

void VLDRMVideoPlayerViewController::setNativePlayerFactory(NativePlayerFactory factory) {
    factoryHook() = std::move(factory);
}

void VLDRMVideoPlayerViewController::endAnalyticsWithError(const std::string& message) {
    if (convivaController_) convivaController_->tearDownSessionWithError(message);
}

void VLDRMVideoPlayerViewController::setupSessionWithCompletion(
    std::function<void(const std::optional<fnd::URL>& url)> completion) {
    auto hls = assetItem_ ? VLItemClassification::movieMediaContentForType(*assetItem_,
                                                                           VLMediaContentType::HLSFairPlay)
                          : nullptr;
    if (!convivaController_) convivaController_ = std::make_shared<VLConvivaController>();
    if (!convivaController_->sessionActive()) convivaController_->startSessionWithAssetItem(assetItem_);
    auto client = VLHTTPClient::sharedClient();
    if (!hls || hls->url().empty() || !client) {
        if (!currentVideoPlayer_) currentVideoPlayerType_ = VLVideoPlayerType::None;
        showUnknownPlaybackError(false);
        return;
    }
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    sessionRequestRunning_ = true;
    client->setUpSessionAtPath(
        hls->url(), [weak, completion](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> document) {
            if (auto self = weak.lock()) self->handleSessionReply(std::move(error), document, completion);
        });
}

void VLDRMVideoPlayerViewController::handleSessionReply(
    fnd::ErrorPtr error, const std::shared_ptr<fnd::Object>& document,
    const std::function<void(const std::optional<fnd::URL>&)>& completion) {
    sessionRequestRunning_ = false;
    if (tearingDown_) return;
    // A set-up that ends without an engine lets the next one (after a new sign-in) start again.
    const auto failed = [this] {
        if (!currentVideoPlayer_) currentVideoPlayerType_ = VLVideoPlayerType::None;
    };
    if (!error) {
        auto read = sessionFrom(document);
        if (!read || !*read) {
            VLOG_ERROR("Session setup error ",
                       read ? std::string("(no document)") : read.error()->description());
            failed();
            showUnknownPlaybackError(false);
            return;
        }
        const auto session = *read;
        const std::string status = session->status().value_or("");
        if (status == "success") {
            cuePoints_ = session->cuePoints();
            countdownSeconds_ = countdownFrom(session->chainplayTimer(), kDefaultCountdownSeconds);
            chainPlayItem_.reset();
            if (auto channel = session->channel()) {
                auto items = channel->items();
                if (!items.empty()) chainPlayItem_ = items.front();
            }
            if (completion) completion(session->url());
            return;
        }
        failed();
        if (status == "authenticate") {
            endAnalyticsWithError("Authentication Required");
            fnd::NotificationCenter::defaultCenter().post(kVLNotificationAuthenticationRequired);
            return;
        }
        VLOG_ERROR("Server playback error: ", session->userMessage().value_or(""), " ",
                   session->systemMessage().value_or(""));
        if (!present(session->userMessage())) {
            showUnknownPlaybackError(false);
            return;
        }
        if (!errorAlert_) showErrorAlert(localized("Error"), *session->userMessage(), true);
        endAnalyticsWithError(*session->userMessage());
        return;
    }

    failed();
    // A refused sign-in is the sign-in window's to handle (the client has announced it), whatever the
    // error document says.
    const int httpStatus = error->response() ? error->response()->statusCode : 0;
    if (httpStatus == 401) return;
    if (auto session = sessionFrom(document).valueOr(nullptr)) {
        if (session->errorCode() == std::optional<std::string>("TS2002")) {
            if (errorAlert_) return;
            endAnalyticsWithError("Payment required.");
            const std::string text =
                fnd::formatTemplate(localized("Please update your payment information to "
                                              "activate your subscription. Go to your settings "
                                              "on %@."),
                                    {VLDiscriminator::tenantUserURL()});
            showErrorAlert("", text, true);
            return;
        }
        if (present(session->userMessage())) {
            if (errorAlert_) return;
            endAnalyticsWithError("Playback failed.");
            showErrorAlert("", *session->userMessage(), true);
            return;
        }
    }
    if (error->code() == -1001) {
        showUnknownPlaybackError(true);
        return;
    }
    VLOG_ERROR("Session setup error ", error->description());
    showUnknownPlaybackError(false);
}

void VLDRMVideoPlayerViewController::setupNativeSession() {
    if (currentVideoPlayerType_ == VLVideoPlayerType::Native) return;
    currentVideoPlayerType_ = VLVideoPlayerType::Native;
    const auto generation = ++sessionGeneration_;
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    setupSessionWithCompletion([weak, generation](const std::optional<fnd::URL>& url) {
        auto self = weak.lock();
        if (!self || self->tearingDown_) return;
        // A reply that arrives after a cast has begun (or another title has started) is stale.
        if (self->sessionGeneration_ != generation ||
            self->currentVideoPlayerType_ != VLVideoPlayerType::Native)
            return;
        if (!url) {
            // A success without a stream to play is a failed set-up.
            if (!self->currentVideoPlayer_) self->currentVideoPlayerType_ = VLVideoPlayerType::None;
            self->showUnknownPlaybackError(false);
            return;
        }
        self->setupNativeVideoPlayerAtURL(*url);
    });
}

void VLDRMVideoPlayerViewController::setupNativeVideoPlayerAtURL(const fnd::URL& url) {
    // One engine, one picture, one session at a time: the running one ends (with its DELETE) first.
    if (nativePlayer_) {
        std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
        const auto generation = sessionGeneration_;
        tearDownNativeSession([weak, url, generation] {
            auto self = weak.lock();
            if (self && !self->tearingDown_ && self->sessionGeneration_ == generation &&
                self->currentVideoPlayerType_ == VLVideoPlayerType::Native)
                self->startNativeEngine(url);
        });
        return;
    }
    startNativeEngine(url);
}

double VLDRMVideoPlayerViewController::resumePosition() {
    double position = 0;
    if (!startFromBeginning_ && assetItem_)
        position = double(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*assetItem_));
    if (assetItem_ && VLItemClassification::isAlmostCompleted(*assetItem_)) position = 0;
    startFromBeginning_ = false;
    return position;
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

    const double position = resumePosition();
    const auto& item = *assetItem_;
    auto thumbnail = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
    const bool started = engine->setupVideoSession(
        url.absoluteString(), item.guid(), item.title(), "", thumbnail ? thumbnail->absoluteString() : "",
        position, userPlayerState_ == VLUserPlayerState::Playing, assetItem_);
    if (!started) {
        // Nothing will report: the engine goes and the set-up counts as failed.
        engine->setPlayerDelegate(nullptr);
        nativePlayer_.reset();
        currentVideoPlayer_.reset();
        currentVideoPlayerType_ = VLVideoPlayerType::None;
        showUnknownPlaybackError(false);
        return;
    }
    setupNowPlaying(assetItem_, position);
    beginRemoteControlEvents();
}
