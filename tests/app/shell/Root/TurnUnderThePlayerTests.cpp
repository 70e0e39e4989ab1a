// A tablet turned while a tab page is away, as a person does it against the back end: a tab page, a
// title or a series, maybe play, the turn, Done (which shows the title's page anew), back. The tab page
// was under the player, or below the page it opened, during the turn; it comes back laid out for the
// turned screen, as a page that was on screen is, whichever tab was selected and whichever way the
// screen turned.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Home/TabbedFeatureViewController.h"
#include "PlayerWalkTestSupport.h"
#include "Series/Overview/VLOverviewViewController.h"
#include "Series/ScrollingSeasonsViewController.h"
#include "Series/VLEpisodeDetailView.h"
#include "Series/VLEpisodeViewController.h"
#include "Series/VLSeriesSeasonViewController.h"
#include "Series/VLSeriesViewController.h"
#include "Views/ScrollTabBar/ScrollingTabController.h"
#include "Views/ScrollTabBar/ScrollingTabViewFlowLayout.h"
#include "ui/CollectionView.h"
#include "ui/Driver.h"

namespace {

// A way from a tab of a tab page to what covers the page while the screen turns.
struct Walk {
    const char* name;
    std::vector<std::string> titles;  // the menu row, then what is tapped on each screen
    bool endsOnTheTabPage;            // the last tap opens the tab page itself, not a page over it
    bool play;                        // then the play button on screen
    bool doneBeforeTheTurn;           // and Done, which shows the title's page over the tab page
    std::size_t tabs;                 // of the tab page
    std::int64_t page;                // its selected tab
};

const std::vector<Walk>& walks() {
    // clang-format off
    static const std::vector<Walk> all{
        // Movies: New Releases or Film Archive, a title's page, maybe play.
        {"MoviesFirstTabUnderThePlayer", {"Movies", "Northbound Static"}, false, true, false, 2, 0},
        {"MoviesFirstTabBelowATitle", {"Movies", "Northbound Static"}, false, false, false, 2, 0},
        {"MoviesSecondTabUnderThePlayer", {"Movies", "Film Archive", "The Amber Harbour"}, false, true, false, 2, 1},
        {"MoviesSecondTabBelowATitle", {"Movies", "Film Archive", "The Amber Harbour"}, false, false, false, 2, 1},
        // A series: its Overview plays its first episode (whose page Done shows); a season tab lists
        // its episodes.
        {"SeriesOverviewUnderThePlayer", {"Series", "Harbour Lights"}, true, true, false, 3, 0},
        {"SeriesOverviewBelowAnEpisode", {"Series", "Harbour Lights"}, true, true, true, 3, 0},
        {"SeriesSeasonUnderThePlayer", {"Series", "Harbour Lights", "Season 1", "The Tide Table"}, false, true, false, 3, 1},
        {"SeriesSeasonBelowAnEpisode", {"Series", "Harbour Lights", "Season 1", "The Tide Table"}, false, false, false, 3, 1},
        // The Series page, below the series it opened.
        {"SeriesPageFirstTabBelowASeries", {"Series", "Harbour Lights"}, false, false, false, 3, 0},
    };
    // clang-format on
    return all;
}

enum class Turn { ToLandscape, ToPortrait };
using Case = std::tuple<Walk, Turn>;

std::string caseName(const Case& c) {
    return std::string(std::get<Walk>(c).name) +
           (std::get<Turn>(c) == Turn::ToLandscape ? "TurnedToLandscape" : "TurnedToPortrait");
}

// Read out by name when a case fails.
void PrintTo(const Case& c, std::ostream* os) {
    *os << caseName(c);
}

class TurnUnderThePlayerTest : public shelltest::PlayerWalkFixture,
                               public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        PlayerWalkFixture::SetUp();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    }
    // Launched signed in with the tablet held as the case starts: upright for a turn to landscape.
    std::shared_ptr<VLStackViewController> launchHeld(Turn turn) {
        prepareSignedInLaunch();
        if (turn == Turn::ToPortrait)
            fnd::Device::current().setScreen(
                fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft));
        auto stack = launchToMainWindow();
        if (!stack) return nullptr;
        EXPECT_TRUE(passUntil([&] { return stack->contentController() != nullptr; }))
            << "no content installed";
        return stack;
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
    const auto& [walk, turn] = GetParam();
    const bool toLandscape = turn == Turn::ToLandscape;
    const double width = toLandscape ? 1024 : 768;  // of the turned screen
    auto stack = launchHeld(turn);
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->view()->window()->bounds().width(), toLandscape ? 768 : 1024);
    ProfileManager::setLaunchProfile(ProfileType::Adult);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    settleFully();
    stack->toggleMainMenu(false);
    pass(1.0);
    auto& driver = harness_->driver();
    std::shared_ptr<ui::NavigationController> navigation;
    std::size_t depth = 0;  // of the stack, at the tab page
    for (std::size_t i = 0; i < walk.titles.size(); ++i) {
        // The menu's row installs a new stack; the last tap opens the tab page or a page over it.
        if (i + 1 == walk.titles.size()) {
            navigation = std::dynamic_pointer_cast<ui::NavigationController>(stack->contentController());
            ASSERT_TRUE(navigation);
            depth = navigation->viewControllers().size() + (walk.endsOnTheTabPage ? 1 : 0);
        }
        ASSERT_TRUE(tapWhenShown(walk.titles[i])) << walk.titles[i] << "\n" << driver.dump();
    }
    const auto& screens = navigation->viewControllers();
    ASSERT_GE(screens.size(), depth) << driver.dump();
    auto tabPage = screens.at(depth - 1);
    auto pager = pagerOf(tabPage);
    ASSERT_TRUE(pager) << driver.dump();
    ASSERT_EQ(pager->currentPage(), walk.page);
    if (walk.play) {
        ASSERT_TRUE(driver.tap(ui::Query::id("playButton"))) << driver.lastError();
        settleFully();
        ASSERT_TRUE(navigation->presentedViewController()) << driver.dump();
    }
    if (walk.doneBeforeTheTurn) closePlayer();
    auto player = navigation->presentedViewController();
    ASSERT_TRUE(player || navigation->topViewController() != tabPage) << "the tab page is on screen";

    // The turn, with the player or the opened page on top: it turns with the screen.
    const auto turned =
        toLandscape ? fnd::InterfaceOrientation::LandscapeLeft : fnd::InterfaceOrientation::Portrait;
    ASSERT_TRUE(driver.rotate(turned, true)) << driver.lastError();
    settleFully();
    const auto bounds = fnd::Device::current().mainScreenBounds();
    ASSERT_EQ(bounds.width, width);
    if (player) {
        EXPECT_EQ(player->view()->frame(), (gfx::Rect{0, 0, bounds.width, bounds.height}));
        closePlayer();
        ASSERT_EQ(navigation->presentedViewController(), nullptr);
    }
    // The opened page, or the title's page that Done shows over the tab page.
    if (navigation->topViewController() != tabPage) {
        auto top = navigation->topViewController();
        EXPECT_EQ(top->view()->bounds().width(), width);
        if (auto title = std::dynamic_pointer_cast<VLEpisodeViewController>(top)) {
            EXPECT_EQ(title->episodeDetailView()->frame().width(),
                      toLandscape ? VLEpisodeViewController::kPadLandscapeDetailWidth
                                  : VLEpisodeViewController::kPadPortraitDetailWidth);
        }
        // Back.
        navigation->popViewControllerAnimated(true);
        settleFully();
    }
    ASSERT_EQ(navigation->topViewController(), tabPage);
    snapshot("turned-away-" + caseName(GetParam()));

    // The tab page shares its turned bar between its tabs, all in view, the indicator under the
    // selected one and a divider at each tab's end, over its selected page across the turned screen.
    auto strip = pager->tabView()->collectionView();
    ASSERT_EQ(strip->bounds().width(), width);
    EXPECT_EQ(strip->contentSize().width, width);
    EXPECT_EQ(strip->contentOffset().x, 0) << "every tab in view";
    const double share = width / static_cast<double>(walk.tabs);
    std::vector<double> ends;
    for (std::size_t i = 0; i < walk.tabs; ++i) {
        auto cell = strip->cellForItemAtIndexPath({0, i});
        ASSERT_NE(cell, nullptr);
        EXPECT_DOUBLE_EQ(cell->frame().minX(), share * static_cast<double>(i)) << "tab " << i;
        EXPECT_DOUBLE_EQ(cell->frame().width(), share) << "tab " << i;
        EXPECT_EQ(cell->isSelected(), static_cast<std::int64_t>(i) == walk.page) << "tab " << i;
        ends.push_back(cell->frame().maxX());
    }
    const auto indicator = pager->tabView()->selectionIndicator()->frame();
    // The indicator follows the pager's fraction, taken in single precision.
    EXPECT_NEAR(indicator.minX(), share * static_cast<double>(walk.page), 1e-4);
    EXPECT_NEAR(indicator.width(), share, 1e-4);
    EXPECT_EQ(indicator.maxY(), ScrollingTabController::kTabBarHeight);
    std::vector<double> dividers;
    for (const auto& divider : strip->visibleDecorationViewsOfKind(kScrollingTabDividerKind))
        dividers.push_back(divider->frame().minX());
    std::sort(dividers.begin(), dividers.end());
    EXPECT_EQ(dividers, ends);
    EXPECT_EQ(pager->tabControllersView()->contentOffset().x, width * static_cast<double>(walk.page))
        << "still the selected page";
    auto page = pager->viewControllers().at(static_cast<std::size_t>(walk.page));
    EXPECT_EQ(page->view()->bounds().width(), width);
    auto season = std::dynamic_pointer_cast<VLSeriesSeasonViewController>(page);
    if (season && !std::dynamic_pointer_cast<VLOverviewViewController>(page)) {
        auto episode = season->collectionView()->cellForItemAtIndexPath({1, 0});
        ASSERT_TRUE(episode);
        // The episodes stand in the middle of the list: 362 points narrower turned, 70 upright.
        const double margin = toLandscape ? 181 : 35;
        EXPECT_EQ(episode->frame().width(), width - 2 * margin);
        EXPECT_EQ(episode->frame().minX(), margin);
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, TurnUnderThePlayerTest,
                         ::testing::Combine(::testing::ValuesIn(walks()),
                                            ::testing::Values(Turn::ToLandscape, Turn::ToPortrait)),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
