// The thumbnail list on a phone against the local back end: paging the 75-film folder to its end by
// scrolling, every import reaching the table as one checked batch (the rows shown equal the store's
// rows after each), self-sizing rows, each row's own thumbnail, section headers, swipe-to-delete from
// the watch list and the drawer's pan kept away while a row is edited.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BrowsingTestSupport.h"
#include "Home/VLTablePagingView.h"
#include "Home/VLThumbnailTableViewCell.h"
#include "Home/VLThumbnailTableViewController.h"
#include "Model/VLItem+Classification.h"
#include "ScreenKit/VLSectionHeader.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLDiskImageCache.h"
#include "Utilities/VLImageCache.h"
#include "foundation/Queues.h"
#include "graphics/Image.h"
#include "net/Request.h"
#include "net/Session.h"
#include "store/Predicate.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ListUpdateCheck.h"
#include "ui/NavigationController.h"

namespace {

using namespace browsetest;

std::string shownTitle(const VLItem& item) {
    return !item.series().empty() && !item.season().empty() ? item.series() : item.title();
}

// The list with a model check after every batch: the table's sections and rows equal the fetch's,
// the fetch equals a fresh fetch of the store, and every visible cell shows its row's item.
class CheckedList : public VLThumbnailTableViewController {
  public:
    int batches = 0;
    std::vector<std::string> failures;
    bool footerShown = false;

    void showPagingView() override {
        VLThumbnailTableViewController::showPagingView();
        footerShown = footerShown || (pagingView() && tableView()->tableFooterView() == pagingView() &&
                                      pagingView()->frame().size.height == kPagingViewHeight);
    }

    // The cells of rows that left the screen, oldest first.
    std::vector<std::weak_ptr<ui::TableViewCell>> endedCells;
    void didEndDisplayingCell(ui::TableView& tableView, const std::shared_ptr<ui::TableViewCell>& cell,
                              const ui::IndexPath& indexPath) override {
        VLThumbnailTableViewController::didEndDisplayingCell(tableView, cell, indexPath);
        endedCells.push_back(cell);
    }

    void controllerDidChangeContent(store::FetchedResultsController& controller) override {
        VLThumbnailTableViewController::controllerDidChangeContent(controller);
        ++batches;
        check(controller);
    }

    void check(const store::FetchedResultsController& controller) {
        auto fail = [this](std::string what) {
            failures.push_back("batch " + std::to_string(batches) + ": " + what);
        };
        const auto& table = tableView();
        if (table->inconsistentUpdateCount() != 0) fail("the table refused a batch");
        if (table->numberOfSections() != controller.sections().size()) fail("section count");
        for (std::size_t s = 0; s < controller.sections().size() && s < table->numberOfSections(); ++s) {
            if (table->numberOfRowsInSection(s) != controller.sections()[s]->numberOfObjects())
                fail("row count of section " + std::to_string(s));
        }
        if (fetchedTitles(controller) != storedTitles(controller)) fail("the fetch differs from the store");
        for (const auto& path : table->indexPathsForVisibleRows()) {
            auto cell =
                std::dynamic_pointer_cast<VLThumbnailTableViewCell>(table->cellForRowAtIndexPath(path));
            auto item = itemAtIndexPath(path);
            if (!cell || !item) {
                fail("no cell or item at " + ui::toString(path));
                continue;
            }
            if (cell->assetTitleLabel()->text() != shownTitle(*item))
                fail("cell " + ui::toString(path) + " shows " + cell->assetTitleLabel()->text());
        }
    }
};

class ThumbnailListTest : public BrowsingFixture {
  protected:
    void SetUp() override {
        BrowsingFixture::SetUp();
        VLThumbnailTableViewCell::registerNib();
        VLSectionHeader::registerNib();
        VLTablePagingView::registerNib();
    }

