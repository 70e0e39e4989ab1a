// The landing page against the in-process back end over TLS, as the router makes it from the home
// folder: its hero carousel and shelves of tiles with pictures on phone and tablet, a tile tap that
// opens the title through the router, the continue-watching row after a bookmark, and the strip
// offsets remembered across reloads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Home/HeroContainerCell.h"
#include "Home/HorizontalScrollingShelfTableViewCell.h"
#include "Home/LandingPageViewController.h"
#include "Home/ScrollingShelfCell.h"
#include "Home/VLCarouselViewController.h"
#include "KidsMode/KidsModeExitViewController.h"
#include "Model/ProfileManager.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLScreenRouter.h"
#include "ScreenKit/VLNavigationController.h"
#include "Series/VLSeriesViewController.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLDiskImageCache.h"
#include "Utilities/VLImageCache.h"
#include "app/RealScreens.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Queues.h"
#include "net/Session.h"
#include "ui/Application.h"
#include "ui/CollectionView.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace {

// Shows landing pages built by the router from items the in-process back end has stored, and
// checks what a person would then see and tap. A test browses the root menu so that its folders
// are in the store, picks one and hands it to show(), which puts the page in a navigation
// controller and a key window. From there the test runs the main loop until the page reaches the
// state it needs, since browsing and pictures finish later. The application, the device, the app
// delegates and the picture cache are shared by the whole process, so they are set or reset around
// each test.
class LandingPageEndToEndTest : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        VLAppDelegate::registerNibs();
        vtest::useRealScreens();
        // The test keeps its own hold on the cache that it makes the shared one, so it can empty
        // it and wait for its file writes. It is in place before a page can ask for a picture.
        cache_ = VLDiskImageCache::create("catalog_images");
        VLImageCache::setSharedImageCache(cache_);
        signedInClient();
    }
    void TearDown() override {
        // Null when the test failed before it showed a page, or when it already took its last page
        // down itself.
        if (page_) page_->tearDown();
        window_.reset();
        navigation_.reset();
        page_.reset();
        // The condition never holds, so the loop runs for its whole short limit. Work queued while
        // the page was let go gets its turn while the cache and the application are still in
        // place.
        loop().runUntil([] { return false; }, 0.05);
        // Pending file writes end before the cache stops being the shared one, so that none runs
        // on into the next test.
        cache_->waitForPendingWrites();
        VLImageCache::setSharedImageCache(nullptr);
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        BackendFixture::TearDown();
    }

    // Reads the store only and asks the back end for nothing, so an earlier browse must have
    // stored the item. The key is made from channel and guid together: the same guid under another
    // channel is another item.
    std::shared_ptr<VLItem> storedItem(const std::string& channel, const std::string& guid) {
        auto context = VLCoreDataService::registeredService()->mainContext();
        return vtest::okValue(VLItem::fetchFirstByAttribute(*context, VLItemAttributes::itemID,
                                                            VLItem::itemIDFor(channel, guid)));
    }
    // The root menu's home item, as the main menu stores it.
    std::shared_ptr<VLItem> homeItem() {
        // Browsing the root stores its other folders as well, which is why some tests call this
        // before they look up "recently-watched" or "family". A failed browse is recorded without
        // ending the test, and callers check the item returned.
        apitest::Outcome outcome;
        VLHTTPClient::sharedClient()->browseToPath(std::string("browse/ROOT"), false, false,
                                                   outcome.completion());
        EXPECT_TRUE(wait(outcome));
        return storedItem("ROOT", "home");
    }

    void show(const std::shared_ptr<VLItem>& folder) {
        // The cast gives null if the router picks another kind of screen for the folder. The page,
        // its navigation controller and its window are all held by the fixture, so a test that
        // shows a second page takes the first one down before it.
        page_ = std::dynamic_pointer_cast<LandingPageViewController>(
            VLScreenRouter::viewControllerForCatalogItem(folder, true));
        ASSERT_TRUE(page_);
        navigation_ = ui::NavigationController::create<VLNavigationController>(page_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
    }
    bool waitFor(const std::function<bool()>& condition) { return loop().runUntil(condition, 15); }

    // Only rows now on screen are seen, so a shelf further down the page is not in the result.
    // Rows of another kind fail the cast and are left out.
    std::vector<std::shared_ptr<HorizontalScrollingShelfTableViewCell>> shelfRows() {
        std::vector<std::shared_ptr<HorizontalScrollingShelfTableViewCell>> rows;
        for (const auto& cell : page_->tableView()->visibleCells()) {
            if (auto row = std::dynamic_pointer_cast<HorizontalScrollingShelfTableViewCell>(cell))
                rows.push_back(row);
        }
        return rows;
    }
    // Every visible tile of every shelf shows its picture.
    bool tilesHavePictures() {
        auto rows = shelfRows();
        // No shelf yet, or a shelf without tiles, counts as not ready. Otherwise a wait on this
        // would end at once on a page that has still to load.
        if (rows.empty()) return false;
        for (const auto& row : rows) {
            auto tiles = row->collectionView()->visibleCells();
            if (tiles.empty()) return false;
            for (const auto& tile : tiles) {
                auto shelf = std::dynamic_pointer_cast<ScrollingShelfCell>(tile);
                if (shelf && !shelf->thumbnail()->image()) return false;
            }
        }
        return true;
    }
    // Writes the window's picture where VANTOR_TEST_SNAPSHOTS points (for looking at), if it does.
    void snapshot(const std::string& name) {
        const char* folder = std::getenv("VANTOR_TEST_SNAPSHOTS");
        // Without the variable, or when no picture can be made, nothing is written and the test
        // goes on: a snapshot never decides a result.
        if (!folder) return;
        auto picture = ui::render(*window_, 2);
        auto png = picture ? picture->pngData() : std::nullopt;
        if (!png) return;
        std::ofstream out(std::string(folder) + "/" + name + ".png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }

    std::shared_ptr<VLDiskImageCache> cache_;
    std::shared_ptr<LandingPageViewController> page_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(LandingPageEndToEndTest, TheHomeFolderShowsItsCarouselAndShelvesOfTilesWithPicturesOnPhoneAndTablet) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        // The screen is set before the page is made, so the page is laid out for that size from
        // the start.
        fnd::Device::current().setScreen(
            pad ? fnd::ScreenEnvironment{fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20}
                : fnd::ScreenEnvironment::phone375x667());
        auto home = homeItem();
        ASSERT_TRUE(home);
        show(home);
        ASSERT_TRUE(waitFor([&] { return tilesHavePictures(); }))
            << ui::Driver(ui::Application::shared()).dump();
        auto carousel = std::dynamic_pointer_cast<VLCarouselViewController>(page_->carouselViewController());
        ASSERT_TRUE(carousel);
        // The wait above looks at shelves only, so the carousel's own pages are waited for
        // separately.
        bool shown = waitFor([&] { return !carousel->collectionView()->visibleCells().empty(); });
        ASSERT_TRUE(shown) << ui::Driver(ui::Application::shared()).dump();
        auto hero = page_->heroContainerCell();
        ASSERT_TRUE(hero);
        const double width = page_->tableView()->bounds().width();
        // The hero's height follows the table's width: 375 wide gives 153.75, and 768 gives
        // 314.88. The half point of tolerance leaves room for rounding.
        EXPECT_NEAR(hero->frame().height(), width * 0.41, 0.5);
        EXPECT_NEAR(carousel->view()->frame().width(), width, 0.5);
        snapshot(pad ? "landing-pad" : "landing-phone");
        // The next pass shows a new page, so this one is taken down here in the same order as in
        // TearDown.
        page_->tearDown();
        window_.reset();
        navigation_.reset();
        page_.reset();
    }
}

// A shelf that scrolls out of the list stops its tiles' picture downloads (the back end holds every reply
// meanwhile), and its tiles ask for their pictures again when the shelf is shown again.
TEST_F(LandingPageEndToEndTest, AShelfThatScrollsAwayStopsItsPictureDownloadsAndAsksAgainWhenBack) {
    auto home = homeItem();
    ASSERT_TRUE(home);
    show(home);
    ASSERT_TRUE(waitFor([&] { return tilesHavePictures(); })) << ui::Driver(ui::Application::shared()).dump();
    // No transfer of the first showing may be left, because the counts taken below are for the
    // whole process.
    ASSERT_TRUE(waitFor([] { return net::DataTask::unreportedCount() == 0; }));
    page_->tearDown();
    window_.reset();
    navigation_.reset();
    page_.reset();
    // The shelves come from the store at once; their pictures are downloaded again and held. The first
    // showing's pictures are written to the cache's files first: a write still running would put its
    // file back after the folder is removed.
    ASSERT_TRUE(loop().runUntil(
        [this] { return fnd::backgroundTaskCount() == 0 && loop().pendingTaskCount() == 0; }, 10));
    cache_->removeAllObjects();
    // A minute is far longer than the waits below, so no download can end by being answered. A
    // fall in the count then comes from transfers being stopped.
    server_->setReplyDelay(std::chrono::minutes(1));
    show(home);
    std::shared_ptr<HorizontalScrollingShelfTableViewCell> row;
    std::size_t tiles = 0;
    ASSERT_TRUE(waitFor([&] {
        // Ready as soon as the first shelf has tiles. Their pictures cannot be waited for here, as
        // the replies are held.
        auto rows = shelfRows();
        if (rows.empty()) return false;
        row = rows.front();
        tiles = row->collectionView()->visibleCells().size();
        return tiles > 0;
    }));
    // Every tile's lookup in the picture cache's files (made off the main thread) has come back empty
    // and its download has started.
    ASSERT_TRUE(loop().runUntil(
        [this] { return fnd::backgroundTaskCount() == 0 && loop().pendingTaskCount() == 0; }, 10));
    const std::size_t running = net::DataTask::unreportedCount();
    // Other shelves download too, so there may be more transfers than this row has tiles. The
    // check below is therefore on the drop: with 12 running and 3 tiles, at most 9 may remain.
    ASSERT_GE(running, tiles);
    auto table = page_->tableView();
    // The table itself is not scrolled. The delegate call is made by hand with the row's real
    // index path, so the row stays in view and can be filled again below.
    const auto indexPath = table->indexPathForCell(*row);
    ASSERT_TRUE(indexPath);
    // What the table tells its delegate as the row leaves the screen.
    page_->didEndDisplayingCell(*table, row, *indexPath);
    EXPECT_TRUE(loop().runUntil([&] { return net::DataTask::unreportedCount() <= running - tiles; }, 10))
        << net::DataTask::unreportedCount() << " transfers still run of " << running;

    server_->setReplyDelay(std::chrono::milliseconds(0));
    // Giving the row the shelf item it already has makes its tiles ask for their pictures again.
    // The delay is lifted first, so these requests are answered without being held.
    row->configureWithShelfItem(row->shelfItem(), std::nullopt);
    EXPECT_TRUE(waitFor([&] { return tilesHavePictures(); })) << ui::Driver(ui::Application::shared()).dump();
}

TEST_F(LandingPageEndToEndTest, ATileTapOpensTheTitleThroughTheRouter) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    show(homeItem());
    ASSERT_TRUE(waitFor([&] { return tilesHavePictures(); }));
    std::shared_ptr<HorizontalScrollingShelfTableViewCell> popular;
    for (const auto& row : shelfRows()) {
        if (row->shelfItem() && row->shelfItem()->guid() == "home-popular-series") popular = row;
    }
    ASSERT_TRUE(popular);
    ui::Driver driver(ui::Application::shared());

    // The endless strip of new movies, dragged by a finger, comes to rest in the copy of its tiles
    // nearest the middle, showing what the finger left in view.
    std::shared_ptr<HorizontalScrollingShelfTableViewCell> movies;
    for (const auto& row : shelfRows()) {
        if (row->shelfItem() && row->shelfItem()->guid() == "home-new-movies") movies = row;
    }
    ASSERT_TRUE(movies);
    ASSERT_TRUE(movies->shouldBeInfinite());
    // One copy of the strip's tiles, at 145 for each title: ten titles would make a period of
    // 1450.
    const double period = 145.0 * static_cast<double>(movies->numberOfItems());
    const double middle =
        HorizontalScrollingShelfTableViewCell::recentredOffset(0, 145, movies->numberOfItems());
    // The finger goes left, so the strip moves on to later tiles. The long settle after it lets
    // the strip come to rest before its offset is read.
    ASSERT_TRUE(driver.drag(ui::Query::text("Northbound Static"), {-400, 0})) << driver.lastError();
    settle(5);
    const double x = movies->collectionView()->contentOffset().x;
    // The resting offset may lie up to one period either side of the middle. With ten titles that
    // is from 1450 below it to just under 1450 above.
    EXPECT_GE(x, middle - period);
    EXPECT_LT(x, middle + period);
    EXPECT_FALSE(movies->collectionView()->visibleCells().empty());

    ASSERT_TRUE(driver.tap(ui::Query::text("Harbour Lights"))) << driver.lastError() << "\n" << driver.dump();
    // Two controllers are the landing page and the title opened over it.
    ASSERT_TRUE(waitFor([&] { return navigation_->viewControllers().size() == 2; })) << driver.dump();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLSeriesViewController>(navigation_->viewControllers().back()));
}

