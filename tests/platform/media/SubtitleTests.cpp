// The chosen subtitles of a title from a small plain-HTTP server on loopback, on the manual clock: the
// player layer offers the cues in force at the position (through play, a seek and a pause) and says
// when what it shows changes; a subtitle file that is not WebVTT shows nothing and is logged once;
// none chosen, none shown. A bad cue or a bad segment costs its own cues only, and the timestamp map
// places cues on the video's clock across its wrap and a discontinuity, in segments on either side of
// the wrap as their pictures are (a segment without one has the default map).
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EncodedStreams.h"
#include "MediaTestSupport.h"
#include "TestServerSupport.h"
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
// A first frame whose 90-kHz timestamp is half a second before the 33-bit clock wraps.
constexpr int kBeforeWrap = int((std::int64_t(1) << 33) / (90000 / kSubtitleFps)) - 5;
constexpr std::int64_t kClockTurn = std::int64_t(1) << 33;
constexpr int kNearWrapFps = 2;
constexpr int kNearWrapSegmentSeconds = 6;

class SubtitleTest : public vtest::Fixture {
  protected:
    SubtitleTest() : Fixture(vtest::Queues::Threaded) {}

    void SetUp() override {
        Fixture::SetUp();
        laterOnes_.letGo();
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
                 "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Damaged\",LANGUAGE=\"fi\","
                 "AUTOSELECT=YES,URI=\"fi/index.m3u8\"\n"
                 "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Held\",LANGUAGE=\"de\","
                 "AUTOSELECT=YES,URI=\"de/index.m3u8\"\n"
                 "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Flaky\",LANGUAGE=\"da\","
                 "AUTOSELECT=YES,URI=\"da/index.m3u8\"\n"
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
        serveDamagedSubtitles(text);
        // Two segments of 6 s; the first is held until the test lets it go.
        http_.Get("/de/index.m3u8",
                  text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg0.vtt\n#EXTINF:6,\n"
                       "seg1.vtt\n#EXT-X-ENDLIST\n",
                       "application/x-mpegURL"));
        http_.Get("/de/seg0.vtt",
                  [this](const httplib::Request&, httplib::Response& res) {  // the test outlives it
                      heldSegment_.hold();
                      res.set_content("WEBVTT\n\n00:01.000 --> 00:02.000\nEarly\n", "text/vtt");
                  });
        http_.Get("/de/seg1.vtt", text("WEBVTT\n\n00:07.000 --> 00:08.000\nLater\n", "text/vtt"));
        serveSubtitlesOverTheWrap(text);
        serveSubtitlesNearTheWrap(text);
        serveSubtitlesWithoutAMap(text);
        serveACueInTwoSegments(text);
        serveFlakyAndLingeringSubtitles(text);
        http_.set_keep_alive_max_count(1);  // stop() need not wait for idle connections
        port_ = http_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { http_.listen_after_bind(); });

        open("/master.m3u8");
    }
    void open(const std::string& master) {
        display_.reset();
        auto asset = media::URLAsset::create("http://127.0.0.1:" + std::to_string(port_) + master);
        item_ = media::PlayerItem::create(asset);
        player_ = media::Player::create(item_);
        layer_ = media::PlayerLayer::create(player_);
        display_ = layer_->observeDisplay([this] { ++displays_; });  // capture: the test outlives it
        ASSERT_TRUE(
            loop().runUntil([&] { return item_->status() == media::PlayerItemStatus::ReadyToPlay; }, 20));
        asset_ = asset;
    }
    using Serve = std::function<std::function<void(const httplib::Request&, httplib::Response&)>(
        std::string, std::string)>;
    // Four segments of 3 s: a cue whose timing is SRT's and a text line holding an arrow in the first,
    // then one that is not there, one that is not WebVTT, and one whose header has no blank line after it.
    void serveDamagedSubtitles(const Serve& text) {
        std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:3\n";
        for (int i = 0; i < 4; ++i) playlist += "#EXTINF:3,\nseg" + std::to_string(i) + ".vtt\n";
        http_.Get("/fi/index.m3u8", text(playlist + "#EXT-X-ENDLIST\n", "application/x-mpegURL"));
        http_.Get("/fi/seg0.vtt",
                  text("WEBVTT\n\n00:00.500 --> 00:01.500\nA\n\n00:01,500 --> 00:02.000\nSRT\n\n"
                       "00:02.000 --> 00:02.900\nB\nLeft --> right\n",
                       "text/vtt"));
        http_.Get("/fi/seg2.vtt", text("<html>not subtitles</html>", "text/vtt"));
        http_.Get("/fi/seg3.vtt", text("WEBVTT\n00:09.500 --> 00:10.500\nC\n", "text/vtt"));
    }
    // A stream whose clock wraps half a second in, and starts again at 10 s after a discontinuity at 8 s;
    // its subtitles' maps give each segment's first timestamp, on the clock as the segment has it, and
    // each cue's time from the segment's start.
    void serveSubtitlesOverTheWrap(const Serve& text) {
        http_.Get(
            "/wrap/master.m3u8",
            text("#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
                 "URI=\"subs/index.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=300000,SUBTITLES=\"subs\"\n"
                 "v/index.m3u8\n",
                 "application/x-mpegURL"));
        const std::string segments =
            "#EXTINF:4,\nseg0.X\n#EXTINF:4,\nseg1.X\n#EXT-X-DISCONTINUITY\n#EXTINF:4,\nseg2.X\n";
        auto playlist = [&segments](const std::string& extension) {
            std::string list = segments;
            for (std::size_t at; (at = list.find(".X")) != std::string::npos;) list.replace(at, 2, extension);
            return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n" + list + "#EXT-X-ENDLIST\n";
        };
        http_.Get("/wrap/v/index.m3u8", text(playlist(".ts"), "application/x-mpegURL"));
        http_.Get("/wrap/subs/index.m3u8", text(playlist(".vtt"), "application/x-mpegURL"));
        static const std::vector<std::string> video = [] {
            constexpr int kFrames = 4 * kSubtitleFps;
            mtest::VideoSpec before, after;
            before.fps = after.fps = kSubtitleFps;
            before.timestampShift = kBeforeWrap;
            after.timestampShift = 100 - 2 * kFrames;  // frame 80 at 10 s
            return std::vector<std::string>{mtest::encodeVideoSegment(before, 0, kFrames),
                                            mtest::encodeVideoSegment(before, kFrames, kFrames),
                                            mtest::encodeVideoSegment(after, 2 * kFrames, kFrames)};
        }();
        for (int i = 0; i < 3; ++i)
            http_.Get("/wrap/v/seg" + std::to_string(i) + ".ts", text(video[std::size_t(i)], "video/mp2t"));
        const std::int64_t first = std::int64_t(kBeforeWrap) * (90000 / kSubtitleFps);
        const std::int64_t wrapped = first + 4 * 90000 - (std::int64_t(1) << 33);
        const std::pair<std::int64_t, const char*> files[] = {
            {first, "00:01.000 --> 00:02.000\nOne\n\n00:02.500 --> 00:03.500\nTwo\n"},
            {wrapped, "00:01.000 --> 00:02.000\nThree\n"},
            {900000, "00:01.000 --> 00:02.000\nFour\n"},
        };
        for (int i = 0; i < 3; ++i)
            http_.Get("/wrap/subs/seg" + std::to_string(i) + ".vtt",
                      text("WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:" + std::to_string(files[i].first) +
                               ",LOCAL:00:00:00.000\n\n" + files[i].second,
                           "text/vtt"));
    }
    // Twelve segments of 6 s at 2 frames a second, the first 61 s before the clock wraps: the second
    // starts within the last minute before the wrap, and the wrap falls 1 s into the eleventh. Each
    // subtitle segment's map gives its segment's first timestamp; the eleventh's cue is after the wrap.
    void serveSubtitlesNearTheWrap(const Serve& text) {
        constexpr int kSegments = 12;
        constexpr std::int64_t first = kClockTurn - 61 * 90000;
        http_.Get(
            "/nearwrap/master.m3u8",
            text("#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
                 "URI=\"subs/index.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=300000,SUBTITLES=\"subs\"\n"
                 "v/index.m3u8\n",
                 "application/x-mpegURL"));
        http_.Get("/nearwrap/v/index.m3u8",
                  text(mtest::mediaPlaylist(kSegments, kNearWrapSegmentSeconds), "application/x-mpegURL"));
        std::string subtitles = mtest::mediaPlaylist(kSegments, kNearWrapSegmentSeconds);
        for (std::size_t at; (at = subtitles.find(".ts")) != std::string::npos;)
            subtitles.replace(at, 3, ".vtt");
        http_.Get("/nearwrap/subs/index.m3u8", text(subtitles, "application/x-mpegURL"));
        static const std::vector<std::string> video = [] {
            constexpr int kFrames = kNearWrapSegmentSeconds * kNearWrapFps;
            mtest::VideoSpec spec;
            spec.fps = kNearWrapFps;
            spec.clockTicks = first;
            std::vector<std::string> segments;
            for (int i = 0; i < kSegments; ++i)
                segments.push_back(mtest::encodeVideoSegment(spec, i * kFrames, kFrames));
            return segments;
        }();
        for (int i = 0; i < kSegments; ++i) {
            http_.Get("/nearwrap/v/seg" + std::to_string(i) + ".ts",
                      text(video[std::size_t(i)], "video/mp2t"));
            std::string cues;
            if (i == 1) cues = "\n00:01.000 --> 00:02.000\nOne\n";
            if (i == 10) cues = "\n00:02.000 --> 00:03.000\nTwo\n";
            if (i == 11) cues = "\n00:01.000 --> 00:02.000\nThree\n";
            const std::int64_t mpegts =
                (first + std::int64_t(i) * kNearWrapSegmentSeconds * 90000) % kClockTurn;
            http_.Get("/nearwrap/subs/seg" + std::to_string(i) + ".vtt",
                      text("WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:" + std::to_string(mpegts) +
                               ",LOCAL:00:00:00.000\n" + cues,
                           "text/vtt"));
        }
    }
    // A stream whose clock starts at 1.4 s, as FFmpeg's muxer starts it, with subtitles whose cue times
    // are on that clock: the first segment's header has no timestamp map, the second's one that does not
    // parse.
    void serveSubtitlesWithoutAMap(const Serve& text) {
        http_.Get(
            "/shifted/master.m3u8",
            text("#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
                 "URI=\"subs/index.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=300000,SUBTITLES=\"subs\"\n"
                 "v/index.m3u8\n",
                 "application/x-mpegURL"));
        http_.Get("/shifted/v/index.m3u8",
                  text(mtest::mediaPlaylist(2, kSubtitleSegmentSeconds), "application/x-mpegURL"));
        std::string subtitles = mtest::mediaPlaylist(2, kSubtitleSegmentSeconds);
        for (std::size_t at; (at = subtitles.find(".ts")) != std::string::npos;)
            subtitles.replace(at, 3, ".vtt");
        http_.Get("/shifted/subs/index.m3u8", text(subtitles, "application/x-mpegURL"));
        static const std::vector<std::string> video = [] {
            constexpr int kFrames = kSubtitleSegmentSeconds * kSubtitleFps;
            mtest::VideoSpec spec;
            spec.fps = kSubtitleFps;
            spec.timestampShift = 14;  // 1.4 s
            return std::vector<std::string>{mtest::encodeVideoSegment(spec, 0, kFrames),
                                            mtest::encodeVideoSegment(spec, kFrames, kFrames)};
        }();
        for (int i = 0; i < 2; ++i)
            http_.Get("/shifted/v/seg" + std::to_string(i) + ".ts",
                      text(video[std::size_t(i)], "video/mp2t"));
        http_.Get("/shifted/subs/seg0.vtt", text("WEBVTT\n\n00:02.400 --> 00:03.400\nOne\n", "text/vtt"));
        http_.Get(
            "/shifted/subs/seg1.vtt",
            text("WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:abc,LOCAL:00:00:00.000\n\n00:08.400 --> 00:09.400\nTwo\n",
                 "text/vtt"));
    }
    // A cue from 5 s to 7 s in both 6-s segments of the pictures at /v (whose clock starts at 0), the
    // second segment's map `ticks` of the 90-kHz clock off the first's (90 ticks: a millisecond), in
    // /split/<ticks>/ and with another text in the second segment in /split/other/. The second segment also
    // has a cue of its own.
    void serveACueInTwoSegments(const Serve& text) {
        for (const std::string name : {"0", "1", "90", "91", "other"}) {
            const std::string folder = "/split/" + name;
            http_.Get(folder + "/master.m3u8",
                      text("#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\","
                           "LANGUAGE=\"en\",URI=\"subs.m3u8\"\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=300000,SUBTITLES=\"subs\"\n/v/index.m3u8\n",
                           "application/x-mpegURL"));
            std::string subtitles = mtest::mediaPlaylist(2, kSubtitleSegmentSeconds);
            for (std::size_t at; (at = subtitles.find(".ts")) != std::string::npos;)
                subtitles.replace(at, 3, ".vtt");
            http_.Get(folder + "/subs.m3u8", text(subtitles, "application/x-mpegURL"));
            const int ticks = name == "other" ? 0 : std::stoi(name);
            http_.Get(folder + "/seg0.vtt", text("WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n"
                                                 "00:05.000 --> 00:07.000\nBoth\n",
                                                 "text/vtt"));
            http_.Get(folder + "/seg1.vtt",
                      text("WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:" + std::to_string(540000 + ticks) +
                               ",LOCAL:00:00:06.000\n\n00:05.000 --> 00:07.000\n" +
                               (name == "other" ? "Other" : "Both") + "\n\n00:09.000 --> 00:10.000\nLater\n",
                           "text/vtt"));
        }
    }

    // Danish: two 6-s segments, the second refused (503) as many times as flakyLeft_ says, the manual
    // clock noted at each request of it. /linger: English subtitles whose one segment, the first time it
    // is asked for, sends its head and first line, then waits for the test and notes whether the client is
    // still there; /lingerlist: the same for the subtitles' playlist, at its request lingerOn_ (the first
    // unless a test says otherwise), its other requests answered whole at once (noted in answered_).
    void serveFlakyAndLingeringSubtitles(const Serve& text) {
        http_.Get("/da/index.m3u8",
                  text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg0.vtt\n#EXTINF:6,\nseg1.vtt\n"
                       "#EXT-X-ENDLIST\n",
                       "application/x-mpegURL"));
        http_.Get("/da/seg0.vtt", text("WEBVTT\n\n00:01.000 --> 00:02.000\nFørste\n", "text/vtt"));
        http_.Get("/da/seg1.vtt", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(heldMutex_);
                flakyAsked_.push_back(clock().now());
                if (flakyLeft_ > 0) {
                    --flakyLeft_;
                    res.status = 503;
                }
            }
            announce();
            if (res.status != 503) res.set_content("WEBVTT\n\n00:07.000 --> 00:08.000\nAnden\n", "text/vtt");
        });
        const std::string subtitles =
            "#EXTM3U\n#EXT-X-TARGETDURATION:12\n#EXTINF:12,\nseg0.vtt\n#EXT-X-ENDLIST\n";
        const std::string cue = "WEBVTT\n\n00:01.000 --> 00:02.000\nLingering\n";
        for (const std::string folder : {"/linger", "/lingerlist"}) {
            http_.Get(
                folder + "/master.m3u8",
                text("#EXTM3U\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Main\",LANGUAGE=\"sv\",DEFAULT=YES,"
                     "AUTOSELECT=YES\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Gone\",LANGUAGE=\"de\","
                     "URI=\"gone/index.m3u8\"\n"
                     "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
                     "URI=\"subs.m3u8\"\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"aud\",SUBTITLES=\"subs\"\n/v/index.m3u8\n",
                     "application/x-mpegURL"));
            const bool list = folder == "/lingerlist";
            http_.Get(folder + "/subs.m3u8",
                      [this, list, subtitles](const httplib::Request&, httplib::Response& res) {
                          if (!list) return res.set_content(subtitles, "application/x-mpegURL");
                          if (!lingeringReply_.lingers())
                              return answerWhole(res, subtitles, "application/x-mpegURL");
                          lingeringReply_.answer(res, subtitles, "application/x-mpegURL");
                      });
            http_.Get(folder + "/seg0.vtt",
                      [this, list, cue](const httplib::Request&, httplib::Response& res) {
                          if (list) return res.set_content(cue, "text/vtt");
                          if (!lingeringReply_.lingers()) {
                              laterOnes_.hold();
                              return res.set_content(cue, "text/vtt");
                          }
                          lingeringReply_.answer(res, cue, "text/vtt");
                      });
        }
    }
    // Sends `body` whole, then notes that its last byte has gone (answered_) and tells a test waiting for
    // that without running the loop.
    void answerWhole(httplib::Response& res, const std::string& body, const char* type) {
        res.set_content_provider(
            body.size(), type, [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (!sink.write(body.data() + offset, length)) return false;
                if (offset + length == body.size()) {
                    std::lock_guard lock(heldMutex_);
                    ++answered_;
                }
                heldChanged_.notify_all();
                return true;
            });
    }
    // Waits, without running the loop, until the server has sent `n` whole answers at /lingerlist: what the
    // client hands to the loop meanwhile waits there.
    bool answeredWithoutTheLoop(int n) {
        std::unique_lock lock(heldMutex_);
        return heldChanged_.wait_for(lock, std::chrono::seconds(20), [this, n] { return answered_ >= n; });
    }
    // The server's threads tell the loop that what a test waits for may have changed.
    static void announce() {
        fnd::RunLoop::main().post([] {});
    }

    // From now on, request `lingerOn` of a lingering reply lingers, counted from here.
    void forgetLingering(int lingerOn = 1) {
        {
            std::lock_guard lock(heldMutex_);
            answered_ = 0;
        }
        lingeringReply_.forget(lingerOn);
    }
    // Lets the lingering reply go; whether its client had left, once its writer says (none if it does not).
    std::optional<bool> letTheLingeringReplyGo() {
        lingeringReply_.letGo();
        waitFor([&] { return lingeringReply_.clientLeft().has_value(); });
        return lingeringReply_.clientLeft();
    }

    void TearDown() override {
        lingeringReply_.letGo();
        heldSegment_.letGo();
        laterOnes_.letGo();
        display_.reset();
        layer_.reset();
        player_.reset();
        item_.reset();
        http_.stop();
        if (thread_.joinable()) thread_.join();
        Fixture::TearDown();
    }

    std::string shownAt(double seconds) {
        if (!playTo(seconds)) return "(did not play to " + std::to_string(seconds) + ")";
        return shown();
    }
    void choose(const std::string& language) {
        auto group = asset_->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
        ASSERT_TRUE(group);
        media::MediaSelectionOptionPtr chosen;
        for (const auto& option : group->options())
            if (option->extendedLanguageTag() == language) chosen = option;
        item_->selectMediaOption(chosen, group);
    }
    // What the server's threads change, they announce on the loop (announce()); the rest comes as the
    // item's completions do.
    bool waitFor(const std::function<bool()>& predicate) { return waitForNetwork(predicate, 20); }
    std::string shown() {
        std::string text;
        for (const auto& caption : layer_->currentCaptions()) text += caption.plainText();
        return text;
    }
    bool playTo(double seconds) { return mtest::playTo(*player_, *item_, seconds, 1.0 / kSubtitleFps); }

    std::mutex heldMutex_;
    std::condition_variable heldChanged_;
    mtest::HeldReply heldSegment_;  // /de's first segment
    int flakyLeft_ = 0;
    std::vector<double> flakyAsked_;  // the manual clock at each request of the Danish second segment
    // The first request of /linger's segment, or request lingerOn of /lingerlist's playlist: blank lines
    // while it lingers.
    mtest::LingeringReply lingeringReply_{std::string(64u << 10, '\n'), 16u << 20};
    int answered_ = 0;  // the other requests of /lingerlist's playlist answered whole
    // The later requests of /linger's segment, let through unless a test holds them.
    mtest::HeldReply laterOnes_;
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

