// The debug screen as a tester meets it through the driver: reachable from the sign-in screen only with
// VANTOR_DEBUG_MENU=1, one pick per section, and configure applying the picks (host, tenant, profile),
// clearing the catalogue-change notice flag and closing the screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "KidsMode/CatalogChangeViewController.h"
#include "Model/ProfileManager.h"
#include "QA/DebugMenu.h"
#include "QA/DebugViewController.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLLoginViewController.h"
#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using ui::Query;

// Takes the place of the presenting screen as delegate. It counts instead of setting a flag, so a
// second report for one tap on configure would show.
class Recorder : public DebugSettingsConfigurable {
  public:
    int finished = 0;
    void configurationDidFinish() override { ++finished; }
};

// The screens work on process-wide state: the shared client, the discriminator, the profile, the
// user defaults and the environment. SetUp therefore brings these to a known start and TearDown
// resets what the tests touched, so the tests do not depend on their order.
class DebugScreenTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        vtest::keepNameLookupsOnTheMachine();  // the sign-in screen monitors the client's host
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLAppEnvironment::current().setLaunchProfile(std::nullopt);
        ::unsetenv(kDebugMenuSetting);
        VLHTTPClient::initSharedClientWithHost("content.vantorlumeno.example");
        discriminator_ =
            VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", "VTLM"}}));
        // Starts as true so that clearing it can be seen. A missing flag would read as false from
        // the beginning.
        fnd::UserDefaults::standard().setBool(kHasShownTenantChangeAlertKey, true);
    }
    void TearDown() override {
        // The window is let go first, while the shared client and the application its screens work
        // with are still in place.
        window_.reset();
        ::unsetenv(kDebugMenuSetting);
        VLHTTPClient::releaseSharedClient();
        ProfileManager::setActiveProfile(ProfileType::None);
        VLAppEnvironment::current().setLaunchProfile(std::nullopt);
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
    // The sign-in screen in its navigation controller, in a key window.
    void showSignIn() {
        // Each call builds a new sign-in screen and replaces the one held before, so debugScreen()
        // looks at the latest.
        signIn_ = ui::ViewController::create<VLLoginViewController>();
        auto navigation = ui::NavigationController::create(signIn_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation);
        window_->makeKeyAndVisible();
        settle();
    }
    // Null when nothing is presented or when the presented screen is of another type, so tests
    // assert it before they use it.
    std::shared_ptr<DebugViewController> debugScreen() const {
        return signIn_ ? std::dynamic_pointer_cast<DebugViewController>(signIn_->presentedViewController())
                       : nullptr;
    }
    // Turns the table's selected rows into titles through the screen's own data. The debug screen
    // must be open, as the pointer is used unchecked. Sorting makes the result independent of the
    // order in which rows were tapped.
    std::vector<std::string> selectedTitles() const {
        std::vector<std::string> titles;
        auto screen = debugScreen();
        for (const auto& path : screen->tableView()->indexPathsForSelectedRows())
            titles.push_back(screen->data()[path.section].entries[path.row].title);
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    std::shared_ptr<VLDiscriminator> discriminator_;
    std::shared_ptr<VLLoginViewController> signIn_;
    std::shared_ptr<ui::Window> window_;
    ui::Driver driver_;
};

TEST_F(DebugScreenTest, WithoutTheSettingThereIsNoWayToTheDebugScreen) {
    // The cast gives all the list's elements one type, as nullptr beside string literals would not
    // compile here. Words such as "true" and "yes" must not enable the menu, nor must a setting
    // that is present but empty.
    for (const char* value : {static_cast<const char*>(nullptr), "0", "true", "yes", ""}) {
        SCOPED_TRACE(value ? value : "(unset)");
        if (value)
            ::setenv(kDebugMenuSetting, value, 1);
        else
            ::unsetenv(kDebugMenuSetting);
        // Comes after the setting is changed, so every value is met by a newly built sign-in
        // screen.
        showSignIn();
        EXPECT_FALSE(DebugMenu::isEnabled());
        EXPECT_FALSE(driver_.exists(Query::text("Debug")));
        EXPECT_FALSE(driver_.exists(Query::id("debugMenuButton")));
    }
}

TEST_F(DebugScreenTest, OnePickPerSectionAndConfigureAppliesThemAndCloses) {
    ::setenv(kDebugMenuSetting, "1", 1);
    ProfileManager::setActiveProfile(ProfileType::Kids);
    // Makes sure the key exists now. Otherwise its absence after configure would prove nothing.
    ASSERT_FALSE(fnd::UserDefaults::standard().objectForKey("inKidsMode").isAbsent());
    showSignIn();
    ASSERT_TRUE(driver_.tap(Query::text("Debug"))) << driver_.lastError();
    settle();
    auto screen = debugScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 3u);
    for (const char* title :
         {"Endpoint", "Tenant", "Profile", "PreProduction", "Integration", "Lumeno", "Solara",
          "Lumeno -> Solara", "Solara -> Lumeno", "Adult", "Kids", "configure"}) {
        EXPECT_TRUE(driver_.exists(Query::text(title))) << title << "\n" << driver_.dump();
    }

    // Five taps on three sections: Integration replaces PreProduction, and Lumeno -> Solara
    // replaces Solara. Kids is the only pick in its section.
    for (const char* row : {"PreProduction", "Integration", "Solara", "Lumeno -> Solara", "Kids"}) {
        ASSERT_TRUE(driver_.tap(Query::text(row))) << row << ": " << driver_.lastError();
    }
    EXPECT_EQ(selectedTitles(), (std::vector<std::string>{"Integration", "Kids", "Lumeno -> Solara"}))
        << "a later pick in a section replaces the earlier one";
    // Tapping a picked row again deselects it but keeps its choice.
    ASSERT_TRUE(driver_.tap(Query::text("Kids"))) << driver_.lastError();
    EXPECT_EQ(selectedTitles(), (std::vector<std::string>{"Integration", "Lumeno -> Solara"}));
    // The highlighted rows and the stored choices are separate. Kids is no longer highlighted but
    // still counts as chosen, and configure applies it below.
    EXPECT_EQ(screen->choices().size(), 3u);

    ASSERT_TRUE(driver_.tap(Query::text("configure"))) << driver_.lastError();
    settle();
    // Fetched after configure, because the pick of a host concerns the shared client and a pointer
    // taken earlier might be out of date.
    auto client = VLHTTPClient::sharedClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->baseURL());
    // The scheme before the host and the slash after it make the match exact, so a longer host
    // name containing this one would not pass.
    EXPECT_NE(client->baseURL()->find(std::string("https://") + kDebugIntegrationHost + "/"),
              std::string::npos)
        << *client->baseURL();
    // The tenant is changed on the existing discriminator. Code that already holds it therefore
    // sees the new tenant.
    EXPECT_EQ(VLDiscriminator::sharedDiscriminator(), discriminator_);
    EXPECT_EQ(discriminator_->currentTenant(), VLRegionTenant::Solara);
    EXPECT_TRUE(discriminator_->currentTenantChanged());
    // The picked profile is stored for the next launch, while the active one goes back to None and
    // its stored kids mode is removed.
    EXPECT_EQ(ProfileManager::launchProfile(), ProfileType::Kids);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::None);
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("inKidsMode").isAbsent());
    // boolForKey also gives false for a missing key, so the check after this one is needed to tell
    // a stored false from a removed entry.
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(kHasShownTenantChangeAlertKey));
    EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey(kHasShownTenantChangeAlertKey).isAbsent())
        << "stored as NO, not removed";
    EXPECT_FALSE(signIn_->presentedViewController()) << "the sign-in screen dismisses it";

    // And it opens again, fresh.
    ASSERT_TRUE(driver_.tap(Query::text("Debug"))) << driver_.lastError();
    settle();
    ASSERT_TRUE(debugScreen());
    // Choices belong to one screen object and are not carried over to the next.
    EXPECT_TRUE(debugScreen()->choices().empty());
}

