// The thumbnail grid and its collection form as a person meets them on a tablet, against the back
// end over TLS: pages arriving as animated batches with the paging indicator between them, pinned
// alphabetic headers, removal from the watch list by long press and tap, the top tile kept across a
// rotation; every batch ends with the grid equal to the store (CheckedGrid).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Views/VLCollectionViewSectionHeader.h"
#include "Views/VLCustomBlurImageView.h"
#include "app/sections/Home/GridTestSupport.h"
#include "net/Session.h"
#include "store/Predicate.h"
#include "ui/AlertRegistry.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NibLoading.h"

namespace {

using gridtest::CheckedGrid;
using ui::IndexPath;

class ThumbnailGridTest : public gridtest::GridFixture {
  protected:
    static void expectConsistentBatches(const CheckedGrid& grid) {
        for (std::size_t i = 0; i < grid.batches.size(); ++i)
            EXPECT_EQ(grid.batches[i].failure, "") << "after batch " << i;
    }
    std::vector<std::shared_ptr<ui::CollectionReusableView>> indicators(const CheckedGrid& grid) {
        return grid.collectionView()->visibleDecorationViewsOfKind(
            VLCollectionViewFlowLayout::kPagingIndicatorKind);
    }
    // The flow layout's own content height, without the paging indicator's room.
    static double itemsHeight(const CheckedGrid& grid) {
        return grid.journal->ui::CollectionViewFlowLayout::collectionViewContentSize().height;
    }
    void scrollToEnd(const CheckedGrid& grid) {
        auto view = grid.collectionView();
        view->layoutIfNeeded();
        view->setContentOffset({0, view->contentSize().height - view->bounds().height()});
        view->layoutIfNeeded();
    }
    // Stores a change to the rows of a channel (on the background context) and waits for its merge.
    void changeRows(const std::string& channelGuid, std::function<void(VLItem&)> change) {
        bool done = false;
        VLCoreDataService::registeredService()->backgroundSave(
            [channelGuid, change](store::Context& context) {
                for (const auto& row : vtest::okValue(
                         VLItem::fetch(context, store::Key("channel.guid") == fnd::Value(channelGuid))))
                    change(*row);
            },
            [&done](bool, fnd::ErrorPtr) { done = true; });  // capture: the test waits for it below
        ASSERT_TRUE(until([&] { return done; }));
    }
};

TEST_F(ThumbnailGridTest, PagesArriveAsAnimatedBatchesWithThePagingIndicatorBetweenThem) {
    server_->setReplyDelay(std::chrono::milliseconds(150));
    auto grid = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid);
    show(grid);

    // While the second page loads the delegate asks for the indicator: it sits below the last tile
    // and the content is 100 points taller than the tiles need.
    ASSERT_TRUE(until([&] { return grid->fetchedObjectCount() == 30 && grid->displayPagingView(); }));
    scrollToEnd(*grid);
    auto shown = indicators(*grid);
    ASSERT_EQ(shown.size(), 1u);
    auto last = grid->collectionView()->layoutAttributesForItemAtIndexPath({0, 29});
    EXPECT_EQ(shown[0]->frame(), gfx::Rect(0, last->frame().maxY() + 20, 1024, 40));
    EXPECT_EQ(grid->collectionView()->contentSize().height, itemsHeight(*grid) + 100);

    ASSERT_TRUE(loaded(*grid, 75));
    EXPECT_EQ(requests("GET", gridtest::kArchivePath), (std::vector<std::string>{"0", "30", "60"}));
    EXPECT_FALSE(grid->displayPagingView());
    scrollToEnd(*grid);
    EXPECT_TRUE(indicators(*grid).empty());
    EXPECT_EQ(grid->collectionView()->contentSize().height, itemsHeight(*grid));

    // The first page fills an empty grid (a section appears: reloaded); the next pages are animated
    // batches, each ending with the indicator asked for again because paging goes on.
    std::vector<std::string> pages;
    for (const auto& batch : grid->batches) {
        if (batch.items == 0) continue;
        pages.push_back(std::to_string(batch.items) + (batch.animated ? " animated" : " reloaded") +
                        (batch.pagingFooter ? " footer" : ""));
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"30 reloaded", "60 animated footer", "75 animated footer"}));
    expectConsistentBatches(*grid);
    EXPECT_TRUE(grid->collectionView()
                    ->visibleSupplementaryViewsOfKind(ui::kCollectionElementKindSectionHeader)
                    .empty())
        << "one section: no headers";
}

