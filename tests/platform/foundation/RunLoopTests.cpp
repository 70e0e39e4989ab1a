#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "foundation/RunLoop.h"

namespace {

class RunLoopTest : public vtest::Fixture {
  protected:
    // Each firing records its name and the clock's offset from the start.
    std::vector<std::pair<std::string, double>> fired;
    double start = 0;
    void SetUp() override {
        Fixture::SetUp();
        start = clock().now();
    }
    auto record(std::string name) {
        return [this, name] { fired.emplace_back(name, clock().now() - start); };
    }
};

TEST_F(RunLoopTest, PostedTasksRunInOrderAndNeverInline) {
    std::vector<int> order;
    fnd::dispatchMain([&] {
        order.push_back(1);
        fnd::dispatchMain([&] { order.push_back(3); });
        order.push_back(2);  // the nested post has not run inline
    });
    fnd::dispatchMain([&] { order.push_back(4); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(loop().pendingTaskCount(), 2u);
    EXPECT_EQ(runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
}

TEST_F(RunLoopTest, AdvanceFiresTimersAndDelayedTasksInTimeOrder) {
    auto late = fnd::Timer::scheduled(3, false, [&](fnd::Timer&) { record("timer3")(); });
    fnd::dispatchMainAfter(2, record("after2a"));
    auto early = fnd::Timer::scheduled(1, false, [&](fnd::Timer&) {
        record("timer1")();
        fnd::dispatchMain(record("posted-by-timer1"));  // drained before the next firing
    });
    fnd::dispatchMainAfter(2, record("after2b"));
    fnd::dispatchMainAfter(9, record("after9"));

    advance(5);
    std::vector<std::pair<std::string, double>> expected = {
        {"timer1", 1}, {"posted-by-timer1", 1}, {"after2a", 2}, {"after2b", 2}, {"timer3", 3}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock().now() - start, 5);
    EXPECT_FALSE(early->isValid());
    EXPECT_EQ(loop().pendingTimerCount(), 1u);  // after9
    advance(4);
    EXPECT_EQ(fired.back(), (std::pair<std::string, double>{"after9", 9}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerIntervalAndNeverAfterInvalidate) {
    std::vector<double> ticks;
    auto timer = fnd::Timer::scheduled(10, true, [&](fnd::Timer& t) {
        ticks.push_back(clock().now() - start);
        if (ticks.size() == 4) t.invalidate();
    });
    advance(9.99);
    EXPECT_TRUE(ticks.empty());
    advance(25);
    EXPECT_EQ(ticks, (std::vector<double>{10, 20, 30}));
    EXPECT_DOUBLE_EQ(timer->fireDate() - start, 40);
    advance(100);
    EXPECT_EQ(ticks.size(), 4u);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().pendingTimerCount(), 0u);

    int external = 0;
    auto other = fnd::Timer::scheduled(1, true, [&](fnd::Timer&) { ++external; });
    advance(1);
    other->invalidate();
    advance(5);
    EXPECT_EQ(external, 1);
}

TEST_F(RunLoopTest, TimerDiesWithItsOwner) {
    int fired = 0;
    auto timer = fnd::Timer::scheduled(1, true, [&](fnd::Timer&) { ++fired; });
    EXPECT_EQ(loop().pendingTimerCount(), 1u);
    timer.reset();
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
    advance(5);
    EXPECT_EQ(fired, 0);
}

TEST_F(RunLoopTest, OneShotTimerCanBeRescheduledFromItsHandler) {
    int fired = 0;
    auto timer = fnd::Timer::scheduled(1, false, [&](fnd::Timer& t) {
        if (++fired == 1) t.setFireDate(clock().now() + 2);
    });
    advance(10);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, DefaultModeTimersWaitWhileAControlIsTracked) {
    int plain = 0, common = 0, delayed = 0;
    auto a = fnd::Timer::scheduled(1, true, [&](fnd::Timer&) { ++plain; });
    auto b = fnd::Timer::scheduled(
        1, true, [&](fnd::Timer&) { ++common; }, fnd::Timer::Mode::Common);
    fnd::dispatchMainAfter(2, [&] { ++delayed; });
    auto hold = loop().holdTracking();
    advance(3.5);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(common, 3);
    EXPECT_EQ(delayed, 1);
    hold.release();
    runUntilIdle();
    EXPECT_EQ(plain, 1);  // a late timer fires once, then keeps its cadence
    advance(1);
    EXPECT_EQ(plain, 2);
}

// Each owner's hold is its own: the loop tracks until the last one ends, whichever ends first, and a
// hold ends once however it ends (released, moved from, destroyed). One taken before a reset counts
// for nothing after it.
TEST_F(RunLoopTest, TrackingLastsUntilTheLastHoldEnds) {
    int plain = 0;
    auto timer = fnd::Timer::scheduled(1, false, [&](fnd::Timer&) { ++plain; });
    auto control = loop().holdTracking();
    std::optional<fnd::TrackingHold> list = loop().holdTracking();
    EXPECT_EQ(loop().trackingHoldCount(), 2u);
    advance(2);
    control.release();
    control.release();  // once only
    EXPECT_TRUE(loop().isTracking()) << "the list still holds it";
    runUntilIdle();
    EXPECT_EQ(plain, 0);
    fnd::TrackingHold moved = std::move(*list);
    EXPECT_FALSE(list->isHeld());
    list.reset();
    EXPECT_TRUE(loop().isTracking()) << "moved, not ended";
    moved = fnd::TrackingHold();
    EXPECT_FALSE(loop().isTracking());
    runUntilIdle();
    EXPECT_EQ(plain, 1);

    auto stale = loop().holdTracking();
    loop().reset();
    auto fresh = loop().holdTracking();
    stale.release();
    EXPECT_TRUE(loop().isTracking()) << "a hold from before the reset ends nothing";
    fresh.release();
    EXPECT_FALSE(loop().isTracking());
}

TEST_F(RunLoopTest, DispatchMainFromManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<bool> offMain{false};
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            if (fnd::isMainThread()) offMain = true;
            for (int i = 0; i < kPerThread; ++i)
                fnd::dispatchMain([&, t, i] {
                    seen[t].push_back(i);
                    ++total;
                });
        });
    }
    // Waits on the loop's condition variable while the threads post.
    EXPECT_TRUE(loop().runUntil([&] { return total == kThreads * kPerThread; }, 30));
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(offMain);
    EXPECT_TRUE(fnd::isMainThread());
    for (const auto& perThread : seen) {
        ASSERT_EQ(perThread.size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(perThread[i], i);
    }
}

// Each task is posted only once the one before it ran, so the loop has gone back to sleep in
// between: a wake-up lost between the post and the loop's wait would leave it asleep to the timeout.
TEST_F(RunLoopTest, EveryPostWakesTheSleepingLoop) {
    constexpr int kRounds = 2000;
    std::atomic<int> ran{0};
    std::thread poster([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (ran.load() < i) std::this_thread::yield();
            fnd::dispatchMain([&] { ++ran; });
        }
    });
    EXPECT_TRUE(loop().runUntil([&] { return ran.load() == kRounds; }, 30));
    poster.join();
    EXPECT_EQ(ran.load(), kRounds);
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterTheTimeout) {
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.02));
}

