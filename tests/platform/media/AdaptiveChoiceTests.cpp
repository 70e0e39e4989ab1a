// The throughput estimate and the variant choice of adaptive streaming, without a network.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "media/Playlist.h"
#include "media/detail/BandwidthEstimator.h"
#include "media/detail/VariantChoice.h"

namespace {

using media::detail::BandwidthEstimator;

TEST(BandwidthEstimatorTest, KnowsNothingBeforeATransferAndTheFirstOneWhole) {
    BandwidthEstimator estimator;
    EXPECT_FALSE(estimator.estimate());
    EXPECT_DOUBLE_EQ(estimator.sample(125'000, 2.0), 500'000);
    ASSERT_TRUE(estimator.estimate());
    EXPECT_NEAR(*estimator.estimate(), 500'000, 1);
}

TEST(BandwidthEstimatorTest, ABodyInOneReadCountsAsTheShortestTransfer) {
    BandwidthEstimator estimator;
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
    EXPECT_LT(*estimator.estimate(), 864'000);

    BandwidthEstimator steady;
    for (int i = 0; i < 20; ++i) steady.sample(37'500, 1.0);  // 300 kbit/s
    steady.sample(100'000, 0.0001);                           // a segment in one read
    EXPECT_LT(*steady.estimate(), 600'000);
    for (int i = 0; i < 30; ++i) steady.sample(500'000, 1.0);  // 4 Mbit/s for 30 s
    EXPECT_GT(*steady.estimate(), 3'800'000);
}

media::VariantStream variant(std::int64_t bandwidth, int width, int height) {
    media::VariantStream v;
    v.bandwidth = bandwidth;
    v.resolution = media::Resolution{width, height};
    v.uri = std::to_string(width) + "x" + std::to_string(height);
    return v;
}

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
    const std::vector<media::VariantStream> ladder{variant(264'000, 320, 180), variant(464'000, 640, 360),
                                                   variant(864'000, 1280, 720)};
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
        conditions.segmentDuration = 6;
        conditions.peakBitRate = c.peak;
        conditions.layerPixels = c.layer;
        EXPECT_EQ(media::detail::chooseVariant(ladder, c.usable, c.current, conditions), c.expected)
            << c.name;
    }
}

}  // namespace