TEST_F(ThumbnailGridTest, AlphabeticHeadersArePinnedAndFollowTheStoredSections) {
    auto grid = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid,
                         [](CheckedGrid& g) { g.setShowAlphabeticSectionHeaders(true); });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 75));
    expectConsistentBatches(*grid);
    auto view = grid->collectionView();
    const auto titles = grid->fetchedResultsController()->sectionIndexTitles();
    ASSERT_EQ(titles.size(), 22u);
    EXPECT_EQ(grid->journal->headerReferenceSize(), (gfx::Size{1024, 22}));

    // Sections of three tiles are one line: 22 + 15 + 200 points. Each header sits on top of its
    // section, the first at the grid's top edge, a later one right under the tiles above it (no
    // bottom inset); the 15 points lie between a header and its tiles.
    const double top = view->contentInset().top;
    view->setContentOffset({0, -top});
    view->layoutIfNeeded();
    for (std::size_t section : {0u, 1u}) {
        SCOPED_TRACE(section);
        auto placed = view->layoutAttributesForSupplementaryElementOfKind(
            ui::kCollectionElementKindSectionHeader, {section, 0});
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->frame(), gfx::Rect(0, 237.0 * section, 1024, 22));
        EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({section, 0})->frame().minY(),
                  237.0 * section + 37);
    }

    // Scroll 100 points into the third.
    view->setContentOffset({0, 2 * 237 + 100 - top});
    view->layoutIfNeeded();
    auto header = std::dynamic_pointer_cast<VLCollectionViewSectionHeader>(
        view->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, {2, 0}));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->titleLabel()->text(), titles[2]);
    EXPECT_EQ(header->frame().minY(), view->contentOffset().y + top) << "pinned under the top inset";
}

TEST_F(ThumbnailGridTest, LongPressAndTapOnTheDeleteOverlayRemovesTheEntryAfterTheStoreChange) {
    const std::vector<std::string> saved = {"archive-amber-harbour-1948", "archive-broken-compass-1985",
                                            "archive-crimson-orchard-1962"};
    setWatchlist(saved);
    auto grid = makeGrid(gridtest::kWatchlistPath, gridtest::kWatchlistGuid, [](CheckedGrid& g) {
        g.setIsWatchlist(true);
        g.setAlwaysReload(true);
        g.setEnableSwipeToDelete(true);
    });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 3));
    const auto before = shownTitles(*grid);
    const std::string removedGuid = grid->itemAtIndexPath({0, 1})->guid();
    ui::Driver driver;

    auto second = tile(*grid, {0, 1});
    ASSERT_TRUE(driver.longPress(second)) << driver.lastError();
    EXPECT_TRUE(grid->isDeleteActive());
    EXPECT_EQ(grid->deleteIndexPath(), (IndexPath{0, 1}));
    driver.wait(0.3);
    EXPECT_TRUE(second->isDeleteOverlayShown());
    EXPECT_EQ(second->deleteButton()->alpha(), 1);
    EXPECT_EQ(second->deleteLabel()->text(), "Delete from Watchlist");
    EXPECT_FALSE(tile(*grid, {0, 0})->isDeleteOverlayShown());

    const std::size_t batches = grid->batches.size();
    // The first load's GET is already in; the notice's reload adds one more whenever it comes.
    const std::size_t listRequests = requests("GET", gridtest::kWatchlistPath).size();
    ASSERT_TRUE(driver.tap(second->deleteButton())) << driver.lastError();
    EXPECT_FALSE(grid->isDeleteActive());
    EXPECT_EQ(grid->deleteIndexPath(), std::nullopt);
    ASSERT_TRUE(until([&] { return grid->fetchedObjectCount() == 2 && grid->batches.size() > batches; }));
    EXPECT_EQ(requests("DELETE", "savedAsset"), std::vector<std::string>{removedGuid});
    auto expected = before;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(shownTitles(*grid), expected);
    EXPECT_TRUE(grid->batches[batches].animated) << "a delete among several tiles animates";
    // The notice of the changed watch list reloads it from the back end, which agrees.
    ASSERT_TRUE(until([&] {
        return requests("GET", gridtest::kWatchlistPath).size() == listRequests + 1 &&
               (!grid->currentOperation() ||
                grid->currentOperation()->state() == net::DataTask::State::Completed);
    }));
    ASSERT_TRUE(loaded(*grid, 2));
    EXPECT_EQ(shownTitles(*grid), expected);
    auto remaining = server_->watchlist(gridtest::kUser);
    EXPECT_EQ(std::count(remaining.begin(), remaining.end(), removedGuid), 0);
    expectConsistentBatches(*grid);
    EXPECT_TRUE(grid->opened.empty()) << "the tap in deletion mode opened nothing";
}

