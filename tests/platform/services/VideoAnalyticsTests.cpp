#include "services/VideoAnalytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "TestSupport.h"
#include "foundation/Log.h"

namespace {

using ::testing::ElementsAre;

class FakePlayer : public fnd::Object {
  public:
    std::string className() const override { return "Player"; }
};

class VideoAnalyticsTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        client->initWithCustomerKey(kKey, fnd::Dictionary{{"gatewayUrl", "https://example.invalid"}});
    }
    void TearDown() override {
        client->resetForTesting();
        Fixture::TearDown();
    }

    static svc::VideoContentInfo content() {
        auto info = svc::VideoContentInfo::createWithAssetName("movie_123");
        info.cdnName = "LEVEL3";
        info.playerName = "Vantor-Lumeno iOS";
        info.viewerId = "identity-guid";
        info.tags = fnd::Dictionary{{"IsTrailer", "false"}, {"Operator", "Vantor Lumeno"}};
        info.streamUrl = "https://user:secret@cdn.example/hls/master.m3u8?token=abc#t=1";
        info.durationSeconds = 5400;
        return info;
    }

    static constexpr const char* kKey = "00112233445566778899aabbccddeeff00112233";
    std::shared_ptr<svc::VideoAnalytics> client = svc::VideoAnalytics::sharedInstance();
    svc::VideoAnalyticsRecorder recorder;
};

TEST_F(VideoAnalyticsTest, SessionLifecycle) {
    auto session = client->createSession(nullptr, content());
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->isOpen());
    auto player = std::make_shared<FakePlayer>();
    client->attachStreamer(session, player);
    EXPECT_EQ(session->streamer(), player);
    client->sendEvent(session, "AirPlay", fnd::Dictionary{{"enabled", "true"}});
    client->reportError(session, "Playback failed.");
    client->cleanupSession(session);
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(session->streamer(), nullptr);

    // A closed session takes nothing more.
    client->reportError(session, "Network connection lost");
    client->cleanupSession(session);
    client->attachStreamer(session, player);
    EXPECT_THAT(recorder.types(), ElementsAre("session_start", "attach", "event", "error", "session_end"));

    auto records = recorder.records();
    for (const auto& r : records) EXPECT_EQ(r["session"], static_cast<std::int64_t>(session->id()));
    const auto& start = records[0]["content"];
    EXPECT_EQ(start["assetName"], "movie_123");
    EXPECT_EQ(start["cdnName"], "LEVEL3");
    EXPECT_EQ(start["isLive"], false);
    EXPECT_EQ(start["viewerId"], "identity-guid");
    EXPECT_EQ(start["tags"]["Operator"], "Vantor Lumeno");
    EXPECT_EQ(start["streamUrl"], "https://cdn.example/hls/master.m3u8");
    EXPECT_EQ(start["durationSeconds"], 5400);
    EXPECT_EQ(records[1]["streamer"], "Player");
    EXPECT_EQ(records[2]["name"], "AirPlay");
    EXPECT_EQ(records[2]["attributes"]["enabled"], "true");
    EXPECT_EQ(records[3]["message"], "Playback failed.");

    auto text = fnd::files::readFile(svctest::dataPath("video-analytics/sessions.jsonl")).value_or("");
    EXPECT_EQ(svctest::readJSONLines(svctest::dataPath("video-analytics/sessions.jsonl")), records);
    for (const char* secret : {kKey, "secret", "token=abc"}) EXPECT_EQ(text.find(secret), std::string::npos);
}

TEST_F(VideoAnalyticsTest, SessionsHoldThePlayerWeaklyAndAreDistinct) {
    auto player = std::make_shared<FakePlayer>();
    auto first = client->createSession(player, content());
    auto second = client->createSession(nullptr, content());
    EXPECT_NE(first->id(), second->id());
    EXPECT_EQ(first->streamer(), player);
    player.reset();
    EXPECT_EQ(first->streamer(), nullptr);
    client->detachStreamer(first);
    EXPECT_THAT(recorder.types(), ElementsAre("session_start", "attach", "session_start", "detach"));
}

TEST_F(VideoAnalyticsTest, NothingBeforeInitialisation) {
    fnd::LogCapture log;
    client->resetForTesting();
    client->initWithCustomerKey("");
    EXPECT_FALSE(client->isInitialized());
    auto session = client->createSession(nullptr, content());
    EXPECT_EQ(session, nullptr);
    client->reportError(session, "Video playback error");
    client->sendEvent(session, "AirPlay", {});
    client->cleanupSession(session);
    EXPECT_TRUE(recorder.records().empty());
    EXPECT_FALSE(fnd::files::exists(svctest::dataPath("video-analytics/sessions.jsonl")));
}

}  // namespace
