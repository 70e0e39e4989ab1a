// The browsing base against the local back end: reloadContent as one table of stored states, paging
// through the 75-film folder, a failed page under the rows already shown and "Try Again", cancelled
// requests that leave the status alone, the empty-list label and the watch-list observer.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BrowsingTestSupport.h"
#include "Model/VLCoreDataService.h"
#include "Root/VLAppDelegate.h"
#include "ScreenKit/VLBrowsingViewController.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "net/Session.h"
#include "net/SessionTesting.h"
#include "ui/Driver.h"
#include "ui/Label.h"

namespace {

using namespace browsetest;

// The base with its hooks written down; the fetch follows the store (as the forms make it).
class RecordingScreen : public VLBrowsingViewController, public store::FetchedResultsControllerDelegate {
  public:
    Journal journal = std::make_shared<std::vector<std::string>>();
    std::function<void()> onShowPagingView;

    void setupFetchedResultsController() override {
        VLBrowsingViewController::setupFetchedResultsController();
        fetchedResultsController()->setDelegate(
            std::dynamic_pointer_cast<store::FetchedResultsControllerDelegate>(shared_from_this()));
    }
    void refreshDataInView() override {
        journal->push_back("refreshDataInView");
        VLBrowsingViewController::refreshDataInView();
    }
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override {
        journal->push_back(std::string("loadSuccess ") +
                           (std::dynamic_pointer_cast<VLChannel>(result) ? "channel" : "-"));
        return VLBrowsingViewController::loadSuccess(result);
    }
    void loadFailed(const fnd::ErrorPtr& error) override {
        journal->push_back("loadFailed " + std::to_string(error->code()));
        VLBrowsingViewController::loadFailed(error);
    }
    // The footer's calls, apart from the hooks.
    std::vector<std::string> footer;
    void showPagingView() override {
        footer.push_back("show");
        if (onShowPagingView) onShowPagingView();
    }
    void hidePagingView() override { footer.push_back("hide"); }
};

// Holds the store's serial queue until opened (or destroyed): a reply's import queued behind it cannot
// finish, so its completion cannot reach the main queue while the test drives the loop towards the
// reply's arrival. Without it, the import of a short page could finish and be delivered in the same
// turns that delivered the reply.
class StoreGate {
  public:
    StoreGate() {
        // A catalogue reply is parsed and stored on the store's queue: the loop hears when one is
        // handed there, to wait behind the gate.
        net::testing::setHandedToCompletionQueueObserver([state = state_] {
            state->replies.fetch_add(1);
            fnd::dispatchMain([] {});
        });
        VLCoreDataService::registeredService()->backgroundSave([state = state_](store::Context&) {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&state] { return state->open; });
        });
    }
    StoreGate(const StoreGate&) = delete;
    StoreGate& operator=(const StoreGate&) = delete;
    ~StoreGate() {
        net::testing::setHandedToCompletionQueueObserver(nullptr);
        open();
    }
    // Whether a reply waits behind the gate.
    bool holdsAReply() const { return state_->replies.load() > 0; }
    void open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::atomic<int> replies{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class BrowsingBaseTest : public BrowsingFixture {
  protected:
    std::shared_ptr<RecordingScreen> makeScreen(const char* path, const char* guid) {
        auto screen = ui::ViewController::create<RecordingScreen>();
        screen->setBrowsePath(path);
        screen->setNavigationGuid(guid);
        return screen;
    }
    bool settled(const std::shared_ptr<RecordingScreen>& screen) {
        return until([&] {
            auto s = screen->loadingStatus();
            auto task = screen->currentOperation();
            return s != S::Loading && s != S::Reloading && s != S::Paging &&
                   (!task || task->state() == net::DataTask::State::Completed) &&
                   fnd::backgroundTaskCount() == 0 && loop().pendingTaskCount() == 0;
        });
    }
    std::size_t feedRequests(const char* path) { return pageRequests(path).size(); }
};

TEST_F(BrowsingBaseTest, ReloadContentDecidesBetweenStoredRowsAndTheBackEnd) {
    enum class Stored { None, Valid, ExpiredWhileOpen, ExpiredBeforeOpen, NoneButLoaded };
    struct Row {
        const char* name;
        Stored stored;
        bool alwaysReload;
        bool force;
        bool requestSent;
        S statusAtOnce;  // right after reloadContent
        bool loadingShownAtOnce;
        std::vector<std::string> hooks;
    };
    const Row rows[] = {
        {"no rows", Stored::None, false, false, true, S::Loading, true, {"loadSuccess channel"}},
        {"no rows, forced", Stored::None, false, true, true, S::Reloading, true, {"loadSuccess channel"}},
        {"no rows, already loaded", Stored::NoneButLoaded, false, false, false, S::Loaded, false, {}},
        {"valid rows", Stored::Valid, false, false, false, S::Loaded, false, {"loadSuccess channel"}},
        {"valid rows, forced", Stored::Valid, false, true, true, S::Reloading, true, {"loadSuccess channel"}},
        {"valid rows, alwaysReload",
         Stored::Valid,
         true,
         false,
         true,
         S::Reloading,
         true,
         {"loadSuccess channel"}},
        {"expired while open",
         Stored::ExpiredWhileOpen,
         false,
         false,
         true,
         S::Reloading,
         true,
         {"refreshDataInView", "loadSuccess channel"}},
        {"expired while open, forced",
         Stored::ExpiredWhileOpen,
         false,
         true,
         true,
         S::Reloading,
         true,
         {"refreshDataInView", "loadSuccess channel"}},
        {"expired before open",
         Stored::ExpiredBeforeOpen,
         false,
         false,
         true,
         S::Loading,
         true,
         {"loadSuccess channel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty store and a fresh clock offset.
        emptyStore();
        if (row.stored != Stored::None && row.stored != Stored::NoneButLoaded) storePage(kNewMoviesPath);
        if (row.stored == Stored::ExpiredBeforeOpen) clock().advance(16 * 60);  // ttl 15 minutes

        auto screen = makeScreen(kNewMoviesPath, kNewMoviesGuid);
        screen->setAlwaysReload(row.alwaysReload);
        screen->view();
        if (row.stored == Stored::NoneButLoaded) screen->setLoadingStatus(S::Loaded);
        if (row.stored == Stored::ExpiredWhileOpen) clock().advance(16 * 60);
        server_->clearRequests();
        screen->journal->clear();

        screen->reloadContent(row.force);
        EXPECT_EQ(screen->loadingStatus(), row.statusAtOnce);
        EXPECT_EQ(screen->loadingView()->alpha() > 0 && !screen->loadingView()->isHidden(),
                  row.loadingShownAtOnce);
        ASSERT_TRUE(settled(screen));
        advance(0.3);  // the fades
        EXPECT_EQ(feedRequests(kNewMoviesPath), row.requestSent ? 1u : 0u);
        EXPECT_EQ(screen->loadingStatus(), S::Loaded);
        EXPECT_EQ(*screen->journal, row.hooks);
        EXPECT_EQ(screen->loadingView()->alpha(), 0);
        if (row.requestSent || row.stored == Stored::Valid) {
            EXPECT_EQ(screen->fetchedObjectCount(), 6u);
        }
        screen->tearDown();
    }
}

TEST_F(BrowsingBaseTest, PagesTheArchiveToItsEndInPagesOfThirty) {
    auto screen = makeScreen(kArchivePath, kArchiveGuid);
    int landed = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLandingPageLoaded, nullptr, [&landed](const fnd::Notification&) { ++landed; });
    window_->setRootViewController(screen);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(pageRequests(kArchivePath), (std::vector<std::string>{"0/30", "30/30", "60/30"}));
    EXPECT_EQ(screen->fetchedObjectCount(), 75u);
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);
    EXPECT_EQ(landed, 1) << "posted after the load, not after the further pages";
    EXPECT_EQ(*screen->journal, std::vector<std::string>{"loadSuccess channel"});
    EXPECT_EQ(screen->footer, (std::vector<std::string>{"show", "show", "hide"}));
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());

    // Shown again within the ttl: no request at all, and the notification again.
    server_->clearRequests();
    window_->setRootViewController(nullptr);
    window_->setRootViewController(screen);
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(pageRequests(kArchivePath).empty());
    EXPECT_EQ(landed, 2);
}

