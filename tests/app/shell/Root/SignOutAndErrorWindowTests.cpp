// Leaving and regaining the signed-in state and the full-screen error window, through the real
// application delegate against the in-process back end over TLS on the manual clock: the user's
// log-out, a 401 while signed in, sign-in completion (the sign-in screen's delegate call), store
// restarts under live screens, log-out notices that carry failures, and maintenance and geo-block.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenErrorViewController.h"
#include "Root/VLGeoBlockViewController.h"
#include "Root/VLMenuViewController.h"
#include "ShellTestSupport.h"
#include "SignInTestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLSharedSearchCache.h"
#include "security/PasswordStore.h"
#include "store/Context.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace {

using namespace shelltest;
using vantor::backend::FaultMode;

constexpr const char* kAuthenticationMessage =
    "Your subscription could not be authenticated for playback. Please sign in again.";
constexpr const char* kGenericMessage =
    "A problem has occurred and the service may be temporarily unavailable.";

class SignOutTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Content screens that load nothing: the request a test refuses must be its own, not the
        // landing page's.
        VLAppEnvironment::current().setRouter(VLCatalogItemRouter::withFunction(
            [](const std::shared_ptr<VLItem>&, bool) { return ui::ViewController::create(); }));
    }
    void TearDown() override {
        VLAppEnvironment::current().setRouter(nullptr);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        logInToken_.reset();
        ShellFixture::TearDown();
    }

    // Launches and lets discovery and the route's animations finish.
    std::shared_ptr<VLAppDelegate> launch(bool signedIn) {
        if (signedIn) storeCredentials(*server_);
        fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
        logInToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kVLNotificationLogIn, nullptr, [count = logIns_](const fnd::Notification&) { ++*count; });
        harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
        EXPECT_TRUE(harness_->launch());
        auto app = this->app();
        EXPECT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no discovery reply";
        pass(1.0);
        if (signedIn) {
            // The drawer container's root-menu load ends before a test injects its own faults.
            auto stack =
                std::dynamic_pointer_cast<VLStackViewController>(app->window()->rootViewController());
            EXPECT_TRUE(loop().runUntil(
                [&] { return stack && stack->mainMenu() && !stack->mainMenu()->menuItems().empty(); }, 10));
            runUntilIdle();
        }
        *logIns_ = 0;
        return app;
    }

    // A catalogue request of the signed-in client, and its completion.
    apitest::Outcome browse() {
        apitest::Outcome outcome;
        VLHTTPClient::sharedClient()->browseToPath(std::string("browse"), false, false, outcome.completion());
        return outcome;
    }

    // Waits for the back end's reply to the activation's error-status check and for what follows.
    void activate() {
        harness_->resignActive();
        server_->clearRequests();
        harness_->becomeActive();
        EXPECT_TRUE(loop().runUntil(
            [&] {
                for (const auto& request : server_->requests())
                    if (request.status != 0) return true;
                return false;
            },
            10))
            << "no error-status reply";
        EXPECT_TRUE(waitUntilNetworkQuiet()) << "the reply's completion on the main queue";
        pass(0.6);
    }

    static std::shared_ptr<VLLoginViewController> loginScreen(const VLAppDelegate& app) {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
            app.loginWindow() ? app.loginWindow()->rootViewController() : nullptr);
        return navigation ? std::dynamic_pointer_cast<VLLoginViewController>(navigation->topViewController())
                          : nullptr;
    }

    // What the sign-in screen does after a successful sign-in reply of this account.
    void signInAgain(VLAppDelegate& app, const std::string& user = "demo@example.com") {
        apitest::storeSignIn(server_->signInDevice(user, kDeviceId));
        auto& keychain = sec::PasswordStore::shared();
        EXPECT_TRUE(keychain.write(kVLKeychainService, kVLKeychainUserNameAccount, user));
        app.prepareStoreForSignIn();
        app.loginComplete(loginScreen(app));
    }

    static int alertsWithMessage(const std::string& message) {
        int count = 0;
        for (const auto& alert : ui::AlertRegistry::shared().alerts())
            if (alert->alertMessage() == message) ++count;
        return count;
    }

    std::shared_ptr<int> logIns_ = std::make_shared<int>(0);
    fnd::Subscription logInToken_;
};

