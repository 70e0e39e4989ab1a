// The application delegate's launch and tenant discovery against the in-process back end over TLS:
// the launch order, the discovery exchange as one table, and the mended faults around it.
#include <gtest/gtest.h>

#include <fstream>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenErrorViewController.h"
#include "Root/VLGeoBlockViewController.h"
#include "ShellTestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Log.h"
#include "services/CrashReporter.h"
#include "store/Context.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"

namespace {

using namespace shelltest;
using vantor::backend::FaultMode;

// The application delegate as launched, with each launch step recorded before it runs.
class RecordingAppDelegate : public VLAppDelegate {
  public:
    static std::shared_ptr<RecordingAppDelegate> make() {
        return std::shared_ptr<RecordingAppDelegate>(new RecordingAppDelegate());
    }
    // Filled by the overrides below in the order the launch calls them. The launch test compares
    // the whole vector, so a missing, repeated or misplaced step fails it.
    std::vector<std::string> steps;

    // The comma operator runs record() before the base step, so a step that called another one
    // would still be listed ahead of it.
    void addLoggers() override { record("loggers"), VLAppDelegate::addLoggers(); }
    void startCrashReporter() override {
        // The loggers are in place before the crash reporter starts.
        record(fnd::loggers().size() == 2 ? "crash reporter" : "crash reporter without loggers");
        VLAppDelegate::startCrashReporter();
    }
    void setupAnalytics() override { record("analytics"), VLAppDelegate::setupAnalytics(); }
    // The flag becomes part of the recorded name, so the launch test can tell the plain cache
    // setup from a forced one that would follow a discovery reply.
    void setupCacheAndForceClear(bool force) override {
        record(force ? "caches (forced)" : "caches");
        VLAppDelegate::setupCacheAndForceClear(force);
    }
    void setupNotifications() override { record("observers"), VLAppDelegate::setupNotifications(); }
    void checkForCurrentInstall() override {
        record("install check"), VLAppDelegate::checkForCurrentInstall();
    }
    void checkAndMigrateSavedSubtitle() override {
        record("subtitle migration");
        VLAppDelegate::checkAndMigrateSavedSubtitle();
    }
    void setupFullScreenLoadingView() override {
        record("loading window");
        VLAppDelegate::setupFullScreenLoadingView();
    }
    // Recorded before the base starts the exchange, so the name is in the list whether or not a
    // reply has come in yet.
    void handleLaunchURL(const std::optional<fnd::URL>& url) override {
        record("discovery");
        VLAppDelegate::handleLaunchURL(url);
    }

  private:
    // Each step also notes what the earlier steps left behind, so the order is checked by effect.
    void record(std::string step) { steps.push_back(std::move(step)); }
};

// Two back ends: the suite's serves the discriminator, a second one the tenant's content, so that the
// discriminator can answer normally while the home-tenant request meets a fault.
class DiscoveryTest : public ShellFixture {
  protected:
    // The base suite starts server_ first, because its CA file is read here along with that of
    // content_. A client trusts one bundle file, and the exchange talks to both back ends, so both
    // certificates go into it.
    static void SetUpTestSuite() {
        BackendFixture::SetUpTestSuite();
        content_ = vtest::startBackend("content", contentDir_);
        // The process id in the name keeps test processes running side by side from overwriting
        // each other's bundle.
        caBundle_ = std::filesystem::temp_directory_path() /
                    ("vantor-shell-ca-" + std::to_string(::getpid()) + ".pem");
        std::ofstream out(caBundle_);
        // The added newline keeps the last line of one PEM file from running into the first line
        // of the next. The stream closes when the function returns, so the bundle is complete
        // before a test uses it.
        for (const auto& file : {server_->caFile(), content_->caFile()}) {
            std::ifstream in(file);
            out << in.rdbuf() << "\n";
        }
    }
    // Undoes the set-up in reverse: the second back end and the bundle go before the base suite
    // stops server_.
    static void TearDownTestSuite() {
        vtest::stopBackend(content_, contentDir_);
        std::filesystem::remove(caBundle_);
        BackendFixture::TearDownTestSuite();
    }
    // The base set-up comes first, then the bundle path replaces whatever VANTOR_CA_FILE held (the
    // last argument, 1, overwrites).
    void SetUp() override {
        ShellFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", caBundle_.c_str(), 1);
        content_->setFaultMode(FaultMode::None);
        // The discriminator hands out the second back end's address, which is how a test can tell
        // that the client was bound by the reply: its base URL then contains
        // content_->hostAndPort().
        server_->setDiscriminatorURL(content_->hostAndPort());
    }
    // content_ is shared by the suite, so a fault set by one test must not reach the next one,
    // even when the test ended early on a failed assertion.
    void TearDown() override {
        content_->setFaultMode(FaultMode::None);
        ShellFixture::TearDown();
    }

