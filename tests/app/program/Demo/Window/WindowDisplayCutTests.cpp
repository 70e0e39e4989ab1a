// `vantor app --window` whose display goes at every kind of moment of a run: during SDL's set-up, the
// window's making and its first show (also once a signal has begun the run's end there), in the loop at rest
// or playing (also right after a property of the root window changed, whose name SDL then asks of a server
// that has gone), as SDL shares its window's pixels with the server (MIT-SHM), and in the window's end; its
// server stopping to answer (as a frozen one) where the run waits on it (in the window's end up to SDL's
// quit, and with a person's second signal), or never answering a connection's set-up; and the window
// destroyed by another program (also before its first show), or its connection closed by the server
// (xkill). Each run is a child process of the test's own (what the X library does at a lost display is the
// whole process's), on a proxy in front of an Xvfb (tests/uitest/XProxy.h) that cuts or holds the
// connections at a chosen point of the run, not at a time. Every cut ends the run within seconds, never
// with a crash, a hang or the X library's exit(1): with 6 and the "display lost" line while it runs (or
// before it could show anything), with the status of the end it had reached first once its window closes (a
// signal's, heard first), at once at a second signal; the position of a title playing is saved; no shared
// memory the run made outlives it, however it ends.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Demo/AppRunner.h"
#include "Demo/SignalWatcher.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Playback/VLVideoPlayer.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "display/WindowHost.h"
#include "display/XDisplayProbe.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "platform/display/XClient.h"
#include "uitest/DisplayChild.h"
#include "uitest/VirtualDisplay.h"
#include "uitest/XProxy.h"

