// Pictures or sound that arrive whole but do not decode, with the real engine on encoded streams from a
// small plain-HTTP server on loopback: what decoded before them plays, the position waits at its end
// for the span's copy, and only the span is fetched again, from the same source once more and then from
// another (a variant; a rendition of the sound's group and language). None left, the item fails.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EncodedStreams.h"
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/Player.h"
#include "media/PlayerItem.h"

namespace {

constexpr int kSegments = 4;
constexpr double kSegmentSeconds = 6;
constexpr int kFps = 10;
constexpr double kSwedishHz = 440, kEnglishHz = 880;

struct Title {
    std::vector<std::string> video;
    std::map<std::string, std::vector<std::string>> audio;
};

// Encoded once for the whole suite.
const Title& title() {
    static const Title t = [] {
        Title t;
        const int frames = int(kSegmentSeconds * kFps);
        for (int i = 0; i < kSegments; ++i) {
            t.video.push_back(mtest::encodeVideoSegment({}, i * frames, frames));
            t.audio["sv"].push_back(
                mtest::encodeAudioSegment(i * kSegmentSeconds, kSegmentSeconds, kSwedishHz));
            t.audio["en"].push_back(
                mtest::encodeAudioSegment(i * kSegmentSeconds, kSegmentSeconds, kEnglishHz));
        }
        return t;
    }();
    return t;
}

class UndecodableSpanTest : public vtest::Fixture {
  protected:
    UndecodableSpanTest() : Fixture(vtest::Queues::Threaded) {}

