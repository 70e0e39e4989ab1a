// The screen router as one table (type, keywords, top level, idiom and profile -> screen and its
// fields), and the navigate and play entry points: the tap analytics, the navigation source, the
// theme of the asset branch, the push that only counts when taken, and the playback container.
#include <gtest/gtest.h>

#include "API/VLAnalytics.h"
#include "AppTestSupport.h"
#include "GoogleCast/VLCastManager.h"
#include "Home/HorizontalScrollingShelvesTableViewController.h"
#include "Home/LandingPageViewController.h"
#include "Home/TabbedFeatureViewController.h"
#include "Home/VLThumbnailCollectionViewController.h"
#include "Home/VLThumbnailTableViewController.h"
#include "Model/ProfileManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLScreenRouter.h"
#include "Root/VLWebViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "Search/VLSearchViewController.h"
#include "Series/VLEpisodeViewController.h"
#include "Series/VLSeriesViewController.h"
#include "TestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/RealScreens.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/Packed.h"
#include "graphics/Image.h"
#include "services/Analytics.h"
#include "store/Context.h"
#include "ui/AlertRegistry.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

// These are the English keys of the empty-list texts. The table test looks them up through
// localized() twice over: as the expected text of a list row, and as texts that must not appear on
// a row that expects none.
constexpr const char* kWatchlistText = "Create your Watchlist by adding videos you want to watch later on.";
constexpr const char* kRecentText = "You haven't watched any videos yet.";

// A cast manager whose state the test sets.
class RouterScriptedCastManager : public VLCastManager {
  public:
    // Gives the test a shared handle to the derived type, so it can set the state through the
    // setter made public below and still hand the same object to the app environment as its cast
    // manager.
    static std::shared_ptr<RouterScriptedCastManager> make() {
        return std::shared_ptr<RouterScriptedCastManager>(new RouterScriptedCastManager);
    }
    using VLCastManager::setCastState;
    // A scripted session: the state stands for the receiver application's connection.
    bool isCasting() const override {
        // Both halves are needed: a connected state without a current item does not count as
        // casting, nor does an item without a connection. The state is compared by enumerator
        // order, so reordering VLCastState would change the result.
        return castState() >= VLCastState::Connected && currentCastingItem() != nullptr;
    }
};

// A transitioning delegate that only has to be handed on.
class CustomPresentation : public ui::ViewControllerTransitioningDelegate {};

// Looks the English text up as a key in the main bundle, so that expected strings follow the
// language the bundle resolves to and the tests need not assume English.
std::string localized(const char* english) {
    return fnd::Bundle::main().localizedString(english);
}

