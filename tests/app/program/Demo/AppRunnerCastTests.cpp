// `vantor app --open TITLE --cast` with the cast receiver emulator running, on the real clock as the
// program: the driver connects through the title screen's cast button and the receiver's row, presses
// play, and the episode plays on the receiver from the receiver's own playback session.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "Receiver.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"

namespace {

using namespace shelltest;

struct ReceiverLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool says(const std::string& text) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

class AppRunnerCastTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        receiver_ = std::make_unique<vantor::receiver::Receiver>();
        vantor::receiver::Options options;
        options.stateDir = home() + "/receiver";
        options.backendCaFile = server_->caFile();
        options.announce = false;
        options.friendlyName = "Demo Receiver";
        // On the system clock, as the program's receiver: it plays on by itself.
        options.log = [log = log_](const std::string& line) {
            std::lock_guard lock(log->mutex);
            log->lines.push_back(line);
        };
        std::string error;
        ASSERT_TRUE(receiver_->start(0, options, &error)) << error;
        ::setenv("VANTOR_CAST_TRUST_ROOTS", receiver_->trustRootFile().c_str(), 1);
        ::setenv("VANTOR_CAST_RECEIVERS", receiver_->hostAndPort().c_str(), 1);
    }
    void TearDown() override {
        receiver_->stop();
        receiver_.reset();
        ::unsetenv("VANTOR_CAST_TRUST_ROOTS");
        ::unsetenv("VANTOR_CAST_RECEIVERS");
        ShellFixture::TearDown();
    }

    std::unique_ptr<vantor::receiver::Receiver> receiver_;
    std::shared_ptr<ReceiverLog> log_ = std::make_shared<ReceiverLog>();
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
    const auto casting = output.find("== casting to ");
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
