// The throughput estimate and the variant choice of adaptive streaming, without a network.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "media/Playlist.h"
#include "media/detail/BandwidthEstimator.h"
#include "media/detail/ObservedBitrate.h"
#include "media/detail/VariantChoice.h"

namespace {

using media::detail::BandwidthEstimator;

TEST(BandwidthEstimatorTest, KnowsNothingBeforeATransferAndTheFirstOneWhole) {
    BandwidthEstimator estimator;
    EXPECT_FALSE(estimator.estimate());
    // sample() takes bytes and seconds and returns that transfer's own rate in bits per second:
    // 125'000 × 8 / 2.0 = 500'000. The estimate then equals it, so a first sample is not diluted
    // by a starting value of zero.
    EXPECT_DOUBLE_EQ(estimator.sample(125'000, 2.0), 500'000);
    ASSERT_TRUE(estimator.estimate());
    EXPECT_NEAR(*estimator.estimate(), 500'000, 1);
}

TEST(BandwidthEstimatorTest, ABodyInOneReadCountsAsTheShortestTransfer) {
    BandwidthEstimator estimator;
    // Durations below this floor, negative ones included, are raised to it before dividing, so a
    // body delivered from one read yields a large but finite, positive rate.
    const double floor = BandwidthEstimator::kMinimumTransferSeconds;
    EXPECT_DOUBLE_EQ(estimator.sample(10'000, 0.0001), 10'000 * 8 / floor);
    EXPECT_DOUBLE_EQ(estimator.sample(10'000, -1), 10'000 * 8 / floor);
}

// Weighted by transfer time, the lower of the two averages: a drop shows at once, a brief burst hardly
// at all, a lasting rise in the end.
TEST(BandwidthEstimatorTest, FollowsADropAtOnceAndARiseOnceItLasts) {
    BandwidthEstimator estimator;
    for (int i = 0; i < 20; ++i) estimator.sample(250'000, 1.0);  // 2 Mbit/s for 20 s
    EXPECT_NEAR(*estimator.estimate(), 2'000'000, 1);
    estimator.sample(150'000, 4.0);  // 300 kbit/s for 4 s
    // A plain time-weighted mean would still be (20 × 2'000'000 + 4 × 300'000) / 24, about 1.72
    // Mbit/s. Staying under 864'000, the top bandwidth of the ladder used below, needs an average
    // that forgets faster.
    EXPECT_LT(*estimator.estimate(), 864'000);

    BandwidthEstimator steady;
    for (int i = 0; i < 20; ++i) steady.sample(37'500, 1.0);  // 300 kbit/s
    // Taken literally this is 800'000 bits in 0.1 ms, or 8 Gbit/s. The minimum duration and the
    // small weight of a short transfer together keep the estimate under twice the steady rate.
    steady.sample(100'000, 0.0001);                           // a segment in one read
    EXPECT_LT(*steady.estimate(), 600'000);
    for (int i = 0; i < 30; ++i) steady.sample(500'000, 1.0);  // 4 Mbit/s for 30 s
    // The lower average has to catch up as well, so this bounds how slow the slower one may be:
    // within 5% of the new rate after 30 s.
    EXPECT_GT(*steady.estimate(), 3'800'000);
}

media::VariantStream variant(std::int64_t bandwidth, int width, int height) {
    media::VariantStream v;
    v.bandwidth = bandwidth;
    v.resolution = media::Resolution{width, height};
    v.uri = std::to_string(width) + "x" + std::to_string(height);
    return v;
}

// current, usable and expected are indexes into the ladder. A peak of 0 and an empty layer mean no
// cap, and an empty estimate means that nothing has been measured yet.
struct ChoiceCase {
    const char* name;
    std::size_t current;
    std::optional<double> estimate;
    double bufferAhead;
    double peak = 0;
    media::Resolution layer{};
    std::vector<std::size_t> usable = {0, 1, 2};
    std::size_t expected = 0;
};

TEST(VariantChoiceTest, FollowsTheLinkTheBufferAndTheCaps) {
    // Ordered by rising bandwidth, so index 0 is the lowest variant and index 2 the top.
    const std::vector<media::VariantStream> ladder{variant(264'000, 320, 180), variant(464'000, 640, 360),
                                                   variant(864'000, 1280, 720)};
    // Moving up needs headroom, staying does not. An estimate of 1.0e6 is 1.16 times the top's
    // 864'000: enough to keep the top when it is in use, not enough to climb to it, while 1.3e6
    // (1.5 times) is. The buffer limits a climb separately: at 1.3e6 a 6 s segment of the top
    // takes 864'000 × 6 / 1.3e6 = 4.0 s, one of the middle variant 2.1 s.
    const ChoiceCase cases[] = {
        {"nothing measured: stays", 0, std::nullopt, 12, 0, {}, {0, 1, 2}, 0},
        {"open link, a segment ahead: straight to the top", 0, 20e6, 6, 0, {}, {0, 1, 2}, 2},
        {"open link, too little ahead to bet", 0, 20e6, 4, 0, {}, {0, 1, 2}, 0},
        {"the top is out of reach", 0, 1.0e6, 12, 0, {}, {0, 1, 2}, 1},
        // 1.3 Mbit/s holds the top, but its next segment would take 4 s of the 6 s ahead.
        {"the buffer covers one step up only", 0, 1.3e6, 6, 0, {}, {0, 1, 2}, 1},
        {"above the variant in use: stays, not below the margin", 2, 1.0e6, 30, 0, {}, {0, 1, 2}, 2},
        {"below the variant in use: down at once, whatever the buffer", 2, 800e3, 30, 0, {}, {0, 1, 2}, 1},
        {"far below: to the lowest", 2, 300e3, 30, 0, {}, {0, 1, 2}, 0},
        {"the lowest holds whatever the link", 0, 50e3, 30, 0, {}, {0, 1, 2}, 0},
        {"a peak caps the choice", 0, 20e6, 12, 500'000, {}, {0, 1, 2}, 1},
        {"a lowered peak moves down unmeasured", 2, std::nullopt, 12, 500'000, {}, {0, 1, 2}, 1},
        {"a peak below every variant holds the lowest", 2, 20e6, 12, 100'000, {}, {0, 1, 2}, 0},
        {"a small layer holds the variant that covers it", 0, 20e6, 12, 0, {320, 180}, {0, 1, 2}, 0},
        {"a phone's portrait player (375 x 667 points at 2) takes 1280x720",
         0,
         20e6,
         12,
         0,
         {750, 1334},
         {0, 1, 2},
         2},
        {"a layer just over a variant takes the next", 0, 20e6, 12, 0, {641, 361}, {0, 1, 2}, 2},
        {"a layer no variant covers takes the largest", 0, 20e6, 12, 0, {3840, 2160}, {0, 1, 2}, 2},
        {"a layer shrinks under the variant in use", 2, 20e6, 12, 0, {640, 360}, {0, 1, 2}, 1},
        {"a variant that cannot be used is passed over", 0, 20e6, 12, 0, {}, {0, 1}, 1},
    };
    for (const auto& c : cases) {
        media::detail::VariantConditions conditions;
        conditions.estimate = c.estimate;
        conditions.bufferAhead = c.bufferAhead;
        // With 6 s segments, the cases with bufferAhead 6 have exactly one segment in hand and
        // those with 4 have less than one, which blocks a climb even on a 20 Mbit/s link.
        conditions.segmentDuration = 6;
        conditions.peakBitRate = c.peak;
        conditions.layerPixels = c.layer;
        EXPECT_EQ(media::detail::chooseVariant(ladder, c.usable, c.current, conditions), c.expected)
            << c.name;
    }
}

// A large picture segment and a small sound one: the event's rate is their bits over their time, not
// the mean of their rates.
TEST(ObservedBitrateTest, IsTheEventsBitsOverItsTransferTime) {
    media::AccessLogEvent e;
    media::detail::observeBitrates(e, {});
    EXPECT_EQ(e.observedBitrate, 0) << "nothing transferred: nothing observed";
    media::detail::observeBitrates(e, {{1'000'000, 1.0}, {10'000, 0.5}});
    // 8'000'000 bits in 1.0 s plus 80'000 in 0.5 s give about 5.39 Mbit/s, where the mean of the
    // two rates would be 4.08 Mbit/s.
    EXPECT_DOUBLE_EQ(e.observedBitrate, 8'080'000 / 1.5);
    EXPECT_DOUBLE_EQ(e.observedMinBitrate, 160'000);
    EXPECT_DOUBLE_EQ(e.observedMaxBitrate, 8'000'000);
    // The deviation, unlike the rate above, weighs the transfers equally and divides by their
    // count: the rates 8'000'000 and 160'000 each lie 3'920'000 from their mean of 4'080'000.
    EXPECT_DOUBLE_EQ(e.observedBitrateStandardDeviation, 3'920'000);
}

// Master playlists with variants that carry no picture or do not give its size; the variant
// chosen by its URI.
struct MasterCase {
    const char* name;
    std::string master;
    // Index in the order the variants stand in the master text, so in header + audio + sized the
    // sound-only one is 0 and 360.m3u8 is 1.
    std::size_t current;
    std::optional<double> estimate;
    media::Resolution layer{};
    std::string expected;
};

TEST(VariantChoiceTest, PassesOverSoundOnlyVariantsAndHoldsUnsizedOnesToTheCap) {
    const std::string header = "#EXTM3U\n";
    const std::string audio = "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\naudio.m3u8\n";
    const std::string sized =
        "#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\n360.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=864000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,mp4a.40.2\"\n720.m3u8\n";
    // With no RESOLUTION, only the video codec shows that this variant carries a picture, and only
    // its bandwidth can be held against a layer cap.
    const std::string unsizedHigh =
        "#EXT-X-STREAM-INF:BANDWIDTH=4000000,CODECS=\"avc1.640028,mp4a.40.2\"\n1080.m3u8\n";
    const std::string unsizedLow =
        "#EXT-X-STREAM-INF:BANDWIDTH=300000,CODECS=\"hvc1.1.6.L93.B0\"\nlow.m3u8\n";
    // No CODECS: only the RESOLUTION tells the picture apart.
    const std::string bare =
        "#EXT-X-STREAM-INF:BANDWIDTH=64000\nbare-audio.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=640x360\nbare-360.m3u8\n";
    // For a 640x360 layer the cap comes from the sized variant that covers it, at 464'000. The
    // unsized 4'000'000 exceeds that and is ruled out, while the unsized 300'000 stays eligible
    // and wins when the link gives only 100e3.
    const MasterCase cases[] = {
        {"a slow link keeps a picture rather than the sound-only variant",
         header + audio + sized,
         1,
         50e3,
         {},
         "360.m3u8"},
        {"unmeasured from a sound-only start: a picture",
         header + audio + sized,
         0,
         std::nullopt,
         {},
         "360.m3u8"},
        {"without CODECS, the variant without RESOLUTION is sound",
         header + bare,
         1,
         50e3,
         {},
         "bare-360.m3u8"},
        {"a variant of unknown size does not escape a small layer's cap",
         header + sized + unsizedHigh,
         0,
         50e6,
         {640, 360},
         "360.m3u8"},
        {"uncapped, it is chosen by its bit rate", header + sized + unsizedHigh, 0, 50e6, {}, "1080.m3u8"},
        {"one within the cap's bit rate may be chosen",
         header + unsizedLow + sized,
         1,
         100e3,
         {640, 360},
         "low.m3u8"},
        {"sound only everywhere: the choice still follows the link",
         header + audio + "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\naudio-hi.m3u8\n",
         0,
         1e6,
         {},
         "audio-hi.m3u8"},
    };
    for (const auto& c : cases) {
        auto parsed = media::parseMasterPlaylist(c.master, "https://host/s/master.m3u8");
        ASSERT_TRUE(parsed) << c.name;
        const auto& variants = parsed->variants;
        // Sound-only variants are offered as usable too, so passing over them is left to
        // chooseVariant.
        std::vector<std::size_t> usable;
        for (std::size_t i = 0; i < variants.size(); ++i) usable.push_back(i);
        media::detail::VariantConditions conditions;
        conditions.estimate = c.estimate;
        // Five segments in hand, so the buffer does not hold back a climb here; the link, the cap
        // and the picture rule decide.
        conditions.bufferAhead = 30;
        conditions.segmentDuration = 6;
        conditions.layerPixels = c.layer;
        const auto chosen = media::detail::chooseVariant(variants, usable, c.current, conditions);
        // Checked before indexing with it. A failed ASSERT leaves the whole test, so later cases
        // do not run, whereas the EXPECT below lets them continue.
        ASSERT_LT(chosen, variants.size()) << c.name;
        // The parser resolves each variant's relative URI against the playlist's own address,
        // hence the prefix before the expected name.
        EXPECT_EQ(variants[chosen].uri, "https://host/s/" + c.expected) << c.name;
    }
}

}  // namespace
