// A tablet turned while the player is up, as a person does it against the back end: a tab page, a title,
// play, the turn, Done (which shows the title's page anew), back. The tab page was away during the turn;
// it comes back laid out for the turned screen, as a page that was on screen is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DrawerTestSupport.h"
#include "Home/TabbedFeatureViewController.h"
#include "Series/ScrollingSeasonsViewController.h"
#include "Series/VLEpisodeDetailView.h"
#include "Series/VLEpisodeViewController.h"
#include "Series/VLSeriesSeasonViewController.h"
#include "Series/VLSeriesViewController.h"
#include "Views/ScrollTabBar/ScrollingTabController.h"
#include "Views/ScrollTabBar/ScrollingTabViewFlowLayout.h"
#include "ui/CollectionView.h"
#include "ui/Driver.h"
#include "ui/Render.h"

namespace {

// A walk to a title whose tab page is checked after the turn.
struct Walk {
    const char* name;
    std::vector<std::string> titles;  // the menu row, then what is tapped on each screen
    std::size_t tabs;                 // of the tab page
    std::int64_t page;                // its selected page
    // What the selected page looks like on the turned screen.
    std::function<void(const ui::ViewControllerPtr&)> checkPage;
};
void PrintTo(const Walk& walk, std::ostream* os) {
    *os << walk.name;
}

class TurnUnderThePlayerTest : public shelltest::DrawerFixture, public ::testing::WithParamInterface<Walk> {
  protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        // The launch's own router: the real screens.
        VLAppEnvironment::current().setRouter(nullptr);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    }
    // Until nothing is in flight and every animation has ended.
    void settleFully() {
        for (int i = 0; i < 20; ++i) {
            waitUntilNetworkQuiet();
            settle(0.1);
        }
        pass(1.0);
    }
    bool tapWhenShown(const std::string& text) {
        auto& driver = harness_->driver();
        if (!passUntil([&] { return driver.find(ui::Query::text(text)) != nullptr; })) return false;
        if (!driver.tap(ui::Query::text(text))) return false;
        settleFully();
        return true;
    }
    // Keeps a picture of what is checked when VANTOR_SNAPSHOT_DIR names a folder.
    static void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/" + name + ".png"));
        }
    }
};

// The tab page's pager, whichever screen holds it.
std::shared_ptr<ScrollingTabController> pagerOf(const ui::ViewControllerPtr& screen) {
    if (auto movies = std::dynamic_pointer_cast<TabbedFeatureViewController>(screen))
        return movies->currentContentViewController();
    if (auto series = std::dynamic_pointer_cast<VLSeriesViewController>(screen))
        return series->currentContentViewController();
    return nullptr;
}

TEST_P(TurnUnderThePlayerTest, ATabPageAwayDuringATurnComesBackLaidOutForTheTurnedScreen) {
    const Walk& c = GetParam();
    auto stack = launchSignedIn();
    ASSERT_TRUE(stack);
    ProfileManager::setLaunchProfile(ProfileType::Adult);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    settleFully();
    stack->toggleMainMenu(false);
    pass(1.0);
    auto& driver = harness_->driver();
    for (const auto& title : c.titles) ASSERT_TRUE(tapWhenShown(title)) << title << "\n" << driver.dump();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(stack->contentController());
    ASSERT_TRUE(navigation);
    const auto& screens = navigation->viewControllers();
    ASSERT_GE(screens.size(), 2u);
    auto tabPage = screens[screens.size() - 2];
    auto pager = pagerOf(tabPage);
    ASSERT_TRUE(pager);
    ASSERT_EQ(pager->currentPage(), c.page);
    ASSERT_TRUE(driver.tap(ui::Query::id("playButton"))) << driver.lastError();
    settleFully();
    auto player = navigation->presentedViewController();
    ASSERT_TRUE(player) << driver.dump();

    // The turn, with the player on top: it turns with the screen.
    ASSERT_TRUE(driver.rotate(fnd::InterfaceOrientation::LandscapeLeft, true)) << driver.lastError();
    settleFully();
    EXPECT_EQ(player->view()->frame(), (gfx::Rect{0, 0, 1024, 768}));
    if (!driver.exists(ui::Query::id("doneButton"))) {
        ASSERT_TRUE(driver.tap(ui::Query::id("playerView"))) << driver.lastError();
        pass(1.0);
    }
    ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.dump();
    settleFully();
    ASSERT_EQ(navigation->presentedViewController(), nullptr);
    auto title = std::dynamic_pointer_cast<VLEpisodeViewController>(navigation->topViewController());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->episodeDetailView()->frame().width(), VLEpisodeViewController::kPadLandscapeDetailWidth);

    // Back: the tab page shares its turned bar between its tabs, the indicator under the selected
    // one and a divider at each tab's end, over its selected page across the turned screen.
    navigation->popViewControllerAnimated(true);
    settleFully();
    ASSERT_EQ(navigation->topViewController(), tabPage);
    snapshot(std::string("turned-under-the-player-") + c.name);
    auto strip = pager->tabView()->collectionView();
    ASSERT_EQ(strip->bounds().width(), 1024);
    const double share = 1024.0 / static_cast<double>(c.tabs);
    std::vector<double> ends;
    for (std::size_t i = 0; i < c.tabs; ++i) {
        auto tab = strip->cellForItemAtIndexPath({0, i});
        ASSERT_NE(tab, nullptr);
        EXPECT_DOUBLE_EQ(tab->frame().minX(), share * static_cast<double>(i)) << "tab " << i;
        EXPECT_DOUBLE_EQ(tab->frame().width(), share) << "tab " << i;
        ends.push_back(tab->frame().maxX());
    }
    const auto indicator = pager->tabView()->selectionIndicator()->frame();
    // The indicator follows the pager's fraction, taken in single precision.
    EXPECT_NEAR(indicator.minX(), share * static_cast<double>(c.page), 1e-4);
    EXPECT_NEAR(indicator.width(), share, 1e-4);
    std::vector<double> dividers;
    for (const auto& divider : strip->visibleDecorationViewsOfKind(kScrollingTabDividerKind))
        dividers.push_back(divider->frame().minX());
    std::sort(dividers.begin(), dividers.end());
    EXPECT_EQ(dividers, ends);
    EXPECT_EQ(pager->tabControllersView()->contentOffset().x, 1024.0 * static_cast<double>(c.page))
        << "still the selected page";
    c.checkPage(pager->viewControllers().at(static_cast<std::size_t>(c.page)));
}

INSTANTIATE_TEST_SUITE_P(
    Walks, TurnUnderThePlayerTest,
    ::testing::Values(Walk{"Movies",
                           {"Movies", "Film Archive", "The Amber Harbour"},
                           2,
                           1,
                           [](const ui::ViewControllerPtr& page) {
                               EXPECT_EQ(page->view()->bounds().width(), 1024);
                           }},
                      Walk{"Series",
                           {"Series", "Harbour Lights", "Season 1", "The Tide Table"},
                           3,
                           1,
                           [](const ui::ViewControllerPtr& page) {
                               auto season = std::dynamic_pointer_cast<VLSeriesSeasonViewController>(page);
                               ASSERT_TRUE(season);
                               auto episode = season->collectionView()->cellForItemAtIndexPath({1, 0});
                               ASSERT_TRUE(episode);
                               // Turned, the episodes are 362 points narrower than the list, in its middle.
                               EXPECT_EQ(episode->frame().width(), 1024 - 362);
                               EXPECT_EQ(episode->frame().minX(), 181);
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
