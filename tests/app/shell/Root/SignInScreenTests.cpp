// The sign-in screen as a person meets it: typed into and tapped through ui::Driver, against the
// in-process back end over TLS. The screen sits in a key window of its own with a recording delegate,
// except for the end-to-end test that launches the application and lands in the main window.
#include <gtest/gtest.h>

#include "API/VLAnalytics.h"
#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Model/VLCoreDataService.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLForgotPasswordViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "SignInTestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLDefaultTextField.h"
#include "Views/VLEmailValidator.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "foundation/UserDefaults.h"
#include "net/Serializers.h"
#include "services/Analytics.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"

namespace {

using namespace shelltest;
using vantor::backend::FaultMode;

// ---- Validation ----

TEST(VLEmailValidatorTest, ValidityTable) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"a@b.se", true},         {"@b.c", true},  // nothing before the first "@"
        {"a@b.", true},                            // nothing after the "."
        {"a@x@b.se", true},                        // the last "@" counts
        {"a.b@se", false},                         // the "." stands before the last "@"
        {"a@b.se@host", false},   {"ab.se", false}, {"", false},
        {"åsa@exämple.se", true},  // letters of any script
        {"x@y", false},
    };
    VLEmailValidator validator;
    for (const auto& c : cases) EXPECT_EQ(validator.validateText(c.text), c.valid) << c.text;
}

TEST_F(SignInScreenTest, TheEmailFieldRefusesWholeEditsWithOtherCharacters) {
    showScreen();
    auto email = screen_->usernameField();
    // Typed one character at a time: the space and "!" are dropped, the rest goes in.
    ASSERT_TRUE(tapAndType(driver_, "email", "a b!c@x.se"));
    EXPECT_EQ(email->text(), "abc@x.se");
    EXPECT_TRUE(email->isValid());

    // A pasted string with one refused character is refused as a whole.
    EXPECT_FALSE(email->replaceRange({0, 0}, "jo hn"));
    EXPECT_EQ(email->text(), "abc@x.se");

    // Letters outside ASCII pass; the caret counts UTF-16 units (a surrogate pair is two).
    email->setSelectedRange({0, 0});
    driver_.typeText(ui::Query::id("email"), "ö");
    EXPECT_EQ(email->text(), "öabc@x.se");
    EXPECT_EQ(email->selectedRange().location, 1u);
    email->replaceRange({1, 0}, "\xF0\x9D\x90\x80");  // U+1D400, an upper-case letter
    EXPECT_EQ(email->text(),
              "ö\xF0\x9D\x90\x80"
              "abc@x.se");
    EXPECT_EQ(email->selectedRange().location, 3u);
    // A symbol outside the allowed set is refused even when it is not ASCII.
    EXPECT_FALSE(email->replaceRange({0, 0}, "€"));
}

TEST_F(SignInScreenTest, SignInIsEnabledByAValidAddressAndAnyPassword) {
    showScreen();
    auto signIn = screen_->signInButton();
    EXPECT_FALSE(signIn->isEnabled());
    // The password first: the address's edits send no editing-changed event, yet the button follows.
    ASSERT_TRUE(tapAndType(driver_, "password", "x"));
    EXPECT_FALSE(signIn->isEnabled());
    ASSERT_TRUE(tapAndType(driver_, "email", "a@b.se"));
    EXPECT_TRUE(signIn->isEnabled());
    ASSERT_TRUE(driver_.typeText(ui::Query::id("email"), "@c"));  // "a@b.se@c": invalid again
    EXPECT_FALSE(signIn->isEnabled());
    ASSERT_TRUE(driver_.clearText(ui::Query::id("email")));
    ASSERT_TRUE(driver_.typeText(ui::Query::id("email"), "a@b.se"));
    EXPECT_TRUE(signIn->isEnabled());

    // Deleting the one password character disables it.
    ASSERT_TRUE(tapToFocus(driver_, "password"));
    ASSERT_TRUE(driver_.clearText(ui::Query::id("password")));
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_EQ(server_->requestCount("POST", kLoginPath), 0u);
}

