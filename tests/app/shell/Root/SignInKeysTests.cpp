// The sign-in screen with a keyboard, as a window delivers its keys (ui::InputRouter): Tab and
// Shift-Tab move between the e-mail and password fields in the order Return follows, on phone and
// tablet, and over the forgot-password screen the keys stay within it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "Root/VLForgotPasswordViewController.h"
#include "SignInTestSupport.h"
#include "Views/MTLoadingViewController.h"
#include "Views/VLDefaultTextField.h"
#include "ui/Button.h"
#include "ui/InputRouter.h"
#include "ui/Render.h"

namespace {

using namespace shelltest;
using Key = ui::InputRouter::Key;

class SignInKeysTest : public SignInScreenTest {
  protected:
    void TearDown() override {
        input_.reset();
        SignInScreenTest::TearDown();
    }
    bool press(Key key) {
        const bool taken = input_->key(key);
        pass(0.5);
        return taken;
    }
    bool type(const std::string& text) {
        const bool taken = input_->text(text);
        pass(0.1);
        return taken;
    }

    std::unique_ptr<ui::InputRouter> input_ = std::make_unique<ui::InputRouter>();
};

// The account typed with a Tab between its halves lands in its two fields, and Return on the password
// signs in. Shift-Tab goes back to the e-mail, Tab from the password goes round to it, and neither key
// ever reaches the buttons or types a tab.
TEST_F(SignInKeysTest, TabMovesFromTheEmailToThePasswordAndShiftTabBack) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        fnd::Device::current().setScreen(pad ? fnd::ScreenEnvironment::pad768x1024()
                                             : fnd::ScreenEnvironment::phone375x667());
        delegate_->completions = 0;
        showScreen();
        auto email = screen_->usernameField();
        auto password = screen_->password();

        ASSERT_TRUE(tapToFocus(driver_, "email"));
        EXPECT_TRUE(type("demo@example.com"));
        EXPECT_TRUE(press(Key::Tab));
        EXPECT_TRUE(password->isFirstResponder()) << "where Return on the e-mail goes";
        EXPECT_TRUE(type("vantor-demo"));
        EXPECT_EQ(email->text(), kDemoUser);
        EXPECT_EQ(password->text(), kDemoPassword) << "the password went into its own field";
        EXPECT_TRUE(screen_->signInButton()->isEnabled());
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(
                ui::writeScreenPNG(std::string(dir) + "/sign-in-tab-" + (pad ? "pad" : "phone") + ".png"));
        }

        EXPECT_TRUE(press(Key::ShiftTab));
        EXPECT_TRUE(email->isFirstResponder());
        EXPECT_TRUE(press(Key::ShiftTab));
        EXPECT_TRUE(password->isFirstResponder()) << "round from the first field to the last";
        EXPECT_TRUE(press(Key::Tab));
        EXPECT_TRUE(email->isFirstResponder()) << "round from the last field to the first";
        EXPECT_TRUE(type("\t"));
        EXPECT_TRUE(password->isFirstResponder());
        EXPECT_EQ(email->text(), kDemoUser) << "no tab typed";
        EXPECT_EQ(password->text(), kDemoPassword);
        EXPECT_TRUE(ui::Keyboard::shared().isVisible()) << "the keyboard stays up between the fields";

        EXPECT_TRUE(press(Key::Return));
        ASSERT_TRUE(waitFor([&] { return delegate_->completions > 0; }));
        EXPECT_EQ(delegate_->completions, 1);
        window_.reset();
        screen_.reset();
        pass(0.5);
    }
}

// Over the forgot-password screen (a pop-up on a tablet, a screen of its own on a phone) Tab keeps to
// its one field: the sign-in form beneath never takes the caret, nor the typing after it.
TEST_F(SignInKeysTest, OverForgotPasswordTabStaysInItsField) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        fnd::Device::current().setScreen(pad ? fnd::ScreenEnvironment::pad768x1024()
                                             : fnd::ScreenEnvironment::phone375x667());
        showScreen();
        ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPassword"))) << driver_.lastError();
        pass(1.0);
        ASSERT_TRUE(screen_->forgotPasswordViewController());
        auto field = driver_.find<ui::TextField>(ui::Query::id("forgotPasswordEmail"));
        ASSERT_TRUE(field);

        EXPECT_TRUE(press(Key::Tab)) << "no field had the caret: its one field takes it";
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_FALSE(press(Key::Tab));
        EXPECT_FALSE(press(Key::ShiftTab));
        EXPECT_TRUE(type("ann@example.se\t"));
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_EQ(field->text(), "ann@example.se");
        EXPECT_FALSE(screen_->usernameField()->isFirstResponder());
        EXPECT_FALSE(screen_->password()->isFirstResponder());
        EXPECT_EQ(screen_->usernameField()->text(), "");
        window_.reset();
        screen_.reset();
        pass(0.5);
    }
}

// While forgot password sends its request its field lies under the loading overlay, which a tap cannot
// pass: Tab does not reach it either, so typing goes nowhere and Return sends no second request (the
// reply brought two "Email Sent" alerts).
TEST_F(SignInKeysTest, OverForgotPasswordSendingTabDoesNotReachItsCoveredField) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        fnd::Device::current().setScreen(pad ? fnd::ScreenEnvironment::pad768x1024()
                                             : fnd::ScreenEnvironment::phone375x667());
        showScreen();
        ASSERT_TRUE(tapToFocus(driver_, "email"));
        EXPECT_TRUE(type("ann@example.se"));
        ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPassword"))) << driver_.lastError();
        pass(1.0);
        auto forgot = screen_->forgotPasswordViewController();
        ASSERT_TRUE(forgot);
        auto field = driver_.find<ui::TextField>(ui::Query::id("forgotPasswordEmail"));
        ASSERT_TRUE(field);
        ASSERT_FALSE(field->isFirstResponder());
        const auto sent = server_->requestCount("POST", kForgotPath);

        server_->setReplyDelay(std::chrono::seconds(30));
        ASSERT_TRUE(driver_.tap(ui::Query::id("forgotPasswordSubmit"))) << driver_.lastError();
        pass(0.5);
        ASSERT_EQ(forgot->loadingStatus(), MTLoadingStatus::Loading);
        EXPECT_FALSE(press(Key::Tab)) << "the covered field took the caret";
        EXPECT_FALSE(field->isFirstResponder());
        type("x");
        press(Key::Return);
        EXPECT_EQ(field->text(), "ann@example.se");
        server_->setReplyDelay(std::chrono::milliseconds(0));
        ASSERT_TRUE(waitFor([&] { return forgot->loadingStatus() != MTLoadingStatus::Loading; }));
        pass(1.0);
        EXPECT_EQ(server_->requestCount("POST", kForgotPath), sent + 1) << "sent again";
        EXPECT_EQ(alertTitle(), "Email Sent");
        press(Key::Return);
        EXPECT_FALSE(alertShown()) << "a second alert";
        window_.reset();
        screen_.reset();
        pass(0.5);
    }
}

}  // namespace
