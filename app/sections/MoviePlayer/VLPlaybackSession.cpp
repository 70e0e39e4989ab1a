#include "MoviePlayer/VLPlaybackSession.h"

#include <algorithm>
#include <cmath>

#include "API/VLCuePoint.h"
#include "API/VLHTTPClient.h"
#include "API/VLStreamingSessionResponse.h"
#include "Model/VLChannel.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackEngineSwitch.h"
#include "Playback/VLConvivaController.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Numbers.h"
#include "foundation/RunLoop.h"
#include "xml/Document.h"

namespace {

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

std::shared_ptr<VLMediaContent> hlsContent(const std::shared_ptr<VLItem>& item) {
    return item ? VLItemClassification::movieMediaContentForType(*item, VLMediaContentType::HLSFairPlay)
                : nullptr;
}

// A session the back end set up after the player had closed (Done while its request was out), or after
// the engines had moved on (to a receiver or another title): nothing will play it, so it is ended,
// without a position (the close or the hand-over kept the resume point). Read without the model, which
// would store the reply's following titles, and without the player, which may be gone. `setUp` is the
// client's count of set-ups at that URL with this one's request: once another player has asked for the
// same title since, the session is its own and the reply is dropped.
void endLateSession(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& document,
                    const std::string& sessionURL, std::uint64_t setUp) {
    auto xmlDocument = std::dynamic_pointer_cast<xml::Document>(document);
    if (error || !xmlDocument) return;
    const auto status = xmlDocument->documentNode().select("result/status");
    if (status.empty() || status.front().stringValue() != "success") return;
    auto client = VLHTTPClient::sharedClient();
    auto url = fnd::URL::parse(sessionURL);
    if (!client || !url) return;
    if (client->sessionSetUpsAtPath(sessionURL) != setUp) {
        VLOG_INFO("A late session reply is left to the player that asked for the same title since");
        return;
    }
    // Under a background task, as the close's DELETE.
    const ui::BackgroundTaskIdentifier task = ui::Application::shared().beginBackgroundTask();
    client->tearDownSessionAtURL(*url, -1, [task](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
        if (error) VLOG_ERROR("Failed to tear down session ", error->description());
        ui::Application::shared().endBackgroundTask(task);
    });
}

}  // namespace

int VLPlaybackSession::heldCountdown(double seconds) {
    return fnd::clampedInteger<int>(seconds, 0, kLongestCountdownSeconds).value_or(kDefaultCountdownSeconds);
}

std::shared_ptr<VLPlaybackSession> VLPlaybackSession::create(
    std::shared_ptr<VLPlaybackEngineSwitch> engines) {
    auto session = std::shared_ptr<VLPlaybackSession>(new VLPlaybackSession(engines));
    engines->setSession(session);
    return session;
}

VLPlaybackSession::~VLPlaybackSession() {
    stopBookmarkTimer();
    stopCuePointTimer();
}

void VLPlaybackSession::fail(VLPlaybackSessionFailure failure, const std::string& message) {
    if (auto listener = listener_.lock()) listener->playbackSessionFailed(failure, message);
}

// ---- Analytics ----

void VLPlaybackSession::newAnalytics() {
    conviva_ = std::make_shared<VLConvivaController>();
}

void VLPlaybackSession::endAnalyticsWithError(const std::string& message) {
    if (conviva_) conviva_->tearDownSessionWithError(message);
}

void VLPlaybackSession::endAnalytics() {
    if (!conviva_) return;
    conviva_->tearDownSession();
    conviva_.reset();
}

void VLPlaybackSession::restartAnalyticsIfNeeded() {
    if (conviva_ || !engines_->onDevice()) return;
    auto engine = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device());
    if (!engine || !engine->player()) return;
    conviva_ = std::make_shared<VLConvivaController>();
    conviva_->startSessionWithAssetItem(item_);
    conviva_->attachPlayerToSession(engine->player());
}

// ---- Opening ----