TEST_F(RunLoopTest, RunStopsWhenAskedFromAnotherThread) {
    fnd::setCurrentClock(nullptr);  // run() sleeps on real time
    std::atomic<int> ran{0};
    fnd::dispatchMain([&] {
        ++ran;
        std::thread([&] {
            fnd::dispatchMain([&] {
                ++ran;
                fnd::RunLoop::main().stop();
            });
        }).detach();
    });
    loop().run();
    EXPECT_EQ(ran, 2);
}

// A window's event wait stands in for the loop's sleep: it is given the time to the next timer and is
// woken once by work posted from another thread while it waits.
TEST_F(RunLoopTest, AWaiterDoesTheWaitingAndIsWokenOnceByWorkFromAnotherThread) {
    fnd::setCurrentClock(nullptr);
    struct Events {
        std::mutex mutex;
        std::condition_variable arrived;
        int pending = 0;
        int wakes = 0;
        std::vector<double> timeouts;
        std::thread poster;
    };
    auto events = std::make_shared<Events>();
    fnd::RunLoop::Waiter waiter;
    waiter.wait = [events](double seconds) {
        std::unique_lock lock(events->mutex);
        events->timeouts.push_back(seconds);
        if (events->timeouts.size() == 1) {
            // Two tasks from elsewhere while the loop waits; the second ends the run.
            events->poster = std::thread([] {
                fnd::dispatchMain([] {});
                fnd::dispatchMain([] { fnd::RunLoop::main().stop(); });
            });
        }
        events->arrived.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 10.0)),
                                 [&] { return events->pending > 0; });
        events->pending = 0;
    };
    waiter.wake = [events] {
        std::lock_guard lock(events->mutex);
        ++events->pending;
        ++events->wakes;
        events->arrived.notify_all();
    };
    loop().setWaiter(waiter);
    auto timer = fnd::Timer::scheduled(30, false, [](fnd::Timer&) {});
    loop().run();
    loop().setWaiter(std::nullopt);
    events->poster.join();
    ASSERT_FALSE(events->timeouts.empty());
    EXPECT_GT(events->timeouts[0], 29);
    EXPECT_LE(events->timeouts[0], 30);
    EXPECT_GE(events->wakes, 1);
    EXPECT_LE(events->wakes, static_cast<int>(events->timeouts.size()))
        << "at most one wake-up a wait, however much work arrives";
}

TEST_F(RunLoopTest, ResetDropsTasksAndTimers) {
    int ran = 0;
    fnd::dispatchMain([&] { ++ran; });
    auto timer = fnd::Timer::scheduled(1, true, [&](fnd::Timer&) { ++ran; });
    loop().reset();
    EXPECT_FALSE(timer->isValid());
    advance(5);
    EXPECT_EQ(ran, 0);
}

}  // namespace