// Named, not anonymous: the binary's test files share unity units.
namespace displaycut {

using Steady = std::chrono::steady_clock;

constexpr const char* kChildVariable = "VANTOR_DISPLAY_CUT_TEST_FDS";
constexpr const char* kUser = "demo@example.com";
constexpr const char* kGuid = "archive-amber-harbour-1948";

// The children (run by the table below in processes of their own; skipped otherwise): the program in a
// window against the fixture's back end, saying "+" once the run is where the parent acts, then how it
// ended: its status, its own lines on stderr ("vantor app: ..."), whether it printed its exit dump and,
// playing, whether the position was saved.
class DisplayCutChild : public shelltest::ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        fnd::setCurrentClock(nullptr);
        fds_ = vtest::DisplayChild::descriptors(kChildVariable);
        if (!fds_) GTEST_SKIP() << "runs only as the display-cut test's child";
    }

    void say(const std::string& text) const {
        EXPECT_EQ(::write(fds_->first, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Runs the program; "+" once `ready` holds (looked at every 20 ms of the loop).
    std::string run(const std::vector<std::string>& arguments, std::function<bool()> ready) {
        auto look = fnd::Timer::scheduled(
            0.02, true,
            [this, ready = std::move(ready)](fnd::Timer& timer) {  // capture: the timer ends below
                if (!ready || !ready()) return;
                timer.invalidate();
                say("+");
            },
            fnd::Timer::Mode::Common);
        std::ostringstream out, err;
        const int status = demo::runApp(arguments, out, err);
        look->invalidate();
        std::string said = "status " + std::to_string(status) + "\n";
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("vantor app: ")) said += line + "\n";
        if (out.str().find("== exit: ") != std::string::npos) said += "exit dump\n";
        const std::string text = out.str();
        if (auto at = text.find("ended by signal "); at != std::string::npos)
            said += text.substr(at, text.find('\n', at) - at + 1);
        return said;
    }

    std::optional<std::pair<int, int>> fds_;
};

// The sign-in window, once its first picture is up.
TEST_F(DisplayCutChild, AtSignIn) {
    const auto said = run({"--window", "--exit-after", "600"}, [] {
        auto host = display::WindowHost::current();
        return host && host->framesDrawn() > 0;
    });
    say(said);
}

// The same, where a display that does not answer is given up on after a second.
TEST_F(DisplayCutChild, AtSignInGivingUpOnTheDisplayAfterASecond) {
    display::setXAnswerSecondsForTesting(1);
    say(run({"--window", "--exit-after", "600"}, {}));
}

// The same, told to end by SIGTERM when the parent says 't' (says 't' once the handler has had it); when
// it says 'T', a second SIGTERM follows, as a person insists a second later (the handler's clock moved
// on), which ends the process at once.
TEST_F(DisplayCutChild, AtSignInSignalledWhenTold) {
    // Sent to this thread, a signal is handled on it before pthread_kill returns.
    std::thread([fds = *fds_] {
        char command = 0;
        if (::read(fds.second, &command, 1) != 1 || (command != 't' && command != 'T')) return;
        ::pthread_kill(::pthread_self(), SIGTERM);
        if (command == 'T') {
            demo::SignalWatcher::advanceClockForTesting(1);
            ::pthread_kill(::pthread_self(), SIGTERM);
        }
        [[maybe_unused]] auto told = ::write(fds.first, "t", 1);
    }).detach();
    say(run({"--window", "--exit-after", "600"}, {}));
}

// Signs in and ends itself once the landing page has loaded.
TEST_F(DisplayCutChild, EndingWhenLoaded) {
    say(run({"--window", "--user", kUser, "--password", "vantor-demo", "--exit-when-loaded"}, {}));
}

// Plays a title; ready once it has played two seconds on.
TEST_F(DisplayCutChild, Playing) {
    std::optional<double> startedAt, readyAt;
    auto position = []() -> std::optional<double> {
        auto player = demo::shownPlayer();
        auto engine = player ? player->currentVideoPlayer() : nullptr;
        if (!engine || !player->playerSetupDone()) return std::nullopt;
        return engine->currentPosition();
    };
    auto said = run({"--window", "--exit-after", "600", "--user", kUser, "--password", "vantor-demo",
                     "--open", "Movies/Film Archive/The Amber Harbour", "--play-for", "600"},
                    [&] {  // capture: the run ends before the locals
                        auto now = position();
                        if (!now) return false;
                        if (!startedAt) startedAt = *now;
                        if (*now < *startedAt + 2) return false;
                        readyAt = *now;
                        return true;
                    });
    const auto stored = server_->bookmark(kUser, kGuid);
    // Saved where it was when the display went, a moment after the parent heard "+".
    if (readyAt && stored && *stored >= *readyAt - 0.5 && *stored <= *readyAt + 10)
        said += "position saved\n";
    else
        said += "position not saved: at " + (readyAt ? std::to_string(*readyAt) : "none") + " s, saved " +
                (stored ? std::to_string(*stored) : "none") + "\n";
    say(said);
}

// What the parent does once the child is ready (or the proxy holds it); nothing: the proxy's point alone.
enum class Act {
    Nothing,
    Cut,
    RootPropertyThenCut,
    DestroyTheWindow,
    DestroyTheWindowThenRelease,
    KillTheClient,
    Terminate,
    TerminateThenCut,
    TerminateTwice  // a second SIGTERM a second after the first: the process ends at once, saying nothing
};
// The run's last words on stderr.
enum class Says { Nothing, DisplayLost, WindowDestroyed, NotAnswering };

struct CutCase {
    const char* name;
    const char* child;
    vtest::XProxy::Cut cut;
    Act act;
    int status;
    Says says;
    bool exitDump;
};

std::ostream& operator<<(std::ostream& out, const CutCase& c) {
    return out << c.name;
}

using Cut = vtest::XProxy::Cut;
using vtest::XProxy;

// Stands for MIT-SHM's major opcode, which the server chooses: SDL's share of the window's pixels.
constexpr int kSharedMemory = 256;
constexpr int kSharedMemoryAttach = 1;
constexpr int kInternAtom = 16;

const CutCase kCases[] = {
    // The start: SDL's set-up (the library's own set-up of the connection, then SDL's atoms), the
    // window's making, its first show (whose wait for the map notice once spun for ever), a root
    // property changed as it maps. Before the window could show anything: no exit dump.
    {"SDLsSetUpAtTheConnectionsSetUp", "AtSignIn", Cut::atRequest(2), Act::Nothing, 6, Says::DisplayLost,
     false},
    {"SDLsSetUpAmongItsAtoms", "AtSignIn", Cut::atRequest(50), Act::Nothing, 6, Says::DisplayLost, false},
    // A server that takes the connection and never answers its set-up (where the X library waits with no
    // bound): given up on, as a display that does not open.
    {"NoAnswerToTheConnectionsSetUp", "AtSignInGivingUpOnTheDisplayAfterASecond", Cut::holdFromTheStart(),
     Act::Nothing, 6, Says::NotAnswering, false},
    // A signal heard first, in SDL's set-up or the window's making, then the display lost: the signal's
    // end, with its 0 and its line (the display's words go to the log).
    {"ASignalInSDLsSetUpThenTheCut", "AtSignInSignalledWhenTold", Cut::holdAtOpcode(kInternAtom, 5),
     Act::TerminateThenCut, 0, Says::Nothing, false},
    {"ASignalAtTheWindowsMakingThenTheCut", "AtSignInSignalledWhenTold",
     Cut::holdAtOpcode(XProxy::kCreateWindow), Act::TerminateThenCut, 0, Says::Nothing, false},
    {"TheWindowsMaking", "AtSignIn", Cut::atOpcode(XProxy::kCreateWindow), Act::Nothing, 6, Says::DisplayLost,
     false},
    {"TheFirstShow", "AtSignIn", Cut::atOpcode(XProxy::kMapWindow), Act::Nothing, 6, Says::DisplayLost, true},
    // Destroyed before it was first mapped: its map is answered with an error, its map notice never comes.
    {"TheWindowDestroyedBeforeItsFirstShow", "AtSignIn", Cut::holdAtOpcode(XProxy::kMapWindow),
     Act::DestroyTheWindowThenRelease, 0, Says::WindowDestroyed, true},
    // A server that stops answering as the window maps, then the run told to end: the wait for the map
    // notice is left once the run has decided to end, its status the signal's.
    {"AServerSilentAtTheFirstShowThenASignal", "AtSignIn", Cut::holdAtOpcode(XProxy::kMapWindow),
     Act::Terminate, 0, Says::Nothing, true},
    // The same as the window's first surface waits: SDL has made the surface's shared memory and waits for
    // the server to attach it before marking it. A second signal, a second after the first, ends the
    // process before the wait is left; the first not taken up yet, with the signal's status (128 + 15).
    {"ASignalWhileTheSurfacesSharedMemoryWaitsOnASilentServer", "AtSignIn",
     Cut::holdAtOpcode(kSharedMemory, 1), Act::Terminate, 0, Says::Nothing, true},
    {"ASecondSignalWhileTheSurfacesSharedMemoryWaitsOnASilentServer", "AtSignInSignalledWhenTold",
     Cut::holdAtOpcode(kSharedMemory, 1), Act::TerminateTwice, 128 + SIGTERM, Says::Nothing, false},
    // SDL's window surface in shared memory: made, then attached by the server, then marked for removal;
    // the cut comes between.
    {"TheSurfacesSharedMemory", "AtSignIn", Cut::atOpcode(kSharedMemory, 1, kSharedMemoryAttach),
     Act::Nothing, 6, Says::DisplayLost, true},
    {"ARootPropertyAsTheWindowMaps", "AtSignIn", Cut::rootPropertyAfterOpcode(XProxy::kMapWindow),
     Act::Nothing, 6, Says::DisplayLost, true},
    // The loop, at rest and playing.
    {"TheLoopAtRest", "AtSignIn", Cut{}, Act::Cut, 6, Says::DisplayLost, true},
    {"ARootPropertyInTheLoop", "AtSignIn", Cut{}, Act::RootPropertyThenCut, 6, Says::DisplayLost, true},
    {"Playing", "Playing", Cut{}, Act::Cut, 6, Says::DisplayLost, true},
    {"ARootPropertyWhilePlaying", "Playing", Cut{}, Act::RootPropertyThenCut, 6, Says::DisplayLost, true},
    // Another program: the connection closed by the server (xkill), the window destroyed (its end is a
    // closed window's).
    {"TheConnectionClosedByTheServer", "AtSignIn", Cut{}, Act::KillTheClient, 6, Says::DisplayLost, true},
    {"TheWindowDestroyedByAnotherProgram", "AtSignIn", Cut{}, Act::DestroyTheWindow, 0, Says::WindowDestroyed,
     true},
    // The window's end, the run having ended with its 0: the host's unmap, SDL's destroy of the window,
    // SDL's quit.
    {"TheWindowsUnmapAtTheEnd", "EndingWhenLoaded", Cut::atOpcode(XProxy::kUnmapWindow), Act::Nothing, 0,
     Says::Nothing, true},
    {"SDLsDestroyOfTheWindow", "EndingWhenLoaded", Cut::atOpcode(XProxy::kDestroyWindow), Act::Nothing, 0,
     Says::Nothing, true},
    // What SDL's quit asks of the server: its close of the connection waits for the server's answer (the X
    // library's sync), which the cut breaks; the guard leaves the close there (without its jump the X
    // library ends the process with 1). An input method's close would come first where one is open. None
    // can be had here: the program runs in the C locale, where the X library opens no input method even
    // with an XIM server on the display and XMODIFIERS naming it (tried with Debian's uim-xim).
    {"SDLsQuit", "EndingWhenLoaded", Cut::afterOpcode(XProxy::kDestroyWindow, 2), Act::Nothing, 0,
     Says::Nothing, true},
    // The run has ended by itself and its window's unmap waits on a server that stopped answering.
    {"AServerSilentAtTheWindowsUnmapAtTheEnd", "EndingWhenLoaded", Cut::holdAtOpcode(XProxy::kUnmapWindow),
     Act::Nothing, 0, Says::Nothing, true},
    // The same past the unmap: SDL's destroy of the window is held, and its quit then waits for the server
    // as it closes the connection.
    {"AServerSilentAtSDLsDestroyOfTheWindowAtTheEnd", "EndingWhenLoaded",
     Cut::holdAtOpcode(XProxy::kDestroyWindow), Act::Nothing, 0, Says::Nothing, true},
    // The same once SDL's quit has closed its connection: its second one (its wake-up's), closed after it,
    // waits for the server too.
    {"AServerSilentAfterSDLsQuitClosedItsConnection", "EndingWhenLoaded", Cut::holdOnceClosed(), Act::Nothing,
     0, Says::Nothing, true},
};

// The shared memory segments that the process `pid` made and that are not marked for removal: they
// outlive every process (/proc/sysvipc/shm, as `ipcs -m -p` lists them).
std::vector<std::string> segmentsLeftBy(pid_t pid) {
    std::vector<std::string> left;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the columns' names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, size = 0;
        unsigned mode = 0;
        pid_t creator = 0;
        if (!(fields >> key >> id >> std::oct >> mode >> std::dec >> size >> creator)) continue;
        constexpr unsigned kMarkedForRemoval = 01000;  // SHM_DEST
        if (creator == pid && !(mode & kMarkedForRemoval)) left.push_back(line);
    }
    return left;
}

