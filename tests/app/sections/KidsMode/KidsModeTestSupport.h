#pragma once
// Fixtures of the Family-mode screen tests: a signed-in client on the in-process back end over TLS, a
// key window with a plain root screen that presents the screen under test (full screen on a phone, the
// centred pop-up on a tablet), the automation driver, a recording finished delegate and the usage
// events sent.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/VLAnalytics.h"
#include "Model/ProfileManager.h"
#include "Root/VLForgotPasswordViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/FinishedDelegate.h"
#include "Views/PopUpPresentationController.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "net/Reachability.h"
#include "services/Analytics.h"
#include "ui/AlertController.h"
#include "ui/AlertRegistry.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace kidstest {

inline constexpr const char* kUser = "demo@example.com";
inline constexpr const char* kPassword = "vantor-demo";
inline constexpr const char* kSettingsPath = "/tsoffice/client/settings";

// What the presenter of a Family screen hears.
struct FinishedRecorder : FinishedDelegate {
    int successes = 0;
    int cancels = 0;
    std::weak_ptr<ui::ViewController> last;
    void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& controller) override {
        ++successes;
        last = controller;
    }
    void didCancelWithViewController(const std::shared_ptr<ui::ViewController>& controller) override {
        ++cancels;
        last = controller;
    }
};

class KidsModeFixture : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        analytics_ = svc::Analytics::sharedInstance();
        analytics_->resetForTesting();
        VLAnalyticsSetupClient(*analytics_);
        recorder_ = std::make_unique<svc::AnalyticsRecorder>(analytics_);
        client_ = signedInClient();
        // Left on, finished transfers would rewrite the network state a test sets.
        net::ReachabilityManager::shared().stopMonitoring();
        setSettings(std::nullopt, std::nullopt);
        VLAppEnvironment::current().factories().forgotPasswordForm =
            [](const std::string& email, const std::shared_ptr<Theme>& theme,
               const std::shared_ptr<FinishedDelegate>& delegate) -> ui::ViewControllerPtr {
            auto form = VLForgotPasswordViewController::makeWithPrefillEmail(email, theme);
            form->setFinishedDelegate(delegate);
            return form;
        };
        ProfileManager::setActiveProfile(ProfileType::Kids);
        finished_ = std::make_shared<FinishedRecorder>();
        makeWindow();
    }
    void TearDown() override {
        ProfileManager::setSettingsService(nullptr);
        window_.reset();
        root_.reset();
        transitioning_.reset();
        ui::Application::shared().resetForTesting();
        recorder_.reset();
        analytics_->resetForTesting();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        setSettings(std::nullopt, std::nullopt);
        BackendFixture::TearDown();
    }

    void makeWindow() {
        window_.reset();
        ui::Application::shared().resetForTesting();
        root_ = ui::ViewController::create();
        window_ = ui::Window::create();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        settle();
    }

    // The account's Family settings on the server (nothing removes the setting).
    void setSettings(std::optional<std::string> ignore, std::optional<std::string> pin) {
        server_->setSetting(kUser, "kidsModeIgnore", std::move(ignore));
        server_->setSetting(kUser, "kidsModePIN", std::move(pin));
    }
    std::optional<std::string> setting(const std::string& name) {
        auto settings = server_->settings(kUser);
        auto found = settings.find(name);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    }
    std::size_t settingsReads() { return server_->requestCount("GET", kSettingsPath); }
    std::size_t settingsWrites() { return server_->requestCount("POST", kSettingsPath); }

    // Presents a navigation controller from the root screen as the shell does.
    void present(const std::shared_ptr<ui::NavigationController>& navigation) {
        if (fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad) {
            transitioning_ = std::make_shared<SimpleTransitioningDelegate>();
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
            navigation->setTransitioningDelegate(transitioning_);
            auto popUp = PopUpPresentationController::create(navigation, root_, ObscuringEffect::Dim);
            navigation->setDelegate(popUp);
            transitioning_->setPresentationController(popUp);
        }
        root_->presentViewController(navigation, true);
        pass(1.0);
    }

    // Until the condition holds, letting the network answer.
    bool waitFor(const std::function<bool()>& condition) {
        const bool met = waitForNetwork(condition, 10);
        settle();
        return met;
    }
    // Until no request runs and no reply is still being read, then the animations end.
    bool quiet() {
        const bool done = waitFor([this] { return client_->runningTasks().empty(); }) && waitUntilQuiet();
        pass(1.0);
        return done;
    }

    static std::shared_ptr<ui::OnScreenAlert> topAlert() { return ui::AlertRegistry::shared().topAlert(); }

    // The "category/action" of the events sent since the last call.
    std::vector<std::string> events() {
        analytics_->dispatch();
        std::vector<std::string> sent;
        for (const auto& hit : recorder_->hits())
            if (hit.field("&t") == "event") sent.push_back(hit.field("&ec") + "/" + hit.field("&ea"));
        recorder_->clear();
        return sent;
    }

    std::shared_ptr<VLHTTPClient> client_;
    std::shared_ptr<svc::Analytics> analytics_;
    std::unique_ptr<svc::AnalyticsRecorder> recorder_;
    std::shared_ptr<FinishedRecorder> finished_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<SimpleTransitioningDelegate> transitioning_;
    ui::Driver driver_{ui::Application::shared()};
};

}  // namespace kidstest
