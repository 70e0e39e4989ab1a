// The drawer container on a signed-in launch against the back end: the loading cover and its two
// retries (every 10 s, and when the network returns), which stop with the first landing page, when
// the container leaves its window and when it is released; and the start-up chain's decision.
#include <gtest/gtest.h>

#include <algorithm>

#include "DrawerTestSupport.h"
#include "KidsMode/CatalogChangeKidsModeExitViewController.h"
#include "KidsMode/ProfileSelectionViewController.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Root/VLFullScreenLoadingViewController.h"
#include "ScreenKit/VLMainMenuButton.h"
#include "ScreenKit/VLNavigationController.h"
#include "SignInTestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/ThemeableTextField.h"
#include "foundation/RunLoop.h"
#include "ui/AlertRegistry.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/InputRouter.h"

namespace {

using shelltest::DrawerFixture;

class DrawerContainerTest : public DrawerFixture {
  protected:
    static void setNetwork(net::ReachabilityStatus status) {
        net::ReachabilityManager::shared().setStatusForTesting(status);
    }
    void networkDropsAndReturns() {
        setNetwork(net::ReachabilityStatus::NotReachable);
        runUntilIdle();
        setNetwork(net::ReachabilityStatus::ReachableViaWiFi);
        runUntilIdle();
    }
    static void landingPageLoaded() {
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    }
};

// Every retry reloads the root menu and installs the selected row's screen again, so each one shows as
// a new route to the home item.
TEST_F(DrawerContainerTest, TheRootMenuIsRetriedEveryTenSecondsAndOnANetworkReturnOnlyWhileTheCoverIsUp) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    ASSERT_EQ(routes_->size(), 1u);
    EXPECT_EQ(routes_->front().guid, "home");
    EXPECT_TRUE(routes_->front().atTopLevel);
    EXPECT_TRUE(stack->initialLoadController()) << "the cover stays until a landing page loads";
    EXPECT_TRUE(stack->isDisplayingFullScreenModal());

    pass(9.0);
    EXPECT_EQ(routes_->size(), 1u) << "not before 10 s";
    pass(1.5);
    ASSERT_EQ(routes_->size(), 2u) << "the 10 s retry";
    EXPECT_EQ(routes_->back().guid, "home") << "the selected row again";

    // A network that was reachable and changes to reachable again is no return.
    setNetwork(net::ReachabilityStatus::ReachableViaWWAN);
    runUntilIdle();
    EXPECT_EQ(routes_->size(), 2u);
    EXPECT_EQ(stack->previousReachabilityStatus(), 1);

    // One process-wide monitor: a replaced back-end client leaves the callback in place.
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    networkDropsAndReturns();
    EXPECT_EQ(routes_->size(), 3u) << "one retry when the network returns";
    EXPECT_EQ(stack->previousReachabilityStatus(), 2);

    std::weak_ptr<ui::View> cover = stack->initialLoadController()->view();
    landingPageLoaded();
    runUntilIdle();
    EXPECT_FALSE(stack->initialLoadRetryTimer()) << "the timer goes with the first landing page";
    pass(0.5);
    EXPECT_TRUE(stack->initialLoadController()) << "still fading";
    pass(0.2);
    EXPECT_FALSE(stack->initialLoadController()) << "the cover has faded out and gone";
    EXPECT_TRUE(cover.expired() || !cover.lock()->superview());

    const auto routed = routes_->size();
    networkDropsAndReturns();
    pass(25.0);
    EXPECT_EQ(routes_->size(), routed) << "no retry of either kind after the first landing page";
    landingPageLoaded();
    runUntilIdle();
    EXPECT_EQ(routes_->size(), routed) << "later landing pages change nothing";
}

TEST_F(DrawerContainerTest, AContainerThatLeavesItsWindowOrIsReleasedRetriesNothing) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto window = app()->window();
    ASSERT_TRUE(stack->initialLoadRetryTimer());
    std::weak_ptr<fnd::Timer> timer = stack->initialLoadRetryTimer();

    window->setRootViewController(ui::ViewController::create());
    runUntilIdle();
    EXPECT_FALSE(stack->initialLoadRetryTimer()) << "out of its window";
    EXPECT_TRUE(timer.expired() || !timer.lock()->isValid());
    auto routed = routes_->size();
    pass(21.0);
    networkDropsAndReturns();
    EXPECT_EQ(routes_->size(), routed) << "neither the timer nor a network return";

    // Back in the window while still loading: the retries resume.
    window->setRootViewController(stack);
    runUntilIdle();
    ASSERT_TRUE(stack->initialLoadRetryTimer());
    pass(10.5);
    EXPECT_EQ(routes_->size(), routed + 1);
    window->setRootViewController(ui::ViewController::create());
    runUntilIdle();
    routed = routes_->size();

    // Released while still loading: neither the timer nor the network callback reaches it.
    std::weak_ptr<VLStackViewController> weak = stack;
    stack.reset();
    EXPECT_TRUE(weak.expired()) << "the timer and the reachability callback hold it weakly";
    networkDropsAndReturns();
    pass(11.0);
    EXPECT_EQ(routes_->size(), routed);
}

}  // namespace

