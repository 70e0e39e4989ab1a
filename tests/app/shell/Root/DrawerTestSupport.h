#pragma once
// The drawer container and its menu as a signed-in launch shows them, with the router's entry point
// recording every item it is asked for and answering a plain screen titled after the item.

#include <memory>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "KidsMode/CatalogChangeViewController.h"
#include "KidsMode/ProfileSelectionViewController.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLMenuViewController.h"
#include "ScreenKit/VLRootViewController.h"
#include "ShellTestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/UserDefaults.h"
#include "ui/NavigationController.h"

namespace shelltest {

// What the router was asked: the item's guid and whether at the top level.
struct RouteCall {
    std::string guid;
    bool atTopLevel = false;
};

class DrawerFixture : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        VLAppEnvironment::current().startUpGatePrepared = false;
        VLAppEnvironment::current().startUpNoticePrepared = false;
        routes_ = std::make_shared<std::vector<RouteCall>>();
        VLAppEnvironment::current().setRouter(
            VLCatalogItemRouter::withFunction([routes = routes_](const std::shared_ptr<VLItem>& item,
                                                                 bool atTopLevel) -> ui::ViewControllerPtr {
                routes->push_back({item->guid(), atTopLevel});
                auto screen = ui::ViewController::create();
                screen->setTitle(item->title());
                return screen;
            }));
    }
    void TearDown() override {
        VLAppEnvironment::current().setRouter(nullptr);
        VLAppEnvironment::current().startUpGatePrepared = false;
        VLAppEnvironment::current().startUpNoticePrepared = false;
        ShellFixture::TearDown();
    }

    // A stored sign-in, the profile chosen and the tenant notice seen, all before launch: the landing
    // page may finish loading (and run the start-up chain) at any moment, which must then present
    // nothing over the menu.
    void prepareSignedInLaunch(const std::string& user = "demo@example.com") {
        storeCredentials(*server_, user);
        auto& defaults = fnd::UserDefaults::standard();
        defaults.setString(kVLCurrentInstallKey, "YES");
        defaults.setBool(kVTLMHasFinishedProfileSelection, true);
        CatalogChangeViewController::setHasShownTenantChangeAlert(true);
        ProfileManager::setActiveProfile(ProfileType::Adult);
        harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    }

    // Launched with the stored sign-in of prepareSignedInLaunch: discovery done, the main window's
    // first content installed by whichever router the test keeps.
    std::shared_ptr<VLStackViewController> launchSignedIn(const std::string& user = "demo@example.com") {
        prepareSignedInLaunch(user);
        auto stack = launchToMainWindow();
        if (!stack) return nullptr;
        EXPECT_TRUE(passUntil([&] { return stack->contentController() != nullptr; }))
            << "no content installed";
        return stack;
    }

    // Signed in, discovery done, the menu filled and its home row installed.
    std::shared_ptr<VLStackViewController> launchToMenu() {
        storeCredentials(*server_);
        fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
        harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
        auto stack = launchToMainWindow();
        if (!stack) return nullptr;
        EXPECT_TRUE(loop().runUntil([&] { return !routes_->empty(); }, 10)) << "no content installed";
        runUntilIdle();
        return stack;
    }

    // The harness launched: discovery done and the main window up.
    std::shared_ptr<VLStackViewController> launchToMainWindow() {
        EXPECT_TRUE(harness_->launch());
        auto app = this->app();
        EXPECT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no discovery reply";
        pass(1.0);
        auto stack = std::dynamic_pointer_cast<VLStackViewController>(app->window()->rootViewController());
        EXPECT_TRUE(stack) << "the main window";
        return stack;
    }

    static std::string contentTitle(const VLStackViewController& stack) {
        auto top = stack.topContentController();
        return top ? top->title() : std::string();
    }

    std::shared_ptr<std::vector<RouteCall>> routes_;
};

}  // namespace shelltest