    // The exchange and what follows it on the clock (route animations, the log-in notice).
    void settleDiscovery(const std::shared_ptr<VLAppDelegate>& app) {
        // The reply needs real time on the network, and only then is the clock stepped; 1.0 s
        // covers both the 0.2 s spinner fade and the 0.5 s main transition. A failed ASSERT here
        // returns from this helper alone, so the calling test goes on with its own checks.
        ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no reply";
        advance(1.0);
        runUntilIdle();
    }

    // Static because one back end serves the whole suite; null until SetUpTestSuite has started
    // it. The inline keyword lets the definitions stay in the class.
    static inline vantor::backend::Server* content_ = nullptr;
    static inline std::filesystem::path contentDir_;
    static inline std::filesystem::path caBundle_;
};

// Runs a real launch with the recording delegate and checks it twice: right after launch()
// returns, for the steps and what they left behind, and again once the discovery has been answered
// and a route taken.
TEST_F(DiscoveryTest, LaunchRunsItsStepsInOrderOnAFreshHome) {
    // Left by an earlier installation: a device token, and a subtitle choice stored by name.
    storeCredentials(*content_);
    // The subtitle migration has to turn this display name into the code checked below, "sv_vtlm".
    fnd::UserDefaults::standard().setString(kVLLastSelectedSubtitleKey, "Svenska");
    ProfileManager::setActiveProfile(ProfileType::Adult);
    svc::AnalyticsRecorder recorder;
    // The recorded crash reporter step counts the loggers, so any left from before would make the
    // count differ from the two this launch adds.
    fnd::resetLoggersForTesting();

    auto delegate = RecordingAppDelegate::make();
    harness_ = std::make_unique<ui::ApplicationHarness>(delegate);
    // Launched without turning the run loop, so that what follows sees the state before the discovery's
    // reply: settling the screen would take the reply in whenever the back end, on its own thread, had
    // answered by then (on a loaded machine it had, and the forced cache step and the next window showed).
    ASSERT_TRUE(ui::Application::shared().launch(delegate, {}));
    // "crash reporter" without the suffix also proves that both loggers were in place when that
    // step began.
    EXPECT_EQ(delegate->steps, (std::vector<std::string>{"loggers", "crash reporter", "analytics", "caches",
                                                         "observers", "install check", "subtitle migration",
                                                         "loading window", "discovery"}));
    EXPECT_EQ(fnd::loggers(), (std::vector<fnd::Logger>{fnd::Logger::SystemLog, fnd::Logger::Console}));
    // The loggers are process-wide, so they are taken out again once checked and do not carry over
    // into later tests.
    fnd::resetLoggersForTesting();
    EXPECT_EQ(ProfileManager::launchProfile(), ProfileType::Adult);
    EXPECT_TRUE(svc::CrashReporter::sharedInstance()->isStarted());
    EXPECT_EQ(svc::Analytics::sharedInstance()->dispatchInterval(), 20.0);
    auto& defaults = fnd::UserDefaults::standard();
    EXPECT_TRUE(defaults.stringForKey(kVLLastUserLanguageKey).has_value());
    EXPECT_EQ(defaults.stringForKey(kVLCurrentInstallKey), "YES");
    EXPECT_EQ(defaults.stringForKey(kVLLastSelectedSubtitleKey), "sv_vtlm");
    EXPECT_FALSE(apitest::keychainItem(kVLKeychainDeviceTokenAccount)) << "first start forgets the token";

    // Until the reply, the loading window is the only window and nothing was routed.
    ASSERT_EQ(ui::Application::shared().windows().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLFullScreenLoadingViewController>(
        delegate->window()->rootViewController()));
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_FALSE(delegate->castManager()) << "no cast manager before the first route";

    // From here the reply may be taken in. The install check deleted the token stored above, so
    // the route goes to the sign-in window although credentials were stored at the start.
    settleDiscovery(delegate);
    EXPECT_EQ(shown(*delegate), Shown::SignIn) << "the user name stays, but the token went";
    EXPECT_TRUE(delegate->castManager());
    EXPECT_EQ(delegate->castManager()->castState(), VLCastState::Idle);
    EXPECT_FALSE(delegate->castManager()->devicesExist());
}

// Used for both requests of the exchange. Offline and NoTenant are no fault modes of a back end:
// the table test makes them with an unreachable host and with another tenant code.
enum class LaunchOutcome { Ok, Maintenance, GeoBlock, OtherCode, Offline, NoTenant };
// What the shared client must be afterwards: bound to the second back end, present but without a
// usable host, or the very object that was there before the exchange.
enum class Client { Content, NoHost, Kept };
// Told apart by the class of the error window's root view controller; None stands for neither
// class.
enum class ErrorWindow { None, Maintenance, GeoBlock };
// The two alerts differ in class as well as in text: Generic is an AlertView, NoTenant an
// AlertController with a single OK button.
enum class Alert { None, Generic, NoTenant };

// Each row builds its own delegate and stored state, runs one exchange by calling the delegate's
// steps directly instead of launching, and then compares window, client, error window, alert and
// analytics with the row.
TEST_F(DiscoveryTest, ExchangeTable) {
    struct Case {
        const char* name;
        // The outcome of the first request, answered by server_; homeTenant below is that of the
        // second back end, content_.
        LaunchOutcome discriminator;
        // Made by removing the stored tenant, so that whatever the discriminator reports counts as
        // new. In this table these are also the rows that expect the region event.
        bool tenantChanged;
        bool signedIn;
        // Differs from Ok only in signed-in rows, where the route waits on this request.
        LaunchOutcome homeTenant;
        // Passed on as the force flag of the discovery. The launch rows set it and the foreground
        // rows do not; priorClient is its opposite in each row.
        bool force;
        bool priorClient;  // a client bound to a host exists before the exchange
        Shown shown;
        // Checked against both the delegate's own flag and the presence of a cast manager. Rows
        // without a route expect the loading window to stay.
        bool routed;
        Client client;
        ErrorWindow errorWindow;
        Alert alert;
        bool regionEvent;
    };
    // Read together, the rows give the routing rules. A forced exchange routes even when the
    // discriminator fails, except when there is no tenant; an unforced one routes on a tenant
    // change. For a signed-in launch, maintenance or a geo-block at the home tenant holds the
    // route back, while another error code lets it through. Example: "launch offline" is forced
    // and signed in, so it ends at Main with the generic alert and a client without a host.
    const Case cases[] = {
        {"launch, signed out", LaunchOutcome::Ok, false, false, LaunchOutcome::Ok, true, false, Shown::SignIn,
         true, Client::Content, ErrorWindow::None, Alert::None, false},
        {"launch, signed out, new tenant", LaunchOutcome::Ok, true, false, LaunchOutcome::Ok, true, false,
         Shown::SignIn, true, Client::Content, ErrorWindow::None, Alert::None, true},
        {"foreground, same tenant", LaunchOutcome::Ok, false, false, LaunchOutcome::Ok, false, true,
         Shown::Loading, false, Client::Content, ErrorWindow::None, Alert::None, false},
        {"foreground, tenant changed", LaunchOutcome::Ok, true, false, LaunchOutcome::Ok, false, true,
         Shown::SignIn, true, Client::Content, ErrorWindow::None, Alert::None, true},
        {"foreground, tenant changed, signed in", LaunchOutcome::Ok, true, true, LaunchOutcome::Ok, false,
         true, Shown::Main, true, Client::Content, ErrorWindow::None, Alert::None, true},
        {"launch, signed in", LaunchOutcome::Ok, false, true, LaunchOutcome::Ok, true, false, Shown::Main,
         true, Client::Content, ErrorWindow::None, Alert::None, false},
        {"launch, signed in, home tenant in maintenance", LaunchOutcome::Ok, false, true,
         LaunchOutcome::Maintenance, true, false, Shown::Loading, false, Client::Content,
         ErrorWindow::Maintenance, Alert::None, false},
        {"launch, signed in, home tenant geo-blocked", LaunchOutcome::Ok, false, true,
         LaunchOutcome::GeoBlock, true, false, Shown::Loading, false, Client::Content, ErrorWindow::GeoBlock,
         Alert::None, false},
        {"launch, signed in, home tenant other error", LaunchOutcome::Ok, false, true,
         LaunchOutcome::OtherCode, true, false, Shown::Main, true, Client::Content, ErrorWindow::None,
         Alert::None, false},
        {"launch, discriminator in maintenance", LaunchOutcome::Maintenance, false, false, LaunchOutcome::Ok,
         true, false, Shown::SignIn, true, Client::NoHost, ErrorWindow::Maintenance, Alert::None, false},
        {"launch, signed in, geo-blocked", LaunchOutcome::GeoBlock, false, true, LaunchOutcome::Ok, true,
         false, Shown::Main, true, Client::NoHost, ErrorWindow::GeoBlock, Alert::None, false},
        {"launch, discriminator error code", LaunchOutcome::OtherCode, false, false, LaunchOutcome::Ok, true,
         false, Shown::SignIn, true, Client::NoHost, ErrorWindow::None, Alert::Generic, false},
        {"launch offline", LaunchOutcome::Offline, false, true, LaunchOutcome::Ok, true, false, Shown::Main,
         true, Client::NoHost, ErrorWindow::None, Alert::Generic, false},
        {"foreground offline keeps the client", LaunchOutcome::Offline, false, true, LaunchOutcome::Ok, false,
         true, Shown::Loading, false, Client::Kept, ErrorWindow::None, Alert::Generic, false},
        {"foreground, maintenance drops the client", LaunchOutcome::Maintenance, false, true,
         LaunchOutcome::Ok, false, true, Shown::Loading, false, Client::NoHost, ErrorWindow::Maintenance,
         Alert::None, false},
        {"launch, no tenant", LaunchOutcome::NoTenant, false, false, LaunchOutcome::Ok, true, false,
         Shown::Loading, false, Client::Kept, ErrorWindow::None, Alert::NoTenant, false},
    };
    // Ok, Offline and NoTenant fall to the default, since the back end itself answers normally for
    // them or is not asked.
    auto fault = [](LaunchOutcome outcome) {
        switch (outcome) {
            case LaunchOutcome::Maintenance:
                return FaultMode::Maintenance;
            case LaunchOutcome::GeoBlock:
                return FaultMode::GeoBlock;
            case LaunchOutcome::OtherCode:
                return FaultMode::ServiceError;
            default:
                return FaultMode::None;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows, delegates, the registered store and the stored sign-in are all shared state.
        // They go before a row sets up its own, or a route or a token from the row before would
        // decide this one.
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        apitest::dropRegisteredStore();
        // Both removals come before storeCredentials below, so a signed-out row that follows a
        // signed-in one really starts without a sign-in.
        ASSERT_TRUE(sec::PasswordStore::shared().remove(kVLKeychainService, kVLKeychainDeviceTokenAccount));
        ASSERT_TRUE(sec::PasswordStore::shared().remove(kVLKeychainService, kVLKeychainUserNameAccount));
        auto& defaults = fnd::UserDefaults::standard();
        if (c.tenantChanged)
            defaults.removeObjectForKey(kVLCurrentTenantDefaultsKey);
        else
            defaults.setString(kVLCurrentTenantDefaultsKey, "Vantor Lumeno");
        if (c.signedIn) storeCredentials(*content_);
        // The code "vtsl" is what makes the exchange end without a tenant; the other rows answer
        // "VTLM", which agrees with the stored name "Vantor Lumeno".
        server_->setTenant(c.discriminator == LaunchOutcome::NoTenant ? "vtsl" : "VTLM", {"SE"});
        server_->setFaultMode(fault(c.discriminator));
        content_->setFaultMode(fault(c.homeTenant));
        svc::Analytics::sharedInstance()->resetForTesting();
        auto app = VLAppDelegate::sharedAppDelegate();
        app->setupAnalytics();
        svc::AnalyticsRecorder recorder;
        app->setupCacheAndForceClear(false);
        app->setupFullScreenLoadingView();
        // The result is kept for the Kept rows, which compare it with the shared client
        // afterwards. That also works for a launch row, where no host is given.
        auto prior = VLHTTPClient::initSharedClientWithHost(
            c.priorClient ? std::optional<std::string>(content_->hostAndPort()) : std::nullopt);

        // Loopback port 1 stands in for being offline, because an in-process back end would still
        // answer whatever its fault mode. Without a host the delegate picks the discriminator's
        // address itself.
        app->setupDiscriminatorWithHost(c.discriminator == LaunchOutcome::Offline
                                            ? std::optional<std::string>("127.0.0.1:1")
                                            : std::nullopt,
                                        c.force);
        settleDiscovery(app);

        // Compared as strings so that a failure prints the names; the std::string makes it a
        // comparison of text and not of two pointers.
        EXPECT_EQ(toString(shown(*app)), std::string(toString(c.shown)));
        EXPECT_EQ(app->hasTakenInitialRoute(), c.routed);
        EXPECT_EQ(app->castManager() != nullptr, c.routed) << "every route makes a cast manager";
        auto client = VLHTTPClient::sharedClient();
        switch (c.client) {
            case Client::Content:
                ASSERT_TRUE(client);
                // A client without a base URL gives an empty string here, in which the host is not
                // found, so the check fails instead of reading an empty optional.
                EXPECT_NE(client->baseURL().value_or("").find(content_->hostAndPort()), std::string::npos);
                break;
            case Client::NoHost:
                ASSERT_TRUE(client);
                EXPECT_FALSE(client->hasUsableHost());
                break;
            case Client::Kept:
                // The same object, not merely one with an equal host: an offline foreground check
                // must not replace a working client.
                EXPECT_EQ(client, prior);
                break;
        }
        // Both casts run for each row, so a maintenance row also proves that the geo-block screen
        // is absent, and the other way round. Without a window the root is null and both casts
        // give null.
        auto errorRoot =
            app->fullScreenErrorWindow() ? app->fullScreenErrorWindow()->rootViewController() : nullptr;
        EXPECT_EQ(std::dynamic_pointer_cast<VLFullScreenErrorViewController>(errorRoot) != nullptr,
                  c.errorWindow == ErrorWindow::Maintenance);
        EXPECT_EQ(std::dynamic_pointer_cast<VLGeoBlockViewController>(errorRoot) != nullptr,
                  c.errorWindow == ErrorWindow::GeoBlock);
        if (app->fullScreenErrorWindow()) {
            // One level above alerts, so the error covers them, yet without taking the key window
            // from the interface underneath.
            EXPECT_EQ(app->fullScreenErrorWindow()->windowLevel(), ui::kWindowLevelAlert + 1.0);
            EXPECT_FALSE(app->fullScreenErrorWindow()->isKeyWindow());
        }
        auto alert = ui::AlertRegistry::shared().topAlert();
        switch (c.alert) {
            case Alert::None:
                EXPECT_FALSE(alert);
                break;
            case Alert::Generic:
                // The assertion has to stop the test here, because a missing alert would be
                // dereferenced on the next line.
                ASSERT_TRUE(std::dynamic_pointer_cast<ui::AlertView>(alert));
                EXPECT_EQ(alert->alertTitle(), "Error");
                EXPECT_EQ(alert->alertMessage(),
                          "A problem has occurred and the service may be temporarily unavailable.");
                break;
            case Alert::NoTenant:
                ASSERT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(alert));
                EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
                break;
        }
        // Sends the queued hits now, as the recorder would otherwise see them only after the
        // dispatch interval (20.0 in the launch test).
        svc::Analytics::sharedInstance()->dispatch();
        bool regionEvent = false;
        for (const auto& hit : recorder.hits())
            if (hit.field("&ec") == "SignIn" && hit.field("&ea") == "SignIn_RegionChange") {
                regionEvent = true;
                // The label is read after the exchange, so it has to name the new tenant and not
                // the one left behind.
                EXPECT_EQ(hit.field("&el"), VLDiscriminator::analyticsStringForCurrentTenant().value_or(""));
            }
        EXPECT_EQ(regionEvent, c.regionEvent);
    }
}

// Brackets the two-second wait from both sides: nothing may be sent after 1.9 s, and a request
// must arrive once the clock stands at 2.1 s.
TEST_F(DiscoveryTest, NoTenantRetriesTwoSecondsAfterOKOnTheRunLoop) {
    server_->setTenant("vtsl", {"SE"});
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = VLAppDelegate::sharedAppDelegate();
    settleDiscovery(app);
    // Taken before OK is tapped, so any later increase is the retry's own request.
    const auto asked = server_->requests().size();
    ASSERT_TRUE(harness_->driver().tapAlertButton("OK"));
    // The tenant becomes valid while the retry is still waiting, so the first answer after the
    // alert can already route.
    server_->setTenant("VTLM", {"SE"});
    advance(1.9);
    EXPECT_FALSE(app->isDiscovering()) << "the interface keeps running while the retry waits";
    EXPECT_EQ(server_->requests().size(), asked);
    advance(0.2);
    // The retry's request, not the discovering flag: a quick answer can end the discovery before the
    // clock's step returns.
    ASSERT_TRUE(loop().runUntil([&] { return server_->requests().size() > asked; }, 10)) << "no retry";
    settleDiscovery(app);
    EXPECT_EQ(shown(*app), Shown::SignIn) << "the retry keeps the launch's routing";
}

// Only the home tenant is in maintenance, so the discriminator answers and the launch stops
// between the two requests, with the loading window still up and no route taken.
TEST_F(DiscoveryTest, SignedInLaunchStoppedByMaintenanceRoutesOnceTheServiceAnswersAgain) {
    storeCredentials(*content_);
    // With this set the install check leaves the device token alone. Without it the launch counts
    // as the first start, the token is deleted and the sign-in window would show.
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    content_->setFaultMode(FaultMode::Maintenance);
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = VLAppDelegate::sharedAppDelegate();
    settleDiscovery(app);
    ASSERT_TRUE(app->fullScreenErrorWindow());
    EXPECT_EQ(shown(*app), Shown::Loading);

    // Still in maintenance: the window stays.
    harness_->resignActive();
    // Coming back to the foreground is what makes the app ask for the service's status again; the
    // test waits for that request before it looks at the window.
    harness_->becomeActive();
    ASSERT_TRUE(waitForNetwork(clientIdle));
    settle();
    EXPECT_TRUE(app->fullScreenErrorWindow());

    content_->setFaultMode(FaultMode::None);
    harness_->resignActive();
    harness_->becomeActive();
    // The error-status reply comes over the network; the window's slide runs on the clock after it.
    ASSERT_TRUE(waitForNetwork(clientIdle));
    pass(2.0);
    ASSERT_FALSE(app->fullScreenErrorWindow());
    // Once the error window has gone, the held-back discovery runs again and takes the route that
    // the launch could not.
    settleDiscovery(app);
    EXPECT_FALSE(app->fullScreenErrorWindow());
    EXPECT_EQ(shown(*app), Shown::Main);
}

TEST_F(DiscoveryTest, EachRouteStopsTheOldCastManagerBeforeANewOneScans) {
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    int noDevices = 0;
    // Registered before the launch, because the first manager already scans, and posts its notice,
    // during the first route.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMCastNoDevicesAvailable, nullptr, [&](const fnd::Notification&) { ++noDevices; });
    ASSERT_TRUE(harness_->launch());
    auto app = VLAppDelegate::sharedAppDelegate();
    settleDiscovery(app);
    auto first = app->castManager();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->deviceScanner());
    EXPECT_TRUE(first->deviceScanner()->isScanning());
    EXPECT_EQ(noDevices, 1);