TEST_F(DebugScreenTest, TenantTableAndConfigureWithoutPicks) {
    struct Case {
        const char* row;
        bool changed;
        VLRegionTenant tenant;
    };
    // A plain row sets that tenant and marks it as unchanged. A row with an arrow sets the tenant
    // on the right and marks it as changed, so Solara and Lumeno -> Solara differ only in the
    // flag.
    const Case cases[] = {
        {"Lumeno", false, VLRegionTenant::Lumeno},
        {"Solara", false, VLRegionTenant::Solara},
        {"Lumeno -> Solara", true, VLRegionTenant::Solara},
        {"Solara -> Lumeno", true, VLRegionTenant::Lumeno},
    };
    auto recorder = std::make_shared<Recorder>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Here the debug screen is the window's root, with no sign-in screen behind it. The
        // recorder does not dismiss it, so each round puts a new screen in a new window.
        auto screen = ui::ViewController::create<DebugViewController>();
        screen->setDelegate(recorder);
        window_ = ui::Window::create();
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        settle();
        // Tenant and flag are set to values the row must not leave behind. Without this, a row
        // that wrote nothing could pass on what the round before had left.
        discriminator_->setCurrentTenant(VLRegionTenant::Unknown);
        discriminator_->setCurrentTenantChanged(!c.changed);
        ASSERT_TRUE(driver_.tap(Query::text(c.row))) << driver_.lastError();
        ASSERT_TRUE(driver_.tap(Query::text("configure"))) << driver_.lastError();
        EXPECT_EQ(discriminator_->currentTenant(), c.tenant);
        EXPECT_EQ(discriminator_->currentTenantChanged(), c.changed);
    }
    // One recorder serves all the rounds, so four means exactly one report for each configure.
    EXPECT_EQ(recorder->finished, 4);

    // Nothing picked: the flag is still cleared and the delegate still told; nothing else changes.
    fnd::UserDefaults::standard().setBool(kHasShownTenantChangeAlertKey, true);
    // Kept so that the same client object can be recognised after configure. In the same way Adult
    // is made active, because a reset to None would then show.
    auto client = VLHTTPClient::sharedClient();
    ProfileManager::setActiveProfile(ProfileType::Adult);
    auto screen = ui::ViewController::create<DebugViewController>();
    screen->setDelegate(recorder);
    window_->setRootViewController(screen);
    settle();
    ASSERT_TRUE(driver_.tap(Query::text("configure"))) << driver_.lastError();
    EXPECT_EQ(recorder->finished, 5);
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(kHasShownTenantChangeAlertKey));
    EXPECT_EQ(VLHTTPClient::sharedClient(), client);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
}

TEST_F(DebugScreenTest, TheVersionLabelNamesBothVersionsOrKeepsItsText) {
    auto screen = ui::ViewController::create<DebugViewController>();
    // Asking for the view loads it, so the label can be read without a window.
    screen->view();
    const auto& info = fnd::Bundle::main().infoDictionary();
    // A missing entry gives a null pointer. The label must name both versions or stay empty, never
    // show half of the text, and which case is tested depends on the bundle the tests run in.
    const auto* shortVersion = info.get(fnd::kBundleShortVersionKey).asString();
    const auto* version = info.get(fnd::kBundleVersionKey).asString();
    if (shortVersion && version)
        EXPECT_EQ(screen->versionLabel()->text(), "Version " + *shortVersion + " (" + *version + ")");
    else
        EXPECT_EQ(screen->versionLabel()->text(), "");
}

}  // namespace
