// The Home page after a turn under the player, as a person does it against the back end: Home, a
// title from the carousel or a shelf, play, the turn, Done, back. A phone's pages stay upright while its
// player turns and come back upright when it closes; a tablet turns whole. Either way the Home page comes
// back laid out whole for the screen it is on: its carousel on its page, its shelves and their tiles, and the
// continue-watching row that the played title's bookmark brings, that title first. Each case signs in
// with an account of its own, which has watched nothing yet, so the row is new in every case.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Home/HeroContainerCell.h"
#include "Home/HorizontalScrollingShelfTableViewCell.h"
#include "Home/LandingPageViewController.h"
#include "Home/ScrollingShelfCell.h"
#include "Home/VLCarouselViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "app/shell/Root/PlayerWalkTestSupport.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "platform/media/MediaTestSupport.h"
#include "ui/CollectionView.h"
#include "ui/Driver.h"
#include "ui/PageControl.h"

namespace {

using Orientation = fnd::InterfaceOrientation;

struct Screen {
    const char* name;
    bool pad;
    Orientation held;    // as the Home page is first shown
    Orientation turned;  // while the player is up
    Orientation after;   // once it has closed
};

// Where the played title is opened from: the carousel, which stays on the page under the title and the
// player, or a tile of a shelf further down, which the page is scrolled to.
enum class From { Carousel, Shelf };

using Case = std::tuple<Screen, From>;

std::string caseName(const Case& c) {
    return std::string(std::get<Screen>(c).name) +
           (std::get<From>(c) == From::Carousel ? "FromTheCarousel" : "FromAShelf");
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << caseName(c);
}

class HomeTurnUnderThePlayerTest : public shelltest::PlayerWalkFixture,
                                   public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        PlayerWalkFixture::SetUp();
        const Screen& c = std::get<Screen>(GetParam());
        fnd::Device::current().setScreen(c.pad ? fnd::ScreenEnvironment::pad768x1024(c.held)
                                               : fnd::ScreenEnvironment::phone375x667());
    }
    // A signed-in launch as prepareSignedInLaunch makes it, on a new account of this case's own.
    void prepareSignedInLaunchOnOwnAccount(const std::string& name) {
        vantor::backend::Account account;
        account.userName = "turn-" + name + "@example.com";
        account.password = "turn-" + name;
        account.firstName = "Turn";
        account.lastName = name;
        server_->addAccount(account);
        prepareSignedInLaunch(account.userName);
    }
};

// A shelf as it was laid out: its strip's height and the size of its tiles, which do not depend on the
// screen's width.
struct ShelfLook {
    double stripHeight = 0;
    gfx::Size tile;
};

void scrollToTop(LandingPageViewController& home) {
    auto table = home.tableView();
    table->setContentOffset({0, -table->contentInset().top});
    table->layoutIfNeeded();
}

// Scrolls each shelf row of the page to its top in turn until `found` holds for the shelf there: that
// shelf, left in view; none when no shelf is found.
std::shared_ptr<HorizontalScrollingShelfTableViewCell> findShelf(
    LandingPageViewController& home,
    const std::function<bool(HorizontalScrollingShelfTableViewCell&)>& found) {
    auto table = home.tableView();
    for (std::size_t section = 0; section < table->numberOfSections(); ++section) {
        for (std::size_t row = 0; row < table->numberOfRowsInSection(section); ++row) {
            const auto at = ui::IndexPath::forRow(row, section);
            table->scrollToRowAtIndexPath(at, ui::TableViewScrollPosition::Top, false);
            table->layoutIfNeeded();
            auto shelf = std::dynamic_pointer_cast<HorizontalScrollingShelfTableViewCell>(
                table->cellForRowAtIndexPath(at));
            if (shelf && found(*shelf)) return shelf;
        }
    }
    return nullptr;
}

// Every shelf row of the page, each scrolled into view and laid out, handed to `visit`; then the page
// is scrolled back to its top.
void forEachShelf(LandingPageViewController& home,
                  const std::function<void(HorizontalScrollingShelfTableViewCell&)>& visit) {
    findShelf(home, [&](HorizontalScrollingShelfTableViewCell& shelf) {
        shelf.layoutIfNeeded();
        shelf.collectionView()->layoutIfNeeded();
        visit(shelf);
        return false;
    });
    scrollToTop(home);
}

// Every tile in view shows its picture.
bool tilesHavePictures(HorizontalScrollingShelfTableViewCell& shelf) {
    for (const auto& tile : shelf.collectionView()->visibleCells()) {
        auto shown = std::dynamic_pointer_cast<ScrollingShelfCell>(tile);
        if (shown && !shown->thumbnail()->image()) return false;
    }
    return true;
}

std::string guidOf(const HorizontalScrollingShelfTableViewCell& shelf) {
    return shelf.shelfItem() ? shelf.shelfItem()->guid() : std::string();
}

// The shelf of that folder, scrolled to the top of the page.
std::shared_ptr<HorizontalScrollingShelfTableViewCell> scrollToShelf(LandingPageViewController& home,
                                                                     const std::string& guid) {
    return findShelf(home,
                     [&](HorizontalScrollingShelfTableViewCell& shelf) { return guidOf(shelf) == guid; });
}

