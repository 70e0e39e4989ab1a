// The browsing base loading through the content-loading base from the local back end over TLS: the
// outcomes and their overlays, "Try Again", and a reload that replaces the running request.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "ScreenKit/VLBrowsingViewController.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "app/model/API/ApiTestSupport.h"
#include "net/Reachability.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "ui/Window.h"

namespace {

using Journal = std::shared_ptr<std::vector<std::string>>;
using S = MTLoadingStatus;

// The browsing base as a content screen: the app's overlays from their nibs and "Try Again" reloading.
// (The content-screen base is the failed view's delegate already.)
class CatalogueScreen : public VLBrowsingViewController {
  public:
    // Set by show() before the screen enters the window. The hooks dereference it unchecked, so a
    // screen created any other way needs one too.
    Journal journal;
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override {
        // Both overlays are created from nibs, so the registerNib calls in SetUp must have run
        // before a screen is created.
        VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
        auto failed = ui::loadInstanceFromNib<VLFailedView>();
        setFailedView(failed);
        setLoadingView(ui::loadInstanceFromNib<VLLoadingView>());
    }
    void viewDidLoad() override {
        VLBrowsingViewController::viewDidLoad();
        auto failed = std::dynamic_pointer_cast<VLFailedView>(failedView());
        // shared_from_this needs a shared pointer that already owns the screen, so this could not
        // be done in a constructor; the cast gets from there to the delegate interface.
        failed->setDelegate(std::dynamic_pointer_cast<VLFailedViewDelegate>(shared_from_this()));
        std::weak_ptr<CatalogueScreen> weak = fnd::sharedSelf(this);
        // The registration is tied to tearDown(), after which the notice must no longer arrive.
        // The weak pointer keeps the observer from owning the screen, and the callback gets the
        // screen as an argument instead of capturing it.
        keepUntilTearDown(fnd::NotificationCenter::defaultCenter().addObserver(
            kTestNotice, nullptr, weak,
            [](CatalogueScreen& self, const fnd::Notification&) { self.journal->push_back("notice"); }));
    }
    static constexpr const char* kTestNotice = "BrowsingScreenTestNotice";
    void failedViewRetryTapped() override { reloadContent(); }
    // Journals before handing on to the base, whose answer is returned unchanged. A null result or
    // one of another type is written as "-", so the expected "loadSuccess channel" also proves
    // that the reply was parsed into a VLChannel.
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override {
        journal->push_back(std::string("loadSuccess ") +
                           (std::dynamic_pointer_cast<VLChannel>(result) ? "channel" : "-"));
        return VLBrowsingViewController::loadSuccess(result);
    }
    void loadFailed(const fnd::ErrorPtr& error) override {
        // The code goes into the entry, so a row can demand one exact failure, such as "loadFailed
        // -1011".
        journal->push_back("loadFailed " + std::to_string(error->code()));
        VLBrowsingViewController::loadFailed(error);
    }
};

class BrowsingScreenTest : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        // The device, the application and the reachability manager are shared objects that outlive
        // a test, so each starts from a known state here.
        fnd::Device::current().resetForTesting();
        ui::Application::shared().resetForTesting();
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        // The status is set before monitoring starts, so that a result left by an earlier test is
        // not taken for the current one.
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        net::ReachabilityManager::shared().startMonitoring();  // as the shell does at start
        window_ = ui::Window::create(gfx::Rect{0, 0, 375, 667});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window goes first, so the screen is dropped while the nibs, the application and the
        // back end are still there. Monitoring stops before the status is put back, which keeps a
        // running monitor from changing it again.
        window_.reset();
        net::ReachabilityManager::shared().stopMonitoring();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        ui::Nib::resetForTesting();
        ui::Application::shared().resetForTesting();
        BackendFixture::TearDown();
    }
    std::shared_ptr<CatalogueScreen> show() {
        auto screen = ui::ViewController::create<CatalogueScreen>();
        // Journal, path and page size must be in place before the screen becomes the root, because
        // that loads its view and starts the first request. When show() returns, the request is
        // already running.
        screen->journal = journal_;
        screen->setBrowsePath("browse/movies-archive");
        screen->setMaxResultsPerPage(100);  // one page: these tests are about the first load, not paging
        window_->setRootViewController(screen);
        return screen;
    }
    bool waitForOutcome(const std::shared_ptr<CatalogueScreen>& screen) {
        // The load must have been started before this is called: a screen in any other status ends
        // the wait at once. The result is false if the limit of 20 runs out first, and it speaks
        // of the status only, not of the fades that follow.
        bool done = loop().runUntil(
            [&] { return screen->loadingStatus() != S::Loading && screen->loadingStatus() != S::Reloading; },
            20);
        advance(0.3);  // the fades
        return done;
    }
    std::string message(const std::shared_ptr<CatalogueScreen>& screen) {
        return std::dynamic_pointer_cast<VLFailedView>(screen->failedView())->label()->text();
    }

    // Held by the fixture and shared with the screen, so entries can be read and cleared
    // independently of the screen's life.
    Journal journal_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ui::Window> window_;
};