// The cues of a file around a bad one, and of the segments around bad ones, all show.
TEST_F(SubtitleTest, ABadCueOrABadSegmentCostsItsOwnCuesOnly) {
    choose("fi");
    ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == 3; }));
    // The segment that is not there is asked for again a second later, and two seconds after that: three
    // times, as a picture's segment is (the one after it read while it waited for its next try); each
    // miss and the file that is not WebVTT are in the error log.
    for (const std::size_t logged : {3u, 4u}) {
        advance(logged == 3 ? 1.0 : 2.0);
        ASSERT_TRUE(waitFor([&] { return item_->errorLog().events.size() == logged; }));
    }
    std::vector<std::string> comments;
    for (const auto& event : item_->errorLog().events) comments.push_back(event.errorComment.substr(0, 27));
    EXPECT_EQ(comments,
              (std::vector<std::string>{"subtitle segment: HTTP stat", "subtitle file is not WebVTT",
                                        "subtitle segment: HTTP stat", "subtitle segment: HTTP stat"}));
    struct Case {
        double at;
        const char* text;
    };
    for (const Case& c :
         {Case{1.0, "A"}, Case{1.7, ""}, Case{2.5, "B"}, Case{4.5, ""}, Case{7.5, ""}, Case{10.0, "C"}}) {
        EXPECT_EQ(shownAt(c.at), c.text) << c.at;
        // Playback reaching the segment asked for it again. Its answer is awaited there: the manual
        // clock could otherwise carry the position past the segment before the answer comes, and a
        // segment the position has left is not waited for.
        if (c.at == 4.5) {
            EXPECT_TRUE(waitFor([&] { return item_->errorLog().events.size() > 4; }));
        }
    }
    EXPECT_EQ(item_->status(), media::PlayerItemStatus::ReadyToPlay);
}