// The main menu's Log Out: running requests are cancelled, the back end hears the log-out with the
// device's token, the token goes and the device id stays; the sign-in window zooms in over a picture
// of the main window, which is released. Signing in again brings a new main window.
TEST_F(SignOutTest, LogOutFromTheMainWindowBringsTheSignInWindowBackAndSigningInANewMainWindow) {
    auto app = launch(true);
    ASSERT_EQ(shown(*app), Shown::Main);
    const std::string token = apitest::keychainItem(kVLKeychainDeviceTokenAccount).value_or("");
    ASSERT_TRUE(server_->isValidToken(token));
    auto main = app->window();
    auto searchCache = app->searchCache();

    server_->setReplyDelay(std::chrono::milliseconds(300));
    apitest::Outcome running = browse();
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
    EXPECT_TRUE(app->loggingOut());
    EXPECT_FALSE(app->loginWindow()) << "the window steps wait for the main queue";
    ASSERT_TRUE(loop().runUntil([&] { return running.calls > 0; }, 10));
    ASSERT_TRUE(running.error);
    EXPECT_EQ(running.error->code(), fnd::URLError::Cancelled);
    runUntilIdle();

    auto login = app->loginWindow();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->windowLevel(), main->windowLevel() + 1.0) << "above the main window while it zooms";
    EXPECT_EQ(ui::Application::shared().keyWindow(), login);
    EXPECT_FALSE(main->rootViewController()) << "the screens go, their picture stays";
    EXPECT_FALSE(main->subviews().empty());
    EXPECT_NE(app->searchCache(), searchCache);
    EXPECT_FALSE(apitest::keychainItem(kVLKeychainDeviceTokenAccount));
    EXPECT_EQ(apitest::keychainItem(kVLKeychainDeviceIdAccount), std::string(kDeviceId));

    pass(0.5);
    EXPECT_TRUE(app->loggingOut()) << "until the 0.6 s zoom ends";
    pass(0.2);
    EXPECT_FALSE(app->loggingOut());
    EXPECT_EQ(login->windowLevel(), ui::kWindowLevelNormal);
    EXPECT_FALSE(app->window()) << "the main window is released";
    EXPECT_EQ(shown(*app), Shown::SignIn);
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 0);

    // The back end records a request once its handler has run: the token is gone a moment before.
    std::optional<vantor::backend::RecordedRequest> logout;
    ASSERT_TRUE(loop().runUntil(
        [&] {
            for (const auto& request : server_->requests())
                if (request.method == "DELETE" && request.path == "/tsoffice/client/device/logout")
                    logout = request;
            return logout.has_value();
        },
        10))
        << "the device is signed out at the back end";
    EXPECT_EQ(logout->header("X-Tessaro-DeviceToken").value_or(""), token);
    EXPECT_EQ(logout->status, 200);
    EXPECT_FALSE(server_->isValidToken(token));

    signInAgain(*app);
    ASSERT_TRUE(app->window());
    EXPECT_NE(app->window(), main);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLStackViewController>(app->window()->rootViewController()));
    pass(0.6);
    EXPECT_EQ(*logIns_, 1) << "when the new main window's transition ends";
    EXPECT_FALSE(app->loginWindow());
    EXPECT_EQ(shown(*app), Shown::Main);
    EXPECT_EQ(ui::Application::shared().keyWindow(), app->window());
    EXPECT_EQ(app->window()->alpha(), 1.0);
}

