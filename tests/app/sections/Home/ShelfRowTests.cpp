// The shelf row and its tiles over the store: the endless strip's offsets, its tiles and taps, the
// kinds of rows (age range, recommended, watch list, continue watching) with their heights, the tiles'
// texts, and a fetch that fails under a row; the continue-watching filter and the shelf layout
// delegate, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "API/VLAnalytics.h"
#include "Home/ContinueWatchingDataSource.h"
#include "Home/HorizontalScrollingShelfTableViewCell.h"
#include "Home/ScrollingShelfCell.h"
#include "Home/VLShelvesLayoutDelegate.h"
#include "ShelfTestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "foundation/Log.h"
#include "services/Analytics.h"
#include "store/FetchedResultsController.h"
#include "store/StoreError.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

using Row = HorizontalScrollingShelfTableViewCell;

// Keeps each tapped item in tap order and shares its ownership, so a test can still read the item
// after the tap has returned.
class RecordingListener : public HorizontalScrollingShelfTableViewCellDelegate {
  public:
    void itemSelected(const std::shared_ptr<VLItem>& item) override { selected.push_back(item); }
    std::vector<std::shared_ptr<VLItem>> selected;
};

class ShelfRowTest : public shelftest::ShelfStoreFixture {
  protected:
    // Builds a row from its nib, then gives it a frame, a theme and its shelf, in that order. The
    // frame comes first because the choice between an endless and a finite strip weighs the tiles'
    // total width against the row's. Without an offset the strip starts at its resting position.
    std::shared_ptr<Row> makeRow(const std::shared_ptr<VLItem>& shelf,
                                 std::optional<double> offset = std::nullopt, double width = 375) {
        auto row = std::dynamic_pointer_cast<Row>(ui::Nib::instantiate(Row::kNibName, nullptr));
        EXPECT_TRUE(row);
        row->setFrame({0, 0, width, Row::heightForShelfItem(*shelf)});
        row->apply(AdultModeTheme::singleton());
        row->configureWithShelfItem(shelf, offset);
        return row;
    }
    // Reads the tiles' titles from left to right. The collection view's own order is not relied
    // on: each title is paired with its tile's x, and sorting the pairs compares x before the
    // text.
    static std::vector<std::string> visibleTitles(Row& row) {
        std::vector<std::pair<double, std::string>> placed;
        for (const auto& cell : row.collectionView()->visibleCells()) {
            auto tile = std::dynamic_pointer_cast<ScrollingShelfCell>(cell);
            if (tile) placed.emplace_back(tile->frame().origin.x, tile->titleLabel()->text());
        }
        std::sort(placed.begin(), placed.end());
        std::vector<std::string> titles;
        for (const auto& [x, title] : placed) titles.push_back(title);
        return titles;
    }
};

// An endless strip repeats its tiles, so moving it by a whole period (step times tile count)
// leaves the same picture. Each case checks that only whole periods are taken off or added and
// that the position within the period survives.
TEST(ShelfRowArithmetic, AnEndlessStripRecentresByWholePeriodsToTheCopyNearestTheMiddle) {
    struct Case {
        const char* what;
        double x;
        double step;
        std::size_t n;
        double expected;
    };
    // Phone: step 145; ten tiles make a period of 1450 and the middle copy starts at 500 periods.
    const double base = 500 * 1450.0;
    // Three whole periods past the middle plus 300 comes back to 300 past it. The start, -20, must
    // land 20 points before the middle copy and not 1430 into it, so a negative remainder keeps
    // its sign. On the tablet a period is 182 * 7 = 1274 and half the strip is 910637; taking off
    // the remainder 1001 gives 909636, and -20 makes the expected 909616. With no tiles or no step
    // the period is zero and nothing can be divided by it, so the offset returns as it came.
    for (const auto& c : {Case{"the start position", -20, 145, 10, base - 20},
                          Case{"a scrolled strip", base + 3 * 1450 + 300, 145, 10, base + 300},
                          Case{"far to the left", 1450 * 2 + 10, 145, 10, base + 10},
                          Case{"tablet, seven tiles", -20, 182, 7,
                               182 * 10007 * 0.5 - std::fmod(182 * 10007 * 0.5, 1274) - 20},
                          Case{"no tiles keeps the offset", 123, 145, 0, 123},
                          Case{"no step keeps the offset", 123, 0, 10, 123}}) {
        EXPECT_DOUBLE_EQ(Row::recentredOffset(c.x, c.step, c.n), c.expected) << c.what;
    }
}

