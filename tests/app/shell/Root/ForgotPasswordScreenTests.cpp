// The forgot-password screen, opened from the sign-in screen as a person would, against the in-process
// back end over TLS: the prefill, each outcome's alert, and the tablet pop-up that a running request
// keeps open, closed by a tap on its backdrop or by Escape in a window.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Model/ProfileManager.h"
#include "Root/VLForgotPasswordViewController.h"
#include "SignInTestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/PopUpPresentationController.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLDefaultTextField.h"
#include "app/parts/GoogleCast/CastScannerTestSupport.h"
#include "app/views/Views/PopUpTestSupport.h"
#include "net/Serializers.h"
#include "services/Analytics.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/InputRouter.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/VisualEffectView.h"

namespace {

using namespace shelltest;

constexpr const char* kSentMessage = "Follow the instructions in the email to reset your password.";
constexpr const char* kRefusedText = "There was an error resetting your password, please try again.";

class ForgotPasswordTest : public SignInScreenTest {
  protected:
    // From the sign-in screen with `email` typed (nothing typed when empty).
    std::shared_ptr<VLForgotPasswordViewController> open(const std::string& email) {
        showScreen();
        if (!email.empty()) {
            EXPECT_TRUE(tapAndType(driver_, "email", email));
        }
        EXPECT_TRUE(driver_.tap(ui::Query::id("forgotPassword"))) << driver_.lastError();
        pass(1.0);
        auto forgot = screen_->forgotPasswordViewController();
        EXPECT_TRUE(forgot);
        return forgot;
    }
    std::shared_ptr<ui::BarButtonItem> cancelItem(VLForgotPasswordViewController& forgot) {
        return forgot.navigationItem()->leftBarButtonItem();
    }
};

TEST_F(ForgotPasswordTest, OpensWithTheTypedAddressOnlyWhenItIsValid) {
    struct Case {
        const char* typed;
        const char* prefill;
        bool submitEnabled;
    } cases[] = {
        {"a@b.se", "a@b.se", true},
        {"a@b", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto forgot = open(c.typed);
        ASSERT_TRUE(forgot);
        EXPECT_EQ(forgot->getFilledEmail(), c.prefill);
        EXPECT_EQ(forgot->resetButton()->isEnabled(), c.submitEnabled);
        EXPECT_EQ(forgot->navigationItem()->title(), "Forgot Password");
        ASSERT_TRUE(cancelItem(*forgot));
        EXPECT_EQ(cancelItem(*forgot)->title(), "Cancel");
        EXPECT_TRUE(driver_.exists(
            ui::Query::text("Enter your email address to receive password reset instructions.")));
        EXPECT_FALSE(forgot->navigationController()->isNavigationBarHidden());

        // Typing a valid address enables "Submit"; Return with an invalid one does nothing.
        ASSERT_TRUE(tapToFocus(driver_, "forgotPasswordEmail"));
        ASSERT_TRUE(driver_.clearText(ui::Query::id("forgotPasswordEmail")));
        ASSERT_TRUE(driver_.typeText(ui::Query::id("forgotPasswordEmail"), "x@y"));
        EXPECT_FALSE(forgot->resetButton()->isEnabled());
        ASSERT_TRUE(driver_.typeReturn(ui::Query::id("forgotPasswordEmail")));
        EXPECT_EQ(forgot->loadingStatus(), MTLoadingStatus::Initial);
        ASSERT_TRUE(driver_.typeText(ui::Query::id("forgotPasswordEmail"), ".se"));
        EXPECT_TRUE(forgot->resetButton()->isEnabled());

        // "Cancel" closes it and leaves the sign-in form as it was.
        ASSERT_TRUE(driver_.tap(ui::Query::text("Cancel"))) << driver_.lastError();
        pass(1.0);
        EXPECT_FALSE(screen_->forgotPasswordViewController());
        EXPECT_FALSE(screen_->presentedViewController());
        EXPECT_EQ(screen_->usernameField()->text(), c.typed);
        EXPECT_TRUE(screen_->respondToKeyboardNotification());
        window_.reset();
        screen_.reset();
        pass(0.2);
    }
    EXPECT_EQ(server_->requestCount("POST", kForgotPath), 0u);
}

TEST_F(ForgotPasswordTest, EachOutcomeShowsItsAlert) {
    struct Case {
        const char* name;
        const char* email;
        FaultMode fault;
        bool timesOut;
        bool offline;
        const char* title;
        const char* message;
        bool sent;
    } cases[] = {
        {"sent", kDemoUser, FaultMode::None, false, false, "Email Sent", kSentMessage, true},
        {"refused with the back end's message", "@example.se", FaultMode::None, false, false, "",
         "Please enter a valid e-mail address.", false},
        {"refused without a message", kDemoUser, FaultMode::ServiceError, false, false, "", kRefusedText,
         false},
        {"timed out", kDemoUser, FaultMode::None, true, false, "Error", kGenericText, false},
        {"offline", kDemoUser, FaultMode::None, false, true, "Error", kOfflineText, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clearRequests();
        auto forgot = open(c.email);
        ASSERT_TRUE(forgot);
        ASSERT_TRUE(forgot->resetButton()->isEnabled());
        server_->setFaultMode(c.fault);
        if (c.timesOut) {
            server_->setReplyDelay(std::chrono::milliseconds(3000));
            VLHTTPClient::sharedClient()->requestSerializer()->setTimeoutInterval(0.3);
        } else {
            // The reply is held until the waiting screen has been looked at.
            server_->setReplyDelay(std::chrono::minutes(1));
        }
        if (c.offline) {
            VLHTTPClient::initSharedClientWithHost(std::nullopt);
            net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::NotReachable);
        }

        ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPasswordSubmit")));
        if (!c.offline) {  // without a host the request fails before the tap has settled
            EXPECT_EQ(forgot->loadingStatus(), MTLoadingStatus::Loading);
            EXPECT_FALSE(forgot->ableToDismiss());
            EXPECT_FALSE(forgot->resetButton()->isEnabled());
            EXPECT_FALSE(cancelItem(*forgot)->isEnabled());
        }
        if (!c.timesOut) server_->setReplyDelay(std::chrono::milliseconds(0));

        ASSERT_TRUE(waitFor([&] { return alertShown(); }));
        EXPECT_EQ(alertTitle(), c.title);
        EXPECT_EQ(topAlertMessage(), c.message);
        EXPECT_EQ(ui::AlertRegistry::shared().topAlert()->alertKind(), "AlertView");
        EXPECT_EQ(forgot->loadingStatus(), MTLoadingStatus::Loaded);
        EXPECT_TRUE(forgot->ableToDismiss());
        EXPECT_TRUE(cancelItem(*forgot)->isEnabled());
        EXPECT_EQ(forgot->resetButton()->isEnabled(), !c.sent) << "after \"Email Sent\" it stays disabled";
        EXPECT_EQ(forgot->getFilledEmail(), c.email) << "a failure keeps the address";
        if (!c.offline && !c.timesOut) {
            auto sent = server_->lastRequest();
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->path, kForgotPath);
            EXPECT_EQ(sent->param("userId"), c.email);
        }

        ASSERT_TRUE(driver_.tapAlertButton("OK"));
        pass(1.0);
        if (c.sent) {
            // Only dismissing the confirmation ends the screen; the address comes back to the form.
            EXPECT_FALSE(screen_->forgotPasswordViewController());
            EXPECT_FALSE(screen_->presentedViewController());
            EXPECT_EQ(screen_->usernameField()->text(), c.email);
        } else {
            EXPECT_EQ(screen_->forgotPasswordViewController(), forgot) << "a failure leaves the screen open";
            EXPECT_TRUE(forgot->resetButton()->isEnabled());
        }

        server_->setFaultMode(FaultMode::None);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        window_.reset();
        screen_.reset();
        pass(0.2);
    }
}

// Styled as a modal form of the adult theme, whatever profile is active.
TEST_F(ForgotPasswordTest, StyledAsAModalFormOfItsTheme) {
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto forgot = open(kDemoUser);
    ASSERT_TRUE(forgot);
    auto theme = AdultModeTheme::singleton();
    EXPECT_EQ(forgot->theme(), theme) << "the sign-in screen hands over its own theme";
    auto bar = forgot->navigationController()->navigationBar();
    EXPECT_FALSE(bar->isTranslucent());
    EXPECT_EQ(bar->barStyle(), ui::BarStyle::Default);
    EXPECT_EQ(bar->tintColor(), LumenoTheme::dezodiBlueColor());

    auto directions = forgot->directionsLabel();
    EXPECT_EQ(directions->font().pointSize(), 14);
    EXPECT_EQ(directions->textColor(), theme->colorForThemeTextColor(ThemeTextColor::Primary));
    auto probeButton = ui::View::create<ui::Button>();
    theme->applyToButton(*probeButton, ThemeButtonType::Primary);
    EXPECT_EQ(forgot->resetButton()->titleColorForState(ui::ControlState::Normal),
              probeButton->titleColorForState(ui::ControlState::Normal));
    EXPECT_EQ(forgot->resetButton()->titleForState(ui::ControlState::Normal), "Submit");
    auto probeView = ui::View::create<ui::View>();
    theme->applyToView(*probeView, ThemeViewType::Default);
    EXPECT_EQ(forgot->backgroundView()->backgroundColor(), probeView->backgroundColor());
    EXPECT_EQ(forgot->emailField()->placeholder(), "Email");
    EXPECT_EQ(forgot->emailField()->returnKeyType(), ui::ReturnKeyType::Done);
    EXPECT_FALSE(forgot->scrollView()->isScrollEnabled());
    EXPECT_FALSE(forgot->showLogoInTitle());
    ProfileManager::setActiveProfile(ProfileType::None);
}

// A tap on the form ends editing; taps on the field and on "Submit" stay theirs.
TEST_F(ForgotPasswordTest, ATapOnTheFormEndsEditingButNotOnTheFieldOrSubmit) {
    auto forgot = open("");
    ASSERT_TRUE(forgot);
    auto field = forgot->emailField();
    EXPECT_FALSE(forgot->tapRecognizer()->isEnabled());
    ASSERT_TRUE(tapAndType(driver_, "forgotPasswordEmail", "a@b.se"));
    EXPECT_TRUE(forgot->tapRecognizer()->isEnabled());

    ASSERT_TRUE(driver_.tap(std::shared_ptr<ui::View>(forgot->directionsLabel())));
    pass(0.5);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(forgot->tapRecognizer()->isEnabled());

    // While editing, a tap on the field keeps it and a tap on "Submit" submits.
    ASSERT_TRUE(tapToFocus(driver_, "forgotPasswordEmail"));
    ASSERT_TRUE(tapToFocus(driver_, "forgotPasswordEmail"));
    ASSERT_TRUE(forgot->tapRecognizer()->isEnabled());
    // Looked at in the tap's own turn: settling could already take the back end's answer.
    driver_.setSettlesAfterActions(false);
    ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPasswordSubmit")));
    EXPECT_EQ(forgot->loadingStatus(), MTLoadingStatus::Loading);
    driver_.setSettlesAfterActions(true);
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));
    EXPECT_EQ(server_->requestCount("POST", kForgotPath), 1u);
}