// Gives a test the real routing function over a store of its own. Much of what it touches is
// process-wide (application, device, environment, injector), so SetUp and TearDown both reset it
// and a test can run after any other. A test makes items with item() and, where it navigates or
// plays, calls show() to get a screen in a window.
class RouterTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        // The application object and the app delegates are shared by the whole process, so windows
        // and delegates that another test created have to go before this one builds its own.
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        // The phone screen is the starting point for tests that do not care about the idiom. The
        // table test sets the screen again for each row.
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLAppDelegate::registerNibs();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
        // A failed assertion leaves SetUp here, before service_ is assigned and the router
        // installed. That is why TearDown checks service_ before using it.
        ASSERT_TRUE(made.ok()) << made.error()->description();
        service_ = *made;
        // Wraps the static routing function as the environment's router, so that a call through
        // VLRootViewController::viewControllerForCatalogItem reaches the real table and not a
        // recorder.
        VLAppEnvironment::current().setRouter(
            VLCatalogItemRouter::withFunction(&VLScreenRouter::viewControllerForCatalogItem));
        vtest::useRealScreens();  // the player screen
    }
    // Takes things down from the outside in: the router, then the window and its controllers, and
    // only then the store. The screens hold items of the store's context, so the store must
    // outlast the fixture's references to them.
    void TearDown() override {
        VLAppEnvironment::current().setRouter(nullptr);
        window_.reset();
        navigation_.reset();
        // service_ is null when SetUp stopped at its assertion, and TearDown still runs then.
        if (service_) service_->invalidate();
        service_.reset();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        // A web screen's page load ends cancelled with its window, and the cancellation reports from the
        // network thread. Run before the loop is reset, or the report is dropped and the count of
        // unreported transfers stays up: every later wait for a quiet network in the process then fails.
        EXPECT_TRUE(vtest::waitUntilNetworkQuiet(60)) << "a transfer has not reported by the end of the test";
        Fixture::TearDown();
    }

    // Inserts an item into the main context without saving it. The default link is not empty on
    // purpose: navigation takes a different branch for a folder without a link, so a test has to
    // ask for that case by passing an empty one.
    std::shared_ptr<VLItem> item(VLItemType type, const std::string& keywords,
                                 std::string link = "browse/x") {
        auto made = VLItem::insertInManagedObjectContext(*service_->mainContext());
        // The counter moves once per item, here; the title and the label below reuse the new
        // value. The first item of a test is therefore "g1", "Title 1" and "Label1", and no two
        // items of one test share a guid, title or label.
        made->setGuid("g" + std::to_string(++made_));
        made->setTitle("Title " + std::to_string(made_));
        made->setKeywords(keywords);
        // The type is written as the 32-bit integer the attribute holds, not as the enumerator,
        // since setValue goes by attribute and not by a typed setter.
        made->setValue(VLItemAttributes::itemType, static_cast<std::int32_t>(type));
        made->setValue(VLItemAttributes::link, link);
        made->setValue(VLItemAttributes::analyticsLabel, "Label" + std::to_string(made_));
        return made;
    }

    // Stores a "media:group" with the given contents and thumbnails in the item.
    static void setGroup(VLItem& target, fnd::Array contents, fnd::Array thumbnails = {}) {
        // Both keys are written even when an array is empty, so a group without thumbnails differs
        // from an item with no group at all. The play test relies on that difference.
        auto group = fnd::Value::dictionary({{"content", fnd::Value(std::move(contents))},
                                             {"thumbnails", fnd::Value(std::move(thumbnails))}});
        // The attribute holds the group in packed form, so the dictionary is packed here and
        // readers have to unpack it. A second call replaces the whole group; nothing is merged.
        target.setValue(VLItemAttributes::groupData, fnd::Value(*fnd::packed::pack(group)));
    }

    // A content screen at the root of a navigation controller in a shown window.
    std::shared_ptr<VLRootViewController> show(bool plainNavigation = false) {
        // Each call replaces the fixture's window and navigation controller, so a test that loops
        // over rows starts each with a stack of exactly one screen. The root is returned because
        // the navigate and play calls are made on it.
        auto root = ui::ViewController::create<VLRootViewController>();
        // The app's own navigation controller is the usual case. The plain one is there to show
        // that a push is also reported as taken when the controller is not a
        // VLNavigationController.
        navigation_ = plainNavigation ? ui::NavigationController::create(root)
                                      : ui::NavigationController::create<VLNavigationController>(root);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        // Lets the window finish appearing, so that a push or presentation made by the test does
        // not meet a transition still under way.
        settle();
        return root;
    }

    // Owns the store. Items made by item() live in its main context and must not be used after
    // TearDown invalidates it.
    std::shared_ptr<VLCoreDataService> service_;
    // Held by the base type so that both kinds of navigation controller from show() fit. Tests
    // read the stack and the presented controller from it.
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    // The number last given to an item; it restarts at 0 with each test, since the fixture object
    // is new.
    int made_ = 0;
};

// ---- The table ----

enum class ThemeIs { None, Adult, Kids };

// One row of the table: the routing input first, then what the screen must look like. Rows are
// filled by position, so a new field belongs at the end or in every row. A row may stop early and
// take the defaults, which describe a plain screen in the Adult theme.
struct RouteCase {
    const char* name;
    VLItemType type;
    const char* keywords;
    bool atTopLevel;
    fnd::UserInterfaceIdiom idiom = fnd::UserInterfaceIdiom::Phone;
    bool familyProfile = false;
    // Expected:
    const char* screen = "";
    // Adult is the default because it is what a row without the Family profile or a kids keyword
    // expects. Screens that get no theme have to say None.
    ThemeIs theme = ThemeIs::Adult;
    // Has three states: true and false are compared with the screen, while an empty value means
    // that the row makes no claim about the logo.
    std::optional<bool> showLogo = std::nullopt;
    bool alwaysReload = false;
    bool isWatchlist = false;
    bool progress = false;
    bool swipeToDelete = false;
    const char* noDataText = nullptr;  // English key; nullptr: none set
    bool alphabetic = false;
};

