/*
 * Checks a collection view through a scripted data source and delegate that keeps a journal of the
 * calls it gets. The fixture lays 100-point items in a 320 by 480 view, and a test sets the
 * script's counts before it asks for layout. From there the tests scroll, update, select or tap,
 * then compare visible paths, frames, cell identity and the journal with values worked out from
 * the grid. A custom flow layout adds a pinned band and a starting alpha, to test supplementary
 * views and animated inserts. For an update the script's counts change first, because the view
 * compares them with the edits it is told of.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "foundation/Log.h"
#include "ui/Animation.h"
#include "ui/Driver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/ListTestSupport.h"

namespace {

using listtest::CollectionScript;
using listtest::Journal;
using ui::IndexPath;

// Tells new cells from reused ones: made counts constructions over the whole class, reuses counts
// how often one cell was prepared again. The badge is added once, in initWithFrame, so a test can
// see that reuse leaves a cell's own subviews in place.
class CountingItemCell : public ui::CollectionViewCell {
  public:
    // Shared by every cell and so outliving a single test; the fixture's SetUp sets it back to 0.
    static inline int made = 0;
    int reuses = 0;
    std::shared_ptr<ui::View> badge;
    void initWithFrame(const gfx::Rect& frame) override {
        CollectionViewCell::initWithFrame(frame);
        ++made;
        badge = ui::View::create({0, 0, 8, 8});
        contentView()->addSubview(badge);
    }
    void prepareForReuse() override { ++reuses; }
};

// Adds nothing to its base; a type of its own lets a test prove by a cast that the registered
// class was the one created.
class BandView : public ui::CollectionReusableView {};

// Serves both as the element kind the layout asks for and as the second string given at
// registration, so the layout, the script and the tests have to share it.
constexpr const char* kBlurBackground = "VLCollectionElementKindBlurBackground";

// A band pinned to the top of the visible area behind the items, with the items pushed below it, and
// inserted items that come in from half transparency.
class BandLayout : public ui::CollectionViewFlowLayout {
  public:
    static constexpr double kBand = 100;
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override {
        // The flow layout knows nothing of the band, so the visible rectangle is moved up by 100
        // into its coordinates and the answers are moved down again. For a rectangle starting at y
        // 250 it is asked about 150, and an item it puts at 220 ends up at 320.
        auto all = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect.offsetBy(0, -kBand));
        for (auto& a : all) {
            a->setFrame(a->frame().offsetBy(0, kBand));
            a->setZIndex(3);
        }
        // The band hangs on path {0, 0}, which needs a section 0 to exist. It is added whatever
        // the rectangle is, since it always lies at the current offset.
        if (collectionView()->numberOfSections() > 0) {
            all.push_back(layoutAttributesForSupplementaryViewOfKind(kBlurBackground, {0, 0}));
        }
        return all;
    }
    ui::LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                       const IndexPath& path) override {
        if (kind != kBlurBackground)
            return CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(kind, path);
        auto band = ui::LayoutAttributes::forSupplementaryViewOfKind(kind, path);
        auto cv = collectionView();
        // Taking y from the content offset is what pins the band: at offset 250 it lies at 250 in
        // the content, the top of what is visible. The frame is right only for the offset at which
        // it was asked for.
        band->setFrame({0, cv->contentOffset().y, cv->bounds().width(), kBand});
        band->setZIndex(-10);
        return band;
    }
    gfx::Size collectionViewContentSize() override {
        auto size = CollectionViewFlowLayout::collectionViewContentSize();
        // Makes room for the shift of the items; without it the last 100 points of them would lie
        // beyond the content's end.
        return {size.width, size.height + kBand};
    }
    // Every scroll changes the bounds, and the band's frame depends on the offset, so the
    // attributes have to be asked for again each time.
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) override { return true; }
    // An inserted item starts with its ordinary attributes but an alpha of 0.25, so the batch test
    // can recognise the fade by its starting value. A path without attributes gives null.
    ui::LayoutAttributesPtr initialLayoutAttributesForAppearingItemAtIndexPath(
        const IndexPath& path) override {
        auto start = layoutAttributesForItemAtIndexPath(path);
        if (start) start->setAlpha(0.25);
        return start;
    }
};

class CollectionViewTest : public listtest::ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        CountingItemCell::made = 0;
        make(ui::CollectionViewFlowLayout::create());
    }
    // Builds a new view and a new script around the layout. A test that wants another layout calls
    // this first, as counts or kinds set on the earlier script would be lost with it.
    void make(std::shared_ptr<ui::CollectionViewFlowLayout> flow) {
        layout = std::move(flow);
        layout->setItemSize({100, 100});
        view = ui::CollectionView::create({0, 0, 320, 480}, layout);
        script = std::make_shared<CollectionScript>();
        view->registerClass<CountingItemCell>("Cell");
        view->setDataSource(script);
        view->setDelegate(script);
    }
    std::shared_ptr<ui::CollectionViewFlowLayout> layout;
    std::shared_ptr<ui::CollectionView> view;
    std::shared_ptr<CollectionScript> script;
};

// Paths of section 0 with both ends included: items(0, 14) gives fifteen.
std::vector<IndexPath> items(std::size_t from, std::size_t to) {
    std::vector<IndexPath> out;
    for (std::size_t i = from; i <= to; ++i) out.push_back({0, i});
    return out;
}

TEST_F(CollectionViewTest, VisibleItemsFollowTheOffsetAndCellsAreReused) {
    script->counts = {60};  // lines of three, 110 points apart
    view->layoutIfNeeded();
    // Lines start at 0, 110, 220, 330 and 440, all above the view's height of 480, so five lines
    // of three show.
    EXPECT_EQ(view->indexPathsForVisibleItems(), items(0, 14));
    EXPECT_EQ(CountingItemCell::made, 15);
    auto firstCell = std::static_pointer_cast<CountingItemCell>(view->cellForItemAtIndexPath({0, 0}));

    script->calls.clear();
    // 550 is five lines of 110, so the first line shown starts with item 15 and none of the
    // earlier cells stays visible.
    view->setContentOffset({0, 550});
    EXPECT_EQ(view->indexPathsForVisibleItems(), items(15, 29));
    EXPECT_EQ(script->callsStartingWith("didEndDisplaying").size(), 15u);
    EXPECT_EQ(CountingItemCell::made, 15) << "the cells that left serve the new items";
    EXPECT_EQ(firstCell->reuses, 1);
    EXPECT_EQ(firstCell->badge->superview(), firstCell->contentView());
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), nullptr);
    auto shown = view->cellForItemAtIndexPath({0, 16});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame(), (gfx::Rect{110, 550, 100, 100}));
    EXPECT_EQ(view->indexPathForItemAtPoint({150, 600}), (IndexPath{0, 16}));
    EXPECT_EQ(view->indexPathForItemAtPoint({105, 600}), std::nullopt) << "between two items";
}

TEST_F(CollectionViewTest, TheCountShownStaysApartFromTheDataSource) {
    script->counts = {3};
    EXPECT_FALSE(view->countsLoaded());
    EXPECT_EQ(view->numberOfItemsInSection(0), 3u);
    EXPECT_TRUE(view->countsLoaded());
    script->counts = {4};  // the store already changed; the view has not heard of it
    EXPECT_EQ(view->numberOfItemsInSection(0), 3u);
    // The view adds the insertion to the 3 it remembers, which agrees with the 4 the script now
    // gives.
    view->insertItemsAtIndexPaths({{0, 3}});
    EXPECT_EQ(view->numberOfItemsInSection(0), 4u);
    script->counts = {0};
    view->reloadData();
    EXPECT_FALSE(view->countsLoaded()) << "read again when next asked";
    EXPECT_EQ(view->numberOfItemsInSection(0), 0u);
}

TEST_F(CollectionViewTest, ABatchKeepsItsCellsAndCompletesAfterTheAnimation) {
    make(ui::CollectionViewFlowLayout::create<BandLayout>());
    script->counts = {6, 3};
    script->supplementaryKinds = {kBlurBackground};
    view->registerClassForSupplementaryViewOfKind<BandView>(kBlurBackground, kBlurBackground);
    view->layoutIfNeeded();
    auto keep0 = view->cellForItemAtIndexPath({0, 0});
    auto keep5 = view->cellForItemAtIndexPath({0, 5});
    auto gone = view->cellForItemAtIndexPath({1, 0});
    view->selectItemAtIndexPath(IndexPath{0, 5}, false, ui::CollectionViewScrollPosition::None);
    script->calls.clear();

    // The script must give the final state before the batch runs: section 1 gone, and section 0
    // still with 6 items, as 6 - 1 + 1 = 6.
    script->counts = {6};
    std::optional<bool> finished;
    ui::AnimationRecorder recorder;
    view->performBatchUpdates(
        [&] {
            view->deleteSections(ui::IndexSet{1});
            // Deletions name items by their place before the batch, insertions by their place
            // after it. Old item 0 therefore moves to 1, while old item 5 falls to 4 and is pushed
            // back to 5, keeping its cell and its selection.
            view->deleteItemsAtIndexPaths({{0, 2}});
            view->insertItemsAtIndexPaths({{0, 0}});
        },
        [&](bool ok) { finished = ok; });

    EXPECT_EQ(view->cellForItemAtIndexPath({0, 1}), keep0);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 5}), keep5);
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 5}}));
    EXPECT_EQ(script->callsStartingWith("cell"), (Journal{"cell {0, 0}"}));
    // The new item came in from the layout's initial attributes.
    auto inserted = view->cellForItemAtIndexPath({0, 0});
    bool fromInitial = false;
    // The recorder was created before the batch, so it holds the changes the batch animated. One
    // change of this cell's alpha from 0.25 to 1 is enough.
    for (const auto& record : recorder.records()) {
        for (const auto& change : record.changesFor(inserted.get(), "alpha")) {
            fromInitial =
                fromInitial || (ui::doubleValue(change.from) == 0.25 && ui::doubleValue(change.to) == 1);
        }
    }
    EXPECT_TRUE(fromInitial);

    // The two steps bracket the end of the animation: still running at 0.2 seconds, done by 0.35.
    // The removed cell has to stay in the view until then.
    advance(0.2);
    EXPECT_FALSE(finished);
    EXPECT_EQ(gone->superview(), view) << "still fading";
    advance(0.15);
    EXPECT_EQ(finished, true);
    EXPECT_EQ(gone->superview(), nullptr);
    EXPECT_EQ(script->callsStartingWith("didEndDisplaying").size(), 4u);  // the section's three and item 2
}

TEST_F(CollectionViewTest, AnInconsistentBatchIsReportedAndReloads) {
    script->counts = {6};
    view->layoutIfNeeded();
    script->counts = {8};
    fnd::LogCapture log;
    std::optional<bool> finished;
    view->performBatchUpdates(
        [&] {
            // One insertion makes 6 into 7 while the script says 8. The view reports the mismatch,
            // drops the batch and reads the counts again.
            view->insertItemsAtIndexPaths({{0, 6}});
        },
        [&](bool ok) { finished = ok; });
    EXPECT_TRUE(
        log.contains("Invalid update: invalid number of items in section 0. The number of items contained in "
                     "an existing section after the update (8) must be equal to the number of items "
                     "contained in that section before the update (6)"));
    EXPECT_EQ(view->numberOfItemsInSection(0), 8u);
    EXPECT_EQ(view->visibleCells().size(), 8u);
    EXPECT_EQ(view->inconsistentUpdateCount(), 1u);
    // The completion is looked at only after the pending work has run; it comes with false because
    // the batch was not carried out.
    runUntilIdle();
    EXPECT_EQ(finished, false);
    // A consistent batch afterwards is not counted.
    script->counts = {9};
    view->performBatchUpdates([&] { view->insertItemsAtIndexPaths({{0, 8}}); }, {});
    EXPECT_EQ(view->inconsistentUpdateCount(), 1u);
}

TEST_F(CollectionViewTest, ABandSupplementaryStaysAtTheTopBehindTheItems) {
    make(ui::CollectionViewFlowLayout::create<BandLayout>());
    script->counts = {30};
    script->supplementaryKinds = {kBlurBackground};
    view->registerClassForSupplementaryViewOfKind<BandView>(kBlurBackground, kBlurBackground);
    view->layoutIfNeeded();
    auto band = view->supplementaryViewForElementKind(kBlurBackground, {0, 0});
    ASSERT_TRUE(band);
    EXPECT_TRUE(std::dynamic_pointer_cast<BandView>(band));
    EXPECT_EQ(band->frame(), (gfx::Rect{0, 0, 320, 100}));
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0})->frame().minY(), 100);

    view->setContentOffset({0, 250});
    EXPECT_EQ(view->supplementaryViewForElementKind(kBlurBackground, {0, 0}), band);
    EXPECT_EQ(band->frame(), (gfx::Rect{0, 250, 320, 100}));
    // The first subview is drawn first, and so lies behind the others.
    EXPECT_EQ(view->subviews().front(), band) << "z-index -10 puts it behind every cell";
}

TEST_F(CollectionViewTest, SelectionQuietlyOrByTheUsersTap) {
    script->counts = {60};
    view->layoutIfNeeded();
    script->calls.clear();
    view->selectItemAtIndexPath(IndexPath{0, 40}, false, ui::CollectionViewScrollPosition::None);
    EXPECT_EQ(view->contentOffset(), (gfx::Point{0, 0})) << "position None does not scroll";
    EXPECT_TRUE(script->calls.empty());
    view->selectItemAtIndexPath(IndexPath{0, 40}, false, ui::CollectionViewScrollPosition::Top);
    EXPECT_EQ(view->contentOffset(), (gfx::Point{0, 13 * 110}));
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 40})->isSelected());

    script->calls.clear();
    EXPECT_TRUE(view->tapItemAtIndexPath({0, 41}));
    // The order matters: the delegate is asked first, then the old selection is given up, then the
    // new one is announced. A refusal stops after the question and leaves item 41 selected.
    EXPECT_EQ(script->calls, (Journal{"shouldSelect {0, 41}", "didDeselect {0, 40}", "didSelect {0, 41}"}));
    EXPECT_FALSE(view->cellForItemAtIndexPath({0, 40})->isSelected());
    script->calls.clear();
    script->refuseSelection = true;
    EXPECT_FALSE(view->tapItemAtIndexPath({0, 42}));
    EXPECT_EQ(script->calls, (Journal{"shouldSelect {0, 42}"}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 41}}));

    view->deselectItemAtIndexPath({0, 41}, false);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
}

TEST_F(CollectionViewTest, NegativeOffsetsAreKept) {
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    view->setFrame({0, 0, 320, 136});
    layout->setItemSize({140, 136});
    layout->setMinimumLineSpacing(5);
    script->counts = {10};
    auto row = ui::View::create({0, 0, 320, 136});
    row->addSubview(view);
    view->layoutIfNeeded();
    // Set by code once the content has its size (a new content size pulls an offset back in range).
    view->setContentOffset({-20, 0});
    view->layoutIfNeeded();
    EXPECT_EQ(view->contentOffset(), (gfx::Point{-20, 0}));
    // Tiles start every 145 points and the view shows -20 to 300, so the third, starting at 290,
    // is visible by its first 10 points.
    EXPECT_EQ(view->indexPathsForVisibleItems(), items(0, 2));
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0})->convertPointToView({0, 0}, row).x, 20)
        << "the first tile stands 20 points in from the leading edge";
}

TEST_F(CollectionViewTest, ATouchOnAnItemSelectsIt) {
    auto window = ui::Window::create();
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->addSubview(view);
    script->counts = {12};
    view->layoutIfNeeded();
    script->calls.clear();

    ui::Driver driver;
    ASSERT_TRUE(driver.tap(view->cellForItemAtIndexPath({0, 4}))) << driver.lastError();
    EXPECT_EQ(script->callsStartingWith("didSelect"), (Journal{"didSelect {0, 4}"}));
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 4})->isSelected());
}

// A new delegate is asked for the sizes at once; one that goes leaves the items as they are (a screen
// that stops listening as it leaves keeps its look) until something else invalidates the layout.
TEST_F(CollectionViewTest, ClearingTheDelegateKeepsTheSizesItGaveUntilTheLayoutIsInvalidated) {
    script->counts = {2};
    gfx::Size size{320, 200};
    // The lambda holds size by reference, so assigning to it later changes what the delegate would
    // answer without the view being told.
    script->size = [&size](const IndexPath&) { return std::optional<gfx::Size>(size); };
    view->setDelegate(script);
    view->layoutIfNeeded();
    ASSERT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame(), (gfx::Rect{0, 210, 320, 200}));

    view->setDelegate(nullptr);
    view->layoutIfNeeded();
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame(), (gfx::Rect{0, 210, 320, 200}));
    EXPECT_EQ(view->contentSize().height, 410);

    size = {320, 150};
    view->setDelegate(script);
    view->layoutIfNeeded();
    // With the delegate set again the new height is used: 150 plus the line spacing of 10 puts the
    // second item at 160, where it stood at 210 before.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame(), (gfx::Rect{0, 160, 320, 150}));

    view->setDelegate(nullptr);
    // With no delegate left to ask, the layout falls back on its own 100 by 100 items, so the
    // second fits beside the first at x 110.
    layout->invalidateLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame(), (gfx::Rect{110, 0, 100, 100}))
        << "the layout's own item size";
}

}  // namespace
