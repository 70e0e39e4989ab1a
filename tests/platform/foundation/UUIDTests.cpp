/*
 * Makes version 4 UUID text and checks each character by position, then takes a random UUID
 * through string() and parse() and compares the result with the original. Parsing accepts either
 * letter case, but string() writes upper case.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "foundation/UUID.h"

namespace {

TEST(UUIDTest, IsVersion4InUpperCaseStandardForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        std::string text = fnd::makeUUIDString();
        ASSERT_EQ(text.size(), 36u) << text;
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                ASSERT_EQ(text[k], '-') << text;
            } else {
                ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(text[k])) &&
                            !std::islower(static_cast<unsigned char>(text[k])))
                    << text;
            }
        }
        EXPECT_EQ(text[14], '4') << "version nibble: " << text;
        // The top two bits of this digit are fixed at binary 10, leaving 1000 to 1011, which are
        // the digits 8, 9, A and B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << "variant: " << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 500u);
}

TEST(UUIDTest, ParsesTheTextFormBack) {
    auto uuid = fnd::UUID::random();
    auto back = fnd::UUID::parse(uuid.string());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, uuid);
    EXPECT_EQ(back->version(), 4);

    auto lower = fnd::UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    // Each text breaks one rule: empty, hyphens left out, 35 characters, 37 characters, a G that
    // is no hex digit, and a plus where a hyphen belongs.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8+C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_FALSE(fnd::UUID::parse(bad).has_value()) << bad;
}

}  // namespace