class WindowDisplayCutTest : public ::testing::TestWithParam<CutCase> {
  protected:
    // One Xvfb for the suite's runs, one after another.
    static void SetUpTestSuite() {
        if (!vtest::xvfbInstalled()) return;
        std::string problem;
        display_ = vtest::VirtualDisplay::start("1600x1200x24", &problem);
    }
    static void TearDownTestSuite() { display_.reset(); }

    static std::string expected(const CutCase& c, const std::string& display) {
        if (c.act == Act::TerminateTwice) return "";
        std::string said = "status " + std::to_string(c.status) + "\n";
        if (c.says == Says::DisplayLost)
            said += "vantor app: --window: display lost: the X display \"" + display +
                    "\" went away or closed the connection\n";
        else if (c.says == Says::WindowDestroyed)
            said +=
                "vantor app: --window: window destroyed: another program destroyed the window on the X "
                "display \"" +
                display + "\"; the run ends as when the window is closed\n";
        else if (c.says == Says::NotAnswering)
            said += "vantor app: --window: no display: the X display \"" + display +
                    "\" could not be opened: it did not answer in 1 second\n";
        if (c.exitDump) said += "exit dump\n";
        if (c.act == Act::Terminate || c.act == Act::TerminateThenCut) said += "ended by signal 15\n";
        if (std::string(c.child) == "Playing") said += "position saved\n";
        return said;
    }

