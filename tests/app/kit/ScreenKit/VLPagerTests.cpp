// The pager's contract: a next page only while the feed holds more than is stored, from what is
// stored; asking again or invalidating makes earlier replies stale; a full reply lets another follow.

#include <gtest/gtest.h>

#include "ScreenKit/VLPager.h"

namespace {

TEST(VLPagerTest, PagesFromWhatIsStoredUntilTheFeedIsComplete) {
    struct Case {
        std::uint64_t total, stored;
        bool page;
    };
    for (const Case& c : {Case{75, 0, true}, Case{75, 60, true}, Case{75, 75, false}, Case{10, 12, false},
                          Case{0, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.stored));
        VLPager pager;
        auto page = pager.nextPage(c.total, c.stored, 30);
        ASSERT_EQ(page.has_value(), c.page);
        if (!page) continue;
        EXPECT_EQ(page->offset, c.stored);
        EXPECT_EQ(page->max, 30u);
        EXPECT_TRUE(pager.isCurrent(*page));
    }
}

TEST(VLPagerTest, ALaterPageOrAnInvalidationMakesARepliedPageStale) {
    VLPager pager;
    const auto first = *pager.nextPage(75, 0, 30);
    const auto second = *pager.nextPage(75, 30, 30);
    EXPECT_FALSE(pager.isCurrent(first));
    EXPECT_TRUE(pager.isCurrent(second));
    pager.invalidate();
    EXPECT_FALSE(pager.isCurrent(second));
    EXPECT_FALSE(pager.nextPage(75, 75, 30)) << "no page asked: nothing becomes current";
}

TEST(VLPagerTest, OnlyAFullReplyLetsAnotherPageFollow) {
    VLPager pager;
    const auto page = *pager.nextPage(75, 60, 30);
    EXPECT_FALSE(VLPager::cameBackFull(page, 75)) << "15 of 30 came back";
    EXPECT_TRUE(VLPager::cameBackFull(page, 90));
}

}  // namespace