TEST_F(LandingPageEndToEndTest, ContinueWatchingShowsTheFirstItemOfEachSeriesAfterABookmark) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    auto home = homeItem();
    auto recent = storedItem("ROOT", "recently-watched");
    ASSERT_TRUE(recent);
    // The folder is set before the page is shown, and taken back at the end because the app
    // delegate is shared.
    VLAppDelegate::sharedAppDelegate()->setRecentlyWatched(recent);

    // Two episodes of one series and a film are played.
    apitest::Outcome season;
    VLHTTPClient::sharedClient()->browseToPath(std::string("browse/harbour-lights-s1"), false, false,
                                               season.completion());
    ASSERT_TRUE(wait(season));
    apitest::Outcome movies;
    VLHTTPClient::sharedClient()->browseToPath(std::string("browse/home-new-movies"), false, false,
                                               movies.completion());
    ASSERT_TRUE(wait(movies));
    auto seasonChannel = std::dynamic_pointer_cast<VLChannel>(season.result);
    auto movieChannel = std::dynamic_pointer_cast<VLChannel>(movies.result);
    ASSERT_TRUE(seasonChannel && movieChannel);
    auto episodes = seasonChannel->items();
    ASSERT_GE(episodes.size(), 2u);
    // The order matters, as the row is sorted by latest bookmark: the film is posted last and so
    // must come first. Each post is waited for before the next, which keeps the bookmarks in this
    // order.
    for (const auto& played : {episodes[0], episodes[1], movieChannel->items().front()}) {
        apitest::Outcome posted;
        ASSERT_TRUE(
            VLHTTPClient::sharedClient()->postBookmarkForAssetItem(*played, 120, posted.completion()));
        ASSERT_TRUE(wait(posted));
    }

    show(home);
    std::shared_ptr<HorizontalScrollingShelfTableViewCell> row;
    ASSERT_TRUE(waitFor([&] {
        // Laying out on each pass gives a row that has just been added its cell, without which
        // shelfRows() would not find it.
        page_->tableView()->layoutIfNeeded();
        for (const auto& candidate : shelfRows()) {
            if (candidate->mode() == ScrollingShelfMode::ContinueWatching && candidate->numberOfItems() > 0)
                row = candidate;
        }
        return row != nullptr;
    })) << ui::Driver(ui::Application::shared()).dump();
    EXPECT_FALSE(page_->continueWatchingEmpty());
    // Three bookmarks make two tiles, because both episodes belong to one series. The later one,
    // episodes[1], stands for it.
    ASSERT_EQ(row->numberOfItems(), 2u) << "one tile for the series, one for the film";
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < 2; ++i) shown.push_back(row->itemForIndexPath({0, i})->guid());
    EXPECT_EQ(shown, (std::vector<std::string>{movieChannel->items().front()->guid(), episodes[1]->guid()}))
        << "most recent first: the film, then the series' latest episode";
    VLAppDelegate::sharedAppDelegate()->setRecentlyWatched(nullptr);
}

