#pragma once
// Shared test fixtures. Every test that touches the run loop, the clock, background queues or the
// data folders derives its fixture from vtest::Fixture:
//
//   class BookmarkTimerTest : public vtest::Fixture {};
//   TEST_F(BookmarkTimerTest, SavesEveryThirtySeconds) {
//       ...
//       advance(30);  // fires the timer in microseconds
//   }
//
//   // Real background threads instead of the main loop (e.g. end-to-end network tests):
//   class DownloadTest : public vtest::Fixture {
//   protected:
//       DownloadTest() : Fixture(vtest::Queues::Threaded) {}
//   };
//
// Set-up installs a fresh ManualClock, resets the main run loop (binding it to the test thread),
// switches background queues to the main loop unless asked otherwise, turns the thread checks on and
// points VANTOR_HOME at a new temporary folder. Tear-down waits until no background task is queued or
// running (so no worker outlives the test that started it), drops what is still scheduled, restores
// the system clock and the environment's folders, and removes the temporary folder.
//
// Waiting: never for a fixed time. Wait for the event itself (waitForNetwork(predicate)), or for
// waitUntilQuiet() (no background task left, nothing posted) before checking that something did not
// happen. Manual time moves only through advance(), settle() and pass(), never in step with real
// waiting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/Queues.h"
#include "foundation/Result.h"
#include "foundation/RunLoop.h"
#include "foundation/Sanitizers.h"
#include "foundation/ThreadChecker.h"
#include "foundation/UserDefaults.h"

namespace vtest {

// The value of a result the test expects to succeed: a failure fails the test, with its error, and
// gives a default-made value (an empty list, no object, zero).
//
//   auto item = vtest::okValue(context.fetchFirst("Item", "guid", "a"));
template <class T>
T okValue(fnd::Result<T> result) {
    if (result) return std::move(result).value();
    ADD_FAILURE() << "unexpected error: " << result.error()->description();
    return T{};
}

// Sets environment variables for a scope and then puts each back as it was: set to its old value, or
// unset again.
class EnvGuard {
  public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    // `value` null unsets it.
    void set(const char* name, const char* value) {
        save(name);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts `name` back as it is now, whatever the scope does with it.
    void save(const char* name) {
        if (saved_.count(name)) return;
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

enum class Queues { Deterministic, Threaded };

// Real-time bounds only decide how long a failing wait takes; a sanitizer makes everything several
// times slower, and on a loaded machine the plain bounds were met by waits that would have succeeded.
inline constexpr double kRealTimeScale = fnd::kAddressSanitizer || fnd::kThreadSanitizer ? 4 : 1;

class Fixture : public ::testing::Test {
  protected:
    explicit Fixture(Queues queues = Queues::Deterministic) : queues_(queues) {}

    void SetUp() override {
        clock_ = std::make_shared<fnd::ManualClock>();
        fnd::setCurrentClock(clock_);
        fnd::RunLoop::main().reset();
        fnd::setDeterministicQueues(queues_ == Queues::Deterministic);
        fnd::setThreadChecksEnabled(true);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-test-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) home_ = made;
        ASSERT_FALSE(home_.empty()) << "cannot create a temporary VANTOR_HOME";
        fnd::files::setHomeOverride(home_);
        // The shared defaults keep values in memory: start each test from the new home's (empty) file.
        fnd::UserDefaults::standard().reloadFromDisk();
    }

    void TearDown() override {
        EXPECT_TRUE(waitUntilQuiet(60)) << "background work still running at the end of the test";
        fnd::RunLoop::main().reset();
        fnd::setDeterministicQueues(false);
        fnd::setCurrentClock(nullptr);
        fnd::files::setHomeOverride({});
        fnd::UserDefaults::standard().reloadFromDisk();
        if (!home_.empty()) {
            EXPECT_TRUE(fnd::files::removeRecursively(home_));
        }
    }

    fnd::ManualClock& clock() { return *clock_; }
    // The temporary VANTOR_HOME of this test.
    const std::string& home() const { return home_; }
    fnd::RunLoop& loop() { return fnd::RunLoop::main(); }
    std::size_t runUntilIdle() { return fnd::RunLoop::main().runUntilIdle(); }
    void advance(double seconds) { fnd::RunLoop::main().advance(seconds); }
    // Lets the screens' animations and short timers finish: `seconds` of the manual clock, then what
    // became ready.
    void settle(double seconds = 1.0) {
        advance(seconds);
        runUntilIdle();
    }
    // Time passing in steps of `step` on the manual clock, running what becomes ready after each, for
    // timers that re-arm or chain within the span.
    void pass(double seconds, double step = 0.1) {
        for (double left = seconds; left > 0; left -= step) {
            advance(std::min(step, left));
            runUntilIdle();
        }
    }
    // Waits in real time (the back end, the image and store threads) until `condition` holds; the
    // manual clock does not move. Says whether it held within `seconds` (scaled, see below).
    bool waitForNetwork(const std::function<bool()>& condition, double seconds = 10) {
        return fnd::RunLoop::main().runUntil(condition, seconds * kRealTimeScale);
    }
    // Runs the loop until no background task is queued or running and nothing is posted; says whether
    // that happened within `seconds` of real time (scaled).
    bool waitUntilQuiet(double seconds = 10) {
        return fnd::RunLoop::main().runUntil(
            [] { return fnd::backgroundTaskCount() == 0 && fnd::RunLoop::main().pendingTaskCount() == 0; },
            seconds * kRealTimeScale);
    }
    static constexpr double kRealTimeScale = vtest::kRealTimeScale;

  private:
    Queues queues_;
    std::shared_ptr<fnd::ManualClock> clock_;
    std::string home_;
};

}  // namespace vtest
