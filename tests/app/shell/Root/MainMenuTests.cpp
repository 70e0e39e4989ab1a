// The main menu over root-menu channels: which items become rows, which are registered on the
// application delegate and taken out, the landing row on every load, the Family row, reloads, the
// router entry point it calls and the log-out confirmation through the driver.
#include <gtest/gtest.h>

#include "DrawerTestSupport.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Root/VLMainMenuFooterView.h"
#include "Root/VLNavigationCell.h"
#include "services/Analytics.h"
#include "store/Context.h"
#include "ui/AlertRegistry.h"
#include "ui/AlertView.h"
#include "ui/Driver.h"

namespace {

using shelltest::DrawerFixture;

// Feeds VLMenuViewController hand-made root channels and checks what comes out: its rows, the
// special items held by the application delegate, the notifications posted and the screens routed.
// An ItemSpec list goes through channel() into managed objects, updateMenuWithChannel loads them,
// and runUntilIdle lets the load finish before results are read. Installed screens are read from
// routes_, which tests clear between steps so that only new ones count. Some tests give a fresh
// menu the launched stack; those about log-out, the footer and the tablet panel use the stack's
// own menu.
struct ItemSpec {
    const char* guid;
    VLItemType type;
    const char* keywords;
    const char* category = "";
};

// Adds to the drawer fixture a channel builder and two observers that record the recently-watched
// and watchlist posts, so a test can check both how many were sent and which item each carried.
class MainMenuTest : public DrawerFixture {
  protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        auto& center = fnd::NotificationCenter::defaultCenter();
        recentlyWatchedToken_ = center.addObserver(
            kVLRecentlyWatchedUpdated, nullptr, [this](const fnd::Notification& notification) {
                // The posted value itself is kept, not just a count, because the table test
                // compares the item in the last post with the registered one.
                recentlyWatchedPosts_.push_back(notification.userInfo.get(kVLRecentlyWatchedKey));
            });
        watchlistToken_ = center.addObserver(
            kVLNotificationWatchlistChanged, nullptr, [this](const fnd::Notification& notification) {
                watchlistPosts_.push_back(notification.userInfo.get(kVLWatchlistKey));
            });
    }
    void TearDown() override {
        // Both observers capture this and write to its vectors, so they are dropped before the
        // base fixture starts to tear down.
        recentlyWatchedToken_.reset();
        watchlistToken_.reset();
        DrawerFixture::TearDown();
    }

    // Makes one channel in the main context with its items in the order of the specs. Title and
    // label derive from the guid: "home" gets "Title home" and "Label home", which the content
    // title and menu event checks rely on.
    std::shared_ptr<VLChannel> channel(const std::vector<ItemSpec>& specs) {
        auto& context = *VLCoreDataService::registeredService()->mainContext();
        auto made = VLChannel::insertInManagedObjectContext(context);
        // The counter goes up before use, so the channels of one test are MENU-1, MENU-2 and so
        // on, and a reload never reuses the guid of the channel before it.
        made->setValue(VLChannelAttributes::guid, std::string("MENU-") + std::to_string(++channels_));
        std::vector<std::shared_ptr<VLItem>> items;
        for (const auto& spec : specs) {
            auto item = VLItem::insertInManagedObjectContext(context);
            item->setGuid(spec.guid);
            item->setTitle(std::string("Title ") + spec.guid);
            item->setKeywords(std::string(spec.keywords));
            item->setValue(VLItemAttributes::itemType, static_cast<std::int32_t>(spec.type));
            item->setValue(VLItemAttributes::category, std::string(spec.category));
            item->setValue(VLItemAttributes::analyticsLabel, std::string("Label ") + spec.guid);
            items.push_back(item);
        }
        made->setItems(items);
        return made;
    }

    // A menu of its own, installing into the launched drawer container.
    std::shared_ptr<VLMenuViewController> menuFor(const std::shared_ptr<VLStackViewController>& stack) {
        // A new menu has no row chosen by the user, so its next load behaves as a first load and
        // goes to the landing row.
        auto menu = ui::ViewController::create<VLMenuViewController>();
        menu->setStackViewController(stack);
        menu->loadViewIfNeeded();
        return menu;
    }