namespace {

using shelltest::DrawerFixture;

enum class StartUp { Gate, Notice, Chooser, Content };

const char* toString(StartUp screen) {
    switch (screen) {
        case StartUp::Gate:
            return "gate";
        case StartUp::Notice:
            return "notice";
        case StartUp::Chooser:
            return "chooser";
        case StartUp::Content:
            return "content";
    }
    return "?";
}

// One row of the start-up decision: what is stored and known when the first landing page has loaded,
// and the screen that the chain opens first.
struct DecisionRow {
    const char* name;
    bool gateDefault;     // "VTLMShouldShowPasswordToExitModalKey"
    bool gatePrepared;    // the process-wide gate flag
    bool familyAllowed;   // the catalogue offers the Family section
    ProfileType launch;   // the launch profile
    bool noticePrepared;  // the process-wide notice flag
    bool hasShown;        // "hasShownTenantChangeAlert"
    bool homeDiffers;     // home tenant != current tenant
    bool profilesAllowed;
    bool finishedSelection;  // "VTLMHasFinishedProfileSelection"
    StartUp expected;
};

void PrintTo(const DecisionRow& row, std::ostream* out) {
    *out << row.name;
}

// clang-format off
const DecisionRow kDecisionRows[] = {
    // name                           gateDef gateFl family launch              notFl  shown  home≠  prof   fin    expected
    {"StoredGateWinsOverAll",          true,  true,  true,  ProfileType::Adult, false, false, true,  true,  false, StartUp::Gate},
    {"FamilyLaunchWithoutFamily",      false, false, false, ProfileType::Kids,  false, false, true,  true,  false, StartUp::Gate},
    {"GateAlreadyPreparedThisShow",    false, true,  false, ProfileType::Kids,  false, false, true,  true,  false, StartUp::Notice},
    {"AdultLaunchWithoutFamily",       false, false, false, ProfileType::Adult, false, false, false, true,  false, StartUp::Chooser},
    {"FamilyLaunchWithFamily",         false, false, true,  ProfileType::Kids,  false, false, false, false, false, StartUp::Content},
    {"NoticeForAnotherHomeTenant",     false, false, true,  ProfileType::Adult, false, false, true,  true,  true,  StartUp::Notice},
    {"NoticeAlreadyPreparedThisRun",   false, false, true,  ProfileType::Adult, true,  false, true,  true,  true,  StartUp::Content},
    {"NoticeAlreadyShownOnce",         false, false, true,  ProfileType::None,  false, true,  true,  true,  true,  StartUp::Chooser},
    {"HomeTenantIsCurrent",            false, false, true,  ProfileType::Adult, false, false, false, false, false, StartUp::Content},
    {"ChoiceNotMadeYet",               false, false, true,  ProfileType::Adult, false, false, false, true,  false, StartUp::Chooser},
    {"ChoiceMadeAndAProfileRuns",      false, false, true,  ProfileType::Kids,  false, false, false, true,  true,  StartUp::Content},
    {"ChoiceMadeButNoProfile",         false, false, true,  ProfileType::None,  false, false, false, true,  true,  StartUp::Chooser},
};
// clang-format on

class StartUpDecisionTest : public DrawerFixture, public ::testing::WithParamInterface<DecisionRow> {};

TEST_P(StartUpDecisionTest, TheFirstMatchingRuleOpensItsScreenAfterTheCoverHasGone) {
    const DecisionRow& row = GetParam();
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setBool(kVTLMShouldShowPasswordToExitModalKey, row.gateDefault);
    defaults.setBool(kVTLMHasFinishedProfileSelection, row.finishedSelection);
    CatalogChangeViewController::setHasShownTenantChangeAlert(row.hasShown);
    ProfileManager::setLaunchProfile(row.launch);
    VLAppEnvironment::current().startUpGatePrepared = row.gatePrepared;
    VLAppEnvironment::current().startUpNoticePrepared = row.noticePrepared;
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    ASSERT_TRUE(discriminator);
    discriminator->setAllowsKidsMode(row.familyAllowed);
    discriminator->setAllowsProfiles(row.profilesAllowed);
    discriminator->setCurrentTenant(VLRegionTenant::Lumeno);
    discriminator->setHomeTenant(row.homeDiffers ? VLRegionTenant::Solara : VLRegionTenant::Lumeno);
    int dismissed = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMFullScreenModalDismissed, nullptr, [&dismissed](const fnd::Notification&) { ++dismissed; });

    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(0.5);
    EXPECT_FALSE(stack->presentedViewController()) << "nothing before the cover has faded";
    pass(1.0);

    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(stack->presentedViewController());
    StartUp shown = StartUp::Content;
    if (presented) {
        auto top = presented->topViewController();
        if (std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(top)) shown = StartUp::Gate;
        if (std::dynamic_pointer_cast<CatalogChangeViewController>(top)) shown = StartUp::Notice;
        if (std::dynamic_pointer_cast<ProfileSelectionViewController>(top)) shown = StartUp::Chooser;
        EXPECT_EQ(presented->viewControllers().size(), 1u);
    }
    EXPECT_STREQ(toString(shown), toString(row.expected));
    EXPECT_EQ(stack->isDisplayingFullScreenModal(), row.expected != StartUp::Content);
    EXPECT_EQ(dismissed, row.expected == StartUp::Content ? 1 : 0);
    if (row.expected == StartUp::Gate) {
        EXPECT_TRUE(defaults.boolForKey(kVTLMShouldShowPasswordToExitModalKey))
            << "owed until the gate is passed";
        EXPECT_TRUE(VLStackViewController::gatePrepared());
    }
    if (row.expected == StartUp::Notice) {
        EXPECT_TRUE(VLStackViewController::noticePrepared());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StartUpDecisionTest, ::testing::ValuesIn(kDecisionRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using shelltest::DrawerFixture;

class StartUpChainTest : public DrawerFixture {
  protected:
    std::shared_ptr<ui::ViewController> topOf(const ui::ViewControllerPtr& presented) {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented);
        return navigation ? navigation->topViewController() : nullptr;
    }
};

// Gate, notice and chooser one after another in the same presented navigation controller, driven as a
// user does; choosing Family installs the Family row before the chooser goes.
TEST_F(StartUpChainTest, GateNoticeAndChooserRunInOnePopUpAndTheFamilyChoiceSelectsTheFamilyRow) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    fnd::UserDefaults::standard().setBool(kVTLMShouldShowPasswordToExitModalKey, true);
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    discriminator->setCurrentTenant(VLRegionTenant::Lumeno);
    discriminator->setHomeTenant(VLRegionTenant::Solara);
    int dismissed = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMFullScreenModalDismissed, nullptr, [&dismissed](const fnd::Notification&) { ++dismissed; });
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.5);

    auto popUp = stack->presentedViewController();
    ASSERT_TRUE(std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(topOf(popUp)));
    auto& driver = harness_->driver();
    EXPECT_EQ(
        driver.textOf(ui::Query::id("bodyLabel")),
        "Vantor Lumeno does not support the Family section, therefore you will need to enter your account "
        "password to enter.");
    auto gate = std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(topOf(popUp));
    EXPECT_FALSE(gate->continueButton()->isEnabled());
    ASSERT_TRUE(driver.typeText(ui::Query::id("passwordTextField"), "vantor-demo")) << driver.lastError();
    EXPECT_TRUE(gate->continueButton()->isEnabled());
    ASSERT_TRUE(driver.tap(ui::Query::id("continueButton"))) << driver.lastError();
    ASSERT_TRUE(loop().runUntil(
        [&] {
            return !std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(
                topOf(stack->presentedViewController()));
        },
        10))
        << "the gate is passed with the account password";
    pass(1.0);
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(kVTLMShouldShowPasswordToExitModalKey));
    EXPECT_EQ(stack->presentedViewController(), popUp) << "the same pop-up";
    auto notice = std::dynamic_pointer_cast<CatalogChangeViewController>(topOf(popUp));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title(), "Welcome to Vantor Lumeno");
    EXPECT_TRUE(CatalogChangeViewController::hasShownTenantChangeAlert()) << "shown counts from appearing";
    ASSERT_TRUE(driver.tap(ui::Query::text("I Understand"))) << driver.lastError();
    pass(1.0);

    auto chooser = std::dynamic_pointer_cast<ProfileSelectionViewController>(topOf(popUp));
    ASSERT_TRUE(chooser);
    EXPECT_EQ(stack->presentedViewController(), popUp);
    EXPECT_EQ(dismissed, 0);
    const auto routed = routes_->size();
    ASSERT_TRUE(driver.tap(ui::Query::id("familyProfileCard"))) << driver.lastError();
    ASSERT_GT(routes_->size(), routed);
    EXPECT_EQ(routes_->back().guid, "family") << "the Family row, before the chooser goes";
    EXPECT_TRUE(stack->presentedViewController()) << "still dismissing";
    EXPECT_TRUE(stack->isDisplayingFullScreenModal());
    pass(1.0);
    EXPECT_FALSE(stack->presentedViewController());
    EXPECT_FALSE(stack->isDisplayingFullScreenModal());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(kVTLMHasFinishedProfileSelection));
}