// A seek does not wait for a subtitle segment it left behind: the one at the new position is asked for
// at once, and the one left is asked for again when the position comes back to it.
TEST_F(SubtitleTest, ASeekDoesNotWaitForASubtitleSegmentItLeftBehind) {
    choose("de");
    ASSERT_TRUE(waitFor([&] { return heldSegment_.held() == 1; }));
    bool finished = false;
    item_->seekToTime(media::Time::withSeconds(7, 10), [&finished](bool done) { finished = done; });
    ASSERT_TRUE(waitFor([&] { return finished && item_->subtitleCues().size() == 1; }));
    EXPECT_EQ(shownAt(7.5), "Later");
    heldSegment_.letGo();
    item_->seekToTime(media::Time::withSeconds(1, 10), [&finished](bool done) { finished = done; });
    ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == 2; }));
    EXPECT_EQ(heldSegment_.held(), 2);
    EXPECT_EQ(shownAt(1.5), "Early");
}

// A cue that spans two segments is in both, each copy placed through its own segment's map: copies whose
// times agree within a millisecond (a map's own resolution) are one cue, shown once; further apart, or
// with another text, they are two.
TEST_F(SubtitleTest, ACueRepeatedInTwoSegmentsIsShownOnceWhenItsCopiesAgreeWithinAMillisecond) {
    struct Case {
        const char* folder;
        std::vector<std::string> shown;  // at 6 s, where both copies are in force
    };
    for (const Case& c : {Case{"/split/0", {"Both"}}, Case{"/split/1", {"Both"}}, Case{"/split/90", {"Both"}},
                          Case{"/split/91", {"Both", "Both"}}, Case{"/split/other", {"Both", "Other"}}}) {
        SCOPED_TRACE(c.folder);
        open(std::string(c.folder) + "/master.m3u8");
        choose("en");
        // Both segments are read once the second one's own cue is there.
        auto later = [&] {
            for (const auto& cue : item_->subtitleCues())
                if (cue.text == "Later") return true;
            return false;
        };
        ASSERT_TRUE(waitFor(later));
        std::vector<std::string> shown;
        for (const auto& cue : item_->subtitleCuesAtTime(6.0)) shown.push_back(cue.text);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(item_->subtitleCues().size(), c.shown.size() + 1);
        ASSERT_TRUE(playTo(6.0));
        EXPECT_EQ(layer_->currentCaptions().size(), c.shown.size());
    }
}

