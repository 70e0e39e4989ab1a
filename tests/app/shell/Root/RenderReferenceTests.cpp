// What a new user sees, compared with committed pictures: the sign-in window and the alert a refused
// sign-in raises over it, the main menu, a list, a tab page, the search screen and the screens the sample
// catalogue reaches (shelf pages, the landing page's recommended shelf, the series overview, an episode, also
// under the cast bar, a movie, the Family landing page) on a phone and a tablet, rendered on the manual clock
// against the local back end (RenderReference.h says when a picture differs; VANTOR_UPDATE_REFERENCES=1
// writes the pictures instead: look at them before committing).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "DrawerTestSupport.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastManager.h"
#include "Home/LandingPageViewController.h"
#include "Home/TabbedFeatureViewController.h"
#include "RenderReference.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLSeriesViewTransition_iPad.h"
#include "Series/VLEpisodeViewController.h"
#include "SignInTestSupport.h"
#include "Views/MTLoadingViewController.h"
#include "ui/AlertRegistry.h"
#include "ui/Driver.h"
#include "ui/Render.h"

namespace {

using vtest::compareWithReference;

struct Device {
    const char* name;
    fnd::ScreenEnvironment screen;
};

class RenderReferenceTest : public shelltest::DrawerFixture, public ::testing::WithParamInterface<Device> {
  protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        // The launch's own router: the real screens, not the fixture's recorder.
        VLAppEnvironment::current().setRouter(nullptr);
        fnd::Device::current().setScreen(GetParam().screen);
    }
    std::string name(const char* screen) const { return std::string(screen) + "-" + GetParam().name; }
    bool isPad() const { return std::string(GetParam().name) == "pad"; }

    // A first launch, its discovery answered: the sign-in form shown.
    void launchToSignIn() {
        fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
        harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
        ASSERT_TRUE(harness_->launch());
        auto app = this->app();
        ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no discovery reply";
        pass(2.0);
        ASSERT_EQ(shown(*app), shelltest::Shown::SignIn);
    }

    // Until nothing is in flight and every animation has ended.
    void settleFully() {
        for (int i = 0; i < 30; ++i) {
            waitUntilNetworkQuiet();
            settle(0.1);
        }
        pass(1.0);
    }

    // Signed in with two titles on the watch list, the start-up screens done, the landing page shown.
    std::shared_ptr<VLStackViewController> launchToLanding() {
        auto stack = launchSignedIn();
        if (!stack) return nullptr;
        // One after the other: the list shows the latest first, and two at once arrive in either order.
        // Each then marked in the store as the episode screen's add does, which tells the landing page:
        // the watch list may have been empty when it loaded (this test alone, or first in its shard).
        int added = 0;
        for (const char* guid : {"archive-amber-harbour-1948", "archive-broken-compass-1985"}) {
            VLHTTPClient::sharedClient()->addToWatchlistWithGUID(
                std::string(guid), [&added, guid](fnd::ErrorPtr error, auto&&...) {
                    if (!error) VLHTTPClient::updateCacheForAddedWatchlistItemGuids({guid});
                    ++added;
                });
            const int expected = added + 1;
            EXPECT_TRUE(passUntil([&] { return added == expected; }));
        }
        ProfileManager::setLaunchProfile(ProfileType::Adult);
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
        settleFully();
        return stack;
    }
    // Opens the main menu (the drawer on a phone, the drop-down on a tablet) and picks a row.
    bool openFromMenu(VLStackViewController& stack, const char* row) {
        stack.toggleMainMenu(false);
        pass(1.0);
        auto& driver = harness_->driver();
        if (!passUntil([&] { return driver.find(ui::Query::text(row)) != nullptr; })) return false;
        if (!driver.tap(ui::Query::text(row))) return false;
        settleFully();
        return true;
    }
    // As `vantor app --open` walks: the menu row with the first title, then each next title on the
    // screen that opens (a tab, a row or a tile), each screen loaded with its pictures before the next.
    bool walk(VLStackViewController& stack, const std::vector<std::string>& titles) {
        if (titles.empty() || !openFromMenu(stack, titles.front().c_str())) return false;
        auto& driver = harness_->driver();
        for (std::size_t i = 1; i < titles.size(); ++i) {
            if (!passUntil([&] { return driver.find(ui::Query::text(titles[i])) != nullptr; })) {
                ADD_FAILURE() << "no \"" << titles[i] << "\": " << driver.dump();
                return false;
            }
            if (!driver.tap(ui::Query::text(titles[i]))) return false;
            settleFully();
        }
        return true;
    }
    ui::ViewControllerPtr contentRoot(const VLStackViewController& stack) {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(stack.contentController());
        return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers().front()
                                                                    : nullptr;
    }
};

TEST_P(RenderReferenceTest, TheSignInWindow) {
    ASSERT_NO_FATAL_FAILURE(launchToSignIn());
    const std::string problem = compareWithReference(name("sign-in"), ui::renderScreen(2));
    EXPECT_EQ(problem, "");
}