    std::shared_ptr<CheckedList> makeList(const char* path, const char* guid) {
        auto list = ui::ViewController::create<CheckedList>();
        list->setTheme(AdultModeTheme::singleton());
        list->setTitle("List");
        list->setBrowsePath(path);
        list->setNavigationGuid(guid);
        return list;
    }
    // The list inside a navigation controller, as the router shows it.
    std::shared_ptr<ui::NavigationController> show(const std::shared_ptr<CheckedList>& list) {
        auto navigation = ui::NavigationController::create(list);
        window_->setRootViewController(navigation);
        window_->layoutIfNeeded();
        return navigation;
    }
    bool settled(const std::shared_ptr<CheckedList>& list) {
        return until([&] {
            auto s = list->loadingStatus();
            auto task = list->currentOperation();
            return s != S::Loading && s != S::Reloading && s != S::Paging &&
                   (!task || task->state() == net::DataTask::State::Completed) &&
                   fnd::backgroundTaskCount() == 0 && loop().pendingTaskCount() == 0;
        });
    }
    void addToWatchlist(const char* guid) {
        apitest::Outcome added;
        VLHTTPClient::sharedClient()->addToWatchlistWithGUID(guid, added.completion());
        ASSERT_TRUE(wait(added));
        ASSERT_FALSE(added.error);
    }
};

TEST_F(ThumbnailListTest, ScrollsThroughTheArchiveToItsLastFilmWhilePagesArrive) {
    auto list = makeList(kArchivePath, kArchiveGuid);
    auto navigation = show(list);
    ASSERT_TRUE(until([&] {
        return list->fetchedObjectCount() >= 30 && list->loadingStatus() != S::Loading &&
               list->loadingStatus() != S::Reloading;
    }));
    advance(0.3);  // the loading overlay fades out
    ui::Driver driver;
    // Scroll down as a person would, until the last film is on screen.
    auto context = VLCoreDataService::registeredService()->mainContext();
    std::string last;
    for (int i = 0; i < 60 && (last.empty() || !driver.exists(ui::Query::text(last))); ++i) {
        ASSERT_TRUE(driver.drag(list->tableView(), {0, -400}, 0.3, 6)) << driver.lastError();
        advance(0.5);
        // A page the drag asked for arrives from the server's thread in its own time: wait for it
        // (bounded) instead of giving it a fixed slice of real time, which a loaded machine misses.
        ASSERT_TRUE(settled(list));
        if (list->fetchedObjectCount() == 75 && last.empty())
            last = shownTitle(*list->itemAtIndexPath(ui::IndexPath::forRow(74, 0)));
    }
    ASSERT_TRUE(settled(list));
    ASSERT_FALSE(last.empty());
    EXPECT_TRUE(driver.exists(ui::Query::text(last))) << driver.dump();
    EXPECT_EQ(pageRequests(kArchivePath), (std::vector<std::string>{"0/30", "30/30", "60/30"}));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 75u);
    EXPECT_TRUE(list->footerShown) << "the paging footer shows while a page loads";
    EXPECT_NE(list->tableView()->tableFooterView(), list->pagingView())
        << "the footer leaves with the last page";
    EXPECT_GE(list->batches, 2) << "each page after the first is one batch";
    EXPECT_TRUE(list->failures.empty()) << ::testing::PrintToString(list->failures);
}

TEST_F(ThumbnailListTest, RowsSizeToTheirTextAndAChangedItemIsMeasuredAgain) {
    auto list = makeList(kNewMoviesPath, kNewMoviesGuid);
    show(list);
    ASSERT_TRUE(settled(list));
    const auto& table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 6u);
    auto first = ui::IndexPath::forRow(0, 0);
    double shortHeight = table->rectForRowAtIndexPath(first).size.height;
    EXPECT_EQ(shortHeight, VLThumbnailTableViewController::kRowHeight)
        << "one line fits beside the thumbnail";

    // The store renames the first film with a long title: one batch, the row grows to its text.
    int batchesBefore = list->batches;
    auto item = list->itemAtIndexPath(first);
    std::string guid = item->guid();
    auto service = VLCoreDataService::registeredService();
    bool saved = false;
    service->backgroundSave(
        [guid](store::Context& context) {
            for (auto& row : vtest::okValue(VLItem::fetch(context, store::Key("guid") == guid)))
                row->setTitle(
                    "A film whose title is long enough to wrap over several lines beside its thumbnail");
        },
        [&saved](bool, fnd::ErrorPtr) { saved = true; });
    ASSERT_TRUE(until([&] { return saved; }));
    window_->layoutIfNeeded();
    double longHeight = table->rectForRowAtIndexPath(first).size.height;
    EXPECT_GT(longHeight, shortHeight);
    auto cell = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(table->cellForRowAtIndexPath(first));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame().size.height, longHeight);
    EXPECT_GE(cell->assetTitleLabel()->frame().size.height, 2 * 16.0) << "the title wraps";
    EXPECT_LE(cell->assetTitleLabel()->frame().origin.y + cell->assetTitleLabel()->frame().size.height,
              longHeight);
    EXPECT_EQ(list->batches, batchesBefore + 1);
    EXPECT_TRUE(list->failures.empty()) << ::testing::PrintToString(list->failures);
}

