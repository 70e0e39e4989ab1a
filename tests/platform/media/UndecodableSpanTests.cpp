// Pictures or sound that arrive whole but do not decode, with the real engine on encoded streams from a
// small plain-HTTP server on loopback: what decoded before them plays, the position waits at its end
// for the span's copy, and the span is fetched again, from the same source once more (what was fetched
// after it staying), then from another: a variant with everything after the span, a rendition of the
// sound's group, language and characteristics until past it. None left, the item fails where what
// decoded ends. Sources need not cut their segments at the same times; a copy's transfer gets the tries
// any segment gets, and a variant that rests is never a span's first source. A seek, a detach or another
// choice of sound ends a sound span's transfer under way (its copy, another rendition's playlist), and
// another choice or the item going away ends the transfer of the chosen sound's playlist.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
#include "media/AudioOutput.h"
#include "media/MediaSelection.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/detail/Engine.h"
#include "net/Transport.h"

// Named: a unity build puts this file beside the decoding tests, whose title has the same names.
namespace undecodable_span {
namespace {

constexpr int kSegments = 4;
constexpr double kSegmentSeconds = 6;
constexpr int kFps = 10;
// Undecodable pictures (mtest::picturesUndecodable) start at frame 79 of the segment at 6 s. Played up to
// frame 75, the decoder has met them however its refills fell: it keeps at least a refill's worth of
// pictures (8) decoded ahead of the position. Up to frame 70 it had met them only when a refill happened
// to end far enough ahead.
constexpr int kFramesBeforeTheDamage = 75;
static_assert(79 - (kFramesBeforeTheDamage - 1) <= media::detail::Engine::kRefillFrames);
constexpr double kSwedishHz = 440, kEnglishHz = 880;
// The other source's segments under /uneven, /unevensound and /unevendamaged: 5 s long (the last 4 s),
// so that none but the first and the last boundary meet the 6-s ones.
const std::vector<double> kFiveSecondCuts{5, 5, 5, 5, 4};

struct Title {
    std::vector<std::string> video, videoIn5;
    std::map<std::string, std::vector<std::string>> audio;  // "sv", "en"; "sv5": Swedish in 5-s cuts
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
        double start = 0;
        for (const double seconds : kFiveSecondCuts) {
            t.videoIn5.push_back(mtest::encodeVideoSegment({}, int(start * kFps), int(seconds * kFps)));
            t.audio["sv5"].push_back(mtest::encodeAudioSegment(start, seconds, kSwedishHz));
            start += seconds;
        }
        return t;
    }();
    return t;
}

std::string playlistOf(const std::vector<double>& durations) {
    std::string m = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (std::size_t i = 0; i < durations.size(); ++i)
        m += "#EXTINF:" + std::to_string(durations[i]) + ",\nseg" + std::to_string(i) + ".ts\n";
    return m + "#EXT-X-ENDLIST\n";
}

std::function<void(const httplib::Request&, httplib::Response&)> text(std::string body, std::string type) {
    return [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); };
}

// Sends the head and half of the body, then closes the connection: a transfer cut short on its way.
void cutShort(const std::string& body, httplib::Response& res) {
    res.set_content_provider(body.size(), "video/mp2t",
                             [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write(body.data(), body.size() / 2);
                                 return false;
                             });
}

class UndecodableSpanTest : public vtest::Fixture {
  protected:
    UndecodableSpanTest() : Fixture(vtest::Queues::Threaded) {}

    // How the server answers a picture segment of the two variants under a prefix ("a/1": the variant and
    // the index), given how many times it was asked for so far; false leaves the segment as it is.
    using Answer = std::function<bool(const std::string& name, std::size_t asked, httplib::Response&)>;

