// `vantor app` told to end by a signal at every moment of its run: before its loop turns (while its
// window is first shown), while the loop turns, while it plays, as it ends after its display went away,
// and once the run is over while the process ends. A signal starts the run's orderly end wherever it
// comes, SIGHUP (its terminal closed) as SIGTERM and SIGINT; one after an end has begun changes no
// status; a second SIGINT or SIGTERM, half a second or more after the first, ends the process at once, so
// that a run stuck on its way in or out still ends, where the same signal twice within moments (`timeout`'s
// to the run and to its group) is one. A signal the run was started ignoring stays ignored; a write to a
// closed pipe is that write's error. Each run is a child process of the test's own, as what a signal
// does is the whole process's. The child sends the row's signals itself at the moment the row names: sent
// from its main thread, each is handled before the next is sent, so two are never merged into one, and
// nothing waits on timing (half a second later is the signal handler's clock moved on). Where the row
// hangs the run there, the child stays put after its signals, for good.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "Demo/SignalWatcher.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Playback/VLVideoPlayer.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "display/WindowHost.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "uitest/DisplayChild.h"
#include "uitest/VirtualDisplay.h"

// Named, not anonymous: the binary's test files share unity units.
namespace signaltest {

constexpr const char* kChildVariable = "VANTOR_SIGNAL_TEST_FDS";
constexpr const char* kRowVariable = "VANTOR_SIGNAL_TEST_ROW";
constexpr const char* kUser = "demo@example.com";
constexpr const char* kGuid = "archive-amber-harbour-1948";

// Among a moment's signals: the handler's clock moved on half a second (what comes after is no repeat of
// the first), and a write to a pipe whose reader has gone.
constexpr int kHalfASecondLater = 0;
constexpr int kWriteToAClosedPipe = SIGPIPE;

// The moments of a run, as the child meets them: 'w' its window first shown (the size said while the
// window maps, before the loop turns), '+' its first picture (the loop turns), 'p' two seconds played,
// 'e' its exit dump (the loop over, the window not closed yet) and 'r' the run over, the process on its
// way out.
struct Moment {
    char at;
    std::vector<int> signals;
    bool hangs = false;  // the run stays there after its signals, for good
};

// How the run goes besides its signals.
enum class Run {
    Window,        // the sign-in window in a window
    LosesDisplay,  // the same, its X server ended at its first picture
    UnderNohup,    // the same, started with SIGHUP ignored
    InBackground,  // the same, started with SIGINT ignored (a shell's background job)
    Plays,         // signed in, plays a title headless
};

struct Row {
    const char* name;
    Run run;
    std::vector<Moment> moments;
    int exitStatus;    // the process's
    std::string said;  // what the child said once the run was over; "{lost}": the "display lost" line
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"a signal while its window is first shown",
         Run::Window,
         {{'w', {SIGTERM}}},
         0,
         "status 0\nended by signal 15\n"},
        {"a second signal while its window's first show hangs",
         Run::Window,
         {{'w', {SIGINT, kHalfASecondLater, SIGINT}, true}},
         128 + SIGINT,
         ""},
        // `timeout` sends SIGTERM to the run, then to its process group: one signal, not a second.
        {"SIGTERM twice within moments while its window is first shown",
         Run::Window,
         {{'w', {SIGTERM, SIGTERM}}},
         0,
         "status 0\nended by signal 15\n"},
        // SIGTERM and SIGHUP sent together reach the process in the order of their numbers.
        {"a desktop session's end while its loop turns: SIGTERM and SIGHUP together, then the terminal's "
         "SIGHUP",
         Run::Window,
         {{'+', {SIGHUP, SIGTERM, SIGHUP}}},
         0,
         "status 0\nended by signal 1\n"},
        {"SIGHUP ignored under nohup, then SIGTERM",
         Run::UnderNohup,
         {{'+', {SIGHUP, SIGTERM}}},
         0,
         "status 0\nended by signal 15\n"},
        {"SIGINT ignored in a background job, then SIGTERM",
         Run::InBackground,
         {{'+', {SIGINT, SIGTERM}}},
         0,
         "status 0\nended by signal 15\n"},
        {"a write to a closed pipe while its loop turns, then SIGTERM",
         Run::Window,
         {{'+', {kWriteToAClosedPipe, SIGTERM}}},
         0,
         "status 0\nended by signal 15\n"},
        {"a signal as it ends after its display went away",
         Run::LosesDisplay,
         {{'e', {SIGTERM}}},
         0,
         "status 6\n{lost}"},
        {"a signal once the run is over, as the process ends",
         Run::LosesDisplay,
         {{'r', {SIGTERM}}},
         0,
         "status 6\n{lost}"},
        {"a second signal while its end hangs after its display went away",
         Run::LosesDisplay,
         {{'e', {SIGTERM, kHalfASecondLater, SIGTERM}, true}},
         6,
         ""},
        {"a second Ctrl-C while the end the first began hangs",
         Run::Window,
         {{'+', {SIGINT}}, {'e', {kHalfASecondLater, SIGINT}, true}},
         0,
         ""},
        {"SIGHUP while it plays", Run::Plays, {{'p', {SIGHUP}}}, 0, "status 0\nended by signal 1\n"},
    };
    return table;
}