// The list measures rows by the frames' arithmetic; the sizing constraints must give the same heights.
TEST_F(ThumbnailListTest, TheRowHeightByArithmeticEqualsTheSizingConstraints) {
    auto made = ui::Nib::instantiate(VLThumbnailTableViewCell::kNibName, nullptr);
    auto cell = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(made);
    ASSERT_TRUE(cell);
    cell->makeSizingCell();
    cell->apply(*AdultModeTheme::singleton());
    const std::string longTitle =
        "A film whose title is long enough to wrap over several lines beside its thumbnail";
    struct Case {
        std::string title, detail;
        double width;
    };
    const std::vector<Case> cases = {
        {"Short", "", 375},
        {longTitle, "", 375},
        {longTitle, "Season 2 / Episode 11", 375},
        {"Series", "Season 1 / Episode 3", 320},
        {longTitle + " " + longTitle, longTitle, 768},
        {"", "", 375},
        {longTitle, longTitle, 140},  // narrower than the thumbnail and its margins: no room for text
    };
    for (const Case& c : cases) {
        cell->assetTitleLabel()->setText(c.title);
        cell->assetDetailLabel()->setText(c.detail);
        EXPECT_EQ(cell->rowHeight(c.width), cell->fittingHeight(c.width))
            << c.title.size() << "/" << c.detail.size() << " characters at " << c.width;
    }
}

TEST_F(ThumbnailListTest, ASelectedRowThatChangesStaysSelectedAfterTheBatch) {
    auto list = makeList(kNewMoviesPath, kNewMoviesGuid);
    show(list);
    ASSERT_TRUE(settled(list));
    const auto& table = list->tableView();
    auto row = ui::IndexPath::forRow(2, 0);
    table->selectRowAtIndexPath(row, false, ui::TableViewScrollPosition::None);
    std::string guid = list->itemAtIndexPath(row)->guid();
    bool saved = false;
    VLCoreDataService::registeredService()->backgroundSave(
        [guid](store::Context& context) {
            for (auto& item : vtest::okValue(VLItem::fetch(context, store::Key("guid") == guid)))
                item->setTitle("Renamed");
        },
        [&saved](bool, fnd::ErrorPtr) { saved = true; });
    ASSERT_TRUE(until([&] { return saved; }));
    EXPECT_EQ(list->selectedPath(), row);
    EXPECT_EQ(table->indexPathForSelectedRow(), row) << "a reloaded row is selected again";
    window_->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(table->cellForRowAtIndexPath(row));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->assetTitleLabel()->text(), "Renamed");
    EXPECT_TRUE(list->failures.empty()) << ::testing::PrintToString(list->failures);
}

TEST_F(ThumbnailListTest, SectionHeadersShowOnlyForTwoOrMoreSections) {
    for (bool alphabetic : {false, true}) {
        SCOPED_TRACE(alphabetic ? "alphabetic" : "one section");
        emptyStore();
        auto list = makeList(kNewMoviesPath, kNewMoviesGuid);
        list->setShowAlphabeticSectionHeaders(alphabetic);
        list->setSortKey("name");
        show(list);
        ASSERT_TRUE(settled(list));
        const auto& table = list->tableView();
        auto titles = list->fetchedResultsController()->sectionIndexTitles();
        if (!alphabetic) {
            EXPECT_EQ(table->numberOfSections(), 1u);
            EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 0);
            continue;
        }
        ASSERT_GE(table->numberOfSections(), 2u);
        for (std::size_t s = 0; s < table->numberOfSections(); ++s) {
            EXPECT_EQ(table->rectForHeaderInSection(s).size.height,
                      VLTableViewController::kSectionHeaderHeight);
        }
        auto header = std::dynamic_pointer_cast<VLSectionHeader>(table->headerViewForSection(0));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->titleLabel()->text(), titles[0]);
        EXPECT_DOUBLE_EQ(header->alpha(), VLSectionHeader::kAlpha);
        window_->setRootViewController(nullptr);
    }
}