// A subtitle segment that fails is asked for again a second later on the clock, and two seconds after
// that, also while playback is paused; after its three tries it is given up on (the others still show),
// and asked for again when the position comes to it: by a seek to it, or by playback reaching it.
TEST_F(SubtitleTest, AFailedSubtitleSegmentIsAskedForAgainSpacedOutAndWhenThePositionComesToIt) {
    auto asked = [this] {
        std::lock_guard lock(heldMutex_);
        return flakyAsked_;
    };
    for (const bool bySeek : {true, false}) {
        SCOPED_TRACE(bySeek ? "a seek to it" : "playback reaching it");
        open("/master.m3u8");
        {
            std::lock_guard lock(heldMutex_);
            flakyAsked_.clear();
            flakyLeft_ = media::PlayerItem::kSegmentAttempts;
        }
        const double chosenAt = clock().now();
        choose("da");
        auto failures = [&] { return item_->errorLog().events.size(); };
        ASSERT_TRUE(waitFor([&] { return failures() == 1; }));
        // Each try is answered before the clock moves on: the clock of each request is when it was made.
        struct Step {
            double advance;
            std::size_t failed;
        };
        for (const Step& step : {Step{0.5, 1}, Step{0.5, 2}, Step{1.0, 2}, Step{1.0, 3}}) {
            advance(step.advance);
            ASSERT_TRUE(waitFor([&] { return failures() == step.failed; }))
                << item_->errorLog().description();
        }
        advance(30);
        ASSERT_TRUE(waitUntilQuiet());
        const auto times = asked();
        ASSERT_EQ(times.size(), 3u);
        EXPECT_NEAR(times[0] - chosenAt, 0.0, 1e-6);
        EXPECT_NEAR(times[1] - chosenAt, 1.0, 1e-6);
        EXPECT_NEAR(times[2] - chosenAt, 3.0, 1e-6);
        EXPECT_EQ(shownAt(1.5), "Første") << "the other segment shows";

        if (bySeek) {
            bool finished = false;
            item_->seekToTime(media::Time::withSeconds(6.5, 10), [&finished](bool done) { finished = done; });
            ASSERT_TRUE(waitFor([&] { return finished; }));
        } else {
            ASSERT_TRUE(playTo(6.5));
        }
        ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == 2; }));
        EXPECT_EQ(asked().size(), 4u);
        EXPECT_EQ(shownAt(7.5), "Anden");
    }
}

