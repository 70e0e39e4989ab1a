/*
 * Turns feed timestamps into seconds since 1970 and instants back into UTC text. parseFeedDate
 * walks the text once with a shared position: fixed-width fields first, then a range check, then
 * whatever is left as the zone. The seconds come from integer calendar arithmetic, so the
 * process's time zone setting plays no part in them. formatUTC goes the other way through gmtime_r
 * and strftime.
 */
#include "foundation/Date.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "foundation/Clock.h"

namespace fnd {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the very end of the counted year.
    y -= m <= 2;
    // Rounds down for negative years too, so yoe stays within 0..399: y = -1 gives era -1 and yoe
    // 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. For 2026-12-12 this is 286, doe becomes 9782, and with era 5 the result
    // is 730485 + 9782 - 719468 = 20799.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, int count, int& out) {
    // On failure both `pos` and `out` keep their old values.
    if (pos + count > s.size()) return false;
    int value = 0;
    for (int k = 0; k < count; ++k) {
        char c = s[pos + k];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool literal(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// "+hh", "+h", "+hh:mm", "+hhmm" (after GMT) or "+hhmm", "+hh:mm" (bare): offset in seconds.
std::optional<int> parseOffset(std::string_view z, bool afterGMT) {
    if (z.empty() || (z[0] != '+' && z[0] != '-')) return std::nullopt;
    int sign = z[0] == '-' ? -1 : 1;
    std::string_view rest = z.substr(1);
    int hours = 0, minutes = 0;
    std::size_t pos = 0;
    // A one- or two-digit hour is accepted only after a GMT or UTC prefix: "GMT+1" parses, a bare
    // "+01" does not.
    if (rest.size() == 1 && afterGMT) {
        if (!digits(rest, pos, 1, hours)) return std::nullopt;
    } else if (rest.size() == 2 && afterGMT) {
        if (!digits(rest, pos, 2, hours)) return std::nullopt;
    } else if (rest.size() == 4) {
        if (!digits(rest, pos, 2, hours) || !digits(rest, pos, 2, minutes)) return std::nullopt;
    } else if (rest.size() == 5) {
        if (!digits(rest, pos, 2, hours) || !literal(rest, pos, ':') || !digits(rest, pos, 2, minutes))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (hours > 18 || minutes > 59) return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

std::optional<int> parseZone(std::string_view z) {
    if (z == "GMT" || z == "UTC" || z == "Z") return 0;
    if (z.starts_with("GMT") || z.starts_with("UTC")) return parseOffset(z.substr(3), true);
    return parseOffset(z, false);
}

}  // namespace

Date Date::now() {
    return Date(currentClock().now());
}

double Date::timeIntervalSinceNow() const {
    return seconds_ - currentClock().now();
}

std::optional<Date> parseFeedDate(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, pos, 4, year) || !literal(text, pos, '-') || !digits(text, pos, 2, month) ||
        !literal(text, pos, '-') || !digits(text, pos, 2, day) || !literal(text, pos, 'T') ||
        !digits(text, pos, 2, hour) || !literal(text, pos, ':') || !digits(text, pos, 2, minute) ||
        !literal(text, pos, ':') || !digits(text, pos, 2, second))
        return std::nullopt;
    // The month test must come before daysInMonth, which indexes its table with month - 1.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    auto offset = parseZone(text.substr(pos));
    if (!offset) return std::nullopt;
    // The offset is subtracted because a zone ahead of UTC reaches a given wall time earlier:
    // 18:33:00+0100 is 17:33:00 UTC.
    std::int64_t seconds =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
        minute * 60 + second - *offset;
    return Date(static_cast<double>(seconds));
}

std::string formatUTC(Date d, const char* strftimePattern) {
    // Floor, not truncation, keeps instants before 1970 in the right second: -0.5 becomes -1,
    // which is 23:59:59 on 1969-12-31.
    double seconds = std::floor(d.timeIntervalSince1970());
    if (!std::isfinite(seconds)) return {};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    char buffer[256];
    // strftime returns 0 when the text does not fit the buffer, so an overlong result comes back
    // as an empty string.
    std::size_t n = std::strftime(buffer, sizeof buffer, strftimePattern, &tm);
    return std::string(buffer, n);
}

std::string formatISO8601(Date d) {
    return formatUTC(d, "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace fnd
