// Cue times of segmented WebVTT placed on the item's time through X-TIMESTAMP-MAP and the video's own
// timestamps, on either side of the 33-bit clock's wrap.
#include <gtest/gtest.h>

#include <cstdint>

#include "media/detail/CueTiming.h"

namespace {

using media::TimestampMap;
using media::detail::TimestampOrigin;

// The clock counts in 33 bits, so at 90,000 ticks a second one full turn lasts about 95,444 s.
constexpr std::int64_t kWrap = std::int64_t(1) << 33;

TEST(CueTimingTest, ACueAtLocalPlaysWhereItsTimestampIsOnTheVideosClock) {
    struct Case {
        const char* name;
        double cue;
        // The map's timestamp in ticks, then the cue time in seconds that it stands for.
        TimestampMap map;
        // An item time in seconds, then the video's timestamp at that moment.
        TimestampOrigin origin;
        // Timestamps fix a time only up to whole turns of the clock; the turn that lands closest
        // to this item time is expected.
        double near;
        double expected;
    };
    const Case cases[] = {
        {"cue times on the stream's clock, which starts at 1.4 s", 2.4, {126000, 1.4}, {0, 126000}, 0, 1.0},
        {"cue times from the title's start, the stream's clock at 1.4 s",
         1.0,
         {126000, 0},
         {0, 126000},
         0,
         1.0},
        {"cue times from the segment's start", 0.5, {126000 + 6 * 90000, 0}, {0, 126000}, 6, 6.5},
        {"a map that says nothing new", 3.0, {0, 0}, {0, 0}, 0, 3.0},
        {"an origin taken after a seek", 605, {126000, 0}, {600, 126000 + 600 * 90000}, 605, 605},
        {"the map written after the clock wrapped", 1.0, {540000 - 45000, 0}, {0, kWrap - 45000}, 6, 7.0},
        {"the map written before the clock wrapped, the video after",
         0.5,
         {kWrap - 90000, 0},
         {10, 45000},
         9,
         9.0},
        {"a map's timestamp beyond 33 bits", 0, {kWrap + 126000, 0}, {0, 126000}, 0, 0},
        {"a cue far from its segment lands on the nearest turn", 40000, {0, 0}, {0, 0}, 0, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For example, a map 90,000 ticks before the wrap and a video origin 45,000 after it are
        // 1.5 s apart, so the cue at 0.5 s plays at 10 - 1.5 + 0.5 = 9 s.
        EXPECT_NEAR(media::detail::cueItemTime(c.cue, c.map, c.origin, c.near), c.expected, 1e-9);
    }
}

TEST(CueTimingTest, OriginsOfOneClockAreTheSame) {
    const TimestampOrigin start{0, 126000};
    // Origins match when item time and ticks advance together: 6 s must go with 540,000 ticks,
    // modulo the wrap.
    EXPECT_TRUE(media::detail::sameClock(start, start));
    EXPECT_TRUE(media::detail::sameClock(start, {6, 126000 + 6 * 90000}));
    EXPECT_TRUE(media::detail::sameClock(start, {6, 126000 + 6 * 90000 + 1}));  // a tick of rounding
    EXPECT_FALSE(media::detail::sameClock(start, {6, 126000 + 6 * 90000 + 3}));
    // Six seconds on with an unchanged timestamp means another clock.
    EXPECT_FALSE(media::detail::sameClock(start, {6, 126000}));
    // Across the wrap.
    EXPECT_TRUE(media::detail::sameClock({0, kWrap - 45000}, {6, 540000 - 45000}));
    // Swapped arguments make the item time run backwards, and the answer must not depend on their
    // order.
    EXPECT_TRUE(media::detail::sameClock({6, 540000 - 45000}, {0, kWrap - 45000}));
}

}  // namespace
