// Adaptive streaming against the local back end over TLS: the variant the link holds, within the
// item's peak bit rate and the layers' pixels, switched at segment boundaries without a stall or a
// frame shown twice or never, and an access log that tells the variants played.
//
// Clocks: the throughput estimate is the real time the transfers took; the position runs on the
// manual clock. On an open link a device's transfers take no time worth counting: the clock stands
// until the buffer is topped up and the decoder is ahead (playOpen), however long a busy machine takes
// over a transfer. Over the throttled link it moves at the link's pace instead (playAtTheLinksPace): it
// stands while a segment is on its way and then moves on by the real time the transfer took, so that
// the buffer drains as a device's would have meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BackendPlayback.h"
#include "MediaTestSupport.h"
#include "Streams.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"

namespace {

namespace streams = vantor::backend::streams;

constexpr const char* kTitle = "harbour-lights-s1e1";  // "The Tide Table"
constexpr const char* kTitleKey = "VA-100082";
constexpr double kLowest = 264000, kMiddle = 464000, kTop = 864000;  // the variants' BANDWIDTH

double loadedEnd(media::PlayerItem& item) {
    auto ranges = item.loadedTimeRanges();
    return ranges.empty() ? 0.0 : ranges.back().end().seconds();
}

double transferSeconds(media::PlayerItem& item) {
    double total = 0;
    for (const auto& e : item.accessLog().events) total += e.transferDuration;
    return total;
}

double playedBitrate(media::PlayerItem& item) {
    auto log = item.accessLog();
    return log.events.empty() ? 0.0 : log.events.back().indicatedBitrate;
}

std::vector<double> playedBitrates(media::PlayerItem& item) {
    std::vector<double> out;
    for (const auto& e : item.accessLog().events) out.push_back(e.indicatedBitrate);
    return out;
}

media::Resolution shownSize(media::PlayerItem& item) {
    auto picture = item.currentVideoFrame();
    return picture ? media::Resolution{picture->pixelWidth(), picture->pixelHeight()} : media::Resolution{};
}

class AdaptiveStreamingTest : public mtest::BackendPlaybackTest {
  protected:
    void SetUp() override {
        BackendPlaybackTest::SetUp();
        loader_ = loaderFor(kTitle);
        makeItem();
    }

    // A new item of the title, its buffer watched for running dry while playing.
    void makeItem() {
        item_ = media::PlayerItem::create(makeAsset(streamURL(kTitle), loader_));
        empty_ = item_->observePlaybackBufferEmpty([this](bool empty) {
            if (empty && player_ && player_->rate() > 0 &&
                item_->status() == media::PlayerItemStatus::ReadyToPlay && item_->currentTime().seconds() > 0)
                ++ranDry_;
        });
    }

    void TearDown() override {
        empty_ = {};
        player_.reset();
        item_.reset();
        BackendPlaybackTest::TearDown();
    }

    void startPlaying() { player_ = media::Player::create(item_); }

    // The buffer is as full as the item keeps it while it plays (it tops it up when it evaluates, once a
    // frame), or holds the rest of the title.
    bool toppedUp() const {
        const double pos = item_->currentTime().seconds();
        const double duration = item_->duration().isNumeric() ? item_->duration().seconds() : 1e300;
        const double full = pos + media::PlayerItem::kForwardBufferSeconds - 1.0 / streams::kFrameRate;
        return loadedEnd(*item_) >= std::min(full, duration) - 1e-3;
    }

