// The episode screen's watch-list button against the back end, through the driver and on the clock:
// adding and removing (requests, store, notification, titles, the icon's animation), the Watchlist
// list showing the title afterwards, the decision taken from what the panel shows, failures and
// cancelled requests.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "API/VLAnalytics.h"
#include "Home/VLTablePagingView.h"
#include "Home/VLThumbnailTableViewCell.h"
#include "Home/VLThumbnailTableViewController.h"
#include "Model/VLCoreDataService.h"
#include "ScreenKit/VLSectionHeader.h"
#include "Series/VLEpisodeDetailView.h"
#include "Series/VLEpisodeViewController.h"
#include "Theme/AdultModeTheme.h"
#include "app/sections/Home/BrowsingTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "services/Analytics.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"

namespace {

using namespace browsetest;

// These must match the back end's data: storedItem() looks up the guid, the driver looks for the
// title on screen, and the server's list is read for this user.
constexpr const char* kGuid = "archive-amber-harbour-1948";
constexpr const char* kTitle = "The Amber Harbour";
constexpr const char* kUser = "demo@example.com";

// Joins a screen, the local store and the back end. Tests tap through the driver, move the clock
// through the icon's animation, and then compare the server's list, the stored item and the panel.
// Shared state is put right in SetUp, so the tests can run in any order.
class EpisodeWatchlistTest : public BrowsingFixture {
  protected:
    // The base comes first, since the rest uses the server and the store; the request log is
    // cleared after the requests made here.
    void SetUp() override {
        BrowsingFixture::SetUp();
        VLEpisodeViewController::registerNibs();
        // The back end lives for the whole suite: every test starts with the title off the list.
        if (inServerWatchlist()) {
            // The removal goes through the app's own client, and the test stops here if it fails,
            // as a title still on the list would turn "Add" into "Remove".
            apitest::Outcome removed;
            VLHTTPClient::sharedClient()->removeFromWatchlistWithGUID(kGuid, removed.completion());
            ASSERT_TRUE(wait(removed));
        }
        // Fills the local store with the archive page, where storedItem() finds the title.
        storePage(kArchivePath);
        // The tests count their own requests: not the removal above, which an earlier test's adding
        // (in whichever order they run) may have needed.
        server_->clearRequests();
        // The block holds its own share of the counter, not the fixture, so it can run whenever
        // the notice comes. The null sender accepts the notice from any object.
        watchlistPosts_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kVLNotificationWatchlistChanged, nullptr,
            [posts = posts_](const fnd::Notification&) { ++*posts; });
    }
    // The subscription ends first, so notices posted while the base shuts down are no longer
    // counted.
    void TearDown() override {
        watchlistPosts_ = {};
        BrowsingFixture::TearDown();
    }

    // Fetches anew on each call, so a test sees what the store holds now. The channel is part of
    // the query because the same guid can have rows under other channels.
    std::shared_ptr<VLItem> storedItem() {
        auto context = VLCoreDataService::registeredService()->mainContext();
        return vtest::okValue(VLItem::fetchFirst(
            *context, store::Key("guid") == kGuid && store::Key("channel.guid") == kArchiveGuid));
    }
    // The navigation source given here comes back in the analytics event's action, and the
    // navigation controller is kept because alerts are presented on it.
    std::shared_ptr<VLEpisodeViewController> show(const std::shared_ptr<VLItem>& item) {
        auto screen = ui::ViewController::create<VLEpisodeViewController>();
        screen->setTheme(AdultModeTheme::singleton());
        screen->setAssetItem(item);
        screen->setNavigationSource(std::string("Movies_Film Archive"));
        navigation_ = ui::NavigationController::create(screen);
        window_->setRootViewController(navigation_);
        runUntilIdle();
        return screen;
    }
    std::shared_ptr<ui::Button> button(const VLEpisodeViewController& screen) {
        return screen.episodeDetailView()->addToWatchlist();
    }
    // The icon's delay and fade, then the request to its end.
    bool runRequest(const VLEpisodeViewController& screen) {
        // Two steps with the run loop between them: the fade begins when the delay has ended, and
        // the request when the fade has.
        advance(VLEpisodeViewController::kWatchlistFadeDelay);
        runUntilIdle();
        advance(VLEpisodeViewController::kWatchlistFadeDuration);
        runUntilIdle();
        // The request itself takes real time, so its end is waited for rather than reached by
        // moving the clock.
        return until([&] { return !screen.isWatchlistRequestRunning(); });
    }
    // Counts exact matches of method and full path, so "savedAsset" does not count
    // "addSavedAsset". The log is copied once because both iterators must belong to the same list.
    std::size_t requestsTo(const std::string& method, const std::string& path) const {
        const auto requests = server_->requests();
        return std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
            return request.method == method && request.path == std::string(kItemsPath) + path;
        });
    }
    // Asks the server's own list, which tells a change that got there from one made in the local
    // store alone.
    bool inServerWatchlist() const {
        const auto list = server_->watchlist(kUser);
        return std::find(list.begin(), list.end(), kGuid) != list.end();
    }

    std::shared_ptr<ui::NavigationController> navigation_;
    fnd::Subscription watchlistPosts_;
    // Counts the watch-list notices since SetUp; shared with the observer's block.
    std::shared_ptr<int> posts_ = std::make_shared<int>(0);
};