    // Gives the item rows only, in display order. Log Out is not among them: it is the extra table
    // row at index menuItems().size().
    static std::vector<std::string> rowGuids(const VLMenuViewController& menu) {
        std::vector<std::string> guids;
        for (const auto& item : menu.menuItems()) guids.push_back(item->guid());
        return guids;
    }
    // A missing item becomes "-", the same mark the case table uses, so one string comparison
    // covers both "registered" and "not registered".
    static std::string guidOf(const std::shared_ptr<VLItem>& item) { return item ? item->guid() : "-"; }

    std::vector<fnd::Value> recentlyWatchedPosts_;
    std::vector<fnd::Value> watchlistPosts_;
    fnd::Subscription recentlyWatchedToken_;
    fnd::Subscription watchlistToken_;
    int channels_ = 0;
};

// One feed and the state expected after loading it. In the four item fields "-" means none is
// registered, and landingIndex counts in the final rows, not in the feed.
struct MenuCase {
    const char* name;
    std::vector<ItemSpec> feed;
    std::vector<std::string> rows;
    std::string search, watchlist, recentlyWatched, lockable;
    std::size_t landingIndex;
    std::string installed;  // the route of the first load ("-": nothing installed)
    int watchlistPosts;
    int recentlyWatchedPosts;
};

// Runs each feed through a new menu on the same launched application. Because the delegate is
// shared, a "-" after a case that registered an item also checks that the new load cleared the old
// one.
TEST_F(MainMenuTest, RootMenuItemsAreClassifiedIntoRowsAndSpecialItems) {
    using T = VLItemType;
    // In the first case search, settings and recent leave the rows, so home moves from feed index
    // 1 to row 0, while the watchlist item is registered and still stays a row. The landing
    // keyword matches in any case ("Landing", "LANDING"), but the lockable one must be lower case.
    // In the last case both landing items are taken out, which leaves no row to install.
    const std::vector<MenuCase> cases = {
        {"the six-item channel",
         {{"search", T::Search, "search"},
          {"home", T::Folder, "Landing"},
          {"series", T::Folder, "tv"},
          {"watchlist", T::Folder, "watchlist", "watchlist"},
          {"settings", T::Settings, "settings"},
          {"recent", T::Folder, "recentlywatched"}},
         {"home", "series", "watchlist"},
         "search",
         "watchlist",
         "recent",
         "-",
         0,
         "home",
         1,
         1},
        {"Lockable with a capital L is no Family item",
         {{"home", T::Folder, "landing"}, {"kids", T::Folder, "Lockable, kids_display"}},
         {"home", "kids"},
         "-",
         "-",
         "-",
         "-",
         0,
         "home",
         0,
         0},
        {"two watch lists stay rows, the second is registered",
         {{"first", T::Folder, "", "watchlist"},
          {"home", T::Folder, "landing"},
          {"second", T::Folder, "", "watchlist"},
          {"family", T::Folder, "lockable"},
          {"family2", T::Folder, "lockable"}},
         {"first", "home", "second", "family", "family2"},
         "-",
         "second",
         "-",
         "family",
         1,
         "home",
         2,
         0},
        {"only the last search item is taken out; saved items go",
         {{"s1", T::Search, ""},
          {"saved", T::Saved, ""},
          {"s2", T::Search, ""},
          {"id", T::Identity, ""},
          {"movies", T::Folder, "film"},
          {"home", T::Folder, "LANDING"}},
         {"s1", "movies", "home"},
         "s2",
         "-",
         "-",
         "-",
         2,
         "home",
         0,
         0},
        {"no landing item: the first row",
         {{"series", T::Folder, "tv"}, {"movies", T::Folder, "film"}},
         {"series", "movies"},
         "-",
         "-",
         "-",
         "-",
         0,
         "series",
         0,
         0},
        {"no item rows: nothing is installed",
         {{"search", T::Search, "landing"}, {"recent", T::Folder, "recentlywatched, landing"}},
         {},
         "search",
         "-",
         "recent",
         "-",
         0,
         "-",
         0,
         1},
    };
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto app = this->app();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Posts and routes pile up over the whole test, so each case starts from empty lists
        // before its menu is made.
        recentlyWatchedPosts_.clear();
        watchlistPosts_.clear();
        routes_->clear();
        auto menu = menuFor(stack);
        menu->updateMenuWithChannel(channel(c.feed));
        runUntilIdle();
        EXPECT_EQ(rowGuids(*menu), c.rows);
        // The Log Out row is there even when the feed yields no item rows: the last case has 0
        // rows and a table count of 1.
        EXPECT_EQ(menu->tableView()->numberOfRowsInSection(0), c.rows.size() + 1) << "and Log Out";
        EXPECT_EQ(guidOf(app->searchItem()), c.search);
        EXPECT_EQ(guidOf(app->watchlistItem()), c.watchlist);
        EXPECT_EQ(guidOf(app->recentlyWatched()), c.recentlyWatched);
        EXPECT_EQ(guidOf(app->lockableItem()), c.lockable);
        EXPECT_EQ(menu->landingIndex(), c.landingIndex);
        EXPECT_EQ(routes_->empty() ? std::string("-") : routes_->front().guid, c.installed);
        // Exactly one route, so a load that installed the landing screen twice would fail here
        // even though the first guid is right.
        EXPECT_EQ(routes_->size(), c.installed == "-" ? 0u : 1u);
        EXPECT_EQ(static_cast<int>(watchlistPosts_.size()), c.watchlistPosts);
        EXPECT_EQ(static_cast<int>(recentlyWatchedPosts_.size()), c.recentlyWatchedPosts);
        // With two watch lists there are two posts, one for each item met, and the last one must
        // carry the item that stayed registered.
        if (!watchlistPosts_.empty()) {
            EXPECT_EQ(guidOf(watchlistPosts_.back().object<VLItem>()), c.watchlist);
        }
        if (!recentlyWatchedPosts_.empty()) {
            EXPECT_EQ(guidOf(recentlyWatchedPosts_.back().object<VLItem>()), c.recentlyWatched);
        }
        if (c.installed != "-") {
            EXPECT_EQ(contentTitle(*stack), "Title " + c.installed);
            EXPECT_EQ(menu->tableView()->indexPathForSelectedRow(), ui::IndexPath::forRow(c.landingIndex, 0));
        }
        // The Family row is found ignoring case, unlike the Family item.
        routes_->clear();
        menu->navigateToFamily();
        // The capital-L case is named separately because its row is found although no lockable
        // item is registered. The std::string makes this a comparison of text, not of pointers.
        const bool hasFamilyRow =
            c.name == std::string("Lockable with a capital L is no Family item") || c.lockable != "-";
        EXPECT_EQ(routes_->size(), hasFamilyRow ? 1u : 0u);
    }
}