    void SetUp() override {
        Fixture::SetUp();
        const std::string playlist = mtest::mediaPlaylist(kSegments, kSegmentSeconds);
        auto text = [](std::string body, std::string type) {
            return [body, type](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, type);
            };
        };
        // The title's sound in Swedish from two renditions and in English, its second Swedish segment
        // undecodable in the first rendition, or (/worse) in both Swedish ones.
        for (const std::string prefix : {"/sound", "/worse"}) {
            http_.Get(
                prefix + "/master.m3u8",
                text("#EXTM3U\n#EXT-X-VERSION:4\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\","
                     "DEFAULT=YES,AUTOSELECT=YES,URI=\"sv/index.m3u8\"\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\","
                     "AUTOSELECT=YES,URI=\"en/index.m3u8\"\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska (reserv)\",LANGUAGE=\"sv\","
                     "AUTOSELECT=YES,URI=\"sv2/index.m3u8\"\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"aud\"\nv/index.m3u8\n",
                     "application/x-mpegURL"));
            for (const char* path : {"/v/index.m3u8", "/sv/index.m3u8", "/en/index.m3u8", "/sv2/index.m3u8"})
                http_.Get(prefix + path, text(playlist, "application/x-mpegURL"));
            http_.Get(prefix + R"(/v/seg(\d+)\.ts)", [](const httplib::Request& req, httplib::Response& res) {
                res.set_content(title().video.at(std::stoul(req.matches[1])), "video/mp2t");
            });
            const bool both = prefix == "/worse";
            http_.Get(prefix + R"(/(sv|sv2|en)/seg(\d+)\.ts)", [this, both](const httplib::Request& req,
                                                                            httplib::Response& res) {
                const std::string rendition = req.matches[1];
                const auto index = std::stoul(req.matches[2]);
                serve(rendition + "/" + std::to_string(index));
                const std::string& tone = title().audio.at(rendition == "en" ? "en" : "sv").at(index);
                const bool bad = index == 1 && (rendition == "sv" || (both && rendition == "sv2"));
                res.set_content(bad ? mtest::soundUndecodable(tone) : tone, "video/mp2t");
            });
        }
        // The title in two variants of the same pictures, the first one's second segment undecodable; the
        // second time it is asked for, its reply waits until the test opens the gate.
        http_.Get("/held/master.m3u8",
                  text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\na/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x90\nb/index.m3u8\n",
                       "application/x-mpegURL"));
        for (const char* path : {"/held/a/index.m3u8", "/held/b/index.m3u8"})
            http_.Get(path, text(playlist, "application/x-mpegURL"));
        http_.Get(R"(/held/(a|b)/seg(\d+)\.ts)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string variant = req.matches[1];
            const auto index = std::stoul(req.matches[2]);
            const bool bad = variant == "a" && index == 1;
            if (serve(variant + "/" + std::to_string(index)) == 2 && bad) {
                std::unique_lock lock(gateMutex_);
                gate_.wait_for(lock, std::chrono::seconds(30), [this] { return gateOpen_; });
            }
            const std::string& segment = title().video.at(index);
            res.set_content(bad ? mtest::picturesUndecodable(segment) : segment, "video/mp2t");
        });
        http_.set_keep_alive_max_count(1);
        port_ = http_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }

    void TearDown() override {
        player_.reset();
        openGate();
        http_.stop();
        if (thread_.joinable()) thread_.join();
        Fixture::TearDown();
    }

    // Counts a request of "<rendition or variant>/<index>"; how many there were of it so far.
    std::size_t serve(const std::string& segment) {
        std::lock_guard lock(servedMutex_);
        served_.push_back(segment);
        return std::size_t(std::count(served_.begin(), served_.end(), segment));
    }
    std::vector<std::string> served() {
        std::lock_guard lock(servedMutex_);
        return served_;
    }
    std::size_t servedCount(const std::string& segment) {
        const auto all = served();
        return std::size_t(std::count(all.begin(), all.end(), segment));
    }

    media::PlayerItemPtr open(const std::string& path) {
        auto item = media::PlayerItem::create(
            media::URLAsset::create("http://127.0.0.1:" + std::to_string(port_) + path));
        player_ = media::Player::create(item);
        EXPECT_TRUE(loop().runUntil([&] { return item->status() != media::PlayerItemStatus::Unknown; }, 20));
        return item;
    }
    bool playTo(media::PlayerItem& item, double seconds) {
        return mtest::playTo(*player_, item, seconds, 1.0 / kFps);
    }
    static int shownFrame(media::PlayerItem& item) {
        auto picture = item.currentVideoFrame();
        return picture ? mtest::readFrameNumber(*picture) : -1;
    }
    // The last second of sound written, and its pitch.
    static double heardPitch(media::PlayerItem& item) {
        auto* output = dynamic_cast<media::NullAudioOutput*>(item.audioOutput());
        if (!output) return 0;
        const auto format = output->format();
        auto samples = output->recentSamples();
        const std::size_t second = std::size_t(format.sampleRate) * std::size_t(format.channels);
        if (samples.size() > second) samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(second));
        return mtest::tonePitch(samples, format.channels, format.sampleRate);
    }
    static double secondsHeard(media::PlayerItem& item) {
        auto* output = dynamic_cast<media::NullAudioOutput*>(item.audioOutput());
        return output ? double(output->framesWritten()) / output->format().sampleRate : 0;
    }

    void openGate() {
        {
            std::lock_guard lock(gateMutex_);
            gateOpen_ = true;
        }
        gate_.notify_all();
    }
    // The server's threads change what the predicate reads without posting to the loop: polled.
    bool waitFor(const std::function<bool()>& predicate, double seconds = 20) {
        for (double waited = 0; waited < seconds; waited += 0.02)
            if (loop().runUntil(predicate, 0.02)) return true;
        return predicate();
    }

    std::mutex servedMutex_;
    std::vector<std::string> served_;
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool gateOpen_ = false;
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    media::PlayerPtr player_;
};

// A sound segment that does not decode is asked for once more, then taken from the other rendition of
// its group and language (not from the English one), and the chosen rendition goes on after it: the
// sound plays on whole, in Swedish, and no other segment is asked for twice.
TEST_F(UndecodableSpanTest, SoundThatDoesNotDecodeIsTakenFromAnotherRenditionOfItsLanguage) {
    auto item = open("/sound/master.m3u8");
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    for (const double to : {5.0, 9.0, 13.0, 19.0}) {
        ASSERT_TRUE(playTo(*item, to)) << to << " " << (item->error() ? item->error()->description() : "");
        EXPECT_NEAR(heardPitch(*item), kSwedishHz, 10) << to;
        // Nothing of the sound was lost across the span: it is written to a short lead ahead.
        EXPECT_NEAR(secondsHeard(*item), to, 0.3) << to;
    }
    EXPECT_EQ(shownFrame(*item), 19 * kFps);
    EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    EXPECT_NE(item->activeAudioPlaylistURL().find("/sound/sv/index.m3u8"), std::string::npos);
    EXPECT_EQ(servedCount("sv/1"), 2u);
    EXPECT_EQ(servedCount("sv2/1"), 1u);
    for (const auto& s : served()) {
        EXPECT_FALSE(s.starts_with("en/")) << s;
        if (s != "sv/1") {
            EXPECT_EQ(servedCount(s), 1u) << s;
        }
    }
    const auto errors = item->errorLog().events;
    ASSERT_EQ(errors.size(), 2u) << item->errorLog().description();
    for (const auto& e : errors) {
        EXPECT_NE(e.URI.find("/sound/sv/seg1.ts"), std::string::npos) << e.URI;
        EXPECT_NE(e.errorComment.find("could not be decoded"), std::string::npos) << e.errorComment;
    }
}