// The button is right before the password field shows an edit: at the field's own change
// notification, before any editing-changed event, it already follows the new text.
TEST_F(SignInScreenTest, SignInFollowsAPasswordEditBeforeTheFieldChanges) {
    showScreen();
    ASSERT_TRUE(tapAndType(driver_, "email", "a@b.se"));
    std::vector<bool> enabledAtChange;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, screen_->password().get(),
        [&enabledAtChange, signIn = screen_->signInButton()](const fnd::Notification&) {
            enabledAtChange.push_back(signIn->isEnabled());
        });
    ASSERT_TRUE(tapAndType(driver_, "password", "x"));
    ASSERT_TRUE(driver_.clearText(ui::Query::id("password")));
    EXPECT_EQ(enabledAtChange, (std::vector<bool>{true, false}));
    EXPECT_FALSE(screen_->signInButton()->isEnabled());
}

// A field that clears itself when editing begins takes "Sign In" down with its text.
TEST_F(SignInScreenTest, AFieldThatClearsOnBeginEditingDisablesSignIn) {
    showScreen();
    screen_->password()->setClearsOnBeginEditing(true);
    ASSERT_TRUE(tapAndType(driver_, "email", "a@b.se"));
    ASSERT_TRUE(tapAndType(driver_, "password", "secret"));
    ASSERT_TRUE(screen_->signInButton()->isEnabled());
    ASSERT_TRUE(tapToFocus(driver_, "email"));
    EXPECT_TRUE(screen_->signInButton()->isEnabled());
    ASSERT_TRUE(tapToFocus(driver_, "password"));
    EXPECT_EQ(screen_->password()->text(), "");
    EXPECT_FALSE(screen_->signInButton()->isEnabled());
}

TEST_F(SignInScreenTest, ReturnMovesToThePasswordAndSignsInOnlyWhenBothAreValid) {
    showScreen();
    ASSERT_TRUE(tapAndType(driver_, "email", "no-at-sign.se"));
    ASSERT_TRUE(driver_.typeReturn(ui::Query::id("email")));
    EXPECT_TRUE(screen_->password()->isFirstResponder());
    ASSERT_TRUE(driver_.typeText(ui::Query::id("password"), "secret"));
    ASSERT_TRUE(driver_.typeReturn(ui::Query::id("password")));
    pass(0.5);
    EXPECT_TRUE(screen_->password()->isFirstResponder()) << "the keyboard stays";
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(screen_->activityIndicator()->isAnimating());
    EXPECT_EQ(server_->requestCount("POST", kLoginPath), 0u);
}

// ---- Layout ----

// The logo starts at its idiom's distance from the top, then rises; the diagnostic labels never show.
TEST_F(SignInScreenTest, TheLogoRisesToItsPlaceByDeviceAndTheFormFadesIn) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        double initial;
        double final;
    } cases[] = {
        {"phone 568", fnd::ScreenEnvironment::phone320x568(), 208, 568.0 / 2 - 200},
        {"phone 667", fnd::ScreenEnvironment::phone375x667(), 200, 667.0 / 2 - 200},
        {"pad portrait", fnd::ScreenEnvironment::pad768x1024(), 450, 220},
        {"pad landscape", fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft), 322,
         220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(c.screen);
        auto screen = ui::ViewController::create<VLLoginViewController>();
        screen->view();
        EXPECT_EQ(screen->topLayoutConstraint()->constant(), c.initial);
        EXPECT_EQ(screen->usernameField()->alpha(), 0);
        EXPECT_TRUE(screen->blurredBackground()->isHidden());

        screen_ = screen;
        window_ = ui::Window::create(screenBounds());
        window_->setRootViewController(ui::NavigationController::create<VLNavigationController>(screen));
        window_->makeKeyAndVisible();
        pass(0.5);
        EXPECT_EQ(screen->usernameField()->alpha(), 0) << "the form waits for the logo";
        pass(1.5);
        EXPECT_EQ(screen->topLayoutConstraint()->constant(), c.final);
        EXPECT_EQ(screen->usernameField()->alpha(), 1);
        EXPECT_FALSE(screen->blurredBackground()->isHidden());
        EXPECT_TRUE(screen->navigationController()->isNavigationBarHidden());
        EXPECT_TRUE(driver_.exists(ui::Query::text("Please sign in.")));
        EXPECT_TRUE(driver_.exists(ui::Query::text("Forgot your password?")));
        for (const char* diagnostic : {"versionLabel", "serverLabel", "chromecastAppIDLabel"})
            EXPECT_FALSE(driver_.exists(ui::Query::id(diagnostic))) << diagnostic;
        window_.reset();
        screen_.reset();
    }
}