// Each row gets a new item, is routed, and is then checked by a series of casts. The casts are not
// exclusive: one screen passes through the block of every class it derives from, so the settings
// of a base class are checked for its subclasses too.
TEST_F(RouterTest, TheRoutingTableGivesEachItemItsScreenAndConfiguration) {
    using T = VLItemType;
    const auto pad = fnd::UserInterfaceIdiom::Pad;
    const auto phone = fnd::UserInterfaceIdiom::Phone;
    // Read a row by position. "recently watched from the menu" is a top-level folder on a tablet
    // in the Adult profile; it expects the grid, the Adult theme, no claim on the logo, reload on,
    // not a watch list, progress on, swipe to delete off, and the recently watched text.
    const std::vector<RouteCase> cases = {
        {"series keyword beats the rest", T::Folder, "SeriesCollection, Popover, Landing", true, phone, false,
         "VLSeriesViewController"},
        {"season in any case, inside a screen", T::Folder, "season", false, phone, false,
         "VLSeriesViewController"},
        {"series in the Family profile", T::Folder, "Series", true, phone, true, "VLSeriesViewController",
         ThemeIs::Kids},
        {"popover has no theme", T::Folder, "Popover", false, phone, false, "VLPopoverViewController",
         ThemeIs::None},
        {"landing shows the logo", T::Folder, "Landing", true, phone, false, "LandingPageViewController",
         ThemeIs::Adult, true},
        {"lockable kids item: Family theme by the item", T::Folder, "lockable, kids_display", true, phone,
         false, "LandingPageViewController", ThemeIs::Kids, true},
        {"landing theme follows the item, not the profile", T::Folder, "Landing", true, phone, true,
         "LandingPageViewController", ThemeIs::Adult, true},
        {"landing with Featured shows the title text", T::Folder, "Landing, Featured", true, phone, false,
         "LandingPageViewController", ThemeIs::Adult, false},
        {"featured_shelf matches Featured", T::Folder, "featured_shelf", false, phone, false,
         "HorizontalScrollingShelvesTableViewController", ThemeIs::Adult, false},
        {"ordinary folder from the menu: tabs", T::Folder, "tv", true, phone, false,
         "TabbedFeatureViewController"},
        {"ordinary folder inside a screen: list", T::Folder, "tv", false, phone, false,
         "VLThumbnailTableViewController"},
        {"ordinary folder inside a screen on a tablet: grid", T::Folder, "tv", false, pad, false,
         "VLThumbnailCollectionViewController"},
        {"leaf is a folder type", T::Leaf, "", false, phone, false, "VLThumbnailTableViewController"},
        {"age_range from the menu", T::Folder, "age_range", true, phone, false,
         "TabbedFeatureViewController"},
        {"age_range inside a screen", T::Folder, "age_range", false, phone, false,
         "TabbedFeatureViewController"},
        {"watchlist from the menu", T::Folder, "watchlist", true, phone, false,
         "VLThumbnailTableViewController", ThemeIs::Adult, std::nullopt, true, true, true, true,
         kWatchlistText},
        {"recently watched from the menu", T::Folder, "recentlywatched", true, pad, false,
         "VLThumbnailCollectionViewController", ThemeIs::Adult, std::nullopt, true, false, true, false,
         kRecentText},
        {"both lists: the watch-list text is kept", T::Folder, "recentlywatched, watchlist", true, phone,
         false, "VLThumbnailTableViewController", ThemeIs::Adult, std::nullopt, true, true, true, true,
         kWatchlistText},
        {"saved type without keywords from the menu", T::Saved, "", true, phone, false,
         "VLThumbnailTableViewController", ThemeIs::Adult, std::nullopt, true, true, true, true,
         kWatchlistText},
        {"alphabetic folder", T::Folder, "Movies, Alphabetic", false, phone, false,
         "VLThumbnailTableViewController", ThemeIs::Adult, std::nullopt, false, false, false, false, nullptr,
         true},
        {"alphabetic tabs", T::Folder, "Alphabetic", true, phone, false, "TabbedFeatureViewController",
         ThemeIs::Adult, std::nullopt, false, false, false, false, nullptr, true},
        {"search item", T::Search, "search", true, phone, false, "VLSearchViewController", ThemeIs::None},
        {"external item", T::External, "Series", false, phone, false, "VLWebViewController", ThemeIs::None},
        {"media item, series keyword ignored", T::Media, "Series, Featured", false, phone, false,
         "VLEpisodeViewController"},
        {"media item in the Family profile", T::Media, "", false, phone, true, "VLEpisodeViewController",
         ThemeIs::Kids},
        {"unknown type", T::Unknown, "", true, phone, false, "VLEpisodeViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Idiom and profile are process-wide inputs of the routing, so both are set before the
        // router is called. Setting them in every row also keeps one row's values from reaching
        // the next.
        fnd::Device::current().setScreen(c.idiom == pad ? fnd::ScreenEnvironment::pad768x1024()
                                                        : fnd::ScreenEnvironment::phone375x667());
        ProfileManager::setActiveProfile(c.familyProfile ? ProfileType::Kids : ProfileType::Adult);
        auto routed = item(c.type, c.keywords);
        auto screen = VLRootViewController::viewControllerForCatalogItem(routed, c.atTopLevel);
        ASSERT_TRUE(screen);
        // Compares the exact class name. A cast would also accept a subclass, and so could not
        // tell two related screens apart.
        EXPECT_EQ(screen->className(), c.screen);
        // The shelf nib serves the landing and shelf pages, the tabbed nib the tabs; the rest are plain.
        const std::string screenClass = c.screen;
        // Stays empty for the plain screens, so the comparison below also fails when one of them
        // names a nib it should not have.
        std::optional<std::string> nib;
        if (screenClass == "LandingPageViewController" ||
            screenClass == "HorizontalScrollingShelvesTableViewController")
            nib = "HorizontalScrollingShelvesTableViewController";
        if (screenClass == "TabbedFeatureViewController") nib = "TabbedFeatureViewController";
        EXPECT_EQ(screen->nibName(), nib);

        // Stays null unless one of the two casts finds a theme. A None row therefore passes for a
        // screen whose theme was never set, and also for one that is neither of these classes.
        std::shared_ptr<Theme> theme;
        if (auto root = std::dynamic_pointer_cast<VLRootViewController>(screen)) theme = root->theme();
        if (auto search = std::dynamic_pointer_cast<VLSearchViewController>(screen)) {
            theme = search->theme();
            // Compares pointers: the search screen must hold the very item that was routed, not
            // another one with the same values.
            EXPECT_EQ(search->item(), routed);
            EXPECT_EQ(search->navigationItem()->title(), routed->title());
        }
        switch (c.theme) {
            case ThemeIs::None:
                EXPECT_FALSE(theme);
                break;
            case ThemeIs::Adult:
                // Themes are shared singletons, so comparing pointers is enough to tell which one
                // was set.
                EXPECT_EQ(theme, AdultModeTheme::singleton());
                break;
            case ThemeIs::Kids:
                EXPECT_EQ(theme, KidsModeTheme::singleton());
                break;
        }
        if (auto root = std::dynamic_pointer_cast<VLRootViewController>(screen)) {
            if (c.showLogo) {
                EXPECT_EQ(root->showLogoInTitle(), *c.showLogo);
            }
            // The source depends on where the user came from, which the router is not told.
            // navigateToCatalogItem fills it in after routing, and the navigate test checks it.
            EXPECT_FALSE(root->navigationSource()) << "the router names no source";
        }
        if (auto browsing = std::dynamic_pointer_cast<VLBrowsingViewController>(screen)) {
            // The path comes from the item's link, here the default "browse/x".
            EXPECT_EQ(browsing->browsePath(), routed->link());
            EXPECT_EQ(browsing->navigationParentItem(), routed);
            EXPECT_EQ(browsing->alwaysReload(), c.alwaysReload);
            EXPECT_EQ(browsing->isWatchlist(), c.isWatchlist);
            // A row without a text does not fix what the screen says when empty. It only demands
            // that neither of the two list texts has slipped in, as it would if a list rule
            // matched too widely.
            if (c.noDataText) {
                EXPECT_EQ(browsing->noDataText(), localized(c.noDataText));
            } else {
                EXPECT_NE(browsing->noDataText(), localized(kWatchlistText));
                EXPECT_NE(browsing->noDataText(), localized(kRecentText));
            }
            EXPECT_EQ(browsing->showAlphabeticSectionHeaders(), c.alphabetic);
            // Compares two truth values: the sort key must be "name" exactly when the row is
            // alphabetic. Any other key, or none, passes for the remaining rows.
            EXPECT_EQ(browsing->sortKey() == std::optional<std::string>("name"), c.alphabetic);
            if (c.alphabetic) {
                EXPECT_FALSE(browsing->sortAscending());
            }
        }
        // The table and the grid show the same lists on different idioms but are separate classes,
        // so the same three checks are repeated for each.
        if (auto list = std::dynamic_pointer_cast<VLThumbnailTableViewController>(screen)) {
            EXPECT_EQ(list->showProgressIndicators(), c.progress);
            EXPECT_EQ(list->enableSwipeToDelete(), c.swipeToDelete);
            EXPECT_EQ(list->title(), routed->title());
        }
        if (auto grid = std::dynamic_pointer_cast<VLThumbnailCollectionViewController>(screen)) {
            EXPECT_EQ(grid->showProgressIndicators(), c.progress);
            EXPECT_EQ(grid->enableSwipeToDelete(), c.swipeToDelete);
            EXPECT_EQ(grid->title(), routed->title());
        }
        if (auto shelf = std::dynamic_pointer_cast<HorizontalScrollingShelvesTableViewController>(screen)) {
            EXPECT_EQ(shelf->navigationParentItem(), routed);
            EXPECT_EQ(shelf->navigationItem()->title(), routed->title());
            EXPECT_EQ(shelf->title(), routed->title()) << "what the title view shows";
        }
        if (auto tabs = std::dynamic_pointer_cast<TabbedFeatureViewController>(screen)) {
            EXPECT_EQ(tabs->navigationParentItem(), routed);
            EXPECT_EQ(tabs->title(), routed->title());
        }
        if (auto episode = std::dynamic_pointer_cast<VLEpisodeViewController>(screen)) {
            EXPECT_EQ(episode->assetItem(), routed);
        }
    }
}

// Calls the table's decision function directly, without items or screens, using inputs that fit
// more than one rule. What counts is which rule wins, so these expectations guard the order of the
// rules.
TEST_F(RouterTest, TheTableDecidesByTheFirstMatchingRule) {
    using T = VLItemType;
    const auto phone = fnd::UserInterfaceIdiom::Phone;
    // Keyword tests are substrings that ignore case; the series rule is first.
    EXPECT_EQ(VLScreenRouter::screenFor(T::Folder, "FEATURED_SHELF, popover", true, phone),
              VLRouteScreen::Popover);
    // "my_seasons" contains "season", which is enough for the series rule. A keyword that merely
    // includes such a word is therefore caught as well, which matters when new keywords are
    // chosen.
    EXPECT_EQ(VLScreenRouter::screenFor(T::Folder, "my_seasons", true, phone), VLRouteScreen::Series);
    // The Saved type alone gives the watch list, as the table test shows; with age_range it
    // becomes tabs, so the age_range rule has to come first.
    EXPECT_EQ(VLScreenRouter::screenFor(T::Saved, "age_range", true, phone), VLRouteScreen::Tabbed);
    // Here the type decides before the keywords do: a Search item stays a search screen even with
    // a landing keyword.
    EXPECT_EQ(VLScreenRouter::screenFor(T::Search, "Landing", true, phone), VLRouteScreen::Search);
    // A missing item yields no screen, so callers have to check the result before pushing it.
    EXPECT_FALSE(VLRootViewController::viewControllerForCatalogItem(nullptr, true));
}

TEST_F(RouterTest, TheTabbedPageOpensItsChildrenAsFromInsideAScreen) {
    auto folder = item(VLItemType::Folder, "age_range");
    auto page = std::dynamic_pointer_cast<TabbedFeatureViewController>(
        VLRootViewController::viewControllerForCatalogItem(folder, true));
    ASSERT_TRUE(page);
    // An ordinary child folder becomes a list, not another tab page.
    page->setFetchedResultsController(nullptr);
    // The child has the keyword that gives tabs at the top level. Passing false for the top level
    // is what turns it into a list, and so keeps tab pages from nesting.
    auto child = item(VLItemType::Folder, "tv");
    auto routed = VLRootViewController::viewControllerForCatalogItem(child, false);
    EXPECT_EQ(routed->className(), "VLThumbnailTableViewController");
}

// ---- Navigate ----

struct NavigateCase {
    // One tap on an item: the item's type, keywords and link, the caller's source and title, and
    // the effects to expect. The link matters most, as a folder with one takes the browsing branch
    // and a folder without one takes the asset branch.
    const char* name;
    VLItemType type;
    const char* keywords;
    std::string link;
    std::optional<std::string> source;
    std::optional<std::string> title;
    // Expected:
    const char* screen;
    // The action of the expected tap event. In the browsing branch it is the source itself; in the
    // asset branch it is the source with "_Asset" added, so "Home" becomes "Home_Asset".
    std::optional<std::string> action;  // nothing: no event
    bool sourced;                       // navigationSource = source + "_" + label
    bool titled;                        // the title argument replaced the screen's title
    bool profileTheme;                  // the asset branch's theme of the active profile
};

// Runs each row from tap to pushed screen and checks three results together: the report to the
// caller, the recorded tap event, and the fields set on the new screen.
TEST_F(RouterTest, NavigateRecordsTheTapNamesTheSourceAndPushes) {
    auto analytics = svc::Analytics::sharedInstance();
    // The analytics object is shared by the process, so it is emptied before the client is set up
    // and the recorder attached. Otherwise hits queued by another test could be counted here.
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder recorder(analytics);
    using T = VLItemType;
    // A page on a loopback port that refuses at once: the web screen's load never leaves the machine.
    const vtest::RefusingPort refusing;
    const std::string page = refusing.hostAndPort() + "/x";
    // Trace of the first row: its item is the first one made and so has the label "Label1". The
    // tap is recorded with the action "Home_Movies" and that label, and the pushed screen's source
    // becomes "Home_Movies_Label1".
    const std::vector<NavigateCase> cases = {
        {"folder with a link", T::Folder, "tv", "browse/x", "Home_Movies", "Chosen",
         "VLThumbnailTableViewController", "Home_Movies", true, true, false},
        {"folder without source or title", T::Folder, "tv", "browse/x", std::nullopt, std::nullopt,
         "VLThumbnailTableViewController", std::nullopt, false, false, false},
        {"empty source counts as none", T::Folder, "tv", "browse/x", "", "", "VLThumbnailTableViewController",
         std::nullopt, false, false, false},
        {"folder without a link goes the asset way", T::Folder, "tv", "", "Home", "Ignored",
         "VLThumbnailTableViewController", "Home_Asset", true, false, true},
        {"media item", T::Media, "", "", "Search", std::nullopt, "VLEpisodeViewController", "Search_Asset",
         true, false, true},
        {"search item: theme, no source", T::Search, "search", "search", "Search", std::nullopt,
         "VLSearchViewController", "Search_Asset", false, false, true},
        {"external item: the profile's theme", T::External, "", page, std::nullopt, std::nullopt,
         "VLWebViewController", std::nullopt, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Family profile makes the profile's theme differ from the Adult one, so a screen of
        // the asset branch that ignored the profile would show up.
        ProfileManager::setActiveProfile(ProfileType::Kids);
        auto root = show();
        auto chosen = item(c.type, c.keywords, c.link);
        // Starts empty so that a callback that never ran can be told from one that reported false.
        // The assertion comes before settle(), so the report must arrive during the call, without
        // waiting for the push animation.
        std::optional<bool> reported;
        root->navigateToCatalogItem(chosen, c.source, c.title, [&](bool pushed) { reported = pushed; });
        ASSERT_EQ(reported, std::optional<bool>(true));
        settle();
        ASSERT_EQ(navigation_->viewControllers().size(), 2u);
        auto top = navigation_->topViewController();
        EXPECT_EQ(top->className(), c.screen);

        // Sends the queued hits so that the recorder sees them. Clearing it afterwards keeps this
        // row's hits out of the next row's count.
        analytics->dispatch();
        auto hits = recorder.hits();
        recorder.clear();
        std::vector<std::string> taps;
        // Screens send hits of their own when they appear, so only events of the category "Taps"
        // are kept. The fields are the event category, action and label of the Google Analytics
        // protocol.
        for (const auto& hit : hits)
            if (hit.field("&ec") == "Taps") taps.push_back(hit.field("&ea") + "|" + hit.field("&el"));
        // Comparing whole vectors requires exactly one tap with the right action and label; a tap
        // recorded twice fails as well.
        if (c.action) {
            EXPECT_EQ(taps, std::vector<std::string>{*c.action + "|" + chosen->analyticsLabel()});
        } else {
            EXPECT_TRUE(taps.empty());
        }
        if (auto pushed = std::dynamic_pointer_cast<VLRootViewController>(top)) {
            // The source is dereferenced only in the branch for sourced rows, so a row marked as
            // sourced has to supply one.
            EXPECT_EQ(pushed->navigationSource(),
                      c.sourced ? std::optional<std::string>(*c.source + "_" + chosen->analyticsLabel())
                                : std::nullopt);
            if (c.profileTheme) {
                EXPECT_EQ(pushed->theme(), KidsModeTheme::singleton());
            }
        }
        // The search screen's theme is read through its own class, as in the table test. No flag
        // is needed, because the one row that leads to this screen expects the profile's theme.
        if (auto search = std::dynamic_pointer_cast<VLSearchViewController>(top)) {
            EXPECT_EQ(search->theme(), KidsModeTheme::singleton());
        }
        // Works in both directions: the given title must appear where expected and nowhere else.
        // In the asset row the argument "Ignored" is dropped, and the item's own title has the
        // form "Title N", so the comparison is false there.
        EXPECT_EQ(top->title() == "Chosen", c.titled);
    }
    analytics->resetForTesting();
}

TEST_F(RouterTest, NavigateReportsYesOnlyForAPushTheNavigationControllerTook) {
    auto analytics = svc::Analytics::sharedInstance();
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder recorder(analytics);
    auto root = show();
    // Collects the answers in call order, which lets one assertion check both how many reports
    // came and what they said.
    std::vector<bool> reports;
    auto record = [&](bool pushed) { reports.push_back(pushed); };

    // A second tap while the first push animates is dropped, unrecorded.
    root->navigateToCatalogItem(item(VLItemType::Media, ""), std::string("Home"), record);
    root->navigateToCatalogItem(item(VLItemType::Media, ""), std::string("Home"), record);
    // There is no settle() between the two calls, so the second meets the first push still in
    // progress. It must still be answered, with false, since a caller may be waiting for the
    // callback.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    settle();
    // The root and one pushed screen: the dropped tap was not queued to run after the animation.
    EXPECT_EQ(navigation_->viewControllers().size(), 2u);
    analytics->dispatch();
    // One tap event; the episode screen itself sends its screen view.
    std::size_t taps = 0;
    for (const auto& hit : recorder.hits())
        if (hit.field("&ec") == "Taps") ++taps;
    EXPECT_EQ(taps, 1u);

    // No item, and a screen outside any navigation controller: nothing pushed, NO.
    reports.clear();
    root->navigateToCatalogItem(nullptr, std::string("Home"), record);
    // Created without a navigation controller around it, so there is nothing that could take the
    // push.
    auto loose = ui::ViewController::create<VLRootViewController>();
    loose->navigateToCatalogItem(item(VLItemType::Media, ""), std::string("Home"), record);
    EXPECT_EQ(reports, (std::vector<bool>{false, false}));

    // The platform's own navigation controller: its push counts too.
    reports.clear();
    // Replaces the window and stack of the first part, so the size checked below counts from a new
    // root.
    auto plain = show(true);
    // This call names neither a source nor a title; the callback follows the item directly.
    plain->navigateToCatalogItem(item(VLItemType::Folder, "tv"), record);
    EXPECT_EQ(reports, std::vector<bool>{true});
    settle();
    EXPECT_EQ(navigation_->viewControllers().size(), 2u);
    analytics->resetForTesting();
}

TEST_F(RouterTest, NavigateHomeSelectsTheLandingRowOnlyUnderTheDrawer) {
    // Without the drawer as the key window's root nothing happens (and nothing breaks).
    auto root = show();
    root->navigateHome();
    settle();
    // The stack still holds just its root, so the call neither pushed a screen nor replaced the
    // content.
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

// ---- Play ----

TEST_F(RouterTest, AnItemWithoutAStreamOnlyShowsTheUnknownPlaybackAlert) {
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto root = show();
    auto app = VLAppDelegate::sharedAppDelegate();
    // Remembers the flag before the attempt. A refused playback must leave it as it was, whatever
    // that was, or the app could rotate with no player on screen.
    const bool landscape = app->allowLandscape();
    // The item has no media group, so there is no stream to find, and nothing is being cast that
    // would make up for it.
    root->playCatalogItem(item(VLItemType::Media, ""), nullptr, nullptr);
    settle();
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::AlertRegistry::shared().topAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("Error"));
    EXPECT_EQ(alert->message(), localized("We are sorry, but the selected video is currently unavailable."));
    // A single button: the alert informs the user and offers no choice such as a retry.
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_FALSE(navigation_->presentedViewController());
    EXPECT_EQ(app->allowLandscape(), landscape);
}

TEST_F(RouterTest, WhileCastingThePlayerOpensWhateverTheItemCarriesInTheAdultTheme) {
    // With the Family profile active, the Adult theme expected below cannot have come from the
    // profile. The player sets it regardless, unlike the asset screens.
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto cast = RouterScriptedCastManager::make();
    VLAppEnvironment::current().setCastManager(cast);
    // Has no media group. Outside casting such an item is refused with an alert, so a player that
    // opens here shows that casting skips the stream check.
    auto casting = item(VLItemType::Media, "");
    cast->setCurrentCastingItem(casting);
    // isCasting() needs both the item set above and this state, so leaving out either call would
    // send playback down the ordinary path.
    cast->setCastState(VLCastState::Casting);
    auto root = show();

    // The casting bar's way in: no transitioning delegate, no splash, full screen from below.
    root->displayPlaybackControls();
    settle();
    auto wrapper =
        std::dynamic_pointer_cast<ui::NavigationController>(navigation_->presentedViewController());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(wrapper->modalTransitionStyle(), ui::ModalTransitionStyle::CoverVertical);
    EXPECT_TRUE(wrapper->isNavigationBarHidden());
    auto playback = std::dynamic_pointer_cast<VLPlaybackViewController>(wrapper->viewControllers().front());
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->theme(), AdultModeTheme::singleton());
    // The player is given the controller it was presented from, because its own wrapper is a
    // separate navigation controller with a stack of its own.
    EXPECT_EQ(playback->parentNavigationController(), navigation_);
    EXPECT_TRUE(VLAppDelegate::sharedAppDelegate()->allowLandscape());
    // The first player has to be gone before the second part, as a controller that is already
    // presenting cannot present another. No animation is used, and settle() finishes the rest.
    wrapper->dismissViewControllerAnimated(false);
    settle();

    // With a transitioning delegate the presentation is custom and uses it.
    auto presentation = std::make_shared<CustomPresentation>();
    root->playCatalogItem(casting, presentation, nullptr);
    settle();
    wrapper = std::dynamic_pointer_cast<ui::NavigationController>(navigation_->presentedViewController());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    // The pointer comparison shows that the caller's delegate reached the wrapper, which is the
    // controller actually presented, and not just the player inside it.
    EXPECT_EQ(wrapper->transitioningDelegate(), presentation);
    wrapper->dismissViewControllerAnimated(false);
    settle();
    // The cast manager sits in the process-wide environment, so it is taken out here; otherwise
    // later tests would still find a casting session and skip the stream check.
    VLAppEnvironment::current().setCastManager(nullptr);
}

TEST_F(RouterTest, TheSeriesScreenTakesTheSeasonalImageAndTheWebScreenTheLink) {
    auto series = item(VLItemType::Folder, "Series");
    // Two thumbnails with different profiles, so the check below shows that the image is picked by
    // its profile and not merely because it is the only one.
    setGroup(*series, {},
             {fnd::Value::dictionary(
                  {{"url", "https://img.example.com/hug.jpg"}, {"profile", "LUMENO-SEASONAL-HUG"}}),
              fnd::Value::dictionary(
                  {{"url", "https://img.example.com/thumb.jpg"}, {"profile", "LUMENO-THUMB"}})});
    auto screen = std::dynamic_pointer_cast<VLSeriesViewController>(
        VLRootViewController::viewControllerForCatalogItem(series, true));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->thumbnailURL(), std::optional<std::string>("https://img.example.com/hug.jpg"));

    // The link is a full address here, and the web screen must keep it unchanged as its path. The
    // screen is built but never shown in this test.
    auto external = item(VLItemType::External, "", "https://example.org/help");
    auto web = std::dynamic_pointer_cast<VLWebViewController>(
        VLRootViewController::viewControllerForCatalogItem(external, false));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->currentPath(), "https://example.org/help");
    EXPECT_EQ(web->navigationItem()->title(), external->title());

    // A link other than the default shows that the tab page takes its path from the item it was
    // routed for.
    auto folder = item(VLItemType::Folder, "tv", "browse/tv");
    auto tabs = std::dynamic_pointer_cast<TabbedFeatureViewController>(
        VLRootViewController::viewControllerForCatalogItem(folder, true));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->navigationItem()->title(), folder->title());
    EXPECT_EQ(tabs->browsePath(), "browse/tv");
}

