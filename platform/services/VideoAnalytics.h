#pragma once
// The video-analytics client. Initialised once with the service's customer key; the player opens one
// session per playback with the content's description, attaches its player when it is set up, reports
// errors and events on the session and cleans it up when playback ends. Nothing goes over the network:
// every step is one JSON line in <data folder>/video-analytics/sessions.jsonl (the customer key is
// never written), and a VideoAnalyticsRecorder sees the same records in tests.
//
//   auto client = svc::VideoAnalytics::sharedInstance();
//   auto info = svc::VideoContentInfo::createWithAssetName(item->analyticsLabel());
//   info.cdnName = "LEVEL3";
//   auto session = client->createSession(nullptr, info);
//   client->attachStreamer(session, player);          // held weakly: the session never keeps it alive
//   client->reportError(session, "Playback failed.");
//   client->cleanupSession(session);                   // later calls on it do nothing
//
// Records: {"type": "session_start" | "attach" | "detach" | "error" | "event" | "session_end",
//           "time": t, "session": <id>, ...}; session_start carries "content" (assetName, cdnName,
// isLive, playerName, viewerId, tags, and streamUrl without its query, durationSeconds when known),
// attach carries "streamer" (the player's class name), error "message", event "name" and "attributes".
//
// Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "services/JsonLinesFile.h"

namespace svc {

struct VideoContentInfo {
    static VideoContentInfo createWithAssetName(std::string assetName);

    std::string assetName;
    std::string cdnName;
    bool isLive = false;
    std::string playerName;
    std::string viewerId;
    fnd::Dictionary tags;  // string values
    std::string streamUrl;
    std::optional<double> durationSeconds;
};

class VideoSession {
  public:
    std::uint64_t id() const { return id_; }
    bool isOpen() const;
    const VideoContentInfo& contentInfo() const { return info_; }
    // The attached player, while it is alive.
    std::shared_ptr<fnd::Object> streamer() const;

    VideoSession(std::uint64_t id, VideoContentInfo info);  // use VideoAnalytics::createSession

  private:
    friend class VideoAnalytics;
    const std::uint64_t id_;
    const VideoContentInfo info_;
    mutable std::mutex mutex_;
    bool open_ = true;
    std::weak_ptr<fnd::Object> streamer_;
};

class VideoAnalyticsRecorder;

class VideoAnalytics {
  public:
    static std::shared_ptr<VideoAnalytics> sharedInstance();

    // An empty key initialises nothing. Settings are kept for the session records' reader, not written.
    void initWithCustomerKey(const std::string& customerKey, fnd::Dictionary settings = {});
    bool isInitialized() const;
    fnd::Dictionary settings() const;

    // Nothing before initialisation. The streamer may be empty and attached later.
    std::shared_ptr<VideoSession> createSession(std::shared_ptr<fnd::Object> streamer, VideoContentInfo info);
    // Each does nothing for an empty or cleaned-up session.
    void attachStreamer(const std::shared_ptr<VideoSession>& session, std::shared_ptr<fnd::Object> streamer);
    void detachStreamer(const std::shared_ptr<VideoSession>& session);
    void reportError(const std::shared_ptr<VideoSession>& session, const std::string& message);
    void sendEvent(const std::shared_ptr<VideoSession>& session, const std::string& name,
                   const fnd::Dictionary& attributes);
    void cleanupSession(const std::shared_ptr<VideoSession>& session);

    // Tests: forgets the key and settings.
    void resetForTesting();

    VideoAnalytics();  // use sharedInstance()

  private:
    friend class VideoAnalyticsRecorder;
    // Writes one record of an open session; false when the session is empty or closed.
    bool write(const std::shared_ptr<VideoSession>& session, const char* type, fnd::Dictionary fields,
               bool closes = false);

    mutable std::mutex mutex_;
    bool initialized_ = false;
    fnd::Dictionary settings_;
    std::uint64_t nextSessionId_ = 1;
    JsonLinesFile file_;
    std::vector<VideoAnalyticsRecorder*> recorders_;
};

// Records what the shared client writes while it is alive (tests): the same dictionaries as the file.
class VideoAnalyticsRecorder {
  public:
    VideoAnalyticsRecorder();
    ~VideoAnalyticsRecorder();
    VideoAnalyticsRecorder(const VideoAnalyticsRecorder&) = delete;
    VideoAnalyticsRecorder& operator=(const VideoAnalyticsRecorder&) = delete;

    std::vector<fnd::Value> records() const;
    // The values of "type", in order.
    std::vector<std::string> types() const;
    void clear();

  private:
    friend class VideoAnalytics;
    void record(const fnd::Value& record);

    mutable std::mutex mutex_;
    std::vector<fnd::Value> records_;
};

}  // namespace svc