TEST_F(ShelfRowTest, TenTilesMakeAnEndlessStripThatRestsOnTheFirstTileAndReportsTaps) {
    auto shelf = item("shelf", "Shelf");
    auto tiles = fill("shelf", 10, "movie");
    auto analytics = svc::Analytics::sharedInstance();
    // The analytics object is shared by the whole process. It is reset here and again at the end,
    // so that hits from one test are not counted in another.
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder recorder(analytics);

    auto row = makeRow(shelf);
    auto listener = std::make_shared<RecordingListener>();
    row->setDelegate(listener);
    EXPECT_EQ(row->titleLabel()->text(), "TITLE SHELF");
    EXPECT_EQ(row->mode(), ScrollingShelfMode::Default);
    EXPECT_TRUE(row->shouldBeInfinite()) << "1450 points of tiles in a 375-point row";
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), Row::kInfiniteItemCount);
    // The middle copy starts at 725000, and the strip rests 20 points before it, at 724980. That
    // leaves the leading margin in front of the first tile.
    EXPECT_DOUBLE_EQ(row->collectionView()->contentOffset().x, 500 * 1450.0 - 20);
    // A row offers an offset to remember while its strip is endless; the finite row in the next
    // test has none.
    ASSERT_TRUE(row->currentScrollOffset());
    // Ten tiles per copy put copy 500 at index 5000, and 5000 * 145 = 725000 is its left edge. The
    // index wraps by the tile count, so 5000 stands for item 0.
    auto firstCopy = row->collectionView()->cellForItemAtIndexPath({0, 5000});
    ASSERT_TRUE(firstCopy) << "a copy of the first tile at the leading edge";
    EXPECT_EQ(std::dynamic_pointer_cast<ScrollingShelfCell>(firstCopy)->titleLabel()->text(), "Title movie0");
    EXPECT_DOUBLE_EQ(firstCopy->frame().origin.x - row->collectionView()->contentOffset().x, 20);

    // Index 5001 wraps to item 1. The listener must get the stored item itself and not a position
    // in the endless strip.
    ASSERT_TRUE(row->collectionView()->tapItemAtIndexPath({0, 5001}));
    ASSERT_EQ(listener->selected.size(), 1u);
    EXPECT_EQ(listener->selected[0]->guid(), "movie1");
    // The hit is sent on before the recorder is read. It carries the shelf's label as the event
    // action and the tapped item's label as the event label.
    analytics->dispatch();
    auto hits = recorder.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].field("&ec"), "Taps");
    EXPECT_EQ(hits[0].field("&ea"), "Label shelf");
    EXPECT_EQ(hits[0].field("&el"), "Label movie1");
    analytics->resetForTesting();

    // Dragged and let go, the strip recentres without a visible jump: the same tiles stay in view.
    auto strip = row->collectionView();
    strip->beginDragging();
    // Dragging left by 4650 points moves the offset from 724980 to 729630, which is three periods
    // and 300 points further on.
    strip->dragBy({-1450 * 3 - 300, 0});
    strip->endDragging({0, 0});
    settle(3);
    const auto shown = visibleTitles(*row);
    // Called directly, so that the recentring happens at a known point, right after the titles in
    // view were noted.
    row->scrollViewDidEndDecelerating(*strip);
    EXPECT_EQ(visibleTitles(*row), shown);
    const double x = strip->contentOffset().x;
    // Equal titles alone would also pass if the strip had stayed at 729630. The range, one period
    // either side of 725000, shows that it came back to the middle.
    EXPECT_GE(x, 500 * 1450.0 - 1450);
    EXPECT_LT(x, 500 * 1450.0 + 1450);
}

