// The engine on real encoded streams from a small plain-HTTP server on loopback: the picture at the
// position (read back from the frame), seeks, dropped frames, the audio rendition heard in the samples,
// damaged segments, and the player layer drawn by a view.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "EncodedStreams.h"
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/ContentKey.h"
#include "media/MediaSelection.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "media/detail/Engine.h"
#include "media/detail/MediaLibraries.h"
#include "ui/Render.h"
#include "ui/VideoLayer.h"
#include "ui/View.h"

namespace {

constexpr int kSegments = 10;
constexpr double kSegmentSeconds = 6;
constexpr int kFps = 10;
constexpr double kSwedishHz = 440, kEnglishHz = 880;

// Encoded once for the whole suite.
struct Title {
    std::vector<std::string> video;
    std::map<std::string, std::vector<std::string>> audio;
};

const Title& title() {
    static const Title t = [] {
        Title t;
        const mtest::VideoSpec spec;
        const int frames = int(kSegmentSeconds * kFps);
        for (int i = 0; i < kSegments; ++i) {
            t.video.push_back(mtest::encodeVideoSegment(spec, i * frames, frames));
            t.audio["sv"].push_back(
                mtest::encodeAudioSegment(i * kSegmentSeconds, kSegmentSeconds, kSwedishHz));
            t.audio["en"].push_back(
                mtest::encodeAudioSegment(i * kSegmentSeconds, kSegmentSeconds, kEnglishHz));
        }
        return t;
    }();
    return t;
}

std::string damaged(std::string segment) {
    // Flips the bytes of the middle third: headers and picture data alike.
    for (std::size_t i = segment.size() / 3; i < 2 * segment.size() / 3; ++i) segment[i] = char(~segment[i]);
    return segment;
}

// Cut to its first half on a transport packet's edge: what is left is a well-formed stream.
std::string cut(const std::string& segment) {
    return segment.substr(0, segment.size() / 188 / 2 * 188);
}

class DecodingTest : public vtest::Fixture {
  protected:
    DecodingTest() : Fixture(vtest::Queues::Threaded) {}

    // A reply that always serves `body` as `type`.
    static httplib::Server::Handler text(std::string body, std::string type) {
        return [body = std::move(body), type = std::move(type)](
                   const httplib::Request&, httplib::Response& res) { res.set_content(body, type); };
    }

    void SetUp() override {
        Fixture::SetUp();
        const Title& t = title();
        const std::string master =
            "#EXTM3U\n#EXT-X-VERSION:4\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\",DEFAULT=YES,"
            "AUTOSELECT=YES,URI=\"audio/sv/index.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=NO,"
            "AUTOSELECT=YES,URI=\"audio/en/index.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90,CODECS=\"avc1.42c00c,mp4a.40.2\",AUDIO="
            "\"aud\"\n"
            "v/index.m3u8\n";
        http_.Get("/title/master.m3u8", text(master, "application/x-mpegURL"));
        // The title with two more renditions: one whose playlist is missing, one without segments.
        std::string more = master;
        more.insert(more.find("#EXT-X-STREAM-INF"),
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Gone\",LANGUAGE=\"de\",AUTOSELECT=YES,"
                    "URI=\"audio/gone/index.m3u8\"\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Empty\",LANGUAGE=\"fr\",AUTOSELECT=YES,"
                    "URI=\"audio/empty/index.m3u8\"\n");
        http_.Get("/title/more.m3u8", text(more, "application/x-mpegURL"));
        http_.Get("/title/audio/empty/index.m3u8",
                  text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-ENDLIST\n", "application/x-mpegURL"));
        const std::string playlist = mtest::mediaPlaylist(kSegments, kSegmentSeconds);
        for (const char* path :
             {"/title/v/index.m3u8", "/title/audio/sv/index.m3u8", "/title/audio/en/index.m3u8",
              "/flipped/index.m3u8", "/noise/index.m3u8", "/cut/index.m3u8", "/cutlast/index.m3u8",
              "/payload/index.m3u8", "/missing/index.m3u8"})
            http_.Get(path, text(playlist, "application/x-mpegURL"));
        for (int i = 0; i < kSegments; ++i) {
            const std::string name = "/seg" + std::to_string(i) + ".ts";
            http_.Get("/title/v" + name, text(t.video[std::size_t(i)], "video/mp2t"));
            for (const char* lang : {"sv", "en"})
                http_.Get(std::string("/title/audio/") + lang + name,
                          text(t.audio.at(lang)[std::size_t(i)], "video/mp2t"));
            // The second segment is damaged: bytes flipped, or transport packets with nothing in them.
            http_.Get("/flipped" + name,
                      text(i == 1 ? damaged(t.video[1]) : t.video[std::size_t(i)], "video/mp2t"));
            http_.Get("/noise" + name,
                      text(i == 1 ? mtest::noiseSegment() : t.video[std::size_t(i)], "video/mp2t"));
            http_.Get("/cut" + name, text(i == 1 ? cut(t.video[1]) : t.video[std::size_t(i)], "video/mp2t"));
            http_.Get("/cutlast" + name,
                      text(i == kSegments - 1 ? cut(t.video.back()) : t.video[std::size_t(i)], "video/mp2t"));
            http_.Get("/payload" + name,
                      text(i == 1 ? mtest::picturesUndecodable(t.video[1]) : t.video[std::size_t(i)],
                           "video/mp2t"));
            if (i != 1) http_.Get("/missing" + name, text(t.video[std::size_t(i)], "video/mp2t"));
        }
        // Pictures reordered by the decoder (B-frames), and a new timestamp origin at the second segment.
        static const std::vector<std::string> reordered = [] {
            mtest::VideoSpec spec;
            spec.bFrames = 2;
            const int frames = int(kSegmentSeconds * kFps);
            std::vector<std::string> segments{mtest::encodeVideoSegment(spec, 0, frames)};
            spec.timestampShift = 5000;
            segments.push_back(mtest::encodeVideoSegment(spec, frames, frames));
            return segments;
        }();
        http_.Get("/reordered/index.m3u8",
                  text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg0.ts\n#EXT-X-DISCONTINUITY\n"
                       "#EXTINF:6,\nseg1.ts\n#EXT-X-ENDLIST\n",
                       "application/x-mpegURL"));
        for (int i = 0; i < 2; ++i)
            http_.Get("/reordered/seg" + std::to_string(i) + ".ts",
                      text(reordered[std::size_t(i)], "video/mp2t"));
        // Segments of 5.5 and 6.5 s listed as 6 s each, as a playlist of whole seconds may round them.
        static const std::vector<std::string> rounded = [] {
            std::vector<std::string> segments;
            for (int i = 0, first = 0; i < 4; first += 60 + (i % 2 ? 5 : -5), ++i)
                segments.push_back(mtest::encodeVideoSegment({}, first, 60 + (i % 2 ? 5 : -5)));
            return segments;
        }();
        http_.Get("/rounded/index.m3u8",
                  text("#EXTM3U\n#EXT-X-VERSION:2\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg0.ts\n"
                       "#EXTINF:6,\nseg1.ts\n#EXTINF:6,\nseg2.ts\n#EXTINF:6,\nseg3.ts\n#EXT-X-ENDLIST\n",
                       "application/x-mpegURL"));
        for (int i = 0; i < 4; ++i)
            http_.Get("/rounded/seg" + std::to_string(i) + ".ts",
                      text(rounded[std::size_t(i)], "video/mp2t"));
        serveTitleAgain(playlist);
        serveAlternateRenditions(playlist);
        serveTwoVariants(playlist);
        http_.set_keep_alive_max_count(1);
        port_ = http_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }

    // The title again under /flaky, /held, /heldlist and /counted, each with its fault or gate.
    void serveTitleAgain(const std::string& playlist) {
        // The title again under `prefix`: one variant and one Swedish sound rendition, their playlists
        // (the sound's held until the gate opens, with `soundListHeld`).
        const auto servedAgain = [&](const std::string& prefix, bool soundListHeld = false) {
            http_.Get(
                prefix + "/master.m3u8",
                text("#EXTM3U\n#EXT-X-VERSION:4\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\",DEFAULT=YES,"
                     "AUTOSELECT=YES,URI=\"audio/index.m3u8\"\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"aud\"\nv/index.m3u8\n",
                     "application/x-mpegURL"));
            http_.Get(prefix + "/v/index.m3u8", text(playlist, "application/x-mpegURL"));
            http_.Get(prefix + "/audio/index.m3u8",
                      [this, playlist, soundListHeld](const httplib::Request&, httplib::Response& res) {
                          if (soundListHeld) waitAtTheGate();
                          res.set_content(playlist, "application/x-mpegURL");
                      });
        };
        // The title again, its second sound segment refused once by an overloaded server.
        servedAgain("/flaky");
        http_.Get(R"(/flaky/v/seg(\d+)\.ts)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(title().video.at(std::stoul(req.matches[1])), "video/mp2t");
        });
        http_.Get(R"(/flaky/audio/seg(\d+)\.ts)",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      const auto index = std::stoul(req.matches[1]);
                      if (index == 1 && !flakyRefused_.exchange(true)) {
                          res.status = 503;
                          return;
                      }
                      res.set_content(title().audio.at("sv").at(index), "video/mp2t");
                  });
        // The title again, its picture segments counted and its first sound segment held until opened.
        servedAgain("/held");
        http_.Get(R"(/held/v/seg(\d+)\.ts)", [this](const httplib::Request& req, httplib::Response& res) {
            ++heldVideoServed_;
            res.set_content(title().video.at(std::stoul(req.matches[1])), "video/mp2t");
        });
        http_.Get(R"(/held/audio/seg(\d+)\.ts)", [this](const httplib::Request& req, httplib::Response& res) {
            const auto index = std::stoul(req.matches[1]);
            if (index == 0) waitAtTheGate();
            res.set_content(title().audio.at("sv").at(index), "video/mp2t");
        });
        // The title again, its sound rendition's playlist held until opened.
        servedAgain("/heldlist", true);
        http_.Get(R"(/heldlist/(v|audio)/seg(\d+)\.ts)",
                  [](const httplib::Request& req, httplib::Response& res) {
                      const auto& segments = req.matches[1] == "v" ? title().video : title().audio.at("sv");
                      res.set_content(segments.at(std::stoul(req.matches[2])), "video/mp2t");
                  });
        // The title again, every segment's bytes counted, the first picture segment held until opened:
        // the first sound segments come in before it.
        servedAgain("/counted");
        const auto counted = [this](const std::vector<std::string>& segments) {
            return [this, &segments](const httplib::Request& req, httplib::Response& res) {
                const auto index = std::stoul(req.matches[2]);
                if (req.matches[1] == "v" && index == 0) waitAtTheGate();
                const std::string& body = segments.at(index);
                countedBytes_ += std::int64_t(body.size());
                ++(req.matches[1] == "v" ? countedVideo_ : countedAudio_);
                res.set_content(body, "video/mp2t");
            };
        };
        http_.Get(R"(/counted/(v)/seg(\d+)\.ts)", counted(title().video));
        http_.Get(R"(/counted/(audio)/seg(\d+)\.ts)", counted(title().audio.at("sv")));
    }

    // The title with a second Swedish rendition in the sound's group, beside the English one: the first
    // rendition's second segment is damaged, and under /altbad the second's too; under /altgone the
    // first's is refused (404).
    void serveAlternateRenditions(const std::string& playlist) {
        for (const std::string prefix : {"/alt", "/altbad", "/altgone"}) {
            http_.Get(
                prefix + "/master.m3u8",
                text("#EXTM3U\n#EXT-X-VERSION:4\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\","
                     "DEFAULT=YES,AUTOSELECT=YES,URI=\"audio/sv/index.m3u8\"\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\","
                     "AUTOSELECT=YES,URI=\"audio/en/index.m3u8\"\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska (reserv)\",LANGUAGE=\"sv\","
                     "AUTOSELECT=YES,URI=\"audio/sv2/index.m3u8\"\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"aud\"\nv/index.m3u8\n",
                     "application/x-mpegURL"));
            for (const char* path :
                 {"/v/index.m3u8", "/audio/sv/index.m3u8", "/audio/en/index.m3u8", "/audio/sv2/index.m3u8"})
                http_.Get(prefix + path, text(playlist, "application/x-mpegURL"));
            http_.Get(prefix + R"(/v/seg(\d+)\.ts)", [](const httplib::Request& req, httplib::Response& res) {
                res.set_content(title().video.at(std::stoul(req.matches[1])), "video/mp2t");
            });
            const bool bothDamaged = prefix == "/altbad", refused = prefix == "/altgone";
            http_.Get(prefix + R"(/audio/(sv|sv2|en)/seg(\d+)\.ts)",
                      [this, bothDamaged, refused](const httplib::Request& req, httplib::Response& res) {
                          const std::string rendition = req.matches[1];
                          const auto index = std::stoul(req.matches[2]);
                          {
                              std::lock_guard lock(servedMutex_);
                              served_.push_back(rendition + "/" + std::to_string(index));
                          }
                          if (refused && index == 1 && rendition == "sv") {
                              res.status = 404;
                              return;
                          }
                          const bool damagedOne =
                              !refused && index == 1 && (rendition == "sv" || bothDamaged);
                          const auto& tone = title().audio.at(rendition == "en" ? "en" : "sv");
                          res.set_content(damagedOne ? mtest::noiseSegment() : tone.at(index), "video/mp2t");
                      });
        }
    }

    // The title in two variants of the same pictures, under /two/<fault>/: the first one's second
    // segment is refused (404), or its pictures do not decode; or (unreachable) each one's transfer finds
    // no server at all.
    void serveTwoVariants(const std::string& playlist) {
        for (const std::string fault : {"missing", "payload", "unreachable"}) {
            const std::string prefix = "/two/" + fault;
            http_.Get(prefix + "/master.m3u8", [prefix](const httplib::Request&, httplib::Response& res) {
                res.set_content(
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\na/index.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x90\nb/index.m3u8\n",
                    "application/x-mpegURL");
            });
            for (const std::string variant : {"a", "b"}) {
                std::string own = playlist;
                // A port nothing listens on: the connection is refused.
                if (fault == "unreachable")
                    own.replace(own.find("seg1.ts"), 7, "http://127.0.0.1:1/" + variant + "/seg1.ts");
                http_.Get(prefix + "/" + variant + "/index.m3u8",
                          [own](const httplib::Request&, httplib::Response& res) {
                              res.set_content(own, "application/x-mpegURL");
                          });
            }
            http_.Get(prefix + R"(/(a|b)/seg(\d+)\.ts)", [this, fault](const httplib::Request& req,
                                                                       httplib::Response& res) {
                const std::string variant = req.matches[1];
                const auto index = std::stoul(req.matches[2]);
                {
                    // A transfer of an earlier case's item, cancelled, may still reach the server.
                    std::lock_guard lock(servedMutex_);
                    if (fault == servedFault_) served_.push_back(variant + "/" + std::to_string(index));
                }
                const std::string& segment = title().video.at(index);
                if (variant == "a" && index == 1 && fault == "missing") {
                    res.status = 404;
                    return;
                }
                res.set_content(variant == "a" && index == 1 ? mtest::picturesUndecodable(segment) : segment,
                                "video/mp2t");
            });
        }
    }
    std::size_t servedCount(const std::string& segment) {
        std::lock_guard lock(servedMutex_);
        return std::size_t(std::count(served_.begin(), served_.end(), segment));
    }

    void TearDown() override {
        player_.reset();
        openGate();
        http_.stop();
        if (thread_.joinable()) thread_.join();
        Fixture::TearDown();
    }

    media::PlayerItemPtr open(const std::string& path) {
        auto asset = media::URLAsset::create("http://127.0.0.1:" + std::to_string(port_) + path);
        auto item = media::PlayerItem::create(asset);
        player_ = media::Player::create(item);
        EXPECT_TRUE(loop().runUntil([&] { return item->status() != media::PlayerItemStatus::Unknown; }, 20))
            << path << " was neither ready nor failed within 20 s";
        return item;
    }

    bool playTo(media::PlayerItem& item, double seconds) {
        return mtest::playTo(*player_, item, seconds, 1.0 / kFps);
    }

    static int shownFrame(media::PlayerItem& item) {
        auto picture = item.currentVideoFrame();
        return picture ? mtest::readFrameNumber(*picture) : -1;
    }

    // On a server's thread: waits until the test opens the gate (30 s at the most).
    void waitAtTheGate() {
        std::unique_lock lock(gateMutex_);
        gate_.wait_for(lock, std::chrono::seconds(30), [this] { return gateOpen_; });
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

    std::atomic<int> heldVideoServed_{0};
    std::atomic<int> countedVideo_{0}, countedAudio_{0};
    std::atomic<std::int64_t> countedBytes_{0};
    std::atomic<bool> flakyRefused_{false};
    std::mutex servedMutex_;
    // The /alt sound segments and the /two picture segments asked for: "<rendition or variant>/<index>".
    std::vector<std::string> served_;
    std::string servedFault_;  // the /two/ title whose requests are noted
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool gateOpen_ = false;
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    media::PlayerPtr player_;
};