TEST_F(LandingPageEndToEndTest, TheFamilyHomeButtonAsksForThePINWhenOneIsSet) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    apitest::Outcome saved;
    ASSERT_TRUE(ProfileManager::setKidsModeConfiguration(KidsModeConfiguration(false, std::string("1234")),
                                                         saved.completion()));
    // The PIN must be saved before the button is tapped, since the test expects the button to ask
    // for it.
    ASSERT_TRUE(wait(saved));
    ASSERT_FALSE(saved.error);

    // Called only to store the root's folders, so that "family" can be looked up next.
    homeItem();
    auto family = storedItem("ROOT", "family");
    ASSERT_TRUE(family);
    show(family);
    ASSERT_TRUE(waitFor([&] { return tilesHavePictures(); }));
    // Showing the family folder is itself what makes Kids the active profile; the test does not
    // set it.
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_FALSE(page_->shouldAllowPanning());

    ui::Driver driver(ui::Application::shared());
    ASSERT_TRUE(driver.tap(ui::Query::id("familyHomeButton"))) << driver.lastError() << "\n" << driver.dump();
    ASSERT_TRUE(waitFor([&] {
        // The PIN screen comes up inside a navigation controller of its own, so it is looked for
        // as that controller's first screen.
        auto presented =
            std::dynamic_pointer_cast<ui::NavigationController>(page_->presentedViewController());
        return presented &&
               std::dynamic_pointer_cast<KidsModeExitViewController>(presented->viewControllers().front());
    })) << driver.dump();
    EXPECT_EQ(page_->loadingStatus(), MTLoadingStatus::Loaded);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids)
        << "still in Family until the PIN is entered";
}