    // The clock on an open link (see the top of the file), to `seconds` in steps of `step` unless `stop`
    // holds first: before each step it stands until the buffer is topped up, as a device's buffer is on a
    // link whose transfers take no time worth counting, however long a busy machine takes over them.
    bool playOpen(double seconds, double step, const std::function<bool()>& stop = {}) {
        for (;;) {
            const double pos = item_->currentTime().seconds();
            if (pos >= seconds - 1e-3) return true;
            if (item_->status() == media::PlayerItemStatus::Failed || (stop && stop())) return false;
            // The bound only decides how long a test whose item stopped fetching takes to fail.
            if (!waitFor([&] { return toppedUp() || item_->status() == media::PlayerItemStatus::Failed; },
                         20 * kRealTimeScale)) {
                ADD_FAILURE() << "the buffer was not topped up at " << pos << " s: loaded to "
                              << loadedEnd(*item_) << " s";
                return false;
            }
            if (!mtest::playTo(*player_, *item_, std::min(seconds, pos + step), step, stop)) return false;
        }
    }

    // Plays on an open link until `done` holds, for at most `limit` seconds of content.
    bool playUntil(const std::function<bool()>& done, double limit) {
        return playOpen(item_->currentTime().seconds() + limit, 0.5, done) || done();
    }

    std::size_t requests(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& r : server_->requests())
            if (r.path.find(part) != std::string::npos) ++n;
        return n;
    }

    // The clock at the link's pace (see the top of the file). A transfer that took longer than the
    // buffer in hand when it began, while playing, would have let the buffer run dry at normal
    // speed: counted in wouldRunDry. Audio and video transfers run side by side but are counted one
    // after the other, which drains the buffer more than the link does.
    bool playAtTheLinksPace(const std::function<bool()>& done, double limit) {
        auto& item = *item_;
        const double until = item.currentTime().seconds() + limit;
        double counted = transferSeconds(item);
        player_->play();
        while (!done()) {
            if (item.status() == media::PlayerItemStatus::Failed) return false;
            const double pos = item.currentTime().seconds();
            if (pos >= until) return false;
            const double ahead = loadedEnd(item) - pos;
            if (ahead >= media::PlayerItem::kForwardBufferSeconds - 1e-3) {
                // Nothing to fetch: the clock moves on.
                moveClock(0.5);
                continue;
            }
            // A fetch is under way: the clock stands until a transfer is in. The item may instead wait
            // for the clock (a switch's first segment asked for only at the next boundary): after 20 s of
            // real time with nothing in, the clock moves on a little and the loop looks again.
            const bool moving = item.isPlaybackLikelyToKeepUp();
            if (!waitFor(
                    [&] {
                        return transferSeconds(item) > counted ||
                               item.status() == media::PlayerItemStatus::Failed;
                    },
                    20)) {
                moveClock(0.5);
                continue;
            }
            const double taken = transferSeconds(item) - counted;
            counted += taken;
            if (moving && taken > ahead) ++wouldRunDry_;
            if (moving) leastAhead_ = std::min(leastAhead_, ahead - taken);
            moveClock(taken);
        }
        return true;
    }

    // Moves the clock on by `seconds`: while playback goes on, as far as decoding and the buffer let
    // the position move; before it starts (or once the buffer is out), in short steps.
    void moveClock(double seconds) {
        double left = seconds;
        while (left > 1e-6 && item_->status() != media::PlayerItemStatus::Failed) {
            const double pos = item_->currentTime().seconds();
            if (item_->isPlaybackLikelyToKeepUp() && loadedEnd(*item_) > pos + 1e-3) {
                mtest::playTo(*player_, *item_, std::min(pos + left, loadedEnd(*item_)), 0.1);
                left -= std::max(0.0, item_->currentTime().seconds() - pos);
                if (item_->currentTime().seconds() - pos > 1e-6) continue;
            }
            const double step = std::min(0.1, left);
            advance(step);
            left -= step;
        }
    }

    std::shared_ptr<mtest::TestKeyLoader> loader_;
    media::PlayerItemPtr item_;
    media::PlayerPtr player_;
    fnd::Subscription empty_;
    int ranDry_ = 0;
    int wouldRunDry_ = 0;
    double leastAhead_ = 1e9;
};

