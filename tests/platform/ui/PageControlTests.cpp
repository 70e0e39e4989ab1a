/*
 * Sets a page control's count and page and reads back the clamped page, the natural size and the
 * state text.
 */
#include <gtest/gtest.h>

#include "ui/PageControl.h"

namespace {

// Pages n and a page asked for → the current page: clamped to 0 ... n - 1, −1 read as 0, 0 without
// pages.
TEST(PageControlTest, TheCurrentPageIsClampedToThePages) {
    struct Case {
        long pages;
        long asked;
        long expected;
    };
    const Case cases[] = {
        {5, -1, 0}, {5, 0, 0}, {5, 3, 3}, {5, 4, 4}, {5, 5, 4},  {5, 6, 4},
        {1, -1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 2, 0}, {0, -1, 0}, {5, -7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, page " + std::to_string(c.asked));
        auto control = ui::View::create<ui::PageControl>();
        control->setNumberOfPages(c.pages);
        control->setCurrentPage(c.asked);
        EXPECT_EQ(control->currentPage(), c.expected);
    }
}

TEST(PageControlTest, FewerPagesPullTheCurrentPageInAndTheSizeFollowsTheCount) {
    auto control = ui::View::create<ui::PageControl>();
    control->setNumberOfPages(-3);
    EXPECT_EQ(control->numberOfPages(), 0);
    EXPECT_EQ(control->intrinsicContentSize(), (gfx::Size{0, 0}));
    control->setNumberOfPages(8);
    control->setCurrentPage(7);
    // Page 7 was the last of eight; with three pages left the highest index is 2, so shrinking the
    // count alone moves the current page.
    control->setNumberOfPages(3);
    EXPECT_EQ(control->currentPage(), 2);
    // The width is 7 for each page plus 9 between neighbours: 21 + 18 = 39 for three, 7 for one.
    // With no pages the height is 0 too, not 37.
    EXPECT_EQ(control->intrinsicContentSize(), (gfx::Size{3 * 7 + 2 * 9, 37}));
    EXPECT_EQ(control->sizeForNumberOfPages(1), (gfx::Size{7, 37}));
    EXPECT_EQ(control->descriptionState(), "page 3 of 3");
    control->setHidden(true);
    EXPECT_TRUE(control->isHidden());
}

}  // namespace
