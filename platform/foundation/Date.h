#pragma once
// An instant in UTC as seconds since 1970 (double). "Now" comes from the current fnd::Clock.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class Date {
  public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}
    static Date now();  // reads fnd::currentClock()
    static constexpr Date distantPast() { return Date(-62135596800.0); }
    static constexpr Date distantFuture() { return Date(64092211200.0); }

    constexpr double timeIntervalSince1970() const { return seconds_; }
    double timeIntervalSinceNow() const;
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;

  private:
    double seconds_ = 0;
};

// The feed's date pattern "yyyy-MM-dd'T'HH:mm:ssz": accepts the zones GMT, UTC, Z, GMT±hh(:mm) and
// ±hhmm; anything else (an RFC 822 date beginning with a day name, a missing zone) gives nothing.
std::optional<Date> parseFeedDate(std::string_view text);

// "2026-12-12T18:33:00Z" (UTC, whole seconds).
std::string formatISO8601(Date d);
// Formats with strftime-style patterns in UTC ("%Y-%m-%d").
std::string formatUTC(Date d, const char* strftimePattern);

}  // namespace fnd