// Goes round once, from adding to removing, on one screen, so the second half also shows that the
// button works again after the first request.
TEST_F(EpisodeWatchlistTest, AddingAndRemovingReachTheBackEndTheStoreAndTheWatchlistList) {
    auto analytics = svc::Analytics::sharedInstance();
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder hits(analytics);
    auto screen = show(storedItem());
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Add to Watchlist"))) << driver.lastError();
    // The button is disabled and renamed at once, before the delay, which keeps a second tap from
    // starting another request.
    EXPECT_FALSE(button(*screen)->isEnabled());
    EXPECT_EQ(button(*screen)->currentTitle(), "Adding to Watchlist");
    auto icon = button(*screen)->imageView();
    // Stops between delay and fade: the alpha already reads 0 when the fade begins, while the
    // request waits for its end.
    advance(VLEpisodeViewController::kWatchlistFadeDelay);
    runUntilIdle();
    EXPECT_EQ(icon->alpha(), 0) << "the icon fades";
    EXPECT_EQ(requestsTo("POST", "addSavedAsset"), 0u) << "not before the fade has ended";
    advance(VLEpisodeViewController::kWatchlistFadeDuration);
    runUntilIdle();
    // The request's end and the notice are separate events, so both are awaited before anything is
    // compared.
    ASSERT_TRUE(until([&] { return !screen->isWatchlistRequestRunning() && *posts_ > 0; }));

    EXPECT_EQ(requestsTo("POST", "addSavedAsset"), 1u);
    // The change has to show in three places: the server's list, the stored row and the panel.
    EXPECT_TRUE(inServerWatchlist());
    EXPECT_TRUE(storedItem()->isInWatchlist());
    EXPECT_TRUE(screen->episodeDetailView()->isInWatchlist());
    EXPECT_TRUE(button(*screen)->isEnabled());
    EXPECT_EQ(button(*screen)->currentTitle(), "Remove from Watchlist");
    EXPECT_EQ(button(*screen)->imageForState(ui::ControlState::Normal), gfx::Image::named("btn_minus"));
    // The spring brings the icon back; afterwards both alpha and transform must be at rest, or the
    // icon would stay hidden or distorted.
    advance(VLEpisodeViewController::kWatchlistSpringDuration);
    runUntilIdle();
    EXPECT_EQ(icon->alpha(), 1) << "the icon is visible again";
    EXPECT_EQ(icon->transform(), gfx::AffineTransform::identity());
    // Hits are queued until dispatched, so the recorder is read after this.
    analytics->dispatch();
    std::vector<std::string> events;
    for (const auto& hit : hits.hits())
        if (hit.field("&ec") == "Watchlist") events.push_back(hit.field("&ea") + "|" + hit.field("&el"));
    // One event: the action is "Watchlist_" followed by the source set in show(), and the label is
    // the title.
    EXPECT_EQ(events, std::vector<std::string>{"Watchlist_Movies_Film Archive|The Amber Harbour"});

    // The Watchlist list shows the title.
    auto list = ui::ViewController::create<VLThumbnailTableViewController>();
    list->setTheme(AdultModeTheme::singleton());
    list->setTitle("Watchlist");
    list->setBrowsePath(std::string("browse/watchlist"));
    list->setNavigationGuid(std::string("watchlist"));
    list->setIsWatchlist(true);
    // The list is told to reload whatever it may have stored, so it asks for its contents after
    // the adding.
    list->setAlwaysReload(true);
    VLThumbnailTableViewCell::registerNib();
    VLSectionHeader::registerNib();
    VLTablePagingView::registerNib();
    navigation_->pushViewController(list, false);
    // Loading and drawing the row are both awaited, with the run loop turned on each try.
    ASSERT_TRUE(until([&] {
        runUntilIdle();
        return list->loadingStatus() == MTLoadingStatus::Loaded && driver.exists(ui::Query::text(kTitle));
    }));
    // The episode screen has to be on top again before the driver can tap its button.
    navigation_->popViewControllerAnimated(false);
    runUntilIdle();

    // And removing.
    const int before = *posts_;
    ASSERT_TRUE(driver.tap(ui::Query::text("Remove from Watchlist"))) << driver.lastError();
    EXPECT_EQ(button(*screen)->currentTitle(), "Removing from Watchlist");
    ASSERT_TRUE(runRequest(*screen));
    ASSERT_TRUE(until([&] { return *posts_ > before; }));
    // SetUp's own removal may have used the same request; it was cleared from the log, so one is
    // the right count.
    EXPECT_EQ(requestsTo("DELETE", "savedAsset"), 1u);
    EXPECT_FALSE(inServerWatchlist());
    EXPECT_FALSE(storedItem()->isInWatchlist());
    EXPECT_EQ(button(*screen)->currentTitle(), "Add to Watchlist");
    analytics->resetForTesting();
}

