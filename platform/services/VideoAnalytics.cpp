/*
 * Turns the steps of a playback session into JSON records, appended to a file and handed to
 * registered recorders. The session steps all go through write(), which checks under the session's
 * mutex that the session is open and then stores the record under the client's mutex. The two
 * mutexes are taken one after the other, not nested. A session starts open, and cleanupSession
 * closes it for good.
 */
#include "services/VideoAnalytics.h"

#include <algorithm>

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/Log.h"

namespace svc {

namespace {

constexpr std::size_t kSessionsFileMaxBytes = 1 << 20;

// Signed stream URLs carry their access tokens in the query (and a URL may carry a password), so the
// record keeps scheme, host and path only.
std::string redactedURL(const std::string& url) {
    std::string cut = url.substr(0, url.find_first_of("?#"));
    auto scheme = cut.find("://");
    if (scheme == std::string::npos) return cut;
    auto authorityStart = scheme + 3;
    auto authorityEnd = cut.find('/', authorityStart);
    auto at = cut.rfind('@', authorityEnd == std::string::npos ? cut.size() : authorityEnd);
    if (at != std::string::npos && at >= authorityStart) cut.erase(authorityStart, at + 1 - authorityStart);
    return cut;
}

fnd::Value contentRecord(const VideoContentInfo& info) {
    fnd::Dictionary content{{"assetName", info.assetName}, {"cdnName", info.cdnName},
                            {"isLive", info.isLive},       {"playerName", info.playerName},
                            {"viewerId", info.viewerId},   {"tags", info.tags}};
    // The URL and duration are left out when unknown; the fields above are written even when
    // empty.
    if (!info.streamUrl.empty()) content.set("streamUrl", redactedURL(info.streamUrl));
    if (info.durationSeconds) content.set("durationSeconds", *info.durationSeconds);
    return content;
}

}  // namespace

VideoContentInfo VideoContentInfo::createWithAssetName(std::string assetName) {
    VideoContentInfo info;
    info.assetName = std::move(assetName);
    return info;
}

// ---- VideoSession ----

VideoSession::VideoSession(std::uint64_t id, VideoContentInfo info) : id_(id), info_(std::move(info)) {}

bool VideoSession::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::shared_ptr<fnd::Object> VideoSession::streamer() const {
    std::lock_guard lock(mutex_);
    // Gives null when nothing is attached or the attached object has been destroyed.
    return streamer_.lock();
}

// ---- VideoAnalytics ----

VideoAnalytics::VideoAnalytics() : file_("video-analytics", "sessions.jsonl", kSessionsFileMaxBytes) {}

std::shared_ptr<VideoAnalytics> VideoAnalytics::sharedInstance() {
    // The pointer is deliberately not freed, so recorders and sessions that end during program
    // exit still find the client.
    static auto* shared = new std::shared_ptr<VideoAnalytics>(std::make_shared<VideoAnalytics>());
    return *shared;
}

void VideoAnalytics::initWithCustomerKey(const std::string& customerKey, fnd::Dictionary settings) {
    // The key is tested for being empty and then dropped. Initialising again replaces the
    // settings.
    if (customerKey.empty()) {
        VLOG_WARNING("video analytics not initialised: no customer key");
        return;
    }
    std::lock_guard lock(mutex_);
    initialized_ = true;
    settings_ = std::move(settings);
}

bool VideoAnalytics::isInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

fnd::Dictionary VideoAnalytics::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::shared_ptr<VideoSession> VideoAnalytics::createSession(std::shared_ptr<fnd::Object> streamer,
                                                            VideoContentInfo info) {
    std::shared_ptr<VideoSession> session;
    {
        // This scope must end before write() below, which locks the same non-recursive mutex. An
        // id is used up just when a session is made.
        std::lock_guard lock(mutex_);
        if (!initialized_) {
            VLOG_WARNING("video analytics not initialised; no session for ", info.assetName);
            return nullptr;
        }
        session = std::make_shared<VideoSession>(nextSessionId_++, std::move(info));
    }
    write(session, "session_start", fnd::Dictionary{{"content", contentRecord(session->contentInfo())}});
    if (streamer) attachStreamer(session, std::move(streamer));
    return session;
}

void VideoAnalytics::attachStreamer(const std::shared_ptr<VideoSession>& session,
                                    std::shared_ptr<fnd::Object> streamer) {
    if (!streamer) return;
    if (!write(session, "attach", fnd::Dictionary{{"streamer", streamer->className()}})) return;
    std::lock_guard lock(session->mutex_);
    // The session may have been cleaned up by another thread since write() released its lock.
    // Without this second check a closed session would get a streamer that nothing clears.
    if (session->open_) session->streamer_ = streamer;
}

void VideoAnalytics::detachStreamer(const std::shared_ptr<VideoSession>& session) {
    if (!write(session, "detach", {})) return;
    std::lock_guard lock(session->mutex_);
    session->streamer_.reset();
}

void VideoAnalytics::reportError(const std::shared_ptr<VideoSession>& session, const std::string& message) {
    write(session, "error", fnd::Dictionary{{"message", message}});
}

void VideoAnalytics::sendEvent(const std::shared_ptr<VideoSession>& session, const std::string& name,
                               const fnd::Dictionary& attributes) {
    write(session, "event", fnd::Dictionary{{"name", name}, {"attributes", attributes}});
}

void VideoAnalytics::cleanupSession(const std::shared_ptr<VideoSession>& session) {
    // The true argument closes the session inside write(), in the same locked step that checks it.
    // Of two concurrent cleanups just one writes session_end; the other gets false and stops.
    if (!write(session, "session_end", {}, true)) return;
    std::lock_guard lock(session->mutex_);
    session->streamer_.reset();
}

void VideoAnalytics::resetForTesting() {
    std::lock_guard lock(mutex_);
    // Sessions created earlier stay open and can still write, since write() looks at the session
    // and not at this flag. The ids go on from where they were.
    initialized_ = false;
    settings_.clear();
}

bool VideoAnalytics::write(const std::shared_ptr<VideoSession>& session, const char* type,
                           fnd::Dictionary fields, bool closes) {
    if (!session) return false;
    {
        std::lock_guard lock(session->mutex_);
        // True as a result means the session was open, not that the file write worked: a failed
        // append is logged, and the recorders still get the record.
        if (!session->open_) return false;
        if (closes) session->open_ = false;
    }
    fnd::Dictionary record{{"type", type},
                           {"time", fnd::currentClock().now()},
                           {"session", static_cast<std::int64_t>(session->id())}};
    // Added after the common fields, so a field named type, time or session would replace the
    // common one.
    for (const auto& [key, value] : fields) record.set(key, value);
    fnd::Value value(std::move(record));

    std::lock_guard lock(mutex_);
    if (auto written = file_.append({fnd::toJSON(value)}); !written)
        VLOG_WARNING("video analytics record not written: ", written.error()->description());
    // Runs under the client's mutex, which a recorder's constructor and destructor also take, so
    // the list cannot change during the loop. record() then locks the recorder's own mutex: client
    // first, recorder second.
    for (auto* recorder : recorders_) recorder->record(value);
    return true;
}

// ---- VideoAnalyticsRecorder ----

VideoAnalyticsRecorder::VideoAnalyticsRecorder() {
    auto client = VideoAnalytics::sharedInstance();
    std::lock_guard lock(client->mutex_);
    client->recorders_.push_back(this);
}

VideoAnalyticsRecorder::~VideoAnalyticsRecorder() {
    auto client = VideoAnalytics::sharedInstance();
    std::lock_guard lock(client->mutex_);
    std::erase(client->recorders_, this);
}

std::vector<fnd::Value> VideoAnalyticsRecorder::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> VideoAnalyticsRecorder::types() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> types;
    for (const auto& r : records_) types.push_back(r["type"].stringValue());
    return types;
}

void VideoAnalyticsRecorder::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

void VideoAnalyticsRecorder::record(const fnd::Value& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

}  // namespace svc
