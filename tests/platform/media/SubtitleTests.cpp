// The chosen subtitles of a title from a small plain-HTTP server on loopback, on the manual clock: the
// player layer offers the cues in force at the position (through play, a seek and a pause) and says
// when what it shows changes; a subtitle file that is not WebVTT shows nothing and is logged once;
// none chosen, none shown.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "EncodedStreams.h"
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "media/Asset.h"
#include "media/MediaSelection.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"

namespace {

constexpr int kSubtitleFps = 10;
constexpr int kSubtitleSegmentSeconds = 6;

class SubtitleTest : public vtest::Fixture {
  protected:
    SubtitleTest() : Fixture(vtest::Queues::Threaded) {}

    void SetUp() override {
        Fixture::SetUp();
        auto text = [](std::string body, std::string type) {
            return [body, type](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, type);
            };
        };
        http_.Get(
            "/master.m3u8",
            text("#EXTM3U\n#EXT-X-VERSION:4\n"
                 "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
                 "AUTOSELECT=YES,URI=\"en/index.m3u8\"\n"
                 "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Broken\",LANGUAGE=\"sv\","
                 "AUTOSELECT=YES,URI=\"sv/index.m3u8\"\n"
                 "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90,SUBTITLES=\"subs\"\nv/index.m3u8\n",
                 "application/x-mpegURL"));
        http_.Get("/v/index.m3u8",
                  text(mtest::mediaPlaylist(2, kSubtitleSegmentSeconds), "application/x-mpegURL"));
        static const std::vector<std::string> video = [] {
            mtest::VideoSpec spec;
            spec.fps = kSubtitleFps;
            return std::vector<std::string>{
                mtest::encodeVideoSegment(spec, 0, kSubtitleSegmentSeconds * kSubtitleFps),
                mtest::encodeVideoSegment(spec, kSubtitleSegmentSeconds * kSubtitleFps,
                                          kSubtitleSegmentSeconds * kSubtitleFps)};
        }();
        for (int i = 0; i < 2; ++i)
            http_.Get("/v/seg" + std::to_string(i) + ".ts", text(video[std::size_t(i)], "video/mp2t"));
        const std::string subtitles =
            "#EXTM3U\n#EXT-X-TARGETDURATION:12\n#EXTINF:12,\nsubs.vtt\n#EXT-X-ENDLIST\n";
        for (const char* lang : {"/en", "/sv"})
            http_.Get(std::string(lang) + "/index.m3u8", text(subtitles, "application/x-mpegURL"));
        http_.Get(
            "/en/subs.vtt",
            text("WEBVTT\n\n00:01.000 --> 00:02.000\nOne\n\n00:07.000 --> 00:09.000 line:0\n<i>Two</i>\n",
                 "text/vtt"));
        http_.Get("/sv/subs.vtt", text("<html>not subtitles</html>", "text/vtt"));
        port_ = http_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { http_.listen_after_bind(); });

        auto asset = media::URLAsset::create("http://127.0.0.1:" + std::to_string(port_) + "/master.m3u8");
        item_ = media::PlayerItem::create(asset);
        player_ = media::Player::create(item_);
        layer_ = media::PlayerLayer::create(player_);
        display_ = layer_->observeDisplay([this] { ++displays_; });  // capture: the test outlives it
        ASSERT_TRUE(
            loop().runUntil([&] { return item_->status() == media::PlayerItemStatus::ReadyToPlay; }, 20));
        asset_ = asset;
    }
    void TearDown() override {
        display_.reset();
        layer_.reset();
        player_.reset();
        item_.reset();
        http_.stop();
        if (thread_.joinable()) thread_.join();
        Fixture::TearDown();
    }

    void choose(const std::string& language) {
        auto group = asset_->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
        ASSERT_TRUE(group);
        media::MediaSelectionOptionPtr chosen;
        for (const auto& option : group->options())
            if (option->extendedLanguageTag() == language) chosen = option;
        item_->selectMediaOption(chosen, group);
    }
    // The server's threads change what the predicate reads without posting to the loop: polled.
    bool waitFor(const std::function<bool()>& predicate) {
        for (double waited = 0; waited < 20; waited += 0.02)
            if (loop().runUntil(predicate, 0.02)) return true;
        return predicate();
    }
    std::string shown() {
        std::string text;
        for (const auto& caption : layer_->currentCaptions()) text += caption.plainText();
        return text;
    }
    bool playTo(double seconds) { return mtest::playTo(*player_, *item_, seconds, 1.0 / kSubtitleFps); }

    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    std::shared_ptr<media::URLAsset> asset_;
    media::PlayerItemPtr item_;
    media::PlayerPtr player_;
    std::shared_ptr<media::PlayerLayer> layer_;
    fnd::Subscription display_;
    int displays_ = 0;
};

TEST_F(SubtitleTest, TheLayerOffersTheCuesInForceAndSaysWhenThePictureChanges) {
    std::vector<std::size_t> loaded;
    auto cues = item_->observeSubtitleCues([&loaded](std::size_t count) { loaded.push_back(count); });
    choose("en");
    ASSERT_TRUE(waitFor([&] { return !loaded.empty(); }));
    EXPECT_EQ(loaded, std::vector<std::size_t>{2});
    EXPECT_GE(displays_, 1) << "new cues are a new picture";

    struct Case {
        double at;
        const char* text;
    };
    for (const Case& c : {Case{0.5, ""}, Case{1.0, "One"}, Case{1.9, "One"}, Case{2.1, ""}}) {
        const int before = displays_;
        ASSERT_TRUE(playTo(c.at));
        EXPECT_EQ(shown(), c.text) << c.at;
        EXPECT_GT(displays_, before) << "each new frame asks for a drawing";
    }
    // Past the first cue, into the second: its settings come with it. Paused there, it stays.
    bool finished = false;
    item_->seekToTime(media::Time::withSeconds(7.5, 10), [&finished](bool done) { finished = done; });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    ASSERT_TRUE(playTo(7.6));
    player_->pause();
    advance(5);
    loop().runUntilIdle();
    const auto captions = layer_->currentCaptions();
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0].spans, (std::vector<gfx::CaptionSpan>{{"Two", {false, true, false}}}));
    EXPECT_EQ(captions[0].line, 0.0);

    // A file that is not WebVTT: nothing shown, one entry in the error log and one line in the log.
    fnd::LogCapture log;
    choose("sv");
    EXPECT_EQ(loaded.back(), 0u) << "the English cues go at once";
    ASSERT_TRUE(waitFor([&] { return item_->errorLog().events.size() == 1; }));
    loop().runUntilIdle();
    EXPECT_EQ(shown(), "");
    EXPECT_NE(item_->errorLog().events[0].errorComment.find("not WebVTT"), std::string::npos);
    auto logged = [&log] {
        std::size_t n = 0;
        for (const auto& record : log.records())
            n += record.message.find("no subtitles") != std::string::npos;
        return n;
    };
    EXPECT_EQ(logged(), 1u);
    choose("sv");  // the same choice again loads nothing again
    loop().runUntilIdle();
    EXPECT_EQ(item_->errorLog().events.size(), 1u);
    EXPECT_EQ(logged(), 1u);

    // English again, then none.
    choose("en");
    ASSERT_TRUE(waitFor([&] { return loaded.back() == 2; }));
    EXPECT_EQ(shown(), "Two");
    const int before = displays_;
    item_->selectMediaOption(
        nullptr, asset_->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible));
    EXPECT_EQ(shown(), "");
    EXPECT_GT(displays_, before);
}

}  // namespace