TEST_F(DecodingTest, ThePictureIsTheFrameAtThePositionBeforeAndAfterASeek) {
    auto item = open("/title/master.m3u8");
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    auto layer = media::PlayerLayer::create(player_);
    ASSERT_TRUE(playTo(*item, 12)) << (item->error() ? item->error()->description() : "");
    EXPECT_TRUE(layer->isReadyForDisplay());
    EXPECT_DOUBLE_EQ(item->currentVideoFrameTime(), 12.0);
    EXPECT_EQ(shownFrame(*item), 12 * kFps);
    EXPECT_EQ(item->presentationSize(), (media::Resolution{160, 90}));
    auto tracks = item->tracks();
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(tracks[0].assetTrack.naturalSize, (media::Resolution{160, 90}));
    EXPECT_EQ(tracks[0].assetTrack.codec, "h264");
    EXPECT_NEAR(tracks[0].assetTrack.nominalFrameRate, kFps, 0.01);
    EXPECT_GT(tracks[0].assetTrack.estimatedDataRate, 0);
    EXPECT_EQ(item->accessLog().events.back().numberOfDroppedVideoFrames, 0);

    bool done = false;
    player_->pause();
    item->seekToTime(media::Time::withSeconds(40, 1),
                     [&done](bool ok) { fnd::dispatchMain([&done, ok] { done = ok; }); });
    ASSERT_TRUE(waitFor([&] { return done && item->currentVideoFrameTime() >= 0; }));
    EXPECT_DOUBLE_EQ(item->currentVideoFrameTime(), 40.0);
    EXPECT_EQ(shownFrame(*item), 40 * kFps);
    // The frames decoded on the way to the target are not dropped ones.
    EXPECT_EQ(item->accessLog().events.back().numberOfDroppedVideoFrames, 0);

    // A main thread held up for half a second: the frames it should have shown meanwhile are dropped.
    ASSERT_TRUE(playTo(*item, 41));
    ASSERT_TRUE(waitFor([&] { return item->decodedEndSeconds() >= 42; }));
    clock().advance(0.5);
    loop().runUntilIdle();
    EXPECT_EQ(shownFrame(*item), 415);
    EXPECT_EQ(item->accessLog().events.back().numberOfDroppedVideoFrames, 4);
}

