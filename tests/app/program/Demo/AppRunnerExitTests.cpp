// `vantor app` ended by a signal while a title plays: the run ends as the platform ends an application,
// so the player saves its position and closes its session before the program stops, and a back end
// that does not answer holds the end no longer than the grace period. On the real clock, as the program
// plays.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include "Demo/AppRunner.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Playback/VLVideoPlayer.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"

// Named, not anonymous: the binary's test files share unity units.
namespace exittest {

using namespace shelltest;
using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "demo@example.com";
constexpr const char* kGuid = "archive-amber-harbour-1948";
const std::string kSessionPath = std::string("/tsoffice/client/ios/session/") + kGuid;

// The position of the title on the player shown, once it has played on a while.
std::optional<double> playedPosition(double from) {
    auto player = demo::shownPlayer();
    auto engine = player ? player->currentVideoPlayer() : nullptr;
    if (!engine || !player->playerSetupDone()) return std::nullopt;
    const double position = engine->currentPosition();
    if (position < from + 2) return std::nullopt;
    return position;
}

class AppRunnerExitTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // On the real clock, as the program: the engine decodes on a thread of its own.
        fnd::setCurrentClock(nullptr);
    }

    struct Ending {
        int status = -1;
        std::string output;
        double position = -1;           // where the title was when the signal came
        Clock::duration afterSignal{};  // from the signal to the end of the run
    };

    // Plays the title until it has played a while, runs `beforeSignal`, then sends `signal` to the
    // process; answers how the run ended.
    Ending playThenSignal(int signal, std::function<void()> beforeSignal = {}) {
        Ending ending;
        std::ostringstream out, err;
        std::optional<double> startedAt;
        Clock::time_point signalled;
        auto watch = fnd::Timer::scheduled(0.05, true, [&](fnd::Timer& timer) {
            if (out.str().find("== playing from ") == std::string::npos) return;
            if (!startedAt) startedAt = playedPosition(-2);
            if (!startedAt) return;
            auto position = playedPosition(*startedAt);
            if (!position) return;
            timer.invalidate();
            if (beforeSignal) beforeSignal();
            ending.position = *position;
            signalled = Clock::now();
            ::kill(::getpid(), signal);
        });
        ending.status = demo::runApp({"--exit-after", "120", "--user", kUser, "--password", "vantor-demo",
                                      "--open", "Movies/Film Archive/The Amber Harbour", "--play-for", "600"},
                                     out, err);
        ending.afterSignal = Clock::now() - signalled;
        watch->invalidate();
        ending.output = out.str() + err.str();
        return ending;
    }

    // The "bookmarkSecs" of the requests to the title's session since `mark` (an index into the log).
    std::vector<std::string> bookmarksSent(const std::string& method, std::size_t mark) const {
        std::vector<std::string> sent;
        const auto requests = server_->requests();
        for (std::size_t i = mark; i < requests.size(); ++i)
            if (requests[i].method == method && requests[i].path == kSessionPath)
                sent.push_back(requests[i].param("bookmarkSecs").value_or("none"));
        return sent;
    }
};

class AppRunnerSignalTest : public AppRunnerExitTest, public ::testing::WithParamInterface<int> {};

TEST_P(AppRunnerSignalTest, ASignalWhilePlayingSavesThePositionAndClosesTheSession) {
    const int signal = GetParam();
    const std::size_t mark = server_->requests().size();
    const Ending ending = playThenSignal(signal);
    EXPECT_EQ(ending.status, 0) << ending.output;
    EXPECT_NE(ending.output.find("ended by signal " + std::to_string(signal)), std::string::npos)
        << ending.output;
    ASSERT_GT(ending.position, 0) << ending.output;
    // The save on resigning active, then the session's close with the last position.
    const auto posted = bookmarksSent("POST", mark);
    const auto deleted = bookmarksSent("DELETE", mark);
    ASSERT_FALSE(posted.empty()) << ending.output;
    ASSERT_EQ(deleted.size(), 1u) << ending.output;
    EXPECT_NEAR(std::stod(posted.back()), ending.position, 1.0);
    EXPECT_NEAR(std::stod(deleted.front()), ending.position, 1.0);
    const auto stored = server_->bookmark(kUser, kGuid);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(*stored, ending.position, 1.0);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, AppRunnerSignalTest, ::testing::Values(SIGTERM, SIGINT));

TEST_F(AppRunnerExitTest, ABackEndThatDoesNotAnswerHoldsTheEndForTheGracePeriodOnly) {
    const std::size_t mark = server_->requests().size();
    const Ending ending =
        playThenSignal(SIGTERM, [] { server_->setReplyDelay(std::chrono::milliseconds(120'000)); });
    EXPECT_EQ(ending.status, 0) << ending.output;
    const double seconds = std::chrono::duration<double>(ending.afterSignal).count();
    EXPECT_GE(seconds, ui::kTerminationGracePeriod - 0.1) << "it waited for the replies";
    // The grace period, and what a loaded machine (a sanitizer's build) adds to the turns around it.
    EXPECT_LT(seconds, ui::kTerminationGracePeriod + 5) << "it did not wait for them longer";
    // Released, the held replies reach the log; they were on their way when the run ended.
    server_->setReplyDelay(std::chrono::milliseconds(0));
    EXPECT_TRUE(loop().runUntil(
        [&] { return !bookmarksSent("POST", mark).empty() && bookmarksSent("DELETE", mark).size() == 1; },
        30));
}

}  // namespace exittest
