// The Family exit screen against the back end: the PIN is checked against freshly fetched settings, a
// match (or no PIN) makes the adult profile active, a wrong PIN shakes and clears, a failed read
// shows the error alert; the wrong-PIN wait; "Forgot PIN?" with the account password; the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "KidsMode/KidsModeExitBackOff.h"
#include "KidsMode/KidsModeExitViewController.h"
#include "KidsMode/KidsModeForgotPINViewController.h"
#include "KidsMode/PINEntryView.h"
#include "KidsMode/PINScreenNavigationController.h"
#include "KidsMode/PINView.h"
#include "KidsModeTestSupport.h"
#include "Theme/KidsModeTheme.h"
#include "Views/ThemeableTextField.h"
#include "foundation/UserDefaults.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Render.h"

namespace {

using kidstest::KidsModeFixture;

class KidsModeExitScreenTest : public KidsModeFixture {
  protected:
    std::shared_ptr<KidsModeExitViewController> show() {
        screen_ = KidsModeExitViewController::buildWithTheme(KidsModeTheme::singleton(), finished_);
        navigation_ = ui::NavigationController::create<PINScreenNavigationController>(screen_);
        present(navigation_);
        return screen_;
    }
    // Taps the digits on the pad, as a person does.
    void enter(const std::string& pin) {
        for (char digit : pin)
            ASSERT_TRUE(driver_.tap(ui::Query::id(std::string("number") + digit))) << driver_.lastError();
    }
    std::string shownPIN() { return screen_->pinEntryView()->pinView()->pinText(); }
    // One check: the digits, the reply, the outcome (a wrong PIN counted, a success or an alert).
    void check(const std::string& pin) {
        const auto reads = settingsReads();
        const int failures = KidsModeExitBackOff::failedAttempts();
        const int successes = finished_->successes;
        enter(pin);
        ASSERT_TRUE(waitFor([&] { return settingsReads() > reads; }));
        ASSERT_TRUE(waitFor([&] {
            return KidsModeExitBackOff::failedAttempts() != failures || finished_->successes != successes ||
                   topAlert() != nullptr;
        }));
        pass(1.0);
    }

    std::shared_ptr<KidsModeExitViewController> screen_;
    std::shared_ptr<ui::NavigationController> navigation_;
};

// A stored PIN entered right: one event, the adult profile, then success; wrong PINs only clear (no
// message, no event, Family kept) and each check reads the settings afresh, so a PIN changed on the
// server counts at the next attempt.
TEST_F(KidsModeExitScreenTest, TheRightPINLeavesFamilyAndAWrongOneOnlyClears) {
    setSettings("false", "4711");
    show();
    EXPECT_TRUE(driver_.exists(ui::Query::text("Exit Family")));
    EXPECT_TRUE(driver_.exists(ui::Query::text("Forgot PIN?")));
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default) << "dark on a phone";

    enter("12");
    ASSERT_TRUE(driver_.tap(ui::Query::id("deleteButton")));
    EXPECT_EQ(shownPIN(), "1");
    ASSERT_TRUE(driver_.tap(ui::Query::id("deleteButton")));
    pass(0.5);
    EXPECT_FALSE(driver_.exists(ui::Query::id("deleteButton"))) << "hidden on an empty row";

    check("1234");
    EXPECT_EQ(shownPIN(), "");
    EXPECT_FALSE(topAlert());
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_EQ(finished_->successes, 0);
    EXPECT_TRUE(events().empty());

    // The settings hold the PIN: fetched past every cache.
    std::optional<vantor::backend::RecordedRequest> read;
    for (const auto& request : server_->requests())
        if (request.method == "GET" && request.path == kidstest::kSettingsPath) read = request;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->header("Cache-Control"), "no-cache");

    setSettings("false", "2580");
    check("4711");
    EXPECT_EQ(finished_->successes, 0) << "the old PIN no longer opens";
    EXPECT_EQ(settingsReads(), 2u);

    check("2580");
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_ExitWithPIN"}));
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
    EXPECT_EQ(finished_->successes, 1);
    EXPECT_EQ(finished_->last.lock(), screen_);
    EXPECT_EQ(KidsModeExitBackOff::failedAttempts(), 0);
}

