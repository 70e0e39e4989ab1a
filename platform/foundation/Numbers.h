#pragma once
// The one checked conversion of an outside number (a reply, a feed, a receiver's message, a file) to an
// integer. Casting a double that is NaN, infinite or out of the target's range is undefined behaviour,
// and a stray 1e300 from a peer must never become a negative position or a garbage size:
//
//   if (auto seconds = fnd::checkedInteger<std::int64_t>(status.currentTime)) save(*seconds);
//   int width = fnd::clampedInteger<int>(image.width, 0, 16384).value_or(0);
//
// Both truncate toward zero, as a cast does.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace fnd {

// The integer part of `value`, or none when it is NaN, infinite or outside T's range.
template <std::integral T>
std::optional<T> checkedInteger(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // The bounds as doubles: min is a power of two (exact); max + 1 is one too, and the largest double
    // below it is the last one that fits.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double beyond = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (whole < lowest || whole >= beyond) return std::nullopt;
    return static_cast<T>(whole);
}

// An integer of another width or sign, or none when it does not fit.
template <std::integral T, std::integral From>
std::optional<T> checkedInteger(From value) {
    if (!std::in_range<T>(value)) return std::nullopt;
    return static_cast<T>(value);
}

// The integer part of `value` held to [low, high], or none when it is NaN: an infinity or a number out
// of range is the nearer bound, where a bound is the sane answer (a size, a count, a volume step).
template <std::integral T>
std::optional<T> clampedInteger(double value, T low, T high) {
    if (std::isnan(value)) return std::nullopt;
    if (value <= static_cast<double>(low)) return low;
    if (value >= static_cast<double>(high)) return high;
    return static_cast<T>(std::trunc(value));
}

}  // namespace fnd