TEST_F(ThumbnailGridTest, DeletionModeEndsWithoutARequestUnlessTheMarkedButtonIsTapped) {
    setWatchlist(
        {"archive-amber-harbour-1948", "archive-broken-compass-1985", "archive-crimson-orchard-1962"});
    auto grid = makeGrid(gridtest::kWatchlistPath, gridtest::kWatchlistGuid, [](CheckedGrid& g) {
        g.setIsWatchlist(true);
        g.setAlwaysReload(true);
        g.setEnableSwipeToDelete(true);
    });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 3));
    ui::Driver driver;
    auto first = tile(*grid, {0, 0});
    auto second = tile(*grid, {0, 1});

    // A long press on empty space: deletion mode without an overlay; the next tap ends it.
    ASSERT_TRUE(driver.longPress(grid->collectionView()));
    EXPECT_TRUE(grid->isDeleteActive());
    EXPECT_EQ(grid->deleteIndexPath(), std::nullopt);
    EXPECT_FALSE(first->isDeleteOverlayShown() || second->isDeleteOverlayShown());
    ASSERT_TRUE(driver.tap(first));
    EXPECT_FALSE(grid->isDeleteActive());

    struct Case {
        const char* what;
        std::function<bool()> finish;
    };
    const Case cases[] = {
        {"a tap on another tile", [&] { return driver.tap(first->thumbnailImage()); }},
        {"a tap on the marked tile's title", [&] { return driver.tap(second->assetTitleLabel()); }},
        {"a scroll",
         [&] {
             return driver.drag(grid->collectionView(), {0, 120});
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(driver.longPress(second)) << c.what;
        ASSERT_TRUE(second->isDeleteOverlayShown()) << c.what;
        ASSERT_TRUE(c.finish()) << c.what << ": " << driver.lastError();
        driver.wait(1);
        EXPECT_FALSE(grid->isDeleteActive()) << c.what;
        EXPECT_FALSE(second->isDeleteOverlayShown()) << c.what;
        EXPECT_EQ(second->deleteButton()->isHidden(), true) << c.what;
    }
    EXPECT_TRUE(requests("DELETE", "savedAsset").empty());
    EXPECT_TRUE(grid->opened.empty());
    EXPECT_EQ(grid->fetchedObjectCount(), 3u);

    // A refused removal: the alert, and the entry stays.
    server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
    ASSERT_TRUE(driver.longPress(second));
    ASSERT_TRUE(driver.tap(second->deleteButton()));
    ASSERT_TRUE(until([&] { return driver.topAlert() != nullptr; }));
    server_->setFaultMode(vantor::backend::FaultMode::None);
    EXPECT_EQ(driver.topAlert()->alertTitle(), "");
    EXPECT_EQ(driver.topAlert()->alertMessage(), "Could not remove from watch list. Please try again later.");
    ASSERT_TRUE(driver.tapAlertButton("OK"));
    EXPECT_EQ(grid->fetchedObjectCount(), 3u);
    expectConsistentBatches(*grid);
}

TEST_F(ThumbnailGridTest, TheMarkedEntryFollowsAStoreChangeAndOnlyItIsRemoved) {
    setWatchlist(
        {"archive-amber-harbour-1948", "archive-broken-compass-1985", "archive-crimson-orchard-1962"});
    auto grid = makeGrid(gridtest::kWatchlistPath, gridtest::kWatchlistGuid, [](CheckedGrid& g) {
        g.setIsWatchlist(true);
        g.setAlwaysReload(true);
        g.setEnableSwipeToDelete(true);
    });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 3));
    ui::Driver driver;
    auto detach = [this](const std::string& guid) {
        changeRows(gridtest::kWatchlistGuid, [guid](VLItem& row) {
            if (row.guid() == guid) row.setChannel(nullptr);
        });
    };

    // The second entry is marked; the first leaves the list, so the third takes the marked place.
    const std::string first = grid->itemAtIndexPath({0, 0})->guid();
    const std::string marked = grid->itemAtIndexPath({0, 1})->guid();
    const std::string third = grid->itemAtIndexPath({0, 2})->guid();
    ASSERT_TRUE(driver.longPress(tile(*grid, {0, 1})));
    detach(first);
    ASSERT_EQ(grid->fetchedObjectCount(), 2u);
    ASSERT_TRUE(grid->batches.back().animated);
    EXPECT_EQ(grid->deleteIndexPath(), (IndexPath{0, 0})) << "the mark follows its entry";
    auto moved = tile(*grid, {0, 0});
    EXPECT_TRUE(moved->isDeleteOverlayShown());
    // A tap on the tile now in the old place, where no overlay shows: deletion mode ends, nothing goes.
    ASSERT_TRUE(driver.tap(tile(*grid, {0, 1})->thumbnailImage())) << driver.lastError();
    for (const auto& task : VLHTTPClient::sharedClient()->runningTasks())  // a removal starts in the tap
        EXPECT_NE(task->originalRequest().method, "DELETE") << "the unmarked " << third << " stays";
    driver.wait(1);
    EXPECT_FALSE(grid->isDeleteActive());
    EXPECT_FALSE(moved->isDeleteOverlayShown());

    // Marked again, it moves up once more; a tap on its overlay removes it, and only it.
    ASSERT_TRUE(driver.longPress(tile(*grid, {0, 1})));
    ASSERT_EQ(grid->itemAtIndexPath({0, 1})->guid(), third);
    detach(marked);
    ASSERT_EQ(grid->fetchedObjectCount(), 1u);
    ASSERT_TRUE(driver.tap(tile(*grid, {0, 0})->deleteButton())) << driver.lastError();
    ASSERT_TRUE(until([&] { return !requests("DELETE", "savedAsset").empty(); }));
    EXPECT_EQ(requests("DELETE", "savedAsset"), std::vector<std::string>{third});
    ASSERT_TRUE(until([&] { return grid->fetchedObjectCount() == 0; }));
    expectConsistentBatches(*grid);
}