// A Family launch in a catalogue without the Family section: passing the gate switches to the adult
// profile, so a later start (a fresh launch profile read from the store) shows no gate.
TEST_F(StartUpChainTest, PassingTheGateSwitchesToTheAdultProfileSoTheNextStartHasNoGate) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setBool(kVTLMHasFinishedProfileSelection, true);
    ProfileManager::setActiveProfile(ProfileType::Kids);
    ProfileManager::setLaunchProfile(ProfileType::Kids);
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    discriminator->setAllowsKidsMode(false);
    discriminator->setAllowsProfiles(true);
    discriminator->setCurrentTenant(VLRegionTenant::Lumeno);
    discriminator->setHomeTenant(VLRegionTenant::Lumeno);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.5);
    auto gate = std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(
        topOf(stack->presentedViewController()));
    ASSERT_TRUE(gate);
    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.typeText(ui::Query::id("passwordTextField"), "vantor-demo")) << driver.lastError();
    ASSERT_TRUE(driver.tap(ui::Query::id("continueButton"))) << driver.lastError();
    // The sign-in is answered in real time; the pop-up then leaves by an animation on the manual clock,
    // so it is gone only once the clock moves.
    const bool signedIn =
        waitForNetwork([&] { return ProfileManager::activeProfile() == ProfileType::Adult; });
    ASSERT_TRUE(signedIn) << "the password is accepted";
    EXPECT_TRUE(stack->presentedViewController()) << "still leaving";
    pass(1.0);
    EXPECT_FALSE(stack->presentedViewController()) << "the chain ends on the content";
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
    EXPECT_FALSE(defaults.boolForKey(kVTLMShouldShowPasswordToExitModalKey));

    // The next start: nothing prepared yet, the launch profile read again from the store.
    VLAppEnvironment::current().startUpGatePrepared = false;
    VLAppEnvironment::current().setLaunchProfile(std::nullopt);
    stack->displayModals();
    pass(1.5);
    EXPECT_EQ(ProfileManager::launchProfile(), ProfileType::Adult);
    EXPECT_FALSE(std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(
        topOf(stack->presentedViewController())))
        << "no gate at the next start";
}

