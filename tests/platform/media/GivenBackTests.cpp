// An item taken from its player and given back (moved to another player or layer, or its player
// replaced), with the real engine on encoded streams from a small plain-HTTP server on loopback: it goes
// on from where it was. The variant the adaptive choice had switched to plays on (and one it had dropped
// stays dropped), the sound chosen or the default one plays on, and a sound recovery begun after the
// detach is not undone; none of the title's playlists is asked for again, but for one whose transfer the
// detach ended, once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EncodedStreams.h"
#include "MediaTestSupport.h"
#include "TestServerSupport.h"
#include "TestSupport.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/Asset.h"
#include "media/MediaSelection.h"
#include "media/Player.h"
#include "media/PlayerItem.h"

// Named: a unity build puts this file beside other tests of encoded titles.
namespace given_back {
namespace {

constexpr int kSegments = 4;
constexpr double kSegmentSeconds = 6;
constexpr int kFps = 10;
constexpr double kSwedishHz = 440, kEnglishHz = 880;
// The variants' pictures: a, listed first (300 kbit/s), and b (200 kbit/s), which a peak bit rate of
// kPeak leaves the adaptive choice.
constexpr int kWidthA = 320, kWidthB = 160;
constexpr double kPeak = 250000;

struct Title {
    std::map<std::string, std::vector<std::string>> video;  // "a", "b"
    std::map<std::string, std::vector<std::string>> sound;  // "sv" (the reserve's too), "en"
};

// Encoded once for the whole suite.
const Title& title() {
    static const Title t = [] {
        Title t;
        const int frames = int(kSegmentSeconds * kFps);
        for (int i = 0; i < kSegments; ++i) {
            t.video["a"].push_back(
                mtest::encodeVideoSegment({kWidthA, kWidthA * 9 / 16, kFps}, i * frames, frames));
            t.video["b"].push_back(
                mtest::encodeVideoSegment({kWidthB, kWidthB * 9 / 16, kFps}, i * frames, frames));
            t.sound["sv"].push_back(
                mtest::encodeAudioSegment(i * kSegmentSeconds, kSegmentSeconds, kSwedishHz));
            t.sound["en"].push_back(
                mtest::encodeAudioSegment(i * kSegmentSeconds, kSegmentSeconds, kEnglishHz));
        }
        return t;
    }();
    return t;
}

class GivenBackTest : public vtest::Fixture {
  protected:
    GivenBackTest() : Fixture(vtest::Queues::Threaded) {}

    void SetUp() override {
        Fixture::SetUp();
        serveTitle("/plain", {});
        serveTitle("/bgone", {.bRefused = true});
        serveTitle("/damaged", {.soundDamaged = true});
        serveTitle("/heldb", {.bHeld = true});
        http_.set_keep_alive_max_count(1);  // stop() need not wait for idle connections
        port_ = http_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }

    void TearDown() override {
        player_.reset();
        reserveList_.letGo();
        firstBList_.letGo();
        laterBList_.letGo();
        http_.stop();
        if (thread_.joinable()) thread_.join();
        Fixture::TearDown();
    }

    struct Faults {
        bool bRefused = false;  // b's playlist is answered 404
        // The Swedish sound's second segment comes damaged (it does not demux), and the reserve
        // rendition's playlist is held the first time it is asked for, until the test lets it go.
        bool soundDamaged = false;
        // b's playlist is held the first time it is asked for, and lingers the second (laterBList_).
        bool bHeld = false;
    };
    // Two variants of the same pictures, a and b, with the sound in Swedish (the default), in English,
    // and in Swedish from a reserve rendition.
    void serveTitle(const std::string& prefix, Faults faults) {
        http_.Get(prefix + "/master.m3u8", [this](const httplib::Request&, httplib::Response& res) {
            served("master");
            res.set_content(
                "#EXTM3U\n#EXT-X-VERSION:4\n"
                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\",DEFAULT=YES,"
                "AUTOSELECT=YES,URI=\"sv/index.m3u8\"\n"
                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",AUTOSELECT=YES,"
                "URI=\"en/index.m3u8\"\n"
                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska (reserv)\",LANGUAGE=\"sv\","
                "AUTOSELECT=YES,URI=\"sv2/index.m3u8\"\n"
                "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180,AUDIO=\"aud\"\na/index.m3u8\n"
                "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x90,AUDIO=\"aud\"\nb/index.m3u8\n",
                "application/x-mpegURL");
        });
        http_.Get(prefix + R"(/(a|b|sv|sv2|en)/index\.m3u8)",
                  [this, faults](const httplib::Request& req, httplib::Response& res) {
                      const std::string name = req.matches[1];
                      const std::size_t asked = served(name + "/index");
                      if (name == "b" && faults.bRefused) {
                          res.status = 404;
                          return;
                      }
                      if (name == "sv2" && faults.soundDamaged && asked == 1) reserveList_.hold();
                      const std::string list = mtest::mediaPlaylist(kSegments, kSegmentSeconds);
                      if (name == "b" && faults.bHeld) {
                          if (laterBList_.lingers())
                              return laterBList_.answer(res, list, "application/x-mpegURL");
                          if (asked == 1) firstBList_.hold();
                      }
                      res.set_content(list, "application/x-mpegURL");
                  });
        http_.Get(prefix + R"(/(a|b)/seg(\d+)\.ts)",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      const std::string variant = req.matches[1];
                      const auto index = std::stoul(req.matches[2]);
                      served(variant + "/" + std::to_string(index));
                      res.set_content(title().video.at(variant).at(index), "video/mp2t");
                  });
        http_.Get(prefix + R"(/(sv|sv2|en)/seg(\d+)\.ts)", [this, faults](const httplib::Request& req,
                                                                          httplib::Response& res) {
            const std::string rendition = req.matches[1];
            const auto index = std::stoul(req.matches[2]);
            served(rendition + "/" + std::to_string(index));
            if (rendition == "sv" && index == 1 && faults.soundDamaged)
                return res.set_content(mtest::noiseSegment(), "video/mp2t");
            res.set_content(title().sound.at(rendition == "en" ? "en" : "sv").at(index), "video/mp2t");
        });
    }