// The chosen subtitles' transfers under way, of their playlist or of a segment, end with the item's use
// of them: the item going away, taken from its player, failing or choosing other subtitles cancels them.
// Given back to a player, the item asks for what it was fetching again.
TEST_F(SubtitleTest, TheSubtitleTransfersEndWhenTheItemGoesAwayIsTakenFromItsPlayerFailsOrChoosesOthers) {
    enum class End { GoesAway, Detached, Fails, ChoosesOthers };
    for (const char* folder : {"/linger", "/lingerlist"}) {
        for (const End end : {End::GoesAway, End::Detached, End::Fails, End::ChoosesOthers}) {
            SCOPED_TRACE(std::string(folder) + " " + std::to_string(int(end)));
            forgetLingering();
            open(std::string(folder) + "/master.m3u8");
            choose("en");
            ASSERT_TRUE(waitFor([&] { return lingeringReply_.held() > 0; }));
            if (end == End::GoesAway) {
                display_.reset();
                layer_.reset();
                player_.reset();
                item_.reset();
            } else if (end == End::Detached) {
                player_->replaceCurrentItemWithPlayerItem(nullptr);
            } else if (end == End::Fails) {
                ASSERT_TRUE(mtest::chooseSound(*item_, "de"));
                ASSERT_TRUE(waitFor([&] { return item_->status() == media::PlayerItemStatus::Failed; }));
            } else {
                item_->selectMediaOption(nullptr, asset_->mediaSelectionGroupForMediaCharacteristic(
                                                      media::kMediaCharacteristicLegible));
            }
            loop().runUntilIdle();
            const auto clientLeft = letTheLingeringReplyGo();
            ASSERT_TRUE(clientLeft.has_value());
            EXPECT_TRUE(*clientLeft);
            if (end == End::Detached) {
                EXPECT_TRUE(item_->subtitleCues().empty());
                player_->replaceCurrentItemWithPlayerItem(item_);
                EXPECT_TRUE(waitFor(
                    [&] { return lingeringReply_.asked() == 2 && item_->subtitleCues().size() == 1; }));
            }
        }
    }
}