// A failing capability request posts the log-out notice with its code once (the delegate shows the
// error and keeps the sign-in), and the chain asks again until the service answers: the start-up
// screens are not lost for good.
TEST_F(StartUpChainTest, AFailedCapabilityRequestShowsItsCodeOnceAndTheChainRunsWhenTheServiceAnswers) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    discriminator->setAllowsKidsMode(std::nullopt);
    discriminator->setAllowsProfiles(std::nullopt);
    VLCoreDataService::registeredService()->fetchRootMenuChannel()->setItems({});
    server_->setFaultMode(vantor::backend::FaultMode::ServiceError);
    std::vector<fnd::Value> errors;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogOut, nullptr, [&errors](const fnd::Notification& notification) {
            errors.push_back(notification.userInfo.get("error"));
        });
    int dismissed = 0;
    auto dismissals = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMFullScreenModalDismissed, nullptr, [&dismissed](const fnd::Notification&) { ++dismissed; });

    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(0.7);
    ASSERT_TRUE(loop().runUntil([&] { return !errors.empty(); }, 10)) << "no log-out";
    runUntilIdle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.front().isInteger());
    EXPECT_NE(errors.front().intValue(), 0) << "the request's own code";
    EXPECT_FALSE(stack->presentedViewController());
    EXPECT_TRUE(stack->isDisplayingFullScreenModal());
    EXPECT_EQ(dismissed, 0);

    // Still failing at the next attempt: no second notice. The retry is due an interval after the
    // answer, which may come after the last step of the clock; the steps also add up to a little less
    // than the interval. So the clock passes a step more, and the back end must have been asked again.
    const auto asked = [] { return server_->requestCount("GET", "/tsoffice/client/ios/browse"); };
    const double pastTheRetry = VLStackViewController::kInitialLoadRetryInterval + 0.1;
    ASSERT_TRUE(stack->isStartUpRetryScheduled());
    const std::size_t askedBefore = asked();
    pass(pastTheRetry);
    ASSERT_TRUE(waitForNetwork([&] { return asked() > askedBefore && stack->isStartUpRetryScheduled(); }))
        << "no further attempt";
    runUntilIdle();
    EXPECT_EQ(errors.size(), 1u) << "the error is shown once";
    EXPECT_TRUE(stack->isDisplayingFullScreenModal());

    // The service answers: the chain goes on to its end.
    server_->setFaultMode(vantor::backend::FaultMode::None);
    pass(pastTheRetry);
    ASSERT_TRUE(waitForNetwork([&] {
        return !stack->isDisplayingFullScreenModal() || stack->presentedViewController();
    })) << "the chain never ran again";
    EXPECT_EQ(errors.size(), 1u);
}