    void SetUp() override {
        Fixture::SetUp();
        serveSound("/sound", {});
        serveSound("/worse", {.bothSwedishBad = true});
        serveSound("/described", {.described = true});
        serveSound("/describedonly", {.described = true, .reserve = false});
        serveSound("/unevensound", {.reserveIn5 = true});
        serveSound("/unevendamaged", {.reserveIn5 = true, .damagedOnItsWay = true});
        serveSound("/heldcopy", {.held = "sv2/1"});
        serveSound("/heldlist", {.held = "sv2/index"});
        serveSound("/heldalternate", {.damagedOnItsWay = true, .held = "sv2/index"});
        serveSound("/heldenglish", {.held = "en/index"});
        const auto undecodableA1 = [](const std::string& name, std::size_t, httplib::Response& res) {
            if (name != "a/1") return false;
            res.set_content(mtest::picturesUndecodable(title().video.at(1)), "video/mp2t");
            return true;
        };
        // The second time a/1 is asked for, its reply waits until the test opens the gate.
        serveTwoVariants("/held",
                         [this, undecodableA1](const std::string& name, std::size_t asked, auto& res) {
                             if (name == "a/1" && asked == 2) gate_.hold();
                             return undecodableA1(name, asked, res);
                         });
        // The other variant's copy waits at the gate.
        serveTwoVariants("/heldb",
                         [this, undecodableA1](const std::string& name, std::size_t asked, auto& res) {
                             if (name == "b/1" && asked == 1) gate_.hold();
                             return undecodableA1(name, asked, res);
                         });
        // The first variant's fourth segment is refused: the variant rests before the decoder reaches
        // its second one, which does not decode.
        serveTwoVariants("/rest", [undecodableA1](const std::string& name, std::size_t asked, auto& res) {
            if (name != "a/3") return undecodableA1(name, asked, res);
            res.status = 404;
            return true;
        });
        serveTwoVariants("/uneven", undecodableA1, true);
        serveTwoVariants("/bothbad", [](const std::string& name, std::size_t, auto& res) {
            if (name != "a/1" && name != "b/1") return false;
            res.set_content(mtest::picturesUndecodable(title().video.at(1)), "video/mp2t");
            return true;
        });
        serveHiccups();
        serveRefusals();
        http_.set_keep_alive_max_count(1);
        port_ = http_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }

    // The title's sound in Swedish and in English, and in Swedish from a reserve rendition; the first
    // Swedish rendition's second segment does not decode (or comes damaged).
    struct Sound {
        bool bothSwedishBad = false;   // the reserve's too
        bool described = false;        // a Swedish rendition described for the blind, listed first
        bool reserve = true;           // the reserve rendition is there
        bool reserveIn5 = false;       // its segments cut every 5 s
        bool damagedOnItsWay = false;  // the bad segment does not demux, instead of not decoding
        std::string held{};            // "<rendition>/<index>", or "<rendition>/index" for its playlist:
                                       // its first request lingers
    };
    void serveSound(const std::string& prefix, Sound sound) {
        std::string master =
            "#EXTM3U\n#EXT-X-VERSION:4\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\","
            "DEFAULT=YES,AUTOSELECT=YES,URI=\"sv/index.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\","
            "AUTOSELECT=YES,URI=\"en/index.m3u8\"\n";
        if (sound.described)
            master +=
                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska (syntolkning)\",LANGUAGE=\"sv\","
                "AUTOSELECT=YES,CHARACTERISTICS=\"public.accessibility.describes-video\","
                "URI=\"svad/index.m3u8\"\n";
        if (sound.reserve)
            master +=
                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska (reserv)\",LANGUAGE=\"sv\","
                "AUTOSELECT=YES,URI=\"sv2/index.m3u8\"\n";
        http_.Get(prefix + "/master.m3u8",
                  text(master + "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"aud\"\nv/index.m3u8\n",
                       "application/x-mpegURL"));
        const std::string playlist = mtest::mediaPlaylist(kSegments, kSegmentSeconds);
        for (const std::string name : {"v", "sv", "en", "svad", "sv2"}) {
            const std::string body =
                name == "sv2" && sound.reserveIn5 ? playlistOf(kFiveSecondCuts) : playlist;
            http_.Get(prefix + "/" + name + "/index.m3u8",
                      [this, body, held = sound.held == name + "/index"](const httplib::Request&,
                                                                         httplib::Response& res) {
                          if (held && lingeringReply_.lingers())
                              return lingeringReply_.answer(res, body, "application/x-mpegURL");
                          res.set_content(body, "application/x-mpegURL");
                      });
        }
        http_.Get(prefix + R"(/v/seg(\d+)\.ts)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(title().video.at(std::stoul(req.matches[1])), "video/mp2t");
        });
        http_.Get(prefix + R"(/(sv|sv2|en|svad)/seg(\d+)\.ts)", [this, sound](const httplib::Request& req,
                                                                              httplib::Response& res) {
            const std::string rendition = req.matches[1];
            const auto index = std::stoul(req.matches[2]);
            serve(rendition + "/" + std::to_string(index));
            // Described sound is not the same sound: heard, its pitch tells.
            const char* tones = rendition == "en" || rendition == "svad" ? "en"
                                : rendition == "sv2" && sound.reserveIn5 ? "sv5"
                                                                         : "sv";
            const std::string& tone = title().audio.at(tones).at(index);
            if (rendition + "/" + std::to_string(index) == sound.held && lingeringReply_.lingers())
                return lingeringReply_.answer(res, tone, "video/mp2t");
            const bool bad =
                index == 1 && (rendition == "sv" || (sound.bothSwedishBad && rendition == "sv2"));
            if (!bad) return res.set_content(tone, "video/mp2t");
            res.set_content(sound.damagedOnItsWay ? mtest::noiseSegment() : mtest::soundUndecodable(tone),
                            "video/mp2t");
        });
    }

    // The title in two variants of the same pictures, a (300 kbit/s) and b (200 kbit/s): the first one's
    // playlist is chosen first. With `bIn5`, b's segments are cut every 5 s.
    void serveTwoVariants(const std::string& prefix, Answer answer, bool bIn5 = false) {
        http_.Get(prefix + "/master.m3u8",
                  text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\na/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x90\nb/index.m3u8\n",
                       "application/x-mpegURL"));
        http_.Get(prefix + "/a/index.m3u8",
                  text(mtest::mediaPlaylist(kSegments, kSegmentSeconds), "application/x-mpegURL"));
        http_.Get(prefix + "/b/index.m3u8",
                  text(bIn5 ? playlistOf(kFiveSecondCuts) : mtest::mediaPlaylist(kSegments, kSegmentSeconds),
                       "application/x-mpegURL"));
        http_.Get(prefix + R"(/(a|b)/seg(\d+)\.ts)",
                  [this, answer, bIn5](const httplib::Request& req, httplib::Response& res) {
                      const std::string variant = req.matches[1];
                      const auto index = std::stoul(req.matches[2]);
                      const std::string name = variant + "/" + std::to_string(index);
                      if (answer(name, serve(name), res)) return;
                      const auto& segments = bIn5 && variant == "b" ? title().videoIn5 : title().video;
                      res.set_content(segments.at(index), "video/mp2t");
                  });
    }

    // a/1 does not decode; its copy's transfer then fails: cut short once (lost), refused once (refused),
    // refused every time (refusedalways) or cut short every time (down).
    void serveHiccups() {
        for (const std::string kind : {"lost", "refused", "refusedalways", "down"}) {
            serveTwoVariants("/hiccup/" + kind,
                             [kind](const std::string& name, std::size_t asked, auto& res) {
                                 if (name != "a/1") return false;
                                 const std::string& segment = title().video.at(1);
                                 if (asked == 1) {
                                     res.set_content(mtest::picturesUndecodable(segment), "video/mp2t");
                                 } else if (kind == "down" || (kind == "lost" && asked == 2)) {
                                     cutShort(segment, res);
                                 } else if (kind == "refusedalways" || asked == 2) {
                                     res.status = 503;
                                 } else {
                                     return false;
                                 }
                                 return true;
                             });
        }
    }

    // a/1 answered with what the transport refuses, without an HTTP status: a redirect to plain http, a
    // body in an encoding that does not decode, or one over the body limit (kLimit, set by the test).
    static constexpr std::size_t kLimit = 1u << 20;
    void serveRefusals() {
        for (const std::string kind : {"http", "encoding", "large"}) {
            serveTwoVariants(
                "/refused/" + kind, [this, kind](const std::string& name, std::size_t, auto& res) {
                    if (name != "a/1") return false;
                    if (kind == "http") {
                        res.set_redirect("http://127.0.0.1:" + std::to_string(port_) + "/elsewhere/seg1.ts");
                    } else if (kind == "encoding") {
                        res.set_header("Content-Encoding", "gzip");
                        res.set_content("these bytes are not gzip", "video/mp2t");
                    } else {
                        res.set_content(std::string(2 * kLimit, 'x'), "video/mp2t");
                    }
                    return true;
                });
        }
    }

    void TearDown() override {
        player_.reset();
        gate_.letGo();
        lingeringReply_.letGo();
        http_.stop();
        if (thread_.joinable()) thread_.join();
        Fixture::TearDown();
    }

    // Counts a request of "<rendition or variant>/<index>"; how many there were of it so far. The test
    // waiting for it hears of it on the loop.
    std::size_t serve(const std::string& segment) { return requests_.note(segment); }
    void forgetServed() { requests_.forget(); }
    std::vector<std::string> served() { return requests_.all(); }
    std::size_t servedCount(const std::string& segment) { return requests_.count(segment); }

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
    // Plays frame by frame, to the middle of each (a position waiting for a span's copy stops at the
    // start of the first picture it lacks): each shows its own picture.
    ::testing::AssertionResult playsEveryFrame(media::PlayerItem& item, int from, int to) {
        for (int frame = from; frame < to; ++frame) {
            if (!playTo(item, (frame + 0.5) / kFps))
                return ::testing::AssertionFailure()
                       << "stopped before frame " << frame << ": "
                       << (item.error() ? item.error()->description() : item.errorLog().description());
            if (shownFrame(item) != frame)
                return ::testing::AssertionFailure()
                       << "frame " << shownFrame(item) << " shown for " << frame;
        }
        return ::testing::AssertionSuccess();
    }
    static std::vector<double> playedBitrates(media::PlayerItem& item) {
        std::vector<double> out;
        for (const auto& e : item.accessLog().events) out.push_back(e.indicatedBitrate);
        return out;
    }
    static int stalls(media::PlayerItem& item) {
        int n = 0;
        for (const auto& e : item.accessLog().events) n += e.numberOfStalls;
        return n;
    }
    static double secondsHeard(media::PlayerItem& item) {
        auto* output = dynamic_cast<media::NullAudioOutput*>(item.audioOutput());
        return output ? double(output->framesWritten()) / output->format().sampleRate : 0;
    }

    mtest::RequestLog requests_;
    mtest::HeldReply gate_;  // what waits at the gate
    // Sound::held's: its first request lingers. Its filler is comment lines, which a playlist after the
    // head's "#EXTM3U" line may hold (as many as fit well under a playlist's size limit).
    mtest::LingeringReply lingeringReply_{"#" + std::string((64u << 10) - 2, ' ') + "\n", 2u << 20};
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    media::PlayerPtr player_;
};