    static std::unique_ptr<vtest::VirtualDisplay> display_;
};

std::unique_ptr<vtest::VirtualDisplay> WindowDisplayCutTest::display_;

TEST_P(WindowDisplayCutTest, TheRunEndsInOrderWithItsStatusAndNeitherCrashesNorHangs) {
    if (!vtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
    const CutCase& c = GetParam();
    ASSERT_TRUE(display_) << "Xvfb did not start";
    std::string problem;
    Cut cut = c.cut;
    if (cut.opcode == kSharedMemory) {
        auto server = displaytest::XClient::connect(display_->name());
        cut.opcode = server ? server->extensionOpcode("MIT-SHM") : -1;
        if (cut.opcode < 0) GTEST_SKIP() << "the X server has no MIT-SHM";
    }
    const bool holds = cut.kind == Cut::Kind::HoldAtOpcode || cut.kind == Cut::Kind::HoldOnceClosed;
    auto proxy = vtest::XProxy::start(display_->name(), cut, &problem);
    ASSERT_TRUE(proxy) << problem;
    auto child = vtest::DisplayChild::spawn(std::string("DisplayCutChild.") + c.child, proxy->name(),
                                            kChildVariable, &problem);
    ASSERT_TRUE(child) << problem;
    bool acted = c.act == Act::Nothing && !holds;
    if (!acted) {
        // Ready: the window's first picture, or the title playing, or the proxy holding the run (four
        // minutes at most, under a sanitizer on a loaded machine).
        if (holds ? proxy->waitForHold(240) : child->waitFor('+', 240)) {
            acted = true;
            auto other = displaytest::XClient::connect(display_->name());
            switch (c.act) {
                case Act::Cut:
                    proxy->cutNow();
                    break;
                case Act::RootPropertyThenCut:
                    proxy->changeRootPropertyThenCut();
                    break;
                case Act::DestroyTheWindow:
                    acted = other && other->destroy("Vantor");
                    break;
                case Act::DestroyTheWindowThenRelease: {
                    // Its name may reach the server a moment after the proxy held the run.
                    const auto until = Steady::now() + std::chrono::seconds(30);
                    acted = false;
                    while (other && !acted && Steady::now() < until) {
                        acted = other->destroy("Vantor");
                        if (!acted) ::usleep(20000);
                    }
                    proxy->release();
                    break;
                }
                case Act::KillTheClient:
                    acted = other && other->killClient("Vantor");
                    break;
                case Act::Terminate:
                    acted = child->signal(SIGTERM);
                    break;
                case Act::TerminateThenCut:
                    acted = child->send('t') && child->waitFor('t', 60);
                    proxy->cutNow();
                    break;
                case Act::TerminateTwice:
                    acted = child->send('T');
                    break;
                case Act::Nothing:
                    break;
            }
        }
        child->markTime();
    }
    // Within a bound a hang passes and a loaded machine does not.
    const auto end = child->finish(240);
    const auto endedAt = Steady::now();
    ASSERT_TRUE(acted) << "the child was never ready: it said " << end.said << "\n" << end.stderrText;
    EXPECT_TRUE(end.ended) << "the run hung\n" << end.stderrText;
    if (c.act == Act::TerminateTwice) {
        EXPECT_EQ(end.exitStatus, c.status) << end.stderrText;
        EXPECT_NE(end.stderrText.find("vantor app: a second signal: ended at once"), std::string::npos)
            << end.stderrText;
    } else {
        EXPECT_EQ(end.exitStatus, 0) << "the child's test crashed or failed\n" << end.stderrText;
    }
    std::string said = end.said;
    if (said.starts_with("+")) said.erase(0, 1);
    EXPECT_EQ(said, expected(c, proxy->name())) << end.stderrText;
    // The X library's own lines go to the log, never its exit.
    EXPECT_EQ(end.stderrText.find("X connection to"), std::string::npos) << end.stderrText;
    EXPECT_EQ(segmentsLeftBy(child->pid()), std::vector<std::string>{}) << "shared memory left behind";
    if (holds || cut.kind == Cut::Kind::HoldFromTheStart) {
        // From the hold (the act), or the start, to the end: the wait left at the run's end, and a loaded
        // machine's turns.
        EXPECT_LT(end.secondsSinceMark, 30) << end.stderrText;
    } else if (c.act == Act::Nothing || c.act == Act::Cut || c.act == Act::RootPropertyThenCut) {
        const auto cutWhen = proxy->cutWhen();
        ASSERT_TRUE(cutWhen) << "the run never reached the cut\n" << end.stderrText;
        // From the cut to the end: the orderly end (a player's save included) and a loaded machine's turns.
        EXPECT_LT(std::chrono::duration<double>(endedAt - *cutWhen).count(), 30) << *proxy->cutAt() << "\n"
                                                                                 << end.stderrText;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, WindowDisplayCutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

}  // namespace displaycut