// Texts, the buttons' first state and the orientations by idiom.
TEST_F(SignInScreenTest, TextsButtonsAndOrientationsByIdiom) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        bool autorotates;
        ui::InterfaceOrientationMask mask;
    } cases[] = {
        {"phone", fnd::ScreenEnvironment::phone375x667(), false, ui::InterfaceOrientationMask::Portrait},
        {"pad", fnd::ScreenEnvironment::pad768x1024(), true, ui::InterfaceOrientationMask::All},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Device::current().setScreen(c.screen);
        auto screen = ui::ViewController::create<VLLoginViewController>();
        screen->view();
        EXPECT_EQ(screen->shouldAutorotate(), c.autorotates);
        EXPECT_EQ(screen->supportedInterfaceOrientations(), c.mask);
        if (c.autorotates) {
            EXPECT_EQ(static_cast<unsigned>(screen->supportedInterfaceOrientations()), 30u);
            EXPECT_EQ(screen->preferredInterfaceOrientationForPresentation(),
                      fnd::InterfaceOrientation::LandscapeRight);
        }
        EXPECT_EQ(screen->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
        EXPECT_EQ(screen->usernameField()->placeholder(), "Email");
        EXPECT_EQ(screen->password()->placeholder(), "Password");
        EXPECT_EQ(screen->signInButton()->titleForState(ui::ControlState::Normal), "Sign In");
        EXPECT_EQ(screen->forgotPasswordButton()->titleForState(ui::ControlState::Normal),
                  "Forgot your password?");
        EXPECT_EQ(screen->forgotPasswordButton()->titleColorForState(ui::ControlState::Normal),
                  LumenoTheme::defaultTintColor());
        EXPECT_FALSE(screen->signInButton()->isEnabled());
        EXPECT_TRUE(screen->forgotPasswordButton()->isEnabled());
        EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
        EXPECT_EQ(screen->theme(), AdultModeTheme::singleton());
        for (const auto& label :
             {screen->versionLabel(), screen->serverLabel(), screen->chromecastAppIDLabel()}) {
            EXPECT_TRUE(label->isHidden());
            EXPECT_TRUE(label->text().empty());
        }
    }
}

// ---- Keyboard ----

TEST_F(SignInScreenTest, TheKeyboardMovesTheFormExceptWhileForgotPasswordIsOpen) {
    showScreen();
    auto scroll = screen_->scrollView();
    EXPECT_EQ(screen_->topLayoutConstraint()->constant(), 667.0 / 2 - 200);

    // A tap focuses the field and the keyboard slides in.
    ASSERT_TRUE(tapToFocus(driver_, "email"));
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    ASSERT_TRUE(driver_.typeText(ui::Query::id("email"), "a"));
    pass(1.0);
    const double keyboardHeight = ui::Keyboard::shownFrame().size.height;
    EXPECT_EQ(scroll->contentInset().bottom, keyboardHeight);
    EXPECT_EQ(scroll->scrollIndicatorInsets().bottom, keyboardHeight);
    EXPECT_TRUE(scroll->isScrollEnabled());
    // The sign-in button (and 10 points below it) is in sight above the keyboard.
    const gfx::Rect button =
        scroll->convertRectFromView(screen_->signInButton()->frame(), screen_->signInButton()->superview());
    EXPECT_LE(button.maxY() + 10,
              scroll->contentOffset().y + scroll->bounds().size.height - keyboardHeight + 0.5);

    // A tap on the form ends editing; the keyboard goes and the form drops back.
    ASSERT_TRUE(driver_.tap(std::shared_ptr<ui::View>(screen_->logoView())));
    pass(1.0);
    EXPECT_FALSE(screen_->usernameField()->isFirstResponder());
    EXPECT_EQ(scroll->contentInset().bottom, 0);
    EXPECT_FALSE(scroll->isScrollEnabled());
    EXPECT_FALSE(screen_->tapGestureRecognizer()->isEnabled());

    // With the forgot-password screen open the form does not follow the keyboard.
    ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPassword")));
    pass(1.0);
    ASSERT_TRUE(screen_->forgotPasswordViewController());
    ui::Keyboard::postNotification(ui::kKeyboardWillShowNotification, ui::Keyboard::hiddenFrame(),
                                   ui::Keyboard::shownFrame());
    pass(0.5);
    EXPECT_EQ(scroll->contentInset().bottom, 0);
    EXPECT_FALSE(scroll->isScrollEnabled());
}