// When the other rendition's copy does not decode either, no source has the span: the item fails,
// naming the last copy, once the position has got to where the sound decoded.
TEST_F(UndecodableSpanTest, SoundThatNoRenditionDecodesFailsTheItem) {
    auto item = open("/worse/master.m3u8");
    double failedAt = -1;
    auto status = item->observeStatus([&](media::PlayerItemStatus s) {
        if (s == media::PlayerItemStatus::Failed) failedAt = item->currentTime().seconds();
    });
    EXPECT_FALSE(playTo(*item, 18));
    ASSERT_TRUE(item->error());
    EXPECT_EQ(item->error()->code(), media::MediaError::DecodingFailed);
    const std::string text = item->error()->localizedDescription();
    EXPECT_NE(text.find("/worse/sv2/seg1.ts could not be decoded"), std::string::npos) << text;
    EXPECT_GT(failedAt, kSegmentSeconds);
    EXPECT_LT(failedAt, 2 * kSegmentSeconds);
    EXPECT_EQ(servedCount("sv/1"), 2u);
    EXPECT_EQ(servedCount("sv2/1"), 1u);
    EXPECT_EQ(servedCount("en/1"), 0u);
}

// Pictures that do not decode: the pictures decoded before them play, then the position waits there, the
// buffer empty, while their copy is on its way; the rest of what was fetched is kept. The copy from the
// same variant does not decode either, the other variant's does: the title plays on, every picture once,
// and only the span was fetched again.
TEST_F(UndecodableSpanTest, ThePositionWaitsForTheCopyWhereTheDecodedPicturesEnd) {
    auto item = open("/held/master.m3u8");
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    int emptied = 0;
    auto empty = item->observePlaybackBufferEmpty([&emptied](bool isEmpty) { emptied += isEmpty ? 1 : 0; });
    player_->play();
    for (int frame = 0; frame < 7 * kFps; ++frame) {
        ASSERT_TRUE(playTo(*item, (frame + 0.5) / kFps));
        ASSERT_EQ(shownFrame(*item), frame);
    }
    // The decoder has met the damage meanwhile (it decodes a little ahead): the copy is asked for, and
    // held at the server. The clock runs on past what decoded.
    ASSERT_TRUE(waitFor([&] { return servedCount("a/1") == 2; }));
    mtest::playTo(
        *player_, *item, 11, 1.0 / kFps, [&] { return item->isPlaybackBufferEmpty(); }, true);
    ASSERT_TRUE(item->isPlaybackBufferEmpty());
    advance(3);
    loop().runUntilIdle();
    const double waitedAt = item->currentTime().seconds();
    EXPECT_GT(waitedAt, 7.0);
    EXPECT_LT(waitedAt, 10.0);
    EXPECT_EQ(shownFrame(*item), std::lround(waitedAt * kFps) - 1) << "the last picture decoded";
    ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
    EXPECT_NEAR(item->loadedTimeRanges()[0].end().seconds(), waitedAt, 1e-3);
    EXPECT_EQ(emptied, 1);
    EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);

    openGate();
    for (int frame = int(waitedAt * kFps); frame < 3 * kSegmentSeconds * kFps; ++frame) {
        ASSERT_TRUE(playTo(*item, (frame + 0.5) / kFps))
            << (item->error() ? item->error()->description() : "");
        ASSERT_EQ(shownFrame(*item), frame);
    }
    EXPECT_EQ(servedCount("a/1"), 2u);
    EXPECT_EQ(servedCount("b/1"), 1u);
    for (const auto& s : served()) {
        if (s != "a/1") {
            EXPECT_EQ(servedCount(s), 1u) << s;
        }
    }
    int stalls = 0;
    for (const auto& e : item->accessLog().events) stalls += e.numberOfStalls;
    EXPECT_EQ(stalls, 1);
}

}  // namespace