TEST_F(DecodingTest, TheChosenAudioRenditionIsWhatIsHeard) {
    auto item = open("/title/master.m3u8");
    ASSERT_TRUE(playTo(*item, 3));
    auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
    ASSERT_NE(output, nullptr);
    const auto format = output->format();
    EXPECT_EQ(format.sampleRate, 48000);
    EXPECT_EQ(format.channels, 2);
    auto lastSecond = [&] {
        auto samples = output->recentSamples();
        const std::size_t keep = std::size_t(format.sampleRate) * std::size_t(format.channels);
        if (samples.size() > keep) samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(keep));
        return samples;
    };
    EXPECT_NEAR(mtest::tonePitch(lastSecond(), format.channels, format.sampleRate), kSwedishHz, 10);
    // Sound is written ahead of the position by a short lead, never far beyond it.
    EXPECT_NEAR(double(output->framesWritten()) / format.sampleRate, 3.0, 0.3);

    auto audible =
        item->asset()->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    ASSERT_TRUE(audible);
    item->selectMediaOption(audible->options()[1], audible);
    ASSERT_TRUE(loop().runUntil(
        [&] { return item->activeAudioPlaylistURL().find("/en/") != std::string::npos; }, 20));
    ASSERT_TRUE(playTo(*item, 6));
    EXPECT_NEAR(mtest::tonePitch(lastSecond(), format.channels, format.sampleRate), kEnglishHz, 10);
}

// Each segment's sound carries the encoder's priming and padding beyond its own time: written once,
// the sound stays with the picture across the joins, a short lead ahead of the position.
TEST_F(DecodingTest, TheSoundKeepsWithThePictureAcrossSegmentJoins) {
    auto item = open("/title/master.m3u8");
    auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
    ASSERT_NE(output, nullptr);
    for (double to : {5.0, 13.0, 31.0}) {
        ASSERT_TRUE(playTo(*item, to));
        const double written = double(output->framesWritten()) / output->format().sampleRate;
        // Sound written twice at the joins would put it 40-60 ms further ahead at each; a slow decoder
        // (a loaded machine, a sanitizer) may leave it less far ahead than the lead, never beyond it.
        const double ahead = written - item->currentTime().seconds();
        EXPECT_LE(ahead, media::detail::Engine::kAudioLeadSeconds + 0.01) << "at " << to;
        EXPECT_GT(ahead, 0.0) << "at " << to;
    }
}

// A chosen rendition whose playlist cannot be had fails the item, naming it, instead of leaving
// playback waiting for its sound; a seek afterwards is refused.
TEST_F(DecodingTest, AnAudioRenditionThatCannotBeLoadedFailsTheItem) {
    for (const char* name : {"gone", "empty"}) {
        SCOPED_TRACE(name);
        auto item = open("/title/more.m3u8");
        ASSERT_TRUE(playTo(*item, 3));
        auto audible =
            item->asset()->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
        ASSERT_TRUE(audible);
        media::MediaSelectionOptionPtr chosen;
        for (auto& option : audible->options())
            if (option->URI().find(std::string("/") + name + "/") != std::string::npos) chosen = option;
        ASSERT_TRUE(chosen);
        item->selectMediaOption(chosen, audible);
        ASSERT_TRUE(loop().runUntil([&] { return item->status() == media::PlayerItemStatus::Failed; }, 10));
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->code(), media::MediaError::PlaylistUnavailable);
        EXPECT_NE(item->error()->localizedDescription().find(std::string("/audio/") + name + "/index.m3u8"),
                  std::string::npos)
            << item->error()->localizedDescription();
        bool finished = true;
        item->seekToTime(media::Time::withSeconds(30, 1), [&finished](bool ok) { finished = ok; });
        loop().runUntilIdle();
        EXPECT_FALSE(finished);
        player_.reset();
    }
}