    // Held separately, since the old manager drops its scanner; this is how the test can still see
    // that the scanner itself stopped.
    auto firstScanner = first->deviceScanner();
    // Opening a URL takes the route again and so makes a second cast manager.
    harness_->openURL(*fnd::URL::parse("vantorlumeno://open"));
    settleDiscovery(app);
    ASSERT_NE(app->castManager(), first);
    EXPECT_FALSE(first->deviceScanner()) << "scanning off";
    EXPECT_FALSE(firstScanner->isScanning());
    EXPECT_TRUE(app->castManager()->deviceScanner()->isScanning());

    // Leaving the foreground drops the scanner and returning makes a new one, while the manager
    // stays.
    harness_->resignActive();
    EXPECT_FALSE(app->castManager()->deviceScanner());
    harness_->becomeActive();
    EXPECT_TRUE(app->castManager()->deviceScanner());
}

// A manager casting when the route is taken again (an opened URL, a tenant change) is only released:
// the receiver keeps playing.
TEST_F(DiscoveryTest, ARouteTakenWhileCastingLeavesTheReceiverConnected) {
    // The state is set from inside the subclass, so the manager counts as casting without any
    // receiver being connected.
    struct CastingManager : VLCastManager {
        CastingManager() { setCastState(VLCastState::Casting); }
    };
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = VLAppDelegate::sharedAppDelegate();
    settleDiscovery(app);
    auto casting = std::make_shared<CastingManager>();
    // Scanning is started before the manager is installed, so that the missing scanner below is
    // the route's doing.
    casting->startScanning();
    // Replaces the manager of the first route, so the next route finds a casting one to let go of.
    VLAppEnvironment::current().setCastManager(casting);

    harness_->openURL(*fnd::URL::parse("vantorlumeno://open"));
    settleDiscovery(app);
    ASSERT_NE(app->castManager(), casting);
    EXPECT_FALSE(casting->deviceScanner()) << "scanning off";
    EXPECT_EQ(casting->castState(), VLCastState::Casting) << "not disconnected";
}