// The first variant starts; the next segment comes from the top one and so does every later one. Frame
// by frame across the switch, each picture is the next of the title (its marker says which), the
// decoder opened anew for the larger pictures, the sound's rendition and the key fetched once.
TEST_F(AdaptiveStreamingTest, OnAnOpenLinkTheTopVariantFollowsTheFirstSegmentAndStays) {
    startPlaying();
    player_->play();
    ASSERT_TRUE(waitFor([&] { return item_->currentVideoFrameTime() >= 0; }));
    const std::int64_t code = std::int64_t(streams::titleCode(kTitle)) << 24;
    double firstTop = -1;
    for (int frame = 0; frame < 30 * streams::kFrameRate; ++frame) {
        const double time = double(frame) / streams::kFrameRate;
        ASSERT_TRUE(playOpen(time, 1.0 / streams::kFrameRate));
        auto picture = item_->currentVideoFrame();
        ASSERT_TRUE(picture) << time;
        ASSERT_EQ(mtest::pictureMarker(*picture), code | frame) << "at " << time << " s";
        const media::Resolution size{picture->pixelWidth(), picture->pixelHeight()};
        if (firstTop < 0 && size == media::Resolution{1280, 720}) firstTop = time;
        ASSERT_EQ(size, (firstTop < 0 ? media::Resolution{320, 180} : media::Resolution{1280, 720})) << time;
    }
    EXPECT_GT(firstTop, 0);
    EXPECT_LE(firstTop, 10);
    EXPECT_DOUBLE_EQ(std::fmod(firstTop, streams::kSegmentSeconds), 0.0);  // at a segment boundary
    EXPECT_EQ(item_->presentationSize(), (media::Resolution{1280, 720}));

    auto log = item_->accessLog();
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_DOUBLE_EQ(log.events[0].indicatedBitrate, kLowest);
    EXPECT_DOUBLE_EQ(log.events[0].switchBitrate, 0);
    EXPECT_NE(log.events[0].URI.find("/v_0/index.m3u8"), std::string::npos);
    EXPECT_DOUBLE_EQ(log.events[1].indicatedBitrate, kTop);
    EXPECT_DOUBLE_EQ(log.events[1].switchBitrate, kTop);
    EXPECT_NE(log.events[1].URI.find("/v_2/index.m3u8"), std::string::npos);
    EXPECT_DOUBLE_EQ(log.events[1].playbackStartOffset, firstTop);
    EXPECT_NEAR(log.events[0].durationWatched + log.events[1].durationWatched, 30 - 1.0 / 25, 0.01);
    for (const auto& e : log.events) {
        EXPECT_EQ(e.numberOfStalls, 0);
        EXPECT_EQ(e.numberOfDroppedVideoFrames, 0);
        EXPECT_GT(e.numberOfMediaRequests, 0);
        EXPECT_GT(e.transferDuration, 0);
        EXPECT_LE(e.observedMinBitrate, e.observedBitrate);
        EXPECT_LE(e.observedBitrate, e.observedMaxBitrate);
        // An open link: far above what the top variant needs.
        EXPECT_GT(e.observedMinBitrate, 2 * kTop);
    }
    EXPECT_EQ(ranDry_, 0);

    // The sound plays on from its one rendition; one key for every variant (the same key URI).
    EXPECT_EQ(requests("/audio/sv/index.m3u8"), 1u);
    std::set<std::string> audioSegments;
    for (const auto& r : server_->requests())
        if (r.path.find("/audio/sv/seg") != std::string::npos) {
            EXPECT_TRUE(audioSegments.insert(r.path).second) << r.path;
        }
    EXPECT_EQ(loader_->contentIds(), std::vector<std::string>{kTitleKey});
    EXPECT_EQ(requests("/v_2/index.m3u8"), 1u);
    EXPECT_EQ(requests("/v_1/"), 0u);  // straight to the top
}