TEST_F(ThumbnailGridTest, TheTopTileStaysOnTopAcrossARotation) {
    auto grid = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid);
    show(grid);
    ASSERT_TRUE(loaded(*grid, 75));
    auto view = grid->collectionView();
    const double top = view->contentInset().top;
    // Landscape: four tiles a line, 210 points a line; line 5 starts with item 20.
    view->setContentOffset({0, 15 + 5 * 210 - top});
    view->layoutIfNeeded();

    ui::Driver driver;
    ASSERT_TRUE(driver.rotate(fnd::InterfaceOrientation::Portrait)) << driver.lastError();
    driver.settle();
    EXPECT_EQ(grid->topVisibleIndexPath(), (IndexPath{0, 20}));
    EXPECT_EQ(grid->lastOrientation(), fnd::InterfaceOrientation::Portrait);
    EXPECT_EQ(view->bounds().width(), 768);
    view->layoutIfNeeded();
    // Portrait: three a line, so item 20 starts line 6.
    auto cell = view->cellForItemAtIndexPath({0, 20});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->frame().minY(), 15 + 6 * 210);
    EXPECT_EQ(view->contentOffset().y + view->contentInset().top, cell->frame().minY());
    expectConsistentBatches(*grid);
}

TEST_F(ThumbnailGridTest, RemovalsReloadWhereTheFormSaysAndTheEmptyLabelFollowsTheShownRows) {
    // A one-item folder: the item's own channel.
    const std::string guid = "archive-amber-harbour-1948";
    auto grid = makeGrid("browse/" + guid, guid);
    show(grid);
    ASSERT_TRUE(loaded(*grid, 1));

    // Its only tile leaves: a section goes, the grid reloads; half a second later the label shows.
    auto detach = [](VLItem& row) { row.setChannel(nullptr); };
    changeRows(guid, detach);
    ASSERT_EQ(grid->fetchedObjectCount(), 0u);
    EXPECT_FALSE(grid->batches.back().animated);
    EXPECT_EQ(grid->batches.back().failure, "");
    advance(0.4);
    EXPECT_EQ(grid->noDataLabel(), nullptr);
    advance(0.1);
    ASSERT_NE(grid->noDataLabel(), nullptr);
    EXPECT_EQ(grid->noDataLabel()->text(), "Sorry, there doesn't seem to be anything in this list.");

    // Rows that come back within the half second win: no label over a grid with tiles.
    grid->hideNoDataMessage();
    grid->reloadContent(true);
    ASSERT_TRUE(until([&] { return grid->fetchedObjectCount() == 1; }));
    changeRows(guid, detach);
    ASSERT_EQ(grid->fetchedObjectCount(), 0u);
    grid->reloadContent(true);
    ASSERT_TRUE(until([&] { return grid->fetchedObjectCount() == 1; }));
    advance(0.6);
    EXPECT_EQ(grid->noDataLabel(), nullptr);
    expectConsistentBatches(*grid);

    // A change while the grid is in no window (another screen on top): reloaded, not animated.
    auto other = ui::ViewController::create();
    navigation_->pushViewController(other, false);
    runUntilIdle();
    ASSERT_EQ(grid->collectionView()->window(), nullptr);
    changeRows(guid, [](VLItem& row) { row.setTitle("Renamed"); });
    EXPECT_FALSE(grid->batches.back().animated);
    EXPECT_EQ(grid->batches.back().failure, "");
    navigation_->popViewControllerAnimated(false);
    runUntilIdle();
    changeRows(guid, [](VLItem& row) { row.setTitle("Renamed again"); });
    EXPECT_TRUE(grid->batches.back().animated) << "an update in a window animates";
    EXPECT_EQ(grid->batches.back().failure, "");
    EXPECT_EQ(tile(*grid, {0, 0})->assetTitleLabel()->text(), "Renamed again");
}