void VLPlaybackSession::open(std::function<void(const std::optional<fnd::URL>& url)> completion) {
    auto hls = hlsContent(item_);
    if (!conviva_) conviva_ = std::make_shared<VLConvivaController>();
    if (!conviva_->sessionActive()) conviva_->startSessionWithAssetItem(item_);
    auto client = VLHTTPClient::sharedClient();
    if (!hls || hls->url().empty() || !client) {
        fail(VLPlaybackSessionFailure::Unavailable);
        return;
    }
    // The engines this request is for: a reply after a switch to the receiver or to another title is
    // stale.
    const std::uint64_t generation = engines_->generation();
    const std::uint64_t request = ++requests_;
    requestGeneration_ = generation;
    requestRunning_ = true;
    // This request is the next set-up the client counts at the title's URL.
    const std::uint64_t setUp = client->sessionSetUpsAtPath(hls->url()) + 1;
    client->setUpSessionAtPath(
        hls->url(), [weak = weak_from_this(), completion, generation, request, setUp,
                     sessionURL = hls->url()](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> document) {
            auto self = weak.lock();
            if (self && self->requests_ == request) self->requestRunning_ = false;
            if (!self || self->ended_) return endLateSession(error, document, sessionURL, setUp);
            if (self->engines_->generation() != generation) {
                // Nothing plays what it set up, and unless the device plays that session after all,
                // nothing else would end it.
                if (!self->deviceHoldsSession(sessionURL)) endLateSession(error, document, sessionURL, setUp);
                return;
            }
            self->handleReply(std::move(error), document, completion);
        });
}

bool VLPlaybackSession::deviceHoldsSession(const std::string& sessionURL) const {
    if (engines_->type() != VLVideoPlayerType::Native) return false;
    auto hls = hlsContent(item_);
    if (!hls || hls->url() != sessionURL) return false;
    // Its engine, or the request that will start one, of the engines as they are now.
    return engines_->device() || (requestRunning_ && requestGeneration_ == engines_->generation());
}

void VLPlaybackSession::handleReply(fnd::ErrorPtr error, const std::shared_ptr<fnd::Object>& document,
                                    const std::function<void(const std::optional<fnd::URL>&)>& completion) {
    if (!error) {
        auto read = sessionFrom(document);
        if (!read || !*read) {
            VLOG_ERROR("Session setup error ",
                       read ? std::string("(no document)") : read.error()->description());
            fail(VLPlaybackSessionFailure::Unavailable);
            return;
        }
        const auto session = *read;
        const std::string status = session->status().value_or("");
        if (status == "success") {
            cuePoints_ = session->cuePoints();
            // Held as a cue point's is: the end of the title hands it to the container as it is.
            countdownSeconds_ = heldCountdown(session->chainplayTimer().value_or(kDefaultCountdownSeconds));
            chainPlayItem_.reset();
            if (auto channel = session->channel()) {
                auto items = channel->items();
                if (!items.empty()) chainPlayItem_ = items.front();
            }
            if (completion) completion(session->url());
            return;
        }
        if (status == "authenticate") {
            fail(VLPlaybackSessionFailure::AuthenticationRequired);
            endAnalyticsWithError("Authentication Required");
            fnd::NotificationCenter::defaultCenter().post(kVLNotificationAuthenticationRequired);
            return;
        }
        VLOG_ERROR("Server playback error: ", session->userMessage().value_or(""), " ",
                   session->systemMessage().value_or(""));
        if (!present(session->userMessage())) {
            fail(VLPlaybackSessionFailure::Unavailable);
            return;
        }
        fail(VLPlaybackSessionFailure::ServerMessage, *session->userMessage());
        endAnalyticsWithError(*session->userMessage());
        return;
    }

    // A refused sign-in is the sign-in window's to handle (the client has announced it), whatever the
    // error document says.
    const int httpStatus = error->response() ? error->response()->statusCode : 0;
    if (httpStatus == 401) {
        fail(VLPlaybackSessionFailure::SignInRefused);
        return;
    }
    if (auto session = sessionFrom(document).valueOr(nullptr)) {
        if (session->errorCode() == std::optional<std::string>("TS2002")) {
            fail(VLPlaybackSessionFailure::PaymentRequired);
            return;
        }
        if (present(session->userMessage())) {
            fail(VLPlaybackSessionFailure::RefusedWithMessage, *session->userMessage());
            return;
        }
    }
    if (error->code() == -1001) {
        fail(VLPlaybackSessionFailure::TimedOut);
        return;
    }
    VLOG_ERROR("Session setup error ", error->description());
    fail(VLPlaybackSessionFailure::Unavailable);
}

