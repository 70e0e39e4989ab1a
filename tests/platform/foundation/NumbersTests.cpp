/*
 * Checks two conversions to integer types against tables of inputs: one gives an empty optional
 * for a value the target type cannot hold, the other pulls the value to given bounds first. Both
 * are expected to cut fractions toward zero, and NaN has no result in either. The loops stream the
 * input into the failure message, so a failing row can be told from the rest.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "foundation/Numbers.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumbersTest, CheckedIntegerRefusesWhatDoesNotFit) {
    struct Case {
        double value;
        std::optional<std::int64_t> as64;
        std::optional<int> as32;
        // The fraction goes before the range is judged: -0.5 becomes 0 and fits the unsigned type,
        // while -42.9 becomes -42 and does not.
        std::optional<std::uint16_t> asU16;
    } cases[] = {
        {0.0, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {42.9, 42, 42, 42},
        {-42.9, -42, -42, std::nullopt},
        {-0.5, 0, 0, 0},
        {65535.0, 65535, 65535, 65535},
        {65536.0, 65536, 65536, std::nullopt},
        {2147483647.0, 2147483647, 2147483647, std::nullopt},
        {2147483648.0, 2147483648, std::nullopt, std::nullopt},
        {-2147483648.0, -2147483648LL, std::numeric_limits<int>::min(), std::nullopt},
        {-2147483649.0, -2147483649LL, std::nullopt, std::nullopt},
        {9223372036854775807.0, std::nullopt, std::nullopt, std::nullopt},  // rounds to 2^63
        {9223372036854774784.0, 9223372036854774784LL, std::nullopt, std::nullopt},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min(), std::nullopt, std::nullopt},
        {1e30, std::nullopt, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt, std::nullopt},
        {-1e300, std::nullopt, std::nullopt, std::nullopt},
        {kInf, std::nullopt, std::nullopt, std::nullopt},
        {-kInf, std::nullopt, std::nullopt, std::nullopt},
        {kNaN, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::checkedInteger<std::int64_t>(c.value), c.as64) << c.value;
        EXPECT_EQ(fnd::checkedInteger<int>(c.value), c.as32) << c.value;
        EXPECT_EQ(fnd::checkedInteger<std::uint16_t>(c.value), c.asU16) << c.value;
    }
}

TEST(NumbersTest, CheckedIntegerBetweenIntegerTypes) {
    EXPECT_EQ(fnd::checkedInteger<int>(std::int64_t{7}), 7);
    // The low 32 bits of 2^40 are all zero, so a plain cast would typically give a
    // harmless-looking 0.
    EXPECT_EQ(fnd::checkedInteger<int>(std::int64_t{1} << 40), std::nullopt);
    EXPECT_EQ(fnd::checkedInteger<unsigned>(-1), std::nullopt);
    EXPECT_EQ(fnd::checkedInteger<std::int64_t>(std::numeric_limits<std::uint64_t>::max()), std::nullopt);
}

TEST(NumbersTest, ClampedIntegerHoldsToItsBoundsAndRefusesNaN) {
    struct Case {
        double value;
        std::optional<int> expected;
    } cases[] = {
        {5.7, 5},      {-3.0, 0},  {1e125, 16384},       {-1e125, 0},
        {kInf, 16384}, {-kInf, 0}, {kNaN, std::nullopt}, {16384.0, 16384},
        {0.0, 0},
    };
    // 1e125 must meet the upper bound while still a double, since casting a double outside int's
    // range is undefined.
    for (const auto& c : cases) EXPECT_EQ(fnd::clampedInteger<int>(c.value, 0, 16384), c.expected) << c.value;
}

}  // namespace