// A film opened from Home and held by the back swipe keeps its layout under the finger: the screen
// leaving stops being its collection's delegate, and its items keep the sizes they had.
TEST_F(LandingPageEndToEndTest, AFilmHeldByTheBackSwipeKeepsItsLayoutAndStaysSoWhenLetGoLeft) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    show(homeItem());
    ASSERT_TRUE(waitFor([&] { return tilesHavePictures(); }));
    ui::Driver driver(ui::Application::shared());
    ASSERT_TRUE(driver.tap(ui::Query::text("Northbound Static"))) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return navigation_->viewControllers().size() == 2; })) << driver.dump();
    // The push has to finish first, or the resting position would be measured while the film is
    // still moving in.
    settle(2);
    auto film = navigation_->topViewController();
    auto title = driver.find(ui::Query::id("titleLabel"));
    ASSERT_TRUE(title) << driver.dump();
    // Worked out afresh on each call, so it follows the title wherever layout puts it.
    auto titleY = [&] { return title->convertPointToView({0, 0}, nullptr).y; };
    const double restingY = titleY();
    ASSERT_GT(restingY, 200) << "below the key art";

    const double width = window_->bounds().width();
    for (double percent : {0.05, 0.25, 0.5}) {
        SCOPED_TRACE(percent);
        const double x = 2 + percent * width;
        ASSERT_TRUE(driver.putFingerDown(window_, {2, 300}));
        // Four equal steps from the left edge, as a finger would move. On a 375 wide window, 0.25
        // puts x at 95.75 and each step is about 23.4.
        for (int i = 1; i <= 4; ++i) ASSERT_TRUE(driver.moveFingerTo({2 + (x - 2) * i / 4, 300}));
        ASSERT_TRUE(navigation_->isInteractivePopRunning());
        // Layout is forced while the swipe is held, so that a change in the film's layout would
        // show in the title's position now.
        window_->layoutIfNeeded();
        EXPECT_EQ(titleY(), restingY) << "held";
        if (percent == 0.25) snapshot("film-held-by-the-back-swipe");
        // The last move goes 10 back to the left, and that direction is what cancels the pop, even
        // when the film was pulled half way across.
        ASSERT_TRUE(driver.moveFingerTo({x - 10, 300}));
        ASSERT_TRUE(driver.liftFinger());
        settle(2);
        // The same film must still be on top, as the next pass swipes it again and measures the
        // same title label.
        ASSERT_EQ(navigation_->topViewController(), film);
        EXPECT_EQ(titleY(), restingY) << "let go left";
    }
    // Ends at 180 while still moving right and pops, though the 0.5 pass above was let go at about
    // the same place, 179.5, and stayed. The direction at the end decides here, not the distance.
    ASSERT_TRUE(driver.dragAlong(window_, {{2, 300}, {60, 300}, {120, 300}, {180, 300}}));
    settle(2);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "let go moving right, it pops";
}

}  // namespace