// A stored sign-in the service no longer knows: the launch's account request is refused, so no home
// tenant is learnt, and the sign-in window asks for a new sign-in over the main window, whose landing
// page (kept in the store) may be in meanwhile. The start-up screens are the account's: the chain waits
// for the new sign-in and decides on its home tenant. The same account of this tenant sees no notice;
// an account of the other tenant sees it once, then the chooser.
struct SignInAgainRow {
    const char* name;
    const char* user;
    bool notice;
};

void PrintTo(const SignInAgainRow& row, std::ostream* out) {
    *out << row.name;
}

class StartUpAfterSignInAgainTest : public StartUpChainTest,
                                    public ::testing::WithParamInterface<SignInAgainRow> {};

TEST_P(StartUpAfterSignInAgainTest, TheChainWaitsForTheNewSignInAndDecidesOnItsHomeTenant) {
    const SignInAgainRow& row = GetParam();
    // An earlier start's sign-in of this account, whose token the service has since forgotten.
    auto& keychain = sec::PasswordStore::shared();
    ASSERT_TRUE(keychain.write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
    apitest::Outcome earlier;
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort())
        ->loginSubscriberWithUserName(row.user, shelltest::kDemoPassword, earlier.completion());
    ASSERT_TRUE(waitForNetwork([&] { return earlier.calls > 0; }));
    ASSERT_FALSE(earlier.error);
    VLHTTPClient::releaseSharedClient();
    ASSERT_TRUE(keychain.write(kVLKeychainService, kVLKeychainDeviceTokenAccount, "a-token-it-forgot"));
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    auto stack = launchToMainWindow();
    ASSERT_TRUE(stack);
    auto app = this->app();
    // The main menu's first request meets the forgotten token: the sign-in is asked for again.
    ASSERT_TRUE(waitForNetwork([&] { return app->loginWindow() != nullptr; })) << harness_->dump();
    pass(1.0);
    ASSERT_EQ(shown(*app), shelltest::Shown::SignIn);
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    ASSERT_TRUE(discriminator);
    EXPECT_EQ(discriminator->homeTenant(), VLRegionTenant::Unknown) << "the account request was refused";
    // What the stored root menu answers: profiles and the Family section are offered.
    discriminator->setAllowsKidsMode(true);
    discriminator->setAllowsProfiles(true);

    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.5);
    EXPECT_FALSE(stack->presentedViewController()) << "no start-up screen before an account signs in";

    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
    pass(2.0);  // the sign-in form fades in
    ASSERT_TRUE(shelltest::tapAndType(driver, "email", row.user));
    ASSERT_TRUE(shelltest::tapAndType(driver, "password", shelltest::kDemoPassword));
    ASSERT_TRUE(driver.tap(ui::Query::id("signIn"))) << driver.lastError();
    ASSERT_TRUE(loop().runUntil([&] { return shown(*app) == shelltest::Shown::Main; }, 10))
        << harness_->dump();
    pass(1.5);
    ASSERT_FALSE(app->loginWindow());
    ASSERT_EQ(app->window()->rootViewController(), stack) << "the kept main window";

    auto popUp = stack->presentedViewController();
    ASSERT_TRUE(popUp) << harness_->dump();
    EXPECT_EQ(CatalogChangeViewController::hasShownTenantChangeAlert(), row.notice);
    if (row.notice) {
        auto notice = std::dynamic_pointer_cast<CatalogChangeViewController>(topOf(popUp));
        ASSERT_TRUE(notice) << harness_->dump();
        EXPECT_EQ(notice->title(), "Welcome to Vantor Lumeno");
        ASSERT_TRUE(driver.tap(ui::Query::text("I Understand"))) << driver.lastError();
        pass(1.0);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<ProfileSelectionViewController>(topOf(popUp))) << harness_->dump();
    EXPECT_EQ(stack->presentedViewController(), popUp) << "one pop-up";
}