// A sound segment that does not decode, or comes damaged, is asked for once more, then taken from the
// other rendition of its group, language and characteristics (not from the English one, nor from the
// one described for the blind), and the chosen rendition goes on after it: the sound plays on whole, in
// Swedish. The reserve may cut its segments elsewhere: it then serves from where the sound that played
// ends until past the span, and the chosen rendition goes on from there.
TEST_F(UndecodableSpanTest, SoundThatDoesNotDecodeIsTakenFromAnotherRenditionOfItsLanguage) {
    struct Case {
        const char* prefix;
        const char* said;                          // by each of the two error-log entries
        std::map<std::string, std::size_t> asked;  // and every other segment once
        // The chosen rendition's segments after the span were fetched before it was found, and again
        // after the copy that ends elsewhere.
        bool fetchedAgain = false;
    };
    for (const Case& c :
         {Case{"/sound", "could not be decoded", {{"sv/1", 2}, {"sv2/1", 1}}},
          Case{"/described", "could not be decoded", {{"sv/1", 2}, {"sv2/1", 1}}},
          // The reserve's [5, 10) and [10, 15) s stand for the span [6, 12) s.
          Case{"/unevensound", "could not be decoded", {{"sv/1", 2}, {"sv2/1", 1}, {"sv2/2", 1}}, true},
          Case{"/unevendamaged", "could not be demuxed", {{"sv/1", 2}, {"sv2/1", 1}, {"sv2/2", 1}}}}) {
        SCOPED_TRACE(c.prefix);
        forgetServed();
        auto item = open(std::string(c.prefix) + "/master.m3u8");
        ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        for (const double to : {5.0, 9.0, 13.0, 19.0}) {
            ASSERT_TRUE(playTo(*item, to))
                << to << " " << (item->error() ? item->error()->description() : "");
            EXPECT_NEAR(mtest::heardPitch(*item), kSwedishHz, 10) << to;
            // Nothing of the sound was lost across the span, nor heard twice: it is written to a short
            // lead ahead.
            EXPECT_NEAR(secondsHeard(*item), to, 0.3) << to;
        }
        EXPECT_EQ(shownFrame(*item), 19 * kFps);
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        EXPECT_NE(item->activeAudioPlaylistURL().find(std::string(c.prefix) + "/sv/index.m3u8"),
                  std::string::npos);
        for (const auto& s : served()) {
            EXPECT_FALSE(s.starts_with("en/") || s.starts_with("svad/")) << s;
            if (s.starts_with("sv2/")) {
                EXPECT_TRUE(c.asked.contains(s)) << s;
            }
            if (!c.asked.contains(s)) {
                EXPECT_GE(servedCount(s), 1u) << s;
                EXPECT_LE(servedCount(s), c.fetchedAgain && s.starts_with("sv/") ? 2u : 1u) << s;
            }
        }
        for (const auto& [segment, times] : c.asked) EXPECT_EQ(servedCount(segment), times) << segment;
        const auto errors = item->errorLog().events;
        ASSERT_EQ(errors.size(), 2u) << item->errorLog().description();
        for (const auto& e : errors) {
            EXPECT_NE(e.URI.find(std::string(c.prefix) + "/sv/seg1.ts"), std::string::npos) << e.URI;
            EXPECT_NE(e.errorComment.find(c.said), std::string::npos) << e.errorComment;
        }
        player_.reset();
    }
}