// The shelves' looks once every shelf shows its tiles; `shelves` counts the shelf rows.
std::map<std::string, ShelfLook> shelfLooks(LandingPageViewController& home, std::size_t& shelves) {
    std::map<std::string, ShelfLook> looks;
    shelves = 0;
    forEachShelf(home, [&](HorizontalScrollingShelfTableViewCell& shelf) {
        ++shelves;
        auto tiles = shelf.collectionView()->visibleCells();
        if (!tiles.empty())
            looks[guidOf(shelf)] = {shelf.collectionView()->frame().height(), tiles.front()->frame().size};
    });
    return looks;
}

// The carousel across the page, on a whole page: the one its page control names.
void expectCarouselWhole(LandingPageViewController& home, double width) {
    auto carousel = std::dynamic_pointer_cast<VLCarouselViewController>(home.carouselViewController());
    ASSERT_TRUE(carousel);
    auto hero = home.heroContainerCell();
    ASSERT_TRUE(hero);
    EXPECT_DOUBLE_EQ(hero->frame().width(), width);
    EXPECT_NEAR(hero->frame().height(), width * HorizontalScrollingShelvesTableViewController::kHeroAspect,
                0.5);
    EXPECT_DOUBLE_EQ(carousel->view()->frame().width(), width);
    auto pager = carousel->collectionView();
    ASSERT_TRUE(pager);
    EXPECT_DOUBLE_EQ(pager->bounds().width(), width);
    const double page = static_cast<double>(carousel->pageControl()->currentPage() + 1);
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, page * width) << "on the page its control shows";
    auto pages = pager->visibleCells();
    ASSERT_EQ(pages.size(), 1u) << "one whole page in view";
    EXPECT_EQ(pages.front()->frame(), (gfx::Rect{page * width, 0, width, pager->bounds().height()}));
}

// A shelf across the page whose strip shows every tile its layout puts in view, each of the size it had.
void expectShelfWhole(HorizontalScrollingShelfTableViewCell& shelf, double width, const ShelfLook& look) {
    SCOPED_TRACE(guidOf(shelf));
    auto strip = shelf.collectionView();
    EXPECT_DOUBLE_EQ(shelf.frame().width(), width);
    EXPECT_DOUBLE_EQ(strip->frame().width(), width);
    EXPECT_DOUBLE_EQ(strip->frame().height(), look.stripHeight);
    std::size_t laidOut = 0;
    for (const auto& attributes :
         strip->collectionViewLayout()->layoutAttributesForElementsInRect(strip->bounds())) {
        if (attributes->representedElementCategory() != ui::CollectionElementCategory::Cell) continue;
        ++laidOut;
        auto tile = strip->cellForItemAtIndexPath(attributes->indexPath());
        ASSERT_TRUE(tile) << "tile " << attributes->indexPath().item() << " missing";
        EXPECT_EQ(tile->frame(), attributes->frame());
        EXPECT_EQ(tile->frame().size, look.tile);
    }
    EXPECT_GT(laidOut, 0u);
    EXPECT_EQ(strip->visibleCells().size(), laidOut);
}