// HTTP 401 on a content request: one alert and one sign-in window over the live main window, however
// many 401s follow; signing in returns to the kept main window with its screens.
TEST_F(SignOutTest, A401WhileSignedInShowsTheSignInWindowOnceAndSigningInReturnsToTheKeptMainWindow) {
    auto app = launch(true);
    ASSERT_EQ(shown(*app), Shown::Main);
    auto main = app->window();
    auto drawer = main->rootViewController();

    std::shared_ptr<ui::Window> firstLogin;
    for (int i = 0; i < 2; ++i) {
        server_->failNextRequestWithUnauthorized();
        apitest::Outcome outcome = browse();
        ASSERT_TRUE(loop().runUntil([&] { return outcome.calls > 0; }, 10));
        runUntilIdle();
        if (i == 0) firstLogin = app->loginWindow();
        pass(0.6);
    }
    ASSERT_TRUE(firstLogin);
    EXPECT_EQ(app->loginWindow(), firstLogin) << "no second sign-in window while the first is up";
    EXPECT_EQ(alertsWithMessage(kAuthenticationMessage), 1);
    EXPECT_EQ(shown(*app), Shown::SignIn);
    EXPECT_EQ(main->alpha(), 0.0);
    EXPECT_EQ(main->rootViewController(), drawer) << "the screens stay alive under the sign-in window";
    EXPECT_FALSE(apitest::keychainItem(kVLKeychainDeviceTokenAccount));
    EXPECT_EQ(apitest::keychainItem(kVLKeychainDeviceIdAccount), std::string(kDeviceId));

    // A start-up load failing meanwhile adds no "temporarily unavailable" over the sign-in window.
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut, nullptr,
                                                  fnd::Dictionary{{"error", fnd::URLError::TimedOut}});
    runUntilIdle();
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 0);
    EXPECT_EQ(app->loginWindow(), firstLogin);

    ASSERT_TRUE(harness_->driver().tapAlertButton("OK"));
    const auto store = VLCoreDataService::registeredService();
    signInAgain(*app);
    EXPECT_EQ(VLCoreDataService::registeredService(), store) << "the same account keeps its store";
    pass(0.6);
    EXPECT_EQ(app->window(), main);
    EXPECT_EQ(main->rootViewController(), drawer);
    EXPECT_EQ(main->alpha(), 1.0);
    EXPECT_EQ(*logIns_, 0) << "no new drawer container, so no log-in notice from here";
    EXPECT_FALSE(app->loginWindow());
    EXPECT_EQ(ui::Application::shared().keyWindow(), main);
}

// Another account signing in after a loss of authentication starts from a new store, so the kept
// screens (the first account's rows) give way to a new drawer container.
TEST_F(SignOutTest, AnotherAccountSigningInAfterA401GetsANewStoreAndANewDrawerContainer) {
    auto app = launch(true);
    auto main = app->window();
    auto drawer = main->rootViewController();
    server_->failNextRequestWithUnauthorized();
    apitest::Outcome refused = browse();
    ASSERT_TRUE(loop().runUntil([&] { return refused.calls > 0; }, 10));
    pass(0.6);
    ASSERT_TRUE(app->loginWindow());
    ASSERT_TRUE(harness_->driver().tapAlertButton("OK"));
    const auto store = VLCoreDataService::registeredService();

    signInAgain(*app, "solara@example.com");
    pass(0.6);
    EXPECT_NE(VLCoreDataService::registeredService(), store);
    EXPECT_EQ(app->window(), main);
    EXPECT_NE(main->rootViewController(), drawer) << "a new drawer container";
    EXPECT_EQ(*logIns_, 1);
    EXPECT_EQ(shown(*app), Shown::Main);
}

