/*
 * Exercises the background queues in two modes. In one, tasks wait until the test turns the main
 * loop, so their order can be compared exactly; in the other they run on real threads, and the
 * tests check limits, order within a queue and counts. Threaded tests mostly bring results back
 * through dispatchMain and turn the loop until a condition holds, which lets plain ints do the
 * counting. The death tests run their block in a child process and match what it prints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "foundation/ThreadChecker.h"

namespace {

class DeterministicQueuesTest : public vtest::Fixture {};

class ThreadedQueuesTest : public vtest::Fixture {
  protected:
    ThreadedQueuesTest() : Fixture(vtest::Queues::Threaded) {}
};

TEST_F(DeterministicQueuesTest, BackgroundWorkRunsOnTheMainLoopInOrder) {
    std::vector<std::string> order;
    fnd::SerialQueue drm("DRM Queue");
    fnd::globalQueue().async([&] { order.push_back("global"); });
    drm.async([&] { order.push_back("serial"); });
    {
        // This queue ends with its task still waiting, and the task goes with it, which is why the
        // final order has two entries and not three.
        fnd::SerialQueue gone("gone");
        gone.async([&] { order.push_back("dropped with its queue"); });
    }
    EXPECT_TRUE(order.empty());
    runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"global", "serial"}));
    EXPECT_EQ(drm.label(), "DRM Queue");
}

TEST_F(DeterministicQueuesTest, CancelAllFinishesQueuedOperationsWithoutRunningThem) {
    fnd::OperationQueue queue("carousel");
    // With one slot, the second and third operations are still waiting in the queue when the
    // cancel arrives.
    queue.setMaxConcurrentOperationCount(1);
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i) {
        auto op =
            std::make_shared<fnd::BlockOperation>([&, i] { events.push_back("run" + std::to_string(i)); });
        // The completion block is expected even for an operation that never ran, so cleanup placed
        // there is not skipped by a cancel.
        op->setCompletionBlock([&, i] { events.push_back("done" + std::to_string(i)); });
        queue.addOperation(op);
    }
    EXPECT_EQ(queue.operationCount(), 3u);
    queue.cancelAllOperations();
    runUntilIdle();
    // The first had been handed to the loop already; cancelled, it finishes without running too.
    EXPECT_EQ(events, (std::vector<std::string>{"done0", "done1", "done2"}));
    EXPECT_EQ(queue.operationCount(), 0u);
}

// Finishes when the test says so, as a download does when its reply arrives.
class AsyncOperation : public fnd::Operation {
  public:
    // Keeps a reference to the log, so the vector must outlive the operation.
    explicit AsyncOperation(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    // With true, the return of main does not end the operation: it stays executing and keeps its
    // slot until finish is called.
    bool isAsynchronous() const override { return true; }
    void main() override { log_.push_back("start " + name_); }
    void complete() { finish(); }

  private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(DeterministicQueuesTest, AsynchronousOperationsHoldTheirSlotUntilTheyFinish) {
    fnd::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::vector<std::string> log;
    auto a = std::make_shared<AsyncOperation>(log, "a");
    auto b = std::make_shared<AsyncOperation>(log, "b");
    a->setCompletionBlock([&] { log.push_back("done a"); });
    queue.addOperation(a);
    queue.addOperation(b);
    runUntilIdle();
    // Both operations are queued, but the first holds the only slot, so the second has not started
    // although the loop is idle.
    EXPECT_EQ(log, (std::vector<std::string>{"start a"}));
    EXPECT_TRUE(a->isExecuting());
    a->complete();
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"start a", "done a", "start b"}));
    EXPECT_TRUE(a->isFinished());
    EXPECT_EQ(queue.operationCount(), 1u);
    b->complete();
    // No loop turn comes between, so the count must drop within complete itself.
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(ThreadedQueuesTest, OperationQueueRespectsItsConcurrencyLimit) {
    fnd::OperationQueue queue("blur");
    queue.setMaxConcurrentOperationCount(2);
    std::atomic<int> running{0}, peak{0};
    // Needs no atomic: only the blocks sent to the main thread change it, and the loop condition
    // reads it there.
    int completed = 0;
    constexpr int kOperations = 12;
    for (int i = 0; i < kOperations; ++i) {
        auto op = std::make_shared<fnd::BlockOperation>([&] {
            int now = ++running;
            int seen = peak.load();
            // Raises the peak without a lock. A failed exchange reloads seen, so the loop ends
            // once this thread has stored its number or another has stored one at least as high.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            for (int i = 0; i < 50; ++i) std::this_thread::yield();  // overlap with the others
            --running;
        });
        op->setCompletionBlock([&] { fnd::dispatchMain([&] { ++completed; }); });
        queue.addOperation(op);
    }
    ASSERT_TRUE(loop().runUntil([&] { return completed == kOperations; }, 30));
    EXPECT_LE(peak.load(), 2);
    // Reaching 2 is not demanded, since the scheduler may never let two operations overlap; 1
    // shows that the peak was recorded at all.
    EXPECT_GE(peak.load(), 1);
}

TEST_F(ThreadedQueuesTest, SerialQueueRunsTasksOneAfterAnother) {
    fnd::SerialQueue queue("DRM Queue");
    std::vector<int> order;  // touched only on the queue
    for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    std::vector<int> copy;
    // Waits its turn behind the 100 tasks queued before it, so the copy holds them all and can be
    // read here once sync returns.
    queue.sync([&] { copy = order; });
    ASSERT_EQ(copy.size(), 100u);
    EXPECT_TRUE(std::is_sorted(copy.begin(), copy.end()));

    int done = 0;  // main thread only
    fnd::ConcurrentQueue blur("blur", 3);
    for (int i = 0; i < 20; ++i) blur.async([&] { fnd::dispatchMain([&] { ++done; }); });
    fnd::globalQueue().async([&] { fnd::dispatchMain([&] { ++done; }); });
    // 20 tasks from the concurrent queue and one from the global queue make 21.
    EXPECT_TRUE(loop().runUntil([&] { return done == 21; }, 30));
}

// At exit a running global task finishes before the libraries it uses are torn down: the process
// waits for it instead of ending under it.
std::atomic<bool> gExiting{false};

TEST(GlobalQueueAtExit, RunningTasksFinishBeforeTheProcessEnds) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The task prints only after an exit handler has set the flag, so finding its text in the
    // child's output proves that it went on running once the exit had begun.
    EXPECT_EXIT(
        {
            std::atomic<bool> started{false};
            fnd::globalQueue().async([&started] {
                // Set from inside the task, so that exit is not called while the task is still
                // waiting to start.
                started = true;
                while (!gExiting) std::this_thread::yield();
                std::fputs("finished at exit\n", stderr);
                std::fflush(stderr);
            });
            while (!started) std::this_thread::yield();
            // Registered after the queue's own handler, so it runs first: the exit has begun.
            std::atexit([] { gExiting = true; });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "finished at exit");
}

TEST_F(ThreadedQueuesTest, WaitingForQuietWaitsForEveryBackgroundQueue) {
    fnd::SerialQueue queue("store.background");
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    // Holds the task until released, so the count below is sure to find one unfinished. The global
    // task may be done by then, hence at least 1 and not 2.
    queue.async([&] {
        while (!release) std::this_thread::yield();
        ++ran;
    });
    fnd::globalQueue().async([&] { ++ran; });
    EXPECT_GE(fnd::backgroundTaskCount(), 1u);
    release = true;
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(fnd::backgroundTaskCount(), 0u);
}

using ThreadCheckDeathTest = ThreadedQueuesTest;

// The inner sync would wait for a task that cannot start until the outer one returns, a deadlock;
// with checks enabled the process ends with a message instead.
TEST_F(ThreadCheckDeathTest, SyncOnItsOwnQueueIsRefused) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            fnd::setThreadChecksEnabled(true);
            fnd::SerialQueue queue("DRM Queue");
            queue.sync([&] { queue.sync([] {}); });
        },
        "wrong thread: fnd::SerialQueue::sync on its own queue");
}

TEST_F(ThreadCheckDeathTest, ACheckerRefusesOtherThreadsAndBindsWhenDetached) {
    fnd::ThreadChecker checker;
    EXPECT_TRUE(checker.calledOnValidThread());
    // Starts as the opposite of the expected answer, so a false can only come from the thread. The
    // join makes the plain bool fit to read.
    bool elsewhere = true;
    std::thread([&] { elsewhere = checker.calledOnValidThread(); }).join();
    EXPECT_FALSE(elsewhere);

    fnd::ThreadChecker detached{fnd::ThreadChecker::Detached{}};
    std::thread([&] { elsewhere = detached.calledOnValidThread(); }).join();
    EXPECT_TRUE(elsewhere) << "bound to the first thread that checks";
    // The first check came from the other thread and bound the checker to it, so the thread that
    // constructed it is now refused.
    EXPECT_FALSE(detached.calledOnValidThread());

    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(std::thread([&] { checker.check("ui::View::setFrame"); }).join(),
                 "wrong thread: ui::View::setFrame");
}

}  // namespace