// At 300 kbit/s only the lowest variant holds: it stays there, and the buffer never runs dry.
TEST_F(AdaptiveStreamingTest, AThrottledLinkStaysOnTheLowestVariantWithoutRunningDry) {
    server_->setStreamThrottle(300);
    startPlaying();
    ASSERT_TRUE(playAtTheLinksPace([&] { return item_->currentTime().seconds() >= 20; }, 60));
    EXPECT_EQ(shownSize(*item_), (media::Resolution{320, 180}));
    EXPECT_EQ(playedBitrates(*item_), std::vector<double>{kLowest});
    EXPECT_EQ(wouldRunDry_, 0) << "least buffer ahead at a transfer's end: " << leastAhead_;
    EXPECT_EQ(ranDry_, 0);
    EXPECT_EQ(item_->accessLog().events[0].numberOfStalls, 0);
    EXPECT_EQ(requests("/v_1/"), 0u);
    EXPECT_EQ(requests("/v_2/"), 0u);
    // The log observed the link: about its pace.
    EXPECT_NEAR(item_->accessLog().events[0].observedBitrate, 300000, 90000);
    // Its rate is the bits the event's transfers brought over the time they took, sound and picture.
    for (const auto& e : item_->accessLog().events)
        EXPECT_NEAR(e.observedBitrate, double(e.numberOfBytesTransferred) * 8 / e.transferDuration,
                    1e-9 * e.observedBitrate);
}

