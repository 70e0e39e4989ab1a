// Removing an entry from the watch list: the DELETE, the store step that detaches the watch-list
// channel's row of that guid (and no other channel's), the cache update with its notification, and
// the alert when the request fails.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BrowsingTestSupport.h"
#include "Home/VLWatchlistRemoval.h"
#include "foundation/NotificationCenter.h"
#include "ui/AlertController.h"
#include "ui/Driver.h"
#include "ui/ViewController.h"

namespace {

using namespace browsetest;

// Runs removeItem against the test back end, once with the request succeeding and once with it
// failing, and compares the server's list, the stored rows and the screen afterwards. Both tests
// first add kGuid over HTTP and only then store the watch-list page, because a page stored earlier
// would hold no row for the title. storedRow reads the store again at each check, so the results
// don't depend on the row object passed to removeItem.
constexpr const char* kGuid = "movie-northbound-static";

class WatchlistRemovalTest : public BrowsingFixture {
  protected:
    // The guid alone is ambiguous, since one title can have a row in several channels, so both
    // keys must match. A row detached from its channel no longer matches and gives null.
    std::shared_ptr<VLItem> storedRow(const std::string& channelGuid) {
        auto context = VLCoreDataService::registeredService()->mainContext();
        return vtest::okValue(VLItem::fetchFirst(
            *context, store::Key("guid") == kGuid && store::Key("channel.guid") == channelGuid));
    }
};

TEST_F(WatchlistRemovalTest, DetachesTheWatchlistRowThenClearsTheFlagsAndNotifies) {
    apitest::Outcome added;
    VLHTTPClient::sharedClient()->addToWatchlistWithGUID(kGuid, added.completion());
    ASSERT_TRUE(wait(added));
    storePage(kNewMoviesPath);
    storePage("browse/watchlist");
    auto row = storedRow("watchlist");
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isInWatchlist());

    auto screen = ui::ViewController::create<ui::ViewController>();
    window_->setRootViewController(screen);
    std::string posted;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationWatchlistChanged, nullptr, [&posted](const fnd::Notification& n) {
            // The cast checks nothing at run time, so the notification's object has to be a
            // std::string. Without an object, posted stays empty and the wait below fails.
            if (auto guid = std::static_pointer_cast<std::string>(n.object)) posted = *guid;
        });
    VLWatchlistRemoval::removeItem(row, screen);
    // The notification is the only thing waited for. The checks after it read the server and the
    // store at once, so both must already be changed when it is posted.
    ASSERT_TRUE(until([&] { return !posted.empty(); }));
    EXPECT_EQ(posted, kGuid);
    EXPECT_TRUE(server_->watchlist("demo@example.com").empty());
    EXPECT_FALSE(storedRow("watchlist")) << "the watch-list channel's row is detached";
    auto other = storedRow(kNewMoviesGuid);
    ASSERT_TRUE(other) << "the same title in another folder stays";
    EXPECT_FALSE(other->isInWatchlist());
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(WatchlistRemovalTest, AFailedRequestShowsTheAlertAndChangesNothing) {
    apitest::Outcome added;
    VLHTTPClient::sharedClient()->addToWatchlistWithGUID(kGuid, added.completion());
    ASSERT_TRUE(wait(added));
    storePage("browse/watchlist");
    auto row = storedRow("watchlist");
    ASSERT_TRUE(row);

    auto screen = ui::ViewController::create<ui::ViewController>();
    window_->setRootViewController(screen);
    // Set only now, because the add and the page load above need working replies.
    server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
    VLWatchlistRemoval::removeItem(row, screen);
    ASSERT_TRUE(until([&] { return screen->presentedViewController() != nullptr; }));
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), VLWatchlistRemoval::kFailureMessage);
    ui::Driver driver;
    EXPECT_TRUE(driver.tapAlertButton("OK"));
    EXPECT_TRUE(storedRow("watchlist"));
    EXPECT_TRUE(storedRow("watchlist")->isInWatchlist());
}

}  // namespace
