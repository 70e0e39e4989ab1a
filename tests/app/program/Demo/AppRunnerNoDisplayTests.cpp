// `vantor app --window` where no display opens: the run ends at once with its own status, naming the
// display, instead of running a window nobody sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Demo/AppRunner.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"

namespace {

class AppRunnerNoDisplayTest : public shelltest::ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        fnd::setCurrentClock(nullptr);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
        }
        ShellFixture::TearDown();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AppRunnerNoDisplayTest, AWindowWithoutADisplayEndsTheRunWithSixNamingTheDisplay) {
    struct Case {
        const char* display;
        const char* said;
    } cases[] = {
        {nullptr, "vantor app: --window: no display: DISPLAY is not set (nor WAYLAND_DISPLAY)\n"},
        {":9973", "vantor app: --window: no display: the X display \":9973\" could not be opened\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        c.display ? ::setenv("DISPLAY", c.display, 1) : ::unsetenv("DISPLAY");
        std::ostringstream out, err;
        EXPECT_EQ(demo::runApp({"--window", "--exit-after", "60"}, out, err), 6);
        EXPECT_EQ(err.str(), c.said);
        EXPECT_EQ(out.str().find("window:"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("== route"), std::string::npos) << "the application never started";
    }
    std::ostringstream out, err;
    ASSERT_EQ(demo::runApp({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("Ends with 6 when no display opens"), std::string::npos);
}

}  // namespace
