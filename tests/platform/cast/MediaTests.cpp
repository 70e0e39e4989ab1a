// The media channel and the custom namespaces against the receiver emulator: a load with the device's
// custom data reaches the back end with its headers, the position follows the receiver's clock, and the
// receiver application's messages travel both ways.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CastTestSupport.h"
#include "cast/Errors.h"

namespace {

using namespace casttest;

class CastMedia : public CastFixture {
  protected:
    void SetUp() override {
        CastFixture::SetUp();
        events_ = std::make_shared<SessionEvents>();
        mediaEvents_ = std::make_shared<MediaEvents>();
        media_ = std::make_shared<cast::MediaChannel>();
        media_->setDelegate(mediaEvents_);
        for (const char* ns : {"subtitles", "dubbing", "error", "receiverTeardown", "chainPlay"})
            channels_[ns] = std::make_shared<TextRecorder>(std::string("urn:x-cast:com.vantorlumeno.") + ns);
    }

    void TearDown() override {
        channels_.clear();
        media_.reset();
        CastFixture::TearDown();
    }

    // Channels added before the launch, so none misses the application's first words.
    std::shared_ptr<cast::DeviceManager> launchWithChannels() {
        auto manager = startConnecting(events_);
        EXPECT_TRUE(waitFor([&] { return events_->has("connect"); }));
        for (auto& [name, channel] : channels_) manager->addChannel(channel);
        manager->addChannel(media_);
        EXPECT_FALSE(media_->isConnected());
        EXPECT_TRUE(manager->launchApplication(kAppID));
        EXPECT_TRUE(waitFor([&] { return events_->has("app"); }));
        EXPECT_TRUE(media_->isConnected());
        return manager;
    }

    bool loaded(double start, const std::string& token) {
        const int before = mediaEvents_->loads + mediaEvents_->loadFailures;
        if (media_->loadMedia(movie(), true, start, customData(token)) == cast::kInvalidRequestID)
            return false;
        return waitFor([&] { return mediaEvents_->loads + mediaEvents_->loadFailures > before; });
    }

    // Sends a request and waits for the status that answers it.
    bool answered(long long requestID) {
        if (requestID == cast::kInvalidRequestID) return false;
        const int before = mediaEvents_->statuses;
        return waitFor([&] { return mediaEvents_->statuses > before; });
    }

