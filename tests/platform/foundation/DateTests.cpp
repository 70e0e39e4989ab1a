/*
 * Checks the parsing of feed dates, the formatting of dates in UTC and the replaceable clock
 * behind Date::now(). Parsing and formatting are plain functions checked against fixed epoch
 * seconds. The clock is shared by the whole process, so the test that installs a manual one takes
 * it out again at its end.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/Clock.h"
#include "foundation/Date.h"

namespace {

constexpr double kNoonish = 1797100380;  // 2026-12-12T18:33:00Z

TEST(DateTest, ParsesTheFeedPattern) {
    // A zone ahead of UTC makes the instant earlier: 18:33 at GMT+01:00 is 17:33 UTC, so 3600
    // seconds come off, while -05:30 adds 19800. After "GMT" the hours may stand alone, but a bare
    // sign needs four digits, so "+01" is refused. 29 February passes for 2024 and fails for 2026,
    // which is not a leap year.
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"2026-12-12T18:33:00GMT", kNoonish},
        {"2026-12-12T18:33:00UTC", kNoonish},
        {"2026-12-12T18:33:00Z", kNoonish},
        {"2026-12-12T18:33:00GMT+01:00", kNoonish - 3600},
        {"2026-12-12T18:33:00GMT+1", kNoonish - 3600},
        {"2026-12-12T18:33:00GMT-05:30", kNoonish + 5.5 * 3600},
        {"2026-12-12T18:33:00+0100", kNoonish - 3600},
        {"2026-12-12T18:33:00-0000", kNoonish},
        {"2024-02-29T00:00:00GMT", 1709164800},
        {"Sat, 12 Dec 2026 18:33:00 GMT", std::nullopt},  // RFC 822
        {"2026-12-12T18:33:00", std::nullopt},            // missing zone
        {"2026-12-12T18:33:00PST", std::nullopt},
        {"2026-12-12T18:33:00+01", std::nullopt},
        {"2026-12-12T18:33:00GMT+25", std::nullopt},
        {"2026-12-12T18:33:00.000Z", std::nullopt},
        {"2026-02-29T00:00:00GMT", std::nullopt},
        {"2026-12-12T24:00:00GMT", std::nullopt},
        {"2026-12-12 18:33:00GMT", std::nullopt},
        {"2026-12-12T18:33:00GMTx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = fnd::parseFeedDate(c.text);
        // Presence is compared first and fatally, so a parsed value below implies an expected one
        // and reading *c.expected is valid.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->timeIntervalSince1970(), *c.expected) << c.text;
        }
    }
}

TEST(DateTest, FormatsInUTC) {
    // The fraction is cut and not rounded: 0.9 seconds past 18:33:00 still prints as :00.
    EXPECT_EQ(fnd::formatISO8601(fnd::Date(kNoonish + 0.9)), "2026-12-12T18:33:00Z");
    EXPECT_EQ(fnd::formatUTC(fnd::Date(kNoonish), "%d.%m.%Y"), "12.12.2026");
    // Times before 1970 count backwards, so -1 is the last second of 1969.
    EXPECT_EQ(fnd::formatISO8601(fnd::Date(-1)), "1969-12-31T23:59:59Z");
}

TEST(DateTest, NowComesFromTheCurrentClock) {
    // The test keeps its own pointer to the clock so that it can move the time after handing the
    // clock over.
    auto clock = std::make_shared<fnd::ManualClock>(kNoonish);
    fnd::setCurrentClock(clock);
    fnd::Date start = fnd::Date::now();
    EXPECT_EQ(start.timeIntervalSince1970(), kNoonish);
    clock->advance(30);
    EXPECT_EQ(fnd::Date::now().timeIntervalSince(start), 30);
    // The sign follows the date asked: start lies 30 seconds before the current time, hence -30.
    EXPECT_EQ(start.timeIntervalSinceNow(), -30);
    EXPECT_LT(start, start.addingTimeInterval(1));
    EXPECT_EQ(fnd::manualClock(), clock.get());
    // Null takes the manual clock out, after which manualClock() has nothing to return.
    fnd::setCurrentClock(nullptr);
    EXPECT_EQ(fnd::manualClock(), nullptr);
    EXPECT_GT(fnd::Date::now(), start);
}

}  // namespace
