// `vantor app --window` whose display goes away while it runs (its X server ended: a logout, a dropped
// forwarded display): the run ends at once with its documented status, naming the display, and the
// process ends. The run is a child process of the test's own (the X library's answer to a lost display
// is the whole process's), on a virtual display the test then ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Demo/AppRunner.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "display/WindowHost.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "uitest/VirtualDisplay.h"

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

constexpr const char* kChildReportVariable = "VANTOR_LOST_DISPLAY_TEST_FD";

// The child (run by the test below in a process of its own, on the display it then ends; skipped
// otherwise): the application in a window, against the fixture's back end. It writes "+" once the
// window has shown its first picture, then, when the run has ended, its status and what it said.
class WindowLostDisplayChild : public shelltest::ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        fnd::setCurrentClock(nullptr);
    }
};

TEST_F(WindowLostDisplayChild, RunsInAWindowUntilItsDisplayGoesAway) {
    const char* fd = std::getenv(kChildReportVariable);
    if (!fd) GTEST_SKIP() << "runs only as the lost-display test's child";
    const int report = std::atoi(fd);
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
    const std::string said = "status " + std::to_string(status) + "\n" + err.str();
    EXPECT_EQ(::write(report, said.data(), said.size()), static_cast<ssize_t>(said.size()));
}

// What the child said and how it ended.
struct ChildEnd {
    std::string said;
    bool ended = false;   // within the bound, by itself
    int exitStatus = -1;  // its exit status, when it exited
    double secondsAfterTheDisplayWent = 0;
    std::string stderrText;
};

class WindowLostDisplayTest : public ::testing::Test {};

// The X server ends under the window: the run ends with 6, saying which display went away, at once;
// the X library's own lines go to the log, and the process ends instead of hanging in its exit while
// its other threads run on, or exiting with 1 from a wake-up of the loop on another thread.
TEST_F(WindowLostDisplayTest, ADisplayThatGoesAwayEndsTheRunWithSixNamingItAndTheProcessEnds) {
    if (!vtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
    std::string problem;
    auto doomed = vtest::VirtualDisplay::start("1600x1200x24", &problem);
    ASSERT_TRUE(doomed) << problem;
    const std::string name = doomed->name();

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    char errPath[] = "/tmp/vantor-lost-display.XXXXXX";
    const int errFile = ::mkstemp(errPath);
    ASSERT_GE(errFile, 0);
    ::close(errFile);
    std::vector<std::string> env;
    // Not the parent's shard (the child would run no test), nor its display.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("GTEST_SHARD_INDEX=") && !entry.starts_with("GTEST_TOTAL_SHARDS=") &&
            !entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("SDL_VIDEODRIVER="))
            env.emplace_back(entry);
    }
    env.push_back("DISPLAY=" + name);
    env.push_back(std::string(kChildReportVariable) + "=" + std::to_string(fds[1]));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=WindowLostDisplayChild.*";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath, O_WRONLY | O_TRUNC, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ASSERT_EQ(spawned, 0);

    ChildEnd end;
    pollfd reading{fds[0], POLLIN, 0};
    // The first picture: the application has launched in the window (a minute at most, on a loaded
    // machine under a sanitizer).
    char first = 0;
    const bool up = ::poll(&reading, 1, 120000) > 0 && ::read(fds[0], &first, 1) == 1 && first == '+';
    Steady::time_point gone{};
    if (up) {
        gone = Steady::now();
        doomed.reset();
        // Then what it says until it ends, within a bound a hang passes and a loaded machine does not.
        char buffer[512];
        while (std::chrono::duration<double>(Steady::now() - gone).count() < 60) {
            if (::poll(&reading, 1, 1000) <= 0) continue;
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break;
            end.said.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fds[0]);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++i) ::poll(nullptr, 0, 100);
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    } else {
        end.ended = true;
        end.secondsAfterTheDisplayWent = std::chrono::duration<double>(Steady::now() - gone).count();
    }
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    std::ifstream err(errPath);
    end.stderrText.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    ::unlink(errPath);

    ASSERT_TRUE(up) << "the window showed no picture\n" << end.stderrText;
    EXPECT_TRUE(end.ended) << "the process hung after its display went away\n" << end.stderrText;
    EXPECT_EQ(end.exitStatus, 0) << "the child's test\n" << end.stderrText;
    EXPECT_EQ(end.said,
              "status 6\nvantor app: --window: display lost: the X display \"" + name + "\" went away\n")
        << end.stderrText;
    EXPECT_EQ(end.stderrText.find("X connection to"), std::string::npos) << end.stderrText;
}

}  // namespace