// Two tiles take 290 points and fit in the 375-point row, so there is nothing to repeat. An offset
// remembered from an endless strip would lie far outside such a short one.
TEST_F(ShelfRowTest, AShortStripIsFiniteAndARememberedOffsetIsOnlyRestoredOnAnEndlessOne) {
    auto shelf = item("shelf", "Shelf");
    fill("shelf", 2, "movie");
    auto row = makeRow(shelf, 4321.0);
    EXPECT_FALSE(row->shouldBeInfinite());
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 2u);
    EXPECT_DOUBLE_EQ(row->collectionView()->contentOffset().x, -20) << "the remembered offset is not used";
    EXPECT_FALSE(row->currentScrollOffset());

    auto longShelf = item("long", "Shelf");
    fill("long", 10, "film");
    // The same row is configured again for another shelf, as happens when a table reuses it. The
    // offset is four steps of 145 past the middle copy, so the tile at index 5004, film4, starts
    // exactly at the leading edge.
    row->configureWithShelfItem(longShelf, 725000.0 + 580);
    EXPECT_DOUBLE_EQ(row->collectionView()->contentOffset().x, 725000.0 + 580);
    EXPECT_EQ(visibleTitles(*row).front(), "Title film4");

    // A wider row (the tablet turning) keeps the same tiles in view.
    row->setFrame({0, 0, 667, row->frame().height()});
    // Forces the layout pass now, so that the titles are read at the new width.
    row->layoutIfNeeded();
    EXPECT_EQ(visibleTitles(*row).front(), "Title film4");

    // An age-range shelf is never endless.
    auto ages = item("ages", "Shelf, age_range");
    // Twelve tiles are more than the ten that made the default row endless, so the mode decides
    // here and not the count.
    fill("ages", 12, "age");
    row->configureWithShelfItem(ages, std::nullopt);
    EXPECT_EQ(row->mode(), ScrollingShelfMode::AgeRange);
    EXPECT_FALSE(row->shouldBeInfinite());
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 12u);
}

// Runs every kind of row through the same checks. The heights follow the title's gaps: the watch
// list's extra 15 points on top turn 158 into 173 on the phone and 224 into 239 on the tablet,
// while the recommended row, which has no title, is lower than the default one on both.
TEST_F(ShelfRowTest, RowKindsTakeTheirTitlesGapsSeparatorAndHeights) {
    auto app = VLAppDelegate::sharedAppDelegate();
    struct Case {
        const char* keywords;
        const char* category;
        bool isWatchlistItem;
        ScrollingShelfMode mode;
        // The expected text is in capitals because the row upper-cases the item's title.
        std::string title;
        double titleTop;
        double titleBottom;
        bool separator;
        double phoneHeight;
        double padHeight;
    };
    const std::vector<Case> cases = {
        {"Shelf", "", false, ScrollingShelfMode::Default, "TITLE S", 0, 5, false, 158, 224},
        {"Shelf, age_range", "", false, ScrollingShelfMode::AgeRange, "TITLE S", 0, 5, false, 149, 203},
        {"Shelf, featured_shelf", "", false, ScrollingShelfMode::OtherRecommendedSeries, "", 0, 0, false, 136,
         194},
        {"Shelf", "my_watchlist", true, ScrollingShelfMode::Watchlist, "TITLE S", 15, 5, true, 173, 239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords + std::string(" ") + c.category);
        auto shelf = item("s", c.keywords);
        shelf->setValue(VLItemAttributes::category, std::string(c.category));
        // The app delegate has to know the watch list item before the row is made, since the row
        // settles its mode while it is configured. The other cases clear it.
        app->setWatchlistItem(c.isWatchlistItem ? shelf : nullptr);
        auto row = makeRow(shelf);
        EXPECT_EQ(row->mode(), c.mode);
        EXPECT_EQ(row->titleLabel()->text(), c.title);
        EXPECT_DOUBLE_EQ(row->titleTopConstant(), c.titleTop);
        EXPECT_DOUBLE_EQ(row->titleBottomConstant(), c.titleBottom);
        EXPECT_EQ(!row->separator()->isHidden(), c.separator);
        EXPECT_DOUBLE_EQ(row->separatorHeight(), 0.5) << "one pixel on a 2x screen";
        EXPECT_DOUBLE_EQ(Row::heightForShelfItem(*shelf), c.phoneHeight);
        // The height is a static function that reads the current screen, so switching the device
        // changes the answer for the same shelf. The phone is put back below because the next case
        // measures its phone height first.
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        EXPECT_DOUBLE_EQ(Row::heightForShelfItem(*shelf), c.padHeight);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        // Each pass makes its shelf with the same guid, so the old one is deleted before the next
        // is created.
        context().deleteObject(shelf);
    }
    app->setWatchlistItem(nullptr);
}