// No PIN stored (absent or empty): any four digits leave, without the event. A stored PIN of another
// length never matches.
TEST_F(KidsModeExitScreenTest, WithoutAStoredPINAnyDigitsLeaveAndAnOddLengthPINNeverMatches) {
    for (std::optional<std::string> stored : {std::optional<std::string>(), std::optional<std::string>("")}) {
        setSettings(std::nullopt, stored);
        ProfileManager::setActiveProfile(ProfileType::Kids);
        finished_->successes = 0;
        makeWindow();
        show();
        check("9999");
        EXPECT_EQ(finished_->successes, 1);
        EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
        EXPECT_TRUE(events().empty());
    }
    setSettings("false", "123");
    ProfileManager::setActiveProfile(ProfileType::Kids);
    finished_->successes = 0;
    makeWindow();
    show();
    check("1230");
    check("0123");
    EXPECT_EQ(finished_->successes, 0);
}

// A failed read shows the alert (offline text without network), "OK" clears and Family stays. A reply
// with neither settings nor an error counts as a failed read. A digit on the full row while a check
// runs starts no second check.
TEST_F(KidsModeExitScreenTest, AFailedOrEmptyReadShowsTheAlertAndKeepsFamily) {
    struct Answer : ProfileSettingsService {
        fnd::ErrorPtr error;
        int reads = 0;
        void getSettings(Completion completion) override {
            ++reads;
            completion(error, nullptr);
        }
        void updateSettings(const fnd::Dictionary&, Completion completion) override {
            if (completion) completion(nullptr, nullptr);
        }
    };
    auto answer = std::make_shared<Answer>();
    ProfileManager::setSettingsService(answer);
    show();

    struct Row {
        fnd::ErrorPtr error;
        net::ReachabilityStatus network;
        const char* message;
    };
    const Row rows[] = {
        {fnd::Error::make("VLHTTPClient", -1, "down"), net::ReachabilityStatus::NotReachable,
         "Sorry, No network connection is available at the moment."},
        {nullptr, net::ReachabilityStatus::ReachableViaWiFi,
         "A problem has occurred and the service may be temporarily unavailable."},
    };
    for (const Row& row : rows) {
        answer->error = row.error;
        net::ReachabilityManager::shared().setStatusForTesting(row.network);
        const int reads = answer->reads;
        driver_.setSettlesAfterActions(false);
        enter("1234");
        screen_->pinEntryView()->didPressNumber(5);  // the full row reports again at once
        driver_.setSettlesAfterActions(true);
        settle();
        EXPECT_EQ(answer->reads, reads + 1) << "one check at a time";
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "Error");
        EXPECT_EQ(alert->alertMessage(), row.message);
        EXPECT_EQ(shownPIN(), "1234");
        ASSERT_TRUE(driver_.tapAlertButton("OK"));
        pass(1.0);
        EXPECT_EQ(shownPIN(), "");
        EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
        EXPECT_EQ(finished_->successes, 0);
    }
    ProfileManager::setSettingsService(nullptr);
}

// The service's error reply (service error, maintenance) is a failed read, never a settings reply
// without a PIN: neither a wrong PIN nor the right one leaves Family while it lasts.
TEST_F(KidsModeExitScreenTest, TheServicesErrorReplyIsAFailedReadNotAnAccountWithoutAPIN) {
    using vantor::backend::FaultMode;
    setSettings("false", "4711");
    show();
    for (const FaultMode mode : {FaultMode::ServiceError, FaultMode::Maintenance}) {
        server_->setFaultMode(mode);
        for (const char* pin : {"9999", "4711"}) {
            SCOPED_TRACE(pin);
            check(pin);
            auto alert = topAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(), "Error");
            ASSERT_TRUE(driver_.tapAlertButton("OK"));
            pass(1.0);
            EXPECT_EQ(shownPIN(), "");
            EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
            EXPECT_EQ(finished_->successes, 0);
        }
    }
    server_->setFaultMode(FaultMode::None);
    check("4711");
    EXPECT_EQ(finished_->successes, 1);
}