// The position of the title on the player shown, once it has played on two seconds past `from`.
std::optional<double> playedPast(double from) {
    auto player = demo::shownPlayer();
    auto engine = player ? player->currentVideoPlayer() : nullptr;
    if (!engine || !player->playerSetupDone()) return std::nullopt;
    const double position = engine->currentPosition();
    if (position < from + 2) return std::nullopt;
    return position;
}

// The child's side: at each moment its row names, its signals, sent to its own process.
class Moments {
  public:
    Moments(const Row& row, int report) : row_(row), report_(report) {}

    void reach(char at) {
        if (row_.run == Run::LosesDisplay && at == '+') tell('+');
        for (const auto& moment : row_.moments) {
            if (moment.at != at) continue;
            if (moment.hangs) tell('s');
            for (int signal : moment.signals) {
                if (signal == kHalfASecondLater)
                    demo::SignalWatcher::advanceClockForTesting(0.5);
                else if (signal == kWriteToAClosedPipe)
                    writeToAClosedPipe();
                else
                    ::kill(::getpid(), signal);
            }
            while (moment.hangs) ::pause();
        }
    }
    void tell(char what) { EXPECT_EQ(::write(report_, &what, 1), 1); }

  private:
    static void writeToAClosedPipe() {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        const char byte = 0;
        EXPECT_EQ(::write(ends[1], &byte, 1), -1);
        ::close(ends[1]);
    }
    const Row& row_;
    int report_;
};

// The run's output, which meets the moments said in it: the window's first size ('w') and the exit
// dump ('e').
class SaidMoments : public std::stringbuf {
  public:
    explicit SaidMoments(Moments& moments) : moments_(moments) {}

  protected:
    int sync() override {
        if (!shown_ && str().find("window: ") != std::string::npos) {
            shown_ = true;
            moments_.reach('w');
        }
        if (!ended_ && str().find("== exit:") != std::string::npos) {
            ended_ = true;
            moments_.reach('e');
        }
        return 0;
    }

  private:
    Moments& moments_;
    bool shown_ = false;
    bool ended_ = false;
};

class SignalledRunChild : public shelltest::ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        fnd::setCurrentClock(nullptr);
    }
};