// Opening forgot password while typing: the keyboard's going is ignored, so the screen drops the
// form back itself.
TEST_F(SignInScreenTest, ForgotPasswordWhileTypingDropsTheFormBack) {
    showScreen();
    auto scroll = screen_->scrollView();
    ASSERT_TRUE(tapAndType(driver_, "email", "a"));
    pass(1.0);
    ASSERT_GT(scroll->contentInset().bottom, 0);
    ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPassword")));
    pass(1.0);
    ASSERT_TRUE(screen_->forgotPasswordViewController());
    EXPECT_FALSE(screen_->respondToKeyboardNotification());
    EXPECT_FALSE(screen_->usernameField()->isFirstResponder());
    EXPECT_EQ(scroll->contentInset(), (gfx::EdgeInsets{screen_->topLayoutGuide()->length(), 0, 0, 0}));
    EXPECT_EQ(scroll->scrollIndicatorInsets().bottom, 0);
    EXPECT_FALSE(scroll->isScrollEnabled());
}

// ---- Sign-in ----

TEST_F(SignInScreenTest, SignInSendsTheBasicHeaderAndDeviceBodyAndTellsTheDelegate) {
    std::vector<std::string> posted;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogIn, nullptr, [&posted](const fnd::Notification& n) { posted.push_back(n.name); });
    fnd::UserDefaults::standard().setBool("VTLMHasFinishedProfileSelection", true);
    ProfileManager::setActiveProfile(ProfileType::Kids);
    showScreen();
    typeCredentials(kDemoUser, kDemoPassword);
    // Looked at in the tap's own turn: settling could already take the back end's answer.
    driver_.setSettlesAfterActions(false);
    ASSERT_TRUE(driver_.tap(ui::Query::id("signIn"))) << driver_.lastError();
    EXPECT_TRUE(screen_->activityIndicator()->isAnimating());
    EXPECT_FALSE(screen_->signInButton()->isEnabled());
    EXPECT_FALSE(screen_->forgotPasswordButton()->isEnabled());
    driver_.setSettlesAfterActions(true);
    EXPECT_EQ(fnd::UserDefaults::standard().boolForKey("VTLMHasFinishedProfileSelection"), false);

    ASSERT_TRUE(waitFor([&] { return delegate_->completions > 0; }));
    EXPECT_EQ(delegate_->completions, 1);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::None);
    EXPECT_FALSE(screen_->activityIndicator()->isAnimating());
    EXPECT_FALSE(screen_->signInButton()->isEnabled()) << "the buttons stay disabled";
    EXPECT_FALSE(alertShown()) << alertTitle();

    auto login = server_->requests();
    auto sent = std::find_if(login.begin(), login.end(), [](const auto& r) { return r.path == kLoginPath; });
    ASSERT_NE(sent, login.end());
    EXPECT_EQ(sent->status, 200);
    EXPECT_EQ(sent->header("Authorization").value_or("").rfind("Basic ", 0), 0u);
    EXPECT_NE(sent->body.find("<deviceId>" + std::string(kDeviceId) + "</deviceId>"), std::string::npos);
    EXPECT_TRUE(server_->isValidToken(apitest::keychainItem(kVLKeychainDeviceTokenAccount).value_or("")));
    EXPECT_EQ(apitest::keychainItem(kVLKeychainUserNameAccount), kDemoUser);
}