TEST_P(RenderReferenceTest, ARefusedSignInsAlertOverTheDimmedForm) {
    ASSERT_NO_FATAL_FAILURE(launchToSignIn());
    auto& driver = harness_->driver();
    ASSERT_TRUE(shelltest::tapAndType(driver, "email", "demo@example.com"));
    ASSERT_TRUE(shelltest::tapAndType(driver, "password", "wrong"));
    ASSERT_TRUE(driver.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(passUntil([&] { return driver.topAlert() != nullptr; })) << driver.dump();
    pass(1.0);
    EXPECT_EQ(compareWithReference(name("sign-in-alert"), ui::renderScreen(2)), "");
}

TEST_P(RenderReferenceTest, TheMainMenu) {
    auto stack = launchToLanding();
    ASSERT_TRUE(stack);
    stack->toggleMainMenu(false);
    ASSERT_TRUE(passUntil([&] { return harness_->driver().exists(ui::Query::text("Watchlist")); }));
    settleFully();
    ASSERT_TRUE(isPad() ? stack->isDropMenuVisible() : stack->isLeftVisible());
    EXPECT_EQ(compareWithReference(name("main-menu"), ui::renderScreen(2)), "");
}

TEST_P(RenderReferenceTest, AList) {
    auto stack = launchToLanding();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(openFromMenu(*stack, "Watchlist"));
    // A table on a phone, a grid on a tablet.
    auto list = std::dynamic_pointer_cast<MTLoadingViewController>(contentRoot(*stack));
    ASSERT_TRUE(list) << harness_->driver().dump();
    ASSERT_TRUE(passUntil([&] {
        return list->loadingStatus() == MTLoadingStatus::Loaded &&
               harness_->driver().exists(ui::Query::text("The Amber Harbour"));
    })) << harness_->driver().dump();
    settleFully();
    EXPECT_EQ(compareWithReference(name("list"), ui::renderScreen(2)), "");
}

TEST_P(RenderReferenceTest, ATabPage) {
    auto stack = launchToLanding();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(openFromMenu(*stack, "Series"));
    auto page = std::dynamic_pointer_cast<TabbedFeatureViewController>(contentRoot(*stack));
    ASSERT_TRUE(page) << harness_->driver().dump();
    ASSERT_TRUE(passUntil([&] { return page->numberOfTabs() == 3 && page->currentContentViewController(); }));
    settleFully();
    EXPECT_EQ(compareWithReference(name("tab-page"), ui::renderScreen(2)), "");
}

TEST_P(RenderReferenceTest, TheSearchScreen) {
    auto stack = launchToLanding();
    ASSERT_TRUE(stack);
    auto& driver = harness_->driver();
    // A phone opens search from its bar button; a tablet's search field lies in the bar.
    if (!isPad()) {
        auto root = std::dynamic_pointer_cast<VLRootViewController>(contentRoot(*stack));
        ASSERT_TRUE(root);
        root->searchButtonPressed();
    }
    ASSERT_TRUE(passUntil([&] { return driver.exists(ui::Query::id("searchTextField")); })) << driver.dump();
    ASSERT_TRUE(driver.typeText(ui::Query::id("searchTextField"), "harbour")) << driver.lastError();
    ASSERT_TRUE(driver.typeReturn(ui::Query::id("searchTextField"))) << driver.lastError();
    ASSERT_TRUE(passUntil([&] { return driver.exists(ui::Query::id("searchResultTitle")); }))
        << driver.dump();
    settleFully();
    // The results fill their panel (a list sized from the screen before the panel had its size grew
    // past it by as much when the panel was laid out).
    auto panel = driver.find(ui::Query::id("searchResultsPanel"));
    auto results = driver.find(ui::Query::id("searchResults"));
    ASSERT_TRUE(panel && results);
    EXPECT_EQ(results->frame(), panel->bounds());
    EXPECT_EQ(compareWithReference(name("search"), ui::renderScreen(2)), "");
}

// The screens of the sample catalogue, each as the walk of its titles reaches it.
class CatalogueRenderTest : public RenderReferenceTest {
  protected:
    // Launched to the landing page, walked to the screen, looked at.
    void expectWalkShows(const char* picture, const std::vector<std::string>& titles) {
        auto stack = launchToLanding();
        ASSERT_TRUE(stack);
        ASSERT_TRUE(walk(*stack, titles));
        EXPECT_EQ(compareWithReference(name(picture), ui::renderScreen(2)), "");
    }
};

TEST_P(CatalogueRenderTest, AFeaturedPageShowsItsTitleAndCarousel) {
    expectWalkShows("featured", {"Featured"});
}

TEST_P(CatalogueRenderTest, AFeaturedPageWithoutCarouselShowsItsOwnPicture) {
    expectWalkShows("featured-hero", {"Featured", "Archive Spotlight"});
}

TEST_P(CatalogueRenderTest, TheLandingPagesRecommendedShelfUnderItsTagline) {
    auto stack = launchToLanding();
    ASSERT_TRUE(stack);
    auto landing = std::dynamic_pointer_cast<LandingPageViewController>(contentRoot(*stack));
    ASSERT_TRUE(landing);
    auto table = landing->tableView();
    ASSERT_TRUE(passUntil([&] { return table->numberOfRowsInSection(4) > 0; })) << "no Staff Picks";
    table->setContentOffset({0, table->rectForHeaderInSection(4).minY() - table->contentInset().top});
    settleFully();
    EXPECT_TRUE(harness_->driver().exists(ui::Query::text("Four titles our editors keep coming back to")));
    EXPECT_EQ(compareWithReference(name("landing-recommended"), ui::renderScreen(2)), "");
}

TEST_P(CatalogueRenderTest, TheSeriesOverviewShowsItsStartWatchingPicture) {
    expectWalkShows("series-overview", {"Series", "Harbour Lights"});
}

TEST_P(CatalogueRenderTest, AnEpisodeShowsItsKeyArt) {
    expectWalkShows("episode", {"Series", "Harbour Lights", "Season 1", "The Tide Table"});
}

// A session on a receiver without the receiver: the episode plays there, a third of the way in.
class ScriptedCastManager : public VLCastManager {
  public:
    static std::shared_ptr<ScriptedCastManager> casting(const std::shared_ptr<VLItem>& item) {
        auto manager = std::shared_ptr<ScriptedCastManager>(new ScriptedCastManager);
        manager->setCurrentCastingItem(item);
        manager->setConnectedDevice(VLCastDevice{"receiver-1", "Living Room", "Receiver"});
        manager->setCastState(VLCastState::Casting);
        return manager;
    }
    bool isCasting() const override { return currentCastingItem() != nullptr; }
    bool isPlaying() const override { return true; }
    VLCastMediaPlayerState mediaPlayerState() const override { return VLCastMediaPlayerState::Playing; }
    double duration() const override { return 2700; }
    double currentPosition() const override { return 900; }
};

// The cast bar over the episode page: its text reads over the page's own, which shows blurred
// beneath it.
TEST_P(CatalogueRenderTest, TheCastBarReadsOverAnEpisode) {
    auto stack = launchToLanding();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(walk(*stack, {"Series", "Harbour Lights", "Season 1", "The Tide Table"}));
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(stack->contentController());
    ASSERT_TRUE(navigation);
    auto episode = std::dynamic_pointer_cast<VLEpisodeViewController>(navigation->topViewController());
    ASSERT_TRUE(episode);
    const auto own = VLAppEnvironment::current().castManager();
    auto manager = ScriptedCastManager::casting(episode->assetItem());
    VLAppEnvironment::current().setCastManager(manager);
    fnd::NotificationCenter::defaultCenter().post(kVTLMCastStateChanged);
    settleFully();
    ASSERT_TRUE(episode->castBar());
    EXPECT_TRUE(harness_->driver().exists(ui::Query::text("Harbour Lights: S1 / E1\nCasting to Living Room")))
        << harness_->driver().dump();
    EXPECT_EQ(compareWithReference(name("episode-cast-bar"), ui::renderScreen(2)), "");
    VLAppEnvironment::current().setCastManager(own);
}

TEST_P(CatalogueRenderTest, AMovieShowsItsKeyArt) {
    expectWalkShows("movie", {"Movies", "Film Archive", "The Amber Harbour"});
}

// A collection's list (a grid on a tablet, which hands over to the title through the series card
// transition).
TEST_P(CatalogueRenderTest, ATitleFiledUnderSeriesOpensFromTheGrid) {
    auto stack = launchToLanding();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(walk(*stack, {"Featured", "Mystery Nights"}));
    auto navigation = std::dynamic_pointer_cast<VLNavigationController>(stack->contentController());
    ASSERT_TRUE(navigation);
    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.tap(ui::Query::text("Before the Frost"))) << driver.dump();
    settleFully();
    ASSERT_TRUE(std::dynamic_pointer_cast<VLEpisodeViewController>(navigation->topViewController()));
    if (isPad()) {
        EXPECT_TRUE(std::dynamic_pointer_cast<VLSeriesViewTransition_iPad>(
            navigation->currentAnimatedTransitionDelegate()))
            << "the grid's card transition";
    }
    EXPECT_EQ(compareWithReference(name("series-card"), ui::renderScreen(2)), "");
}

// Last: the Family landing page makes the Family profile active.
TEST_P(CatalogueRenderTest, TheFamilyLandingPage) {
    expectWalkShows("family", {"Family"});
}

INSTANTIATE_TEST_SUITE_P(Devices, CatalogueRenderTest,
                         ::testing::Values(Device{"phone", fnd::ScreenEnvironment::phone375x667()},
                                           Device{"pad", fnd::ScreenEnvironment::pad768x1024()}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Devices, RenderReferenceTest,
                         ::testing::Values(Device{"phone", fnd::ScreenEnvironment::phone375x667()},
                                           Device{"pad", fnd::ScreenEnvironment::pad768x1024()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