TEST_F(BrowsingBaseTest, AFailedPageShowsTheFailedOverlayOverTheRowsAndTryAgainResumes) {
    auto screen = makeScreen(kArchivePath, kArchiveGuid);
    // The second page meets a geo-blocked back end.
    int pages = 0;
    screen->onShowPagingView = [&] {
        if (++pages == 1) server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
    };
    window_->setRootViewController(screen);
    ASSERT_TRUE(settled(screen));
    advance(0.3);
    EXPECT_EQ(screen->loadingStatus(), S::Failed);
    EXPECT_EQ(screen->fetchedObjectCount(), 30u) << "the first page's rows stay";
    EXPECT_EQ(screen->failedView()->alpha(), 1);
    EXPECT_EQ(screen->footer.back(), "hide");

    server_->setFaultMode(vantor::backend::FaultMode::None);
    server_->clearRequests();
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Try Again")));
    ASSERT_TRUE(settled(screen));
    advance(0.3);
    EXPECT_EQ(pageRequests(kArchivePath), (std::vector<std::string>{"30/30", "60/30"}))
        << "stored and valid: paging resumes from the rows stored";
    EXPECT_EQ(screen->fetchedObjectCount(), 75u);
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);
    EXPECT_EQ(screen->failedView()->alpha(), 0);
}

