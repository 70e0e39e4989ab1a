#pragma once
// Media time as a rational value (value / timescale), with the invalid and indefinite markers the
// player reports, and ranges of it.
//
//   auto t = media::Time::withSeconds(12.5, 600);   // 7500/600
//   media::TimeRange loaded{media::Time::withSeconds(0, 1), media::Time::withSeconds(18, 1)};
//   double end = loaded.end().seconds();

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Time {
    std::int64_t value = 0;
    std::int32_t timescale = 0;  // 0: invalid
    bool indefinite = false;

    static Time withSeconds(double seconds, std::int32_t timescale = 600);
    static Time zero() { return Time{0, 1, false}; }
    static Time invalid() { return Time{}; }
    static Time indefiniteTime() { return Time{0, 0, true}; }

    bool isValid() const { return timescale > 0 || indefinite; }
    bool isIndefinite() const { return indefinite; }
    bool isNumeric() const { return timescale > 0 && !indefinite; }
    // Seconds; 0 for an invalid time, NaN for an indefinite one.
    double seconds() const;
    // Compares numeric times by their value in seconds (exactly, by cross-multiplication).
    int compare(const Time& other) const;
    bool operator==(const Time& other) const { return compare(other) == 0; }
    bool operator<(const Time& other) const { return compare(other) < 0; }
    std::string description() const;
};

struct TimeRange {
    Time start = Time::zero();
    Time duration = Time::zero();

    static TimeRange fromSeconds(double start, double duration, std::int32_t timescale = 600);
    Time end() const;
    bool containsSeconds(double seconds) const;
    bool operator==(const TimeRange& other) const = default;
};

using TimeRanges = std::vector<TimeRange>;

}  // namespace media