    // Notes a request; how many there were of it so far. The test waiting for it hears of it on the loop.
    std::size_t served(const std::string& what) { return requests_.note(what); }

    // Lets the held reply go once the transfers cancelled so far have ended (a probe, not a playlist
    // counted, has been answered), and waits until it is gone.
    void letGoAfterTheCancels() {
        ASSERT_TRUE(mtest::letGoAfterTheCancels(reserveList_, port_, 20 * kRealTimeScale));
        ASSERT_TRUE(waitForNetwork([&] { return reserveList_.holding() == 0; }, 20));
    }
    void forget() {
        requests_.forget();
        reserveList_.forget();
        firstBList_.forget();
        laterBList_.forget(2);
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
    // The picture shown: its frame number and its width (which variant's it is).
    static std::pair<int, int> shown(media::PlayerItem& item) {
        auto picture = item.currentVideoFrame();
        return picture ? std::pair{mtest::readFrameNumber(*picture), picture->pixelWidth()}
                       : std::pair{-1, 0};
    }

    mtest::RequestLog requests_;
    mtest::HeldReply reserveList_;  // the reserve rendition's playlist, with Faults::soundDamaged
    // b's playlist with Faults::bHeld: held the first time, lingering the second. The filler is comment
    // lines, which a playlist after its head's "#EXTM3U" line may hold.
    mtest::HeldReply firstBList_;
    mtest::LingeringReply laterBList_{"#" + std::string((64u << 10) - 2, ' ') + "\n", 2u << 20};
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    media::PlayerPtr player_;
};

// Taken from its player and given back, the item goes on from where it was: after the adaptive choice
// switched to b (a peak bit rate left it only b), b's pictures play on, its playlist in hand; after b's
// playlist was refused, a's play on and b is not tried again; after a sound recovery began (the reserve's
// playlist for a damaged Swedish segment held at the server, the detach ends it), the recovery begun anew
// is not undone by the sound's playlist loaded again. With or without a sound chosen, it plays on: every
// playlist is asked for once (the reserve's twice, the first transfer ended by the detach), and no segment
// of a variant the item left.
TEST_F(GivenBackTest, TheItemGoesOnFromWhereItWas) {
    enum class Before { Switched, Dropped, Recovering };
    struct Case {
        Before before;
        const char* chosen;  // the sound chosen ("": none, the default plays)
        int width;           // of the pictures played after
        double heard;
        std::map<std::string, std::size_t> playlists;  // how many times each was asked for
    };
    const std::map<std::string, std::size_t> title{{"master", 1}, {"a/index", 1}, {"sv/index", 1}};
    auto with = [&title](std::map<std::string, std::size_t> more) {
        more.insert(title.begin(), title.end());
        return more;
    };
    for (const Case& c :
         {Case{Before::Switched, "", kWidthB, kSwedishHz, with({{"b/index", 1}})},
          Case{Before::Switched, "en", kWidthB, kEnglishHz, with({{"b/index", 1}, {"en/index", 1}})},
          Case{Before::Dropped, "", kWidthA, kSwedishHz, with({{"b/index", 1}})},
          Case{Before::Dropped, "en", kWidthA, kEnglishHz, with({{"b/index", 1}, {"en/index", 1}})},
          Case{Before::Recovering, "", kWidthA, kSwedishHz, with({{"sv2/index", 2}})},
          Case{Before::Recovering, "sv", kWidthA, kSwedishHz, with({{"sv2/index", 2}})}}) {
        SCOPED_TRACE(std::to_string(int(c.before)) + " " + c.chosen);
        forget();
        auto item = open(c.before == Before::Switched  ? "/plain/master.m3u8"
                         : c.before == Before::Dropped ? "/bgone/master.m3u8"
                                                       : "/damaged/master.m3u8");
        ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        if (*c.chosen) {
            ASSERT_TRUE(mtest::chooseSound(*item, c.chosen));
        }
        if (c.before == Before::Recovering) {
            // Met as it comes, ahead of the position: the reserve's playlist is asked for at once.
            ASSERT_TRUE(waitForNetwork([&] { return reserveList_.holding() == 1; }, 20));
        } else {
            ASSERT_TRUE(playTo(*item, 1.05));
            EXPECT_EQ(shown(*item), std::pair(10, kWidthA));
            item->setPreferredPeakBitRate(kPeak);
            bool finished = false;
            item->seekToTime(media::Time::withSeconds(13, 1), [&finished](bool done) { finished = done; });
            ASSERT_TRUE(waitForNetwork([&] { return finished; }, 20));
            ASSERT_TRUE(playTo(*item, 14.05));
            EXPECT_EQ(shown(*item), std::pair(140, c.width));
        }
        const std::size_t before = requests_.all().size();
        player_->replaceCurrentItemWithPlayerItem(nullptr);
        if (c.before == Before::Recovering) letGoAfterTheCancels();
        loop().runUntilIdle();
        player_->replaceCurrentItemWithPlayerItem(item);
        const std::vector<int> frames =
            c.before == Before::Recovering ? std::vector<int>{95, 175, 235} : std::vector<int>{155, 235};
        for (const int frame : frames) {
            ASSERT_TRUE(playTo(*item, (frame + 0.5) / kFps))
                << frame << " " << (item->error() ? item->error()->description() : "");
            EXPECT_EQ(shown(*item), std::pair(frame, c.width)) << frame;
            EXPECT_NEAR(mtest::heardPitch(*item), c.heard, 10) << frame;
        }
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        const auto all = requests_.all();
        for (std::size_t i = before; i < all.size(); ++i) {
            EXPECT_FALSE(c.width == kWidthB && all[i].starts_with("a/")) << all[i] << ": a segment of a";
        }
        for (const auto& what : all) {
            if (what == "master" || what.ends_with("/index")) {
                EXPECT_TRUE(c.playlists.contains(what)) << what;
            }
        }
        for (const auto& [what, times] : c.playlists) EXPECT_EQ(requests_.count(what), times) << what;
        player_.reset();
    }
}

// Taken from its player and given back in one turn while the playlist of the variant the adaptive choice
// switches to (a peak bit rate leaves it only b) is on its way: that playlist is asked for once more, and
// the first transfer's end is not taken for the second's. The second stays the one the item follows,
// played once it comes, or ended when the item goes away; played on, the item does not ask for a third.
TEST_F(GivenBackTest, GivenBackInOneTurnWhileAVariantPlaylistIsOnItsWayTheItemAsksForItOnceMore) {
    for (const bool goes : {false, true}) {
        SCOPED_TRACE(goes ? "the item goes away" : "the playlist comes");
        forget();
        auto item = media::PlayerItem::create(
            media::URLAsset::create("http://127.0.0.1:" + std::to_string(port_) + "/heldb/master.m3u8"));
        item->setPreferredPeakBitRate(kPeak);
        player_ = media::Player::create(item);
        ASSERT_TRUE(waitForNetwork([&] { return firstBList_.held() == 1; }, 20));
        player_->replaceCurrentItemWithPlayerItem(nullptr);
        player_->replaceCurrentItemWithPlayerItem(item);
        // The first transfer's end has reached the item (a probe answered after it), the second transfer
        // is on its way, and the item plays on (it evaluates, and fetches what it may).
        ASSERT_TRUE(waitForNetwork(mtest::Probe("http://127.0.0.1:" + std::to_string(port_) + "/probe"), 20));
        ASSERT_TRUE(waitForNetwork([&] { return laterBList_.held() == 1; }, 20));
        loop().runUntilIdle();
        player_->play();
        loop().runUntilIdle();
        if (goes) {
            player_.reset();
            item.reset();
        }
        EXPECT_TRUE(mtest::letGoAfterTheCancels(laterBList_, port_, 20 * kRealTimeScale));
        ASSERT_TRUE(waitForNetwork([&] { return laterBList_.clientLeft().has_value(); }, 20));
        EXPECT_EQ(*laterBList_.clientLeft(), goes) << (goes ? "the transfer went on" : "the transfer ended");
        if (item) {
            ASSERT_TRUE(playTo(*item, 3.55)) << (item->error() ? item->error()->description() : "");
            EXPECT_EQ(shown(*item), std::pair(35, kWidthB));
        }
        firstBList_.letGo();
        ASSERT_TRUE(waitForNetwork([&] { return firstBList_.holding() == 0; }, 20));
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_EQ(requests_.count("b/index"), 2u);
        player_.reset();
    }
}

}  // namespace
}  // namespace given_back
