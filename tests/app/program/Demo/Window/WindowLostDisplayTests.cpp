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
// The run's output, held at its exit dump (it says "e" there and waits for the parent's word): the
// run's loop is over then and its window not closed yet, the moment a display that goes as the run
// ends may go, with nothing meeting the loss before the window closes.
class HeldAtTheEnd : public std::stringbuf {
  public:
    HeldAtTheEnd(int report, int command) : report_(report), command_(command) {}

  protected:
    int sync() override {
        if (held_ || str().find("== exit:") == std::string::npos) return 0;
        held_ = true;
        char word = 0;
        EXPECT_EQ(::write(report_, "e", 1), 1);
        EXPECT_EQ(::read(command_, &word, 1), 1);
        return 0;
    }

  private:
    int report_, command_;
    bool held_ = false;
};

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
    HeldAtTheEnd output(report, fds->second);
    std::ostream out(&output);
    std::ostringstream err;
    const int status = demo::runApp({"--window", "--exit-after", "600"}, out, err);
    ended = true;
    waker.join();
    shown->invalidate();
    std::string said = "status " + std::to_string(status) + "\n" + err.str();
    if (output.str().find("\nended by signal 15\n") != std::string::npos) said += "ended by signal 15\n";
    EXPECT_EQ(::write(report, said.data(), said.size()), static_cast<ssize_t>(said.size()));
}

class WindowLostDisplayTest : public ::testing::Test {};

// The X server ends under the window: the run ends with 6, saying which display went away, at once;
// the X library's own lines go to the log, and the process ends instead of hanging in its exit while
// its other threads run on, or exiting with 1 from a wake-up of the loop on another thread. Told to end
// (SIGTERM) and its server ended as it closes its window (a desktop session's end), the run ends with
// the signal's 0, and closing the window returns at once: it once waited on the broken connection for
// ever, or had the X library end the process with 1.
TEST_F(WindowLostDisplayTest, ADisplayThatGoesAwayEndsTheRunAtOnceAndTheProcessEnds) {
    if (!vtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
    for (const bool toldToEnd : {false, true}) {
        SCOPED_TRACE(toldToEnd ? "SIGTERM, then the display goes as the window closes" : "the display goes");
        std::string problem;
        auto doomed = vtest::VirtualDisplay::start("1600x1200x24", &problem);
        ASSERT_TRUE(doomed) << problem;
        const std::string lost = "vantor app: --window: display lost: the X display \"" + doomed->name() +
                                 "\" went away or closed the connection\n";
        auto child =
            vtest::DisplayChild::spawn("WindowLostDisplayChild.*", doomed->name(), kChildVariable, &problem);
        ASSERT_TRUE(child) << problem;
        // The first picture: the application has launched in the window (two minutes at most, on a loaded
        // machine under a sanitizer).
        const bool up = child->waitFor('+', 120);
        if (up && toldToEnd)
            child->signal(SIGTERM);
        else
            doomed.reset();
        child->markTime();
        // The run's end, held before its window closes; the display told to end goes now.
        const bool atTheEnd = up && child->waitFor('e', 60);
        doomed.reset();
        child->send('x');
        // Within a bound a hang passes and a loaded machine does not.
        const auto end = child->finish(60);

        ASSERT_TRUE(up) << "the window showed no picture\n" << end.stderrText;
        EXPECT_TRUE(atTheEnd) << "the run did not end\n" << end.stderrText;
        EXPECT_TRUE(end.ended) << "the process hung after its display went away\n" << end.stderrText;
        EXPECT_LT(end.secondsSinceMark, 20) << end.stderrText;
        EXPECT_EQ(end.exitStatus, 0) << "the child's test\n" << end.stderrText;
        EXPECT_EQ(end.said, toldToEnd ? "status 0\nended by signal 15\n" : "status 6\n" + lost)
            << end.stderrText;
        EXPECT_EQ(end.stderrText.find("X connection to"), std::string::npos) << end.stderrText;
    }
}

}  // namespace