// Store and panel are made to disagree. The tap must follow the label the user sees, and the later
// notice must bring the panel back in line.
TEST_F(EpisodeWatchlistTest, WhatThePanelShowsDecidesAndTheStoreReSyncsIt) {
    auto item = storedItem();
    auto screen = show(item);
    // The store changes behind the screen's back (another screen added the title) without a notice:
    // the button still says "Add", so a tap adds.
    bool saved = false;
    // Writes straight to the store, past the client's cache update that would post the notice.
    VLCoreDataService::registeredService()->backgroundSave(
        [](store::Context& context) {
            // Marks the title's rows under whichever channel they are stored.
            for (const auto& row : vtest::okValue(VLItem::fetch(context, store::Key("guid") == kGuid)))
                row->setIsInWatchlist(true);
        },
        [&saved](bool, fnd::ErrorPtr) { saved = true; });
    ASSERT_TRUE(until([&] { return saved; }));
    // Checks the disagreement first: the item already says it is on the list while the button
    // still offers to add it.
    ASSERT_TRUE(item->isInWatchlist());
    ASSERT_EQ(button(*screen)->currentTitle(), "Add to Watchlist");
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Add to Watchlist")));
    ASSERT_TRUE(runRequest(*screen));
    EXPECT_EQ(requestsTo("POST", "addSavedAsset"), 1u);
    EXPECT_EQ(requestsTo("DELETE", "savedAsset"), 0u) << "a tap on Add never removes";
    EXPECT_EQ(button(*screen)->currentTitle(), "Remove from Watchlist");

    // A change made elsewhere reaches the panel through the notice.
    ASSERT_TRUE(until([&] { return *posts_ > 0; }));
    // Changes the store and posts the notice without a request, as a removal on another screen
    // would.
    VLHTTPClient::updateCacheForRemovedWatchlistItemGuids({kGuid});
    // The first notice came from the adding, so the removal's is the second.
    ASSERT_TRUE(until([&] { return *posts_ > 1; }));
    runUntilIdle();
    EXPECT_FALSE(screen->episodeDetailView()->isInWatchlist());
    EXPECT_EQ(button(*screen)->currentTitle(), "Add to Watchlist");
}

// Once tapped, the adding must finish without its screen: the server, the store and the notice are
// all still served.
TEST_F(EpisodeWatchlistTest, AScreenPoppedDuringTheFadeStillAddsAndMarksTheStore) {
    auto screen = show(storedItem());
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Add to Watchlist")));
    std::weak_ptr<VLEpisodeViewController> weak = screen;
    // Window, navigation controller and local variable each keep the screen alive, so all three
    // let go before the weak pointer is tested.
    window_->setRootViewController(nullptr);
    navigation_.reset();
    screen.reset();
    runUntilIdle();
    EXPECT_FALSE(weak.lock()) << "the request does not keep the screen";
    // The same steps as runRequest(), which can't be used here because it asks the screen whether
    // the request is running.
    advance(VLEpisodeViewController::kWatchlistFadeDelay);
    runUntilIdle();
    advance(VLEpisodeViewController::kWatchlistFadeDuration);
    runUntilIdle();
    // With the screen gone, the notice is the sign that the work is done.
    ASSERT_TRUE(until([&] { return *posts_ > 0; }));
    EXPECT_TRUE(inServerWatchlist());
    EXPECT_TRUE(storedItem()->isInWatchlist());
}

