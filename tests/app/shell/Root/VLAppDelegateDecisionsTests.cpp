// The application delegate's decision tables: the stored subtitle choice's migration and the orientation
// masks by idiom and the landscape flag.
#include <gtest/gtest.h>

#include "Root/VLAppDelegate.h"
#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/Application.h"

namespace {

// Checks two decisions of the application delegate against fixed tables, with no window or launch.
// One test writes a stored subtitle choice into the user defaults, runs the migration and reads
// the same key back; the other asks for the orientation mask after changing the device's screen
// and the landscape flag. Both work on process-wide singletons, so the fixture puts those back
// after each test, before the base fixture's own tear-down.
class AppDelegateDecisionsTest : public vtest::Fixture {
  protected:
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
};

TEST_F(AppDelegateDecisionsTest, StoredSubtitleNamesBecomeCodes) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> expected;
    };
    // Names match exactly: "Svenska" becomes "sv_vtlm", while "svenska" and the English "Swedish"
    // become an empty string. Codes already stored pass through unchanged, and an absent value
    // stays absent instead of turning into an empty one.
    const Case cases[] = {{"Svenska", "sv_vtlm"},
                          {"Suomi", "fi_vtlm"},
                          {"Norsk", "nb_vtlm"},
                          {"Dansk", "da_vtlm"},
                          {"fi_vtlm", "fi_vtlm"},
                          {"sv_vantorsolara", "sv_vantorsolara"},
                          {"Swedish", ""},
                          {"svenska", ""},
                          {"", ""},
                          {std::nullopt, std::nullopt}};
    auto app = VLAppDelegate::create();
    auto& defaults = fnd::UserDefaults::standard();
    for (const Case& c : cases) {
        // Each case shares one key, so the absent case must remove what the case before it left
        // there.
        if (c.stored)
            defaults.setString(kVLLastSelectedSubtitleKey, *c.stored);
        else
            defaults.removeObjectForKey(kVLLastSelectedSubtitleKey);
        app->checkAndMigrateSavedSubtitle();
        EXPECT_EQ(defaults.stringForKey(kVLLastSelectedSubtitleKey), c.expected)
            << c.stored.value_or("(absent)");
    }
}

TEST_F(AppDelegateDecisionsTest, OrientationMaskByIdiomAndLandscapeFlag) {
    auto app = VLAppDelegate::create();
    auto& application = ui::Application::shared();
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application, nullptr),
              ui::InterfaceOrientationMask::Portrait);
    app->setAllowLandscape(true);
    // As bits 26 is 16 + 8 + 2, so the flag widens the phone's mask beyond portrait alone.
    EXPECT_EQ(static_cast<unsigned>(*app->supportedInterfaceOrientationsForWindow(application, nullptr)),
              26u);
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    app->setAllowLandscape(false);
    // 30 is 26 with the bit of value 4 added: the tablet gets the wider mask even with the flag
    // off.
    EXPECT_EQ(static_cast<unsigned>(*app->supportedInterfaceOrientationsForWindow(application, nullptr)),
              30u);
}

}  // namespace
