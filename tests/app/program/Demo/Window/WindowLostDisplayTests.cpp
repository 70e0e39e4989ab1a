// `vantor app --window` whose display goes away while it runs (its X server ended: a logout, a dropped
// forwarded display), or as it ends (a session's end: the program told to end and its server ended at
// once): the run ends at once with its documented status, naming the display where its loss ended it,
// and the process ends. The run is a child process of the test's own (the X library's answer to a lost
// display is the whole process's), on a virtual display the test then ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Demo/AppRunner.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "display/WindowHost.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "uitest/DisplayChild.h"
#include "uitest/VirtualDisplay.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr const char* kChildVariable = "VANTOR_LOST_DISPLAY_TEST_FDS";

// The child (run by the test below in a process of its own, on the display it then ends; skipped
// otherwise): the application in a window, against the fixture's back end. It writes "+" once the
// window has shown its first picture, then, when the run has ended, its status, what it said on stderr
// and whether a signal ended it.
class WindowLostDisplayChild : public shelltest::ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        fnd::setCurrentClock(nullptr);
    }
};

TEST_F(WindowLostDisplayChild, RunsInAWindowUntilItsDisplayGoesAway) {
    const auto fds = vtest::DisplayChild::descriptors(kChildVariable);
    if (!fds) GTEST_SKIP() << "runs only as the lost-display test's child";
    const int report = fds->first;
    auto shown = fnd::Timer::scheduled(
        0.02, true,
        [report](fnd::Timer& timer) {
            auto host = display::WindowHost::current();
            if (!host || host->framesDrawn() == 0) return;
            timer.invalidate();
            EXPECT_EQ(::write(report, "+", 1), 1);
        },
        fnd::Timer::Mode::Common);
    // Other threads wake the loop all along, as transfers and timers do: a wake-up must not speak to
    // the display (SDL's own does, on a second connection whose loss the X library ends the process at).
    std::atomic<bool> ended{false};
    std::thread waker([&ended] {
        while (!ended) {
            fnd::RunLoop::main().wakeUp();
            ::poll(nullptr, 0, 1);
        }
    });
    std::ostringstream out, err;
    const int status = demo::runApp({"--window", "--exit-after", "600"}, out, err);
    ended = true;
    waker.join();
    shown->invalidate();
    std::string said = "status " + std::to_string(status) + "\n" + err.str();
    if (out.str().find("\nended by signal 15\n") != std::string::npos) said += "ended by signal 15\n";
    EXPECT_EQ(::write(report, said.data(), said.size()), static_cast<ssize_t>(said.size()));
}

class WindowLostDisplayTest : public ::testing::Test {};

// The X server ends under the window: the run ends with 6, saying which display went away, at once;
// the X library's own lines go to the log, and the process ends instead of hanging in its exit while
// its other threads run on, or exiting with 1 from a wake-up of the loop on another thread. Told to end
// (SIGTERM) as its server ends, the run ends too, with the status of whichever it heard first, and
// returns from closing its window (which once waited on the broken connection without end).
TEST_F(WindowLostDisplayTest, ADisplayThatGoesAwayEndsTheRunAtOnceAndTheProcessEnds) {
    if (!vtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
    for (const bool toldToEnd : {false, true}) {
        SCOPED_TRACE(toldToEnd ? "SIGTERM as the display goes" : "the display goes");
        std::string problem;
        auto doomed = vtest::VirtualDisplay::start("1600x1200x24", &problem);
        ASSERT_TRUE(doomed) << problem;
        const std::string lost =
            "vantor app: --window: display lost: the X display \"" + doomed->name() + "\" went away\n";
        auto child =
            vtest::DisplayChild::spawn("WindowLostDisplayChild.*", doomed->name(), kChildVariable, &problem);
        ASSERT_TRUE(child) << problem;
        // The first picture: the application has launched in the window (a minute at most, on a loaded
        // machine under a sanitizer).
        const bool up = child->waitFor('+', 120);
        if (up && toldToEnd) child->signal(SIGTERM);
        doomed.reset();
        child->markTime();
        // Within a bound a hang passes and a loaded machine does not.
        const auto end = child->finish(60);

        ASSERT_TRUE(up) << "the window showed no picture\n" << end.stderrText;
        EXPECT_TRUE(end.ended) << "the process hung after its display went away\n" << end.stderrText;
        EXPECT_EQ(end.exitStatus, 0) << "the child's test\n" << end.stderrText;
        // Told to end as the display went, the run ends by whichever it hears first: the signal (0), or
        // the loss (6, the signal heard by then or not).
        const std::string heard = "ended by signal 15\n";
        std::string said = end.said;
        if (toldToEnd && said.starts_with("status 6") && said.ends_with(heard))
            said.resize(said.size() - heard.size());
        if (!toldToEnd || said.starts_with("status 6"))
            EXPECT_EQ(said, "status 6\n" + lost) << end.stderrText;
        else
            EXPECT_EQ(said, "status 0\n" + heard) << end.stderrText;
        EXPECT_EQ(end.stderrText.find("X connection to"), std::string::npos) << end.stderrText;
    }
}

}  // namespace
