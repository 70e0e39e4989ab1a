#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/Strings.h"

namespace {

TEST(StringsTest, BoolValueReadsLeadingYesTrueOrNonZeroDigit) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"", false},   {"   ", false}, {"0", false},     {"-0", false},  {"1", true},     {"9", true},
        {"YES", true}, {"yes", true},  {"Y", true},      {"true", true}, {"t", true},     {"\t\n True", true},
        {"NO", false}, {"no", false},  {"false", false}, {"N", false},   {"x", false},    {"+0001", true},
        {"-5", true},  {"00y", true},  {"0.5", false},   {"+-1", false}, {" 0 1", false}, {"1abc", true},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::boolValue(c.text), c.expected) << '"' << c.text << '"';
}

TEST(StringsTest, IntValueReadsTheLeadingNumberAndSaturates) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},
        {"42", 42},
        {"  42abc", 42},
        {"-17", -17},
        {"+8", 8},
        {"abc", 0},
        {"3.9", 3},
        {" 12 34", 12},
        {"- 5", 0},
        {"\n7", 7},
        {"2147483648", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::intValue(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(fnd::integerValue("9223372036854775808"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(fnd::integerValue("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(fnd::integerValue("  -3000000000x"), -3000000000LL);
}

TEST(StringsTest, DoubleValueReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"3.5", 3.5}, {" -2.25e2x", -225}, {".5", 0.5}, {"5.", 5}, {"1e", 1}, {"abc", 0}, {"", 0},
        {".", 0},     {"inf", 0},          {"nan", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(fnd::doubleValue(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(std::isinf(fnd::doubleValue("1e400")));
    EXPECT_EQ(fnd::doubleValue("1e-400"), 0.0);
}

TEST(StringsTest, CountsAndSlicesUTF16Units) {
    const std::string text =
        "h\xC3\xA9"
        "\xF0\x9F\x98\x80"
        "x";  // h, e-acute, an emoji (two units), x
    EXPECT_EQ(fnd::utf16Length(text), 5u);
    EXPECT_EQ(fnd::utf16Length("\xFF"
                               "a"),
              2u);  // an invalid byte counts as one replacement unit
    EXPECT_EQ(fnd::toUTF8(fnd::toUTF16(text)), text);

    EXPECT_EQ(fnd::substringUTF16(text, 1, 3), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(fnd::substringUTF16(text, 5, 0), "");
    EXPECT_EQ(fnd::substringUTF16(text, 3, 1), std::nullopt);  // inside the surrogate pair
    EXPECT_EQ(fnd::substringUTF16(text, 4, 2), std::nullopt);  // past the end

    EXPECT_EQ(fnd::replacingUTF16Range(text, 2, 2, "!"), "h\xC3\xA9!x");
    EXPECT_EQ(fnd::replacingUTF16Range("1234", 4, 0, "5"), "12345");
    EXPECT_EQ(fnd::replacingUTF16Range("1234", 5, 0, "5"), std::nullopt);
    EXPECT_EQ(fnd::replacingUTF16Range("1234", 1, std::numeric_limits<std::size_t>::max(), ""), std::nullopt);
}

TEST(StringsTest, AppendUTF8WritesOneToFourBytesAtTheRangeBoundaries) {
    const struct {
        char32_t codePoint;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        fnd::appendUTF8(c.codePoint, out);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << std::uint32_t(c.codePoint);
    }
}

TEST(StringsTest, CaseInsensitiveContainsAndCaseMapping) {
    EXPECT_TRUE(fnd::containsCaseInsensitive("Kids_Display", "kids"));
    EXPECT_TRUE(fnd::containsCaseInsensitive("STRASSE",
                                             "stra\xC3\x9F"
                                             "e"));  // full case folding
    EXPECT_FALSE(fnd::containsCaseInsensitive("Kids_Display", ""));
    EXPECT_FALSE(fnd::containsCaseInsensitive("", ""));
    EXPECT_FALSE(fnd::containsCaseInsensitive("abc", "abcd"));
    // ASCII on both sides, and a haystack whose non-ASCII letters fold to ASCII ones.
    EXPECT_TRUE(fnd::containsCaseInsensitive("Movie, CAROUSEL, Drama", "carousel"));
    EXPECT_FALSE(fnd::containsCaseInsensitive("Movie, Carousels", "carousel!"));
    EXPECT_FALSE(fnd::containsCaseInsensitive("[\\]^_`", "{|}~"));         // beside the letters, not folded
    EXPECT_TRUE(fnd::containsCaseInsensitive("\xE2\x84\xAAids", "kids"));  // KELVIN SIGN folds to k
    EXPECT_TRUE(fnd::equalsCaseInsensitive("SeRiEs", "series"));

    EXPECT_EQ(fnd::uppercase("stra\xC3\x9F"
                             "e"),
              "STRASSE");
    EXPECT_EQ(fnd::lowercase("\xC3\x85\xC3\x84\xC3\x96 ABC"), "\xC3\xA5\xC3\xA4\xC3\xB6 abc");
    EXPECT_EQ(fnd::capitalized("hello wORLD"), "Hello World");
}

// ASCII text takes a path of its own; it must map every byte as ICU does, which a trailing non-ASCII
// letter forces.
TEST(StringsTest, AsciiCaseMappingAgreesWithICU) {
    const std::string accent = "\xC3\xA9";  // é, upper case É
    const std::string accentUpper = "\xC3\x89";
    std::string all;
    for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
    for (const std::string& text : {all, std::string("Folder"), std::string("LOWER left"), std::string()}) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(fnd::lowercase(text) + accent, fnd::lowercase(text + accentUpper));
        EXPECT_EQ(fnd::uppercase(text) + accentUpper, fnd::uppercase(text + accent));
    }
    EXPECT_EQ(fnd::lowercase("Zz@[`{"), "zz@[`{");
    EXPECT_EQ(fnd::uppercase("az@[`{"), "AZ@[`{");
}

TEST(StringsTest, TrimSplitJoin) {
    EXPECT_EQ(fnd::trim(" \t\xC2\xA0 a b \n"), "a b");
    EXPECT_EQ(fnd::trim("   "), "");
    EXPECT_EQ(fnd::trim("xxaxx", "x"), "a");
    EXPECT_EQ(fnd::split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(fnd::split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(fnd::split("a::b::", "::"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(fnd::join({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(fnd::replaceAll("a-b-c", "-", "--"), "a--b--c");
}

TEST(StringsTest, FormatTemplate) {
    struct Case {
        const char* format;
        std::vector<fnd::Value> args;
        const char* expected;
    } cases[] = {
        {"%@-%@", {"c1", "g7"}, "c1-g7"},
        {"%@ of %@", {3, 2.5}, "3 of 2.5"},
        {"%d items", {"12abc"}, "12 items"},
        {"%ld/%lu/%i", {-1, 2, 3}, "-1/2/3"},
        {"%02d:%02d", {5, 7}, "05:07"},
        {"%.2f%%", {12.3456}, "12.35%"},
        {"%f", {1}, "1.000000"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"[%@] [%@]", {fnd::Value(), fnd::Value::null()}, "[(null)] [<null>]"},
        {"missing: %@", {}, "missing: "},
        {"trailing %", {}, "trailing %"},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::formatTemplate(c.format, c.args), c.expected) << c.format;
}

}  // namespace