bool VLPlaybackSession::renewBeforePlaying(std::function<void()> playOn) {
    if (!engines_->onDevice() || !lastPauseTime_ ||
        fnd::currentClock().now() - *lastPauseTime_ <= kRenewalPause)
        return false;
    // One renewal at a time.
    if (requestRunning_) return true;
    open([weak = weak_from_this(), playOn = std::move(playOn)](const std::optional<fnd::URL>& url) {
        auto self = weak.lock();
        if (!self || self->ended_) return;
        if (!url)
            self->endAnalyticsWithError("Failed to set up session");
        else if (playOn)
            playOn();
    });
    return true;
}

double VLPlaybackSession::resumePosition() {
    double position = 0;
    if (!startFromBeginning_ && item_)
        position = double(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*item_));
    if (item_ && VLItemClassification::isAlmostCompleted(*item_)) position = 0;
    startFromBeginning_ = false;
    return position;
}

// ---- Playing and pausing ----

void VLPlaybackSession::playing() {
    if (engines_->onDevice()) startCuePointTimer();
    startBookmarkTimer();
}

void VLPlaybackSession::paused() {
    lastPauseTime_ = fnd::currentClock().now();
    saveBookmark();
    stopBookmarkTimer();
    stopCuePointTimer();
}

void VLPlaybackSession::engineSetUp() {
    if (engines_->onDevice()) {
        if (auto engine = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device()))
            if (conviva_) conviva_->attachPlayerToSession(engine->player());
        startCuePointTimer();
    }
    startBookmarkTimer();
}

void VLPlaybackSession::stopTimers() {
    stopBookmarkTimer();
    stopCuePointTimer();
}

// ---- Bookmarks ----

bool VLPlaybackSession::saveBookmark() {
    const auto& engine = engines_->current();
    if (!item_ || item_->guid().empty() || !engine || ended_) return false;
    // Until set-up completes the engine is not at the user's position.
    if (!engines_->setupDone()) return false;
    // The engine's position comes from the stream or the receiver: one that is no number of seconds
    // leaves the resume point as it was.
    const auto position = fnd::checkedInteger<std::int64_t>(std::floor(engine->currentPosition()));
    if (!position) return false;
    const auto seconds = std::max<std::int64_t>(0, *position);
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(seconds, *item_);
    if (engine != engines_->device()) return false;
    auto client = VLHTTPClient::sharedClient();
    if (!client) return false;
    const auto task = client->postBookmarkForAssetItem(
        *item_, seconds, [weak = weak_from_this()](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
            if (auto self = weak.lock();
                self && self->bookmarkBackgroundTask_ != ui::kBackgroundTaskInvalid) {
                ui::Application::shared().endBackgroundTask(self->bookmarkBackgroundTask_);
                self->bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
            }
            if (error)
                VLOG_ERROR("Unable to store bookmark ", error->description(), " ",
                           result ? result->className().c_str() : "(none)");
        });
    return task != nullptr;
}

void VLPlaybackSession::noteSeekPosition(double seconds) {
    if (!item_ || item_->guid().empty() || !engines_->current() || !engines_->setupDone()) return;
    if (auto whole = fnd::checkedInteger<std::int64_t>(seconds); whole && *whole >= 0)
        VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(*whole, *item_);
}

void VLPlaybackSession::noteReachedEnd() {
    if (auto hls = hlsContent(item_))
        if (auto length = hls->duration())
            if (auto duration = fnd::checkedInteger<std::int64_t>(*length))
                VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(*duration, *item_);
}

void VLPlaybackSession::saveBookmarkForBackground() {
    auto& app = ui::Application::shared();
    // A second resign ends the first task before it keeps a new one.
    if (bookmarkBackgroundTask_ != ui::kBackgroundTaskInvalid) {
        app.endBackgroundTask(bookmarkBackgroundTask_);
        bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
    }
    auto task = std::make_shared<ui::BackgroundTaskIdentifier>(ui::kBackgroundTaskInvalid);
    *task = app.beginBackgroundTask([weak = weak_from_this(), task] {
        // Saves once more, then ends its own task, whatever the post does.
        if (auto self = weak.lock()) {
            self->saveBookmark();
            if (self->bookmarkBackgroundTask_ == *task)
                self->bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
        }
        ui::Application::shared().endBackgroundTask(*task);
    });
    bookmarkBackgroundTask_ = *task;
    // Nothing posted (casting, or before the engine has set up): no reply will end the task, and a
    // program on its way out must not wait for one.
    if (!saveBookmark() && bookmarkBackgroundTask_ == *task) {
        app.endBackgroundTask(*task);
        bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
    }
}

