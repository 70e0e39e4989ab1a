#include "foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/Clock.h"
#include "foundation/Log.h"

namespace fnd {
namespace {

// A repeating timer never fires more often than this, so a zero interval cannot spin the loop.
constexpr double kMinimumRepeatInterval = 0.0001;

}  // namespace

struct RunLoop::Impl {
    // One scheduled firing: a timer (held weakly) or a delayed task.
    struct Entry {
        std::weak_ptr<Timer> timer;
        Timer* timerPointer = nullptr;
        Task task;
        bool common = true;  // delayed tasks fire while tracking; default-mode timers do not
    };
    using Key = std::pair<double, std::uint64_t>;  // (fire time, sequence): time order, then FIFO

    mutable std::mutex mutex;
    // Shared, so a poster can signal it after letting go of the mutex (the woken thread then finds
    // the mutex free instead of blocking on it) even if the loop were destroyed in between.
    std::shared_ptr<std::condition_variable> wake = std::make_shared<std::condition_variable>();
    std::deque<Task> posted;
    std::map<Key, Entry> scheduled;
    std::uint64_t sequence = 0;
    std::uint64_t wakeGeneration = 0;
    std::size_t trackingHolds = 0;
    std::uint64_t trackingGeneration = 1;  // moves on at reset(): older holds end nothing
    bool stopRequested = false;
    std::shared_ptr<const Waiter> waiter;
    bool waiting = false;   // run() is inside waiter->wait
    bool wakeSent = false;  // and has been woken since it went in

    // Tells a waiting loop that something changed. Mutex held.
    void notify() {
        ++wakeGeneration;
        wake->notify_all();
        wakeWaiter();
    }

    // The same, for a caller that signals the condition itself once it has let go of the mutex.
    // Mutex held.
    [[nodiscard]] std::shared_ptr<std::condition_variable> notifyAfterUnlock() {
        ++wakeGeneration;
        wakeWaiter();
        return wake;
    }

    // A waiter's wake stays under the mutex: once setWaiter has replaced it, the display it wakes
    // may be gone. It is sent once a wait, so it costs little there.
    void wakeWaiter() {
        if (waiting && !wakeSent && waiter && waiter->wake) {
            wakeSent = true;
            waiter->wake();
        }
    }
    std::atomic<std::thread::id> owner{std::this_thread::get_id()};

    // Adds a firing at `when`; returns its sequence number. Called with the mutex held.
    std::uint64_t insert(double when, Entry entry) {
        std::uint64_t seq = ++sequence;
        scheduled.emplace(Key{when, seq}, std::move(entry));
        notify();
        return seq;
    }

    // The first firing due at or before `limit` that may fire in the current mode. Mutex held.
    std::map<Key, Entry>::iterator nextDue(double limit) {
        for (auto it = scheduled.begin(); it != scheduled.end() && it->first.first <= limit; ++it)
            if (it->second.common || trackingHolds == 0) return it;
        return scheduled.end();
    }

    // The earliest time something could fire in the current mode, or infinity.
    double nextFireTime() {
        auto it = nextDue(std::numeric_limits<double>::infinity());
        return it == scheduled.end() ? std::numeric_limits<double>::infinity() : it->first.first;
    }

    // Runs one posted task, or else fires one due entry. Says whether anything ran.
    bool runOne() {
        std::unique_lock lock(mutex);
        if (!posted.empty()) {
            Task task = std::move(posted.front());
            posted.pop_front();
            lock.unlock();
            if (task) task();
            return true;
        }
        return fireOneDue(lock, currentClock().now());
    }

    // Fires the earliest entry due at or before `now`, skipping dead timers. Mutex held on entry,
    // released while user code runs.
    bool fireOneDue(std::unique_lock<std::mutex>& lock, double now) {
        for (;;) {
            auto it = nextDue(now);
            if (it == scheduled.end()) return false;
            double when = it->first.first;
            Entry entry = std::move(it->second);
            scheduled.erase(it);
            if (!entry.timerPointer) {
                lock.unlock();
                if (entry.task) entry.task();
                return true;
            }
            auto timer = entry.timer.lock();
            if (!timer || !timer->valid_) {
                // Died or invalidated since it was scheduled. Ours may now be the last reference, and
                // the destructor takes the lock.
                lock.unlock();
                timer.reset();
                lock.lock();
                continue;
            }
            if (timer->repeats_) {
                // The next firing is the first multiple of the interval after now: a late timer fires
                // once, not once for every interval it missed.
                double interval = std::max(timer->interval_, kMinimumRepeatInterval);
                double next = when + interval;
                if (next <= now) next = when + interval * (std::floor((now - when) / interval) + 1);
                if (next <= now) next = now + interval;
                timer->fireDate_ = next;
                timer->id_ = insert(next, std::move(entry));
            } else {
                timer->id_ = 0;
            }
            lock.unlock();
            if (timer->handler_) timer->handler_(*timer);
            lock.lock();
            // A one-shot timer is spent unless its handler scheduled it again.
            if (!timer->repeats_ && timer->id_ == 0) timer->valid_ = false;
            lock.unlock();
            return true;
        }
    }