// A throttle set while the top variant plays: the next choice steps down, and the buffer in hand
// carries playback there; lifted, the choice climbs back to the top.
TEST_F(AdaptiveStreamingTest, AThrottleMidPlayStepsDownBeforeTheBufferRunsDryAndLiftedUpAgain) {
    startPlaying();
    ASSERT_TRUE(playUntil([&] { return playedBitrate(*item_) == kTop; }, 20));
    ASSERT_TRUE(playOpen(item_->currentTime().seconds() + 6, 0.5));
    EXPECT_EQ(shownSize(*item_), (media::Resolution{1280, 720}));
    // As on a device playing at normal speed, the open link has filled the buffer.
    ASSERT_TRUE(waitFor([&] { return toppedUp(); }));

    server_->setStreamThrottle(300);
    ASSERT_TRUE(playAtTheLinksPace([&] { return playedBitrate(*item_) == kLowest; }, 120));
    EXPECT_EQ(shownSize(*item_), (media::Resolution{320, 180}));
    EXPECT_EQ(wouldRunDry_, 0) << "least buffer ahead at a transfer's end: " << leastAhead_;

    server_->setStreamThrottle(0);
    ASSERT_TRUE(playUntil([&] { return playedBitrate(*item_) == kTop; }, 240));
    EXPECT_EQ(shownSize(*item_), (media::Resolution{1280, 720}));

    // Up at the start, down step by step as the estimate falls, up again: each event a switch.
    const auto played = playedBitrates(*item_);
    const auto bottom = std::find(played.begin() + 1, played.end(), kLowest);
    ASSERT_GE(played.size(), 4u);
    EXPECT_EQ(played[0], kLowest);
    EXPECT_EQ(played[1], kTop);
    EXPECT_TRUE(std::is_sorted(played.begin() + 1, bottom + 1, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(bottom, played.end(), std::less<>()));
    for (std::size_t i = 1; i < played.size(); ++i) EXPECT_NE(played[i], played[i - 1]) << i;
    for (const auto& e : item_->accessLog().events) EXPECT_EQ(e.numberOfStalls, 0);
    EXPECT_EQ(ranDry_, 0);
}

// A peak bit rate keeps the choice at or under it; taken away, the top follows.
TEST_F(AdaptiveStreamingTest, ThePreferredPeakBitRateHoldsTheChoiceUnderIt) {
    item_->setPreferredPeakBitRate(500000);
    startPlaying();
    ASSERT_TRUE(playOpen(24, 0.5));
    EXPECT_EQ(shownSize(*item_), (media::Resolution{640, 360}));
    EXPECT_EQ(playedBitrates(*item_), (std::vector<double>{kLowest, kMiddle}));
    EXPECT_EQ(requests("/v_2/"), 0u);

    item_->setPreferredPeakBitRate(0);
    ASSERT_TRUE(playUntil([&] { return playedBitrate(*item_) == kTop; }, 60));
    EXPECT_EQ(shownSize(*item_), (media::Resolution{1280, 720}));
}

// The largest layer showing the player's pictures caps the choice at the variant that covers it.
TEST_F(AdaptiveStreamingTest, TheLayersPixelsCapTheChoice) {
    startPlaying();
    auto small = media::PlayerLayer::create(player_);
    small->setContentsScale(2);
    small->setFrame({0, 0, 160, 90});  // 320 x 180 pixels
    ASSERT_TRUE(playOpen(24, 0.5));
    EXPECT_EQ(playedBitrates(*item_), std::vector<double>{kLowest});
    EXPECT_EQ(requests("/v_1/"), 0u);
    EXPECT_EQ(requests("/v_2/"), 0u);

    // A phone's width in portrait: 375 points at scale 2, 750 pixels, which 1280x720 covers.
    auto large = media::PlayerLayer::create(player_);
    large->setContentsScale(2);
    large->setFrame({0, 0, 375, 211});
    ASSERT_TRUE(playUntil([&] { return playedBitrate(*item_) == kTop; }, 60));

    // The large layer gone, the small one holds the choice again.
    large.reset();
    ASSERT_TRUE(playUntil([&] { return playedBitrate(*item_) == kLowest; }, 60));
    EXPECT_EQ(shownSize(*item_), (media::Resolution{320, 180}));
}

// A segment of the top variant that comes damaged (it decrypts to something that is not a transport
// stream, or not at all) is asked for once more, then taken from the variant the link holds below it;
// so is one the server refuses, after its tries; one whose pictures do not decode is found a moment
// before they are due: what decoded before them stays, the position waits there, and their span is asked
// for once more, then from the variant below, with everything after it (what the top variant had fetched
// after it goes). Frame by frame the title plays on through that span, in the other variant's size; the
// top variant then rests a while before it is chosen again. The error log names the segment each time it
// failed; the variant below is asked for each segment once, and the top one for the damaged one twice.
TEST_F(AdaptiveStreamingTest, ASegmentThatFailsInTheTopVariantPlaysFromTheVariantBelowIt) {
    using vantor::backend::StreamFault;
    struct Case {
        StreamFault fault;
        const char* said;
        std::size_t asked;  // times the top variant's segment was asked for
        bool found;         // found by the decoder, once part of it has played
    };
    for (const Case& c :
         {Case{StreamFault::CorruptSegment, "was decrypted, but is not an MPEG transport stream", 2, false},
          Case{StreamFault::TruncatedSegment, "could not be decrypted with its key", 2, false},
          Case{StreamFault::MissingSegment, "HTTP status 404", media::PlayerItem::kSegmentAttempts, false},
          Case{StreamFault::UndecodableSegment, "could not be decoded", 2, true}}) {
        SCOPED_TRACE(c.said);
        server_->setStreamFault(c.fault, 3, 2);  // 18-24 s of 1280x720
        server_->clearRequests();
        makeItem();
        startPlaying();
        player_->play();
        ASSERT_TRUE(waitFor([&] { return item_->currentVideoFrameTime() >= 0; }));
        const std::int64_t code = std::int64_t(streams::titleCode(kTitle)) << 24;
        double below = -1;  // where the variant below began
        for (int frame = 0; frame < 30 * streams::kFrameRate; ++frame) {
            // To the middle of the frame: a position waiting for the span again stops at the start of
            // the first picture it lacks.
            const double time = double(frame) / streams::kFrameRate;
            ASSERT_TRUE(playOpen(time + 0.5 / streams::kFrameRate, 1.0 / streams::kFrameRate))
                << time << " " << (item_->error() ? item_->error()->description() : "");
            auto picture = item_->currentVideoFrame();
            ASSERT_TRUE(picture) << time;
            ASSERT_EQ(mtest::pictureMarker(*picture), code | frame) << "at " << time << " s";
            const media::Resolution size{picture->pixelWidth(), picture->pixelHeight()};
            if (below < 0 && size == media::Resolution{640, 360}) below = time;
            const bool spanBelow = below >= 0 && time >= below;
            const media::Resolution expected = time < 6    ? media::Resolution{320, 180}
                                               : spanBelow ? media::Resolution{640, 360}
                                                           : media::Resolution{1280, 720};
            ASSERT_EQ(size, expected) << time;
            // Around the span, for a look (VANTOR_SNAPSHOT_DIR).
            if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
                dir && (frame % 150 == 149 || frame % 150 == 0 || frame == int(below * streams::kFrameRate)))
                if (auto png = picture->pngData())
                    std::ofstream(std::string(dir) + "/damaged-" + std::to_string(int(c.fault)) + "-" +
                                      std::to_string(frame) + ".png",
                                  std::ios::binary)
                        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        }
        // The span from the variant below: all of it, or (found by the decoder) from where the position was.
        if (c.found) {
            EXPECT_GT(below, 18);
            EXPECT_LT(below, 21);
        } else {
            EXPECT_DOUBLE_EQ(below, 18);
        }
        EXPECT_EQ(item_->status(), media::PlayerItemStatus::ReadyToPlay);
        using Played = std::vector<double>;
        EXPECT_EQ(playedBitrates(*item_), (Played{kLowest, kTop, kMiddle}));
        // Where the position was (the test looks at whole frames; the position reads in whole
        // milliseconds).
        EXPECT_NEAR(item_->accessLog().events[2].playbackStartOffset, below,
                    1.0 / streams::kFrameRate + 1e-3);
        // The pictures decoded before the span play on while its copy comes: the position waits (a
        // stall) only when it gets to their end first, at most once for each copy. The others have none.
        int stalls = 0;
        for (const auto& e : item_->accessLog().events) stalls += e.numberOfStalls;
        EXPECT_EQ(stalls, ranDry_);
        EXPECT_LE(stalls, c.found ? 2 : 0);
        const auto errors = item_->errorLog().events;
        ASSERT_EQ(errors.size(), c.asked) << item_->errorLog().description();
        for (const auto& e : errors) {
            EXPECT_NE(e.URI.find("/v_2/seg3.ts"), std::string::npos) << e.URI;
            EXPECT_NE(e.errorComment.find(c.said), std::string::npos) << e.errorComment;
        }
        EXPECT_EQ(requests("/v_2/seg3.ts"), c.asked);
        EXPECT_EQ(requests("/v_1/seg3.ts"), 1u);
        EXPECT_EQ(requests("/seg3.ts"), c.asked + 2) << "and the sound's once";
        std::multiset<std::string> segments;
        for (const auto& r : server_->requests())
            if (r.path.ends_with(".ts") && !r.path.ends_with("/v_2/seg3.ts")) segments.insert(r.path);
        for (const auto& path : segments) EXPECT_EQ(segments.count(path), 1u) << path;
        // Rested, the top variant is chosen again.
        const Played rested{kLowest, kTop, kMiddle, kTop};
        ASSERT_TRUE(playUntil([&] { return playedBitrates(*item_) == rested; },
                              media::PlayerItem::kForwardBufferSeconds +
                                  media::PlayerItem::kFailedVariantRestSeconds + streams::kSegmentSeconds))
            << item_->accessLog().description();
        ASSERT_TRUE(playOpen(item_->currentTime().seconds() + 1, 0.5));
        EXPECT_EQ(shownSize(*item_), (media::Resolution{1280, 720}));
        server_->setStreamFault(StreamFault::None);
        player_.reset();
    }
}