TEST_F(ThumbnailGridTest, TheLastRecordedChangeDecidesAKnownIssueReload) {
    auto archive = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid);
    show(archive);
    ASSERT_TRUE(loaded(*archive, 75));
    using T = store::ChangeType;
    struct Change {
        T type;
        store::IndexPath path;
        std::optional<store::IndexPath> to = std::nullopt;
    };
    struct Case {
        std::vector<Change> changes;
        bool reload;
    };
    auto& frc = *archive->fetchedResultsController();
    auto verdict = [&](CheckedGrid& grid, const std::vector<Change>& changes) {
        grid.controllerWillChangeContent(frc);
        for (const auto& c : changes)
            grid.controllerDidChangeObject(frc, nullptr,
                                           c.type == T::Insert ? std::nullopt : std::optional(c.path), c.type,
                                           c.type == T::Insert ? std::optional(c.path) : c.to);
        const bool answer = grid.shouldReloadCollectionViewToPreventKnownIssue();
        grid.controllerWillChangeContent(frc);  // drops the recorded changes unreplayed
        return answer;
    };
    const Case cases[] = {
        {{{T::Insert, {0, 75}}}, false},                      // into a section showing tiles
        {{{T::Insert, {1, 0}}}, true},                        // into a section showing none
        {{{T::Delete, {0, 3}}}, false},                       // one of many
        {{{T::Insert, {1, 0}}, {T::Update, {0, 2}}}, false},  // the update comes last and decides
        {{{T::Update, {0, 2}}, {T::Insert, {1, 0}}}, true},
        {{{T::Move, {0, 1}, store::IndexPath{0, 5}}}, false},
        {{}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(verdict(*archive, cases[i].changes), cases[i].reload) << "case " << i;

    const std::string guid = "archive-amber-harbour-1948";
    auto single = makeGrid("browse/" + guid, guid);
    show(single);
    ASSERT_TRUE(loaded(*single, 1));
    EXPECT_TRUE(verdict(*single, {{T::Delete, {0, 0}}})) << "the last tile out of its section";
    EXPECT_FALSE(verdict(*single, {{T::Delete, {0, 0}}, {T::Update, {0, 0}}}));
}

TEST_F(ThumbnailGridTest, ScreenAnswersForTransitionsOverscrollAndProgress) {
    auto grid = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid,
                         [](CheckedGrid& g) { g.setShowProgressIndicators(true); });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 75));
    auto view = grid->collectionView();
    EXPECT_EQ(grid->viewForTransition(), nullptr);
    EXPECT_EQ(grid->transitionType(), VLTransitionType::Zoom);
    EXPECT_TRUE(grid->customTransitionIsInteractive());
    view->selectItemAtIndexPath(IndexPath{0, 1}, false, ui::CollectionViewScrollPosition::None);
    EXPECT_EQ(grid->viewForTransition(), tile(*grid, {0, 1})->thumbnailImage());
    EXPECT_EQ(grid->transitionType(), VLTransitionType::Zoom) << "a film";

    // The overscroll logo under an adult theme's translucent bar, not inside a tab page.
    EXPECT_EQ(grid->shouldShowLogoOverscroll(),
              AdultModeTheme::singleton()->hasTranslucentBarForType(ThemeNavigationBarType::Default));
    grid->setIsInTabView(true);
    EXPECT_FALSE(grid->shouldShowLogoOverscroll());
    grid->setIsInTabView(false);

    // Progress bars: shown with an empty fill for a title without a bookmark; see-through when off.
    auto bar = tile(*grid, {0, 0})->playProgressBar();
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_EQ(bar->playPosition(), 0);
    grid->setShowProgressIndicators(false);
    grid->updateProgressForCell(*tile(*grid, {0, 0}), *grid->itemAtIndexPath({0, 0}));
    EXPECT_EQ(bar->alpha(), 0);

    // A hero header follows half the scroll.
    VLCustomBlurImageView::registerNib();
    auto hero = ui::loadInstanceFromNib<VLCustomBlurImageView>();
    ASSERT_NE(hero, nullptr);
    grid->setHeroImageBlurView(hero);
    for (auto [offset, y] : {std::pair{-64.0, 0.0}, {136.0, 100.0}}) {
        view->setContentOffset({0, offset});
        EXPECT_EQ(hero->frame().minY(), y) << offset;
    }
}

}  // namespace

