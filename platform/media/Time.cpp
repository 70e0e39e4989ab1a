/*
 * Converts between seconds and rational times, and orders, prints and adds them. Invalid and
 * indefinite times are checked before any arithmetic, so a zero timescale is never a divisor.
 */
#include "media/Time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

Time Time::withSeconds(double seconds, std::int32_t timescale) {
    if (!std::isfinite(seconds) || timescale <= 0) return invalid();
    // Saturate: llround of a value out of range gives no usable result.
    const double scaled = std::clamp(seconds * timescale, -0x1p62, 0x1p62);
    // Rounds to the nearest tick: 0.001 s at 600 is 0.6, stored as 1/600.
    return Time{std::llround(scaled), timescale, false};
}

double Time::seconds() const {
    // Tested before the timescale, since indefiniteTime() has a timescale of 0 as well.
    if (indefinite) return std::numeric_limits<double>::quiet_NaN();
    if (timescale <= 0) return 0.0;
    return double(value) / double(timescale);
}

int Time::compare(const Time& other) const {
    // Gives a total order: invalid, then numeric, then indefinite, with two of the same marker
    // equal.
    if (indefinite || other.indefinite) return indefinite == other.indefinite ? 0 : (indefinite ? 1 : -1);
    if (timescale <= 0 || other.timescale <= 0)
        return (timescale > 0) == (other.timescale > 0) ? 0 : (timescale > 0 ? 1 : -1);
    // The product of a 64-bit and a 32-bit number needs 128 bits. 7500/600 against 25/2 gives
    // 15000 on both sides, so they are equal.
    __int128 a = __int128(value) * other.timescale;
    __int128 b = __int128(other.value) * timescale;
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string Time::description() const {
    if (indefinite) return "indefinite";
    if (timescale <= 0) return "invalid";
    return std::to_string(value) + "/" + std::to_string(timescale);
}

TimeRange TimeRange::fromSeconds(double start, double duration, std::int32_t timescale) {
    return TimeRange{Time::withSeconds(start, timescale), Time::withSeconds(duration, timescale)};
}

Time TimeRange::end() const {
    if (!start.isNumeric() || !duration.isNumeric()) return Time::invalid();
    if (start.timescale == duration.timescale)
        return Time{start.value + duration.value, start.timescale, false};
    // Differing timescales go through doubles to the finer one: 3/2 plus 600/600 is 2.5 s, or
    // 1500/600.
    return Time::withSeconds(start.seconds() + duration.seconds(),
                             std::max(start.timescale, duration.timescale));
}

bool TimeRange::containsSeconds(double seconds) const {
    // The end is excluded: a start of 10 s lasting 5 s holds 10 but not 15.
    return seconds >= start.seconds() && seconds < end().seconds();
}

}  // namespace media