TEST_F(BrowsingScreenTest, LoadsFromTheBackEndAndShowsTheOutcome) {
    using FaultMode = vantor::backend::FaultMode;
    struct Row {
        const char* name;
        FaultMode fault;
        bool offline;
        // Compared as a whole in the online rows. The offline row leaves it empty, because there
        // only the start of the single entry is checked and not its error code.
        std::vector<std::string> hooks;
        S status;
        double failedAlpha;
        const char* message;  // nullptr: not looked at
    };
    const Row rows[] = {
        {"success", FaultMode::None, false, {"loadSuccess channel"}, S::Loaded, 0, nullptr},
        {"HTTP 403",
         FaultMode::GeoBlock,
         false,
         {"loadFailed -1011"},
         S::Failed,
         1,
         kVLFailedViewGenericMessage},
        {"offline", FaultMode::None, true, {}, S::Failed, 1, kVLFailedViewConnectionMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signedInClient();
        // The fault has to be set before show(), which sends the request.
        server_->setFaultMode(row.fault);
        // No route anywhere: the request fails as not connected and the monitor says not reachable.
        if (row.offline) net::ReachabilityManager::shared().setRouteTableForTesting(net::RouteTable());
        journal_->clear();
        auto screen = show();
        // Read before the loop runs again, while the request is still under way.
        EXPECT_TRUE(ui::Application::shared().isNetworkActivityIndicatorVisible());
        ASSERT_TRUE(waitForOutcome(screen));
        EXPECT_EQ(screen->loadingStatus(), row.status);
        if (!row.offline) {
            EXPECT_EQ(*journal_, row.hooks);
        }
        if (row.offline) {
            // An assertion and not an expectation, since front() on an empty journal is undefined.
            ASSERT_EQ(journal_->size(), 1u);
            // rfind with position 0 can match only at the start, so a result of 0 means "begins
            // with loadFailed".
            EXPECT_EQ(journal_->front().rfind("loadFailed", 0), 0u) << journal_->front();
        }
        EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
        EXPECT_EQ(screen->failedView()->alpha(), row.failedAlpha);
        EXPECT_TRUE(screen->loadingView()->isHidden());
        EXPECT_EQ(screen->loadingView()->alpha(), 0);
        if (row.message) {
            EXPECT_EQ(message(screen), row.message);
        }
        // The screen leaves the window before the fault and the routes are restored, so that no
        // shown screen meets those changes. The status returns to Unknown last, as the next row
        // expects it.
        window_->setRootViewController(nullptr);
        server_->setFaultMode(FaultMode::None);
        net::ReachabilityManager::shared().setRouteTableForTesting(std::nullopt);
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
    }
}

TEST_F(BrowsingScreenTest, TryAgainAfterAFailureLoadsAgainThroughTheDriver) {
    signedInClient();
    server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
    auto screen = show();
    ASSERT_TRUE(waitForOutcome(screen));
    // Without a failure there would be no "Try Again" to tap, so the test stops here.
    ASSERT_EQ(screen->loadingStatus(), S::Failed);

    server_->setFaultMode(vantor::backend::FaultMode::None);
    // The reply waits until the indicator has been looked at: the tap's settle would otherwise take
    // one that a busy machine's timing let in.
    server_->holdReplies("/");
    ui::Driver driver;
    // The tap finds the button by its text and runs the whole way: the failed view, its delegate,
    // failedViewRetryTapped and reloadContent.
    ASSERT_TRUE(driver.tap(ui::Query::text("Try Again")));
    EXPECT_TRUE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    // Lets the held reply go. This must come before the wait, which would otherwise run to its
    // limit.
    server_->holdReplies(std::nullopt);
    ASSERT_TRUE(waitForOutcome(screen));
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);
    EXPECT_EQ(screen->failedView()->alpha(), 0);
    EXPECT_FALSE(driver.exists(ui::Query::text("Try Again")));
    window_->setRootViewController(nullptr);
}

TEST_F(BrowsingScreenTest, AReloadCancelsTheRunningRequestWithoutShowingAFailure) {
    signedInClient();
    // Keeps the first request unanswered while the reload is issued; a quick reply could finish it
    // and leave nothing to cancel.
    server_->setReplyDelay(std::chrono::milliseconds(300));
    auto screen = show();
    auto first = screen->currentOperation();
    // Proves that there is a running request for the reload to replace.
    ASSERT_TRUE(first);
    screen->reloadContent(true);  // replaces the running request
    ASSERT_TRUE(waitForOutcome(screen));
    // The status may settle on the second request before the first has reported. Waiting for both,
    // then advancing past the length of a fade, gives a wrong failure time to show itself.
    ASSERT_TRUE(waitUntilNetworkQuiet()) << "the cancelled request reports too";
    advance(0.3);
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);
    EXPECT_EQ(screen->failedView()->alpha(), 0) << "a cancelled load never shows the failed overlay";
    // One entry in all: the cancelled request reaches neither loadSuccess nor loadFailed.
    EXPECT_EQ(*journal_, std::vector<std::string>{"loadSuccess channel"});
    window_->setRootViewController(nullptr);
}

TEST_F(BrowsingScreenTest, ATornDownScreenHearsNoMoreNotices) {
    signedInClient();
    auto screen = show();
    ASSERT_TRUE(waitForOutcome(screen));
    journal_->clear();
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(CatalogueScreen::kTestNotice);
    // Shows that the observer works before the teardown; without this the later silence would
    // prove nothing.
    EXPECT_EQ(*journal_, std::vector<std::string>{"notice"});
    screen->tearDown();
    center.post(CatalogueScreen::kTestNotice);
    center.post(kVLNotificationWatchlistChanged);  // the browsing base's own reload on a change
    // Gives a reload or a late callback the chance to run before the status and the journal are
    // read.
    runUntilIdle();
    EXPECT_EQ(screen->loadingStatus(), S::Loaded) << "no reload started";
    EXPECT_EQ(*journal_, std::vector<std::string>{"notice"});
}

}  // namespace
