// The scrolling tab bar and its cells on a real collection view: the indicator following the pager
// (slide, stretch, selection past half way, strip scrolling), the fitting and fixed sizings, the
// dividers, and fractions the pager should never send.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Views/ScrollTabBar/ScrollingTabCell.h"
#include "Views/ScrollTabBar/ScrollingTabView.h"
#include "Views/ScrollTabBar/ScrollingTabViewFlowLayout.h"
#include "graphics/Color.h"
#include "ui/CollectionViewFlowLayout.h"
#include "uitest/ControlTestSupport.h"

namespace {

// The bar's owner: titles its tabs and, when widths are given, answers each tab's size.
class TabOwner : public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
  public:
    // Kept apart from `widths`, so a test can have tabs while the owner answers no sizes. A change
    // after the first load needs a `reloadData()` to be seen.
    std::size_t count = 0;
    // Either empty or at least `count` entries long: the size callback indexes it without a bounds
    // check.
    std::vector<double> widths;

    std::size_t numberOfItemsInSection(ui::CollectionView&, std::size_t) override { return count; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collection,
                                                                   const ui::IndexPath& indexPath) override {
        auto cell = collection.dequeueReusableCell<ScrollingTabCell>(kScrollingTabCellIdentifier, indexPath);
        // One letter per tab, so item 0 reads "A" and item 3 reads "D".
        cell->setTitle(std::string(1, static_cast<char>('A' + indexPath.item())));
        return cell;
    }
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collection, ui::CollectionViewLayout&,
                                                    const ui::IndexPath& indexPath) override {
        // With no answer from the delegate the layout's own item size holds, which is what the
        // fixed, centred and fit-to-width tests exercise.
        if (widths.empty()) return std::nullopt;
        return gfx::Size{widths[indexPath.item()], collection.bounds().size.height};
    }
};

// Keeps the current owner within reach, so a test can change the tab count after the bar exists
// and then reload.
class ScrollingTabViewTest : public ctltest::ControlFixture {
  protected:
    // A bar of the given width in the window, laid out, with tabs of the given widths.
    std::shared_ptr<ScrollingTabView> makeBar(
        double width, std::vector<double> widths,
        ScrollingTabView::TabSizing sizing = ScrollingTabView::TabSizing::sizeToContent()) {
        // Every call replaces the owner, so changing `owner` later affects only the bar made last.
        owner = std::make_shared<TabOwner>();
        // Has to be read before the move on the next line. Empty widths give a bar without tabs,
        // and the tests that want tabs sized by the layout raise `count` themselves.
        owner->count = widths.size();
        owner->widths = std::move(widths);
        auto bar = ui::View::create<ScrollingTabView>({0, 100, width, 44});
        bar->setTabSizing(sizing);
        bar->collectionView()->setDataSource(owner);
        bar->collectionView()->setDelegate(owner);
        window()->addSubview(bar);
        // Reloading before the layout pass makes that pass measure the owner's tabs, so the
        // content size is ready when this returns.
        bar->collectionView()->reloadData();
        window()->layoutIfNeeded();
        return bar;
    }
    // Gives all selected items, not just the first, so comparing with a one-element vector also
    // proves that no second tab stayed selected.
    static std::vector<std::size_t> selected(const ScrollingTabView& bar) {
        std::vector<std::size_t> items;
        for (const auto& path : bar.collectionView()->indexPathsForSelectedItems())
            items.push_back(path.item());
        return items;
    }
    std::shared_ptr<TabOwner> owner;
};

// Checks the cell alone, without a bar: white at half alpha is the resting colour, full white the
// selected or highlighted one.
TEST_F(ScrollingTabViewTest, ANewCellShowsAnEmptyDimTitleAndRecoloursWithSelectionAndHighlight) {
    auto cell = ui::View::create<ScrollingTabCell>({0, 0, 100, 44});
    auto label = cell->titleLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->superview(), cell->contentView());
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(label->textColor(), gfx::Color::white().withAlpha(0.5));
    EXPECT_EQ(label->font().name(), "HelveticaNeue");
    EXPECT_EQ(label->font().pointSize(), 14);
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);

    cell->setTitle("Movies");
    EXPECT_EQ(label->text(), "Movies");
    // A missing title must empty the label, or a reused cell would keep the title of its former
    // tab.
    cell->setTitle(std::nullopt);
    EXPECT_EQ(label->text(), "");

    cell->setSelected(true);
    EXPECT_EQ(label->textColor(), gfx::Color::white());
    cell->setSelected(false);
    EXPECT_EQ(label->textColor(), gfx::Color::white().withAlpha(0.5));
    cell->setHighlighted(true);
    EXPECT_EQ(label->textColor(), gfx::Color::white());
    cell->setHighlighted(false);
    EXPECT_EQ(label->textColor(), gfx::Color::white().withAlpha(0.5));
    // The highlight alone decides: ending it dims a selected tab until it is selected again.
    cell->setSelected(true);
    cell->setHighlighted(true);
    cell->setHighlighted(false);
    EXPECT_EQ(label->textColor(), gfx::Color::white().withAlpha(0.5));
    // The cell already counts as selected here, so `setSelected(true)` has to recolour even when
    // the value does not change.
    cell->setSelected(true);
    EXPECT_EQ(label->textColor(), gfx::Color::white());
}

