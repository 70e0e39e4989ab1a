// `vantor app --window` where no display opens: the run ends at once with its own status, naming the
// display, instead of running a window nobody sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "Demo/AppRunner.h"
#include "TestSupport.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"

namespace {

// The variables that name a display, unset for a scope and then each as it was: set to its value, or
// unset again (a case that set one leaves nothing behind for the binary's later tests).
class DisplayVariablesCleared {
  public:
    DisplayVariablesCleared() {
        for (const char* name : kNames) env_.set(name, nullptr);
    }

    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                             "XDG_RUNTIME_DIR"};

  private:
    vtest::EnvGuard env_;
};

class AppRunnerNoDisplayTest : public shelltest::ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        fnd::setCurrentClock(nullptr);
        cleared_.emplace();
    }
    void TearDown() override {
        cleared_.reset();
        ShellFixture::TearDown();
    }
    std::optional<DisplayVariablesCleared> cleared_;
};

TEST(AppRunnerNoDisplayVariablesTest, EachVariableComesBackAsItWasSetOrUnset) {
    // The machine's own values come back after the test.
    vtest::EnvGuard machine;
    for (const char* name : DisplayVariablesCleared::kNames) machine.save(name);
    // One set and one unset, whatever the machine has.
    machine.set("DISPLAY", ":4711");
    machine.set("SDL_VIDEODRIVER", nullptr);
    {
        DisplayVariablesCleared cleared;
        EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
        // What a case sets.
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("DISPLAY", ":9973", 1);
    }
    const char* display = std::getenv("DISPLAY");
    EXPECT_EQ(display ? std::string(display) : "unset", ":4711");
    EXPECT_EQ(std::getenv("SDL_VIDEODRIVER"), nullptr) << "SDL_VIDEODRIVER left behind";
}

// Only the program's line reaches stderr: a display library's own (Wayland's, without XDG_RUNTIME_DIR)
// goes to the log.
TEST_F(AppRunnerNoDisplayTest, AWindowWithoutADisplayEndsTheRunWithSixNamingTheDisplay) {
    struct Case {
        const char* what;
        const char* display;
        const char* wayland;
        const char* driver;
        const char* said;
    } cases[] = {
        {"nothing named", nullptr, nullptr, nullptr,
         "vantor app: --window: no display: DISPLAY is not set (nor WAYLAND_DISPLAY)\n"},
        {"an X display not answering", ":9973", nullptr, nullptr,
         "vantor app: --window: no display: the X display \":9973\" could not be opened\n"},
        {"a Wayland display without XDG_RUNTIME_DIR", nullptr, "wayland-9", nullptr,
         "vantor app: --window: no display: the Wayland display \"wayland-9\" could not be opened "
         "(XDG_RUNTIME_DIR is not set)\n"},
        {"the X driver asked for without DISPLAY", nullptr, nullptr, "x11",
         "vantor app: --window: no display for SDL_VIDEODRIVER=x11: DISPLAY is not set\n"},
    };
    auto set = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        set("SDL_VIDEODRIVER", c.driver);
        std::ostringstream out, err;
        ::testing::internal::CaptureStderr();
        const int status = demo::runApp({"--window", "--exit-after", "60"}, out, err);
        std::fflush(stderr);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 6);
        EXPECT_EQ(err.str(), c.said);
        EXPECT_EQ(printed, "") << "a library's own line on stderr";
        EXPECT_EQ(out.str().find("window:"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("== route"), std::string::npos) << "the application never started";
    }
    std::ostringstream out, err;
    ASSERT_EQ(demo::runApp({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("Ends with 6 when no display opens"), std::string::npos);
}

}  // namespace