namespace {

using gridtest::CheckedGrid;
using ui::IndexPath;

class ThumbnailGridProgressTest : public gridtest::GridFixture {};

TEST_F(ThumbnailGridProgressTest, BarsComeFromTheBookmarkCacheAndRefreshOnlyWhenTheOrientationChanged) {
    auto grid = makeGrid("browse/movies-new", "movies-new",
                         [](CheckedGrid& g) { g.setShowProgressIndicators(true); });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 6));
    std::optional<IndexPath> priced;
    for (std::size_t i = 0; i < 6; ++i)
        if (grid->itemAtIndexPath({0, i})->guid() == "movie-salt-and-copper") priced = IndexPath{0, i};
    ASSERT_TRUE(priced);
    auto item = grid->itemAtIndexPath(*priced);
    ASSERT_FALSE(item->prices().empty());
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(1200, *item);
    auto bar = tile(*grid, *priced)->playProgressBar();

    // Back in the orientation it was left in: nothing is refreshed.
    auto other = ui::ViewController::create();
    navigation_->pushViewController(other, false);
    runUntilIdle();
    navigation_->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_NE(bar->playPosition(), std::optional<double>(1200));

    // Back in another orientation: the visible bars are read again.
    navigation_->pushViewController(other, false);
    runUntilIdle();
    ui::Driver driver;
    ASSERT_TRUE(driver.rotate(fnd::InterfaceOrientation::Portrait));
    driver.settle();
    navigation_->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(grid->lastOrientation(), fnd::InterfaceOrientation::Portrait);
    bar = tile(*grid, *priced)->playProgressBar();
    EXPECT_EQ(bar->playPosition(), std::optional<double>(1200));
    EXPECT_EQ(bar->duration(), std::optional<double>(6960));
    EXPECT_EQ(bar->alpha(), 1);
    for (const auto& batch : grid->batches) EXPECT_EQ(batch.failure, "");
}