// A failed removal must leave the button, the store and the panel as they were before the tap.
TEST_F(EpisodeWatchlistTest, AFailureShowsItsAlertAndChangesNothing) {
    // Puts the title on the server's list without a screen. The completion is empty because the
    // next line watches the server instead.
    VLHTTPClient::sharedClient()->addToWatchlistWithGUID(kGuid,
                                                         [](fnd::ErrorPtr, std::shared_ptr<fnd::Object>) {});
    ASSERT_TRUE(until([&] { return inServerWatchlist(); }));
    // The store is marked after the server, so the screen opens with "Remove".
    VLHTTPClient::updateCacheForAddedWatchlistItemGuids({kGuid});
    ASSERT_TRUE(until([&] { return *posts_ > 0; }));
    auto screen = show(storedItem());
    ASSERT_EQ(button(*screen)->currentTitle(), "Remove from Watchlist");

    // Set only now, since the adding above needs a server that answers normally.
    server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Remove from Watchlist")));
    ASSERT_TRUE(runRequest(*screen));
    // The cast gives null if nothing, or something other than an alert, was presented.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(navigation_->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "Could not remove from watch list. Please try again later.");
    EXPECT_TRUE(driver.tapAlertButton("OK"));
    EXPECT_TRUE(button(*screen)->isEnabled());
    EXPECT_EQ(button(*screen)->currentTitle(), "Remove from Watchlist");
    EXPECT_TRUE(storedItem()->isInWatchlist());
    EXPECT_TRUE(screen->episodeDetailView()->isInWatchlist());
}

// Cancelling ends the request like a failure, with the button usable and its old title back, but
// without telling the user.
TEST_F(EpisodeWatchlistTest, ACancelledRequestShowsNoAlert) {
    auto screen = show(storedItem());
    // Two seconds hold the reply back long enough for the request to be cancelled while it is
    // under way.
    server_->setReplyDelay(std::chrono::milliseconds(2000));
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Add to Watchlist")));
    advance(VLEpisodeViewController::kWatchlistFadeDelay);
    runUntilIdle();
    advance(VLEpisodeViewController::kWatchlistFadeDuration);
    runUntilIdle();
    // The task must have started first; cancelling too early would find nothing to cancel.
    ASSERT_TRUE(until([&] { return !VLHTTPClient::sharedClient()->runningTasks().empty(); }));
    // The argument true cancels running tasks instead of letting them finish.
    VLHTTPClient::sharedClient()->invalidateSessionCancelingTasks(true);
    ASSERT_TRUE(until([&] { return !screen->isWatchlistRequestRunning(); }));
    runUntilIdle();
    EXPECT_FALSE(navigation_->presentedViewController()) << "no alert for a cancelled request";
    EXPECT_TRUE(button(*screen)->isEnabled());
    EXPECT_EQ(button(*screen)->currentTitle(), "Add to Watchlist");
}

}  // namespace

namespace {

// A screen without a navigation source (a deep link, say) still adds, but sends no "Watchlist" event.
TEST_F(EpisodeWatchlistTest, WithoutANavigationSourceTheTitleIsAddedWithoutAnEvent) {
    auto analytics = svc::Analytics::sharedInstance();
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder hits(analytics);
    auto screen = show(storedItem());
    // Takes back the source that show() has just set; nothing has been tapped yet, so the request
    // starts without one.
    screen->setNavigationSource(std::nullopt);
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Add to Watchlist"))) << driver.lastError();
    ASSERT_TRUE(runRequest(*screen));
    EXPECT_EQ(requestsTo("POST", "addSavedAsset"), 1u);
    EXPECT_TRUE(inServerWatchlist());
    EXPECT_EQ(button(*screen)->currentTitle(), "Remove from Watchlist");
    // Sends what is queued, so an event made by mistake would reach the recorder and fail the loop
    // below.
    analytics->dispatch();
    // Other kinds of hits are allowed, so only the category is checked, not an empty list.
    for (const auto& hit : hits.hits()) EXPECT_NE(hit.field("&ec"), "Watchlist");
    analytics->resetForTesting();
}

}  // namespace