TEST_F(BrowsingBaseTest, ACancelledPageLeavesTheStatusAndResumesWhenShownAgain) {
    auto screen = makeScreen(kArchivePath, kArchiveGuid);
    std::shared_ptr<net::DataTask> page;
    screen->onShowPagingView = [&] {
        if (screen->footer.size() == 2) server_->setReplyDelay(std::chrono::milliseconds(2000));
    };
    window_->setRootViewController(screen);
    // The first page ends Loaded while the second runs; the third runs under Paging and is cancelled.
    ASSERT_TRUE(until([&] { return screen->footer.size() == 2; }));
    ASSERT_EQ(screen->loadingStatus(), S::Paging);
    page = screen->currentOperation();
    ASSERT_TRUE(page);
    fnd::LogCapture log;
    window_->setRootViewController(nullptr);  // leaves: the page is cancelled
    ASSERT_TRUE(until([&] { return !screen->footer.empty() && screen->footer.back() == "hide"; }));
    EXPECT_EQ(screen->loadingStatus(), S::Paging) << "−999 changes no status";
    EXPECT_TRUE(screen->networkCallsCancelled());
    EXPECT_TRUE(log.contains("Server returned error: "));
    EXPECT_EQ(screen->fetchedObjectCount(), 60u);

    server_->setReplyDelay(std::chrono::milliseconds(0));
    server_->clearRequests();
    window_->setRootViewController(screen);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen->fetchedObjectCount(), 75u);
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);
    auto requests = pageRequests(kArchivePath);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "60/30");
    EXPECT_EQ(requests.front(), "60/30") << "resumes from the items stored, never from the start";
}

TEST_F(BrowsingBaseTest, AFirstPageReplacedByAReloadAfterItsReplyArrivedAnswersAsCancelled) {
    // The reply is in and being stored when a reload replaces the request: cancelling the finished
    // transfer no longer stops it, so the old load must not complete as a success of its own (it would
    // drop the new request from currentOperation and start a second run of pages).
    auto screen = makeScreen(kArchivePath, kArchiveGuid);
    int landed = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLandingPageLoaded, nullptr, [&landed](const fnd::Notification&) { ++landed; });
    StoreGate storing;
    window_->setRootViewController(screen);
    auto first = screen->currentOperation();
    ASSERT_TRUE(first);
    ASSERT_TRUE(until([&] { return storing.holdsAReply(); }));
    ASSERT_TRUE(screen->journal->empty()) << "the reply is still being stored";
    screen->reloadContent(true);
    storing.open();
    auto second = screen->currentOperation();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(*screen->journal, std::vector<std::string>{"loadSuccess channel"});
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(pageRequests(kArchivePath), (std::vector<std::string>{"0/30", "0/30", "30/30", "60/30"}));
    EXPECT_EQ(screen->fetchedObjectCount(), 75u);
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);
}

TEST_F(BrowsingBaseTest, AFirstPageBeingStoredAtLogOutDoesNotLoadTheTornDownScreen) {
    auto screen = makeScreen(kArchivePath, kArchiveGuid);
    int landed = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLandingPageLoaded, nullptr, [&landed](const fnd::Notification&) { ++landed; });
    StoreGate storing;
    window_->setRootViewController(screen);
    auto first = screen->currentOperation();
    ASSERT_TRUE(first);
    ASSERT_TRUE(until([&] { return storing.holdsAReply(); }));
    ASSERT_TRUE(screen->journal->empty()) << "the reply is still being stored";
    // Opened first (a log-out observer may wait for the store); the loop does not turn in between, so
    // the import's completion still comes after the log-out.
    storing.open();
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
    EXPECT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(screen->journal->empty());
    EXPECT_EQ(landed, 0) << "no landing page after the log-out";
    EXPECT_EQ(pageRequests(kArchivePath), std::vector<std::string>{"0/30"});
}