// The landing row is found over the final rows on every load, and a reload installs the row the user
// had chosen again.
TEST_F(MainMenuTest, EveryLoadFindsTheLandingRowAndAReloadInstallsTheChosenRowAgain) {
    using T = VLItemType;
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto menu = menuFor(stack);
    routes_->clear();
    // Home is at index 1 in the feed, but the search item in front of it is taken out, so its row
    // is 0.
    menu->updateMenuWithChannel(
        channel({{"search", T::Search, ""}, {"home", T::Folder, "landing"}, {"tv", T::Folder, ""}}));
    runUntilIdle();
    EXPECT_EQ(menu->landingIndex(), 0u) << "not the index met before the search item went";
    ASSERT_EQ(routes_->size(), 1u);
    EXPECT_EQ(routes_->back().guid, "home");

    // Row 1 is tv. The tap makes it the chosen row, which the reload below has to find again.
    ASSERT_TRUE(menu->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    ASSERT_EQ(routes_->size(), 2u);
    EXPECT_EQ(routes_->back().guid, "tv");
    EXPECT_TRUE(routes_->back().atTopLevel);
    EXPECT_EQ(guidOf(menu->lastSelectedItem()), "tv");

    // The new feed moves tv from row 1 to row 0 and puts home in row 1, once the search item is
    // out. Keeping the old row number would therefore install home, so the guid check shows that
    // the choice follows the item.
    menu->updateMenuWithChannel(
        channel({{"tv", T::Folder, ""}, {"search", T::Search, ""}, {"home", T::Folder, "landing"}}));
    runUntilIdle();
    EXPECT_EQ(menu->landingIndex(), 1u);
    ASSERT_EQ(routes_->size(), 3u);
    EXPECT_EQ(routes_->back().guid, "tv") << "the chosen row again, not home";

    // Going home uses the landing row of the latest load, now 1, and overrides the choice of tv
    // that the reload had kept.
    menu->navigateHome();
    ASSERT_EQ(routes_->size(), 4u);
    EXPECT_EQ(routes_->back().guid, "home");
    EXPECT_EQ(menu->tableView()->indexPathForSelectedRow(), ui::IndexPath::forRow(1, 0));
}

// Log Out asks first; Cancel goes back to the row before; a second tap while asking adds nothing;
// OK logs out.
TEST_F(MainMenuTest, TheLogOutRowAsksForConfirmationThroughTheDriver) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    // The stack's own menu is used here, not one from menuFor, because the driver taps rows by the
    // text that is on screen.
    auto menu = stack->mainMenu();
    int logOuts = 0;
    bool withError = false;
    // The handler writes to locals by reference, so the token is a local too and is declared after
    // them: it is destroyed first.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogOut, nullptr, [&](const fnd::Notification& notification) {
            ++logOuts;
            withError = notification.userInfo.contains("error");
        });
    // The start-up chain ends at once, and the loading cover goes.
    fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, true);
    // Profile, tenant alert flag and finished selection are all set before the landing page post,
    // so that start-up has nothing left to ask. The two assertions after the wait confirm that no
    // cover or modal is in the way of the taps.
    ProfileManager::setLaunchProfile(ProfileType::Adult);
    CatalogChangeViewController::setHasShownTenantChangeAlert(true);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.0);
    ASSERT_FALSE(stack->initialLoadController());
    ASSERT_FALSE(stack->isDisplayingFullScreenModal());
    stack->toggleMainMenu(false);
    runUntilIdle();
    ASSERT_TRUE(stack->isLeftVisible());
    auto& driver = harness_->driver();
    // A row is chosen first so that there is a known selection for Cancel to return to.
    ASSERT_TRUE(driver.tap(ui::Query::text("Series"))) << driver.lastError();
    ASSERT_FALSE(routes_->empty());
    EXPECT_EQ(routes_->back().guid, "series");
    const auto seriesRow = menu->tableView()->indexPathForSelectedRow();
    ASSERT_TRUE(seriesRow);

    // The menu is toggled again after the Series screen is installed, so that its Log Out row can
    // be reached.
    stack->toggleMainMenu(false);
    runUntilIdle();
    ASSERT_TRUE(driver.tap(ui::Query::text("Log Out"))) << driver.lastError();
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::AlertRegistry::shared().topAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Log Out");
    EXPECT_EQ(alert->message(), "Are you sure you want to log out?");
    EXPECT_TRUE(menu->isShowingLogOutConfirmation());
    // This tap goes straight to the table, since the alert is on top at this point. The index is
    // one past the last item row, which is Log Out; the count of alerts must stay at 1.
    menu->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(menu->menuItems().size(), 0));
    EXPECT_EQ(ui::AlertRegistry::shared().alerts().size(), 1u) << "one confirmation";

    ASSERT_TRUE(driver.tapAlertButton("Cancel")) << driver.lastError();
    runUntilIdle();
    EXPECT_FALSE(menu->isShowingLogOutConfirmation());
    EXPECT_EQ(menu->tableView()->indexPathForSelectedRow(), seriesRow) << "the row before Log Out";
    EXPECT_EQ(logOuts, 0);

    // No toggle is needed this time: Cancel leaves the menu open, and a second confirmation can be
    // raised because the first has been cleared.
    ASSERT_TRUE(driver.tap(ui::Query::text("Log Out"))) << driver.lastError();
    ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
    runUntilIdle();
    EXPECT_EQ(logOuts, 1);
    // A log-out notification can carry an "error" entry in its user info; one confirmed by the
    // user must come without it.
    EXPECT_FALSE(withError) << "the user's own log-out";
}

}  // namespace