TEST_F(DiscoveryTest, ATenantChangeOpensAStoreWithoutTheOldTenantsRows) {
    auto app = VLAppDelegate::sharedAppDelegate();
    app->setupCacheAndForceClear(false);
    auto old = VLCoreDataService::registeredService();
    apitest::Outcome stored;
    // Puts one channel into the store through the client's own reply handling, with a literal
    // document in place of a request.
    VLHTTPClient::handleXMLResponse(
        fnd::Value(apitest::parseXML(R"(<rss><channel><guid>folder</guid><ttl>15</ttl></channel></rss>)")), 0,
        false, stored.completion());
    ASSERT_TRUE(loop().runUntil([&] { return stored.calls > 0; }, 10));
    // Shows that the row is really there first; otherwise the empty result from the new store
    // would prove nothing.
    ASSERT_EQ(vtest::okValue(VLChannel::fetch(*old->mainContext(), store::Predicate())).size(), 1u);

    // A stored tenant other than the one the discovery reports makes the exchange see a change,
    // which in turn replaces the registered store.
    fnd::UserDefaults::standard().setString(kVLCurrentTenantDefaultsKey, "Vantor Solara");
    app->setupFullScreenLoadingView();
    app->setupDiscriminatorForceHandleInitialRoute(false);
    // Stops at the first moment the registration changes. settleDiscovery would let further work
    // run before the new store is looked at.
    ASSERT_TRUE(loop().runUntil([&] { return VLCoreDataService::registeredService() != old; }, 10));
    // The first look at the new store, before anything else runs, finds nothing of the old tenant.
    EXPECT_TRUE(vtest::okValue(VLChannel::fetch(*VLCoreDataService::registeredService()->mainContext(),
                                                store::Predicate()))
                    .empty());
    // Lets the rest of the exchange finish, so that no reply is still on its way when the fixture
    // is taken down.
    settleDiscovery(app);
}

}  // namespace