// The address sent comes back to the sign-in form, and "Sign In" follows it there at once.
TEST_F(ForgotPasswordTest, TheSentAddressComesBackAndSignInFollowsIt) {
    showScreen();
    ASSERT_TRUE(tapAndType(driver_, "password", "secret"));
    ASSERT_TRUE(tapAndType(driver_, "email", "john"));
    ASSERT_FALSE(screen_->signInButton()->isEnabled());
    ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPassword")));
    pass(1.0);
    auto forgot = screen_->forgotPasswordViewController();
    ASSERT_TRUE(forgot);
    EXPECT_EQ(forgot->getFilledEmail(), "") << "an invalid address is not carried over";
    ASSERT_TRUE(tapAndType(driver_, "forgotPasswordEmail", kDemoUser));
    ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPasswordSubmit")));
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));
    ASSERT_EQ(alertTitle(), "Email Sent");
    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    pass(1.0);
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_EQ(screen_->usernameField()->text(), kDemoUser);
    EXPECT_TRUE(screen_->usernameField()->isValid());
    EXPECT_TRUE(screen_->signInButton()->isEnabled()) << "a valid address and a password";
}

// Opening the screen and submitting it each send one usage event, neither starting a session.
TEST_F(ForgotPasswordTest, OpeningAndSubmittingAreCounted) {
    auto analytics = svc::Analytics::sharedInstance();
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder recorder(analytics);
    auto events = [&] {
        analytics->dispatch();
        std::vector<std::string> sent;
        for (const auto& hit : recorder.hits()) {
            if (hit.field("&t") != "event") continue;
            sent.push_back(hit.field("&ec") + "/" + hit.field("&ea") +
                           (hit.field("&sc") == "start" ? " (new session)" : ""));
        }
        recorder.clear();
        return sent;
    };

    auto forgot = open(kDemoUser);
    ASSERT_TRUE(forgot);
    EXPECT_EQ(events(), (std::vector<std::string>{"SignIn/SignIn_ForgotPassword"}));
    ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPasswordSubmit")));
    EXPECT_EQ(events(), (std::vector<std::string>{"SignIn/SignIn_ForgotPassword_Submission"}));
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));
    EXPECT_EQ(alertTitle(), "Email Sent");
    EXPECT_TRUE(events().empty()) << "the reply sends nothing";
    analytics->resetForTesting();
}