TEST_F(ScrollingTabViewTest, ACellFitsItsTitlePlusFiftyPoints) {
    // The frame is far wider than the title needs, so a fit that merely gave back the current
    // width would fail.
    auto cell = ui::View::create<ScrollingTabCell>({0, 0, 9999, 30});
    cell->setTitle("Documentaries");
    double title = cell->titleLabel()->intrinsicContentSize().width;
    ASSERT_GT(title, 0);
    gfx::Size fitting = cell->contentView()->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize);
    EXPECT_DOUBLE_EQ(fitting.width, title + 50);
}

// Four tabs of 100, 120, 80 and 100 points (content 400) in a 200-point bar.
struct PanCase {
    // Pager position as a fraction of all pages. Times the four tabs it gives a tab position:
    // 0.3125 is 1.25, a quarter of the way from tab 1 to tab 2.
    double p;
    std::size_t selected;
    // Left edge of the indicator in the strip's content coordinates, not in the bar's, so
    // scrolling the strip does not change it.
    double x;
    double width;
    // How far the strip is scrolled, between 0 and 400 - 200 = 200 in these cases.
    double offset;
};

// Position 1.25 starts at tab 1 (x 100, width 120): x is 100 + 0.25 * 120 = 130 and the width a
// quarter of the way from 120 to 80, so 110. The expected offsets equal the position times the
// width of the tab being left: 0.5 * 100 = 50, 1.25 * 120 = 150, and 1.75 * 120 = 210, held to
// 200. At 3.5 there is no next tab, so the width stays 100.
TEST_F(ScrollingTabViewTest, TheIndicatorSlidesAndStretchesBetweenTabsAndTheSelectionSwitchesPastHalfWay) {
    const std::vector<PanCase> cases = {
        {0, 0, 0, 100, 0},
        {0.125, 0, 50, 110, 50},  // exactly half way: the current tab stays selected
        {0.3125, 1, 130, 110, 150},
        {0.4375, 2, 190, 90, 200},  // the offset is held to content width - bar width
        {-0.0625, 0, -25, 100, 0},  // pulled past the first page: off tab 0 with its width
        {0.875, 3, 350, 100, 200},
        {1.0, 3, 300, 100, 200},
        {1.25, 3, 300, 100, 200},  // past the last page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("p = " + std::to_string(c.p));
        // A new bar for each case, so neither the last fraction nor the scroll offset of one case
        // can influence the next.
        auto bar = makeBar(200, {100, 120, 80, 100});
        ASSERT_DOUBLE_EQ(bar->collectionView()->contentSize().width, 400);
        bar->panToPercentage(c.p);
        // The fraction is recorded as it came, even -0.0625 or 1.25; only what is derived from it
        // is held to the tabs.
        EXPECT_EQ(bar->lastPercentage(), c.p);
        EXPECT_EQ(selected(*bar), std::vector<std::size_t>{c.selected});
        EXPECT_DOUBLE_EQ(bar->selectionIndicatorLeadingConstraint()->constant(), c.x);
        EXPECT_DOUBLE_EQ(bar->selectionIndicatorWidthConstraint()->constant(), c.width);
        EXPECT_DOUBLE_EQ(bar->collectionView()->contentOffset().x, c.offset);
        // The next layout pass puts the indicator there, in the strip's content coordinates, on the
        // bar's bottom edge, above the tabs.
        window()->layoutIfNeeded();
        auto indicator = bar->selectionIndicator();
        EXPECT_DOUBLE_EQ(indicator->frame().minX(), c.x);
        EXPECT_DOUBLE_EQ(indicator->frame().size.width, c.width);
        EXPECT_DOUBLE_EQ(indicator->frame().maxY(), 44);
        EXPECT_DOUBLE_EQ(indicator->frame().size.height, 5);
        // The last subview is drawn on top, so the indicator has to come after the cells that the
        // collection adds.
        EXPECT_EQ(bar->collectionView()->subviews().back(), indicator);
        // The selected tab's title is lit, the others dimmed.
        for (std::size_t i = 0; i < 4; ++i) {
            auto cell = std::dynamic_pointer_cast<ScrollingTabCell>(
                bar->collectionView()->cellForItemAtIndexPath({0, i}));
            // Tabs scrolled out of view may have no cell: at offset 200 the strip shows 200 to
            // 400, and tab 0 ends at 100.
            if (!cell) continue;
            EXPECT_EQ(cell->titleLabel()->textColor().a, i == c.selected ? 1.0 : 0.5) << "tab " << i;
        }
        bar->removeFromSuperview();
    }
}