namespace {

using shelltest::DrawerFixture;

// The Family row ends casting before its screen is installed; a "Lockable" row (capital L) does not.
// Every installed row sends its menu event with the label's whitespace removed.
TEST_F(MainMenuTest, TheFamilyRowEndsCastingAndEveryRowSendsItsMenuEvent) {
    using T = VLItemType;
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto analytics = svc::Analytics::sharedInstance();
    analytics->dispatch();  // the launch's own hits
    // The recorder is made after the earlier hits have been dispatched, so it holds only what this
    // test's menu sends.
    svc::AnalyticsRecorder recorder(analytics);
    auto menu = menuFor(stack);
    // The rows are home 0, kids 1 and family 2. Kids differs from a Family item only by the
    // capital L in its keyword.
    menu->updateMenuWithChannel(channel({{"home", T::Folder, "landing"},
                                         {"kids", T::Folder, "Lockable"},
                                         {"family", T::Folder, "kids_display, lockable"}}));
    runUntilIdle();
    auto cast = app()->castManager();
    ASSERT_TRUE(cast);
    // The home item merely serves as something to cast; what matters is whether it is still the
    // current casting item after each tap.
    auto playing = menu->menuItems().front();

    cast->setCurrentCastingItem(playing);
    ASSERT_TRUE(menu->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    EXPECT_EQ(cast->currentCastingItem(), playing) << "\"Lockable\" is not the Family marker";
    // Drops the routes of the first load and of the kids tap, so that the single route checked
    // below is the family one.
    routes_->clear();
    ASSERT_TRUE(menu->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
    runUntilIdle();  // the disconnect runs on the next turn of the main loop
    EXPECT_FALSE(cast->currentCastingItem()) << "casting ended for the Family section";
    ASSERT_EQ(routes_->size(), 1u);
    EXPECT_EQ(routes_->front().guid, "family");

    // Hits are queued, so they are dispatched before the recorder is read.
    analytics->dispatch();
    std::vector<std::string> actions;
    for (const auto& hit : recorder.hits())
        if (hit.field("&ec") == "Menu") actions.push_back(hit.field("&ea"));
    // The label "Label home" loses its space and gets the prefix, giving "Menu_Labelhome". Home
    // comes first without a tap, because the first load's own installation sends an event as well.
    EXPECT_EQ(actions, (std::vector<std::string>{"Menu_Labelhome", "Menu_Labelkids", "Menu_Labelfamily"}));
    analytics->resetForTesting();
}

}  // namespace

namespace {

using shelltest::DrawerFixture;

// The first load installs the Family row for an active Family profile that the catalogue allows, and
// the home row otherwise, also when the menu has no Family row to go to.
TEST_F(MainMenuTest, TheFirstLoadInstallsTheFamilyRowOnlyWhenThereIsOne) {
    using T = VLItemType;
    // The active profile, the catalogue's permission and the presence of the row are the three
    // inputs; each "home" case switches off just one of them.
    struct Case {
        const char* name;
        ProfileType active;
        bool familyAllowed;
        bool withFamilyRow;
        const char* installed;
    };
    const Case cases[] = {
        {"Family profile, Family allowed", ProfileType::Kids, true, true, "family"},
        {"Family profile, Family not allowed", ProfileType::Kids, false, true, "home"},
        {"adult profile", ProfileType::Adult, true, true, "home"},
        {"Family profile without a Family row", ProfileType::Kids, true, false, "home"},
    };
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    ASSERT_TRUE(discriminator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Profile and permission are set before the menu loads, because the load itself decides
        // which row to install.
        ProfileManager::setActiveProfile(c.active);
        discriminator->setAllowsKidsMode(c.familyAllowed);
        // Home is at index 1 and family, when present, at 2. With tv in front, a load that simply
        // fell back to the first row would be noticed.
        std::vector<ItemSpec> feed = {{"tv", T::Folder, ""}, {"home", T::Folder, "landing"}};
        if (c.withFamilyRow) feed.push_back({"family", T::Folder, "kids_display, lockable"});
        routes_->clear();
        auto menu = menuFor(stack);
        menu->updateMenuWithChannel(channel(feed));
        runUntilIdle();
        ASSERT_EQ(routes_->size(), 1u) << "one screen is installed";
        EXPECT_EQ(routes_->front().guid, c.installed);
        EXPECT_EQ(contentTitle(*stack), std::string("Title ") + c.installed);
    }
    // The active profile outlives the menus made here, so it is put back to adult once the cases
    // are done.
    ProfileManager::setActiveProfile(ProfileType::Adult);
}

}  // namespace

namespace {

using shelltest::DrawerFixture;

// `count` plain folders, the first one the landing item.
std::vector<ItemSpec> folders(std::size_t count) {
    // ItemSpec holds bare char pointers, so the guid strings must outlive the specs returned. The
    // static vector is filled once and not changed afterwards, which keeps each c_str() valid.
    static const std::vector<std::string> guids = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 40; ++i) made.push_back("row" + std::to_string(i));
        return made;
    }();
    std::vector<ItemSpec> feed;
    // The count is cut to the 40 guids made above: asking for 50 folders would give 40.
    for (std::size_t i = 0; i < count && i < guids.size(); ++i)
        feed.push_back({guids[i].c_str(), VLItemType::Folder, i == 0 ? "landing" : ""});
    return feed;
}

// Phone: the footer fills the screen below a short menu, so the logo sits at the bottom, and is 164
// points under a long one.
TEST_F(MainMenuTest, OnAPhoneTheFooterFillsTheScreenBelowAShortMenu) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto menu = stack->mainMenu();
    ASSERT_TRUE(menu->footerView());
    menu->updateMenuWithChannel(channel(folders(3)));
    runUntilIdle();
    // Three folders and Log Out make four rows of 44, or 176 points, which leaves 667 - 20 - 176 =
    // 471 for the footer.
    EXPECT_EQ(menu->footerView()->frame().size.height, 667.0 - 20.0 - 44.0 * 4);
    EXPECT_EQ(menu->tableView()->tableFooterView(), menu->footerView());
    // Now 21 rows need 924 points, more than the screen has, so the footer must shrink from 471 to
    // its 164 on the reload.
    menu->updateMenuWithChannel(channel(folders(20)));
    runUntilIdle();
    EXPECT_EQ(menu->footerView()->frame().size.height, 164.0);
}