// The channel offers three items and one survives: notSaved lacks the watch list flag, and family
// has the flag but its kids keyword does not pass the adult profile.
TEST_F(ShelfRowTest, TheWatchlistRowShowsOnlyItemsInTheWatchlistThatPassTheProfilesFilter) {
    auto app = VLAppDelegate::sharedAppDelegate();
    auto shelf = item("wl", "Shelf");
    shelf->setValue(VLItemAttributes::category, std::string("watchlist"));
    app->setWatchlistItem(shelf);
    auto kept = item("kept");
    auto notSaved = item("notSaved");
    auto family = item("family", "kids");
    kept->setIsInWatchlist(true);
    family->setIsInWatchlist(true);
    channel("wl", {kept, notSaved, family});
    ProfileManager::setActiveProfile(ProfileType::Adult);
    auto row = makeRow(shelf);
    ASSERT_EQ(row->numberOfItems(), 1u);
    EXPECT_EQ(row->itemForIndexPath({0, 0})->guid(), "kept");
    // The app delegate is shared between tests, so the watch list item is taken out again.
    app->setWatchlistItem(nullptr);
}

// A replace-import deletes the rows the continue-watching tiles stood for: the tiles follow the store.
TEST_F(ShelfRowTest, AContinueWatchingRowRebuildsItsTilesWhenTheStoreChanges) {
    auto app = VLAppDelegate::sharedAppDelegate();
    auto recent = item("recent", "recentlywatched");
    app->setRecentlyWatched(recent);
    ProfileManager::setActiveProfile(ProfileType::Adult);
    auto first = item("ep1");
    first->setValue(VLItemAttributes::series, std::string("Harbour Lights"));
    auto second = item("ep2");
    second->setValue(VLItemAttributes::series, std::string("Harbour Lights"));
    auto film = item("film");
    // The channel is kept so that the replacement item can be attached to the same one later.
    auto stored = channel("recent", {first, second, film});
    save();
    auto row = makeRow(recent);
    EXPECT_EQ(row->mode(), ScrollingShelfMode::ContinueWatching);
    // The two episodes share a series and collapse into one tile; the film has no series and keeps
    // its own.
    EXPECT_EQ(row->numberOfItems(), 2u) << "one tile per series, and the film";

    // The import replaces the channel's rows.
    context().deleteObject(first);
    context().deleteObject(second);
    context().deleteObject(film);
    auto fresh = item("ep9");
    fresh->setValue(VLItemAttributes::series, std::string("The Glass Orchard"));
    fresh->setChannel(stored);
    fresh->setIndexInChannel(0);
    save();
    // The row is not configured again. Letting the pending work run is what brings the saved
    // change to it.
    runUntilIdle();
    ASSERT_EQ(row->numberOfItems(), 1u);
    EXPECT_EQ(row->itemForIndexPath({0, 0})->guid(), "ep9");
    // The collection view must agree with the row's own count, or it would ask for tiles that no
    // longer have an item.
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 1u);
    app->setRecentlyWatched(nullptr);
}

// Tile numbers wrap by the item count, so a count of zero has to be answered before any wrapping.
// Index 7 gives no item, a tap is refused, and the end of a scroll leaves the offset at its
// resting -20.
TEST_F(ShelfRowTest, AnEmptyRowAnswersNoItemForAnyTile) {
    auto shelf = item("empty", "Shelf");
    auto row = makeRow(shelf);
    EXPECT_EQ(row->numberOfItems(), 0u);
    EXPECT_FALSE(row->itemForIndexPath({0, 7}));
    EXPECT_FALSE(row->collectionView()->tapItemAtIndexPath({0, 0}));
    row->scrollViewDidEndDecelerating(*row->collectionView());
    EXPECT_DOUBLE_EQ(row->collectionView()->contentOffset().x, -20);
}