// Cancel tells the delegate and changes nothing; "Forgot PIN?" pushes the forgot-PIN screen with the
// exit screen's theme and finished delegate and an empty back title.
TEST_F(KidsModeExitScreenTest, CancelAndForgotPIN) {
    show();
    ASSERT_TRUE(driver_.tap(ui::Query::id("cancelButton")));
    EXPECT_EQ(finished_->cancels, 1);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    ASSERT_TRUE(driver_.tap(ui::Query::text("Forgot PIN?")));
    pass(1.0);
    auto forgot =
        std::dynamic_pointer_cast<KidsModeForgotPINViewController>(navigation_->topViewController());
    ASSERT_TRUE(forgot);
    EXPECT_EQ(forgot->finishedDelegate(), finished_);
    EXPECT_EQ(forgot->theme(), screen_->theme());
    EXPECT_EQ(screen_->navigationItem()->backBarButtonItem()->title(), "");
    EXPECT_EQ(forgot->preferredContentSize(), KidsModeForgotPINViewController::kPreferredContentSize);
    const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
    EXPECT_TRUE(
        ui::writeKeyWindowPNG((std::filesystem::path(dir ? dir : home()) / "forgot-phone.png").string()));

    auto alone = KidsModeExitViewController::buildWithTheme(KidsModeTheme::singleton(), finished_);
    alone->loadViewIfNeeded();
    alone->forgotPINButtonPressed();  // no navigation controller: nothing
}

// Five wrong PINs in a row cost 30 s, said on screen; each further one doubles the wait up to 15
// minutes. The wait holds across a restart (a new screen reads it back) and a right PIN ends it.
TEST_F(KidsModeExitScreenTest, RepeatedWrongPINsAreMadeToWaitAcrossARestart) {
    struct Row {
        int failures;
        double wait;
    };
    for (const Row& row :
         {Row{4, 0}, Row{5, 30}, Row{6, 60}, Row{7, 120}, Row{9, 480}, Row{10, 900}, Row{40, 900}})
        EXPECT_EQ(KidsModeExitBackOff::waitAfterFailures(row.failures), row.wait) << row.failures;

    setSettings("false", "4711");
    show();
    for (int i = 0; i < 4; ++i) check("0000");
    EXPECT_EQ(screen_->backOffLabel()->text(), "");
    check("0000");
    EXPECT_EQ(KidsModeExitBackOff::failedAttempts(), 5);
    EXPECT_EQ(screen_->backOffLabel()->text().rfind("Too many wrong PINs. Try again in 0:2", 0), 0u)
        << screen_->backOffLabel()->text();
    EXPECT_FALSE(screen_->pinEntryView()->isUserInteractionEnabled());
    EXPECT_LT(screen_->pinEntryView()->alpha(), 0.5) << "the keypad looks as disabled as it is";
    const auto reads = settingsReads();
    screen_->pinFilledWithText("4711");  // refused while waiting
    settle();
    EXPECT_EQ(settingsReads(), reads) << "no check during the wait";
    EXPECT_EQ(finished_->successes, 0);

    pass(30);
    EXPECT_EQ(screen_->backOffLabel()->text(), "");
    EXPECT_TRUE(screen_->pinEntryView()->isUserInteractionEnabled());
    EXPECT_EQ(screen_->pinEntryView()->alpha(), 1);
    check("0000");
    EXPECT_GT(screen_->backOffRemaining(), 55) << "the sixth wrong PIN doubles the wait";
    EXPECT_LE(screen_->backOffRemaining(), 60);

    // A restart: the stored count and end of the wait, nothing else.
    fnd::UserDefaults::standard().synchronize();
    fnd::UserDefaults::standard().reloadFromDisk();
    makeWindow();
    show();
    EXPECT_NE(screen_->backOffLabel()->text(), "");
    EXPECT_GT(screen_->backOffRemaining(), 55);
    EXPECT_LT(screen_->pinEntryView()->alpha(), 0.5);
    pass(61);
    check("4711");
    EXPECT_EQ(finished_->successes, 1);
    EXPECT_EQ(KidsModeExitBackOff::failedAttempts(), 0);
    EXPECT_EQ(KidsModeExitBackOff::remaining(VLAppEnvironment::current().clock().now()), 0);
}