// The user's own way back after a loss of authentication: the sign-in screen, typed into and tapped.
// The account that signed in before gets its kept main window back, with its screens and its store.
TEST_F(SignOutTest, SigningInAgainThroughTheSignInScreenAfterA401ReturnsToTheKeptMainWindow) {
    ASSERT_TRUE(
        sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
    auto app = launch(false);
    ASSERT_EQ(shown(*app), Shown::SignIn);
    auto& driver = harness_->driver();
    auto signIn = [&] {
        for (const auto& [field, text] :
             {std::pair{"email", kDemoUser}, std::pair{"password", kDemoPassword}}) {
            ASSERT_TRUE(tapToFocus(driver, field));
            ASSERT_TRUE(driver.clearText(ui::Query::id(field))) << driver.lastError();
            ASSERT_TRUE(driver.typeText(ui::Query::id(field), text)) << driver.lastError();
        }
        ASSERT_TRUE(driver.tap(ui::Query::id("signIn"))) << driver.lastError();
        ASSERT_TRUE(loop().runUntil([&] { return shown(*app) == Shown::Main; }, 10)) << harness_->dump();
        pass(1.0);
        ASSERT_FALSE(app->loginWindow()) << "the sign-in window is released";
    };
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto main = app->window();
    ASSERT_TRUE(main);
    auto drawer = std::dynamic_pointer_cast<VLStackViewController>(main->rootViewController());
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(
        loop().runUntil([&] { return drawer->mainMenu() && !drawer->mainMenu()->menuItems().empty(); }, 10));
    runUntilIdle();
    const auto store = VLCoreDataService::registeredService();

    server_->failNextRequestWithUnauthorized();
    apitest::Outcome refused = browse();
    ASSERT_TRUE(loop().runUntil([&] { return refused.calls > 0; }, 10));
    pass(0.6);
    ASSERT_TRUE(app->loginWindow());
    ASSERT_TRUE(driver.tapAlertButton("OK"));
    pass(2.0);  // the sign-in form fades in

    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(VLCoreDataService::registeredService(), store) << "the same account keeps its store";
    EXPECT_EQ(app->window(), main);
    EXPECT_EQ(main->rootViewController(), drawer) << "the kept drawer container, not a new one";
    EXPECT_EQ(main->alpha(), 1.0);
    EXPECT_EQ(ui::Application::shared().keyWindow(), main);
}

// A 401 whose reply was already on its way when the user logged out: the user asked to leave, so no
// "could not be authenticated" alert, and the log-out's one sign-in window.
TEST_F(SignOutTest, A401ArrivingDuringTheUsersLogOutAddsNoAlertAndNoSecondSignInWindow) {
    auto app = launch(true);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationAuthenticationRequired);
    runUntilIdle();
    auto login = app->loginWindow();
    ASSERT_TRUE(login);
    EXPECT_EQ(ui::Application::shared().keyWindow(), login);
    EXPECT_EQ(login->windowLevel(), ui::kWindowLevelNormal + 1.0) << "the log-out's window";
    pass(0.7);
    EXPECT_EQ(alertsWithMessage(kAuthenticationMessage), 0);
    EXPECT_EQ(app->loginWindow(), login);
    EXPECT_FALSE(app->window());
    EXPECT_FALSE(app->loggingOut());
    int signInWindows = 0;
    for (const auto& window : ui::Application::shared().visibleWindows())
        if (std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()))
            ++signInWindows;
    EXPECT_EQ(signInWindows, 1);
    EXPECT_EQ(shown(*app), Shown::SignIn);
}

// A start-up load of the drawer container that meets a 401 reports its failure in its completion,
// before the client announces the lost authentication: the user reads one alert, the one asking to
// sign in again, not "temporarily unavailable" as well.
TEST_F(SignOutTest, AStartUpLoadRefusedWith401ShowsOnlyTheSignInAgainAlert) {
    auto app = launch(true);
    auto main = app->window();
    server_->failNextRequestWithUnauthorized();
    auto calls = std::make_shared<int>(0);
    VLHTTPClient::sharedClient()->browseToPath(
        std::string("browse"), true, true, [calls](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            ++*calls;
            fnd::NotificationCenter::defaultCenter().post(
                kVLNotificationLogOut, nullptr, fnd::Dictionary{{"error", error ? error->code() : 0}});
        });
    ASSERT_TRUE(loop().runUntil([&] { return *calls > 0; }, 10));
    runUntilIdle();
    pass(0.6);
    EXPECT_EQ(alertsWithMessage(kAuthenticationMessage), 1);
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 0);
    EXPECT_FALSE(app->fullScreenErrorWindow());
    EXPECT_EQ(shown(*app), Shown::SignIn);
    EXPECT_EQ(app->window(), main) << "kept under the sign-in window";
}

// After a 401, the kept screens go on asking without a token. A refusal of such a request that
// arrives once the user has signed in again says nothing about the new sign-in: it stays stored and
// no second sign-in window follows.
TEST_F(SignOutTest, A401ToARequestSentBeforeSigningInAgainKeepsTheNewSignIn) {
    auto app = launch(true);
    auto main = app->window();
    server_->failNextRequestWithUnauthorized();
    apitest::Outcome refused = browse();
    ASSERT_TRUE(loop().runUntil([&] { return refused.calls > 0; }, 10));
    pass(0.6);
    ASSERT_TRUE(app->loginWindow());

    server_->setReplyDelay(std::chrono::milliseconds(300));
    server_->failNextRequestWithUnauthorized();
    apitest::Outcome stale = browse();  // sent signed out

    const std::string token = server_->signInDevice("demo@example.com", kDeviceId);
    apitest::storeSignIn(token);
    VLHTTPClient::sharedClient()->setDeviceToken(token);
    app->loginComplete(loginScreen(*app));
    ASSERT_TRUE(loop().runUntil([&] { return stale.calls > 0; }, 10));
    ASSERT_TRUE(stale.error);
    runUntilIdle();
    pass(1.2);

    EXPECT_EQ(apitest::keychainItem(kVLKeychainDeviceTokenAccount), token);
    EXPECT_EQ(VLHTTPClient::sharedClient()->deviceToken(), token);
    EXPECT_EQ(alertsWithMessage(kAuthenticationMessage), 1) << "only the first refusal's";
    EXPECT_FALSE(app->loginWindow());
    EXPECT_EQ(shown(*app), Shown::Main);
    EXPECT_EQ(app->window(), main);
}

