// `vantor app` run in-process for a test: on the real clock like the program, but ended as soon as what
// the test waits for holds, so a slow machine makes the run longer, never wrong; or on the test's manual
// clock, which moves only while nothing is on its way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "foundation/Clock.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/Sanitizers.h"
#include "net/Session.h"
#include "ui/Application.h"

namespace demotest {

// Give the run an `--exit-after` bound of its own; `done` ends it earlier, at the first look (every
// 50 ms of the clock) where it holds.
inline int runAppUntil(const std::vector<std::string>& arguments, std::function<bool()> done,
                       std::ostream& out, std::ostream& err) {
    auto watch = fnd::Timer::scheduled(0.05, true, [done = std::move(done)](fnd::Timer& timer) {
        if (!done()) return;
        timer.invalidate();
        ui::Application::shared().terminate();
    });
    const int status = demo::runApp(arguments, out, err);
    watch->invalidate();
    return status;
}

// Ends the run once `text` is in its output.
inline int runAppUntilPrinted(const std::vector<std::string>& arguments, const std::string& text,
                              std::ostringstream& out, std::ostringstream& err) {
    return runAppUntil(
        arguments, [&out, text] { return out.str().find(text) != std::string::npos; }, out, err);
}

// Runs the program's loop on the test's manual clock. The back end's replies and the work they start
// (pictures decoded, rows saved) come in real time; where the loop would sleep, the clock moves on to its
// next timer, 0.1 s at most, once no transfer is unreported and no background task is left; until then
// the loop waits for them, never moving the clock in step with real waiting. So the run's timers, the
// screens' animations and the walk's waits pass in microseconds. `done`, if given, ends the run at the
// first look (every 50 ms of the clock) where it holds. While `movesOn` holds, the clock moves on all
// the same: a request the service holds unanswered, which the run's steps wait for on the loop's clock
// (its own time-out is the client's, on the real clock). A transfer that never reports otherwise ends
// the run after a minute of real time (scaled) and fails the test. While `holds` holds, the clock stands
// as it does for a transfer: for what comes from outside the loop in real time and must reach the run
// before its timers move on (a signal, whose watcher thread a loaded machine can put off).
inline int runAppOnTheManualClock(const std::vector<std::string>& arguments, std::ostream& out,
                                  std::ostream& err, std::function<bool()> done = {},
                                  std::function<bool()> movesOn = {}, std::function<bool()> holds = {}) {
    fnd::ManualClock* clock = fnd::manualClock();
    if (!clock) {
        ADD_FAILURE() << "the test runs on the system clock";
        return -1;
    }
    struct Wake {
        std::mutex mutex;
        std::condition_variable condition;
        bool woken = false;
    };
    auto wake = std::make_shared<Wake>();
    const auto limit =
        std::chrono::duration<double>(60 * (fnd::kAddressSanitizer || fnd::kThreadSanitizer ? 4 : 1));
    auto busySince = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    auto stuck = std::make_shared<bool>(false);
    fnd::RunLoop::Waiter waiter;
    waiter.wake = [wake] {
        std::lock_guard lock(wake->mutex);
        wake->woken = true;
        wake->condition.notify_all();
    };
    waiter.wait = [wake, clock, limit, busySince, stuck, movesOn = std::move(movesOn),
                   holds = std::move(holds)](double seconds) {
        if (((net::DataTask::unreportedCount() == 0 && fnd::backgroundTaskCount() == 0) ||
             (movesOn && movesOn())) &&
            !(holds && holds())) {
            busySince->reset();
            clock->advance(std::min(seconds, 0.1));
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!*busySince) *busySince = now;
        if (now - **busySince > limit && !*stuck) {
            *stuck = true;
            ui::Application::shared().terminate();
            return;
        }
        // Woken by a reply posted to the loop; the bound only makes the next look come.
        std::unique_lock lock(wake->mutex);
        wake->condition.wait_for(lock, std::chrono::milliseconds(50), [&] { return wake->woken; });
        wake->woken = false;
    };
    fnd::RunLoop::main().setWaiter(std::move(waiter));
    const int status =
        done ? runAppUntil(arguments, std::move(done), out, err) : demo::runApp(arguments, out, err);
    fnd::RunLoop::main().setWaiter(std::nullopt);
    EXPECT_FALSE(*stuck) << "a transfer or background task did not end within a minute";
    return status;
}

// What the run prints as it submits the sign-in screen's form for the suite's account.
inline const std::string kSubmittedSignIn = "== signing in as demo@example.com through the sign-in screen ==";

// Each of `lines` is in `output`, each after the one before; a failure names the line missing.
inline ::testing::AssertionResult printedInOrder(const std::string& output,
                                                 const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        at = output.find(lines[i], at);
        if (at == std::string::npos) {
            auto failure = ::testing::AssertionFailure() << "no \"" << lines[i] << "\"";
            if (i > 0) failure << " after \"" << lines[i - 1] << "\"";
            return failure << " in:\n" << output;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace demotest
