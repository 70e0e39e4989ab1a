/*
 * Collects analytics hits in memory and hands them in batches to sinks, one of which appends JSON
 * lines to a file. A builder gathers a hit's fields, a tracker lays them over its standing fields
 * and stamps the time, and the client queues the result until dispatch(), called by the timer or
 * directly, empties the queue into the sinks. Trackers and the timer refer to the client weakly,
 * so neither keeps it alive. An uncaught exception takes a second path, which tries the client and
 * tracker locks without waiting, writes what is queued plus a fatal hit, then passes on to the
 * earlier terminate handler.
 */
#include "services/Analytics.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>

#include <nlohmann/json.hpp>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "services/JsonLinesFile.h"
#include "services/detail/Termination.h"

namespace svc {

namespace {

constexpr std::size_t kHitsFileMaxBytes = 1 << 20;
// Longer exception descriptions are cut; the service keeps no more than this either.
constexpr std::size_t kMaxExceptionDescriptionBytes = 150;

// One line per hit: {"time": <seconds since 1970>, "hit": {<field>: <value>, ...}}.
class FileSink final : public AnalyticsSink {
  public:
    void write(const std::vector<Hit>& hits) override {
        std::vector<std::string> lines;
        lines.reserve(hits.size());
        for (const auto& hit : hits) {
            nlohmann::json line{{"time", hit.time}, {"hit", hit.fields}};
            // Indent -1 keeps the object on one line. The replace handler substitutes U+FFFD for
            // invalid UTF-8, where the default would throw and lose the whole batch.
            lines.push_back(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
        // The queue was emptied before this call, so hits that fail to be written are logged as
        // lost and not retried.
        if (auto written = file_.append(lines); !written)
            VLOG_WARNING("analytics hits not written: ", written.error()->description());
    }

  private:
    JsonLinesFile file_{"analytics", "hits.jsonl", kHitsFileMaxBytes};
};

// The client whose uncaught-exception tracking is on, and the terminate handler found before ours.
std::mutex gUncaughtMutex;
// Weak, so tracking does not prolong the client's life; once it is gone the handler records
// nothing and just passes on.
std::weak_ptr<Analytics> gUncaughtClient;
// Atomic because onTerminate() reads it without holding gUncaughtMutex.
std::atomic<std::terminate_handler> gPreviousTerminate{nullptr};
// Guarded by gUncaughtMutex. Installing twice in a row would save our own handler as the previous
// one, and onTerminate() would then call itself without end.
bool gTerminateInstalled = false;

}  // namespace

std::string customDimensionForIndex(unsigned index) {
    return std::string(kFieldScreenName) + std::to_string(index);
}

// A missing field and one set to an empty string look the same here.
std::string Hit::field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// ---- HitBuilder ----

HitBuilder HitBuilder::createScreenView() {
    HitBuilder builder;
    builder.fields_[kFieldHitType] = "screenview";
    return builder;
}

HitBuilder HitBuilder::createEventWithCategory(const std::string& category, const std::string& action,
                                               const std::optional<std::string>& label,
                                               std::optional<std::int64_t> value) {
    HitBuilder builder;
    builder.fields_[kFieldHitType] = "event";
    builder.fields_[kFieldEventCategory] = category;
    builder.fields_[kFieldEventAction] = action;
    // Goes through set() so that a missing label leaves no field at all. A value of 0 is still
    // present and is sent as "0".
    builder.set(label, kFieldEventLabel);
    if (value) builder.fields_[kFieldEventValue] = std::to_string(*value);
    return builder;
}

HitBuilder HitBuilder::createExceptionWithDescription(const std::string& description, bool fatal) {
    HitBuilder builder;
    builder.fields_[kFieldHitType] = "exception";
    builder.fields_[kFieldExceptionDescription] = description;
    builder.fields_[kFieldExceptionFatal] = fatal ? "1" : "0";
    return builder;
}

HitBuilder& HitBuilder::set(const std::optional<std::string>& value, const std::string& key) {
    if (value)
        fields_[key] = *value;
    else
        fields_.erase(key);
    return *this;
}

std::optional<std::string> HitBuilder::get(const std::string& key) const {
    auto it = fields_.find(key);
    if (it == fields_.end()) return std::nullopt;
    return it->second;
}

// ---- Tracker ----

Tracker::Tracker(std::string trackingId, std::weak_ptr<Analytics> client)
    : trackingId_(std::move(trackingId)), client_(std::move(client)) {}

void Tracker::set(const std::string& field, const std::optional<std::string>& value) {
    std::lock_guard lock(mutex_);
    if (value)
        fields_[field] = *value;
    else
        fields_.erase(field);
}

std::optional<std::string> Tracker::get(const std::string& field) const {
    std::lock_guard lock(mutex_);
    auto it = fields_.find(field);
    if (it == fields_.end()) return std::nullopt;
    return it->second;
}

// With "&cd" = "Home" on the tracker and "&cd" = "Menu" on the hit, the result has "Menu" and the
// tracker keeps "Home". The tracking id is written last, so a "&tid" in either set of fields
// cannot replace it.
std::optional<HitFields> Tracker::merged(const HitFields& hit, bool mayWait) const {
    std::unique_lock lock(mutex_, std::defer_lock);
    // The terminating thread may itself hold this lock, or its holder may never run again, so that
    // path gives up instead of waiting.
    if (mayWait)
        lock.lock();
    else if (!lock.try_lock())
        return std::nullopt;
    HitFields fields = fields_;
    lock.unlock();
    for (const auto& [key, value] : hit) fields[key] = value;
    fields[kFieldTrackingId] = trackingId_;
    return fields;
}

void Tracker::send(const HitFields& hit) {
    auto client = client_.lock();
    // A tracker may outlive its client; its hits are then dropped silently.
    if (!client) return;
    // The time is that of sending, not of dispatch. Dereferencing the result is valid because
    // merged() returns nothing only when it may not wait.
    client->enqueue(Hit{fnd::currentClock().now(), *merged(hit, true)});
}

// ---- Analytics ----

Analytics::Analytics() {
    sinks_.push_back(std::make_shared<FileSink>());
}

Analytics::~Analytics() {
    if (dispatchTimer_) dispatchTimer_->invalidate();
}

std::shared_ptr<Analytics> Analytics::sharedInstance() {
    // Never destroyed: the terminate handler and late timers may still reach it while the program ends.
    static auto* shared = new std::shared_ptr<Analytics>(std::make_shared<Analytics>());
    return *shared;
}

// The client must be owned by a shared_ptr: weak_from_this() would otherwise be empty, and its
// trackers and timer would never reach it.
std::shared_ptr<Analytics> Analytics::create() {
    return std::make_shared<Analytics>();
}

std::shared_ptr<Tracker> Analytics::trackerWithTrackingId(const std::string& trackingId) {
    std::lock_guard lock(mutex_);
    // The lookup inserts a null entry for a new id and fills it under the same lock, so two
    // threads asking at once get one tracker.
    auto& tracker = trackers_[trackingId];
    if (!tracker) tracker = std::make_shared<Tracker>(trackingId, weak_from_this());
    return tracker;
}

std::shared_ptr<Tracker> Analytics::defaultTracker() const {
    std::lock_guard lock(mutex_);
    return defaultTracker_;
}

void Analytics::setDefaultTracker(std::shared_ptr<Tracker> tracker) {
    std::lock_guard lock(mutex_);
    defaultTracker_ = std::move(tracker);
}

bool Analytics::trackUncaughtExceptions() const {
    std::lock_guard lock(mutex_);
    return trackUncaughtExceptions_;
}

void Analytics::setTrackUncaughtExceptions(bool track) {
    {
        std::lock_guard lock(mutex_);
        trackUncaughtExceptions_ = track;
    }
    std::lock_guard lock(gUncaughtMutex);
    if (track) {
        gUncaughtClient = weak_from_this();
        if (!gTerminateInstalled) {
            gPreviousTerminate = std::set_terminate(&Analytics::onTerminate);
            gTerminateInstalled = true;
        }
        return;
    }
    if (gUncaughtClient.lock().get() == this) gUncaughtClient.reset();
    // Another handler installed after ours chains to ours; leave it in place, ours then just passes on.
    if (gTerminateInstalled && std::get_terminate() == &Analytics::onTerminate) {
        std::set_terminate(gPreviousTerminate.load());
        gTerminateInstalled = false;
    }
}

double Analytics::dispatchInterval() const {
    std::lock_guard lock(mutex_);
    return dispatchInterval_;
}

void Analytics::setDispatchInterval(double seconds) {
    std::shared_ptr<fnd::Timer> replaced;
    std::shared_ptr<fnd::Timer> timer;
    if (seconds > 0) {
        // The client owns the timer, so a strong capture here would form a cycle and keep both
        // alive.
        timer = fnd::Timer::scheduled(seconds, true, [weak = weak_from_this()](fnd::Timer&) {
            if (auto self = weak.lock()) self->dispatch();
        });
    }
    {
        std::lock_guard lock(mutex_);
        dispatchInterval_ = seconds;
        replaced = std::exchange(dispatchTimer_, std::move(timer));
    }
    // Invalidated after mutex_ is released, as the new timer was scheduled before it was taken, so
    // no timer call runs under the lock that dispatch() needs.
    if (replaced) replaced->invalidate();
}

void Analytics::dispatch() {
    std::vector<Hit> hits;
    std::vector<std::shared_ptr<AnalyticsSink>> sinks;
    {
        std::lock_guard lock(mutex_);
        // Swapping takes each hit exactly once, even with concurrent dispatches. The sinks are
        // copied so that writing happens unlocked: senders are not held up by file work, and a
        // sink removed meanwhile stays alive until its write ends.
        hits.swap(queue_);
        sinks = sinks_;
    }
    if (hits.empty()) return;
    for (const auto& sink : sinks) sink->write(hits);
}

std::size_t Analytics::queuedHitCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void Analytics::addSink(std::shared_ptr<AnalyticsSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void Analytics::removeSink(const AnalyticsSink* sink) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [sink](const auto& s) { return s.get() == sink; });
}

void Analytics::resetForTesting() {
    // Both setters lock mutex_ themselves, so they must run before it is taken below; it is not
    // recursive. Sinks are left in place.
    setTrackUncaughtExceptions(false);
    setDispatchInterval(0);
    std::lock_guard lock(mutex_);
    trackers_.clear();
    defaultTracker_.reset();
    queue_.clear();
}

void Analytics::enqueue(Hit hit) {
    std::lock_guard lock(mutex_);
    // With 1000 hits waiting, the first is erased before the new one is added, so the size stays
    // at 1000.
    if (queue_.size() >= kMaxQueuedHits) {
        queue_.erase(queue_.begin());
        VLOG_DEBUG("analytics queue full; oldest hit dropped");
    }
    queue_.push_back(std::move(hit));
}

void Analytics::recordFatalException(const std::string& description) {
    // If the lock is taken, nothing is written at all, neither the queue nor the fatal hit.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock) return;
    auto tracker = defaultTracker_;
    std::vector<Hit> hits;
    hits.swap(queue_);
    auto sinks = sinks_;
    lock.unlock();
    if (tracker) {
        auto hit = HitBuilder::createExceptionWithDescription(description, true).build();
        // Merged directly instead of through send(), which waits for locks. If the tracker is busy
        // only the fatal hit is skipped; the queued ones are still written.
        if (auto fields = tracker->merged(hit, false))
            hits.push_back(Hit{fnd::currentClock().now(), *fields});
    }
    if (hits.empty()) return;
    for (const auto& sink : sinks) sink->write(hits);
}

void Analytics::onTerminate() {
    static std::atomic<bool> entered{false};
    // Only the first entry records. A second thread terminating, or a failure during recording
    // that terminates again, goes straight to the previous handler.
    if (!entered.exchange(true)) {
        std::shared_ptr<Analytics> client;
        {
            // The lock is only tried: the program may have ended while it was held.
            std::unique_lock lock(gUncaughtMutex, std::try_to_lock);
            if (lock) client = gUncaughtClient.lock();
        }
        if (client) {
            // An exception escaping from here would keep the previous handler from running, so a
            // failure to record is swallowed.
            try {
                // A type "E" with the message "disk full" gives "E: disk full"; without a message
                // it gives just "E".
                std::string type = detail::currentExceptionTypeName();
                std::string what = detail::currentExceptionMessage();
                std::string description = type.empty()   ? "terminate called without an active exception"
                                          : what.empty() ? type
                                                         : type + ": " + what;
                client->recordFatalException(
                    detail::truncateUTF8(description, kMaxExceptionDescriptionBytes));
            } catch (...) {
            }
        }
    }
    // A terminate handler must not return, so abort() covers both a missing previous handler and
    // one that comes back.
    if (auto previous = gPreviousTerminate.load()) previous();
    std::abort();
}

// ---- AnalyticsRecorder ----

class AnalyticsRecorder::Sink final : public AnalyticsSink {
  public:
    void write(const std::vector<Hit>& hits) override {
        std::lock_guard lock(mutex);
        recorded.insert(recorded.end(), hits.begin(), hits.end());
    }
    mutable std::mutex mutex;
    std::vector<Hit> recorded;
};

AnalyticsRecorder::AnalyticsRecorder(std::shared_ptr<Analytics> client)
    : client_(std::move(client)), sink_(std::make_shared<Sink>()) {
    // Hits already queued at this point are recorded too if they are dispatched later. The
    // client's other sinks go on receiving them as well.
    client_->addSink(sink_);
}

AnalyticsRecorder::~AnalyticsRecorder() {
    client_->removeSink(sink_.get());
}

std::vector<Hit> AnalyticsRecorder::hits() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->recorded;
}

void AnalyticsRecorder::clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->recorded.clear();
}

}  // namespace svc