// Tablet: the drop-down panel is as high as its rows, cut to the space below the bar and scrolling
// when they do not fit.
TEST_F(MainMenuTest, OnATabletTheDropDownPanelIsCutToTheSpaceBelowTheBar) {
    // The screen is set before the launch, so the stack and its menu are built for a tablet from
    // the start.
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, true);
    CatalogChangeViewController::setHasShownTenantChangeAlert(true);
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto menu = stack->mainMenu();
    EXPECT_FALSE(menu->footerView()) << "no footer on a tablet";
    // Three folders need 44 * 4 + 1 = 177 points and fit. Thirty need 44 * 31 + 1 = 1365, more
    // than the whole 1024 point screen, so that panel is cut and has to scroll.
    for (const std::size_t rows : {std::size_t{3}, std::size_t{30}}) {
        SCOPED_TRACE(rows);
        menu->updateMenuWithChannel(channel(folders(rows)));
        runUntilIdle();
        stack->toggleMainMenu(false);
        runUntilIdle();
        ASSERT_TRUE(stack->isDropMenuVisible());
        const auto frame = menu->view()->frame();
        // The space runs from the panel's own top edge down to the bottom of the content view, so
        // the check holds whatever the height of the bar.
        const double available = stack->contentController()->view()->bounds().size.height - frame.origin.y;
        const double needed = 44.0 * static_cast<double>(rows + 1) + 1.0;
        EXPECT_EQ(frame.size.height, std::min(needed, available));
        EXPECT_EQ(menu->tableView()->isScrollEnabled(), needed > available);
        // The panel is closed again so that the toggle in the next round opens it and does not
        // close it.
        stack->toggleMainMenu(false);
        runUntilIdle();
        ASSERT_FALSE(stack->isDropMenuVisible());
    }
}

}  // namespace
