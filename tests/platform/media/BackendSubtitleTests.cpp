// The back end's subtitles with the real engine: its transport streams' clock starts at 1.4 s, its
// cue times are the title's own from 0 and its WebVTT segments' X-TIMESTAMP-MAP ties the two, so a cue is
// in force exactly while the picture's time code is within it (a player that ignored the map would show
// each 1.4 s early); and the segments are fetched as the position moves, not all at once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BackendPlayback.h"
#include "MediaTestSupport.h"
#include "Streams.h"
#include "media/MediaSelection.h"
#include "media/Player.h"
#include "media/PlayerItem.h"

namespace {

namespace streams = vantor::backend::streams;

constexpr const char* kSubtitledGuid = "movie-cartographers-daughter";

class BackendSubtitleTest : public mtest::BackendPlaybackTest {
  protected:
    void SetUp() override {
        BackendPlaybackTest::SetUp();
        loader_ = loaderFor(kSubtitledGuid);  // the resource loader holds its delegate weakly
        item_ = media::PlayerItem::create(makeAsset(streamURL(kSubtitledGuid), loader_));
        player_ = media::Player::create(item_);
        ASSERT_TRUE(waitFor([&] { return item_->status() == media::PlayerItemStatus::ReadyToPlay; }));
    }
    void TearDown() override {
        // The suite shares one back end: nothing of this item may land in the next test's counts.
        player_->pause();
        waitUntilQuiet();
        player_.reset();
        item_.reset();
        BackendPlaybackTest::TearDown();
    }

    void chooseEnglish() {
        auto legible =
            item_->asset()->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
        ASSERT_TRUE(legible);
        for (const auto& option : legible->options())
            if (option->extendedLanguageTag() == "en") item_->selectMediaOption(option, legible);
    }
    void seekTo(double seconds) {
        bool done = false;
        item_->seekToTime(media::Time::withSeconds(seconds, 1000),
                          [&done](bool ok) { fnd::dispatchMain([&done, ok] { done = ok; }); });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
    std::string cueText() const {
        std::string text;
        for (const auto& cue : item_->subtitleCuesAtTime(item_->currentTime().seconds())) text += cue.text;
        return text;
    }
    // The title's time that the picture shown says, from its marker.
    double pictureTime() const {
        auto picture = item_->currentVideoFrame();
        if (!picture) return -1;
        return double(mtest::pictureMarker(*picture) & 0xFFFFFF) / streams::kFrameRate;
    }
    std::size_t subtitleRequests(int segment) const {
        return server_->requestCount("GET", std::string("/streams/") + kSubtitledGuid + "/subs/en/seg" +
                                                std::to_string(segment) + ".vtt");
    }

    std::shared_ptr<mtest::TestKeyLoader> loader_;
    media::PlayerItemPtr item_;
    media::PlayerPtr player_;
};

// The back end's English cues: "Line n" while the time code is from 10 n - 9 s to 10 n - 6 s.
std::string lineAt(double timeCode) {
    const double n = std::floor((timeCode + 9) / 10);
    return timeCode >= 10 * n - 9 && timeCode < 10 * n - 6 ? "Line " + std::to_string(int(n)) : "";
}

TEST_F(BackendSubtitleTest, CuesKeepTimeWithThePicturesTimeCodeThroughTheTimestampMap) {
    chooseEnglish();
    ASSERT_TRUE(waitFor([&] { return !item_->subtitleCues().empty(); }));
    // Both sides of each cue's edges, and the same after a seek far into the title.
    for (double at : {0.96, 1.04, 2.5, 3.96, 4.04, 10.96, 11.04}) {
        ASSERT_TRUE(mtest::playTo(*player_, *item_, at, 0.04)) << at;
        ASSERT_NEAR(pictureTime(), at, 1.0 / streams::kFrameRate);
        EXPECT_EQ(cueText(), lineAt(pictureTime())) << "time code " << pictureTime();
    }
    player_->pause();
    seekTo(3040);
    ASSERT_TRUE(waitFor([&] { return !item_->subtitleCuesAtTime(3042).empty(); }));
    for (double at : {3040.96, 3041.04, 3043.96, 3044.04}) {
        ASSERT_TRUE(mtest::playTo(*player_, *item_, at, 0.04)) << at;
        ASSERT_NEAR(pictureTime(), at, 1.0 / streams::kFrameRate);
        EXPECT_EQ(cueText(), lineAt(pictureTime())) << "time code " << pictureTime();
    }
    EXPECT_EQ(cueText(), "");
    EXPECT_EQ(lineAt(3042), "Line 305");
    // A cue that spans two segments is one cue.
    std::size_t line2 = 0;
    for (const auto& cue : item_->subtitleCues()) line2 += cue.text == "Line 2";
    EXPECT_EQ(line2, 1u);
    EXPECT_TRUE(item_->errorLog().events.empty());
}

TEST_F(BackendSubtitleTest, SegmentsAreFetchedAsThePositionMovesAndAroundASeek) {
    auto buffered = [&] {
        const auto ranges = item_->loadedTimeRanges();
        return ranges.empty() ? 0.0 : ranges.back().end().seconds();
    };
    ASSERT_TRUE(waitFor([&] { return buffered() >= media::PlayerItem::kForwardBufferSeconds; }));
    chooseEnglish();
    // Before playing: the first ones, up to where the picture's buffer ends, no further.
    const int ahead = int(std::ceil(buffered() / streams::kSegmentSeconds));
    ASSERT_TRUE(waitFor([&] { return subtitleRequests(ahead - 1) == 1; }));
    ASSERT_TRUE(waitUntilQuiet());
    for (int i = 0; i < ahead; ++i) EXPECT_EQ(subtitleRequests(i), 1u) << i;
    for (int i = ahead; i < ahead + 20; ++i) EXPECT_EQ(subtitleRequests(i), 0u) << i;

    // A seek: around its target, not what lies between.
    player_->pause();
    seekTo(3000);
    ASSERT_TRUE(waitFor([&] { return !item_->subtitleCuesAtTime(3001.5).empty(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(subtitleRequests(500), 1u);
    EXPECT_EQ(subtitleRequests(499), 0u);
    EXPECT_EQ(subtitleRequests(ahead + 1), 0u);
    EXPECT_EQ(subtitleRequests(520), 0u);
    // Playing on, each is asked for once, before the position gets to it.
    ASSERT_TRUE(mtest::playTo(*player_, *item_, 3040, 0.5, [&] { return false; }));
    for (int i = 500; i <= 3040 / streams::kSegmentSeconds + 1; ++i) EXPECT_EQ(subtitleRequests(i), 1u) << i;
    EXPECT_EQ(cueText(), lineAt(pictureTime()));
    EXPECT_EQ(subtitleRequests(540), 0u);
}

}  // namespace
