// fnd::Result and VANTOR_TRY: a value or its error, handed up without losing either.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/Result.h"

namespace {

fnd::ErrorPtr failure(int code) {
    return fnd::Error::make("Test", code);
}

fnd::Result<int> parseDigit(char c) {
    if (c < '0' || c > '9') return failure(c);
    return c - '0';
}

// Sums two digits; the first failure ends it with that failure's error.
fnd::Result<int> sumOfDigits(const std::string& text) {
    int first = VANTOR_TRY(parseDigit(text.at(0)));
    int second = VANTOR_TRY(parseDigit(text.at(1)));
    return first + second;
}

fnd::Result<void> checkSum(const std::string& text, std::vector<std::string>& steps) {
    int sum = VANTOR_TRY(sumOfDigits(text));
    steps.push_back("summed " + std::to_string(sum));
    if (sum > 9) return failure(99);
    return fnd::success();
}

TEST(ResultTest, TryHandsUpTheFirstErrorAndGivesTheValueOtherwise) {
    struct Case {
        std::string text;
        int code;  // 0: success
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"12", 0, {"summed 3"}},
        {"a2", 'a', {}},
        {"1b", 'b', {}},  // the second failure ends it as well
        {"99", 99, {"summed 18"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> steps;
        fnd::Result<void> result = checkSum(c.text, steps);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(result.ok(), c.code == 0);
        if (c.code) {
            ASSERT_TRUE(result.error());
            EXPECT_EQ(result.error()->code(), c.code);
        } else {
            EXPECT_FALSE(result.error());
        }
    }
}

TEST(ResultTest, HoldsMoveOnlyValuesAndGivesAFallbackForAFailure) {
    fnd::Result<std::unique_ptr<std::string>> good = std::make_unique<std::string>("kept");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good.value(), "kept");
    std::unique_ptr<std::string> taken = std::move(good).value();
    EXPECT_EQ(*taken, "kept");

    fnd::Result<std::string> bad = failure(7);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.valueOr("fallback"), "fallback");
    EXPECT_EQ(fnd::Result<std::string>("value").valueOr("fallback"), "value");

    // A result whose value is dropped keeps its error.
    fnd::Result<void> dropped = fnd::Result<std::string>(failure(8));
    EXPECT_EQ(dropped.error()->code(), 8);
    EXPECT_TRUE(fnd::Result<void>(fnd::Result<std::string>("x")).ok());
}

// A result is not a value of another one: through bool, a failed Result<void> or Result<int> would
// make a Result<bool> holding `false`, its error gone.
static_assert(!std::is_constructible_v<fnd::Result<bool>, fnd::Result<void>>);
static_assert(!std::is_constructible_v<fnd::Result<bool>, fnd::Result<int>>);
static_assert(std::is_constructible_v<fnd::Result<void>, fnd::Result<int>>);

#ifdef NDEBUG
TEST(ResultTest, AFailureWithoutAnErrorStillFails) {
    // A programmer error (asserted in debug builds); release builds must not read it as success.
    fnd::Result<int> result = fnd::ErrorPtr{};
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error());
}
#endif

}  // namespace
