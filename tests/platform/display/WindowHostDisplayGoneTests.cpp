// A window whose display has gone under it (its X server ended as the program did: a session's end):
// closing it asks nothing of the display and returns at once, where SDL's teardown once waited on the
// broken connection for its window's unmap notice, for ever, at full speed. A window opened hidden and
// shown once its display has gone is not mapped (SDL's wait for the map notice would spin for ever), and
// the host says the display was lost. SDL's video is left as it stood then: SDL's quit, a second window
// and SDL's sound after it neither wait, nor end the process, nor use what SDL let go of. The window
// lives in a child process (tests/uitest/DisplayChild.h) on a virtual display the test ends under it.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/AudioDevice.h"
#include "display/WindowHost.h"
#include "graphics/Color.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/DisplayChild.h"
#include "uitest/VirtualDisplay.h"
#include "uitest/WindowTestSupport.h"

namespace {

constexpr const char* kChildVariable = "VANTOR_DISPLAY_GONE_TEST_FDS";

// The children (run by the test below in processes of their own; skipped otherwise). Each says "+" once
// its window is up, waits for the parent's word (the display has gone by then), then does what it tests
// and says what came of it.
class DisplayGoneChild : public wintest::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        fds_ = vtest::DisplayChild::descriptors(kChildVariable);
        if (!fds_) GTEST_SKIP() << "runs only as the display-gone test's child";
        root_->view()->setBackgroundColor(gfx::Color::white());
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void say(const std::string& text) const {
        EXPECT_EQ(::write(fds_->first, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void awaitTheWord() const {
        char word = 0;
        EXPECT_EQ(::read(fds_->second, &word, 1), 1);
    }

    std::optional<std::pair<int, int>> fds_;
    std::shared_ptr<ui::ViewController> root_ = ui::ViewController::create<ui::ViewController>();
    std::shared_ptr<ui::Window> window_ = ui::Window::create();
};

// The host as a program closes it: its window shown and drawn, then destroyed, nothing having met the
// loss in between.
TEST_F(DisplayGoneChild, TheHost) {
    std::string problem;
    auto host = display::WindowHost::open({}, &problem);
    ASSERT_TRUE(host) << problem;
    ASSERT_TRUE(host->drawIfNeeded(true));
    say("+");
    awaitTheWord();
    host.reset();
    say("closed");
}

// A window opened hidden, as the program opens it, shown once its display has gone.
TEST_F(DisplayGoneChild, AHiddenWindowShownAfter) {
    display::WindowOptions options;
    options.hidden = true;
    std::vector<std::string> told;
    options.sized = [&told](const std::string& size) { told.push_back("sized " + size); };
    options.lost = [&told](const std::string& why) { told.push_back(why); };
    std::string problem;
    auto host = display::WindowHost::open(options, &problem);
    ASSERT_TRUE(host) << problem;
    say("+");
    awaitTheWord();
    host->show();
    // The loss is told on a turn of the loop of its own.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&told] { return !told.empty(); }, 10));
    host.reset();
    std::string said = "shown:";
    for (const auto& line : told) said += " " + line;
    say(said);
}

// SDL's video left where the display went during the window's end: SDL's quit after it, a second
// window, and the sound device, which does not speak to the display.
TEST_F(DisplayGoneChild, SDLAfterItsVideoWasLeft) {
    std::string problem;
    auto host = display::WindowHost::open({}, &problem);
    ASSERT_TRUE(host) << problem;
    ASSERT_TRUE(host->drawIfNeeded(true));
    say("+");
    awaitTheWord();
    host.reset();
    SDL_Quit();
    auto again = display::WindowHost::open({}, &problem);
    std::string said = again ? "a second window opened" : "no second window: " + problem;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto sound = display::AudioDevice::create(&problem);
    if (sound) {
        sound->start({48000, 2});
        const std::vector<float> silence(2 * 1024, 0.0f);
        sound->write(silence.data(), 1024);
        said += sound->isOpen() ? "; sound plays" : "; no sound device";
        sound.reset();
    } else {
        said += "; no sound: " + problem;
    }
    say(said);
}

TEST(WindowHostDisplayGoneTest, AWindowWhoseDisplayEndedAsksNothingOfItAndSDLsVideoIsLeft) {
    if (!vtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
    struct Case {
        const char* child;
        std::string said;  // with the display's name for %s
    };
    const std::string lost = "display lost: the X display \"%s\" went away or closed the connection";
    const Case cases[] = {
        {"DisplayGoneChild.TheHost", "closed"},
        // Never mapped, nor its size said: only the loss.
        {"DisplayGoneChild.AHiddenWindowShownAfter", "shown: " + lost},
        {"DisplayGoneChild.SDLAfterItsVideoWasLeft", "no second window: " + lost + "; sound plays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        std::string problem;
        auto doomed = vtest::VirtualDisplay::start("800x600x24", &problem);
        ASSERT_TRUE(doomed) << problem;
        const std::string name = doomed->name();
        auto run = vtest::DisplayChild::spawn(c.child, doomed->name(), kChildVariable, &problem);
        ASSERT_TRUE(run) << problem;
        // Two minutes at most for the window to come up, on a loaded machine under a sanitizer.
        const bool up = run->waitFor('+', 120);
        // Ended and waited for: its end of the connection has closed.
        doomed.reset();
        run->markTime();
        run->send('x');
        const auto end = run->finish(60);
        std::string said = c.said;
        if (const auto at = said.find("%s"); at != std::string::npos) said.replace(at, 2, name);
        ASSERT_TRUE(up) << "the child's window did not come up\n" << end.stderrText;
        EXPECT_TRUE(end.ended) << "closing the window hung after its display ended\n" << end.stderrText;
        EXPECT_EQ(end.exitStatus, 0) << end.stderrText;
        EXPECT_EQ(end.said, said) << end.stderrText;
        EXPECT_LT(end.secondsSinceMark, 10) << end.stderrText;
        EXPECT_EQ(end.stderrText.find("X connection to"), std::string::npos) << end.stderrText;
    }
}

}  // namespace