    static void spend(Timer& timer) {
        timer.valid_ = false;
        timer.id_ = 0;
    }

    void unschedule(Timer& timer) {
        if (timer.id_ != 0) scheduled.erase(Key{timer.fireDate_, timer.id_});
        timer.id_ = 0;
    }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // Never destroyed: background threads may still post to it while the program exits.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::post(Task task) {
    std::shared_ptr<std::condition_variable> wake;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->posted.push_back(std::move(task));
        wake = impl_->notifyAfterUnlock();
    }
    wake->notify_all();
}

void RunLoop::postAfter(double seconds, Task task) {
    double when = currentClock().now() + std::max(0.0, seconds);
    std::lock_guard lock(impl_->mutex);
    Impl::Entry entry;
    entry.task = std::move(task);
    entry.common = true;
    impl_->insert(when, std::move(entry));
}

void RunLoop::run() {
    impl_->owner = std::this_thread::get_id();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopRequested = false;
    }
    for (;;) {
        while (impl_->runOne()) {
            std::lock_guard lock(impl_->mutex);
            if (impl_->stopRequested) break;
        }
        std::unique_lock lock(impl_->mutex);
        if (impl_->stopRequested) {
            impl_->stopRequested = false;
            return;
        }
        if (!impl_->posted.empty()) continue;
        double delay = impl_->nextFireTime() - currentClock().now();
        if (delay <= 0) continue;
        if (auto waiter = impl_->waiter) {
            impl_->waiting = true;
            impl_->wakeSent = false;
            lock.unlock();
            waiter->wait(std::isinf(delay) ? std::numeric_limits<double>::infinity() : delay);
            lock.lock();
            impl_->waiting = false;
            continue;
        }
        auto generation = impl_->wakeGeneration;
        auto predicate = [&] { return impl_->wakeGeneration != generation || impl_->stopRequested; };
        if (std::isinf(delay) || delay > 3600) {
            impl_->wake->wait_for(lock, std::chrono::hours(1), predicate);
        } else {
            impl_->wake->wait_for(lock, std::chrono::duration<double>(delay), predicate);
        }
    }
}

void RunLoop::wakeUp() {
    std::lock_guard lock(impl_->mutex);
    impl_->notify();
}

void RunLoop::setWaiter(std::optional<Waiter> waiter) {
    std::lock_guard lock(impl_->mutex);
    impl_->waiter = waiter ? std::make_shared<const Waiter>(std::move(*waiter)) : nullptr;
}

void RunLoop::stop() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = true;
    impl_->notify();
}

bool RunLoop::runOnce() {
    return impl_->runOne();
}

std::size_t RunLoop::runUntilIdle() {
    std::size_t count = 0;
    while (impl_->runOne()) ++count;
    return count;
}

void RunLoop::advance(double seconds) {
    ManualClock* clock = manualClock();
    assert(clock && "RunLoop::advance needs a ManualClock");
    if (!clock) {
        VLOG_ERROR("RunLoop::advance called without a ManualClock; running ready tasks only");
        runUntilIdle();
        return;
    }
    double target = clock->now() + std::max(0.0, seconds);
    runUntilIdle();
    for (;;) {
        std::unique_lock lock(impl_->mutex);
        auto it = impl_->nextDue(target);
        if (it == impl_->scheduled.end()) break;
        double when = std::max(it->first.first, clock->now());
        clock->set(when);
        impl_->fireOneDue(lock, when);
        if (lock.owns_lock()) lock.unlock();
        runUntilIdle();
    }
    if (clock->now() < target) clock->set(target);
    runUntilIdle();
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds) {
    using namespace std::chrono;
    auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(
                                              duration<double>(std::max(0.0, realTimeoutSeconds)));
    for (;;) {
        runUntilIdle();
        if (predicate()) return true;
        std::unique_lock lock(impl_->mutex);
        if (!impl_->posted.empty()) continue;
        auto now = steady_clock::now();
        if (now >= deadline) {
            lock.unlock();
            return predicate();
        }
        auto until = deadline;
        // Timers on the system clock become due by themselves; on a manual clock only advance() moves.
        if (!manualClock()) {
            double delay = impl_->nextFireTime() - currentClock().now();
            if (delay <= 0) continue;
            if (delay < duration<double>(deadline - now).count())
                until = now + duration_cast<steady_clock::duration>(duration<double>(delay));
        }
        auto generation = impl_->wakeGeneration;
        impl_->wake->wait_until(lock, until, [&] { return impl_->wakeGeneration != generation; });
    }
}