// The home-tenant step cannot stop a sign-in: a failing account request completes it as an answer
// does, with the one session-starting success event.
TEST_F(SignInScreenTest, TheAccountRequestCompletesTheSignInWhetherItAnswersOrFails) {
    for (const bool accountFails : {false, true}) {
        SCOPED_TRACE(accountFails ? "account fails" : "account answers");
        auto analytics = svc::Analytics::sharedInstance();
        analytics->resetForTesting();
        VLAnalyticsSetupClient(*analytics);
        svc::AnalyticsRecorder recorder(analytics);
        auto discriminator =
            VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", "VTLM"}}));
        ASSERT_EQ(discriminator->homeTenant(), VLRegionTenant::Unknown);
        // Signed in, the account request comes next: break the back end's replies in between.
        auto token = fnd::NotificationCenter::defaultCenter().addObserver(
            kVLNotificationLogIn, nullptr, [accountFails](const fnd::Notification&) {
                if (accountFails) server_->setFaultMode(FaultMode::MalformedXml);
            });
        delegate_ = std::make_shared<RecordingLoginDelegate>();
        showScreen();
        typeCredentials(kDemoUser, kDemoPassword);
        ASSERT_TRUE(driver_.tap(ui::Query::id("signIn")));
        ASSERT_TRUE(waitFor([&] { return delegate_->completions > 0; }));
        EXPECT_EQ(delegate_->completions, 1);
        EXPECT_FALSE(alertShown()) << alertTitle();
        EXPECT_EQ(server_->requestCount("GET", "/tsoffice/client/account") > 0, true);
        EXPECT_EQ(discriminator->homeTenant() == VLRegionTenant::Unknown, accountFails);

        analytics->dispatch();
        std::vector<std::string> signIn;
        for (const auto& hit : recorder.hits())
            if (hit.field("&ec") == "SignIn")
                signIn.push_back(hit.field("&ea") + (hit.field("&sc") == "start" ? " (new session)" : ""));
        EXPECT_EQ(signIn, (std::vector<std::string>{"SignIn_Success (new session)"}));

        server_->setFaultMode(FaultMode::None);
        analytics->resetForTesting();
        VLAppEnvironment::current().setDiscriminator(nullptr);
        window_.reset();
        screen_.reset();
        pass(0.2);
    }
}

TEST_F(SignInScreenTest, AWrongPasswordShowsTheRefusalTextAndKeepsTheFieldsAndTheStore) {
    showScreen();
    auto store = VLCoreDataService::registeredService();
    typeCredentials(kDemoUser, "Vantor-Demo");
    ASSERT_TRUE(driver_.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));

    EXPECT_EQ(alertTitle(), "Error");
    EXPECT_EQ(topAlertMessage(), kWrongPasswordText);
    EXPECT_EQ(ui::AlertRegistry::shared().topAlert()->alertKind(), "AlertController");
    EXPECT_EQ(screen_->usernameField()->text(), kDemoUser);
    EXPECT_EQ(screen_->password()->text(), "Vantor-Demo");
    EXPECT_TRUE(screen_->signInButton()->isEnabled());
    EXPECT_TRUE(screen_->forgotPasswordButton()->isEnabled());
    EXPECT_FALSE(screen_->activityIndicator()->isAnimating());
    EXPECT_EQ(delegate_->completions, 0);
    EXPECT_EQ(VLCoreDataService::registeredService(), store) << "a failed sign-in keeps the store";

    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    pass(0.5);
    EXPECT_FALSE(alertShown());
    // Correcting the password signs in with the kept address.
    ASSERT_TRUE(tapToFocus(driver_, "password"));
    ASSERT_TRUE(driver_.clearText(ui::Query::id("password")));
    ASSERT_TRUE(driver_.typeText(ui::Query::id("password"), kDemoPassword));
    ASSERT_TRUE(driver_.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(waitFor([&] { return delegate_->completions > 0; }));
    EXPECT_NE(VLCoreDataService::registeredService(), store) << "a good sign-in starts a new store";
}