// When no source's copy decodes (the other rendition's or variant's does not either, or the only other
// rendition of the language is described for the blind), what decoded before the span plays, every
// picture and the sound to its end, and the item fails there, naming the last copy tried.
TEST_F(UndecodableSpanTest, WhenNoSourcesCopyDecodesWhatDecodedPlaysAndTheItemFailsThere) {
    struct Case {
        const char* prefix;
        const char* named;  // by the item's error
        std::map<std::string, std::size_t> asked;
        bool pictures;         // else the sound does not decode
        std::size_t failures;  // in the error log, each copy's
    };
    for (const Case& c :
         {Case{"/worse", "/worse/sv2/seg1.ts", {{"sv/1", 2}, {"sv2/1", 1}, {"en/1", 0}}, false, 3},
          Case{"/describedonly", "/describedonly/sv/seg1.ts", {{"sv/1", 2}, {"svad/1", 0}}, false, 2},
          Case{"/bothbad", "/bothbad/b/seg1.ts", {{"a/1", 2}, {"b/1", 1}}, true, 3}}) {
        SCOPED_TRACE(c.prefix);
        forgetServed();
        auto item = open(std::string(c.prefix) + "/master.m3u8");
        double failedAt = -1, heardAt = -1;
        int frameAt = -1;
        auto status = item->observeStatus([&](media::PlayerItemStatus s) {
            if (s != media::PlayerItemStatus::Failed) return;
            failedAt = item->currentTime().seconds();
            frameAt = shownFrame(*item);
            heardAt = secondsHeard(*item);
        });
        // The decoder meets the damage a little ahead of the position, and every source's copy is tried
        // while the clock stands: the item plays on meanwhile.
        ASSERT_TRUE(playsEveryFrame(*item, 0, kFramesBeforeTheDamage));
        ASSERT_TRUE(waitForNetwork([&] { return item->errorLog().events.size() >= c.failures; }, 20));
        loop().runUntilIdle();
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay) << "failed before its time";
        // The clock waits for the decoding of what was fetched only: what is there plays out.
        EXPECT_FALSE(mtest::playTo(*player_, *item, 18, 1.0 / kFps, {}, true));
        const auto error = item->error();
        EXPECT_TRUE(error && error->code() == media::MediaError::DecodingFailed &&
                    error->localizedDescription().find(std::string(c.named) + " could not be decoded") !=
                        std::string::npos)
            << (error ? error->description() : "no error");
        // The damage begins about 2 s into the segment at 6 s: what decoded before it played to its end.
        EXPECT_GT(failedAt, kSegmentSeconds + 1.5);
        EXPECT_LT(failedAt, 2 * kSegmentSeconds);
        if (c.pictures) {
            EXPECT_EQ(frameAt, std::lround(failedAt * kFps) - 1) << "the last picture that decoded";
        } else {
            EXPECT_NEAR(heardAt, failedAt, 0.3);
        }
        for (const auto& [segment, times] : c.asked) EXPECT_EQ(servedCount(segment), times) << segment;
        player_.reset();
    }
}

// Pictures that do not decode: the pictures decoded before them play, then the position waits there, the
// buffer empty, while their copy is on its way. The copy from the same variant does not decode either,
// the other variant's does: the title plays on from that variant, every picture once, and what the first
// one had fetched after the span is asked of the other.
TEST_F(UndecodableSpanTest, ThePositionWaitsForTheCopyWhereTheDecodedPicturesEnd) {
    auto item = open("/held/master.m3u8");
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    int emptied = 0;
    auto empty = item->observePlaybackBufferEmpty([&emptied](bool isEmpty) { emptied += isEmpty ? 1 : 0; });
    player_->play();
    ASSERT_TRUE(playsEveryFrame(*item, 0, kFramesBeforeTheDamage));
    // The decoder has met the damage meanwhile (it decodes a little ahead): the copy is asked for, and
    // held at the server. The clock runs on past what decoded.
    ASSERT_TRUE(waitForNetwork([&] { return servedCount("a/1") == 2; }, 20));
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

    gate_.letGo();
    ASSERT_TRUE(playsEveryFrame(*item, int(waitedAt * kFps), 20 * kFps));
    EXPECT_EQ(servedCount("a/1"), 2u);
    for (int i = 1; i < kSegments; ++i) EXPECT_EQ(servedCount("b/" + std::to_string(i)), 1u) << i;
    for (const auto& s : served()) {
        if (s != "a/1") {
            EXPECT_EQ(servedCount(s), 1u) << s;
        }
    }
    EXPECT_EQ(playedBitrates(*item), (std::vector<double>{300000, 200000}));
    EXPECT_EQ(stalls(*item), 1);
}