TEST_F(ScrollingTabViewTest, EdgeInsetsNarrowTheIndicatorAndContentNoWiderThanTheBarNeverScrolls) {
    auto bar = makeBar(200, {100, 120, 80, 100});
    // The left inset moves the start from 130 to 140, and both sides together take 20 from the
    // width of 110, leaving 90.
    bar->setSelectionIndicatorEdgeInsets({0, 10, 0, 10});
    bar->panToPercentage(0.3125);
    EXPECT_DOUBLE_EQ(bar->selectionIndicatorLeadingConstraint()->constant(), 140);
    EXPECT_DOUBLE_EQ(bar->selectionIndicatorWidthConstraint()->constant(), 90);
    bar->removeFromSuperview();

    // Content and bar are both 400 wide, so the largest offset is 0 and every fraction must leave
    // the strip where it is.
    auto wide = makeBar(400, {100, 120, 80, 100});
    for (double p : {0.0, 0.3125, 0.875, 1.0}) {
        wide->panToPercentage(p);
        EXPECT_DOUBLE_EQ(wide->collectionView()->contentOffset().x, 0) << p;
    }
}

TEST_F(ScrollingTabViewTest, CentredTabsKeepTheIndicatorsMiddleAtTheBarsMiddle) {
    auto bar = makeBar(200, {}, ScrollingTabView::TabSizing::fixedSize(80));
    // The bar was made without tabs, so the new count takes effect only with the reload below.
    owner->count = 4;
    // The owner answers no sizes, so all four tabs take this one.
    bar->scrollingLayout()->setItemSize({80, 44});
    bar->collectionView()->reloadData();
    bar->setCenterSelectTabs(true);
    window()->layoutIfNeeded();
    // Half of what a tab leaves free, (200 - 80) / 2 = 60, on each side lets the first and the
    // last tab reach the middle.
    EXPECT_EQ(bar->collectionView()->contentInset(), (gfx::EdgeInsets{0, 60, 0, 60}));
    // Position 0.5 puts the indicator at 40 to 120 with its middle at 80. Bringing that to the
    // bar's middle at 100 takes an offset of 80 - 100 = -20, which the left inset of 60 allows.
    bar->panToPercentage(0.125);
    EXPECT_DOUBLE_EQ(bar->selectionIndicatorLeadingConstraint()->constant(), 40);
    EXPECT_DOUBLE_EQ(bar->collectionView()->contentOffset().x, -20);
}

TEST_F(ScrollingTabViewTest, SizingsSetTheItemSize) {
    // Fitting the bar's width: 300 / 3; the same width again leaves the layout alone but places the
    // indicator from the last fraction.
    auto bar = makeBar(300, {}, ScrollingTabView::TabSizing::fitViewFrameWidth());
    owner->count = 3;
    bar->collectionView()->reloadData();
    // The first pass ran without tabs and had nothing to divide by, so another one is forced to
    // work out 300 / 3.
    bar->setNeedsLayout();
    window()->layoutIfNeeded();
    EXPECT_EQ(bar->scrollingLayout()->itemSize().width, 100);
    bar->panToPercentage(0.5);
    // A deliberately wrong value: if the next call did nothing for an unchanged width, the 7 would
    // still be there.
    bar->selectionIndicatorLeadingConstraint()->setConstant(7);
    bar->calculateItemSizeToFitWidth(300);
    // The last fraction 0.5 is position 1.5 of three tabs, so 1.5 * 100 = 150. With the wider tabs
    // below the same fraction gives 1.5 * 200 = 300.
    EXPECT_DOUBLE_EQ(bar->selectionIndicatorLeadingConstraint()->constant(), 150);
    bar->calculateItemSizeToFitWidth(600);
    EXPECT_EQ(bar->scrollingLayout()->itemSize().width, 200);
    EXPECT_DOUBLE_EQ(bar->selectionIndicatorLeadingConstraint()->constant(), 300);

    // A fixed sizing replaces only the width, so the height is noted first and expected back.
    double height = bar->scrollingLayout()->itemSize().height;
    bar->setTabSizing(ScrollingTabView::TabSizing::fixedSize(80));
    EXPECT_EQ(bar->scrollingLayout()->itemSize(), (gfx::Size{80, height}));
}