TEST_F(ShelfRowTest, AFetchThatFailsUnderALiveRowIsLoggedAndTheRowShowsNoTiles) {
    auto shelf = item("shelf", "Shelf");
    fill("shelf", 3, "movie");
    auto row = makeRow(shelf);
    ASSERT_EQ(row->numberOfItems(), 3u);

    // The store goes away under the row (a sign-out, a store rebuilt); the next configuration's fetch fails.
    fnd::LogCapture log;
    service_->invalidate();
    row->configureWithShelfItem(shelf, std::nullopt);
    runUntilIdle();
    EXPECT_TRUE(log.contains("Failed to update fetch controller")) << log.count(fnd::LogLevel::Error);
    EXPECT_TRUE(log.contains(store::kInvalidatedDescription));
    // The three tiles shown before the failure must not linger, because their items belong to a
    // store that is gone.
    EXPECT_EQ(row->numberOfItems(), 0u);
    EXPECT_FALSE(row->itemForIndexPath({0, 0}));
}

// One tile is bound three times in a row, as a scrolling strip would do, so text left over from an
// earlier item would show up in a later check.
TEST_F(ShelfRowTest, TilesShowSeriesAndEpisodeOrTheTitleAndForgetTheSecondLineWhenReused) {
    auto tile = std::dynamic_pointer_cast<ScrollingShelfCell>(
        ui::Nib::instantiate(ScrollingShelfCell::kNibName, nullptr));
    ASSERT_TRUE(tile);
    tile->apply(*AdultModeTheme::singleton());
    EXPECT_DOUBLE_EQ(tile->titleLabel()->font().pointSize(), 13);
    EXPECT_DOUBLE_EQ(tile->subtitleLabel()->font().pointSize(), 13);

    auto episode = item("ep");
    episode->setValue(VLItemAttributes::series, std::string("Harbour Lights"));
    episode->setValue(VLItemAttributes::season, std::string("2"));
    episode->setValue(VLItemAttributes::episodeInSeason, std::int64_t{5});
    tile->bind(episode);
    EXPECT_EQ(tile->mode(), ScrollingShelfCellMode::Episode);
    EXPECT_EQ(tile->titleLabel()->text(), "Harbour Lights");
    EXPECT_EQ(tile->subtitleLabel()->text(), "S2 / E5");

    tile->prepareForReuse();
    auto noSeason = item("ep2");
    noSeason->setValue(VLItemAttributes::series, std::string("Harbour Lights"));
    noSeason->setValue(VLItemAttributes::episodeInSeason, std::int64_t{3});
    // With a series but no season the second line stays empty, although the episode number is set.
    // The "S2 / E5" of the previous binding must be gone too.
    tile->bind(noSeason);
    EXPECT_EQ(tile->titleLabel()->text(), "Harbour Lights");
    EXPECT_EQ(tile->subtitleLabel()->text(), "");

    tile->prepareForReuse();
    // An item without a series falls back to its own title and to the default mode.
    tile->bind(item("movie"));
    EXPECT_EQ(tile->mode(), ScrollingShelfCellMode::Default);
    EXPECT_EQ(tile->titleLabel()->text(), "Title movie");
    EXPECT_EQ(tile->subtitleLabel()->text(), "");
    EXPECT_FALSE(tile->thumbnail()->image()) << "no thumbnail URL, no picture";

    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    // The fonts are chosen for the current screen when the theme is applied, so it is applied
    // again after the switch to the tablet.
    tile->apply(*AdultModeTheme::singleton());
    EXPECT_DOUBLE_EQ(tile->titleLabel()->font().pointSize(), 18);
    EXPECT_DOUBLE_EQ(tile->subtitleLabel()->font().pointSize(), 12);
}

