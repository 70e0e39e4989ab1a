// `vantor app --open TITLE --cast` with the cast receiver emulator running, on the real clock as the
// program: the driver connects through the title screen's cast button (tapped once) and the receiver's
// row, presses play, and the episode plays on the receiver from the receiver's own playback session.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "app/ReceiverTestSupport.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"

namespace {

using namespace shelltest;

class AppRunnerCastTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        receiver_ = std::make_unique<vantor::receiver::Receiver>();
        // On the system clock, as the program's receiver: it plays on by itself.
        ASSERT_EQ(vtest::startListedReceiver(
                      *receiver_, vtest::receiverOptions(home() + "/receiver", server_->caFile(), log_)),
                  "");
    }
    void TearDown() override {
        receiver_->stop();
        receiver_.reset();
        ::unsetenv("VANTOR_CAST_TRUST_ROOTS");
        ::unsetenv("VANTOR_CAST_RECEIVERS");
        ShellFixture::TearDown();
    }

    std::unique_ptr<vantor::receiver::Receiver> receiver_;
    std::shared_ptr<vtest::ReceiverLog> log_ = std::make_shared<vtest::ReceiverLog>();
};

TEST_F(AppRunnerCastTest, ConnectsThroughTheCastButtonAndCastsTheOpenedEpisode) {
    // On the real clock, as the program: the receiver's connection and heartbeat run in real time.
    fnd::setCurrentClock(nullptr);
    std::ostringstream out, err;
    const int status =
        demo::runApp({"--exit-after", "120", "--user", "demo@example.com", "--password", "vantor-demo",
                      "--open", "Series/Harbour Lights/Season 1/The Tide Table", "--cast"},
                     out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    std::vector<std::size_t> steps;
    for (const char* step : {"== opened The Tide Table", "== tapping the cast button ==",
                             "== connected to the receiver ", "== pressing play ==", "== casting to "}) {
        steps.push_back(output.find(step));
        ASSERT_NE(steps.back(), std::string::npos) << step << "\n" << output;
    }
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << output;
    // One tap opens the list, as in the window: the run waits for it rather than tapping again.
    EXPECT_EQ(output.find("== tapping the cast button ==", steps[1] + 1), std::string::npos) << output;
    const auto casting = output.find("== casting to ");
    // From where the receiver started, not where it had got to when the run looked.
    EXPECT_NE(output.find("\" from 0 s of ", casting), std::string::npos) << output.substr(casting, 80);
    EXPECT_NE(output.find("#castingLabel \"Casting to " + receiver_->hostAndPort() + "\"", casting),
              std::string::npos)
        << output;
    // The receiver set the episode's session up with the device's token and played its stream.
    EXPECT_TRUE(log_->says("playing harbour-lights-s1e1 \"The Tide Table\" from "));
    bool sessionFetched = false, manifestFetched = false;
    for (const auto& request : server_->requests()) {
        sessionFetched |= request.method == "GET" &&
                          request.path == "/tsoffice/client/cast/session/harbour-lights-s1e1" &&
                          request.status == 200;
        manifestFetched |= request.path == "/smooth/harbour-lights-s1e1/manifest" && request.status == 200;
    }
    EXPECT_TRUE(sessionFetched);
    EXPECT_TRUE(manifestFetched);
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.media", "LOAD"), 1u);
}

}  // namespace
