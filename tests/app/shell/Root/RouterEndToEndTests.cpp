// The router installed at launch, as a signed-in user meets it against the back end over TLS: the
// landing row's page, a menu row's list, the chosen title's screen and its play button presenting the
// playback container.
#include <gtest/gtest.h>

#include "API/VLHTTPClient.h"
#include "DrawerTestSupport.h"
#include "Home/FullImageHeaderView.h"
#include "Home/HeroContainerCell.h"
#include "Home/HorizontalScrollingShelvesTableViewController.h"
#include "Home/LandingPageViewController.h"
#include "Home/TabbedFeatureViewController.h"
#include "Home/VLThumbnailTableViewController.h"
#include "Model/VLItem.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "Root/VLAppDelegate.h"
#include "ScreenKit/VLNavigationController.h"
#include "Series/VLEpisodeViewController.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLNavigationTitleView.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace {

using shelltest::DrawerFixture;

constexpr const char* kTitleGuid = "movie-northbound-static";
constexpr const char* kTitle = "Northbound Static";

class RouterEndToEndTest : public DrawerFixture {
  protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        // The launch's own router, not the fixture's recorder.
        VLAppEnvironment::current().setRouter(nullptr);
    }

    // The content navigation controller in the drawer.
    static std::shared_ptr<ui::NavigationController> contentNavigation(const VLStackViewController& stack) {
        return std::dynamic_pointer_cast<ui::NavigationController>(stack.contentController());
    }

    // Signed in, past the start-up screens, with the main menu open.
    std::shared_ptr<VLStackViewController> launchWithMenuOpen() {
        auto stack = launchSignedIn();
        if (!stack) return nullptr;
        ProfileManager::setLaunchProfile(ProfileType::Adult);
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
        pass(1.0);
        stack->toggleMainMenu(false);
        pass(1.0);
        return stack;
    }
};

TEST_F(RouterEndToEndTest, MenuRowOpensItsListAndTheChosenTitleItsScreenWhichPlays) {
    auto stack = launchSignedIn();
    ASSERT_TRUE(stack);
    auto app = this->app();

    // The landing row is installed through the router: the landing page of the "Landing" folder.
    ASSERT_TRUE(contentNavigation(*stack)) << "no content installed";
    auto landing = std::dynamic_pointer_cast<LandingPageViewController>(
        contentNavigation(*stack)->viewControllers().front());
    ASSERT_TRUE(landing);
    EXPECT_EQ(landing->browsePath(), "browse/home");
    EXPECT_TRUE(landing->showLogoInTitle());

    // A title on the account's watch list, then the start-up chain ends and the cover goes.
    bool added = false;
    VLHTTPClient::sharedClient()->addToWatchlistWithGUID(
        std::string(kTitleGuid), [&](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            EXPECT_FALSE(error);
            added = true;
        });
    ASSERT_TRUE(passUntil([&] { return added; }));
    ProfileManager::setLaunchProfile(ProfileType::Adult);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.0);

    // Menu row -> the watch list, a thumbnail list.
    stack->toggleMainMenu(false);
    pass(1.0);
    ASSERT_TRUE(stack->isLeftVisible());
    auto& driver = harness_->driver();
    // The menu may still be taking its rows from the back end when the drawer opens.
    ASSERT_TRUE(passUntil([&] { return driver.find(ui::Query::text("Watchlist")) != nullptr; }))
        << driver.dump();
    ASSERT_TRUE(driver.tap(ui::Query::text("Watchlist"))) << driver.lastError();
    pass(1.0);
    auto navigation = std::dynamic_pointer_cast<VLNavigationController>(contentNavigation(*stack));
    ASSERT_TRUE(navigation);
    auto list =
        std::dynamic_pointer_cast<VLThumbnailTableViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(list) << driver.dump();
    EXPECT_TRUE(list->isWatchlist());
    EXPECT_EQ(list->navigationSource(), std::optional<std::string>("Watchlist"));
    // The list is loaded (its loading cover gone) and shows the title.
    ASSERT_TRUE(passUntil([&] {
        return list->loadingStatus() == MTLoadingStatus::Loaded && driver.exists(ui::Query::text(kTitle));
    })) << driver.dump();
    pass(1.0);

    // Child row -> the title's screen, pushed with the list's source.
    ASSERT_TRUE(driver.tap(ui::Query::text(kTitle))) << driver.lastError();
    ASSERT_TRUE(passUntil([&] { return navigation->viewControllers().size() == 2; })) << driver.dump();
    auto episode = std::dynamic_pointer_cast<VLEpisodeViewController>(navigation->topViewController());
    ASSERT_TRUE(episode);
    ASSERT_TRUE(episode->assetItem());
    EXPECT_EQ(episode->assetItem()->guid(), kTitleGuid);
    EXPECT_EQ(episode->navigationSource(), "Watchlist_" + episode->assetItem()->analyticsLabel());
    EXPECT_EQ(episode->theme(), AdultModeTheme::singleton());

    // Play -> the playback container over the content, full screen, its bar hidden.
    ASSERT_TRUE(driver.tap(ui::Query::id("playButton"))) << driver.lastError();
    pass(1.0);
    auto wrapper = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(wrapper) << driver.dump();
    EXPECT_TRUE(wrapper->isNavigationBarHidden());
    EXPECT_EQ(wrapper->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    auto playback = std::dynamic_pointer_cast<VLPlaybackViewController>(wrapper->viewControllers().front());
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->parentNavigationController(), navigation);
    EXPECT_EQ(playback->theme(), AdultModeTheme::singleton());
    EXPECT_TRUE(app->allowLandscape());
}