TEST_F(ScrollingTabViewTest, DividersStandBehindEveryTabsTrailingEdge) {
    // The bar is as wide as the content, so the dividers of all four tabs are in view at once.
    auto bar = makeBar(400, {100, 120, 80, 100});
    auto dividers = bar->collectionView()->visibleDecorationViewsOfKind(kScrollingTabDividerKind);
    ASSERT_EQ(dividers.size(), 4u);
    std::vector<double> xs;
    for (const auto& divider : dividers) {
        EXPECT_EQ(divider->className(), "ScrollingTabDivider");
        EXPECT_EQ(divider->frame().origin.y, 10);
        // One point wide, and 10 points short of the 44-point bar at the top and at the bottom: 44
        // - 20 = 24.
        EXPECT_EQ(divider->frame().size, (gfx::Size{1, 24}));
        EXPECT_EQ(divider->backgroundColor(), gfx::Color::white().withAlpha(0.5));
        xs.push_back(divider->frame().minX());
    }
    // The order in which the collection returns decoration views is not part of the check.
    std::sort(xs.begin(), xs.end());
    // Running sums of the tab widths: 100, 220, 300, 400. The last tab has a divider too, right at
    // the end of the content.
    EXPECT_EQ(xs, (std::vector<double>{100, 220, 300, 400}));
    // The layout knows one kind of decoration and answers with it whatever kind is asked for. The
    // z-index of -1 keeps it behind the cells.
    auto attributes = bar->scrollingLayout()->layoutAttributesForDecorationViewOfKind("anything", {0, 1});
    EXPECT_EQ(attributes->representedElementKind(), kScrollingTabDividerKind);
    EXPECT_EQ(attributes->zIndex(), -1);

    bar->scrollingLayout()->setShowDivider(false);
    // Invalidating makes the next pass ask the layout for its decoration views again, now with the
    // dividers off.
    bar->scrollingLayout()->invalidateLayout();
    window()->layoutIfNeeded();
    EXPECT_TRUE(bar->collectionView()->visibleDecorationViewsOfKind(kScrollingTabDividerKind).empty());
}

TEST_F(ScrollingTabViewTest, WithoutTabsOrWithAFractionThatIsNoNumberOnlyTheFractionIsRecorded) {
    auto empty = makeBar(300, {}, ScrollingTabView::TabSizing::fitViewFrameWidth());
    // Without tabs there is no count to divide the width by, so the item size must come through
    // untouched.
    gfx::Size before = empty->scrollingLayout()->itemSize();
    empty->calculateItemSizeToFitWidth(300);
    EXPECT_EQ(empty->scrollingLayout()->itemSize(), before);
    empty->panToPercentage(0.5);
    EXPECT_EQ(empty->lastPercentage(), 0.5);
    EXPECT_TRUE(selected(*empty).empty());
    EXPECT_DOUBLE_EQ(empty->selectionIndicatorWidthConstraint()->constant(), 100);

    auto bar = makeBar(200, {100, 120, 80, 100});
    // Sets a known state, tab 1 at x 130 with offset 150, that the values in the loop must leave
    // as it is.
    bar->panToPercentage(0.3125);
    const double inf = std::numeric_limits<double>::infinity();
    // The two values of size 1e300 are finite but are treated like infinity here, unlike 1e20
    // further down, which still leads to an end tab.
    for (double p : {std::nan(""), inf, -inf, 1e300, -1e300}) {
        SCOPED_TRACE(p);
        bar->panToPercentage(p);
        // NaN is unequal to itself, so a plain comparison would fail even though it was recorded
        // properly.
        EXPECT_TRUE(std::isnan(p) ? std::isnan(bar->lastPercentage()) : bar->lastPercentage() == p);
        EXPECT_EQ(selected(*bar), std::vector<std::size_t>{1});
        EXPECT_DOUBLE_EQ(bar->selectionIndicatorLeadingConstraint()->constant(), 130);
        EXPECT_DOUBLE_EQ(bar->collectionView()->contentOffset().x, 150);
    }
    // Finite but far past the integer range: the last or the first tab, never a wild index.
    bar->panToPercentage(1e20);
    EXPECT_EQ(selected(*bar), std::vector<std::size_t>{3});
    bar->panToPercentage(-1e20);
    EXPECT_EQ(selected(*bar), std::vector<std::size_t>{0});
}

}  // namespace