// On a tablet the screen is a pop-up over a blurred backdrop. A tap on the backdrop closes it, except
// while its request runs; meanwhile the keyboard does not move the sign-in form beneath.
TEST_F(ForgotPasswordTest, TheTabletPopUpStaysWhileItsRequestRuns) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    auto forgot = open(kDemoUser);
    ASSERT_TRUE(forgot);
    auto popUp = std::dynamic_pointer_cast<PopUpPresentationController>(
        screen_->popupSimpleTransitioningDelegate()->presentationController());
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->dismissDelegate(), screen_);
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::VisualEffectView>(popUp->obscuringView())) << "a blur";
    auto navigation = forgot->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->transitioningDelegate(), screen_->popupSimpleTransitioningDelegate());
    EXPECT_EQ(navigation->delegate(), popUp);
    EXPECT_EQ(navigation->view()->frame().size.height,
              VLForgotPasswordViewController::kPreferredContentSize.height);
    EXPECT_TRUE(screen_->view()->window()) << "the sign-in form stays beneath";

    // The keyboard of the pop-up's field leaves the form where it is.
    ASSERT_TRUE(tapAndType(driver_, "forgotPasswordEmail", "m"));
    pass(1.0);
    EXPECT_EQ(screen_->scrollView()->contentInset().bottom, 0);
    ASSERT_TRUE(driver_.clearText(ui::Query::id("forgotPasswordEmail")));
    ASSERT_TRUE(driver_.typeText(ui::Query::id("forgotPasswordEmail"), "@example.se"));
    // The reply is held until the backdrop has been tapped: the request runs meanwhile however long the
    // tap and its settling take on a loaded machine.
    server_->setReplyDelay(std::chrono::seconds(120));
    ASSERT_TRUE(driver_.typeReturn(ui::Query::id("forgotPasswordEmail")));  // submits

    const gfx::Point corner{10, 10};
    ASSERT_EQ(forgot->loadingStatus(), MTLoadingStatus::Loading);
    ASSERT_TRUE(driver_.tapAt(window_, corner)) << driver_.lastError();
    pass(1.0);
    EXPECT_EQ(screen_->forgotPasswordViewController(), forgot) << "refused while the request runs";
    EXPECT_TRUE(screen_->presentedViewController());

    server_->setReplyDelay(std::chrono::milliseconds(0));  // the reply goes
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));
    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    pass(0.5);
    ASSERT_TRUE(driver_.tapAt(window_, corner));
    pass(1.0);
    EXPECT_FALSE(screen_->forgotPasswordViewController());
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_TRUE(screen_->respondToKeyboardNotification());
}