INSTANTIATE_TEST_SUITE_P(Accounts, StartUpAfterSignInAgainTest,
                         ::testing::Values(SignInAgainRow{"SameTenant", "demo@example.com", false},
                                           SignInAgainRow{"OtherTenant", "solara@example.com", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using shelltest::DrawerFixture;

class DrawerMenuTest : public DrawerFixture {
  protected:
    // Past the cover and an empty start-up chain.
    std::shared_ptr<VLStackViewController> launchPastStartUp() {
        fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, true);
        CatalogChangeViewController::setHasShownTenantChangeAlert(true);
        auto stack = launchToMenu();
        if (!stack) return nullptr;
        ProfileManager::setLaunchProfile(ProfileType::Adult);
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
        pass(1.0);
        EXPECT_FALSE(stack->isDisplayingFullScreenModal());
        return stack;
    }
};

TEST_F(DrawerMenuTest, OnAPhoneAPanOpensTheDrawerToTheScreenWidthLessFiftyAndATapClosesIt) {
    auto stack = launchPastStartUp();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->leftController(), stack->mainMenu());
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::DrawerZoomingContainerView>(stack->leftContainerView()));
    EXPECT_EQ(stack->slideOffset(), 375.0 - 50.0);
    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.drag(stack->contentContainerView(), {200, 0})) << driver.lastError();
    pass(0.5);
    EXPECT_TRUE(stack->isLeftVisible());
    EXPECT_EQ(stack->contentOffset(), 325.0);
    ASSERT_TRUE(driver.tapAt(app()->window(), {350, 300})) << driver.lastError();
    pass(0.5);
    EXPECT_FALSE(stack->isLeftVisible());
    EXPECT_EQ(stack->contentOffset(), 0.0);

    stack->toggleMainMenu(true);
    pass(0.5);
    EXPECT_TRUE(stack->isLeftVisible()) << "the menu button's toggle";
    stack->toggleMainMenu(true);
    pass(0.5);
    EXPECT_FALSE(stack->isLeftVisible());
}

TEST_F(DrawerMenuTest, OnATabletTheMenuDropsDownUnderTheBarAndATapOutsideItAndTheButtonCloses) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    auto stack = launchPastStartUp();
    ASSERT_TRUE(stack);
    EXPECT_FALSE(stack->isLeftEnabled());
    EXPECT_FALSE(stack->leftController());
    auto button = ui::View::create<VLMainMenuButton>({{0, 0}, {44, 44}});
    int displayed = 0, hidden = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto shownToken = center.addObserver(kVLNotificationMainMenuDisplayed, nullptr,
                                         [&displayed](const fnd::Notification&) { ++displayed; });
    auto hiddenToken = center.addObserver(kVLNotificationMainMenuHidden, nullptr,
                                          [&hidden](const fnd::Notification&) { ++hidden; });
    auto& driver = harness_->driver();
    ASSERT_FALSE(driver.drag(stack->contentContainerView(), {300, 0}) && stack->isLeftVisible());
    pass(0.5);
    EXPECT_FALSE(stack->isLeftVisible()) << "no drawer on a tablet";

    stack->toggleMainMenu(true);
    EXPECT_TRUE(stack->isDropMenuVisible());
    EXPECT_EQ(displayed, 1);
    pass(0.3);
    auto content = stack->contentController();
    auto menuView = stack->mainMenu()->view();
    EXPECT_EQ(menuView->superview(), content->view());
    EXPECT_EQ(menuView->frame().origin.x, 13.0);
    EXPECT_EQ(menuView->frame().size.width, 285.0);
    EXPECT_EQ(menuView->alignmentRectInsets(), (gfx::EdgeInsets{0, 3, 3, 3})) << "the panel's own insets";
    EXPECT_EQ(stack->mainMenu()->tableView()->frame().origin.y, 1.0) << "under the bar's line";
    EXPECT_TRUE(stack->menuTapGestureRecognizer()->isEnabled());
    EXPECT_EQ(button->arrowImage()->alpha(), 1.0);

    ASSERT_TRUE(driver.tapAt(app()->window(), {30, 30})) << driver.lastError();
    pass(0.3);
    EXPECT_TRUE(stack->isDropMenuVisible()) << "the menu button's corner is left to the button";
    ASSERT_TRUE(driver.tapAt(app()->window(), {600, 900})) << driver.lastError();
    pass(0.3);
    EXPECT_FALSE(stack->isDropMenuVisible());
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(menuView->superview());
    EXPECT_FALSE(stack->menuTapGestureRecognizer()->isEnabled());
    EXPECT_TRUE(content->view()->isUserInteractionEnabled());
    EXPECT_EQ(button->arrowImage()->alpha(), 0.0);

    // Escape in a window closes it as that tap does.
    stack->toggleMainMenu(true);
    pass(0.3);
    ASSERT_TRUE(stack->isDropMenuVisible());
    ui::InputRouter input;
    EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
    pass(0.3);
    EXPECT_FALSE(stack->isDropMenuVisible());
    EXPECT_EQ(displayed, 2);
    EXPECT_EQ(hidden, 2);
    EXPECT_FALSE(menuView->superview());
    EXPECT_FALSE(stack->menuTapGestureRecognizer()->isEnabled());
    EXPECT_TRUE(content->view()->isUserInteractionEnabled());
    EXPECT_EQ(button->arrowImage()->alpha(), 0.0);
}

}  // namespace