// Forgot PIN: a wrong password is refused with the client's text and leaves an empty, errored field;
// the right one resets the PIN to "" on the server, ends the wrong-PIN wait, sends one event and
// reports to the exit screen's delegate, and the field is emptied.
TEST_F(KidsModeExitScreenTest, TheAccountPasswordResetsThePIN) {
    setSettings("false", "4711");
    for (int i = 0; i < 6; ++i) KidsModeExitBackOff::recordFailure(VLAppEnvironment::current().clock().now());
    show();
    ASSERT_TRUE(driver_.tap(ui::Query::text("Forgot PIN?")));
    pass(1.0);
    auto forgot =
        std::dynamic_pointer_cast<KidsModeForgotPINViewController>(navigation_->topViewController());
    ASSERT_TRUE(forgot);
    EXPECT_EQ(forgot->title(), "Forgot PIN");
    EXPECT_TRUE(forgot->passwordTextField()->isSecureTextEntry());
    EXPECT_FALSE(forgot->submitButton()->isEnabled());
    ASSERT_TRUE(driver_.typeText(ui::Query::id("passwordTextField"), "x"));
    EXPECT_TRUE(forgot->submitButton()->isEnabled());
    ASSERT_TRUE(driver_.clearText(ui::Query::id("passwordTextField")));
    EXPECT_FALSE(forgot->submitButton()->isEnabled());

    ASSERT_TRUE(driver_.typeText(ui::Query::id("passwordTextField"), "wrong-password"));
    // Looked at in the key's own turn: settling could already take the back end's answer.
    driver_.setSettlesAfterActions(false);
    ASSERT_TRUE(driver_.typeReturn(ui::Query::id("passwordTextField")));
    EXPECT_FALSE(forgot->ableToDismiss());
    driver_.setSettlesAfterActions(true);
    ASSERT_TRUE(waitFor([] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->alertMessage(), "Incorrect Password. Note that passwords are case sensitive.");
    EXPECT_TRUE(forgot->ableToDismiss());
    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    settle();
    EXPECT_EQ(forgot->passwordTextField()->text(), "");
    EXPECT_TRUE(forgot->passwordTextField()->errored());
    EXPECT_FALSE(forgot->submitButton()->isEnabled());
    ASSERT_TRUE(driver_.typeText(ui::Query::id("passwordTextField"), kidstest::kPassword));
    EXPECT_FALSE(forgot->passwordTextField()->errored()) << "the first keystroke clears the mark";
    events();

    ASSERT_TRUE(driver_.tap(ui::Query::id("submitButton")));
    forgot->submitButtonPressed();  // a second press in the same turn
    ASSERT_TRUE(waitFor([&] { return finished_->successes > 0; }));
    quiet();
    EXPECT_EQ(finished_->successes, 1);
    EXPECT_EQ(finished_->last.lock(), forgot);
    EXPECT_EQ(setting("kidsModePIN"), "");
    EXPECT_EQ(setting("kidsModeIgnore"), "false");
    EXPECT_EQ(settingsWrites(), 1u);
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_ExitWithPassword"}));
    EXPECT_EQ(forgot->passwordTextField()->text(), "") << "no password kept once used";
    EXPECT_EQ(KidsModeExitBackOff::failedAttempts(), 0);
}

// The pictures: the phone full screen and the tablet's pop-up of the screen's size, in the Family
// theme, with digits entered. VANTOR_SNAPSHOT_DIR keeps the PNGs.
TEST_F(KidsModeExitScreenTest, PhoneAndTabletPictures) {
    const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
    const std::filesystem::path out = dir ? dir : home();
    for (bool pad : {false, true}) {
        fnd::Device::current().setScreen(pad ? fnd::ScreenEnvironment::pad768x1024()
                                             : fnd::ScreenEnvironment::phone375x667());
        makeWindow();
        ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
        show();
        driver_.setSettlesAfterActions(false);
        enter("12");
        driver_.setSettlesAfterActions(true);
        settle(0.2);  // the second digit still readable
        if (pad) {
            // The pop-up lies on whole points.
            EXPECT_NEAR(navigation_->view()->frame().size.width, 375, 1);
            EXPECT_NEAR(navigation_->view()->frame().size.height, 507, 1);
            EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent)
                << "a tablet's status bar is left alone";
        } else {
            EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
            EXPECT_EQ(navigation_->view()->frame().size, (gfx::Size{375, 667}));
        }
        const auto path = out / (pad ? "exit-tablet.png" : "exit-phone.png");
        EXPECT_TRUE(ui::writeKeyWindowPNG(path.string())) << path;
        EXPECT_TRUE(std::filesystem::exists(path));
        root_->dismissViewControllerAnimated(true);
        pass(1.0);
        EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent)
            << "light again once the PIN screens go";

        // While the wrong-PIN wait runs, its notice between the title and the row.
        for (int i = 0; i < KidsModeExitBackOff::kFreeAttempts; ++i)
            KidsModeExitBackOff::recordFailure(VLAppEnvironment::current().clock().now());
        show();
        EXPECT_EQ(screen_->backOffLabel()->text().rfind("Too many wrong PINs. Try again in 0:", 0), 0u);
        const auto waitPath = out / (pad ? "exit-wait-tablet.png" : "exit-wait-phone.png");
        EXPECT_TRUE(ui::writeKeyWindowPNG(waitPath.string())) << waitPath;
        root_->dismissViewControllerAnimated(true);
        pass(1.0);
        KidsModeExitBackOff::reset();
    }
}