bool RunLoop::isMainThread() const {
    return impl_->owner.load() == std::this_thread::get_id();
}

void RunLoop::reset() {
    std::deque<Task> posted;
    std::map<Impl::Key, Impl::Entry> scheduled;
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard lock(impl_->mutex);
        posted.swap(impl_->posted);
        scheduled.swap(impl_->scheduled);
        for (auto& [key, entry] : scheduled) {
            if (auto timer = entry.timer.lock()) {
                Impl::spend(*timer);
                timers.push_back(std::move(timer));
            }
        }
        impl_->trackingHolds = 0;
        ++impl_->trackingGeneration;
        impl_->stopRequested = false;
        impl_->owner = std::this_thread::get_id();
    }
    // Tasks and the last references to timers are destroyed outside the lock: their destructors may
    // call back into the loop.
}

TrackingHold RunLoop::holdTracking() {
    std::lock_guard lock(impl_->mutex);
    ++impl_->trackingHolds;
    impl_->notify();
    return TrackingHold(this, impl_->trackingGeneration);
}

void RunLoop::endTrackingHold(std::uint64_t generation) {
    std::lock_guard lock(impl_->mutex);
    if (generation != impl_->trackingGeneration || impl_->trackingHolds == 0) return;
    // The last hold lets the default-mode timers that came due meanwhile fire.
    if (--impl_->trackingHolds == 0) impl_->notify();
}

bool RunLoop::isTracking() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->trackingHolds > 0;
}

std::size_t RunLoop::trackingHoldCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->trackingHolds;
}

TrackingHold::TrackingHold(TrackingHold&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), generation_(other.generation_) {}

TrackingHold& TrackingHold::operator=(TrackingHold&& other) noexcept {
    if (this != &other) {
        release();
        loop_ = std::exchange(other.loop_, nullptr);
        generation_ = other.generation_;
    }
    return *this;
}

TrackingHold::~TrackingHold() {
    release();
}

void TrackingHold::release() {
    if (auto* loop = std::exchange(loop_, nullptr)) loop->endTrackingHold(generation_);
}

std::size_t RunLoop::pendingTaskCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->posted.size();
}

std::size_t RunLoop::pendingTimerCount() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(std::count_if(
        impl_->scheduled.begin(), impl_->scheduled.end(),
        [](const auto& item) { return !item.second.timerPointer || !item.second.timer.expired(); }));
}

void dispatchMain(Task task) {
    RunLoop::main().post(std::move(task));
}

void dispatchMainAfter(double seconds, Task task) {
    RunLoop::main().postAfter(seconds, std::move(task));
}

bool isMainThread() {
    return RunLoop::main().isMainThread();
}

// ---- Timer ----

Timer::Timer(double interval, bool repeats, Handler handler, Mode mode)
    : interval_(interval), repeats_(repeats), handler_(std::move(handler)), mode_(mode) {}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Handler handler, Mode mode) {
    auto timer = std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(handler), mode));
    timer->setFireDate(currentClock().now() + std::max(0.0, interval));
    return timer;
}

Timer::~Timer() {
    auto& impl = *RunLoop::main().impl_;
    std::lock_guard lock(impl.mutex);
    valid_ = false;
    impl.unschedule(*this);
}

void Timer::invalidate() {
    auto& impl = *RunLoop::main().impl_;
    std::lock_guard lock(impl.mutex);
    valid_ = false;
    impl.unschedule(*this);
}

bool Timer::isValid() const {
    std::lock_guard lock(RunLoop::main().impl_->mutex);
    return valid_;
}

double Timer::fireDate() const {
    std::lock_guard lock(RunLoop::main().impl_->mutex);
    return fireDate_;
}

void Timer::setFireDate(double secondsSince1970) {
    auto& impl = *RunLoop::main().impl_;
    std::lock_guard lock(impl.mutex);
    if (!valid_) return;
    impl.unschedule(*this);
    fireDate_ = secondsSince1970;
    RunLoop::Impl::Entry entry;
    entry.timer = weak_from_this();
    entry.timerPointer = this;
    entry.common = mode_ == Mode::Common;
    id_ = impl.insert(fireDate_, std::move(entry));
}

void Timer::fire() {
    {
        std::lock_guard lock(RunLoop::main().impl_->mutex);
        if (!valid_) return;
    }
    auto self = weak_from_this().lock();  // keeps the timer alive if the handler drops its owner
    if (handler_) handler_(*this);
    if (!repeats_) invalidate();
}

}  // namespace fnd
