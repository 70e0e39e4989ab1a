#pragma once
// The sign-in screen's fixture: the screen in a key window of its own with a recording delegate, the
// shared back-end client on the in-process back end over TLS, and a device id in the keychain.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "API/VLHTTPClient.h"
#include "Root/VLLoginViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "ShellTestSupport.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"

namespace shelltest {

using vantor::backend::FaultMode;

constexpr const char* kLoginPath = "/tsoffice/client/device/login";
constexpr const char* kForgotPath = "/tsoffice/client/identities/forgotPassword";
constexpr const char* kDemoUser = "demo@example.com";
constexpr const char* kDemoPassword = "vantor-demo";
constexpr const char* kWrongPasswordText =
    "Incorrect Email or Password. Please try again. Note that passwords are case sensitive.";
constexpr const char* kGenericText = "A problem has occurred and the service may be temporarily unavailable.";
constexpr const char* kOfflineText = "Sorry, No network connection is available at the moment.";

// As a person does: a tap on the field, which must take the keyboard.
inline ::testing::AssertionResult tapToFocus(ui::Driver& driver, const char* identifier) {
    auto field = driver.find<ui::TextField>(ui::Query::id(identifier));
    if (!field) return ::testing::AssertionFailure() << "no text field \"" << identifier << "\"";
    if (!driver.tap(field)) return ::testing::AssertionFailure() << driver.lastError();
    if (!field->isFirstResponder())
        return ::testing::AssertionFailure() << "a tap on \"" << identifier << "\" did not focus it";
    return ::testing::AssertionSuccess();
}

// A tap on the field, then typing into it.
inline ::testing::AssertionResult tapAndType(ui::Driver& driver, const char* identifier,
                                             const std::string& text) {
    if (auto focused = tapToFocus(driver, identifier); !focused) return focused;
    if (!driver.typeText(ui::Query::id(identifier), text))
        return ::testing::AssertionFailure() << driver.lastError();
    return ::testing::AssertionSuccess();
}

class RecordingLoginDelegate : public VLLoginViewControllerDelegate {
  public:
    int completions = 0;
    void loginComplete(const std::shared_ptr<VLLoginViewController>&) override { ++completions; }
};

class SignInScreenTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ui::Keyboard::shared().resetForTesting();
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        ASSERT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    }
    void TearDown() override {
        window_.reset();
        screen_.reset();
        ui::Keyboard::shared().resetForTesting();
        ShellFixture::TearDown();
    }

    // The screen in a key window, its intro animation run to the end.
    void showScreen() {
        screen_ = ui::ViewController::create<VLLoginViewController>();
        screen_->setDelegate(delegate_);
        window_ = ui::Window::create(screenBounds());
        window_->setRootViewController(ui::NavigationController::create<VLNavigationController>(screen_));
        window_->makeKeyAndVisible();
        pass(2.0);
    }
    // The application launched without a shared client: discovery answered, routed to its sign-in
    // window (checked by the caller).
    std::shared_ptr<VLAppDelegate> launchToTheSignInWindow() {
        VLHTTPClient::releaseSharedClient();
        harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
        EXPECT_TRUE(harness_->launch());
        auto app = this->app();
        EXPECT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); }));
        pass(2.5);
        return app;
    }
    static gfx::Rect screenBounds() {
        auto bounds = fnd::Device::current().mainScreenBounds();
        return {{0, 0}, {bounds.width, bounds.height}};
    }
    // The sign-in screen's animations step finer than the fixture's default.
    void pass(double seconds) { Fixture::pass(seconds, 0.05); }
    // Waits for a reply from the back end (real time), then lets the screen's animations run.
    bool waitFor(const std::function<bool()>& condition) {
        const bool met = waitForNetwork(condition);
        pass(0.5);
        return met;
    }
    bool alertShown() const { return ui::AlertRegistry::shared().topAlert() != nullptr; }
    std::string alertTitle() const {
        auto alert = ui::AlertRegistry::shared().topAlert();
        return alert ? alert->alertTitle() : "<no alert>";
    }

    void typeCredentials(const std::string& user, const std::string& password) {
        ASSERT_TRUE(tapAndType(driver_, "email", user));
        ASSERT_TRUE(tapAndType(driver_, "password", password));
    }

    ui::Driver driver_;
    std::shared_ptr<RecordingLoginDelegate> delegate_ = std::make_shared<RecordingLoginDelegate>();
    std::shared_ptr<VLLoginViewController> screen_;
    std::shared_ptr<ui::Window> window_;
};

}  // namespace shelltest
