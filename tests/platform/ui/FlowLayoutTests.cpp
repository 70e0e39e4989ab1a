/*
 * Checks the geometry of a flow layout, both alone and driving a collection view. A table of cases
 * compares the packing of items into lines with exact frames, and the fixture tests cover
 * sections, rect queries, subclass overrides, decoration views, invalidation and pinned headers. A
 * scripted object serves as data source and delegate, supplying counts and, where set, item sizes.
 * Each test fills in the script and the layout first and then asks the view to lay out, since the
 * frames are computed from both. Expectations are read from layout attributes and often also from
 * the visible views.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "ui/Layer.h"
#include "uitest/ListTestSupport.h"

namespace {

using listtest::CollectionScript;

// One row of the table: the settings of the layout, the sizes that go in and the frames that must
// come out. The sizes and the frames have to be equally long, because the sizes decide how many
// items there are and a visible cell looks up its expected frame by its item number.
struct FlowCase {
    // Also becomes part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    ui::CollectionViewScrollDirection direction;
    gfx::Size bounds;
    gfx::EdgeInsets inset;
    double interitem;
    // The gap between lines, measured along the scroll direction, while interitem is the least gap
    // within a line. In the horizontal case the lines are columns, so its value of 5 separates the
    // columns.
    double line;
    std::vector<gfx::Size> sizes;   // one per item
    std::vector<gfx::Rect> frames;  // expected, one per item
    gfx::Size contentSize;
};
// Named in test output by its case name rather than its bytes.
void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

class FlowLayoutTableTest : public listtest::ListFixture, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowLayoutTableTest, PacksLinesAsThePlatformDoes) {
    const FlowCase& c = GetParam();
    auto layout = ui::CollectionViewFlowLayout::create();
    layout->setScrollDirection(c.direction);
    layout->setSectionInset(c.inset);
    layout->setMinimumInteritemSpacing(c.interitem);
    layout->setMinimumLineSpacing(c.line);
    auto view = ui::CollectionView::create({0, 0, c.bounds.width, c.bounds.height}, layout);
    auto script = std::make_shared<CollectionScript>();
    // One section holding as many items as the row has sizes.
    script->counts = {c.sizes.size()};
    script->size = [&c](const ui::IndexPath& p) { return c.sizes[p.item()]; };
    view->registerClass<ui::CollectionViewCell>("Cell");
    view->setDataSource(script);
    view->setDelegate(script);
    view->layoutIfNeeded();

    EXPECT_EQ(view->contentSize(), c.contentSize);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        auto attributes = view->layoutAttributesForItemAtIndexPath({0, i});
        // Stops the test on a missing item, as the next line dereferences the attributes.
        ASSERT_TRUE(attributes) << "item " << i;
        EXPECT_EQ(attributes->frame(), c.frames[i]) << "item " << i;
    }
    // The visible cells stand where the layout puts them.
    for (const auto& cell : view->visibleCells()) {
        auto path = view->indexPathForCell(*cell);
        ASSERT_TRUE(path);
        EXPECT_EQ(cell->frame(), c.frames[path->item()]) << "cell " << path->item();
    }
}

// The item of the grid cases. With insets of 10 on each side of a 320-point line, 300 points
// remain; three items take 270, and the spare 30 is split over two gaps of 15. Three lines then
// need 10 + 3 * 90 + 2 * 15 + 10 = 320 points of height, and two lines need 215.
const gfx::Size kSquare{90, 90};
constexpr auto kVertical = ui::CollectionViewScrollDirection::Vertical;
constexpr auto kHorizontal = ui::CollectionViewScrollDirection::Horizontal;

// In the mixed-height case three 100-point items leave 20 points of a 320-point line, hence gaps
// of 10. The line is 80 high, so the 40-point item sits at (80 - 40) / 2 = 20, and the fourth item
// wraps to y 80. In the strip, (150 - 136) / 2 = 7 gives the y, columns start every 140 + 5 = 145
// points, and the width is 4 * 140 + 3 * 5 = 575. Half-width tiles have 280 - 260 = 20 points to
// spare, so the second starts at 20 + 130 + 20 = 170.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowLayoutTableTest,
    ::testing::Values(
        // 300 points for each line: three 90-point items fit, spread with 15-point gaps; a last line of
        // two stands in the columns above it (the full lines' gap from the leading edge).
        FlowCase{"ThreeColumnGridWithInsetsAndSpacing",
                 kVertical,
                 {320, 480},
                 {10, 10, 10, 10},
                 10,
                 15,
                 std::vector<gfx::Size>(8, kSquare),
                 {{10, 10, 90, 90},
                  {115, 10, 90, 90},
                  {220, 10, 90, 90},
                  {10, 115, 90, 90},
                  {115, 115, 90, 90},
                  {220, 115, 90, 90},
                  {10, 220, 90, 90},
                  {115, 220, 90, 90}},
                 {320, 320}},
        // A lone item on the last line of several stands in the first column.
        FlowCase{"LoneItemIsCentred",
                 kVertical,
                 {320, 480},
                 {10, 10, 10, 10},
                 10,
                 15,
                 std::vector<gfx::Size>(4, kSquare),
                 {{10, 10, 90, 90}, {115, 10, 90, 90}, {220, 10, 90, 90}, {10, 115, 90, 90}},
                 {320, 215}},
        // A section of one short line stands in the columns a full line would have: the same
        // spacing as the full lines of a longer section, not the minimum.
        FlowCase{"AShortOnlyLineKeepsTheColumns",
                 kVertical,
                 {320, 480},
                 {10, 10, 10, 10},
                 10,
                 15,
                 std::vector<gfx::Size>(2, kSquare),
                 {{10, 10, 90, 90}, {115, 10, 90, 90}},
                 {320, 110}},
        // A lone item as the only line is centred across it.
        FlowCase{"ALoneOnlyItemIsCentred",
                 kVertical,
                 {320, 480},
                 {10, 10, 10, 10},
                 10,
                 15,
                 std::vector<gfx::Size>(1, kSquare),
                 {{115, 10, 90, 90}},
                 {320, 110}},
        // Items of one line are centred vertically in it; the line is as tall as its tallest item.
        FlowCase{"MixedHeightsCentredInTheirLines",
                 kVertical,
                 {320, 480},
                 {},
                 0,
                 0,
                 {{100, 40}, {100, 80}, {100, 60}, {100, 20}},
                 {{0, 20, 100, 40}, {110, 0, 100, 80}, {220, 10, 100, 60}, {0, 80, 100, 20}},
                 {320, 100}},
        // Full-width-minus-margins items sit centred, the margins shared equally.
        FlowCase{"NarrowerThanTheLineLeavesEqualMargins",
                 kVertical,
                 {320, 480},
                 {},
                 0,
                 0,
                 {{290, 75}, {290, 75}},
                 {{15, 0, 290, 75}, {15, 75, 290, 75}},
                 {320, 150}},
        // A horizontal strip: one item per column, centred in the strip's height, columns 5 apart.
        FlowCase{"HorizontalStrip",
                 kHorizontal,
                 {320, 150},
                 {},
                 0,
                 5,
                 std::vector<gfx::Size>(4, gfx::Size{140, 136}),
                 {{0, 7, 140, 136}, {145, 7, 140, 136}, {290, 7, 140, 136}, {435, 7, 140, 136}},
                 {575, 150}},
        // Two half-width tiles between 20-point insets: the spare width becomes the gap.
        FlowCase{"HalfWidthTilesSpreadAcrossTheLine",
                 kVertical,
                 {320, 480},
                 {5, 20, 5, 20},
                 0,
                 0,
                 std::vector<gfx::Size>(4, gfx::Size{130, 100}),
                 {{20, 5, 130, 100}, {170, 5, 130, 100}, {20, 105, 130, 100}, {170, 105, 130, 100}},
                 {320, 210}}),
    [](const auto& info) { return std::string(info.param.name); });

class FlowLayoutTest : public listtest::ListFixture {
  protected:
    // Replaces layout, view and script together, so a test can call it again for each of its cases
    // and start afresh. It performs no layout itself: the caller still has to set the counts and
    // sizes and then call layoutIfNeeded.
    void make(std::shared_ptr<ui::CollectionViewFlowLayout> flow, gfx::Rect frame = {0, 0, 320, 480}) {
        layout = std::move(flow);
        view = ui::CollectionView::create(frame, layout);
        script = std::make_shared<CollectionScript>();
        view->registerClass<ui::CollectionViewCell>("Cell");
        for (const char* kind :
             {ui::kCollectionElementKindSectionHeader, ui::kCollectionElementKindSectionFooter}) {
            // The kind doubles as the reuse identifier, so headers and footers are registered
            // under their own names.
            view->registerClassForSupplementaryViewOfKind<ui::CollectionReusableView>(kind, kind);
            script->supplementaryKinds.push_back(kind);
        }
        view->setDataSource(script);
        view->setDelegate(script);
    }
    std::shared_ptr<ui::CollectionViewFlowLayout> layout;
    std::shared_ptr<ui::CollectionView> view;
    std::shared_ptr<CollectionScript> script;
};

TEST_F(FlowLayoutTest, SectionsStackWithHeadersFootersAndTheirOwnInsets) {
    make(ui::CollectionViewFlowLayout::create());
    layout->setItemSize({100, 50});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    // The width of 0 does not matter when scrolling vertically: the header gets the full 320
    // points of the view and takes its height of 30 from here.
    layout->setHeaderReferenceSize({0, 30});
    layout->setFooterReferenceSize({0, 20});
    script->counts = {2, 0, 1};
    view->layoutIfNeeded();

    auto header = [&](std::size_t s) {
        return view->layoutAttributesForSupplementaryElementOfKind(ui::kCollectionElementKindSectionHeader,
                                                                   {s, 0});
    };
    auto footer = [&](std::size_t s) {
        return view->layoutAttributesForSupplementaryElementOfKind(ui::kCollectionElementKindSectionFooter,
                                                                   {s, 0});
    };
    // Section 0 stacks a header to 30, one line of items to 80 and a footer to 100. The empty
    // section adds header and footer to 150. Section 2 has its header to 180, its item to 230 and
    // its footer to 250, the content height. Its lone item is centred at (320 - 100) / 2 = 110.
    // The two items of section 0 instead keep the gap of a full line of three, (320 - 300) / 2 =
    // 10.
    ASSERT_TRUE(header(0));
    EXPECT_EQ(header(0)->frame(), (gfx::Rect{0, 0, 320, 30}));
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 0})->frame(), (gfx::Rect{0, 30, 100, 50}));
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame(), (gfx::Rect{110, 30, 100, 50}));
    EXPECT_EQ(footer(0)->frame(), (gfx::Rect{0, 80, 320, 20}));
    EXPECT_EQ(header(1)->frame(), (gfx::Rect{0, 100, 320, 30}));  // an empty section keeps its header
    EXPECT_EQ(footer(1)->frame(), (gfx::Rect{0, 130, 320, 20}));
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({2, 0})->frame(), (gfx::Rect{110, 180, 100, 50}));
    EXPECT_EQ(view->contentSize(), (gfx::Size{320, 250}));
    // An index path past the end of a section yields null, not attributes with an empty frame.
    EXPECT_FALSE(view->layoutAttributesForItemAtIndexPath({1, 0}));

    // A section without header height has none.
    layout->setHeaderReferenceSize({0, 0});
    // Changing the header size has made the layout out of date, so this call computes it again and
    // the first item moves up from 30 to 0.
    view->layoutIfNeeded();
    EXPECT_FALSE(header(0));
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 0})->frame().minY(), 0);
}

TEST_F(FlowLayoutTest, HandsOutCopiesAndOnlyWhatTheRectShows) {
    make(ui::CollectionViewFlowLayout::create());
    layout->setItemSize({100, 100});
    layout->setMinimumLineSpacing(0);
    script->counts = {30};  // ten lines of three, 100 points high
    view->layoutIfNeeded();
    // The rect runs from y 250 to 350. It cuts the third line, 200 to 300, and the fourth, 300 to
    // 400, which hold items 6 to 8 and 9 to 11.
    auto inRect = layout->layoutAttributesForElementsInRect({0, 250, 320, 100});
    std::vector<std::size_t> items;
    for (const auto& a : inRect) items.push_back(a->indexPath().item());
    EXPECT_EQ(items, (std::vector<std::size_t>{6, 7, 8, 9, 10, 11}));

    // Changes the attributes of item 6 in the caller's hands. Asking the layout again must still
    // give the old frame and z index, so that callers may alter what they receive without
    // disturbing the layout.
    inRect.front()->setFrame({0, 0, 1, 1});
    inRect.front()->setZIndex(7);
    auto again = layout->layoutAttributesForItemAtIndexPath({0, 6});
    EXPECT_EQ(again->frame(), (gfx::Rect{0, 200, 100, 100}));
    EXPECT_EQ(again->zIndex(), 0);
}

// The rect query answers the items whose frames meet the rect, as a look at every item finds them:
// lines of mixed sizes both ways, and lines that overlap (a negative line spacing).
TEST_F(FlowLayoutTest, TheRectQueryFindsWhatALookAtEveryItemFinds) {
    using Direction = ui::CollectionViewScrollDirection;
    struct Case {
        const char* name;
        Direction direction;
        double lineSpacing;
    };
    const Case cases[] = {{"a grid", Direction::Vertical, 10},
                          {"a shelf", Direction::Horizontal, 10},
                          {"overlapping lines", Direction::Vertical, -80}};
    constexpr std::size_t kItems = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(ui::CollectionViewFlowLayout::create());
        layout->setScrollDirection(c.direction);
        layout->setMinimumLineSpacing(c.lineSpacing);
        script->counts = {kItems};
        // The remainders spread widths over 40 to 129 and heights over 30 to 99 in a fixed, uneven
        // pattern. Lines thus differ in height and item count, yet each run sees the same sizes.
        script->size = [](const ui::IndexPath& p) {
            return gfx::Size{40.0 + double(p.item() * 37 % 90), 30.0 + double(p.item() * 53 % 70)};
        };
        view->layoutIfNeeded();
        const bool vertical = c.direction == Direction::Vertical;
        // The comparisons are strict, so frames that merely touch the rect do not count: an item
        // ending at 150 does not meet a rect that starts at 150.
        auto meets = [](const gfx::Rect& f, const gfx::Rect& r) {
            return f.minX() < r.maxX() && f.maxX() > r.minX() && f.minY() < r.maxY() && f.maxY() > r.minY();
        };
        // The extent is measured from the items themselves. With a spacing of -80, a line lower
        // than 80 points can put the next line above its own start, so the smallest coordinate may
        // be negative and the last item need not reach furthest.
        double first = 0, last = 0;
        for (std::size_t i = 0; i < kItems; ++i) {
            const gfx::Rect f = layout->layoutAttributesForItemAtIndexPath({0, i})->frame();
            first = std::min(first, vertical ? f.minY() : f.minX());
            last = std::max(last, vertical ? f.maxY() : f.maxX());
        }
        // Starts before the first item and runs on past the last, so the ends of the content are
        // covered too. Each step of 73 is less than the 150-point depth of the rect, so
        // neighbouring rects overlap and no stretch is skipped.
        for (double at = first - 100; at < last + 100; at += 73) {
            const gfx::Rect rect = vertical ? gfx::Rect{0, at, 320, 150} : gfx::Rect{at, 0, 150, 480};
            std::vector<std::size_t> expected, found;
            for (std::size_t i = 0; i < kItems; ++i) {
                if (meets(layout->layoutAttributesForItemAtIndexPath({0, i})->frame(), rect))
                    expected.push_back(i);
            }
            for (const auto& a : layout->layoutAttributesForElementsInRect(rect)) {
                found.push_back(a->indexPath().item());
                // Both queries make their attributes on demand: the same cell, the same frame.
                auto item = layout->layoutAttributesForItemAtIndexPath(a->indexPath());
                EXPECT_EQ(a->representedElementCategory(), ui::CollectionElementCategory::Cell);
                EXPECT_EQ(a->frame(), item->frame()) << "item " << a->indexPath().item();
                EXPECT_EQ(a->zIndex(), item->zIndex());
            }
            // Comparing the lists whole checks the order as well as the members: the query has to
            // answer in ascending item order, without duplicates, even where lines overlap.
            EXPECT_EQ(found, expected) << "at " << at;
        }
    }
}

// A layout that top-aligns the items of each line, as an overview screen corrects the centring.
class TopAligningLayout : public ui::CollectionViewFlowLayout {
  public:
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override {
        // Correcting these attributes in place is possible because the base class hands out
        // attributes of the caller's own. The grouping below relies on them arriving line by line.
        auto all = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
        std::vector<ui::LayoutAttributesPtr> line;
        // Far from any real centre, so the first cell opens a new line. The align call made at
        // that moment finds nothing collected and returns.
        double reference = -1e9;
        auto align = [&] {
            if (line.empty()) return;
            // The tallest item fills its line from top to bottom, so its top edge is the top of
            // the line. Heights of 300 and 500 centred at 250 start at 100 and 0, and both end up
            // at 0.
            auto tallest = *std::max_element(line.begin(), line.end(), [](const auto& a, const auto& b) {
                return a->size().height < b->size().height;
            });
            for (auto& a : line) {
                auto f = a->frame();
                f.origin.y = tallest->frame().minY();
                a->setFrame(f);
            }
            line.clear();
        };
        for (auto& a : all) {
            // Headers and footers keep their frames: they stay in the returned list but take no
            // part in the grouping.
            if (a->representedElementCategory() != ui::CollectionElementCategory::Cell) continue;
            double centre = a->frame().midY();
            // The base class centres the items of a line on one horizontal axis, so an equal
            // centre means the same line. The tolerance of one point absorbs rounding.
            if (std::abs(centre - reference) > 1.0) {
                align();
                reference = centre;
            }
            line.push_back(a);
        }
        // No later cell follows to close the last line, so it is aligned here.
        align();
        return all;
    }
};

TEST_F(FlowLayoutTest, ASubclassCorrectsTheCentringOfItsLines) {
    make(ui::CollectionViewFlowLayout::create<TopAligningLayout>(), {0, 0, 768, 1024});
    layout->setMinimumInteritemSpacing(30);
    layout->setSectionInset({0, 15, 0, 15});
    script->counts = {2};
    script->size = [](const ui::IndexPath& p) { return gfx::Size{354, p.item() == 0 ? 300.0 : 500.0}; };
    view->layoutIfNeeded();
    auto first = view->cellForItemAtIndexPath({0, 0});
    auto second = view->cellForItemAtIndexPath({0, 1});
    ASSERT_TRUE(first && second);
    // Two items of 354 and the insets of 15 leave 768 - 30 - 708 = 30 points, exactly the minimum
    // gap. The second item therefore starts at 15 + 354 + 30 = 399.
    EXPECT_EQ(first->frame(), (gfx::Rect{15, 0, 354, 300}));  // the base centred it at y 100
    EXPECT_EQ(second->frame(), (gfx::Rect{399, 0, 354, 500}));
}

// A layout that puts a divider behind the trailing edge of every cell, registered on the layout.
class DividerView : public ui::CollectionReusableView {};

class DividerLayout : public ui::CollectionViewFlowLayout {
  public:
    DividerLayout() {
        setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
        setMinimumInteritemSpacing(0);
        setMinimumLineSpacing(0);
        // Decoration views are registered on the layout, unlike cells, which are registered on the
        // collection view. The kind given here has to match the one used when the attributes are
        // made.
        registerClassForDecorationViewOfKind<DividerView>("VerticalDivider");
    }
    // Follows each cell's attributes with those of its divider, so a divider is shown exactly when
    // its cell is part of the answer, wherever the divider itself lies.
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override {
        ui::LayoutAttributesList result;
        for (const auto& a : CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect)) {
            result.push_back(a->copy());
            if (a->representedElementCategory() == ui::CollectionElementCategory::Cell) {
                result.push_back(layoutAttributesForDecorationViewOfKind("VerticalDivider", a->indexPath()));
            }
        }
        return result;
    }
    ui::LayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                    const ui::IndexPath& path) override {
        auto divider = ui::LayoutAttributes::forDecorationViewOfKind("VerticalDivider", path);
        // For a path without an item there is nothing to stand beside, and the divider keeps its
        // initial frame. The height comes from the collection view, so the layout must be attached
        // to one.
        if (auto cell = layoutAttributesForItemAtIndexPath(path)) {
            // One point wide, starting at the cell's trailing edge, with 10 points left free above
            // and below: in the 44-point strip of the test that leaves 24.
            divider->setFrame({cell->frame().maxX(), 10, 1, collectionView()->bounds().height() - 20});
        }
        divider->setZIndex(-1);
        return divider;
    }
};

TEST_F(FlowLayoutTest, DecorationViewsRegisteredOnTheLayoutShowBehindTheCells) {
    make(ui::CollectionViewFlowLayout::create<DividerLayout>(), {0, 0, 200, 44});
    layout->setItemSize({100, 44});
    script->counts = {4};
    view->layoutIfNeeded();

    auto dividers = view->visibleDecorationViewsOfKind("VerticalDivider");
    // Two 100-point cells fill the 200-point view. The second divider stands at x 200, just
    // outside the visible width, and is still expected because its cell is in view.
    ASSERT_EQ(dividers.size(), 2u);  // one per visible tab
    std::vector<double> xs;
    for (const auto& d : dividers) {
        xs.push_back(d->frame().minX());
        EXPECT_EQ(d->frame().height(), 24);
        EXPECT_EQ(d->layer()->zPosition(), -1);
    }
    // Sorted first, so the check does not depend on the order in which the view lists its
    // decorations.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{100, 200}));
    // Behind every cell in the subview order.
    const auto& subviews = view->subviews();
    auto index = [&](const std::shared_ptr<ui::View>& v) {
        return std::find(subviews.begin(), subviews.end(), v) - subviews.begin();
    };
    for (const auto& cell : view->visibleCells()) {
        for (const auto& d : dividers) EXPECT_LT(index(d), index(cell));
    }

    // Scrolling on reuses the dividers that left.
    view->setContentOffset({200, 0});
    // Items 2 and 3 are in view now. No layout call stands in between, so the query itself has to
    // bring the views up to date.
    auto moved = view->visibleDecorationViewsOfKind("VerticalDivider");
    ASSERT_EQ(moved.size(), 2u);
    // The earlier list still holds its views, so none of them can have been freed and had its
    // address used again: an equal pointer really is the same view.
    EXPECT_TRUE(std::find(dividers.begin(), dividers.end(), moved[0]) != dividers.end());
}

// Counts its passes.
class CountingFlowLayout : public ui::CollectionViewFlowLayout {
  public:
    int prepared = 0;
    bool invalidateOnEveryScroll = false;
    void prepareLayout() override {
        ++prepared;
        CollectionViewFlowLayout::prepareLayout();
    }
    // With the flag off the decision stays with the base class, so one layout serves both halves
    // of the test.
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override {
        return invalidateOnEveryScroll ||
               CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(newBounds);
    }
};

TEST_F(FlowLayoutTest, BoundsChangesInvalidateWhenTheLayoutSaysSo) {
    auto counting = ui::CollectionViewFlowLayout::create<CountingFlowLayout>();
    make(counting);
    script->counts = {100};
    view->layoutIfNeeded();
    // The number of passes for the first layout is left open. Later checks count from this value,
    // so they measure just what each change adds.
    int base = counting->prepared;
    EXPECT_GE(base, 1);

    view->setContentOffset({0, 300});
    view->layoutIfNeeded();
    EXPECT_EQ(counting->prepared, base) << "a scroll keeps a flow layout valid";

    view->setFrame({0, 0, 480, 320});
    view->layoutIfNeeded();
    EXPECT_EQ(counting->prepared, base + 1) << "a new width lays out again";
    EXPECT_EQ(view->contentSize().width, 480);

    counting->invalidateOnEveryScroll = true;
    view->setContentOffset({0, 310});
    // Asking for the visible cells brings the layout up to date. Doing so after each scroll keeps
    // the two invalidations from merging into one pass, so together with the resize the count
    // rises by three.
    view->visibleCells();
    view->setContentOffset({0, 320});
    view->visibleCells();
    EXPECT_EQ(counting->prepared, base + 3);
}

// Items sized from the collection view's own size (pages as wide as a strip, as tall as a column) follow
// a new size on either side, in either direction: the strip of a screen that was away while it turned.
TEST_F(FlowLayoutTest, ANewSizeOnEitherSideLaysOutAgainWithTheDelegatesSizes) {
    struct Case {
        const char* name;
        ui::CollectionViewScrollDirection direction;
        gfx::Rect resized;
    };
    const Case cases[] = {
        {"vertical, wider", kVertical, {0, 0, 480, 480}},
        {"vertical, taller", kVertical, {0, 0, 320, 600}},
        {"horizontal, wider", kHorizontal, {0, 0, 480, 480}},
        {"horizontal, taller", kHorizontal, {0, 0, 320, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(ui::CollectionViewFlowLayout::create());
        layout->setScrollDirection(c.direction);
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        script->counts = {2};
        // The script serves the same view as data source and delegate, and this closure is stored
        // in the script. A shared pointer here could make the two keep each other alive.
        std::weak_ptr<ui::CollectionView> weak = view;
        script->size = [weak](const ui::IndexPath&) -> std::optional<gfx::Size> {
            auto list = weak.lock();
            if (!list) return std::nullopt;
            return gfx::Size{list->bounds().width() / 2, list->bounds().height() / 2};
        };
        view->layoutIfNeeded();
        // Fixes the starting point at half of 320 by 480, so a different size later shows that the
        // script was asked again.
        ASSERT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame().size, (gfx::Size{160, 240}));

        view->setFrame(c.resized);
        view->layoutIfNeeded();
        // Each case changes one side and leaves the other. Going from 480 to 600 high, for
        // example, keeps the width at 160 and turns the height from 240 into 300, even though in a
        // vertical layout that side does not affect how many items fit in a line.
        const gfx::Size half{c.resized.width() / 2, c.resized.height() / 2};
        EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame().size, half);
        auto cell = view->cellForItemAtIndexPath({0, 0});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame().size, half);
    }
}

TEST_F(FlowLayoutTest, PinnedHeadersStayAtTheTopOfTheirSection) {
    make(ui::CollectionViewFlowLayout::create());
    layout->setItemSize({320, 100});
    layout->setMinimumLineSpacing(0);
    layout->setHeaderReferenceSize({0, 40});
    layout->setSectionHeadersPinToVisibleBounds(true);
    script->counts = {3, 3};  // section 0: header 0-40, items to 340; section 1 header at 340
    view->layoutIfNeeded();
    auto headerY = [&](std::size_t s) {
        return view
            ->layoutAttributesForSupplementaryElementOfKind(ui::kCollectionElementKindSectionHeader, {s, 0})
            ->frame()
            .minY();
    };
    // The header's own place is y 0, which has scrolled away, so it is moved to the top of the
    // visible area at 150.
    view->setContentOffset({0, 150});
    EXPECT_EQ(headerY(0), 150);
    auto shown = view->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, {0, 0});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame().minY(), 150);
    view->setContentOffset({0, 320});
    // Section 0 ends at 340 and the header is 40 high, so it can go no lower than 300 although the
    // visible area starts at 320. It slides out as the next header comes up instead of covering
    // it.
    EXPECT_EQ(headerY(0), 300) << "pushed up by the end of its section";
    EXPECT_EQ(headerY(1), 340);
    // The same view has to follow its new position; it is not swapped for another one as the list
    // scrolls.
    EXPECT_EQ(view->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, {0, 0}), shown);
    EXPECT_EQ(shown->frame().minY(), 300);
    const auto& subviews = view->subviews();
    auto index = [&](const std::shared_ptr<ui::View>& v) {
        return std::find(subviews.begin(), subviews.end(), v) - subviews.begin();
    };
    // A later place in the subview list means drawn in front, so each cell must come before the
    // header it passes under.
    for (const auto& cell : view->visibleCells())
        EXPECT_LT(index(cell), index(shown)) << "pinned headers stand above the items";
}

}  // namespace