TEST_P(HomeTurnUnderThePlayerTest, TheHomePageComesBackLaidOutWhole) {
    const Screen& c = std::get<Screen>(GetParam());
    const std::string name = caseName(GetParam());
    ASSERT_NO_FATAL_FAILURE(prepareSignedInLaunchOnOwnAccount(name));
    if (c.pad) fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024(c.held));
    auto stack = launchToMainWindow();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(passUntil([&] { return stack->contentController() != nullptr; }));
    ProfileManager::setLaunchProfile(ProfileType::Adult);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    settleFully();
    auto& driver = harness_->driver();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(stack->contentController());
    ASSERT_TRUE(navigation) << driver.dump();
    auto home = std::dynamic_pointer_cast<LandingPageViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(home) << driver.dump();
    // The shelves as they first show, once each has its tiles.
    std::map<std::string, ShelfLook> before;
    for (int i = 0; i < 200; ++i) {
        std::size_t shelves = 0;
        before = shelfLooks(*home, shelves);
        if (shelves > 0 && before.size() == shelves) break;
        waitUntilNetworkQuiet();
        settle(0.1);
    }
    ASSERT_EQ(before.count("home-new-movies"), 1u) << driver.dump();
    ASSERT_EQ(before.count("recently-watched"), 0u) << "the new account has watched nothing yet";

    // A title from the carousel or a shelf, played for a few seconds: closing the player keeps its place.
    std::optional<std::string> tapped;
    if (std::get<From>(GetParam()) == From::Carousel) {
        ASSERT_TRUE(driver.tap(ui::Query::id("carouselCollection"))) << driver.lastError();
    } else {
        auto movies = scrollToShelf(*home, "home-new-movies");
        ASSERT_TRUE(movies);
        std::shared_ptr<ui::CollectionViewCell> tile;
        // The first tile wholly in view.
        const double left = movies->collectionView()->bounds().minX();
        for (const auto& shown : movies->collectionView()->visibleCells())
            if (shown->frame().minX() >= left && (!tile || shown->frame().minX() < tile->frame().minX()))
                tile = shown;
        ASSERT_TRUE(tile);
        const auto tileAt = movies->collectionView()->indexPathForCell(*tile);
        ASSERT_TRUE(tileAt);
        tapped = movies->itemForIndexPath(*tileAt)->guid();
        ASSERT_TRUE(driver.tap(tile)) << driver.lastError();
    }
    settleFully();
    ASSERT_TRUE(passUntil([&] { return driver.exists(ui::Query::id("playButton")); })) << driver.dump();
    ASSERT_TRUE(driver.tap(ui::Query::id("playButton"))) << driver.lastError();
    settleFully();
    auto wrapper = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(wrapper) << driver.dump();
    auto playback = std::dynamic_pointer_cast<VLPlaybackViewController>(wrapper->viewControllers().front());
    ASSERT_TRUE(playback);
    // What the player plays (a series tapped on plays an episode of it).
    auto played = playback->currentItem();
    ASSERT_TRUE(played);
    if (tapped) {
        EXPECT_EQ(played->guid(), *tapped) << "the tile's title plays";
    }
    auto engine = [&] {
        auto player = playback->playerController();
        return player ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer()) : nullptr;
    };
    ASSERT_TRUE(waitForNetwork(
        [&] { return engine() && engine()->player() && engine()->player()->currentItem(); }, 30));
    ASSERT_TRUE(mtest::playTo(*engine()->player(), *engine()->player()->currentItem(), 3));

    // The turn, under the player, which turns with the screen.
    ASSERT_TRUE(driver.rotate(c.turned, true)) << driver.lastError();
    settleFully();
    const auto turned = fnd::Device::current().mainScreenBounds();
    EXPECT_EQ(wrapper->view()->frame(), (gfx::Rect{0, 0, turned.width, turned.height}));
    snapshot("home-turn-player-" + name);
    closePlayer();
    ASSERT_EQ(navigation->presentedViewController(), nullptr);
    ASSERT_EQ(ui::Application::shared().statusBarOrientation(), c.after);
    // Back to Home (from a series, Done has shown the played episode's page over it).
    navigation->popToViewController(home, true);
    settleFully();
    ASSERT_EQ(navigation->topViewController(), home);

    // The page across the screen it is on, its carousel on a page, every shelf whole, and the played
    // title's row among them.
    const double width = fnd::Device::current().mainScreenBounds().width;
    EXPECT_EQ(width, fnd::isLandscape(c.after) ? (c.pad ? 1024 : 667) : (c.pad ? 768 : 375));
    EXPECT_DOUBLE_EQ(home->view()->bounds().width(), width);
    EXPECT_DOUBLE_EQ(home->tableView()->bounds().width(), width);
    // Back at the top of the page, where the carousel is (the tile was tapped further down).
    scrollToTop(*home);
    settle(0.5);
    expectCarouselWhole(*home, width);
    snapshot("home-turn-after-" + name);
    ASSERT_TRUE(passUntil([&] { return !home->continueWatchingEmpty(); })) << "no continue-watching row";
    std::size_t shelves = 0;
    bool continueWatching = false;
    forEachShelf(*home, [&](HorizontalScrollingShelfTableViewCell& shelf) {
        ++shelves;
        EXPECT_TRUE(passUntil([&] { return tilesHavePictures(shelf); }, 5))
            << guidOf(shelf) << ": tiles without pictures";
        if (shelf.mode() == ScrollingShelfMode::ContinueWatching) {
            continueWatching = true;
            ASSERT_GE(shelf.numberOfItems(), 1u);
            auto first = shelf.itemForIndexPath({0, 0});
            ASSERT_TRUE(first);
            EXPECT_EQ(first->guid(), played->guid())
                << first->title() << " before " << played->title() << ", the title just played";
            // Its tiles are a shelf's tiles.
            expectShelfWhole(shelf, width, before.at("home-new-movies"));
            settle(1.0);  // the pictures fade in
            snapshot("home-turn-continue-watching-" + name);
            return;
        }
        const auto look = before.find(guidOf(shelf));
        ASSERT_NE(look, before.end()) << guidOf(shelf) << " was not there before";
        expectShelfWhole(shelf, width, look->second);
    });
    EXPECT_TRUE(continueWatching) << "the continue-watching row";
    EXPECT_EQ(shelves, before.size() + 1) << "the continue-watching row added";
}

const Screen kScreens[] = {
    {"Phone", false, Orientation::Portrait, Orientation::LandscapeLeft, Orientation::Portrait},
    {"TabletToLandscape", true, Orientation::Portrait, Orientation::LandscapeLeft,
     Orientation::LandscapeLeft},
    {"TabletToPortrait", true, Orientation::LandscapeLeft, Orientation::Portrait, Orientation::Portrait},
};

INSTANTIATE_TEST_SUITE_P(Screens, HomeTurnUnderThePlayerTest,
                         ::testing::Combine(::testing::ValuesIn(kScreens),
                                            ::testing::Values(From::Carousel, From::Shelf)),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
