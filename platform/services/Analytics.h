#pragma once
// The usage-analytics client. Screens build hits (events, screen views, exceptions) and send them
// through a tracker; the client queues them and dispatches the queue to its sinks every
// dispatchInterval() seconds on a main run-loop timer. Nothing goes over the network: the sinks are a
// file of JSON lines, <data folder>/analytics/hits.jsonl, and the in-memory AnalyticsRecorder of tests.
//
//   auto analytics = svc::Analytics::sharedInstance();
//   analytics->setTrackUncaughtExceptions(true);
//   analytics->setDispatchInterval(20.0);
//   analytics->setDefaultTracker(analytics->trackerWithTrackingId("UA-00000000-1"));
//
//   auto builder = svc::HitBuilder::createEventWithCategory("Menu", "Menu_Home", std::nullopt, std::nullopt);
//   builder.set(accountNumber, svc::customDimensionForIndex(1));
//   analytics->defaultTracker()->send(builder.build());
//
// Field names (wire names of the hits, written as they are to the sinks):
//   "&t"   hit type: "screenview", "event" or "exception"
//   "&tid" tracking id of the tracker that sent the hit
//   "&cd"  screen name;  "&cdN" custom dimension N (customDimensionForIndex)
//   "&uid" user id;      "&sc" session control ("start" starts a new session)
//   "&ec", "&ea", "&el", "&ev"  event category, action, label and value
//   "&exd", "&exf"              exception description and fatal flag ("1" or "0")
// A sent hit carries the tracker's fields, then its own: a field set on the hit wins over the same field
// on the tracker for that hit only. Setting a field to nothing removes it.
//
// Thread-safe: trackers may be used from any thread; the dispatch timer runs on the main run loop.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace svc {

inline constexpr const char* kFieldHitType = "&t";
inline constexpr const char* kFieldTrackingId = "&tid";
inline constexpr const char* kFieldScreenName = "&cd";
inline constexpr const char* kFieldUserId = "&uid";
inline constexpr const char* kFieldSessionControl = "&sc";
inline constexpr const char* kFieldEventCategory = "&ec";
inline constexpr const char* kFieldEventAction = "&ea";
inline constexpr const char* kFieldEventLabel = "&el";
inline constexpr const char* kFieldEventValue = "&ev";
inline constexpr const char* kFieldExceptionDescription = "&exd";
inline constexpr const char* kFieldExceptionFatal = "&exf";

// "&cd" followed by the index: "&cd1" for custom dimension 1.
std::string customDimensionForIndex(unsigned index);

using HitFields = std::map<std::string, std::string>;

// A hit as dispatched: its fields and the time it was sent (seconds since 1970, on the current clock).
struct Hit {
    double time = 0;
    HitFields fields;
    // The field's value, or "" when the hit has none.
    std::string field(const std::string& name) const;
};

class HitBuilder {
  public:
    static HitBuilder createScreenView();
    static HitBuilder createEventWithCategory(const std::string& category, const std::string& action,
                                              const std::optional<std::string>& label,
                                              std::optional<std::int64_t> value);
    static HitBuilder createExceptionWithDescription(const std::string& description, bool fatal);

    // Sets a field of the hit; nothing removes it.
    HitBuilder& set(const std::optional<std::string>& value, const std::string& key);
    std::optional<std::string> get(const std::string& key) const;
    HitFields build() const { return fields_; }

  private:
    HitFields fields_;
};

class Analytics;

class Tracker {
  public:
    const std::string& trackingId() const { return trackingId_; }

    // Standing fields, carried by every later hit of this tracker; nothing removes the field.
    void set(const std::string& field, const std::optional<std::string>& value);
    std::optional<std::string> get(const std::string& field) const;
    // Queues the hit with the tracker's fields under its own; the client dispatches it later.
    void send(const HitFields& hit);

    Tracker(std::string trackingId, std::weak_ptr<Analytics> client);  // use trackerWithTrackingId

  private:
    friend class Analytics;
    // The merged fields of a hit, or nothing when the tracker's lock is taken (termination path).
    std::optional<HitFields> merged(const HitFields& hit, bool mayWait) const;

    const std::string trackingId_;
    const std::weak_ptr<Analytics> client_;
    mutable std::mutex mutex_;
    HitFields fields_;
};

// Receives dispatched hits. Called on the thread that dispatches (the main thread, or the thread that
// terminates the program); must be thread-safe.
class AnalyticsSink {
  public:
    virtual ~AnalyticsSink() = default;
    virtual void write(const std::vector<Hit>& hits) = 0;
};

class Analytics : public std::enable_shared_from_this<Analytics> {
  public:
    // The program's client.
    static std::shared_ptr<Analytics> sharedInstance();
    // An independent client with its own file sink (tests).
    static std::shared_ptr<Analytics> create();
    ~Analytics();

    // The tracker for this id, created on first use; the same id gives the same tracker.
    std::shared_ptr<Tracker> trackerWithTrackingId(const std::string& trackingId);
    std::shared_ptr<Tracker> defaultTracker() const;
    void setDefaultTracker(std::shared_ptr<Tracker> tracker);

    // While on, an uncaught exception (std::terminate) sends a fatal exception hit through the default
    // tracker and writes the queue to the sinks before the program ends. One client at a time tracks.
    bool trackUncaughtExceptions() const;
    void setTrackUncaughtExceptions(bool track);

    // Queued hits are dispatched every `seconds` on the main run loop; 0 or less dispatches only when
    // dispatch() is called. Starts from 0.
    double dispatchInterval() const;
    void setDispatchInterval(double seconds);
    // Hands the queue to the sinks now.
    void dispatch();
    std::size_t queuedHitCount() const;

    void addSink(std::shared_ptr<AnalyticsSink> sink);
    void removeSink(const AnalyticsSink* sink);

    // Tests of the shared client: forgets trackers, queue, timer and uncaught-exception tracking.
    void resetForTesting();

    // The oldest hits are dropped beyond this many waiting for dispatch.
    static constexpr std::size_t kMaxQueuedHits = 1000;

    Analytics();  // use sharedInstance() or create()

  private:
    friend class Tracker;
    void enqueue(Hit hit);
    // The termination path: locks are only tried, never waited for.
    void recordFatalException(const std::string& description);
    static void onTerminate();

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Tracker>> trackers_;
    std::shared_ptr<Tracker> defaultTracker_;
    std::vector<Hit> queue_;
    std::vector<std::shared_ptr<AnalyticsSink>> sinks_;
    std::shared_ptr<fnd::Timer> dispatchTimer_;
    double dispatchInterval_ = 0;
    bool trackUncaughtExceptions_ = false;
};

// Records the hits a client dispatches while it is alive (tests).
//
//   svc::AnalyticsRecorder recorder;  // on the shared client
//   ...; analytics->dispatch();
//   EXPECT_EQ(recorder.hits().at(0).field("&t"), "event");
class AnalyticsRecorder {
  public:
    explicit AnalyticsRecorder(std::shared_ptr<Analytics> client = Analytics::sharedInstance());
    ~AnalyticsRecorder();
    AnalyticsRecorder(const AnalyticsRecorder&) = delete;
    AnalyticsRecorder& operator=(const AnalyticsRecorder&) = delete;

    std::vector<Hit> hits() const;
    void clear();

    class Sink;

  private:
    std::shared_ptr<Analytics> client_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace svc