namespace {

// A wrong password keeps the gate up with the client's text; "OK" empties the field for another try.
TEST_F(StartUpChainTest, AWrongPasswordAtTheGateShowsTheErrorAndEmptiesTheField) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    fnd::UserDefaults::standard().setBool(kVTLMShouldShowPasswordToExitModalKey, true);
    int passed = 0;
    struct Recorder : CatalogChangeKidsModeExitViewControllerDelegate {
        int* count;
        void catalogChangeKidsModeExitViewControllerDidFinish(
            const std::shared_ptr<CatalogChangeKidsModeExitViewController>&) override {
            ++*count;
        }
    };
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.5);
    auto gate = std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(
        topOf(stack->presentedViewController()));
    ASSERT_TRUE(gate);
    auto recorder = std::make_shared<Recorder>();
    recorder->count = &passed;
    gate->setDelegate(recorder);

    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.typeText(ui::Query::id("passwordTextField"), "not-the-password"))
        << driver.lastError();
    ASSERT_TRUE(driver.typeReturn(ui::Query::id("passwordTextField"))) << driver.lastError();
    ASSERT_TRUE(loop().runUntil([] { return ui::AlertRegistry::shared().topAlert() != nullptr; }, 10));
    runUntilIdle();
    auto alert = ui::AlertRegistry::shared().topAlert();
    EXPECT_EQ(alert->alertTitle(), "Error");
    EXPECT_EQ(alert->alertMessage(), "Incorrect Password. Note that passwords are case sensitive.");
    ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
    pass(0.5);
    EXPECT_EQ(gate->passwordTextField()->text(), "");
    EXPECT_FALSE(gate->continueButton()->isEnabled());
    EXPECT_EQ(passed, 0);
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(kVTLMShouldShowPasswordToExitModalKey));
}

}  // namespace

namespace {

// The right password tells the delegate exactly once: presses while the sign-in runs, or after the
// password was accepted, sign in no second time. The gate takes no touches while it signs in.
TEST_F(StartUpChainTest, TheGateSignsInOnceAndTakesNoTouchesWhileSigningIn) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    fnd::UserDefaults::standard().setBool(kVTLMShouldShowPasswordToExitModalKey, true);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    pass(1.5);
    auto gate = std::dynamic_pointer_cast<CatalogChangeKidsModeExitViewController>(
        topOf(stack->presentedViewController()));
    ASSERT_TRUE(gate);
    struct Recorder : CatalogChangeKidsModeExitViewControllerDelegate {
        int count = 0;
        void catalogChangeKidsModeExitViewControllerDidFinish(
            const std::shared_ptr<CatalogChangeKidsModeExitViewController>&) override {
            ++count;
        }
    };
    auto recorder = std::make_shared<Recorder>();
    gate->setDelegate(recorder);

    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.typeText(ui::Query::id("passwordTextField"), "vantor-demo")) << driver.lastError();
    ASSERT_TRUE(driver.tap(ui::Query::id("continueButton"))) << driver.lastError();
    gate->continueButtonPressed();  // a second press in the same turn
    ASSERT_TRUE(loop().runUntil([&] { return !gate->view()->isUserInteractionEnabled(); }, 10))
        << "no touches while signing in";
    EXPECT_EQ(recorder->count, 0);
    ASSERT_TRUE(loop().runUntil([&] { return recorder->count > 0; }, 10)) << "the password is accepted";
    pass(1.0);
    EXPECT_TRUE(gate->view()->isUserInteractionEnabled()) << "touches on again";
    gate->continueButtonPressed();  // after the password was accepted
    // A second sign-in would be a request of the shared client: once none runs, it would have answered.
    ASSERT_TRUE(networkIdle());
    pass(1.0);
    EXPECT_EQ(recorder->count, 1) << "no second sign-in";
    EXPECT_EQ(topOf(stack->presentedViewController()), gate) << "the gate neither pops nor dismisses";
}

}  // namespace

