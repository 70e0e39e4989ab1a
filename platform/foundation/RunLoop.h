#pragma once
// The main run loop. All views, screens, the main store context, notifications and every completion
// that runs "on the main queue" run on it.
//
//   fnd::dispatchMain([weak = weak_from_this()] { if (auto self = weak.lock()) self->refresh(); });
//   auto timer = fnd::Timer::scheduled(30.0, true, [weak](fnd::Timer&) { ... });  // keep as a member
//
// Tests install a ManualClock and drive the loop with runUntilIdle() and advance(seconds): nothing
// sleeps and a 30-second timer fires in microseconds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/Weak.h"

namespace fnd {

using Task = std::function<void()>;

class RunLoop;

// One owner's hold on the main run loop's tracking mode (RunLoop::holdTracking). Move-only; it ends
// when released, reassigned or destroyed. An empty one holds nothing. Main thread, as its owners.
class TrackingHold {
  public:
    TrackingHold() = default;
    TrackingHold(TrackingHold&& other) noexcept;
    TrackingHold& operator=(TrackingHold&& other) noexcept;
    TrackingHold(const TrackingHold&) = delete;
    TrackingHold& operator=(const TrackingHold&) = delete;
    ~TrackingHold();

    // Ends the hold (nothing when it holds nothing).
    void release();
    bool isHeld() const { return loop_ != nullptr; }
    explicit operator bool() const { return isHeld(); }

  private:
    friend class RunLoop;
    TrackingHold(RunLoop* loop, std::uint64_t generation) : loop_(loop), generation_(generation) {}
    RunLoop* loop_ = nullptr;
    std::uint64_t generation_ = 0;  // a hold taken before RunLoop::reset counts for nothing after it
};

class RunLoop {
  public:
    static RunLoop& main();

    // Thread-safe; tasks run in the order posted, never inline.
    void post(Task task);
    // Runs the task on the loop once the clock has moved `seconds` forward.
    void postAfter(double seconds, Task task);

    // For the program: runs until stop(), sleeping until the next task or due timer.
    void run();
    void stop();

    // For tests. runOnce runs at most one ready task (posted, or a due timer) and says whether it did.
    bool runOnce();
    // Runs posted tasks and due timers until nothing is ready; returns how many ran.
    std::size_t runUntilIdle();
    // Moves the manual clock forward, firing due timers and delayed tasks in time order and draining
    // posted tasks after each. Requires a ManualClock (see Clock.h).
    void advance(double seconds);
    // For end-to-end tests that wait on the network: runs tasks (and timers due on the current clock)
    // until the predicate holds or `realTimeoutSeconds` of real time have passed. Says whether it held.
    // It sleeps on the loop and checks the predicate after each task, so other threads announce what
    // the predicate reads by posting (a completion handed to the main queue does).
    bool runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds = 10.0);

    // Wakes a loop waiting in run() or runUntil() without posting anything, so it checks again.
    void wakeUp();

    // A program that shows a window hands run()'s waiting to it, so that one wait covers the loop's
    // work and the display's events: run() calls `wait(seconds)` (infinity when nothing is due) where
    // it would sleep, and whoever gives the loop work while it waits (any thread) calls `wake` once.
    // `wait` may return early; the loop then runs what is ready and waits again.
    struct Waiter {
        std::function<void(double seconds)> wait;
        std::function<void()> wake;
    };
    // Main thread, outside a wait. Nothing: back to sleeping on the loop's own condition.
    void setWaiter(std::optional<Waiter> waiter);

    // The thread that runs the loop: the thread that first used main(), or the one calling run().
    bool isMainThread() const;
    // Tests: drops every posted task and timer and binds the loop to the calling thread.
    void reset();

    // Tracking mode. While anything holds it (a control following a finger, a scroll view being
    // dragged), timers scheduled in the default mode do not fire (they fire once the last hold has
    // ended, if still due); timers scheduled for common modes fire always. Each owner keeps its own
    // hold and ends only that one, so no owner can end another's tracking:
    //
    //   hold_ = fnd::RunLoop::main().holdTracking();   // a member: it ends with its owner
    //   ...
    //   hold_.release();                               // the finger lifted
    [[nodiscard]] TrackingHold holdTracking();
    bool isTracking() const;
    // The holds not yet ended.
    std::size_t trackingHoldCount() const;

    // The number of posted tasks not yet run, and of live timers and delayed tasks.
    std::size_t pendingTaskCount() const;
    std::size_t pendingTimerCount() const;

  private:
    struct Impl;
    RunLoop();
    ~RunLoop();
    std::unique_ptr<Impl> impl_;
    friend class Timer;
    friend class TrackingHold;
    void endTrackingHold(std::uint64_t generation);
};

// Safe from any thread; never runs the task inline.
void dispatchMain(Task task);
void dispatchMainAfter(double seconds, Task task);
bool isMainThread();

// A run-loop timer. The loop holds it weakly: a timer dies with its owner (keep it as a member) and
// never keeps its owner alive. Destroying it invalidates it.
class Timer : public std::enable_shared_from_this<Timer> {
  public:
    enum class Mode { Default, Common };
    using Handler = std::function<void(Timer&)>;

    // Creates and schedules a timer on the main run loop; it first fires `interval` seconds from now.
    // Keep the result as a member: a timer nobody holds is gone at once.
    [[nodiscard]] static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Handler handler,
                                                          Mode mode = Mode::Default);
    // The same with a weak target: the handler (a method of the target, or a function given the
    // target) runs only while the target is alive (Weak.h).
    template <class T, class F>
    [[nodiscard]] static std::shared_ptr<Timer> scheduled(double interval, bool repeats,
                                                          const std::weak_ptr<T>& target, F handler,
                                                          Mode mode = Mode::Default) {
        return scheduled(interval, repeats, Handler(weakBind(target, std::move(handler))), mode);
    }
    ~Timer();

    void invalidate();
    bool isValid() const;
    bool repeats() const { return repeats_; }
    double interval() const { return interval_; }
    double fireDate() const;  // seconds since 1970 on the current clock
    void setFireDate(double secondsSince1970);
    // Fires now, out of schedule; a one-shot timer is then invalidated.
    void fire();

  private:
    Timer(double interval, bool repeats, Handler handler, Mode mode);
    friend struct RunLoop::Impl;
    double interval_;
    bool repeats_;
    Handler handler_;
    Mode mode_;
    std::uint64_t id_ = 0;
    bool valid_ = true;
    double fireDate_ = 0;
};

}  // namespace fnd