namespace {

// Signed out: the spinner fades for 0.2 s, then the sign-in window dissolves in above the loading
// window, which stays underneath.
TEST_F(DiscoveryTest, TheSignInRouteFadesTheSpinnerThenShowsItsWindowAbove) {
    // Waits for the reply by hand, because settleDiscovery steps the clock by 1.0 s and would skip
    // the whole fade.
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = VLAppDelegate::sharedAppDelegate();
    ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no reply";
    runUntilIdle();
    auto loading =
        std::dynamic_pointer_cast<VLFullScreenLoadingViewController>(app->window()->rootViewController());
    ASSERT_TRUE(loading);
    ASSERT_TRUE(app->loginWindow());
    // 0.15 s is within the 0.2 s fade; the further 0.1 s below brings the clock to 0.25 s, just
    // past it. The sign-in window exists from the start of the fade but becomes key only at its
    // end.
    advance(0.15);
    EXPECT_NE(ui::Application::shared().keyWindow(), app->loginWindow()) << "not before the fade ends";
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(loading->activityIndicator()->alpha(), 0.0);
    EXPECT_EQ(ui::Application::shared().keyWindow(), app->loginWindow());
    EXPECT_EQ(app->loginWindow()->windowLevel(), ui::kWindowLevelNormal + 0.1);
    // The same loading controller as before the fade, so the sign-in window lies above it and has
    // not replaced it.
    EXPECT_EQ(app->window()->rootViewController(), loading);
    EXPECT_FALSE(app->window()->isHidden());
}

// Signed in: the launch window itself becomes the main window, and the log-in notice follows its
// 0.5 s transition.
TEST_F(DiscoveryTest, TheMainRouteReusesTheLaunchWindowAndPostsLogInAfterItsTransition) {
    storeCredentials(*content_);
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    // A counter and not a flag, so that a notice posted twice fails as well.
    int logIns = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogIn, nullptr, [&logIns](const fnd::Notification&) { ++logIns; });
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = VLAppDelegate::sharedAppDelegate();
    // Taken before the reply, so the comparison below shows that the route changed the window's
    // root and not the window.
    auto launchWindow = app->window();
    ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no reply";
    runUntilIdle();
    EXPECT_EQ(app->window(), launchWindow);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLStackViewController>(app->window()->rootViewController()));
    // 0.45 s is short of the 0.5 s transition, and the next step brings the clock to 0.55 s, so
    // the notice must come in between.
    advance(0.45);
    EXPECT_EQ(logIns, 0);
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(logIns, 1);
}

}  // namespace