TEST_F(ShelfRowTest, TheContinueWatchingFilterKeepsTheFirstItemOfEachSeriesAndEveryFilm) {
    // A null series leaves the attribute unset, while an empty string sets it to empty. The cases
    // need both, because the filter is given items of either kind.
    auto withSeries = [this](const std::string& guid, const char* series) {
        auto made = item(guid);
        if (series) made->setValue(VLItemAttributes::series, std::string(series));
        return made;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const char*>> input;
        std::vector<std::string> kept;
    };
    // Films without a series are never treated as duplicates of one another, yet an item with an
    // empty series is dropped after a film. The two canonically equal spellings differ in their
    // bytes, so a plain byte comparison would wrongly keep both.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"two episodes of one series", {{"a", "Lights"}, {"b", "Lights"}}, {"a"}},
        {"films all stay", {{"f1", nullptr}, {"f2", nullptr}}, {"f1", "f2"}},
        {"an empty series after a film", {{"f", nullptr}, {"e", ""}}, {"f"}},
        {"letter case makes another series", {{"a", "Lights"}, {"b", "lights"}}, {"a", "b"}},
        {"canonically equal spellings are one series", {{"a", "Caf\xC3\xA9"}, {"b", "Cafe\xCC\x81"}}, {"a"}},
        {"order is kept", {{"x", "X"}, {"f", nullptr}, {"y", "Y"}, {"x2", "X"}}, {"x", "f", "y"}},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<VLItem>> input;
        // All cases share one store and reuse short guids such as "a", so the case's name is put
        // in front to keep them apart.
        for (const auto& [guid, series] : c.input)
            input.push_back(withSeries(std::string(c.what) + guid, series));
        std::vector<std::string> kept;
        const ContinueWatchingDataSource source(input);
        // The prefix is cut off again, so the result can be compared with the short guids in the
        // table.
        for (const auto& made : source.items())
            kept.push_back(made->guid().substr(std::string(c.what).size()));
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

// Uses the section number itself as the layout type, so a test picks a type by asking for that
// section.
class SectionTypes : public VLShelfLayoutDataSource {
  public:
    VLShelfLayoutType shelfLayoutForSection(std::size_t section) override {
        return static_cast<VLShelfLayoutType>(section);
    }
};

TEST_F(ShelfRowTest, TheShelfLayoutDelegateSizesItemsBySectionType) {
    auto layout = ui::CollectionViewFlowLayout::create();
    auto collection = ui::CollectionView::create({0, 0, 320, 480}, layout);
    VLShelvesLayoutDelegate sizing;
    auto sizeAt = [&](std::size_t section) {
        return *sizing.sizeForItemAtIndexPath(*collection, *layout, {section, 0});
    };
    auto insetAt = [&](std::size_t section) {
        return *sizing.insetForSectionAtIndex(*collection, *layout, section);
    };
    // Without a data source the size is the collection's full width by 110, the same as type 1
    // gets below.
    EXPECT_EQ(sizeAt(0), (gfx::Size{320, 110})) << "no data source";
    EXPECT_EQ(insetAt(0), gfx::EdgeInsets{});
    {
        // This is the only lasting strong reference to the data source, and it ends with the
        // block.
        auto types = std::make_shared<SectionTypes>();
        sizing.setDelegate(types);
        struct Case {
            std::size_t section;
            gfx::Size size;
            gfx::EdgeInsets inset;
        };
        // Type 0 alone has a fixed width and insets; the others span the collection's 320 points.
        // Section 7 gets the same size as type 3. The sizes are compared with a tolerance because
        // 131.2 has no exact binary form.
        for (const auto& c : {Case{0, {130, 100}, {5, 20, 5, 20}}, Case{1, {320, 110}, {}},
                              Case{2, {320, 131.2}, {}}, Case{3, {320, 100}, {}}, Case{7, {320, 100}, {}}}) {
            EXPECT_NEAR(sizeAt(c.section).width, c.size.width, 1e-9) << c.section;
            EXPECT_NEAR(sizeAt(c.section).height, c.size.height, 1e-9) << c.section;
            EXPECT_EQ(insetAt(c.section), c.inset) << c.section;
        }
        EXPECT_EQ(*sizing.minimumInteritemSpacingForSectionAtIndex(*collection, *layout, 0), 0);
    }
    // Section 2 is asked because it was 131.2 high while the data source lived, so a height of 110
    // can only come from the fallback.
    EXPECT_EQ(sizeAt(2), (gfx::Size{320, 110})) << "the data source is held weakly";
}

}  // namespace
