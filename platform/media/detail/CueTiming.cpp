#include "media/detail/CueTiming.h"

#include <cmath>

namespace media::detail {

namespace {

// The nearest multiple of the wrap to add to `ticks` to bring it closest to `target`.
double turnsTowards(double ticks, double target) {
    return std::round((target - ticks) / double(kTimestampWrap)) * double(kTimestampWrap);
}

}  // namespace

double cueItemTime(double cueTime, const TimestampMap& map, const TimestampOrigin& origin, double near) {
    const double ticks =
        double(map.mpegts % kTimestampWrap) + std::round((cueTime - map.local) * kTimestampClock);
    const double expected = double(origin.pts) + (near - origin.time) * kTimestampClock;
    return origin.time + (ticks + turnsTowards(ticks, expected) - double(origin.pts)) / kTimestampClock;
}

bool sameClock(const TimestampOrigin& a, const TimestampOrigin& b) {
    // b's timestamp as a's clock tells it, against b's own.
    const double told = double(a.pts) + std::round((b.time - a.time) * kTimestampClock);
    const double own = double(b.pts);
    return std::abs(own + turnsTowards(own, told) - told) <= 1;
}

}  // namespace media::detail