// Taken from its player and given back in one turn while a subtitle segment is on its way: the segment
// is asked for once more and the first transfer ends. The first one's late answer (cancelled) is not
// taken for the second's, which stays under way and brings the cues: the segment is not asked for a third
// time, and no transfer is left that the item no longer follows.
TEST_F(SubtitleTest, TakenFromItsPlayerAndGivenBackInOneTurnTheItemAsksForTheSubtitleSegmentOnceMore) {
    laterOnes_.forget();
    open("/linger/master.m3u8");
    choose("en");
    ASSERT_TRUE(waitFor([&] { return lingeringReply_.held() > 0; }));
    player_->replaceCurrentItemWithPlayerItem(nullptr);
    player_->replaceCurrentItemWithPlayerItem(item_);
    // The second request waits at the server while the first one's writer learns that its client left.
    ASSERT_TRUE(waitFor([&] { return lingeringReply_.asked() >= 2; }));
    const auto clientLeft = letTheLingeringReplyGo();
    ASSERT_TRUE(clientLeft.has_value());
    EXPECT_TRUE(*clientLeft) << "the first transfer went on";
    // Playing looks at the subtitles every frame: one that lost sight of the second transfer asks again.
    ASSERT_TRUE(playTo(0.5));
    laterOnes_.letGo();
    ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == 1; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(lingeringReply_.asked(), 2);
    EXPECT_EQ(shownAt(1.5), "Lingering");
}