void VLPlaybackSession::startBookmarkTimer() {
    if (bookmarkTimer_) return;
    bookmarkTimer_ = fnd::Timer::scheduled(kBookmarkInterval, true, weak_from_this(),
                                           [](VLPlaybackSession& s, fnd::Timer&) { s.saveBookmark(); });
    saveBookmark();
}

void VLPlaybackSession::stopBookmarkTimer() {
    if (bookmarkTimer_) bookmarkTimer_->invalidate();
    bookmarkTimer_.reset();
}

// ---- Cue points ----

void VLPlaybackSession::startCuePointTimer() {
    if (cuePointTimer_) return;
    cuePointTimer_ = fnd::Timer::scheduled(kCuePointInterval, true, weak_from_this(),
                                           [](VLPlaybackSession& s, fnd::Timer&) { s.checkCuePoints(); });
}

void VLPlaybackSession::stopCuePointTimer() {
    if (cuePointTimer_) cuePointTimer_->invalidate();
    cuePointTimer_.reset();
}

void VLPlaybackSession::checkCuePoints() {
    const auto engine = engines_->device();
    if (!engines_->onDevice() || engine->externalPlaybackActive() || !cuePoints_) return;
    const auto position = fnd::checkedInteger<std::int64_t>(std::floor(engine->currentPosition()));
    if (!position) return;
    const auto points = *cuePoints_;
    for (const auto& point : points) {
        if (!point || !point->position() || *position < *point->position()) continue;
        FiredCuePoint fired{item_ ? item_->guid() : std::string(), *point->position(),
                            point->cueType().value_or("")};
        if (std::find(firedCuePoints_.begin(), firedCuePoints_.end(), fired) != firedCuePoints_.end())
            continue;
        firedCuePoints_.push_back(std::move(fired));
        saveBookmark();
        if (auto listener = listener_.lock())
            listener->playbackSessionReachedCuePoint(chainPlayItem_ ? chainPlayItem_->guid() : std::string(),
                                                     double(countdownSeconds_));
    }
}

// ---- Closing ----

void VLPlaybackSession::close(std::function<void()> completion) {
    endAnalytics();
    auto engine = engines_->device();
    if (!engine) {
        if (completion) completion();
        return;
    }
    engine->pause();
    // Before set-up completed the engine is not at the user's position: send none and keep the cache.
    std::int64_t position = -1;
    if (engines_->setupDone() && engines_->current() == engine && item_) {
        // A position that is no number of seconds keeps the cache and sends none.
        if (auto seconds = fnd::checkedInteger<std::int64_t>(engine->currentPosition())) {
            position = std::max<std::int64_t>(0, *seconds);
            VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(position, *item_);
        }
    }
    std::optional<std::string> sessionURL;
    if (auto hls = hlsContent(item_); hls && !hls->url().empty()) sessionURL = hls->url();

    // The engine goes at once; the DELETE's reply finishes the close.
    engine->setPlayerDelegate(nullptr);
    engine->tearDownSession();
    engines_->dropDevice();

    auto client = VLHTTPClient::sharedClient();
    auto url = sessionURL ? fnd::URL::parse(*sessionURL) : std::nullopt;
    if (!url || !client) {
        if (completion) completion();
        return;
    }
    // Under a background task, so that an application on its way out waits for the reply.
    auto& application = ui::Application::shared();
    const ui::BackgroundTaskIdentifier task = application.beginBackgroundTask();
    client->tearDownSessionAtURL(
        *url, position, item_->guid(), [completion, task](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            auto& application = ui::Application::shared();
            if (error) VLOG_ERROR("Failed to tear down session ", error->description());
            // The continue-watching row shows the new position, unless the program is ending.
            auto recent = VLAppEnvironment::current().recentlyWatchedItem();
            auto client = VLHTTPClient::sharedClient();
            if (recent && client && !application.isTerminating())
                client->browseToPath(recent->link(), 0, 30, std::nullopt, true, true, false, nullptr);
            // Waits on the run loop, not on the thread.
            if (completion) fnd::dispatchMainAfter(kCloseSettleDelay, completion);
            application.endBackgroundTask(task);
        });
}
