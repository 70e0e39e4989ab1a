/*
 * Checks what the shared device object reports: idiom, screen size, names, versions and the
 * activity indicator. The values come from the environment and the system until a setter replaces
 * them, and resetForTesting() drops the replacements. Since both the device and VANTOR_IDIOM are
 * shared by the process, the fixture saves the variable, starts each test without it and puts it
 * back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/Device.h"

namespace {

using fnd::Device;
using fnd::InterfaceOrientation;
using fnd::ScreenRect;
using fnd::UserInterfaceIdiom;

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* idiom = std::getenv("VANTOR_IDIOM");
        // The text is copied because the pointer from getenv may no longer be valid once the
        // variable is changed.
        savedIdiom_ = idiom ? std::optional<std::string>(idiom) : std::nullopt;
        ::unsetenv("VANTOR_IDIOM");
        // The reset follows the removal of the variable, so the device starts from the default
        // idiom and not from the one the developer's shell had set.
        device().resetForTesting();
    }
    // The environment is restored before the reset, so the device left behind matches the variable
    // as it was found.
    void TearDown() override {
        if (savedIdiom_) {
            ::setenv("VANTOR_IDIOM", savedIdiom_->c_str(), 1);
        } else {
            ::unsetenv("VANTOR_IDIOM");
        }
        device().resetForTesting();
    }
    static Device& device() { return Device::current(); }
    // Empty means the variable was not set at all, which is kept apart from a variable set to an
    // empty string.
    std::optional<std::string> savedIdiom_;
};

TEST_F(DeviceTest, IdiomComesFromTheEnvironment) {
    struct Case {
        const char* value;
        UserInterfaceIdiom idiom;
        const char* model;
    } cases[] = {
        {nullptr, UserInterfaceIdiom::Phone, "Phone"},
        {"phone", UserInterfaceIdiom::Phone, "Phone"},
        {"pad", UserInterfaceIdiom::Pad, "Pad"},
        {"watch", UserInterfaceIdiom::Unspecified, "Device"},
    };
    // A missing variable counts as a phone, but an unknown word such as "watch" does not: it gives
    // Unspecified and the neutral model name "Device".
    for (const auto& c : cases) {
        if (c.value) {
            ::setenv("VANTOR_IDIOM", c.value, 1);
        } else {
            ::unsetenv("VANTOR_IDIOM");
        }
        // The device is reset after each change of the variable and before the idiom is read, so
        // that the new value is taken up.
        device().resetForTesting();
        EXPECT_EQ(device().userInterfaceIdiom(), c.idiom) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(device().localizedModel(), c.model);
    }
}

TEST_F(DeviceTest, ScreenBoundsFollowIdiomAndOrientation) {
    struct Case {
        UserInterfaceIdiom idiom;
        InterfaceOrientation orientation;
        ScreenRect bounds;
    } cases[] = {
        {UserInterfaceIdiom::Phone, InterfaceOrientation::Portrait, {0, 0, 375, 667}},
        {UserInterfaceIdiom::Phone, InterfaceOrientation::LandscapeLeft, {0, 0, 667, 375}},
        {UserInterfaceIdiom::Phone, InterfaceOrientation::Unknown, {0, 0, 375, 667}},
        {UserInterfaceIdiom::Pad, InterfaceOrientation::LandscapeRight, {0, 0, 1024, 768}},
        {UserInterfaceIdiom::Pad, InterfaceOrientation::PortraitUpsideDown, {0, 0, 768, 1024}},
    };
    // Landscape swaps the sides, so a phone's 375 by 667 becomes 667 by 375. An unknown
    // orientation is measured as portrait, and upside down has the same size as upright. The
    // origin stays at 0, 0 and the scale at 2 throughout.
    for (const auto& c : cases) {
        device().setUserInterfaceIdiom(c.idiom);
        device().setStatusBarOrientation(c.orientation);
        EXPECT_EQ(device().mainScreenBounds(), c.bounds) << static_cast<int>(c.orientation);
        EXPECT_EQ(device().mainScreenScale(), 2.0);
    }
    // The number itself is fixed here, so reordering the enumerators would fail this test.
    EXPECT_EQ(static_cast<int>(InterfaceOrientation::LandscapeLeft), 4);
}

TEST_F(DeviceTest, ReportsTheMachineAndSettings) {
    EXPECT_EQ(device().systemVersion(), "9.3");
    device().setSystemVersion("12.1");
    EXPECT_EQ(device().systemVersion(), "12.1");

    // The expected value is asked from the system at run time, so the test holds on any machine
    // type.
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(device().hardwareModel(), names.machine);
    device().setHardwareModel("iPad2,5");
    EXPECT_EQ(device().hardwareModel(), "iPad2,5");

    // The array is zeroed and gethostname is given one byte less than its size, so the text ends
    // in a null byte even when the name fills the rest.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(device().name(), host);
    device().setName("Living room");
    EXPECT_EQ(device().name(), "Living room");
    device().setLocalizedModel("Tablet");
    EXPECT_EQ(device().localizedModel(), "Tablet");

    EXPECT_FALSE(device().isNetworkActivityIndicatorVisible());
    device().setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(device().isNetworkActivityIndicatorVisible());

    // One reset drops the values set above: the hardware model is the system's again and the
    // indicator is off.
    device().resetForTesting();
    EXPECT_EQ(device().hardwareModel(), names.machine);
    EXPECT_FALSE(device().isNetworkActivityIndicatorVisible());
}

}  // namespace