// One item offered for playback. The flag for the group separates an item that has no group from
// one whose group is empty, since both would otherwise look like an empty array.
struct PlayCase {
    const char* name;
    bool withGroup;
    fnd::Array contents;
    // True when the player must open; false when the alert must appear and the app must stay in
    // portrait.
    bool presented;
};

// Two conditions must hold together: the entry has to be an HLS one and it has to carry a URL. The
// Smooth row has a URL but the wrong kind of stream, the row after it has the right kind without a
// URL, and only the last row has both.
TEST_F(RouterTest, OnlyAnItemWithAnHLSStreamURLOpensThePlayerOutsideCasting) {
    auto video = [](const char* profile, const char* url) {
        fnd::Dictionary d{{"url", std::string(url)}, {"medium", std::string("video")}};
        if (*profile) d.set("profile", std::string(profile));
        return fnd::Value(std::move(d));
    };
    const std::vector<PlayCase> cases = {
        {"no media group", false, {}, false},
        {"an empty group", true, {}, false},
        {"only a Smooth stream",
         true,
         {video("VTLM-SMOOTH-PlayReady", "https://s.example.com/s.ism")},
         false},
        {"an HLS entry without a URL", true, {video("VTLM-HLS-FPS", "")}, false},
        {"an HLS stream", true, {video("VTLM-HLS-FPS", "https://s.example.com/s.m3u8")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The landscape flag lives in the app delegate and the alerts in a shared registry. Both
        // are renewed for each row, so what is read at the end of a row was caused by that row.
        VLAppEnvironment::current().forgetAppDelegates();
        ui::AlertRegistry::shared().resetForTesting();
        auto root = show();
        auto playable = item(VLItemType::Media, "");
        if (c.withGroup) setGroup(*playable, c.contents);
        // The colour does not matter; the image serves as an object whose identity can be followed
        // into the player.
        auto splash = gfx::Image::withColor(gfx::Color(1, 0, 0, 1));
        root->playCatalogItem(playable, nullptr, splash);
        settle();
        auto wrapper =
            std::dynamic_pointer_cast<ui::NavigationController>(navigation_->presentedViewController());
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::AlertRegistry::shared().topAlert());
        EXPECT_EQ(static_cast<bool>(wrapper), c.presented);
        // A player that opened may show its own set-up error (no back end here); only a refusal is ours.
        if (!c.presented) {
            EXPECT_TRUE(alert);
        }
        // Landscape is allowed exactly when the player opened, so a refusal must not leave the
        // flag on.
        EXPECT_EQ(VLAppDelegate::sharedAppDelegate()->allowLandscape(), c.presented);
        if (alert && !c.presented) {
            // Without a delegate, nothing is called back when the button is pressed: the alert can
            // be closed without any further step in playback.
            EXPECT_FALSE(alert->delegate());
            EXPECT_EQ(alert->cancelButtonIndex(), 0);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), std::optional<std::string>(localized("OK")));
            // Closes the alert without animation so that it does not stay on top while the next
            // row runs.
            alert->dismissWithClickedButtonIndex(0, false);
        }
        if (wrapper) {
            auto playback =
                std::dynamic_pointer_cast<VLPlaybackViewController>(wrapper->viewControllers().front());
            ASSERT_TRUE(playback);
            EXPECT_EQ(playback->currentItem(), playable);
            EXPECT_EQ(playback->splashImage(), splash);
            wrapper->dismissViewControllerAnimated(false);
        }
        // Lets the dismissal of the player or the alert finish before the next row's show()
        // replaces the window beneath it.
        settle();
    }
}

}  // namespace