// A store restart under the kept main window: requests of the old sign-in are cancelled, saves
// already queued are written first, old rows answer "invalid", and signing in installs a fresh
// drawer container in the kept window.
TEST_F(SignOutTest, AStoreRestartUnderLiveScreensFinishesSavesAndBringsAFreshDrawerContainer) {
    auto app = launch(true);
    auto main = app->window();
    auto drawer = main->rootViewController();
    auto old = VLCoreDataService::registeredService();

    apitest::Outcome stored;
    VLHTTPClient::handleXMLResponse(
        fnd::Value(apitest::parseXML(R"(<rss><channel><guid>folder</guid><ttl>15</ttl></channel></rss>)")), 0,
        false, stored.completion());
    ASSERT_TRUE(loop().runUntil([&] { return stored.calls > 0; }, 10));
    auto rows =
        vtest::okValue(VLChannel::fetch(*old->mainContext(), store::Key("guid") == std::string("folder")));
    ASSERT_EQ(rows.size(), 1u);
    auto row = rows.front();

    server_->failNextRequestWithUnauthorized();
    apitest::Outcome refused = browse();
    ASSERT_TRUE(loop().runUntil([&] { return refused.calls > 0; }, 10));
    pass(0.6);
    ASSERT_TRUE(app->loginWindow());

    // A request still running, and a save queued behind a block that is busy until the restart has
    // begun (it cancels the request first): the save has not started when the restart comes.
    server_->setReplyDelay(std::chrono::milliseconds(300));
    apitest::Outcome running;
    auto task =
        VLHTTPClient::sharedClient()->browseToPath(std::string("browse"), false, false, running.completion());
    ASSERT_TRUE(task);
    old->backgroundSave([task](store::Context&) { task->waitWhileRunning(); });
    struct Saved {
        bool called = false;
        bool saved = false;
        fnd::ErrorPtr error;
    };
    auto save = std::make_shared<Saved>();
    old->backgroundSave(
        [](store::Context& context) {
            auto channel = context.insert("Channel");
            channel->setValue("guid", fnd::Value("late"));
        },
        [save](bool saved, fnd::ErrorPtr error) {
            save->called = true;
            save->saved = saved;
            save->error = std::move(error);
        });

    // The search screen's remembered results are rows of the old store too.
    auto searchCache = app->searchCache();
    searchCache->setLastSearchString("drama");

    const auto generation = app->storeGeneration();
    app->restartCoreDataStack();
    EXPECT_EQ(app->storeGeneration(), generation + 1);
    ASSERT_TRUE(app->searchCache());
    EXPECT_NE(app->searchCache(), searchCache) << "a fresh search screen starts from an empty cache";
    EXPECT_EQ(app->searchCache()->lastSearchString(), "");
    EXPECT_TRUE(app->searchCache()->items().empty());
    EXPECT_NE(VLCoreDataService::registeredService(), old);
    EXPECT_FALSE(row->isValid()) << "a row of the old stack answers invalid";
    EXPECT_EQ(row->guid(), "folder") << "and still reads what it had";
    ASSERT_TRUE(loop().runUntil([&] { return save->called && running.calls > 0; }, 10));
    EXPECT_TRUE(save->saved) << "the queued save was written before the store went";
    EXPECT_FALSE(save->error);
    ASSERT_TRUE(running.error);
    EXPECT_EQ(running.error->code(), fnd::URLError::Cancelled);
    runUntilIdle();
    EXPECT_TRUE(vtest::okValue(VLChannel::fetch(*VLCoreDataService::registeredService()->mainContext(),
                                                store::Predicate()))
                    .empty())
        << "nothing of the old sign-in in the new store";

    ASSERT_TRUE(harness_->driver().tapAlertButton("OK"));
    apitest::storeSignIn(server_->signInDevice("demo@example.com", kDeviceId));
    app->loginComplete(loginScreen(*app));
    pass(0.6);
    EXPECT_EQ(app->window(), main);
    ASSERT_TRUE(std::dynamic_pointer_cast<VLStackViewController>(main->rootViewController()));
    EXPECT_NE(main->rootViewController(), drawer) << "the old screens held rows of the old store";
    EXPECT_EQ(*logIns_, 1);
    EXPECT_EQ(shown(*app), Shown::Main);
    EXPECT_EQ(ui::Application::shared().keyWindow(), main);
}