// Every segment of the top variant comes damaged: once it has failed a span it rests, instead of being
// asked for twice at every segment, and after its rest it is tried again.
TEST_F(AdaptiveStreamingTest, AVariantThatFailedRestsBeforeItIsTriedAgain) {
    server_->setStreamFault(vantor::backend::StreamFault::CorruptSegment, std::nullopt, 2);
    startPlaying();
    const double rest = media::PlayerItem::kFailedVariantRestSeconds;
    // On an open link the clock moves with the position: the rest holds until about 60 s have played.
    ASSERT_TRUE(playOpen(rest - 5, 0.5)) << (item_->error() ? item_->error()->description() : "");
    EXPECT_EQ(requests("/v_2/seg"), 2u);
    EXPECT_EQ(requests("/v_2/seg1.ts"), 2u);
    ASSERT_TRUE(playOpen(rest + 10, 0.5)) << (item_->error() ? item_->error()->description() : "");
    // The server counts a request once it has answered it.
    EXPECT_TRUE(waitFor([&] { return requests("/v_2/seg") == 4; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(requests("/v_2/seg"), 4u);
    EXPECT_EQ(playedBitrates(*item_), (std::vector<double>{kLowest, kMiddle}));
    for (const auto& e : item_->accessLog().events) EXPECT_EQ(e.numberOfStalls, 0);
}

// Every segment of the top variant has pictures that do not decode. The first one found is asked for
// once more, then taken from the variant below with everything after it: the top variant rests, and what
// it had fetched ahead is neither played nor asked of it again segment by segment. Only that one span was
// found undecodable (the position waited for copies once); each segment of the variant below is asked for
// once, and of the top variant only what it fetched before the damage was found, its first damaged
// segment twice.
TEST_F(AdaptiveStreamingTest, AVariantWhosePicturesDoNotDecodeIsLeftFromItsFirstDamagedSpanOn) {
    server_->setStreamFault(vantor::backend::StreamFault::UndecodableSegment, std::nullopt, 2);
    startPlaying();
    ASSERT_TRUE(playOpen(40, 0.5)) << (item_->error() ? item_->error()->description() : "");
    EXPECT_EQ(playedBitrates(*item_), (std::vector<double>{kLowest, kTop, kMiddle}));
    std::map<std::string, std::size_t> asked;
    for (const auto& r : server_->requests())
        if (r.path.find("/v_") != std::string::npos && r.path.ends_with(".ts"))
            ++asked[r.path.substr(r.path.find("/v_") + 1)];
    std::string all;
    for (const auto& [path, times] : asked) all += path + " x" + std::to_string(times) + " ";
    EXPECT_EQ(asked["v_2/seg1.ts"], 2u) << all;
    for (const auto& [path, times] : asked) {
        if (path != "v_2/seg1.ts") {
            EXPECT_EQ(times, 1u) << path << ": " << all;
        }
    }
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(asked["v_1/seg" + std::to_string(i) + ".ts"], 1u) << i << ": " << all;
    const auto errors = item_->errorLog().events;
    ASSERT_EQ(errors.size(), 2u) << item_->errorLog().description();
    for (const auto& e : errors) EXPECT_NE(e.URI.find("/v_2/seg1.ts"), std::string::npos) << e.URI;
    int stalls = 0;
    for (const auto& e : item_->accessLog().events) stalls += e.numberOfStalls;
    EXPECT_LE(stalls, 1) << item_->accessLog().description();
}

// The first segment of the switch up comes damaged: its span is taken from another variant, and the
// access log tells only the variants that played, each event with its requests and its time watched.
TEST_F(AdaptiveStreamingTest, AVariantWhoseFirstSegmentCameDamagedHasNoAccessLogEvent) {
    server_->setStreamFault(vantor::backend::StreamFault::CorruptSegment, 1, 2);  // 6-12 s of 1280x720
    startPlaying();
    ASSERT_TRUE(playOpen(20, 0.5)) << (item_->error() ? item_->error()->description() : "");
    EXPECT_EQ(requests("/v_2/seg1.ts"), 2u);
    const auto events = item_->accessLog().events;
    ASSERT_GE(events.size(), 2u) << item_->accessLog().description();
    EXPECT_DOUBLE_EQ(events[0].indicatedBitrate, kLowest);
    EXPECT_DOUBLE_EQ(events[1].playbackStartOffset, 6);
    EXPECT_NE(events[1].indicatedBitrate, kTop);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(events[i].numberOfMediaRequests, 0);
        EXPECT_GT(events[i].durationWatched, 0);
        if (i > 0) {
            EXPECT_NE(events[i].indicatedBitrate, events[i - 1].indicatedBitrate);
        }
    }
}

// Each event of the access log has its own startup time: the start from the press of play until the
// first segment was in, a switch from when it was chosen until the new variant's first segment was in,
// a seek from the seek until the segment at its target was in; not the time since the press.
TEST_F(AdaptiveStreamingTest, EachAccessLogEventHasItsOwnStartupTime) {
    // Every reply is held a little, while the clock moves on by a known amount.
    server_->setReplyDelay(std::chrono::milliseconds(400));
    startPlaying();
    player_->play();
    advance(1.5);
    ASSERT_TRUE(waitFor([&] { return item_->status() == media::PlayerItemStatus::ReadyToPlay; }));
    // The first segment in, the top variant is chosen for the next one, which is on its way.
    advance(0.5);
    ASSERT_TRUE(waitFor([&] { return loadedEnd(*item_) >= 12; }));
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(playOpen(7, 0.5));
    ASSERT_EQ(playedBitrates(*item_), (std::vector<double>{kLowest, kTop}));

    server_->setReplyDelay(std::chrono::milliseconds(400));
    bool seeked = false;
    item_->seekToTime(media::Time::withSeconds(40, 1), [&seeked](bool ok) { seeked = ok; });
    advance(0.7);
    ASSERT_TRUE(waitFor([&] { return seeked; }));
    server_->setReplyDelay(std::chrono::milliseconds(0));

    const auto events = item_->accessLog().events;
    ASSERT_EQ(events.size(), 3u) << item_->accessLog().description();
    EXPECT_NEAR(events[0].startupTime, 1.5, 1e-6);
    EXPECT_NEAR(events[1].startupTime, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(events[1].switchBitrate, kTop);
    EXPECT_NEAR(events[2].startupTime, 0.7, 1e-6);
    EXPECT_DOUBLE_EQ(events[2].playbackStartOffset, 40);
}

// A resumed start, as the program's engine makes it: a seek asked for before the item is ready, and play
// once the seek is done. It is one event at the seek's target, whose startup time runs from the seek
// until the item could play.
TEST_F(AdaptiveStreamingTest, AResumedStartIsOneEventTimedFromTheSeekUntilItCouldPlay) {
    server_->setReplyDelay(std::chrono::milliseconds(400));
    startPlaying();
    bool seeked = false;
    item_->seekToTime(media::Time::withSeconds(40, 1), [&seeked](bool ok) { seeked = ok; });
    advance(0.8);
    ASSERT_TRUE(waitFor([&] { return seeked; }));
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(playOpen(43, 0.5));
    const auto events = item_->accessLog().events;
    ASSERT_EQ(events.size(), 1u) << item_->accessLog().description();
    EXPECT_DOUBLE_EQ(events[0].playbackStartOffset, 40);
    EXPECT_NEAR(events[0].startupTime, 0.8, 1e-6);
    EXPECT_GT(events[0].numberOfMediaRequests, 0);
    EXPECT_NEAR(events[0].durationWatched, 3, 0.01);
}

}  // namespace