// The child (run by the test below in a process of its own; skipped otherwise): the row's run, then
// its status, what it said on stderr, the signal its exit dump says ended it and, where it played, the
// position it played at when the signal came and the bookmark the service stored.
TEST_F(SignalledRunChild, RunsUntilItsSignals) {
    const auto fds = vtest::DisplayChild::descriptors(kChildVariable);
    const char* index = std::getenv(kRowVariable);
    if (!fds || !index) GTEST_SKIP() << "runs only as the signal test's child";
    const Row& row = rows().at(std::stoul(index));
    Moments moments(row, fds->first);
    std::optional<double> startedAt, playedAt;
    auto look = fnd::Timer::scheduled(
        0.02, true,
        [&](fnd::Timer& timer) {
            if (row.run != Run::Plays) {
                auto host = display::WindowHost::current();
                if (!host || host->framesDrawn() == 0) return;
                timer.invalidate();
                return moments.reach('+');
            }
            if (!startedAt) startedAt = playedPast(-2);
            if (startedAt) playedAt = playedPast(*startedAt);
            if (!playedAt) return;
            timer.invalidate();
            moments.reach('p');
        },
        fnd::Timer::Mode::Common);
    // Started from a terminal, from nohup, or as a shell's background job.
    ::signal(SIGHUP, row.run == Run::UnderNohup ? SIG_IGN : SIG_DFL);
    ::signal(SIGINT, row.run == Run::InBackground ? SIG_IGN : SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    SaidMoments output(moments);
    std::ostream out(&output);
    std::ostringstream err;
    const std::vector<std::string> arguments =
        row.run == Run::Plays
            ? std::vector<std::string>{"--exit-after", "120",
                                       "--user",       kUser,
                                       "--password",   "vantor-demo",
                                       "--open",       "Movies/Film Archive/The Amber Harbour",
                                       "--play-for",   "600"}
            : std::vector<std::string>{"--window", "--exit-after", "600"};
    const int status = demo::runApp(arguments, out, err);
    look->invalidate();
    moments.reach('r');
    std::string said = "status " + std::to_string(status) + "\n" + err.str();
    const std::string text = output.str();
    if (auto at = text.find("\nended by signal "); at != std::string::npos)
        said += text.substr(at + 1, text.find('\n', at + 1) - at);
    if (row.run == Run::Plays) {
        const auto stored = server_->bookmark(kUser, kGuid);
        said += "played " + (playedAt ? std::to_string(*playedAt) : "none") + "\nbookmark " +
                (stored ? std::to_string(*stored) : "none") + "\n";
    }
    EXPECT_EQ(::write(fds->first, said.data(), said.size()), static_cast<ssize_t>(said.size()));
}

class SignalledRunTest : public ::testing::Test {};

// Each row's run, in a child on a display of its own: it ends by itself with the status and the words
// the row gives, at once where the row hangs it (a bound a hang passes and a loaded machine does not);
// where it played, the service holds a bookmark where it was when the signal came.
TEST_F(SignalledRunTest, EndsInOrderAtEveryMomentAndAtOnceAtASecondSignal) {
    if (!vtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
    for (std::size_t index = 0; index < rows().size(); ++index) {
        const Row& row = rows()[index];
        SCOPED_TRACE(row.name);
        std::string problem;
        auto display = vtest::VirtualDisplay::start("1600x1200x24", &problem);
        ASSERT_TRUE(display) << problem;
        const std::string lost = "vantor app: --window: display lost: the X display \"" + display->name() +
                                 "\" went away or closed the connection\n";
        ::setenv(kRowVariable, std::to_string(index).c_str(), 1);
        auto child =
            vtest::DisplayChild::spawn("SignalledRunChild.*", display->name(), kChildVariable, &problem);
        ::unsetenv(kRowVariable);
        ASSERT_TRUE(child) << problem;
        // The first picture: the application has launched in the window (two minutes at most, on a loaded
        // machine under a sanitizer).
        bool reached = true;
        if (row.run == Run::LosesDisplay) {
            reached = child->waitFor('+', 120);
            display.reset();
        }
        bool hangs = false;
        for (const auto& moment : row.moments) hangs = hangs || moment.hangs;
        if (reached && hangs) reached = child->waitFor('s', 180);
        child->markTime();
        const auto end = child->finish(hangs ? 20 : 180);

        EXPECT_TRUE(reached) << "the run did not reach its moment\n" << end.stderrText;
        EXPECT_TRUE(end.ended) << "the process hung\n" << end.stderrText;
        if (hangs) {
            EXPECT_LT(end.secondsSinceMark, 10) << end.stderrText;
        }
        EXPECT_EQ(end.exitStatus, row.exitStatus) << "(-1: ended by a signal's default action, or killed)\n"
                                                  << end.stderrText;
        std::string said = row.said;
        if (auto at = said.find("{lost}"); at != std::string::npos) said.replace(at, 6, lost);
        if (row.run != Run::Plays) {
            EXPECT_EQ(end.said, said) << end.stderrText;
            continue;
        }
        // Saved where it was: from the position when the signal came to what it played on until the
        // application heard it.
        EXPECT_EQ(end.said.substr(0, said.size()), said) << end.said << end.stderrText;
        double played = -1, bookmark = -1;
        std::istringstream rest(end.said.substr(std::min(said.size(), end.said.size())));
        std::string word;
        rest >> word >> played >> word >> bookmark;
        EXPECT_GT(played, 0) << end.said;
        EXPECT_GE(bookmark, played - 1) << end.said;
        EXPECT_LE(bookmark, played + 5) << end.said;
    }
}

}  // namespace signaltest
