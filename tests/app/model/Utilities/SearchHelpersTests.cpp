/*
 * Checks two forms of one case-insensitive search: a substring test on text, and a whole-member
 * test on a collection that may also hold non-strings.
 */
#include <gtest/gtest.h>

#include "Utilities/NSSet+Search.h"
#include "Utilities/NSString+Search.h"

namespace {

TEST(SearchTest, StringContainsIgnoringCase) {
    struct Case {
        const char* text;
        const char* needle;
        bool expected;
    } cases[] = {
        {"Kids_Display", "kids", true},    {"Kids_Display", "", false}, {"", "kids", false},
        {"featured_shelf", "Shelf", true}, {"ÅRSTID", "årstid", true},  {"Series", "seasons", false}};
    // An empty needle counts as not found, unlike std::string::find, which finds it at position 0.
    for (const Case& c : cases)
        EXPECT_EQ(Search::containsStringCaseInsensitive(c.text, c.needle), c.expected)
            << c.text << " / " << c.needle;
}

TEST(SearchTest, SetMembersCompareEqualIgnoringCaseAndNonStringsAreSkipped) {
    fnd::Array members{"Series", 7, fnd::Value::null()};
    EXPECT_TRUE(Search::containsStringCaseInsensitive(members, "SERIES"));
    // On a collection a prefix of a member is not enough; on plain text the same needle would
    // match.
    EXPECT_FALSE(Search::containsStringCaseInsensitive(members, "Serie"));
    EXPECT_FALSE(Search::containsStringCaseInsensitive(members, "7"));
    EXPECT_TRUE(
        Search::containsStringCaseInsensitive(std::set<std::string, std::less<>>{"a", "Movie"}, "movie"));
}

}  // namespace