// How the sign-in screen ends after a tap on the pop-up's backdrop or Escape.
struct PopUpEnd {
    bool forgotOpen = false;
    bool presented = false;
    bool formHearsTheKeyboard = false;
    int delegateCalls = 0;
    bool operator==(const PopUpEnd&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PopUpEnd& end) {
    return out << (end.forgotOpen ? "forgot-password open" : "forgot-password gone") << ", "
               << (end.presented ? "presenting" : "presenting nothing") << ", keyboard "
               << (end.formHearsTheKeyboard ? "heard" : "ignored") << ", " << end.delegateCalls
               << " delegate calls";
}

// Escape in a window over the tablet's pop-up ends as a tap on its backdrop does: the same call of
// its dismiss delegate, which closes it, or keeps it while the request runs.
TEST_F(ForgotPasswordTest, OnATabletEscapeIsATapOnThePopUpsBackdrop) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    ui::InputRouter input;
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "while its request runs" : "idle");
        std::map<bool, PopUpEnd> ends;  // by whether Escape stood for the tap
        for (bool escape : {false, true}) {
            auto forgot = open(kDemoUser);
            ASSERT_TRUE(forgot);
            auto popUp = std::dynamic_pointer_cast<PopUpPresentationController>(
                screen_->popupSimpleTransitioningDelegate()->presentationController());
            ASSERT_TRUE(popUp);
            auto counting = std::make_shared<vtest::CountingDismissDelegate>(popUp->dismissDelegate());
            popUp->setDismissDelegate(counting);
            if (running) {
                server_->setReplyDelay(std::chrono::minutes(1));  // until the ends are read
                ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPasswordSubmit")));
                ASSERT_EQ(forgot->loadingStatus(), MTLoadingStatus::Loading);
            }
            if (escape)
                EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
            else
                ASSERT_TRUE(driver_.tapAt(window_, {10, 10})) << driver_.lastError();
            pass(1.0);
            ends[escape] = {screen_->forgotPasswordViewController() != nullptr,
                            screen_->presentedViewController() != nullptr,
                            screen_->respondToKeyboardNotification(), counting->calls};
            if (running) {
                server_->setReplyDelay(std::chrono::milliseconds(0));
                ASSERT_TRUE(waitFor([&] { return alertShown(); }));
                ASSERT_TRUE(driver_.tapAlertButton("OK"));
                pass(1.0);
            }
            window_.reset();
            screen_.reset();
            pass(0.2);
        }
        EXPECT_EQ(ends[true], ends[false]);
        EXPECT_EQ(ends[true].delegateCalls, 1);
        EXPECT_EQ(ends[true].forgotOpen, running);
        EXPECT_EQ(ends[true].presented, running);
    }
}