TEST_F(ThumbnailListTest, EachHeaderShowsItsOwnSectionsLetter) {
    auto list = makeList(kArchivePath, kArchiveGuid);
    list->setShowAlphabeticSectionHeaders(true);
    show(list);
    ASSERT_TRUE(settled(list));
    // Sort names whose initials come back in a later run: the runs "A", "B", "A" are three sections
    // of two letters, and the list of index titles names each letter once.
    bool done = false;
    VLCoreDataService::registeredService()->backgroundSave(
        [](store::Context& context) {
            for (const auto& row : vtest::okValue(
                     VLItem::fetch(context, store::Key("channel.guid") == fnd::Value(kArchiveGuid)))) {
                const int index = row->indexInChannel().value_or(0);
                row->setTitleSortName(fnd::Value((index >= 10 && index < 20 ? "B " : "A ") + row->title()));
            }
        },
        [&done](bool, fnd::ErrorPtr) { done = true; });  // capture: the test waits for it below
    ASSERT_TRUE(until([&] { return done; }));
    ASSERT_TRUE(settled(list));
    const auto& table = list->tableView();
    ASSERT_EQ(table->numberOfSections(), 3u);
    std::vector<std::string> shown;
    for (std::size_t section = 0; section < 3; ++section) {
        auto header =
            std::dynamic_pointer_cast<VLSectionHeader>(list->viewForHeaderInSection(*table, section));
        ASSERT_TRUE(header && header->titleLabel());
        shown.push_back(header->titleLabel()->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "A"}));
}

TEST_F(ThumbnailListTest, SwipeToDeleteRemovesTheEntryAndTheRowLeavesAfterTheStoreChange) {
    addToWatchlist("movie-northbound-static");
    auto list = makeList("browse/watchlist", "watchlist");
    list->setIsWatchlist(true);
    list->setAlwaysReload(true);
    list->setEnableSwipeToDelete(true);
    show(list);
    ASSERT_TRUE(settled(list));
    const auto& table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 1u);

    ASSERT_TRUE(table->swipeToDeleteRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    EXPECT_TRUE(list->isEditingRow());
    server_->clearRequests();
    ASSERT_TRUE(table->tapDeleteConfirmationButton());
    EXPECT_FALSE(list->isEditingRow());
    EXPECT_EQ(table->numberOfRowsInSection(0), 1u) << "the row waits for the store";

    ASSERT_TRUE(
        until([&] { return table->numberOfSections() == 0 || table->numberOfRowsInSection(0) == 0; }));
    EXPECT_EQ(server_->requestCount("DELETE", "/tsoffice/client/ios/savedAsset"), 1u);
    EXPECT_TRUE(server_->watchlist("demo@example.com").empty());
    ASSERT_TRUE(settled(list));
    advance(VLTableViewController::kNoDataDelay);
    ASSERT_TRUE(list->noDataLabel()) << "the empty label follows the last row out";
    EXPECT_TRUE(list->failures.empty()) << ::testing::PrintToString(list->failures);
}

// The pull-down logo lives in the room a pull opens above the list: at rest the first row sits right
// under the navigation bar (no empty band), pulled the logo shows between the bar and the first row,
// and released the list comes back under the bar.
TEST_F(ThumbnailListTest, AtRestTheFirstRowSitsUnderTheBarAndAPullShowsTheLogoAboveIt) {
    auto list = makeList(kArchivePath, kArchiveGuid);
    auto navigation = show(list);
    ASSERT_TRUE(settled(list));
    advance(0.3);
    ASSERT_TRUE(list->shouldShowLogoOverscroll());
    auto logo = list->overscrollIcon();
    ASSERT_TRUE(logo && logo->image());
    const auto& table = list->tableView();
    auto window = table->window();
    ASSERT_TRUE(window);
    auto inWindow = [&](const std::shared_ptr<ui::View>& view) {
        return view->convertRectToView(view->bounds(), window);
    };
    const double barBottom = inWindow(navigation->navigationBar()).maxY();
    auto firstRowTop = [&] {
        auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
        return cell ? inWindow(cell).minY() : -1.0;
    };
    EXPECT_EQ(firstRowTop(), barBottom) << "at rest";

    const double h = logo->image()->size().height;
    table->setContentOffset({0, table->contentOffset().y - (h * 0.25 + 20) - 100});
    list->view()->layoutIfNeeded();
    EXPECT_NEAR(logo->alpha(), 0.2, 1e-9);
    EXPECT_GE(inWindow(logo).minY(), barBottom) << "pulled";
    EXPECT_LE(inWindow(logo).maxY(), firstRowTop()) << "pulled";

    table->setContentOffset({0, table->contentOffset().y + (h * 0.25 + 20) + 100});
    ui::Driver driver;
    ASSERT_TRUE(driver.drag(table, {0, 150}, 0.3, 6)) << driver.lastError();
    advance(1.0);
    EXPECT_EQ(firstRowTop(), barBottom) << "released";
    EXPECT_EQ(logo->alpha(), 0);
}