TEST_F(RouterEndToEndTest, TopLevelFolderShowsItsChildrenAsTabs) {
    auto stack = launchWithMenuOpen();
    ASSERT_TRUE(stack);
    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.tap(ui::Query::text("Series"))) << driver.lastError();
    pass(1.0);
    auto page = std::dynamic_pointer_cast<TabbedFeatureViewController>(
        contentNavigation(*stack)->viewControllers().front());
    ASSERT_TRUE(page) << driver.dump();
    // The folder's children, loaded from the back end into the store, become the tabs.
    ASSERT_TRUE(passUntil([&] { return page->numberOfTabs() == 3 && page->currentContentViewController(); }))
        << driver.dump();
    EXPECT_EQ(page->titleForTabAtIndex(0), "All Series");
    EXPECT_EQ(page->titleForTabAtIndex(1), "Drama");
    EXPECT_EQ(page->titleForTabAtIndex(2), "Mystery");
    EXPECT_EQ(page->currentContentViewController()->parentViewController(), page);
    ASSERT_TRUE(passUntil([&] { return driver.exists(ui::Query::text("Drama")); })) << driver.dump();
    // Tapping a tab shows that child's page, built by the router.
    ASSERT_TRUE(driver.tap(ui::Query::text("Mystery"))) << driver.lastError();
    ASSERT_TRUE(passUntil([&] { return page->currentContentViewController()->currentPage() == 2; }))
        << driver.dump();

    // A second visit shows the stored tabs at once, before any request.
    auto again = std::dynamic_pointer_cast<TabbedFeatureViewController>(
        VLRootViewController::viewControllerForCatalogItem(page->navigationParentItem(), true));
    ASSERT_TRUE(again);
    again->loadViewIfNeeded();
    EXPECT_EQ(again->numberOfTabs(), 3);
    EXPECT_TRUE(again->currentContentViewController());
}

// A "Featured" menu row opens its shelf page: its title in the bar (not the logo), and its carousel in
// the hero row once the folder's channel has come in over the folder's own picture.
TEST_F(RouterEndToEndTest, AFeaturedRowOpensItsShelfPageWithItsTitleAndCarousel) {
    auto stack = launchWithMenuOpen();
    ASSERT_TRUE(stack);
    auto& driver = harness_->driver();
    ASSERT_TRUE(passUntil([&] { return driver.find(ui::Query::text("Featured")) != nullptr; }))
        << driver.dump();
    ASSERT_TRUE(driver.tap(ui::Query::text("Featured"))) << driver.lastError();
    pass(1.0);
    auto page = std::dynamic_pointer_cast<HorizontalScrollingShelvesTableViewController>(
        contentNavigation(*stack)->viewControllers().front());
    ASSERT_TRUE(page) << driver.dump();
    EXPECT_FALSE(page->showLogoInTitle());
    ASSERT_TRUE(page->titleView());
    EXPECT_EQ(page->titleView()->titleLabel()->text(), "Featured");

    auto carousel = page->carouselViewController();
    ASSERT_TRUE(carousel);
    ASSERT_TRUE(passUntil([&] {
        auto hero = page->heroContainerCell();
        return page->loadingStatus() == MTLoadingStatus::Loaded && hero &&
               hero->heroView() == carousel->view();
    })) << driver.dump();
    EXPECT_TRUE(carousel->view()->window()) << "the carousel shows";
    EXPECT_FALSE(page->fullImageHeaderView() && page->fullImageHeaderView()->window())
        << "the folder's own picture has gone";
}

}  // namespace

namespace {

// The fixture's recording router stays: what matters is which row the menu installs.
class NavigateHomeTest : public DrawerFixture {};

TEST_F(NavigateHomeTest, NavigateHomeInstallsTheLandingRowThroughTheDrawersMenu) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    ASSERT_EQ(routes_->back().guid, "home");
    fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, true);
    ProfileManager::setLaunchProfile(ProfileType::Adult);
    CatalogChangeViewController::setHasShownTenantChangeAlert(true);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.0);
    ASSERT_FALSE(stack->initialLoadController());
    stack->toggleMainMenu(false);
    pass(1.0);
    ASSERT_TRUE(stack->isLeftVisible());
    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.tap(ui::Query::text("Movies"))) << driver.lastError();
    ASSERT_EQ(routes_->back().guid, "movies");

    auto screen = ui::ViewController::create<VLRootViewController>();
    screen->navigateHome();
    runUntilIdle();
    EXPECT_EQ(routes_->back().guid, "home");
    EXPECT_TRUE(routes_->back().atTopLevel);
    EXPECT_EQ(contentTitle(*stack), "Home");
}

}  // namespace