TEST_F(SignInScreenTest, FailureTextsByCause) {
    struct Case {
        const char* name;
        FaultMode fault;
        bool hostless;
        net::ReachabilityStatus reachability;
        const char* message;
    } cases[] = {
        {"geo-blocked (403)", FaultMode::GeoBlock, false, net::ReachabilityStatus::ReachableViaWiFi,
         kGenericText},
        {"offline", FaultMode::None, true, net::ReachabilityStatus::NotReachable, kOfflineText},
        {"no back end", FaultMode::None, true, net::ReachabilityStatus::ReachableViaWiFi, kGenericText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setFaultMode(c.fault);
        if (c.hostless) VLHTTPClient::initSharedClientWithHost(std::nullopt);
        showScreen();
        net::ReachabilityManager::shared().setStatusForTesting(c.reachability);
        typeCredentials(kDemoUser, kDemoPassword);
        ASSERT_TRUE(driver_.tap(ui::Query::id("signIn")));
        ASSERT_TRUE(waitFor([&] { return alertShown(); }));
        EXPECT_EQ(alertTitle(), "Error");
        EXPECT_EQ(topAlertMessage(), c.message);
        EXPECT_TRUE(screen_->signInButton()->isEnabled());
        EXPECT_TRUE(screen_->forgotPasswordButton()->isEnabled());
        ASSERT_TRUE(driver_.tapAlertButton("OK"));
        pass(0.5);

        server_->setFaultMode(FaultMode::None);
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        window_.reset();
        screen_.reset();
        pass(0.2);
    }
    EXPECT_EQ(delegate_->completions, 0);
}

// With nobody to hand over to, a signed-in reply is no sign-in: the failure alert, the form again.
TEST_F(SignInScreenTest, WithoutADelegateTheReplyIsHandledAsAFailure) {
    showScreen();
    screen_->setDelegate(nullptr);
    auto store = VLCoreDataService::registeredService();
    typeCredentials(kDemoUser, kDemoPassword);
    ASSERT_TRUE(driver_.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));
    EXPECT_EQ(alertTitle(), "Error");
    EXPECT_EQ(topAlertMessage(), kGenericText);
    EXPECT_TRUE(screen_->signInButton()->isEnabled());
    EXPECT_EQ(VLCoreDataService::registeredService(), store);
}

// The debug screen's end closes whatever the sign-in screen presents.
TEST_F(SignInScreenTest, ConfigurationDidFinishDismissesWhatIsPresented) {
    showScreen();
    screen_->presentViewController(ui::ViewController::create<ui::ViewController>(), false);
    pass(0.2);
    ASSERT_TRUE(screen_->presentedViewController());
    screen_->configurationDidFinish();
    pass(1.0);
    EXPECT_FALSE(screen_->presentedViewController());
    screen_->configurationDidFinish();  // nothing presented: nothing happens
    pass(0.2);
    EXPECT_TRUE(window_->isKeyWindow());
}

// The whole road: the application routes to the sign-in window, the form is filled and the main
// window comes in with its drawer container.
TEST_F(SignInScreenTest, SigningInFromTheSignInWindowLandsInTheMainWindow) {
    auto app = launchToTheSignInWindow();
    ASSERT_EQ(shown(*app), Shown::SignIn) << harness_->dump();

    svc::AnalyticsRecorder recorder;
    auto& driver = harness_->driver();
    // A wrong password first: the alert, and the window stays.
    ASSERT_TRUE(tapAndType(driver, "email", kDemoUser));
    ASSERT_TRUE(tapAndType(driver, "password", "wrong"));
    ASSERT_TRUE(driver.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));
    EXPECT_EQ(topAlertMessage(), kWrongPasswordText);
    ASSERT_TRUE(driver.tapAlertButton("OK"));
    pass(0.5);
    EXPECT_EQ(shown(*app), Shown::SignIn);

    ASSERT_TRUE(tapToFocus(driver, "password"));
    ASSERT_TRUE(driver.clearText(ui::Query::id("password")));
    ASSERT_TRUE(driver.typeText(ui::Query::id("password"), kDemoPassword));
    ASSERT_TRUE(driver.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(loop().runUntil([&] { return shown(*app) == Shown::Main; }, 10)) << harness_->dump();
    pass(1.0);
    EXPECT_EQ(shown(*app), Shown::Main);
    EXPECT_FALSE(app->loginWindow()) << "the sign-in window is released";
    EXPECT_TRUE(apitest::keychainItem(kVLKeychainDeviceTokenAccount));

    // One failure event, then one success event that starts a new session.
    svc::Analytics::sharedInstance()->dispatch();
    std::vector<std::string> signInEvents;
    for (const auto& hit : recorder.hits()) {
        if (hit.field("&ec") != "SignIn" || hit.field("&ea") == "SignIn_RegionChange") continue;
        signInEvents.push_back(hit.field("&ea") + (hit.field("&sc") == "start" ? " (new session)" : ""));
    }
    EXPECT_EQ(signInEvents, (std::vector<std::string>{"SignIn_Failure", "SignIn_Success (new session)"}));
}

}  // namespace