// Taken from its player and given back in one turn while the subtitles' playlist is on its way: the
// playlist is asked for once more, and the first transfer's reply is never taken for the second's, whether
// that transfer was still under way (it ends) or had just come in whole, its reply waiting on the loop
// while the item was taken and given back. The second transfer stays the one the item follows: it brings
// the cues, or, taken from its player once more, ends, and the playlist is asked for a third time.
TEST_F(SubtitleTest, TakenFromItsPlayerAndGivenBackInOneTurnTheItemAsksForTheSubtitlePlaylistOnceMore) {
    auto lingering = [this] { return lingeringReply_.held() > 0; };
    for (const bool firstCame : {false, true}) {
        SCOPED_TRACE(firstCame ? "the first reply had come" : "the first transfer under way");
        forgetLingering(firstCame ? 2 : 1);
        open("/lingerlist/master.m3u8");
        choose("en");
        if (firstCame) {
            ASSERT_TRUE(answeredWithoutTheLoop(1));
            // The network thread, which hands each reply to the loop as it completes, has by the time a
            // transfer started now is answered handed over every reply sent before.
            ASSERT_TRUE(mtest::Probe("http://127.0.0.1:" + std::to_string(port_) + "/v/index.m3u8")
                            .answeredWithoutTheLoop());
        } else {
            ASSERT_TRUE(waitFor(lingering));
        }
        player_->replaceCurrentItemWithPlayerItem(nullptr);
        player_->replaceCurrentItemWithPlayerItem(item_);
        ASSERT_TRUE(waitFor([&] { return lingeringReply_.asked() >= 2 && (!firstCame || lingering()); }));
        // The transfer the item follows now is the second: taken from its player, the item ends it.
        if (firstCame) player_->replaceCurrentItemWithPlayerItem(nullptr);
        loop().runUntilIdle();
        const auto clientLeft = letTheLingeringReplyGo();
        ASSERT_TRUE(clientLeft.has_value());
        EXPECT_TRUE(*clientLeft) << "the transfer went on";
        if (firstCame) player_->replaceCurrentItemWithPlayerItem(item_);
        ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == 1; }));
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_EQ(lingeringReply_.asked(), firstCame ? 3 : 2);
        EXPECT_EQ(shownAt(1.5), "Lingering");
    }
}

