/*
 * Puts process-wide singletons and the in-process server into a known state before each test and
 * resets them afterwards, so that one test's launch does not leak into the next. A test that needs
 * a signed-in device seeds the password store through storeCredentials before it launches the
 * application. The helpers then read the result from the delegate's windows and the alert
 * registry, without keeping any state of their own.
 */
#pragma once
// Fixtures of the application shell's tests: the real application delegate on the in-process back end
// over TLS, with the discriminator configured through VANTOR_DISCRIMINATOR_HOST as in the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/VLAccount.h"
#include "GoogleCast/VLCastManager.h"
#include "Home/VLHomeCarousel.h"
#include "Model/ProfileManager.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenLoadingViewController.h"
#include "Root/VLLoginViewController.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLRootViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "net/Reachability.h"
#include "services/Analytics.h"
#include "ui/AlertRegistry.h"
#include "ui/ApplicationHarness.h"
#include "ui/Window.h"

namespace shelltest {

// Which window a person sees in front.
enum class Shown { Loading, SignIn, Main };

inline const char* toString(Shown shown) {
    switch (shown) {
        case Shown::Loading:
            return "loading";
        case Shown::SignIn:
            return "sign-in";
        case Shown::Main:
            return "main";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new enumerator is left out.
    return "?";
}

class ShellFixture : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        // Must come first: the lines below dereference server_.
        BackendFixture::SetUp();
        ::setenv("VANTOR_DISCRIMINATOR_HOST", server_->hostAndPort().c_str(), 1);
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        server_->setTenant("VTLM", {"SE"});
        server_->setDiscriminatorURL(std::nullopt);
        ui::Application::shared().resetForTesting();
        svc::Analytics::sharedInstance()->resetForTesting();
    }
    void TearDown() override {
        // Goes before the factories, environment and server are reset, so the harness is not torn
        // down on top of them.
        harness_.reset();
        // The launch installs these for the process: the next test starts without them.
        VLAppEnvironment::current().factories().homeCarousel = nullptr;
        VLAppEnvironment::current().factories().transparentTransition = nullptr;
        VLAppEnvironment::current().factories().searchDropInTransition = nullptr;

        ::unsetenv("VANTOR_DISCRIMINATOR_HOST");
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        server_->setFaultMode(vantor::backend::FaultMode::None);
        server_->setDiscriminatorURL(std::nullopt);
        server_->setTenant("VTLM", {"SE"});
        fnd::Device::current().resetForTesting();
        VLAppEnvironment::current().setLaunchProfile(std::nullopt);
        VLAccount::clearCache();
        BackendFixture::TearDown();
    }

    // A device signed in to `server` as `user` (the keychain's token, user name, ids).
    void storeCredentials(vantor::backend::Server& server, const std::string& user = "demo@example.com") {
        ASSERT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        // Uses the device id stored above, so the sign-in and the stored id belong to the same
        // device. A failed ASSERT here leaves only this helper, and the calling test runs on.
        apitest::storeSignIn(server.signInDevice(user, kDeviceId));
        ASSERT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainUserNameAccount, user));
    }

    std::shared_ptr<VLAppDelegate> app() { return VLAppDelegate::sharedAppDelegate(); }

    // Sign-in is checked first, so it wins even when the main window already has its stack.
    // Loading is the fallback, also returned when no window exists.
    static Shown shown(const VLAppDelegate& app) {
        auto key = ui::Application::shared().keyWindow();
        // Without the null check, a missing login window would equal a missing key window.
        if (app.loginWindow() && app.loginWindow() == key && !app.loginWindow()->isHidden())
            return Shown::SignIn;
        // The cast gives null for a missing root or one of another type, which falls through to
        // Loading.
        if (app.window() &&
            std::dynamic_pointer_cast<VLStackViewController>(app.window()->rootViewController()))
            return Shown::Main;
        return Shown::Loading;
    }

    // Empty both for no alert and for an alert without a message.
    static std::string topAlertMessage() {
        auto alert = ui::AlertRegistry::shared().topAlert();
        return alert ? alert->alertMessage() : std::string();
    }

    // Null until a test fills it; resetting a null pointer in TearDown does nothing.
    std::unique_ptr<ui::ApplicationHarness> harness_;
};

}  // namespace shelltest