// The other variant cuts its segments every 5 s: its copy is the segment that holds the first picture
// that did not decode ([5, 10) s for the damage from about 8 s in [6, 12) s), and its segments go on from
// there. Every picture plays once.
TEST_F(UndecodableSpanTest, TheOtherVariantsCopyNeedNotBeCutWhereTheSpanIs) {
    auto item = open("/uneven/master.m3u8");
    ASSERT_TRUE(playsEveryFrame(*item, 0, 23 * kFps));
    EXPECT_EQ(servedCount("a/1"), 2u);
    EXPECT_EQ(servedCount("b/0"), 0u);
    for (int i = 1; i < int(kFiveSecondCuts.size()); ++i)
        EXPECT_EQ(servedCount("b/" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(playedBitrates(*item), (std::vector<double>{300000, 200000}));
    EXPECT_LE(stalls(*item), 1);
    EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
}

// The first variant has failed a span (a segment it refused) and rests when the decoder finds that an
// earlier segment of it, fetched before, does not decode: that span is not asked of the resting variant
// again, but of the other one at once, and the title plays on from there.
TEST_F(UndecodableSpanTest, ASpanOfAVariantThatRestsIsTakenFromAnotherAtOnce) {
    auto item = open("/rest/master.m3u8");
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    // The buffer fills ahead while the clock stands: a/3 refused its three times, then taken from b.
    ASSERT_TRUE(waitForNetwork([&] { return servedCount("b/3") == 1; }, 20));
    ASSERT_TRUE(playsEveryFrame(*item, 0, 23 * kFps));
    EXPECT_EQ(servedCount("a/1"), 1u) << "never asked of the variant that rests";
    EXPECT_EQ(servedCount("a/3"), std::size_t(media::PlayerItem::kSegmentAttempts));
    EXPECT_EQ(servedCount("b/1"), 1u);
    EXPECT_EQ(servedCount("b/2"), 1u);
    EXPECT_EQ(playedBitrates(*item), (std::vector<double>{300000, 200000}));
    EXPECT_LE(stalls(*item), 1);
}

// The copy's transfer gets the tries any segment gets: cut short or refused once, it is asked for again
// and its copy from the same variant plays (and what that variant fetched after the span stays); refused
// every time, the span is taken from the other variant; cut short every time (the network is down), the
// item fails at once.
TEST_F(UndecodableSpanTest, TheCopyIsAskedForAgainAfterATransferThatFailed) {
    const auto tries = std::size_t(media::PlayerItem::kSegmentAttempts);
    struct Case {
        const char* kind;
        std::size_t askedA, askedB;  // a/1 and b/1
        bool plays;
    };
    for (const Case& c : {Case{"lost", 3, 0, true}, Case{"refused", 3, 0, true},
                          Case{"refusedalways", 1 + tries, 1, true}, Case{"down", 1 + tries, 0, false}}) {
        SCOPED_TRACE(c.kind);
        forgetServed();
        auto item = open(std::string("/hiccup/") + c.kind + "/master.m3u8");
        if (c.plays) {
            EXPECT_TRUE(playsEveryFrame(*item, 0, 20 * kFps));
            EXPECT_EQ(playedBitrates(*item),
                      c.askedB ? (std::vector<double>{300000, 200000}) : std::vector<double>{300000});
            for (const auto& s : served()) {
                if (s != "a/1") {
                    EXPECT_EQ(servedCount(s), 1u) << s;
                }
            }
        } else {
            EXPECT_FALSE(playTo(*item, 20));
            const auto error = item->error();
            EXPECT_TRUE(error && error->code() == media::MediaError::SegmentUnavailable &&
                        error->underlyingError() &&
                        error->underlyingError()->code() == fnd::URLError::NetworkConnectionLost)
                << (error ? error->description() : "no error");
        }
        EXPECT_EQ(servedCount("a/1"), c.askedA);
        EXPECT_EQ(servedCount("b/1"), c.askedB);
        player_.reset();
    }
}

// A seek while the other variant's copy is on its way: the item plays at the target, the copy that comes
// late is not taken, and the span played again is asked of the other variant (the first one rests).
TEST_F(UndecodableSpanTest, ASeekWhileTheCopyIsOnItsWayPlaysAtTheTarget) {
    auto item = open("/heldb/master.m3u8");
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    // The decoder meets the damage a little ahead of the position; the clock stands meanwhile (the first
    // variant rests for a minute of it).
    ASSERT_TRUE(playsEveryFrame(*item, 0, kFramesBeforeTheDamage));
    ASSERT_TRUE(waitForNetwork([&] { return servedCount("b/1") == 1; }, 20));
    EXPECT_EQ(servedCount("a/1"), 2u);
    bool finished = false;
    item->seekToTime(media::Time::withSeconds(19, 1), [&finished](bool done) { finished = done; });
    ASSERT_TRUE(waitForNetwork([&] { return finished; }, 20));
    ASSERT_TRUE(playsEveryFrame(*item, 19 * kFps, 20 * kFps));
    gate_.letGo();
    ASSERT_TRUE(playsEveryFrame(*item, 20 * kFps, 23 * kFps));
    finished = false;
    item->seekToTime(media::Time::withSeconds(6, 1), [&finished](bool done) { finished = done; });
    ASSERT_TRUE(waitForNetwork([&] { return finished; }, 20));
    ASSERT_TRUE(playsEveryFrame(*item, 6 * kFps, 13 * kFps));
    EXPECT_EQ(servedCount("a/1"), 2u);
    EXPECT_EQ(servedCount("b/1"), 2u);
    EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
}

// A segment answered with what the transport refuses, though no HTTP status says so (a redirect to plain
// http, a content encoding that does not decode, a body over the limit), is the server's refusal: after
// its tries its span comes from the other variant, and the title plays on.
TEST_F(UndecodableSpanTest, RepliesRefusedWithoutAStatusAreTheServersRefusal) {
    // The body limit is the process's: set for this test alone.
    struct Limit {
        std::size_t was = net::Transport::shared().maxBodySize();
        Limit() { net::Transport::shared().setMaxBodySize(kLimit); }
        ~Limit() { net::Transport::shared().setMaxBodySize(was); }
    } limit;
    struct Case {
        const char* kind;
        int code;
    };
    for (const Case& c : {Case{"http", net::kErrorAppTransportSecurityRequiresSecureConnection},
                          Case{"encoding", fnd::URLError::CannotDecodeContentData},
                          Case{"large", fnd::URLError::DataLengthExceedsMaximum}}) {
        SCOPED_TRACE(c.kind);
        forgetServed();
        auto item = open(std::string("/refused/") + c.kind + "/master.m3u8");
        EXPECT_TRUE(playsEveryFrame(*item, 0, 14 * kFps));
        EXPECT_EQ(servedCount("a/1"), std::size_t(media::PlayerItem::kSegmentAttempts));
        EXPECT_EQ(servedCount("b/1"), 1u);
        const auto errors = item->errorLog().events;
        EXPECT_EQ(errors.size(), std::size_t(media::PlayerItem::kSegmentAttempts))
            << item->errorLog().description();
        for (const auto& e : errors) {
            if (e.errorComment.starts_with("segment request failed")) {
                EXPECT_EQ(e.errorStatusCode, c.code) << e.errorComment;
            }
        }
        player_.reset();
    }
}

// While the copy of a sound span that did not decode is on its way, or another rendition's playlist (the
// copy's source, or the stand-in for a segment that came damaged), the user seeks, takes the item from its
// player or chooses another sound. The transfer ends there and then (an answer to it could only be stale),
// and what plays after is what the user expects: the chosen sound at the seek's target; given back, the
// title's sound through the span again, its copy asked for anew; the other sound once chosen.
TEST_F(UndecodableSpanTest, ASeekADetachOrAnotherSoundEndsTheSoundSpansTransferUnderWay) {
    enum class Event { Seek, Detach, English };
    struct Case {
        const char* prefix;  // the reply held: the copy (sv2/1), or the reserve's playlist
        Event event;
        std::size_t reserveAsked;  // sv2/1, the reserve's copy of the span, by the event's time
        double heard;              // the pitch after the event
    };
    for (const Case& c :
         {Case{"/heldcopy", Event::Seek, 1, kSwedishHz}, Case{"/heldcopy", Event::Detach, 1, kSwedishHz},
          Case{"/heldcopy", Event::English, 1, kEnglishHz}, Case{"/heldlist", Event::Seek, 0, kSwedishHz},
          Case{"/heldlist", Event::Detach, 0, kSwedishHz}, Case{"/heldlist", Event::English, 0, kEnglishHz},
          Case{"/heldalternate", Event::Seek, 0, kSwedishHz},
          Case{"/heldalternate", Event::Detach, 0, kSwedishHz},
          Case{"/heldalternate", Event::English, 0, kEnglishHz}}) {
        SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(int(c.event)));
        forgetServed();
        lingeringReply_.forget();
        auto item = open(std::string(c.prefix) + "/master.m3u8");
        ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        // A segment that comes damaged is met as it comes, before playback: the reserve's playlist is asked
        // for at once. Sound that does not decode is met by the decoder, a little ahead of the position,
        // which then waits where the decoded sound ends while the copy, and the playlist first, is held.
        if (std::string(c.prefix) == "/heldalternate")
            ASSERT_TRUE(waitForNetwork([&] { return lingeringReply_.held() > 0; }, 20));
        else
            mtest::playTo(
                *player_, *item, 12, 1.0 / kFps, [&] { return lingeringReply_.held() > 0; }, true);
        ASSERT_TRUE(lingeringReply_.held() > 0) << item->currentTime().seconds();
        ASSERT_LT(item->currentTime().seconds(), 8.1);
        if (c.event == Event::Seek) {
            bool finished = false;
            item->seekToTime(media::Time::withSeconds(15, 1), [&finished](bool done) { finished = done; });
            ASSERT_TRUE(waitForNetwork([&] { return finished; }, 20));
        } else if (c.event == Event::Detach) {
            player_->replaceCurrentItemWithPlayerItem(nullptr);
        } else {
            ASSERT_TRUE(mtest::chooseSound(*item, "en"));
        }
        EXPECT_TRUE(mtest::letGoAfterTheCancels(lingeringReply_, port_, 20 * kRealTimeScale));
        ASSERT_TRUE(waitForNetwork([&] { return lingeringReply_.clientLeft().has_value(); }, 20));
        EXPECT_TRUE(*lingeringReply_.clientLeft()) << "the transfer went on" << [&] {
            std::string o;
            for (auto& x : served()) o += " " + x;
            return o + " pos " + std::to_string(item->currentTime().seconds());
        }();
        if (c.event == Event::Detach) player_->replaceCurrentItemWithPlayerItem(item);
        // Inside the span (or past the target), and on to the title's last segment: to the middle of a
        // frame, whose picture shows.
        for (const int frame : {c.event == Event::Seek ? 170 : 115, 190}) {
            ASSERT_TRUE(playTo(*item, (frame + 0.5) / kFps))
                << frame << " " << (item->error() ? item->error()->description() : "");
            EXPECT_EQ(shownFrame(*item), frame);
            EXPECT_NEAR(mtest::heardPitch(*item), c.heard, 10) << frame;
        }
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        // Given back, the span is met again and its copy asked for anew; else nothing comes of the transfer.
        if (c.event == Event::Detach) {
            EXPECT_GT(servedCount("sv2/1"), c.reserveAsked);
        } else {
            EXPECT_EQ(servedCount("sv2/1"), c.reserveAsked);
        }
        for (const auto& s : served()) {
            EXPECT_TRUE(s == "sv2/1" || !s.starts_with("sv2/")) << s;
            EXPECT_TRUE(c.event == Event::English || !s.starts_with("en/")) << s;
        }
        player_.reset();
    }
}

// While the playlist of the sound just chosen is on its way, another choice or the item going away ends its
// transfer, and the sound chosen last plays; a seek or a detach does not (the choice stands), and the
// chosen sound plays from the target, or once the item is given back.
TEST_F(UndecodableSpanTest, TheChosenSoundsPlaylistOnItsWayEndsWithAnotherChoiceOrTheItem) {
    enum class Event { Seek, Detach, Swedish, Gone };
    struct Case {
        Event event;
        bool ends;
        double heard;
    };
    for (const Case& c : {Case{Event::Seek, false, kEnglishHz}, Case{Event::Detach, false, kEnglishHz},
                          Case{Event::Swedish, true, kSwedishHz}, Case{Event::Gone, true, 0}}) {
        SCOPED_TRACE(int(c.event));
        lingeringReply_.forget();
        auto item = open("/heldenglish/master.m3u8");
        ASSERT_TRUE(playTo(*item, 1));
        auto audible =
            item->asset()->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
        ASSERT_TRUE(audible);
        ASSERT_TRUE(mtest::chooseSound(*item, "en"));
        ASSERT_TRUE(waitForNetwork([&] { return lingeringReply_.held() > 0; }, 20));
        if (c.event == Event::Seek) {
            bool finished = false;
            item->seekToTime(media::Time::withSeconds(3, 1), [&finished](bool done) { finished = done; });
            ASSERT_TRUE(waitForNetwork([&] { return finished; }, 20));
        } else if (c.event == Event::Detach) {
            player_->replaceCurrentItemWithPlayerItem(nullptr);
        } else if (c.event == Event::Swedish) {
            item->selectMediaOption(audible->defaultOption(), audible);
        } else {
            player_.reset();
            item.reset();
        }
        EXPECT_TRUE(mtest::letGoAfterTheCancels(lingeringReply_, port_, 20 * kRealTimeScale));
        ASSERT_TRUE(waitForNetwork([&] { return lingeringReply_.clientLeft().has_value(); }, 20));
        EXPECT_EQ(*lingeringReply_.clientLeft(), c.ends);
        if (!item) continue;
        if (c.event == Event::Detach) player_->replaceCurrentItemWithPlayerItem(item);
        ASSERT_TRUE(playTo(*item, 4.5)) << (item->error() ? item->error()->description() : "");
        EXPECT_NEAR(mtest::heardPitch(*item), c.heard, 10);
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        player_.reset();
    }
}

}  // namespace
}  // namespace undecodable_span