    std::shared_ptr<SessionEvents> events_;
    std::shared_ptr<MediaEvents> mediaEvents_;
    std::shared_ptr<cast::MediaChannel> media_;
    std::map<std::string, std::shared_ptr<TextRecorder>> channels_;
};

TEST_F(CastMedia, LoadPlaysAtTheStartPositionAndFollowsTheReceiversClock) {
    auto manager = launchWithChannels();
    const std::size_t mark = server_->requests().size();  // the back end serves the whole suite
    ASSERT_TRUE(loaded(120, token_));
    ASSERT_EQ(mediaEvents_->loads, 1);
    ASSERT_TRUE(media_->mediaStatus());
    EXPECT_EQ(media_->mediaStatus()->playerState, cast::MediaPlayerState::Playing);
    EXPECT_DOUBLE_EQ(media_->mediaStatus()->streamPosition, 120);
    ASSERT_TRUE(media_->mediaStatus()->mediaInformation);
    EXPECT_DOUBLE_EQ(media_->mediaStatus()->mediaInformation->streamDuration, 1800);
    EXPECT_EQ(media_->mediaStatus()->mediaInformation->customData["item"]["guid"].stringValue(), kMovie);

    // The receiver fetched the session with the device headers it was given.
    auto session = server_->lastRequest();
    ASSERT_TRUE(session);
    bool sawSession = false;
    const auto requests = server_->requests();
    for (std::size_t i = mark; i < requests.size(); ++i)
        if (const auto& request = requests[i];
            request.path == std::string("/tsoffice/client/ios/session/") + kMovie) {
            sawSession = true;
            EXPECT_EQ(request.header("X-Tessaro-DeviceToken"), token_);
            EXPECT_EQ(request.header("X-Tessaro-DeviceId"), std::string(kDeviceID));
            EXPECT_EQ(request.status, 200);
        }
    EXPECT_TRUE(sawSession);
    auto snapshot = receiver_->media();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(nlohmann::json::parse(snapshot->customDataJSON)["deviceToken"], token_);

    // Ten seconds later both sides agree on the position.
    advanceConnected(*manager, 10);
    EXPECT_DOUBLE_EQ(media_->approximateStreamPosition(), 130);
    ASSERT_TRUE(answered(media_->requestStatus()));
    EXPECT_DOUBLE_EQ(media_->mediaStatus()->streamPosition, 130);

    ASSERT_TRUE(answered(media_->pause()));
    EXPECT_EQ(media_->mediaStatus()->playerState, cast::MediaPlayerState::Paused);
    advanceConnected(*manager, 30);
    EXPECT_DOUBLE_EQ(media_->approximateStreamPosition(), 130);

    ASSERT_TRUE(answered(media_->seekToTime(600)));
    EXPECT_DOUBLE_EQ(media_->mediaStatus()->streamPosition, 600);
    ASSERT_TRUE(answered(media_->play()));
    EXPECT_EQ(media_->mediaStatus()->playerState, cast::MediaPlayerState::Playing);
    advanceConnected(*manager, 5);
    EXPECT_DOUBLE_EQ(media_->approximateStreamPosition(), 605);

    // Played to the end: idle, finished.
    receiver_->finishMedia();
    ASSERT_TRUE(waitFor([&] { return media_->mediaStatus()->playerState == cast::MediaPlayerState::Idle; }));
    EXPECT_EQ(media_->mediaStatus()->idleReason, cast::MediaPlayerIdleReason::Finished);
    EXPECT_TRUE(mediaEvents_->requestFailures.empty());
}

TEST_F(CastMedia, AWrongTokenOrARefusedLoadFails) {
    launchWithChannels();
    ASSERT_TRUE(loaded(0, "not-a-token"));
    EXPECT_EQ(mediaEvents_->loadFailures, 1);
    ASSERT_TRUE(waitFor([&] { return !channels_["error"]->texts.empty(); }));
    auto error = nlohmann::json::parse(channels_["error"]->texts.back());
    EXPECT_FALSE(error["errorCode"].get<std::string>().empty());
    EXPECT_FALSE(receiver_->media());

    receiver_->setRefuseLoad(true);
    ASSERT_TRUE(loaded(0, token_));
    EXPECT_EQ(mediaEvents_->loadFailures, 2);
    EXPECT_EQ(mediaEvents_->loads, 0);
}

TEST_F(CastMedia, ControlsWithoutAMediaSessionAreNotSentAndStaleSessionsAreRefused) {
    launchWithChannels();
    EXPECT_EQ(media_->seekToTime(10), cast::kInvalidRequestID);
    EXPECT_EQ(media_->play(), cast::kInvalidRequestID);
    EXPECT_EQ(media_->pause(), cast::kInvalidRequestID);
    EXPECT_DOUBLE_EQ(media_->approximateStreamPosition(), 0);
    ASSERT_TRUE(waitUntilQuiet());
    for (const char* control : {"SEEK", "PLAY", "PAUSE"})
        EXPECT_EQ(receiver_->count(cast::kMediaNamespace, control), 0u);
    // The one media message is the status asked for on connecting.
    ASSERT_TRUE(waitFor([&] { return receiver_->count(cast::kMediaNamespace, "GET_STATUS") == 1; }));
    EXPECT_EQ(receiver_->count(cast::kMediaNamespace), 1u);

    // After the application stops on the receiver, a control of the old media session is refused as
    // an invalid request (code 4).
    ASSERT_TRUE(loaded(0, token_));
    receiver_->stopApplication();
    ASSERT_TRUE(waitFor([&] { return events_->has("appDisconnect"); }));
    EXPECT_FALSE(media_->isConnected());
    EXPECT_EQ(media_->play(), cast::kInvalidRequestID);
}

TEST_F(CastMedia, TheCustomNamespacesTravelBothWays) {
    auto manager = launchWithChannels();
    // The application says it is ready on the subtitles namespace.
    ASSERT_TRUE(waitFor([&] { return !channels_["subtitles"]->texts.empty(); }));
    EXPECT_EQ(channels_["subtitles"]->texts.front(), "ready");
    ASSERT_TRUE(loaded(0, token_));

    // Dubbing tracks arrive after the load.
    ASSERT_TRUE(waitFor([&] { return !channels_["dubbing"]->texts.empty(); }));
    auto tracks = nlohmann::json::parse(channels_["dubbing"]->texts.back());
    EXPECT_EQ(tracks["tracks"].size(), 2u);

    // Subtitles and an audio track whose name needs escaping.
    EXPECT_TRUE(channels_["subtitles"]->sendTextMessage("https://example.test/subs/sv.vtt"));
    const std::string name = "Svenska \"original\" \\ mix";
    EXPECT_TRUE(channels_["dubbing"]->sendTextMessage(nlohmann::json{{"audioTrack", name}}.dump()));
    ASSERT_TRUE(waitFor([&] { return receiver_->media() && receiver_->media()->audioTrack == name; }));
    EXPECT_EQ(receiver_->media()->subtitle, "https://example.test/subs/sv.vtt");

    // Chain play: the receiver confirms a dismissal, and its own countdown messages reach the sender.
    EXPECT_TRUE(channels_["chainPlay"]->sendTextMessage(R"({"type" : "DISMISS"})"));
    ASSERT_TRUE(waitFor([&] { return !channels_["chainPlay"]->texts.empty(); }));
    EXPECT_EQ(nlohmann::json::parse(channels_["chainPlay"]->texts.back())["type"], "DISMISSED");
    receiver_->sendToSenders(
        vantor::receiver::kChainPlayNamespace,
        R"({"type":"START","media":{"customData":{"item":{"guid":"glass-orchard-s1e2"},"chainplayTimerStart":10}}})");
    ASSERT_TRUE(waitFor([&] { return channels_["chainPlay"]->texts.size() == 2; }));

    // An error report.
    receiver_->reportError("TS2002", "Pay up");
    ASSERT_TRUE(waitFor([&] { return !channels_["error"]->texts.empty(); }));
    EXPECT_EQ(nlohmann::json::parse(channels_["error"]->texts.back())["errorCode"], "TS2002");

    // The tear-down message ends the application, and the sender hears it.
    EXPECT_TRUE(channels_["receiverTeardown"]->sendTextMessage("disconnect"));
    ASSERT_TRUE(waitFor([&] { return events_->has("appDisconnect"); }));
    EXPECT_FALSE(receiver_->sessionID());
    EXPECT_FALSE(channels_["subtitles"]->isConnected());
    EXPECT_FALSE(channels_["subtitles"]->sendTextMessage("off"));
}

}  // namespace
