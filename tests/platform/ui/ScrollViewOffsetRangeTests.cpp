// A scroll view whose content or bounds change size keeps its offset within the scrollable range, as
// a pager or a tab strip that comes back narrower needs: an offset left beyond the new end is pulled
// back to it, unless a finger or a running scroll owns the offset.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ui/ScrollView.h"

namespace {

class ScrollCount : public ui::ScrollViewDelegate {
  public:
    std::vector<gfx::Point> scrolls;
    void scrollViewDidScroll(ui::ScrollView& view) override { scrolls.push_back(view.contentOffset()); }
};

// A 200 × 100 scroll view with an offset, then one change of size.
struct SizeChange {
    const char* name;
    gfx::Size content;
    gfx::EdgeInsets inset;
    gfx::Point offset;
    // The change: a new content size, or a new bounds size when that is empty.
    gfx::Size newContent;
    gfx::Size newBounds;
    gfx::Point expected;
};
void PrintTo(const SizeChange& change, std::ostream* os) {
    *os << change.name;
}

class ScrollViewOffsetRangeTest : public vtest::Fixture, public ::testing::WithParamInterface<SizeChange> {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        scroll = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
        count = std::make_shared<ScrollCount>();
        scroll->setDelegate(count);
    }
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<ScrollCount> count;
};

TEST_P(ScrollViewOffsetRangeTest, AnOffsetLeftOutsideTheRangeIsPulledBackToItsEdge) {
    const SizeChange& c = GetParam();
    scroll->setContentSize(c.content);
    scroll->setContentInset(c.inset);
    scroll->setContentOffset(c.offset);
    count->scrolls.clear();
    std::vector<gfx::Point> offsetsWhenSized;
    auto watch = scroll->observeContentSize([&offsetsWhenSized](ui::ScrollView& view, gfx::Size) {
        offsetsWhenSized.push_back(view.contentOffset());
    });

    if (c.newContent != gfx::Size{}) {
        scroll->setContentSize(c.newContent);
        // Whoever hears of the new size finds the offset already in range.
        EXPECT_EQ(offsetsWhenSized, std::vector<gfx::Point>{c.expected});
    } else {
        scroll->setFrame({{0, 0}, c.newBounds});
    }
    EXPECT_EQ(scroll->contentOffset(), c.expected);
    // One scroll report for a pull, none when the offset could stay.
    const auto reports =
        c.expected == c.offset ? std::vector<gfx::Point>{} : std::vector<gfx::Point>{c.expected};
    EXPECT_EQ(count->scrolls, reports);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ScrollViewOffsetRangeTest,
    ::testing::Values(
        // A strip scrolled to its end whose tabs narrow: back to the new end.
        SizeChange{"NarrowerContent", {1000, 100}, {}, {800, 0}, {600, 100}, {}, {400, 0}},
        // Content no wider than the view cannot be scrolled at all.
        SizeChange{"ContentThatFits", {1000, 100}, {}, {256, 0}, {150, 100}, {}, {0, 0}},
        SizeChange{"ShorterContent", {200, 1000}, {}, {0, 900}, {200, 300}, {}, {0, 200}},
        // The bounds grow past the content's end (a pager turned wider before its pages are).
        SizeChange{"WiderBounds", {1000, 100}, {}, {800, 0}, {}, {400, 100}, {600, 0}},
        // The insets are part of the range at both ends.
        SizeChange{"InsetAtTheEnd", {1000, 100}, {0, 0, 0, 50}, {850, 0}, {900, 100}, {}, {750, 0}},
        SizeChange{"PastTheTopInset", {200, 1000}, {20, 0, 0, 0}, {0, -100}, {200, 900}, {}, {0, -20}},
        // An offset the new range still holds stays, without a scroll report.
        SizeChange{"StillInRange", {1000, 100}, {}, {300, 0}, {800, 100}, {}, {300, 0}},
        SizeChange{"BoundsThatStillFit", {1000, 100}, {}, {300, 0}, {}, {500, 100}, {300, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// What owns the offset while the size changes: the content's new end is left to it.
struct Owner {
    const char* name;
    std::function<void(ui::ScrollView&)> take;
    bool (*owns)(const ui::ScrollView&);
};
void PrintTo(const Owner& owner, std::ostream* os) {
    *os << owner.name;
}

class ScrollViewOwnedOffsetTest : public vtest::Fixture, public ::testing::WithParamInterface<Owner> {};

TEST_P(ScrollViewOwnedOffsetTest, AFingerOrARunningScrollKeepsTheOffsetItIsMoving) {
    const Owner& c = GetParam();
    auto scroll = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
    scroll->setContentSize({1000, 100});
    scroll->setContentOffset({700, 0});
    c.take(*scroll);
    ASSERT_TRUE(c.owns(*scroll));
    const gfx::Point held = scroll->contentOffset();
    ASSERT_GT(held.x, 400);
    scroll->setContentSize({600, 100});
    EXPECT_EQ(scroll->contentOffset(), held);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ScrollViewOwnedOffsetTest,
    ::testing::Values(Owner{"AFinger",
                            [](ui::ScrollView& view) {
                                view.beginDragging();
                                view.dragBy({-20, 0});
                            },
                            [](const ui::ScrollView& view) { return view.isTracking(); }},
                      Owner{"AFling",
                            [](ui::ScrollView& view) {
                                view.simulateDrag({-20, 0}, {-400, 0});
                            },
                            [](const ui::ScrollView& view) { return view.isDecelerating(); }},
                      Owner{"AnAnimatedScroll",
                            [](ui::ScrollView& view) {
                                view.setContentOffset({750, 0}, true);
                            },
                            [](const ui::ScrollView& view) { return view.isScrollAnimating(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
