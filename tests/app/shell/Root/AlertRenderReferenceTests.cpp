// The alert a refused sign-in raises, as a new user sees it over the sign-in form on a phone and a
// tablet, compared with committed pictures (RenderReference.h; VANTOR_UPDATE_REFERENCES=1 writes them).
#include <gtest/gtest.h>

#include <string>

#include "DrawerTestSupport.h"
#include "RenderReference.h"
#include "SignInTestSupport.h"
#include "ui/AlertRegistry.h"
#include "ui/Driver.h"
#include "ui/Render.h"

namespace {

struct Device {
    const char* name;
    fnd::ScreenEnvironment screen;
};
[[maybe_unused]] void PrintTo(const Device& device, std::ostream* out) {
    *out << device.name;
}

class SignInAlertPictureTest : public shelltest::DrawerFixture, public ::testing::WithParamInterface<Device> {
  protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        // The launch's own router: the real screens, not the fixture's recorder.
        VLAppEnvironment::current().setRouter(nullptr);
        fnd::Device::current().setScreen(GetParam().screen);
    }
};

TEST_P(SignInAlertPictureTest, ARefusedSignInsAlertOverTheDimmedForm) {
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = this->app();
    ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no discovery reply";
    pass(2.0);
    ASSERT_EQ(shown(*app), shelltest::Shown::SignIn);
    auto& driver = harness_->driver();
    ASSERT_TRUE(shelltest::tapAndType(driver, "email", "demo@example.com"));
    ASSERT_TRUE(shelltest::tapAndType(driver, "password", "wrong"));
    ASSERT_TRUE(driver.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(passUntil([&] { return driver.topAlert() != nullptr; })) << driver.dump();
    pass(1.0);
    EXPECT_EQ(
        vtest::compareWithReference(std::string("sign-in-alert-") + GetParam().name, ui::renderScreen(2)),
        "");
}

INSTANTIATE_TEST_SUITE_P(Devices, SignInAlertPictureTest,
                         ::testing::Values(Device{"phone", fnd::ScreenEnvironment::phone375x667()},
                                           Device{"pad", fnd::ScreenEnvironment::pad768x1024()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