// The password is right but the save fails: the settings alert, and after "OK" the password is still
// there for another Submit; the PIN on the server is unchanged.
TEST_F(KidsModeExitScreenTest, AFailedResetKeepsThePasswordForAnotherTry) {
    struct FailingSave : ProfileSettingsService {
        int writes = 0;
        void getSettings(Completion completion) override { completion(nullptr, nullptr); }
        void updateSettings(const fnd::Dictionary&, Completion completion) override {
            ++writes;
            if (completion) completion(fnd::Error::make("VLHTTPClient", -1, "refused"), nullptr);
        }
    };
    auto failing = std::make_shared<FailingSave>();
    setSettings("false", "4711");
    show();
    ASSERT_TRUE(driver_.tap(ui::Query::text("Forgot PIN?")));
    pass(1.0);
    auto forgot =
        std::dynamic_pointer_cast<KidsModeForgotPINViewController>(navigation_->topViewController());
    ASSERT_TRUE(forgot);
    ProfileManager::setSettingsService(failing);
    ASSERT_TRUE(driver_.typeText(ui::Query::id("passwordTextField"), kidstest::kPassword));
    ASSERT_TRUE(driver_.tap(ui::Query::id("submitButton")));
    ASSERT_TRUE(waitFor([] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->alertMessage(),
              "A problem has occurred and the service may be temporarily unavailable.");
    EXPECT_EQ(failing->writes, 1);
    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    settle();
    EXPECT_EQ(forgot->passwordTextField()->text(), kidstest::kPassword);
    EXPECT_TRUE(forgot->passwordTextField()->isFirstResponder());
    EXPECT_TRUE(forgot->ableToDismiss());
    EXPECT_EQ(finished_->successes, 0);
    EXPECT_EQ(setting("kidsModePIN"), "4711");
    ProfileManager::setSettingsService(nullptr);
}

}  // namespace