// On a tablet the pop-up's bar carries the cast button while a receiver is known, and its popover opens
// in the pop-up, under the button. While the request runs the button rests with Cancel: drawn faded, a
// tap on it opens nothing, a popover left open closes as the request starts (Return sends it from the
// field), and a button that comes with a receiver found meanwhile rests too. With the reply it opens
// the popover again; a popover left open as Cancel closes the pop-up goes with it.
TEST_F(ForgotPasswordTest, OnATabletTheCastButtonRestsWhileTheRequestRuns) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    casttest::usePlainDeviceScanner();
    auto manager = VLCastManager::create();
    VLAppEnvironment::current().setCastManager(manager);
    manager->startScanning();
    int found = 0;
    auto receiverFound = [&] {
        ++found;
        manager->deviceScanner()->deviceDidComeOnline(
            {"tv-" + std::to_string(found), "Room " + std::to_string(found), "Receiver"});
        pass(0.2);
    };
    auto tapCast = [&](VLForgotPasswordViewController& forgot) {
        ASSERT_TRUE(forgot.castButton());
        ASSERT_TRUE(driver_.tap(forgot.castButton())) << driver_.lastError();
        pass(0.5);
    };
    struct Case {
        const char* name;
        bool receiverFoundFirst;  // else only while the request runs
        bool popoverOpenAtSubmit;
    } const cases[] = {
        {"submitted with the popover closed", true, false},
        {"submitted with Return while the popover is open", true, true},
        {"a receiver found while the request runs", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.receiverFoundFirst) receiverFound();
        auto forgot = open(kDemoUser);
        ASSERT_TRUE(forgot);
        if (c.receiverFoundFirst) {
            tapCast(*forgot);
            auto popover = manager->actionPopover();
            ASSERT_TRUE(popover) << "the button opens the popover";
            EXPECT_EQ(popover->superview(), forgot->view()) << "in the pop-up";
            const auto button =
                forgot->castButton()->convertRectToView(forgot->castButton()->bounds(), nullptr);
            const auto panel = popover->convertRectToView(popover->bounds(), nullptr);
            EXPECT_GE(panel.minY(), button.maxY()) << "below the bar";
            EXPECT_TRUE(panel.minX() < button.midX() && button.midX() < panel.maxX()) << "under the button";
            if (!c.popoverOpenAtSubmit) {
                tapCast(*forgot);
                EXPECT_FALSE(manager->actionPopover()) << "a second tap closes it";
            }
        }

        server_->setFaultMode(FaultMode::ServiceError);  // a refusal: the pop-up stays after its alert
        server_->setReplyDelay(std::chrono::minutes(1));
        if (c.popoverOpenAtSubmit)
            ASSERT_TRUE(driver_.typeReturn(ui::Query::id("forgotPasswordEmail"))) << driver_.lastError();
        else
            ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPasswordSubmit")));
        ASSERT_EQ(forgot->loadingStatus(), MTLoadingStatus::Loading);
        if (!c.receiverFoundFirst) receiverFound();
        EXPECT_FALSE(manager->actionPopover()) << "closed as the request starts";
        auto button = forgot->castButton();
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_LT(button->castImageView()->alpha(), 1) << "drawn faded, as Cancel is";
        (void)driver_.tap(button);
        pass(0.5);
        EXPECT_FALSE(manager->actionPopover()) << "a tap while the request runs opens nothing";

        server_->setReplyDelay(std::chrono::milliseconds(0));
        ASSERT_TRUE(waitFor([&] { return alertShown(); }));
        ASSERT_TRUE(driver_.tapAlertButton("OK"));
        pass(1.0);
        server_->setFaultMode(FaultMode::None);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->castImageView()->alpha(), 1);
        tapCast(*forgot);
        EXPECT_TRUE(manager->actionPopover()) << "with the reply the button works again";

        ASSERT_TRUE(driver_.tap(ui::Query::text("Cancel"))) << driver_.lastError();
        pass(1.0);
        EXPECT_FALSE(screen_->presentedViewController());
        EXPECT_FALSE(manager->actionPopover()) << "gone with the pop-up";
        window_.reset();
        screen_.reset();
        pass(0.2);
    }
    manager->stopScanning();
}

TEST_F(ForgotPasswordTest, BelowAnotherScreenItHasNoCancelButton) {
    auto first = ui::ViewController::create<ui::ViewController>();
    auto navigation = ui::NavigationController::create(first);
    window_ = ui::Window::create(screenBounds());
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    auto forgot = VLForgotPasswordViewController::makeWithPrefillEmail(std::nullopt, nullptr);
    navigation->pushViewController(forgot, false);
    pass(0.5);
    EXPECT_TRUE(forgot->isViewLoaded());
    EXPECT_TRUE(forgot->navigationItem()->leftBarButtonItems().empty());
    EXPECT_EQ(forgot->getFilledEmail(), "") << "no prefill leaves the field as built";
    EXPECT_FALSE(forgot->canShowCastIntro());
    EXPECT_EQ(forgot->preferredContentSize(), VLForgotPasswordViewController::kPreferredContentSize);
}

}  // namespace
