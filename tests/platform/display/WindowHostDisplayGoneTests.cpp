// A window whose display has gone by the time it is closed (its X server ended as the program did: a
// session's end): closing it asks nothing of the display and returns at once. Before, SDL's teardown
// waited on the broken connection for the window's unmap notice, for ever, at full speed. The window
// lives in a child process (tests/uitest/DisplayChild.h) on a virtual display the test ends under it.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "display/SDLLibrary.h"
#include "display/WindowHost.h"
#include "display/XConnectionWatch.h"
#include "graphics/Color.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/DisplayChild.h"
#include "uitest/VirtualDisplay.h"
#include "uitest/WindowTestSupport.h"

namespace {

constexpr const char* kChildVariable = "VANTOR_DISPLAY_GONE_TEST_FDS";

// The children (run by the test below in processes of their own; skipped otherwise). Each says "+" once
// its window is up, waits for the parent's word (the display has gone by then), closes the window and
// says "closed".
class DisplayGoneChild : public wintest::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        fds_ = vtest::DisplayChild::descriptors(kChildVariable);
        if (!fds_) GTEST_SKIP() << "runs only as the display-gone test's child";
    }
    void say(const std::string& text) const {
        EXPECT_EQ(::write(fds_->first, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void awaitTheWord() const {
        char word = 0;
        EXPECT_EQ(::read(fds_->second, &word, 1), 1);
    }

    std::optional<std::pair<int, int>> fds_;
};

// The host as a program closes it: its window shown and drawn, then destroyed, nothing having met the
// loss in between.
TEST_F(DisplayGoneChild, TheHost) {
    auto root = ui::ViewController::create<ui::ViewController>();
    auto window = ui::Window::create();
    window->setRootViewController(root);
    root->view()->setBackgroundColor(gfx::Color::white());
    window->makeKeyAndVisible();
    std::string problem;
    auto host = display::WindowHost::open({}, &problem);
    ASSERT_TRUE(host) << problem;
    ASSERT_TRUE(host->drawIfNeeded(true));
    say("+");
    awaitTheWord();
    host.reset();
    say("closed");
}

// SDL's own teardown after the connection watch's steps, the display gone in between: what the host's
// teardown meets when the server ends during it. SDL's hide returns, finding the window's unmap notice
// already read in, and SDL's quit, whose close of its second connection would have the X library end
// the process, is left there.
TEST_F(DisplayGoneChild, SDLsTeardownAfterTheWatchsSteps) {
    ASSERT_EQ(display::loadSDL(), "");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("gone", 0, 0, 200, 100, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    auto watch = display::XConnectionWatch::start(window);
    ASSERT_TRUE(watch);
    watch->unmapWindow();
    ASSERT_FALSE(watch->lost());
    say("+");
    awaitTheWord();
    EXPECT_TRUE(watch->hungUp());
    SDL_DestroyWindow(window);
    EXPECT_FALSE(watch->runSDLTeardown([] { SDL_QuitSubSystem(SDL_INIT_VIDEO); }));
    say("closed");
}

TEST(WindowHostDisplayGoneTest, AWindowClosedAfterItsDisplayEndedReturnsAtOnce) {
    if (!vtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
    for (const char* child :
         {"DisplayGoneChild.TheHost", "DisplayGoneChild.SDLsTeardownAfterTheWatchsSteps"}) {
        SCOPED_TRACE(child);
        std::string problem;
        auto doomed = vtest::VirtualDisplay::start("800x600x24", &problem);
        ASSERT_TRUE(doomed) << problem;
        auto run = vtest::DisplayChild::spawn(child, doomed->name(), kChildVariable, &problem);
        ASSERT_TRUE(run) << problem;
        // A minute at most for the window to come up, on a loaded machine under a sanitizer.
        const bool up = run->waitFor('+', 120);
        // Ended and waited for: its end of the connection has closed.
        doomed.reset();
        run->markTime();
        run->send('x');
        const auto end = run->finish(60);
        ASSERT_TRUE(up) << "the child's window did not come up\n" << end.stderrText;
        EXPECT_TRUE(end.ended) << "closing the window hung after its display ended\n" << end.stderrText;
        EXPECT_EQ(end.exitStatus, 0) << end.stderrText;
        EXPECT_EQ(end.said, "closed") << end.stderrText;
        EXPECT_LT(end.secondsSinceMark, 10) << end.stderrText;
        EXPECT_EQ(end.stderrText.find("X connection to"), std::string::npos) << end.stderrText;
    }
}

}  // namespace