namespace {

// A row chosen from the tablet's drop-down menu replaces the content under it; the menu drops down
// again over the new content and closes as before.
TEST_F(DrawerMenuTest, OnATabletAChosenRowReplacesTheContentAndTheMenuDropsDownAgain) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    auto stack = launchPastStartUp();
    ASSERT_TRUE(stack);
    auto menu = stack->mainMenu();
    stack->toggleMainMenu(true);
    pass(0.3);
    ASSERT_TRUE(stack->isDropMenuVisible());
    // Not held here: the content replaced goes, with the menu still its child.
    const auto* before = stack->contentController().get();
    auto& driver = harness_->driver();
    ASSERT_TRUE(driver.tap(ui::Query::text("Series"))) << driver.lastError();
    pass(1.0);
    EXPECT_EQ(routes_->back().guid, "series");
    auto content = stack->contentController();
    ASSERT_NE(content.get(), before);
    EXPECT_FALSE(stack->isDropMenuVisible());
    EXPECT_TRUE(content->view()->isUserInteractionEnabled());

    stack->toggleMainMenu(true);
    pass(0.3);
    ASSERT_TRUE(stack->isDropMenuVisible());
    EXPECT_EQ(menu->view()->superview(), content->view());
    EXPECT_EQ(menu->parentViewController(), content);
    // Every row in sight, Log Out too: the panel is sized again at each drop.
    const auto rows = static_cast<double>(menu->tableView()->numberOfRowsInSection(0));
    EXPECT_EQ(menu->view()->frame().size.height, 44.0 * rows + 1.0);
    EXPECT_TRUE(stack->menuTapGestureRecognizer()->isEnabled());
    ASSERT_TRUE(driver.tapAt(app()->window(), {600, 900})) << driver.lastError();
    pass(0.3);
    EXPECT_FALSE(stack->isDropMenuVisible());
    EXPECT_FALSE(menu->view()->superview());
    EXPECT_FALSE(menu->parentViewController());
    EXPECT_TRUE(content->view()->isUserInteractionEnabled());
}

// The drawer is the transitioning delegate of the sheets presented over it: a presentation and its
// dismissal run through the one animator that laid the shade, so none is left behind.
TEST_F(DrawerMenuTest, ASheetPresentedAndDismissedThroughTheDrawerLeavesNoShade) {
    auto stack = launchPastStartUp();
    ASSERT_TRUE(stack);
    auto content = stack->contentController();
    ASSERT_TRUE(content);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto sheet = ui::ViewController::create();
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        sheet->setTransitioningDelegate(stack);
        bool presented = false;
        content->presentViewController(sheet, true, [&] { presented = true; });
        pass(0.5);
        ASSERT_TRUE(presented);
        auto presenter = sheet->presentingViewController();
        ASSERT_TRUE(presenter);
        auto shades = [&presenter] {
            return std::count_if(
                presenter->view()->subviews().begin(), presenter->view()->subviews().end(),
                [](const auto& view) { return view->backgroundColor() == gfx::Color::black(); });
        };
        EXPECT_EQ(shades(), 1) << "one shade over the presenting screen";

        bool dismissed = false;
        sheet->dismissViewControllerAnimated(true, [&] { dismissed = true; });
        pass(0.5);
        EXPECT_TRUE(dismissed);
        EXPECT_EQ(shades(), 0) << "the dismissal took the presentation's shade";
    }
}

}  // namespace

namespace {

// A toggle while the content is pushing a screen is ignored on a phone and on a tablet whose menu is
// not shown; once the push has ended the toggle works again.
class DrawerTogglePushTest : public DrawerMenuTest {
  protected:
    void toggleDuringAPush(bool pad) {
        auto stack = launchPastStartUp();
        ASSERT_TRUE(stack);
        auto navigation = std::dynamic_pointer_cast<VLNavigationController>(stack->contentController());
        ASSERT_TRUE(navigation);
        navigation->pushViewController(ui::ViewController::create(), true);
        ASSERT_TRUE(navigation->isPushingViewController());
        stack->toggleMainMenu(false);
        EXPECT_FALSE(stack->isLeftVisible());
        EXPECT_FALSE(stack->isDropMenuVisible());
        pass(1.0);
        ASSERT_FALSE(navigation->isPushingViewController());
        stack->toggleMainMenu(false);
        EXPECT_TRUE(pad ? stack->isDropMenuVisible() : stack->isLeftVisible());
    }
};

TEST_F(DrawerTogglePushTest, OnAPhone) {
    toggleDuringAPush(false);
}

TEST_F(DrawerTogglePushTest, OnATablet) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    toggleDuringAPush(true);
}

}  // namespace