// "VLNotificationLogOut" carrying a failure shows it and keeps the sign-in: the drawer container's
// loading screen stays to retry. Only the plain notice (the user's log-out) signs out.
TEST_F(SignOutTest, LogOutNoticesCarryingFailuresShowThemWithoutSigningOut) {
    enum class Window { None, Maintenance, GeoBlock };
    struct Case {
        const char* name;
        std::optional<std::int64_t> error;
        Window window;
        bool genericAlert;
        bool signsOut;
    };
    const Case cases[] = {
        {"maintenance", 1009, Window::Maintenance, false, false},
        {"geo-block", 1005, Window::GeoBlock, false, false},
        {"time-out", -1001, Window::None, true, false},
        {"cannot connect", -1004, Window::None, true, false},
        {"server error (5xx)", fnd::URLError::BadServerResponse, Window::None, true, false},
        {"root menu without a channel", 0, Window::None, true, false},
        {"unexpected reply", 99999, Window::None, true, false},
        {"cancelled request", fnd::URLError::Cancelled, Window::None, false, false},
        {"the user's log-out", std::nullopt, Window::None, false, true},
    };
    auto app = launch(true);
    auto main = app->window();
    auto drawer = main->rootViewController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Dictionary info;
        if (c.error) info.set("error", *c.error);
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut, nullptr, info);
        runUntilIdle();
        pass(0.7);

        auto errorWindow = app->fullScreenErrorWindow();
        auto root = errorWindow ? errorWindow->rootViewController() : nullptr;
        switch (c.window) {
            case Window::None:
                EXPECT_FALSE(errorWindow);
                break;
            case Window::Maintenance: {
                auto screen = std::dynamic_pointer_cast<VLFullScreenErrorViewController>(root);
                ASSERT_TRUE(screen);
                EXPECT_EQ(screen->errorMessage(), screen->maintenanceMessage());
                break;
            }
            case Window::GeoBlock:
                EXPECT_TRUE(std::dynamic_pointer_cast<VLGeoBlockViewController>(root));
                break;
        }
        EXPECT_EQ(alertsWithMessage(kGenericMessage), c.genericAlert ? 1 : 0);
        EXPECT_EQ(!apitest::keychainItem(kVLKeychainDeviceTokenAccount), c.signsOut);
        EXPECT_EQ(!VLHTTPClient::sharedClient()->deviceToken(), c.signsOut) << "the client's own copy";
        EXPECT_EQ(apitest::keychainItem(kVLKeychainDeviceIdAccount), std::string(kDeviceId));
        if (c.signsOut) {
            EXPECT_EQ(shown(*app), Shown::SignIn);
        } else {
            EXPECT_FALSE(app->loginWindow());
            EXPECT_EQ(app->window(), main);
            EXPECT_EQ(main->rootViewController(), drawer);
        }

        if (c.genericAlert) {
            ASSERT_TRUE(harness_->driver().tapAlertButton("OK"));
        }
        if (errorWindow) {
            app->hideFullScreenErrorMessage();
            pass(0.6);
            EXPECT_FALSE(app->fullScreenErrorWindow());
            EXPECT_EQ(ui::Application::shared().keyWindow(), main) << "a key window again";
        }
        runUntilIdle();
    }
}