TEST_F(ThumbnailListTest, WithoutSwipeToDeleteNoRowOpens) {
    addToWatchlist("movie-northbound-static");
    auto list = makeList("browse/watchlist", "watchlist");
    list->setIsWatchlist(true);
    show(list);
    ASSERT_TRUE(settled(list));
    EXPECT_FALSE(list->tableView()->swipeToDeleteRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    EXPECT_FALSE(list->isEditingRow());
}

TEST_F(ThumbnailListTest, TheDrawerDoesNotPanWhileARowShowsItsDeleteButton) {
    addToWatchlist("movie-northbound-static");
    auto list = makeList("browse/watchlist", "watchlist");
    list->setIsWatchlist(true);
    list->setEnableSwipeToDelete(true);
    auto navigation = ui::NavigationController::create(list);
    auto drawer = ui::ViewController::create<ui::DrawerController>();
    drawer->setLeftController(ui::ViewController::create());
    drawer->setContentController(navigation);
    window_->setRootViewController(drawer);
    window_->layoutIfNeeded();
    ASSERT_TRUE(settled(list));
    ui::Driver driver;

    ASSERT_TRUE(list->tableView()->swipeToDeleteRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    EXPECT_FALSE(list->shouldAllowPanning());
    ASSERT_TRUE(driver.drag(navigation->navigationBar(), {220, 0}));
    advance(0.5);
    EXPECT_FALSE(drawer->isLeftVisible()) << "the pan is refused while the row is edited";

    list->cancelDeleteMode();
    EXPECT_FALSE(list->isEditingRow());
    EXPECT_FALSE(list->tableView()->indexPathForRowShowingDeleteConfirmation());
    ASSERT_TRUE(driver.drag(navigation->navigationBar(), {220, 0}));
    advance(0.5);
    EXPECT_TRUE(drawer->isLeftVisible());
}

TEST_F(ThumbnailListTest, LeavingTheScreenClosesTheRowsEditing) {
    addToWatchlist("movie-northbound-static");
    auto list = makeList("browse/watchlist", "watchlist");
    list->setIsWatchlist(true);
    list->setEnableSwipeToDelete(true);
    auto navigation = show(list);
    ASSERT_TRUE(settled(list));
    ASSERT_TRUE(list->tableView()->swipeToDeleteRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    navigation->pushViewController(ui::ViewController::create(), false);
    advance(0.5);
    EXPECT_FALSE(list->isEditingRow());
    EXPECT_FALSE(list->tableView()->indexPathForRowShowingDeleteConfirmation());
}

// The rows' pictures through the shared image cache, as the application installs it: a row shows the
// very image the cache holds for its own item's thumbnail at the row's size.
class ThumbnailListPicturesTest : public ThumbnailListTest {
  protected:
    void SetUp() override {
        ThumbnailListTest::SetUp();
        cache_ = VLDiskImageCache::create("catalog_images");
        VLImageCache::setSharedImageCache(cache_);
    }
    void TearDown() override {
        server_->setReplyDelay(std::chrono::milliseconds(0));  // held replies go, so every transfer reports
        EXPECT_TRUE(waitUntilNetworkQuiet());
        cache_->waitForPendingWrites();
        VLImageCache::setSharedImageCache(nullptr);
        ThumbnailListTest::TearDown();
    }

    gfx::ImagePtr cachedThumbnail(const VLItem& item) const {
        auto url = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
        if (!url) return nullptr;
        net::Request request;
        request.url = VLNetworking::constrainedURLString(
            url->absoluteString(),
            {VLThumbnailTableViewCell::kThumbnailWidth, VLThumbnailTableViewCell::kThumbnailHeight});
        return cache_->cachedImageForRequest(request);
    }

    std::shared_ptr<VLDiskImageCache> cache_;
};

// Every row on screen shows its own item's thumbnail once the downloads are done: when the list first
// shows, and after scrolling away and back, where rows are reused and a row that scrolled away has
// stopped its download.
TEST_F(ThumbnailListPicturesTest, EveryVisibleRowShowsItsOwnItemsThumbnail) {
    auto list = makeList(kArchivePath, kArchiveGuid);
    show(list);
    ASSERT_TRUE(settled(list));
    const auto& table = list->tableView();
    auto checkVisibleRows = [&] {
        ASSERT_TRUE(settled(list));
        ASSERT_TRUE(waitUntilNetworkQuiet());
        advance(0.3);  // the fade-in
        auto paths = table->indexPathsForVisibleRows();
        ASSERT_GE(paths.size(), 6u);
        for (const auto& path : paths) {
            auto cell =
                std::dynamic_pointer_cast<VLThumbnailTableViewCell>(table->cellForRowAtIndexPath(path));
            auto item = list->itemAtIndexPath(path);
            ASSERT_TRUE(cell && item) << ui::toString(path);
            const auto& image = cell->thumbnailImage()->image();
            ASSERT_TRUE(image) << shownTitle(*item) << " shows no picture";
            EXPECT_EQ(image, cachedThumbnail(*item)) << shownTitle(*item) << " shows another picture";
            EXPECT_EQ(image->size(), (gfx::Size{VLThumbnailTableViewCell::kThumbnailWidth,
                                                VLThumbnailTableViewCell::kThumbnailHeight}));
            EXPECT_EQ(cell->thumbnailImage()->alpha(), 1);
        }
    };
    {
        SCOPED_TRACE("first shown");
        checkVisibleRows();
    }
    const auto firstShown = table->indexPathsForVisibleRows();
    ui::Driver driver;
    for (double distance : {-1200.0, 1200.0}) {
        SCOPED_TRACE(distance < 0 ? "scrolled down" : "scrolled back up");
        for (int stroke = 0; stroke < 3; ++stroke)
            ASSERT_TRUE(driver.drag(table, {0, distance / 3}, 0.3, 6)) << driver.lastError();
        advance(1.0);
        checkVisibleRows();
        if (distance < 0) {
            EXPECT_GT(table->indexPathsForVisibleRows().front(), firstShown.back())
                << "every row is a reused one";
        }
    }
    EXPECT_EQ(table->indexPathsForVisibleRows(), firstShown) << "back at the top";
    EXPECT_TRUE(list->failures.empty()) << ::testing::PrintToString(list->failures);
}

// Only the rows on screen keep a picture download running: the rows that scrolled away while their
// pictures were still on their way (the back end holds every reply) have stopped theirs, although their
// cells wait in the reuse queue and are not configured again.
TEST_F(ThumbnailListPicturesTest, RowsThatScrollAwayStopTheirDownloads) {
    auto list = makeList(kArchivePath, kArchiveGuid);
    show(list);
    ASSERT_TRUE(settled(list));
    ASSERT_TRUE(waitUntilNetworkQuiet());
    const auto& table = list->tableView();
    const auto firstShown = table->indexPathsForVisibleRows();
    server_->setReplyDelay(std::chrono::minutes(1));
    ui::Driver driver;
    for (int stroke = 0; stroke < 3; ++stroke)
        ASSERT_TRUE(driver.drag(table, {0, -400}, 0.3, 6)) << driver.lastError();
    advance(1.0);
    runUntilIdle();
    const auto shown = table->indexPathsForVisibleRows();
    ASSERT_GT(shown.front(), firstShown.back()) << "every row on screen came in while replies were held";
    const auto onScreen = table->visibleCells();
    const auto parked =
        std::count_if(list->endedCells.begin(), list->endedCells.end(), [&](const auto& weak) {
            auto cell = weak.lock();
            return cell && std::find(onScreen.begin(), onScreen.end(), cell) == onScreen.end();
        });
    ASSERT_GE(parked, 1) << "no row that scrolled away waits in the reuse queue without being shown again";
    // A row shown looks for its picture in the cache's files off the main thread first, and downloads
    // once that lookup has come back empty.
    until([] { return fnd::backgroundTaskCount() == 0; }, 10);
    runUntilIdle();
    const auto* operation = list->currentOperation().get();
    const std::size_t expected =
        shown.size() + (operation && operation->state() == net::DataTask::State::Running ? 1 : 0);
    // A cancelled transfer reports once the network thread has dropped it.
    until([&] { return net::DataTask::unreportedCount() <= expected; }, 10);
    EXPECT_EQ(net::DataTask::unreportedCount(), expected) << "downloads of rows off the screen still run";
}

}  // namespace