TEST_F(SubtitleTest, TheTimestampMapPlacesCuesOnTheVideosClockAcrossItsWrapAndADiscontinuity) {
    open("/wrap/master.m3u8");
    choose("en");
    // The last segment's cue waits for the pictures of its run of timestamps.
    ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == 3; }));
    struct Case {
        double at;
        const char* text;
    };
    for (const Case& c : {Case{0.5, ""}, Case{1.5, "One"}, Case{3.0, "Two"}, Case{4.5, ""},
                          Case{5.5, "Three"}, Case{8.5, ""}, Case{9.5, "Four"}, Case{10.5, ""}}) {
        ASSERT_TRUE(playTo(c.at));
        // Past the discontinuity, the last cue once its segment is in (the clock here outruns the wire).
        ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == (c.at > 8 ? 4u : 3u); }));
        EXPECT_EQ(shown(), c.text) << c.at;
        // The picture is the frame of the position: the clock's wrap and the new origin played through.
        EXPECT_EQ(mtest::readFrameNumber(*item_->currentVideoFrame()), int(std::lround(c.at * kSubtitleFps)))
            << c.at;
    }
    EXPECT_TRUE(item_->errorLog().events.empty());
}

// Played from a start a minute before the clock wraps, through a segment that starts in that last minute
// and one that the wrap falls in: each picture is the frame of the position, none dropped, and the cues
// mapped by each segment's timestamp map (written before the wrap or after it) show with their frames.
TEST_F(SubtitleTest, CuesAndPicturesAgreeThroughSegmentsEachSideOfTheWrap) {
    open("/nearwrap/master.m3u8");
    choose("en");
    struct Case {
        double at;
        const char* text;
        std::size_t cues;  // known by then: the segments up to the position are in
    };
    // Pictures passed over unseen, and stalls: playing on the manual clock, which waits for the decoder
    // before each step, neither happens unless pictures come at times that are not their own.
    auto missed = [&] {
        long count = 0;
        for (const auto& event : item_->accessLog().events)
            count += event.numberOfDroppedVideoFrames + event.numberOfStalls;
        return count;
    };
    // The picture shown is the frame of the position (none before the first frame is due).
    auto ownPicture = [&] {
        const double pos = item_->currentTime().seconds(), frame = item_->currentVideoFrameTime();
        if (frame < 0) return pos < 1.0 / kNearWrapFps;
        return frame <= pos + 1e-3 && frame > pos - 1.0 / kNearWrapFps - 1e-3;
    };
    // Pictures put a turn of the clock away never come: a step waits only while something moves (here
    // within milliseconds), then the clock moves on and the first step after stops the play.
    constexpr double kPatience = 5;
    for (const Case& c : {Case{5.5, "", 0}, Case{6.5, "", 0}, Case{7.5, "One", 1}, Case{8.5, "", 1},
                          Case{60.5, "", 1}, Case{61.5, "", 1}, Case{62.5, "Two", 2}, Case{63.5, "", 2},
                          Case{67.5, "Three", 3}, Case{68.5, "", 3}}) {
        ASSERT_TRUE(mtest::playTo(
            *player_, *item_, c.at, 1.0 / kNearWrapFps, [&] { return missed() > 0 || !ownPicture(); }, false,
            kPatience))
            << c.at << ": " << missed() << " pictures dropped or stalls; at "
            << item_->currentTime().seconds() << " the picture of " << item_->currentVideoFrameTime();
        ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() >= c.cues; })) << c.at;
        EXPECT_EQ(shown(), c.text) << c.at;
        EXPECT_EQ(mtest::readFrameNumber(*item_->currentVideoFrame()), int(std::lround(c.at * kNearWrapFps)))
            << c.at;
    }
    EXPECT_EQ(missed(), 0);
    EXPECT_TRUE(item_->errorLog().events.empty());
}

// A segment without a timestamp map, or with one that does not parse, has the one the HLS standard gives
// it: cue time 0 is the MPEG-2 timestamp 0, so on a clock that starts at 1.4 s a cue shows 1.4 s before
// its cue time.
TEST_F(SubtitleTest, ASegmentWithoutAUsableTimestampMapMapsCueTimeZeroToTimestampZero) {
    open("/shifted/master.m3u8");
    choose("en");
    ASSERT_TRUE(waitFor([&] { return item_->subtitleCues().size() == 2; }));
    struct Case {
        double at;
        const char* text;
    };
    for (const Case& c : {Case{0.9, ""}, Case{1.1, "One"}, Case{1.9, "One"}, Case{2.5, ""}, Case{6.9, ""},
                          Case{7.1, "Two"}, Case{7.9, "Two"}, Case{8.5, ""}}) {
        ASSERT_TRUE(playTo(c.at));
        EXPECT_EQ(shown(), c.text) << c.at;
    }
    EXPECT_TRUE(item_->errorLog().events.empty());
}

}  // namespace