// The pictures a decoder holds back for reordering at the end of a segment keep their own timeline
// when the next segment starts a new one: shown in turn, none dropped.
TEST_F(DecodingTest, PicturesHeldForReorderingKeepTheirTimeAcrossADiscontinuity) {
    auto item = open("/reordered/index.m3u8");
    ASSERT_TRUE(playTo(*item, 5.9)) << (item->error() ? item->error()->description() : "");
    EXPECT_EQ(shownFrame(*item), 59);
    ASSERT_TRUE(playTo(*item, 11));
    EXPECT_EQ(shownFrame(*item), 110);
    EXPECT_EQ(item->accessLog().events.back().numberOfDroppedVideoFrames, 0);
}

// A sound segment refused once is asked for again, as a picture segment would be.
TEST_F(DecodingTest, ARefusedSoundSegmentIsAskedForAgain) {
    auto item = open("/flaky/master.m3u8");
    ASSERT_TRUE(playTo(*item, 14)) << (item->error() ? item->error()->description() : "");
    EXPECT_TRUE(flakyRefused_);
    const auto errors = item->errorLog().events;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].URI.find("/flaky/audio/seg1.ts"), std::string::npos);
    EXPECT_EQ(errors[0].errorStatusCode, 503);
}

// The loaded range ends where both the picture and the sound of the separate rendition are in; when
// the sound catches up with a picture already buffered, observers of the range hear of it.
TEST_F(DecodingTest, TheLoadedRangeIsAnnouncedWhenTheSoundCatchesUp) {
    auto item = media::PlayerItem::create(
        media::URLAsset::create("http://127.0.0.1:" + std::to_string(port_) + "/held/master.m3u8"));
    // The range's end at each announcement (-1: empty).
    std::vector<double> announced;
    auto observation = item->observeLoadedTimeRanges([&announced](const media::TimeRanges& ranges) {
        announced.push_back(ranges.empty() ? -1.0 : ranges.back().end().seconds());
    });
    player_ = media::Player::create(item);
    // The picture buffered to its forward target (five segments), the sound's first segment held.
    ASSERT_TRUE(waitFor([&] { return heldVideoServed_ == 5; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(item->loadedTimeRanges().empty());
    openGate();
    ASSERT_TRUE(waitFor([&] {
        const auto ranges = item->loadedTimeRanges();
        return !ranges.empty() && ranges.back().end().seconds() >= 30;
    }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_DOUBLE_EQ(item->loadedTimeRanges().back().end().seconds(), 30);
    ASSERT_FALSE(announced.empty());
    EXPECT_DOUBLE_EQ(announced.back(), 30);
    EXPECT_EQ(heldVideoServed_, 5);
}

// The sound rendition's playlist still on its way when the pictures are in: playback waits for the sound
// instead of playing the pictures without it, and once it comes the sound is heard from the start.
TEST_F(DecodingTest, PlaybackWaitsForTheSoundRenditionsPlaylist) {
    auto item = open("/heldlist/master.m3u8");
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    player_->play();
    // The pictures buffered to their forward target (five segments) and decoded ahead of the position.
    ASSERT_TRUE(waitFor([&] {
        const auto events = item->accessLog().events;
        return !events.empty() && events.back().numberOfMediaRequests == 5 && item->decodedEndSeconds() >= 1;
    }));
    ASSERT_TRUE(waitUntilQuiet());
    pass(3);
    EXPECT_EQ(item->currentTime().seconds(), 0);
    EXPECT_TRUE(item->loadedTimeRanges().empty());
    EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());
    openGate();
    ASSERT_TRUE(playTo(*item, 5)) << (item->error() ? item->error()->description() : "");
    EXPECT_NEAR(mtest::heardPitch(*item), kSwedishHz, 10);
    auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_NEAR(double(output->framesWritten()) / output->format().sampleRate, 5.0, 0.3)
        << "the sound from the start";
    EXPECT_EQ(shownFrame(*item), 5 * kFps);
}

// The separate sound rendition's transfers count in the access log like the picture's: every segment
// request and byte, those in before the first picture segment too.
TEST_F(DecodingTest, TheSoundRenditionsSegmentsCountInTheAccessLog) {
    auto item = media::PlayerItem::create(
        media::URLAsset::create("http://127.0.0.1:" + std::to_string(port_) + "/counted/master.m3u8"));
    player_ = media::Player::create(item);
    // Before the first picture segment the sound is fetched 12 s ahead: two segments.
    ASSERT_TRUE(waitFor([&] { return countedAudio_ == 2; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(item->accessLog().events.empty());
    openGate();
    // Then both to the forward buffer's 30 s: five segments each.
    ASSERT_TRUE(waitFor([&] { return countedVideo_ == 5 && countedAudio_ == 5; }));
    const auto counts = [&] {
        const auto events = item->accessLog().events;
        return events.size() == 1 && events[0].numberOfMediaRequests == 10 &&
               events[0].numberOfBytesTransferred == countedBytes_;
    };
    EXPECT_TRUE(waitFor(counts)) << item->accessLog().description();
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(counts()) << item->accessLog().description();
    const auto e = item->accessLog().events.back();
    EXPECT_DOUBLE_EQ(e.segmentsDownloadedDuration, 30);
    EXPECT_GT(e.observedMinBitrate, 0);
    EXPECT_LE(e.observedMinBitrate, e.observedBitrate);
    EXPECT_LE(e.observedBitrate, e.observedMaxBitrate);
}

// A damaged segment is asked for once more; with no other variant to take its span from, the item
// fails once what was buffered before it has played, naming it and saying what failed; so does one the
// server refuses, after its tries. A segment whose pictures do not decode fails as the decoder reaches
// them the second time.
TEST_F(DecodingTest, ADamagedSegmentFailsTheItemNamingItAndWhatFailed) {
    struct Case {
        const char* stream;
        int segment;
        int code;
        const char* said;
        std::size_t logged;   // error-log entries of the segment before the item's failure
        const char* entries;  // what each of them says
        bool atItsStart;      // the item fails when the position reaches the segment, else before
        double before = 0;    // then, the time before which it fails
    };
    // Bytes flipped, packets of noise, and a clear segment cut on a packet's edge (it would play short,
    // a still picture and no sound for the half it lost), in the middle and as the last one; pictures
    // that do not decode; a segment the server does not have.
    using media::MediaError::DecodingFailed, media::MediaError::SegmentUnavailable;
    const Case cases[] = {
        {"/flipped", 1, DecodingFailed, "is not an MPEG transport stream", 2, "damaged segment", true},
        {"/noise", 1, DecodingFailed, "could not be demuxed: no audio or video in it", 2, "damaged segment",
         true},
        {"/cut", 1, DecodingFailed, "could not be demuxed: its media lasts", 2, "damaged segment", true},
        {"/cutlast", kSegments - 1, DecodingFailed, "could not be demuxed: its media lasts", 2,
         "damaged segment", true},
        // The decoder finds the damaged pictures (from 8 s) a moment before they are due, twice.
        {"/payload", 1, DecodingFailed, "could not be decoded", 2, "damaged segment", false, 8.0},
        {"/missing", 1, SegmentUnavailable, "could not be loaded: HTTP status 404",
         media::PlayerItem::kSegmentAttempts, "segment request failed: HTTP status 404", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        auto item = open(std::string(c.stream) + "/index.m3u8");
        double failedAt = -1;
        auto status = item->observeStatus([&](media::PlayerItemStatus s) {
            if (s == media::PlayerItemStatus::Failed) failedAt = item->currentTime().seconds();
        });
        EXPECT_FALSE(mtest::playTo(*player_, *item, std::min(kSegments, c.segment + 3) * kSegmentSeconds,
                                   1.0 / kFps, {}, true));
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->code(), c.code);
        const std::string name = std::string(c.stream) + "/seg" + std::to_string(c.segment) + ".ts";
        const std::string text = item->error()->localizedDescription();
        EXPECT_NE(text.find(name), std::string::npos) << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        if (c.atItsStart)
            EXPECT_NEAR(failedAt, c.segment * kSegmentSeconds, 2e-3);
        else
            EXPECT_LT(failedAt, c.before);
        // An entry for each time the segment failed, then the item's failure.
        const auto errors = item->errorLog().events;
        ASSERT_EQ(errors.size(), c.logged + 1) << item->errorLog().description();
        for (const auto& e : errors) EXPECT_NE(e.URI.find(name), std::string::npos) << e.URI;
        for (std::size_t i = 0; i < c.logged; ++i) {
            EXPECT_EQ(errors[i].errorComment.rfind(c.entries, 0), 0u) << errors[i].errorComment;
            EXPECT_NE(errors[i].errorComment.find(c.stream == std::string("/missing") ? "404" : c.said),
                      std::string::npos)
                << errors[i].errorComment;
        }
        EXPECT_EQ(errors.back().errorComment.rfind("playback failed", 0), 0u) << errors.back().errorComment;
        player_.reset();
    }
}

// The second segment of the first variant is refused, or its pictures do not decode: its span plays
// from the other variant, picture after picture with none missing, and the title plays on from there. A
// refused one was asked for its three times; pictures that did not decode twice, from where the position
// was (the position waiting meanwhile, as when the buffer runs dry), and what the first variant had
// fetched after them goes. The first variant then rests; no other segment is asked for twice.
TEST_F(DecodingTest, ASegmentRefusedOrUndecodableInOneVariantPlaysFromTheOther) {
    struct Case {
        const char* fault;
        std::size_t asked;
        const char* logged;
        std::vector<double> played;  // the access log's variants
    };
    for (const Case& c :
         {Case{"missing", media::PlayerItem::kSegmentAttempts, "segment request failed", {300000, 200000}},
          Case{"payload", 2, "damaged segment", {300000, 200000}}}) {
        SCOPED_TRACE(c.fault);
        {
            std::lock_guard lock(servedMutex_);
            served_.clear();
            servedFault_ = c.fault;
        }
        auto item = open(std::string("/two/") + c.fault + "/master.m3u8");
        player_->play();
        ASSERT_TRUE(waitFor([&] { return item->currentVideoFrameTime() >= 0; }));
        // To the middle of each frame: a position waiting for the span again stops at the start of
        // the first picture it lacks, which is still the last one's time.
        for (int frame = 0; frame <= 3 * kSegmentSeconds * kFps; ++frame) {
            ASSERT_TRUE(playTo(*item, (frame + 0.5) / kFps))
                << frame << " " << (item->error() ? item->error()->description() : "");
            ASSERT_EQ(shownFrame(*item), frame) << "at " << item->currentTime().seconds();
        }
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        EXPECT_EQ(servedCount("a/1"), c.asked);
        EXPECT_EQ(servedCount("b/1"), 1u);
        {
            std::lock_guard lock(servedMutex_);
            // The server handles each connection on a thread of its own: the transfer the switch
            // cancelled may have sent its request before the other variant's and been handled after.
            const auto other = std::find(served_.begin(), served_.end(), "b/1");
            std::string order;
            for (const auto& s : served_) order += s + " ";
            EXPECT_LE(std::count_if(other, served_.end(), [](const auto& s) { return s.starts_with("a/"); }),
                      1)
                << "the first variant rests: " << order;
            for (const auto& s : served_) {
                if (s != "a/1") {
                    EXPECT_EQ(std::count(served_.begin(), served_.end(), s), 1) << s << ": " << order;
                }
            }
        }
        const auto errors = item->errorLog().events;
        ASSERT_EQ(errors.size(), c.asked) << item->errorLog().description();
        for (const auto& e : errors) {
            EXPECT_NE(e.URI.find("/a/seg1.ts"), std::string::npos) << e.URI;
            EXPECT_EQ(e.errorComment.rfind(c.logged, 0), 0u) << e.errorComment;
        }
        std::vector<double> played;
        for (const auto& e : item->accessLog().events) played.push_back(e.indicatedBitrate);
        EXPECT_EQ(played, c.played) << item->accessLog().description();
        player_.reset();
    }
}

// A segment whose transfer finds no server at all (a network that is down) fails the item after its
// tries, at once, as before: the other variant is not tried, nor is the buffered content waited out.
TEST_F(DecodingTest, ASegmentThatFindsNoServerFailsTheItemAtOnce) {
    // Ready, then failed: a refused connection is quick, so the failure may be in by the time open()
    // has seen the item ready.
    auto item = open("/two/unreachable/master.m3u8");
    ASSERT_TRUE(waitFor([&] { return item->status() == media::PlayerItemStatus::Failed; }));
    EXPECT_EQ(item->currentTime().seconds(), 0);
    EXPECT_EQ(item->error()->code(), media::MediaError::SegmentUnavailable);
    // Every try was of one variant's segment, whichever the choice took.
    const auto errors = item->errorLog().events;
    ASSERT_EQ(errors.size(), std::size_t(media::PlayerItem::kSegmentAttempts) + 1)
        << item->errorLog().description();
    EXPECT_NE(errors[0].URI.find("127.0.0.1:1/"), std::string::npos) << errors[0].URI;
    for (const auto& e : errors) EXPECT_EQ(e.URI, errors[0].URI);
    EXPECT_NE(item->error()->localizedDescription().find(errors[0].URI), std::string::npos)
        << item->error()->localizedDescription();
}

// A damaged sound segment is taken from another rendition of its group and language (not from one of
// another language), and the chosen rendition goes on after it; when that one's is damaged too, the
// item fails once the sound before it has played.
TEST_F(DecodingTest, ADamagedSoundSegmentIsTakenFromAnotherRenditionOfItsLanguage) {
    auto item = open("/alt/master.m3u8");
    ASSERT_TRUE(playTo(*item, 9)) << (item->error() ? item->error()->description() : "");
    auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
    ASSERT_NE(output, nullptr);
    const auto format = output->format();
    auto samples = output->recentSamples();
    const std::size_t second = std::size_t(format.sampleRate) * std::size_t(format.channels);
    ASSERT_GE(samples.size(), second);
    samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(second));
    EXPECT_NEAR(mtest::tonePitch(samples, format.channels, format.sampleRate), kSwedishHz, 10);
    ASSERT_TRUE(playTo(*item, 19));
    // Nothing of the sound was lost across the span: it is written to a short lead ahead of the position.
    EXPECT_NEAR(double(output->framesWritten()) / format.sampleRate, 19.0, 0.3);
    EXPECT_NE(item->activeAudioPlaylistURL().find("/alt/audio/sv/index.m3u8"), std::string::npos)
        << item->activeAudioPlaylistURL();
    {
        std::lock_guard lock(servedMutex_);
        EXPECT_EQ(std::count(served_.begin(), served_.end(), "sv/1"), 2);
        EXPECT_EQ(std::count(served_.begin(), served_.end(), "sv2/1"), 1);
        EXPECT_EQ(std::count(served_.begin(), served_.end(), "sv/2"), 1);
        for (const auto& s : served_) {
            EXPECT_NE(s.rfind("en/", 0), 0u) << s;
            if (s.rfind("sv2/", 0) == 0) {
                EXPECT_EQ(s, "sv2/1");
            }
        }
    }
    EXPECT_EQ(item->errorLog().events.size(), 2u);

    auto failing = open("/altbad/master.m3u8");
    double failedAt = -1;
    auto status = failing->observeStatus([&](media::PlayerItemStatus s) {
        if (s == media::PlayerItemStatus::Failed) failedAt = failing->currentTime().seconds();
    });
    EXPECT_FALSE(mtest::playTo(*player_, *failing, 18, 1.0 / kFps, {}, true));
    EXPECT_NEAR(failedAt, kSegmentSeconds, 2e-3);
    ASSERT_TRUE(failing->error());
    EXPECT_NE(failing->error()->localizedDescription().find("/audio/sv2/seg1.ts"), std::string::npos)
        << failing->error()->localizedDescription();
}

// A sound segment refused after its tries is taken from another rendition of its language, as a damaged
// one is: the sound goes on whole.
TEST_F(DecodingTest, ARefusedSoundSegmentIsTakenFromAnotherRenditionOfItsLanguage) {
    auto item = open("/altgone/master.m3u8");
    ASSERT_TRUE(playTo(*item, 19)) << (item->error() ? item->error()->description() : "");
    auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_NEAR(double(output->framesWritten()) / output->format().sampleRate, 19.0, 0.3);
    std::lock_guard lock(servedMutex_);
    EXPECT_EQ(std::count(served_.begin(), served_.end(), "sv/1"), media::PlayerItem::kSegmentAttempts);
    EXPECT_EQ(std::count(served_.begin(), served_.end(), "sv2/1"), 1);
    EXPECT_EQ(std::count(served_.begin(), served_.end(), "sv/2"), 1);
}

// FFmpeg's libraries are opened at run time: without them (or with a library that lacks a function
// the engine calls) the item fails with an error that names what is missing, and nothing crashes.
// Once they are there, the same title plays.
TEST_F(DecodingTest, WithoutTheMediaLibrariesTheItemFailsNamingWhatIsMissing) {
    struct Case {
        std::vector<std::string> libraries;
        const char* named;
    };
    const Case cases[] = {{{"libvantor-absent.so.1"}, "libvantor-absent.so.1"},
                          {{"libz.so.1"}, "av_channel_layout_compare is missing from libz.so.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        media::detail::MediaLibrariesForTesting without(c.libraries);
        auto item = open("/title/master.m3u8");
        EXPECT_FALSE(playTo(*item, 1));
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->code(), media::MediaError::NotPlayable);
        EXPECT_NE(item->error()->localizedDescription().find(c.named), std::string::npos)
            << item->error()->localizedDescription();
        EXPECT_EQ(item->decodedEndSeconds(), -1);
        player_.reset();
    }
    auto item = open("/title/master.m3u8");
    EXPECT_TRUE(playTo(*item, 1));
}

// Durations rounded to whole seconds are no cut: the shorter segments play, to the end.
TEST_F(DecodingTest, SegmentsShorterThanTheirRoundedDurationsPlay) {
    auto item = open("/rounded/index.m3u8");
    ASSERT_TRUE(playTo(*item, 24)) << (item->error() ? item->error()->description() : "");
    EXPECT_EQ(shownFrame(*item), 239);
}

// An item taken from its player and given back plays on from where it was: what was decoded and queued
// for the old position is not played again after what is fetched anew.
TEST_F(DecodingTest, AnItemGivenBackToAPlayerPlaysOnFromWhereItWas) {
    auto item = open("/title/master.m3u8");
    ASSERT_TRUE(playTo(*item, 8));
    auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
    ASSERT_NE(output, nullptr);
    const auto rate = double(output->format().sampleRate);
    player_->replaceCurrentItemWithPlayerItem(nullptr);
    loop().runUntilIdle();
    const double writtenBefore = double(output->framesWritten()) / rate;
    player_->replaceCurrentItemWithPlayerItem(item);
    ASSERT_TRUE(playTo(*item, 50)) << (item->error() ? item->error()->description() : "");
    EXPECT_EQ(shownFrame(*item), 50 * kFps);
    EXPECT_EQ(item->accessLog().events.back().numberOfDroppedVideoFrames, 0);
    // The sound from 8 s on, once (the lead written before leaving went with the output's flush): at
    // least to the position, at most the lead beyond it, which the decoder of a loaded machine may not
    // yet have reached.
    const double heard = double(output->framesWritten()) / rate - writtenBefore;
    EXPECT_GE(heard, 50 - 8 - 0.01);
    EXPECT_LE(heard, 50 - 8 + media::detail::Engine::kAudioLeadSeconds + 0.01);
}

TEST_F(DecodingTest, AViewHoldingThePlayerLayerShowsThePicture) {
    auto item = open("/title/master.m3u8");
    ASSERT_TRUE(playTo(*item, 2));
    auto layer = media::PlayerLayer::create(player_);
    auto view = ui::View::create(gfx::Rect{0, 0, 160, 160});
    auto video = ui::VideoLayer::create();
    video->setFrame(view->bounds());
    video->setSource(layer);
    view->layer()->addSublayer(video);

    struct Case {
        const char* gravity;
        media::LayerRect rect;
    };
    const Case cases[] = {
        {media::kVideoGravityResizeAspect, {0, 35, 160, 90}},
        {media::kVideoGravityResizeAspectFill, {-62.2222, 0, 284.4444, 160}},
        {media::kVideoGravityResize, {0, 0, 160, 160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gravity);
        layer->setFrame({0, 0, 160, 160});
        layer->setVideoGravity(c.gravity);
        const auto r = layer->videoRect();
        EXPECT_NEAR(r.x, c.rect.x, 1e-3);
        EXPECT_NEAR(r.y, c.rect.y, 1e-3);
        EXPECT_NEAR(r.width, c.rect.width, 1e-3);
        EXPECT_NEAR(r.height, c.rect.height, 1e-3);
    }
    layer->setVideoGravity(media::kVideoGravityResizeAspect);
    auto snapshot = ui::render(*view, 1);
    ASSERT_TRUE(snapshot);
    // The picture letterboxed in the middle, frame 20's bars readable from the snapshot's middle band.
    EXPECT_EQ(snapshot->pixel(80, 10), (gfx::RGBA8{0, 0, 0, 255}));
    auto band = gfx::Image::fromPixels(snapshot->pixelData() + 35 * snapshot->bytesPerRow(), 160, 90,
                                       snapshot->bytesPerRow());
    ASSERT_TRUE(band);
    EXPECT_EQ(mtest::readFrameNumber(*band), 2 * kFps);
    // The frame's first drawing had it written straight into the drawing's pixels: the very pixels of
    // the picture at that size.
    {
        auto picture = item->currentVideoFrame({160, 90});
        ASSERT_TRUE(picture);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160; ++x)
                ASSERT_EQ(band->pixel(x, y), picture->pixel(x, y)) << x << ", " << y;
    }

    // Drawn at three times its size, the picture is converted at the pixels it covers (not converted at
    // its own size and scaled again); the picture at its own size is still there for whoever asks.
    snapshot = ui::render(*view, 3);
    ASSERT_TRUE(snapshot);
    band = gfx::Image::fromPixels(snapshot->pixelData() + 105 * snapshot->bytesPerRow(), 480, 270,
                                  snapshot->bytesPerRow());
    ASSERT_TRUE(band);
    EXPECT_EQ(mtest::readFrameNumber(*band), 2 * kFps);
    for (const media::Resolution size : {media::Resolution{480, 270}, media::Resolution{}}) {
        auto picture = item->currentVideoFrame(size);
        ASSERT_TRUE(picture);
        EXPECT_EQ((media::Resolution{picture->pixelWidth(), picture->pixelHeight()}),
                  size.width ? size : item->presentationSize());
        EXPECT_EQ(mtest::readFrameNumber(*picture), 2 * kFps);
    }
}

}  // namespace