// The drawer container's loading screen retries every 10 s and each failed retry reports its error;
// activations while offline fail their status checks. While the generic alert is up, another failure
// adds no second one over it; once dismissed, the next failure shows it again.
TEST_F(SignOutTest, RepeatedFailuresWhileTheGenericAlertIsUpShowItOnce) {
    auto app = launch(true);
    auto failure = [] {
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut, nullptr,
                                                      fnd::Dictionary{{"error", fnd::URLError::TimedOut}});
    };
    failure();
    failure();
    runUntilIdle();
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 1);

    // Offline: nothing listens where the client sends its status checks.
    VLHTTPClient::initSharedClientWithHost(std::string("127.0.0.1:1"));
    auto& application = ui::Application::shared();
    for (int i = 0; i < 2; ++i) {
        app->applicationWillResignActive(application);
        app->applicationDidBecomeActive(application);
    }
    ASSERT_TRUE(waitUntilNetworkQuiet()) << "the failed status checks have reported";
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 1);

    ASSERT_TRUE(harness_->driver().tapAlertButton("OK"));
    runUntilIdle();
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 0);
    failure();
    runUntilIdle();
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 1) << "a new failure after the dismissal is shown";
    EXPECT_EQ(shown(*app), Shown::Main) << "none of them signs out";
}

// The back end in maintenance: the activation's status check covers the whole interface with the one
// error window, above an alert that is up; another code meanwhile changes nothing; the next good check
// slides it away and the main window is key again. Nothing signs out.
TEST_F(SignOutTest, MaintenanceCoversEverythingAboveAlertsUntilTheNextGoodStatusCheck) {
    auto app = launch(true);
    auto main = app->window();
    ASSERT_EQ(ui::Application::shared().keyWindow(), main);
    ui::AlertView::create("Note", "Something else", nullptr, "OK")->show();
    runUntilIdle();

    server_->setFaultMode(FaultMode::Maintenance);
    activate();
    auto errorWindow = app->fullScreenErrorWindow();
    ASSERT_TRUE(errorWindow);
    auto screen =
        std::dynamic_pointer_cast<VLFullScreenErrorViewController>(errorWindow->rootViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->errorMessageLabel()->text(), "Vantor is currently down for maintenance.");
    EXPECT_EQ(errorWindow->windowLevel(), ui::kWindowLevelAlert + 1.0);
    auto visible = ui::Application::shared().visibleWindows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.back(), errorWindow) << "in front of the alert";
    EXPECT_EQ(errorWindow->frame(), main->frame()) << "the whole interface";
    EXPECT_FALSE(main->isKeyWindow());
    EXPECT_NE(harness_->dump().find("Vantor is currently down for maintenance."), std::string::npos);

    server_->setFaultMode(FaultMode::GeoBlock);
    activate();
    EXPECT_EQ(app->fullScreenErrorWindow(), errorWindow) << "one error window; a new code is ignored";
    EXPECT_EQ(errorWindow->rootViewController(), screen);

    server_->setFaultMode(FaultMode::None);
    harness_->resignActive();
    server_->clearRequests();
    harness_->becomeActive();
    ASSERT_TRUE(loop().runUntil(
        [&] { return !server_->requests().empty() && server_->requests().back().status; }, 10));
    ASSERT_TRUE(waitUntilNetworkQuiet());
    pass(0.3);
    EXPECT_TRUE(app->fullScreenErrorWindow()) << "still sliding";
    pass(0.3);
    EXPECT_FALSE(app->fullScreenErrorWindow());
    EXPECT_TRUE(errorWindow->isHidden());
    const auto bounds = fnd::Device::current().mainScreenBounds();
    EXPECT_EQ(errorWindow->transform(), gfx::AffineTransform::makeTranslation(0, bounds.height))
        << "down in portrait";
    EXPECT_EQ(ui::Application::shared().keyWindow(), main);
    EXPECT_TRUE(apitest::keychainItem(kVLKeychainDeviceTokenAccount)) << "maintenance never signs out";
    EXPECT_EQ(shown(*app), Shown::Main);
}