TEST_F(ThumbnailGridProgressTest, ASelectedSeriesAsksForTheSeriesCardTransition) {
    auto grid = makeGrid("browse/series-all", "series-all");
    show(grid);
    ASSERT_TRUE(until(
        [&] { return grid->fetchedObjectCount() >= 1 && grid->loadingStatus() == MTLoadingStatus::Loaded; }));
    grid->collectionView()->selectItemAtIndexPath(IndexPath{0, 0}, false,
                                                  ui::CollectionViewScrollPosition::None);
    EXPECT_EQ(grid->transitionType(), VLTransitionType::TabletSeries);
}

}  // namespace

namespace {

class ThumbnailGridOverscrollTest : public gridtest::GridFixture {};

TEST_F(ThumbnailGridOverscrollTest, ThePullDownLogoGrowsAndFadesInWithThePull) {
    ASSERT_TRUE(AdultModeTheme::singleton()->hasTranslucentBarForType(ThemeNavigationBarType::Default));
    auto grid = makeGrid("browse/movies-new", "movies-new");
    show(grid);
    ASSERT_TRUE(loaded(*grid, 6));
    auto logo = grid->overscrollIcon();
    ASSERT_NE(logo, nullptr) << "made at the first appearance";
    ASSERT_NE(logo->image(), nullptr);
    auto view = grid->collectionView();
    EXPECT_TRUE(view->alwaysBounceVertical());
    // The screen's own top inset: its view starts under the bar, so no room is added for one.
    const double inset = view->contentInset().top;
    const gfx::Size image = logo->image()->size();
    const double threshold = inset + image.height * 0.25 + 20;  // the offset's distance to the pull start
    struct Case {
        double beyond;  // points pulled beyond the threshold
        double alpha, top, width, height;
    };
    const double w = image.width, h = image.height;
    const Case cases[] = {
        {0, 0, inset + 15, w * 0.25, h * 0.25},
        {10, 0.1, inset + 15, std::min(w * 0.75, 10 + w * 0.25), std::min(h * 0.75, 10 + h * 0.25)},
        {100, 0.2, inset + 50, std::min(w * 0.75, 100 + w * 0.25), std::min(h * 0.75, 100 + h * 0.25)},
        {400, 0.2, inset + 200, w * 0.75, h * 0.75},
    };
    for (const auto& c : cases) {
        view->setContentOffset({0, -threshold - c.beyond});
        grid->view()->layoutIfNeeded();
        EXPECT_NEAR(logo->alpha(), c.alpha, 1e-9) << c.beyond;
        EXPECT_NEAR(logo->frame().minY(), c.top, 1e-6) << c.beyond;
        EXPECT_NEAR(logo->frame().width(), c.width, 1e-6) << c.beyond;
        EXPECT_NEAR(logo->frame().height(), c.height, 1e-6) << c.beyond;
    }
}

// A grid that does not fill the screen rests with its first row right under the bar, as it first shows
// and after a pull springs back: no empty band opens above it.
TEST_F(ThumbnailGridOverscrollTest, AShortGridRestsWithItsFirstRowUnderTheBar) {
    auto grid = makeGrid("browse/movies-new", "movies-new");
    show(grid);
    ASSERT_TRUE(loaded(*grid, 6));
    ASSERT_NE(grid->overscrollIcon(), nullptr);
    auto view = grid->collectionView();
    view->layoutIfNeeded();
    ASSERT_LT(view->contentSize().height, view->bounds().height());
    const double barBottom = navigation_->navigationBar()->frame().maxY();
    auto firstRowTop = [&] {
        grid->view()->layoutIfNeeded();
        auto cell = view->cellForItemAtIndexPath({0, 0});
        return cell ? cell->convertRectToView(cell->bounds(), nullptr).minY() : -1.0;
    };
    EXPECT_EQ(firstRowTop(), barBottom + 15) << "at first";
    view->simulateDrag({0, 120});  // pulled down and let go: the pull opens the logo's room, then closes
    advance(2);
    EXPECT_EQ(firstRowTop(), barBottom + 15) << "after a pull";
}

}  // namespace