TEST_F(BrowsingBaseTest, AReloadThatReplacesARunningPageTakesItsFooterAway) {
    // A forced reload (a watch-list change) cancels the page under way; when the new first page
    // fails, or is cancelled in turn, nothing else would hide the footer of the replaced page.
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the reload fails" : "the reload is cancelled");
        emptyStore();
        auto screen = makeScreen(kArchivePath, kArchiveGuid);
        // Replies are held from the second page on, until the test lets them go.
        screen->onShowPagingView = [&] { server_->setReplyDelay(std::chrono::minutes(1)); };
        window_->setRootViewController(screen);
        ASSERT_TRUE(
            until([&] { return screen->footer.size() == 1 && screen->loadingStatus() == S::Loaded; }));
        ASSERT_TRUE(screen->currentOperation()) << "the second page is under way";
        if (fails) {
            server_->setReplyDelay(std::chrono::milliseconds(0));
            server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
        }
        screen->reloadContent(true);
        if (!fails) {
            // The reload's reply is let go only once the screen has gone, so it cannot land first.
            window_->setRootViewController(nullptr);
            server_->setReplyDelay(std::chrono::milliseconds(0));
        }
        ASSERT_TRUE(until([&] {
            return fnd::backgroundTaskCount() == 0 && loop().pendingTaskCount() == 0 &&
                   (!screen->currentOperation() ||
                    screen->currentOperation()->state() == net::DataTask::State::Completed);
        }));
        advance(0.3);
        EXPECT_EQ(screen->loadingStatus(), fails ? S::Failed : S::Reloading);
        EXPECT_EQ(screen->footer.back(), "hide");
        server_->setFaultMode(vantor::backend::FaultMode::None);
        window_->setRootViewController(nullptr);
        screen->tearDown();
    }
}

TEST_F(BrowsingBaseTest, AReplyThatIsNotAChannelEndsInTheFailedOverlay) {
    // Malformed XML: the first page gives no channel; the screen must not look loaded and empty.
    server_->setFaultMode(vantor::backend::FaultMode::MalformedXml);
    auto screen = makeScreen(kNewMoviesPath, kNewMoviesGuid);
    window_->setRootViewController(screen);
    ASSERT_TRUE(settled(screen));
    advance(0.3);
    EXPECT_EQ(screen->loadingStatus(), S::Failed);
    EXPECT_EQ(screen->failedView()->alpha(), 1);
    EXPECT_FALSE(screen->noDataLabel());
}

TEST_F(BrowsingBaseTest, TheEmptyLabelFollowsTheRowsShownOnlyAfterTheFirstLoad) {
    // A fresh account's watch list is empty.
    auto screen = makeScreen("browse/watchlist", "watchlist");
    screen->setIsWatchlist(true);
    screen->setAlwaysReload(true);
    screen->view();
    screen->showNoDataMessage();
    EXPECT_FALSE(screen->noDataLabel()) << "never before the first load";

    window_->setRootViewController(screen);
    ASSERT_TRUE(settled(screen));
    advance(0.3);
    ASSERT_TRUE(screen->noDataLabel());
    EXPECT_EQ(screen->noDataLabel()->text(), kVLBrowsingNoDataText);
    EXPECT_EQ(screen->noDataLabel()->alpha(), 1);
    EXPECT_EQ(screen->noDataLabel()->textColor(), gfx::Color::white());
    ui::Driver driver;
    EXPECT_TRUE(driver.exists(ui::Query::text(kVLBrowsingNoDataText)));

    // An item joins the watch list: the notification reloads, the row shows and the label leaves.
    apitest::Outcome added;
    VLHTTPClient::sharedClient()->addToWatchlistWithGUID("movie-northbound-static", added.completion());
    ASSERT_TRUE(wait(added));
    ASSERT_FALSE(added.error);
    server_->clearRequests();
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationWatchlistChanged);
    EXPECT_EQ(screen->loadingStatus(), S::Reloading);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(pageRequests("browse/watchlist").size(), 1u);
    EXPECT_EQ(screen->fetchedObjectCount(), 1u);
    EXPECT_FALSE(screen->noDataLabel());
}

TEST_F(BrowsingBaseTest, LogOutTearsTheScreenDown) {
    auto screen = makeScreen(kArchivePath, kArchiveGuid);
    // The first page ends Loaded while the second runs; the third runs under Paging. It is held at the
    // back end, so the screen is still paging when the log-out comes: on a fast network every page
    // could otherwise be in before the loop looks.
    screen->onShowPagingView = [footer = &screen->footer] {
        if (footer->size() == 2) server_->setReplyDelay(std::chrono::milliseconds(60'000));
    };
    window_->setRootViewController(screen);
    ASSERT_TRUE(until([&] { return screen->loadingStatus() == S::Paging; }));
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
    EXPECT_FALSE(screen->fetchedResultsController());
    EXPECT_TRUE(screen->networkCallsCancelled());
    EXPECT_FALSE(screen->currentOperation());
    server_->setReplyDelay(std::chrono::milliseconds(0));
    EXPECT_TRUE(waitUntilQuiet());
    // A later watch-list change or reachability change finds nothing to do.
    server_->clearRequests();
    fnd::NotificationCenter::defaultCenter().post(net::kReachabilityDidChangeNotification);
    EXPECT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(pageRequests(kArchivePath).empty());
}

}  // namespace