// Geo-blocked while the sign-in window is shown: the geo-block screen lies above it and its link
// opens the provider page over https; when the service answers again the sign-in window is key.
TEST_F(SignOutTest, GeoBlockAboveTheSignInWindowOpensTheProviderPageAndLeavesTheSignInWindowKey) {
    auto app = launch(false);
    ASSERT_EQ(shown(*app), Shown::SignIn);

    server_->setFaultMode(FaultMode::GeoBlock);
    activate();
    auto errorWindow = app->fullScreenErrorWindow();
    ASSERT_TRUE(errorWindow);
    ASSERT_TRUE(std::dynamic_pointer_cast<VLGeoBlockViewController>(errorWindow->rootViewController()));
    EXPECT_EQ(ui::Application::shared().visibleWindows().back(), errorWindow);

    ASSERT_TRUE(harness_->driver().tap(ui::Query::id("linkButton"))) << harness_->driver().lastError();
    const auto& opened = ui::Application::shared().openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().scheme(), "https");
    EXPECT_EQ(opened.back().absoluteString(), kVLGeoBlockProviderInformationURL);

    server_->setFaultMode(FaultMode::None);
    activate();
    EXPECT_FALSE(app->fullScreenErrorWindow()) << "a signed-out device's 401 still means the service answers";
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 0);
    EXPECT_EQ(ui::Application::shared().keyWindow(), app->loginWindow());
}

// Geo-blocked by the discriminator at launch: the window shows over the sign-in route and the client
// has no host, so the activation's check cannot clear it. The next successful discovery (back in the
// foreground) checks the status at once and the window goes; the sign-in window is key.
TEST_F(SignOutTest, AGeoBlockFromDiscoveryClearsAfterTheNextSuccessfulDiscovery) {
    server_->setFaultMode(FaultMode::GeoBlock);
    auto app = launch(false);
    auto errorWindow = app->fullScreenErrorWindow();
    ASSERT_TRUE(errorWindow);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLGeoBlockViewController>(errorWindow->rootViewController()));
    ASSERT_TRUE(app->loginWindow()) << "the route is taken underneath";
    ASSERT_FALSE(VLHTTPClient::sharedClient()->hasUsableHost());

    server_->setFaultMode(FaultMode::None);
    harness_->sendToBackground();
    harness_->bringToForeground();
    ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); }));
    ASSERT_TRUE(VLHTTPClient::sharedClient()->hasUsableHost());
    // The status check the discovery starts (real time), then the window's fade (the manual clock).
    ASSERT_TRUE(waitUntilNetworkQuiet());
    settle();
    EXPECT_FALSE(app->fullScreenErrorWindow());
    EXPECT_EQ(alertsWithMessage(kGenericMessage), 0);
    EXPECT_EQ(ui::Application::shared().keyWindow(), app->loginWindow());
}

// A signed-in launch stopped by maintenance in the home-tenant request took no route. Two activations
// close together (the user pulls down the notification shade) both find the service back: both
// checks clear the window, and the route is still taken once, with one drawer container.
TEST_F(SignOutTest, TheErrorWindowClearedTwiceAfterAStoppedLaunchTakesTheRouteOnce) {
    storeCredentials(*server_);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setString(kVLCurrentInstallKey, "YES");
    defaults.setString(kVLCurrentTenantDefaultsKey, "Vantor Lumeno");
    logInToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogIn, nullptr, [count = logIns_](const fnd::Notification&) { ++*count; });
    auto app = VLAppDelegate::sharedAppDelegate();
    app->setupCacheAndForceClear(false);
    app->setupFullScreenLoadingView();
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    app->showFullScreenErrorForCode(kVLErrorMaintenance);
    ASSERT_FALSE(app->hasTakenInitialRoute());

    // Discovery takes longer than the window's slide, as it often does on a phone's network.
    server_->setReplyDelay(std::chrono::milliseconds(300));
    server_->clearRequests();
    auto& application = ui::Application::shared();
    for (int i = 0; i < 2; ++i) {
        app->applicationWillResignActive(application);
        app->applicationDidBecomeActive(application);
    }
    ASSERT_TRUE(loop().runUntil(
        [&] {
            int answered = 0;
            for (const auto& request : server_->requests()) answered += request.status != 0;
            return answered == 2;
        },
        10));
    ASSERT_TRUE(waitUntilNetworkQuiet()) << "both replies' completions on the main queue";
    pass(0.6);
    ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); }));
    pass(1.0);

    EXPECT_FALSE(app->fullScreenErrorWindow());
    EXPECT_TRUE(app->hasTakenInitialRoute());
    EXPECT_EQ(shown(*app), Shown::Main);
    EXPECT_EQ(*logIns_, 1) << "one route, one drawer container";
}

}  // namespace