namespace {

class ThumbnailGridSectionsTest : public gridtest::GridFixture {
  protected:
    void changeRows(const std::string& channelGuid, std::function<void(VLItem&)> change) {
        bool done = false;
        VLCoreDataService::registeredService()->backgroundSave(
            [channelGuid, change](store::Context& context) {
                for (const auto& row : vtest::okValue(
                         VLItem::fetch(context, store::Key("channel.guid") == fnd::Value(channelGuid))))
                    change(*row);
            },
            [&done](bool, fnd::ErrorPtr) { done = true; });  // capture: the test waits for it below
        ASSERT_TRUE(until([&] { return done; }));
    }
};

TEST_F(ThumbnailGridSectionsTest, HeadersFollowTheStoredSectionsWithoutALoad) {
    auto grid = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid,
                         [](CheckedGrid& g) { g.setShowAlphabeticSectionHeaders(true); });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 75));
    auto view = grid->collectionView();
    EXPECT_EQ(grid->journal->headerReferenceSize(), (gfx::Size{1024, 22}));

    // Every title comes to sort under "A": one section, so no header, though no load ran.
    changeRows(gridtest::kArchiveGuid,
               [](VLItem& row) { row.setTitleSortName(fnd::Value("A " + row.title())); });
    EXPECT_EQ(view->numberOfSections(), 1u);
    EXPECT_EQ(grid->journal->headerReferenceSize(), gfx::Size());
    view->layoutIfNeeded();
    EXPECT_TRUE(view->visibleSupplementaryViewsOfKind(ui::kCollectionElementKindSectionHeader).empty());

    // And back: the letters' headers return.
    changeRows(gridtest::kArchiveGuid, [](VLItem& row) { row.setTitleSortName(fnd::Value(row.title())); });
    EXPECT_GT(view->numberOfSections(), 1u);
    EXPECT_EQ(grid->journal->headerReferenceSize(), (gfx::Size{1024, 22}));
    view->layoutIfNeeded();
    EXPECT_FALSE(view->visibleSupplementaryViewsOfKind(ui::kCollectionElementKindSectionHeader).empty());
    EXPECT_EQ(requests("GET", gridtest::kArchivePath).size(), 3u) << "no page was asked for";
    for (const auto& batch : grid->batches) EXPECT_EQ(batch.failure, "");
}

TEST_F(ThumbnailGridSectionsTest, EachHeaderShowsItsOwnSectionsLetter) {
    auto grid = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid,
                         [](CheckedGrid& g) { g.setShowAlphabeticSectionHeaders(true); });
    show(grid);
    ASSERT_TRUE(loaded(*grid, 75));
    auto view = grid->collectionView();

    // Sort names whose initials come back in a later run (as accented or foreign initials do when the
    // server's order differs from ours): the runs "A", "B", "A" are three sections of two letters.
    changeRows(gridtest::kArchiveGuid, [](VLItem& row) {
        const int index = row.indexInChannel().value_or(0);
        row.setTitleSortName(fnd::Value((index >= 25 && index < 50 ? "B " : "A ") + row.title()));
    });
    ASSERT_EQ(view->numberOfSections(), 3u);
    EXPECT_EQ(grid->journal->headerReferenceSize(), (gfx::Size{1024, 22}));
    std::vector<std::string> shown;
    for (std::size_t section = 0; section < 3; ++section) {
        auto header =
            std::dynamic_pointer_cast<VLCollectionViewSectionHeader>(grid->viewForSupplementaryElementOfKind(
                *view, ui::kCollectionElementKindSectionHeader, {section, 0}));
        ASSERT_NE(header, nullptr);
        shown.push_back(header->titleLabel()->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "A"}));
}

}  // namespace
