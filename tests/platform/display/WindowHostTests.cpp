// The window's size on a common display: a virtual 1600x1000 screen of its own (Xvfb), where a tablet's
// 768x1024 points do not fit at one pixel a point. What the window shows is read back, and the pointer
// is pushed through SDL's own event queue as the desktop would deliver it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "display/WindowHost.h"
#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "graphics/Color.h"
#include "platform/display/XClient.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Event.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/VirtualDisplay.h"
#include "uitest/WindowTestSupport.h"

namespace {

using displaytest::XClient;

constexpr int kDisplayWidth = 1600;
constexpr int kDisplayHeight = 1000;

// Remembers where each touch began, in its own points.
class Spot : public ui::View {
  public:
    std::vector<gfx::Point> touched;
    std::string className() const override { return "Spot"; }
    void touchesBegan(const ui::TouchList& touches, const ui::Event*) override {
        touched.push_back(touches.front()->locationInView(shared_from_this()));
    }
};

// Counts the Returns a text field hears.
class ReturnCounter : public ui::TextFieldDelegate {
  public:
    int returns = 0;
    std::optional<bool> textFieldShouldReturn(const std::shared_ptr<ui::TextField>&) override {
        ++returns;
        return true;
    }
};

class WindowHostTest : public wintest::UiFixture {
  protected:
    static void SetUpTestSuite() {
        display_ = vtest::startDisplayForWindows(std::to_string(kDisplayWidth) + "x" +
                                                 std::to_string(kDisplayHeight) + "x24")
                       .release();
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        UiFixture::SetUp();
        if (!vtest::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
        ASSERT_NE(display_, nullptr) << "Xvfb did not start";
    }
    void TearDown() override {
        host_.reset();
        UiFixture::TearDown();
    }

    // A key window whose root shows `spot` over white.
    void showScreen(ui::InterfaceOrientationMask mask = ui::InterfaceOrientationMask::All) {
        root_ = wintest::journalController("root", wintest::makeJournal());
        root_->mask = mask;
        window_ = ui::Window::create();
        window_->setRootViewController(root_);
        root_->view()->setBackgroundColor(gfx::Color::white());
        window_->makeKeyAndVisible();
    }

    // Nothing, having failed the test, when the window does not open.
    display::WindowHost* open(double scale = 0) {
        std::string problem;
        display::WindowOptions options;
        options.scale = scale;
        options.sized = [sizes = sizes_](const std::string& size) { sizes->push_back(size); };
        host_ = display::WindowHost::open(options, &problem);
        EXPECT_TRUE(host_) << problem;
        return host_.get();
    }

    static void push(SDL_Event event) {
        SDL_PushEvent(&event);
        display::WindowHost::current()->pumpEvents();
    }
    static void click(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        push(event);
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        push(event);
    }
    // As a person drags the window's corner.
    static void resizeTo(int width, int height) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        event.window.data1 = width;
        event.window.data2 = height;
        push(event);
    }

    static void key(SDL_Keycode sym, bool repeat, Uint16 modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = modifiers;
        push(event);
    }
    static void type(const std::string& text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        text.copy(event.text.text, sizeof event.text.text - 1);
        push(event);
    }

    // Real time, for the display's server and its window manager: the display's events as they come
    // until `done`, within a bound a loaded machine never reaches. With a `step`, the host's own time (a
    // rest after a drag) runs on the run loop's clock, moved in step.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 30, double step = 0) {
        return waitUntil(done, seconds, [&] {
            host_->pumpEvents();
            if (step > 0) advance(step);
        });
    }
    // Waits on the display's events until `done`, doing `between` after each wait; the host hears
    // nothing of them unless `between` pumps it.
    static bool waitUntil(
        const std::function<bool()>& done, double seconds, const std::function<void()>& between = [] {}) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            SDL_WaitEventTimeout(nullptr, 50);
            between();
        }
        return done();
    }

    // Once a window's shape that turned nothing has been taken back, the device counts as held upright:
    // a screen that turns with the device (a phone's player) then opens upright, the window as it is.
    void expectTheNextTurningScreenUpright(const display::WindowHost& host) {
        EXPECT_EQ(fnd::Device::current().orientation(), fnd::InterfaceOrientation::Portrait)
            << "the device counts as upright again";
        auto player = wintest::journalController("player", wintest::makeJournal());
        root_->presentViewController(player, false);
        EXPECT_EQ(ui::Application::shared().statusBarOrientation(), fnd::InterfaceOrientation::Portrait)
            << "the next player opens upright";
        EXPECT_EQ(host.pixelWidth(), 375);
        EXPECT_EQ(host.pixelHeight(), 667);
        root_->dismissViewControllerAnimated(false);
    }

    static bool withinTheDisplay(const display::WindowHost& host) {
        return host.pixelX() >= 0 && host.pixelY() >= 0 &&
               host.pixelX() + host.pixelWidth() <= kDisplayWidth &&
               host.pixelY() + host.pixelHeight() <= kDisplayHeight;
    }

    static vtest::VirtualDisplay* display_;
    // What the host said of its size, in order.
    std::shared_ptr<std::vector<std::string>> sizes_ = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<display::WindowHost> host_;
    std::shared_ptr<wintest::JournalController> root_;
    std::shared_ptr<ui::Window> window_;
};

vtest::VirtualDisplay* WindowHostTest::display_ = nullptr;

// The window's scale: two pixels a point where the screen fits the display, else one, else scaled down
// until it fits however the device turns; or the scale asked for. Opened centred, within the display.
TEST_F(WindowHostTest, TheWindowsScaleFitsTheScreenToTheDisplayUnlessOneIsAskedFor) {
    struct Case {
        const char* what;
        fnd::ScreenEnvironment screen;
        double asked;
        double scale;
        int width, height;
        const char* why;
    } cases[] = {
        {"a pad, scaled down", fnd::ScreenEnvironment::pad768x1024(), 0, 0.97, 745, 993,
         "scaled down to fit"},
        {"a pad held sideways", fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft),
         0, 0.97, 993, 745, "scaled down to fit"},
        {"a phone, at one", fnd::ScreenEnvironment::phone375x667(), 0, 1, 375, 667, "within the display"},
        {"a small phone, at one: two would not fit", fnd::ScreenEnvironment::phone320x568(), 0, 1, 320, 568,
         "within the display"},
        {"a pad at the scale asked", fnd::ScreenEnvironment::pad768x1024(), 0.5, 0.5, 384, 512, "as asked"},
        {"a phone larger than asked", fnd::ScreenEnvironment::phone375x667(), 1.5, 1.5, 563, 1001,
         "as asked, larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fnd::Device::current().setScreen(c.screen);
        auto* opened = open(c.asked);
        if (!opened) return;
        auto& host = *opened;
        EXPECT_DOUBLE_EQ(host.scale(), c.scale);
        EXPECT_EQ(host.pixelWidth(), c.width);
        EXPECT_EQ(host.pixelHeight(), c.height);
        EXPECT_NE(host.sizeDescription().find(c.why), std::string::npos) << host.sizeDescription();
        if (c.height <= kDisplayHeight) {
            EXPECT_TRUE(withinTheDisplay(host)) << host.pixelX() << "," << host.pixelY();
            EXPECT_EQ(host.pixelX(), (kDisplayWidth - c.width) / 2) << "centred";
        }
        host_.reset();
    }
}

// Scaled down, the window shows the whole screen (its far corner too), and a click lands on the point
// of the screen the person sees under the pointer.
TEST_F(WindowHostTest, AScaledDownPadWindowShowsTheWholeScreenAndMapsClicksBackToPoints) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    showScreen();
    auto corner = ui::View::create<Spot>({668, 924, 100, 100});
    corner->setBackgroundColor(gfx::Color::fromRGB255(255, 0, 0));
    root_->view()->addSubview(corner);
    auto* opened = open();
    ASSERT_TRUE(opened);
    auto& host = *opened;
    ASSERT_DOUBLE_EQ(host.scale(), 0.97);

    host.drawIfNeeded(true);
    auto shown = host.readBack();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 745);
    EXPECT_EQ(shown->pixelHeight(), 993);
    auto far = shown->pixel(shown->pixelWidth() - 3, shown->pixelHeight() - 3);
    EXPECT_GT(far.r, 200) << "the screen's far corner is on show";
    EXPECT_LT(far.g, 60);
    auto outside = shown->pixel(shown->pixelWidth() - 3, std::lround(900 * 0.97));
    EXPECT_GT(outside.g, 200) << "above the corner: the white page";

    // The pixel under the point (718, 974) of the screen.
    click(static_cast<int>(std::lround(718 * 0.97)), static_cast<int>(std::lround(974 * 0.97)));
    ASSERT_EQ(corner->touched.size(), 1u);
    EXPECT_NEAR(corner->touched.front().x, 50, 1.5);
    EXPECT_NEAR(corner->touched.front().y, 50, 1.5);
}

// Work handed to the loop by another thread while it sleeps in the window's wait ends the sleep at once,
// however often it comes: the wait sleeps on the display's connection and the loop's own wake-up
// together, and a wake-up does not go through the display.
TEST_F(WindowHostTest, WorkPostedFromAnotherThreadEndsTheWindowsWaitAtOnce) {
    showScreen();
    ASSERT_TRUE(open());
    using Steady = std::chrono::steady_clock;
    auto seconds = [](Steady::time_point since) {
        return std::chrono::duration<double>(Steady::now() - since).count();
    };
    auto& loop = fnd::RunLoop::main();
    // A wake-up lost would sleep until this (the window waits in real seconds), not for ever.
    auto bound = fnd::Timer::scheduled(5, false, [](fnd::Timer&) {});
    const auto opened = Steady::now();
    // The first seconds' waits end by themselves (the window reads its frame): rounds until well after.
    for (int settled = 0; settled < 50;) {
        std::thread poster;
        const auto start = Steady::now();
        loop.post([&] { poster = std::thread([&loop] { loop.post([&loop] { loop.stop(); }); }); });
        loop.run();
        poster.join();
        ASSERT_LT(seconds(start), 1.0) << settled << " rounds after the window settled";
        if (seconds(opened) > 3) ++settled;
    }
    bound->invalidate();
}

// At a scale where the screen's sides are no whole number of pixels (a pad's 768x1024 points at 0.95 are
// 729.6x972.8, the window 730x973), the window's last column and row show the light page's own colour:
// not a grey hairline drawn partly over black.
TEST_F(WindowHostTest, AtAFractionalScaleTheWindowsLastColumnAndRowShowThePage) {
    const gfx::Color page = gfx::Color::fromRGB255(250, 246, 238);
    const gfx::RGBA8 shade{250, 246, 238, 255};
    struct Case {
        const char* what;
        fnd::ScreenEnvironment screen;
        std::optional<display::WindowFrame> frame;
        double scale;
        int width, height;
    } cases[] = {
        {"a pad in a window manager's frame", fnd::ScreenEnvironment::pad768x1024(),
         display::WindowFrame{20, 1, 5, 1}, 0.95, 730, 973},
        {"held sideways", fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft),
         display::WindowFrame{20, 1, 5, 1}, 0.95, 973, 730},
        // 744.96x993.28: the last column nearly covered, the last row whole.
        {"a pad without a frame", fnd::ScreenEnvironment::pad768x1024(), std::nullopt, 0.97, 745, 993},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fnd::Device::current().setScreen(c.screen);
        showScreen();
        root_->view()->setBackgroundColor(page);
        auto* opened = open();
        if (!opened) return;
        auto& host = *opened;
        if (c.frame) {
            host.reportFrameForTesting(*c.frame);
            host.pumpEvents();
        }
        ASSERT_DOUBLE_EQ(host.scale(), c.scale);
        host.drawIfNeeded(true);
        auto shown = host.readBack();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->pixelWidth(), c.width);
        ASSERT_EQ(shown->pixelHeight(), c.height);
        int others = 0;
        for (int y = 0; y < c.height; ++y) {
            const auto seen = shown->pixel(c.width - 1, y);
            if (seen != shade && others++ == 0)
                ADD_FAILURE() << "the last column at row " << y << ": " << int(seen.r) << "," << int(seen.g)
                              << "," << int(seen.b);
        }
        for (int x = 0; x < c.width; ++x) {
            const auto seen = shown->pixel(x, c.height - 1);
            if (seen != shade && others++ == 0)
                ADD_FAILURE() << "the last row at column " << x << ": " << int(seen.r) << "," << int(seen.g)
                              << "," << int(seen.b);
        }
        EXPECT_EQ(others, 0) << "pixels of the last column and row not the page's";
        host_.reset();
        window_.reset();
    }
}

// A window manager frames the window after it shows (a title bar of 20 pixels, a bottom edge of 5, as
// openbox does), with no event of its own: the host reads the frame again with the next events, fits a
// fitted scale into the room the frame leaves, places the framed window within the display, says the
// new size, and maps clicks through the new scale. A scale asked for stays and is only placed.
TEST_F(WindowHostTest, AFrameTheWindowManagerAddsLaterFitsTheFramedWindowIntoTheDisplay) {
    struct Case {
        const char* what;
        fnd::ScreenEnvironment screen;
        double asked;
        double before, after;
        int width, height;
        const char* why;
    } cases[] = {
        {"a pad, scaled down again", fnd::ScreenEnvironment::pad768x1024(), 0, 0.97, 0.95, 730, 973,
         "scaled down to fit the display's usable 1600x1000 less the window's frame"},
        {"a pad held sideways", fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft),
         0, 0.97, 0.95, 973, 730, "scaled down to fit"},
        {"a phone at one, room to spare", fnd::ScreenEnvironment::phone375x667(), 0, 1, 1, 375, 667,
         "within the display's usable 1600x1000 less the window's frame"},
        {"a pad at the scale asked", fnd::ScreenEnvironment::pad768x1024(), 0.9, 0.9, 0.9, 691, 922,
         "as asked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fnd::Device::current().setScreen(c.screen);
        showScreen();
        const auto bounds = fnd::Device::current().mainScreenBounds();
        auto corner = ui::View::create<Spot>({bounds.width - 100, bounds.height - 100, 100, 100});
        corner->setBackgroundColor(gfx::Color::fromRGB255(255, 0, 0));
        root_->view()->addSubview(corner);
        sizes_->clear();
        auto* opened = open(c.asked);
        if (!opened) return;
        auto& host = *opened;
        ASSERT_DOUBLE_EQ(host.scale(), c.before) << "no frame yet";
        ASSERT_EQ(sizes_->size(), 1u);

        host.reportFrameForTesting({20, 1, 5, 1});
        host.pumpEvents();
        EXPECT_DOUBLE_EQ(host.scale(), c.after);
        EXPECT_EQ(host.pixelWidth(), c.width);
        EXPECT_EQ(host.pixelHeight(), c.height);
        // The frame, not only the pixels, within the display; centred with it.
        EXPECT_GE(host.pixelY() - 20, 0);
        EXPECT_LE(host.pixelY() + host.pixelHeight() + 5, kDisplayHeight);
        EXPECT_GE(host.pixelX() - 1, 0);
        EXPECT_LE(host.pixelX() + host.pixelWidth() + 1, kDisplayWidth);
        EXPECT_NEAR(host.pixelY() - 20 + (host.pixelHeight() + 25) / 2.0, kDisplayHeight / 2.0, 1);
        // A new scale is said; the same scale placed anew is not said again.
        ASSERT_EQ(sizes_->size(), c.after != c.before ? 2u : 1u);
        if (c.after != c.before) {
            EXPECT_EQ(sizes_->back(), host.sizeDescription());
        }
        EXPECT_NE(host.sizeDescription().find(c.why), std::string::npos) << host.sizeDescription();

        host.drawIfNeeded(true);
        auto shown = host.readBack();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixelWidth(), c.width);
        auto far = shown->pixel(shown->pixelWidth() - 3, shown->pixelHeight() - 3);
        EXPECT_GT(far.r, 200) << "the screen's far corner is on show";
        EXPECT_LT(far.g, 60);
        click(static_cast<int>(std::lround((bounds.width - 50) * c.after)),
              static_cast<int>(std::lround((bounds.height - 50) * c.after)));
        ASSERT_EQ(corner->touched.size(), 1u);
        EXPECT_NEAR(corner->touched.front().x, 50, 1.5);
        EXPECT_NEAR(corner->touched.front().y, 50, 1.5);

        // The same frame again changes nothing.
        const auto said = sizes_->size();
        const int x = host.pixelX(), y = host.pixelY();
        host.pumpEvents();
        EXPECT_EQ(sizes_->size(), said);
        EXPECT_EQ(host.pixelX(), x);
        EXPECT_EQ(host.pixelY(), y);
        host_.reset();
        window_.reset();
    }
}

// The same display with a window manager on it (openbox), which frames the window a moment after it
// shows and says so only by a property SDL reads with the display's events.
class FramedWindowHostTest : public WindowHostTest {
  protected:
    static void SetUpTestSuite() {
        WindowHostTest::SetUpTestSuite();
        if (display_ && vtest::programInstalled("openbox"))
            manager_ = vtest::WindowManager::start(display_->name(), &problem_).release();
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
        WindowHostTest::TearDownTestSuite();
    }
    void SetUp() override {
        WindowHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!vtest::programInstalled("openbox"))
            GTEST_SKIP()
                << "openbox is not installed (Debian's openbox): no window manager to frame the window";
        ASSERT_NE(manager_, nullptr) << problem_;
    }

    // The window manager's work as it comes, the host's own time (a drag's rest) moving in step.
    bool until(const std::function<bool()>& done, double seconds = 30) {
        return pumpUntil(done, seconds, 0.05);
    }

    // Where the framed window stands once openbox has framed it and the server agrees with the host.
    XClient::Geometry framed(display::WindowHost& host) {
        client_ = XClient::connect(display_->name());
        EXPECT_NE(client_, nullptr) << "libX11 talks to the display";
        if (!client_) return {};
        EXPECT_TRUE(until([&] {
            return host.frame().top > 0 &&
                   server() ==
                       XClient::Geometry{host.pixelX(), host.pixelY(), host.pixelWidth(), host.pixelHeight()};
        })) << "openbox framed the window, and the server agrees";
        return server();
    }
    XClient::Geometry server() const {
        return client_ ? client_->geometry(kTitle).value_or(XClient::Geometry{}) : XClient::Geometry{};
    }
    // Maximises the window and waits until the window manager has done so, which it does on its own:
    // the host, not pumped meanwhile, has not answered yet, so that a loaded machine's slow window
    // manager cannot have a window not yet maximised taken for one already restored.
    void maximise(display::WindowHost& host, bool throughSDL) {
        if (throughSDL)
            host.maximiseForTesting();
        else
            EXPECT_TRUE(client_ && client_->maximise(kTitle, true));
        EXPECT_TRUE(waitUntil([&] { return client_ && client_->maximised(kTitle); }, 30))
            << "the window manager maximised the window";
    }

    static constexpr const char* kTitle = "Vantor";
    std::unique_ptr<XClient> client_;
    static vtest::WindowManager* manager_;
    static std::string problem_;
};

vtest::WindowManager* FramedWindowHostTest::manager_ = nullptr;
std::string FramedWindowHostTest::problem_;

TEST_F(FramedWindowHostTest, UnderAWindowManagerTheFramedPadWindowFitsTheDisplay) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    showScreen();
    auto* opened = open();
    ASSERT_TRUE(opened);
    auto& host = *opened;
    // The scale that fits 1024 points into the room the frame leaves, to the hundredth below.
    auto fitting = [](const display::WindowFrame& f) {
        const int room = std::min(kDisplayWidth - f.left - f.right, kDisplayHeight - f.top - f.bottom);
        return std::floor(room / 1024.0 * 100) / 100;
    };
    auto fitsWithFrame = [&host, &fitting] {
        const auto f = host.frame();
        return f.top > 0 && host.scale() == fitting(f) && host.pixelY() - f.top >= 0 &&
               host.pixelY() + host.pixelHeight() + f.bottom <= kDisplayHeight &&
               host.pixelX() - f.left >= 0 && host.pixelX() + host.pixelWidth() + f.right <= kDisplayWidth;
    };
    pumpUntil(fitsWithFrame, 10);
    const auto f = host.frame();
    ASSERT_GT(f.top, 0) << "openbox gave the window a title bar";
    EXPECT_DOUBLE_EQ(host.scale(), fitting(f)) << "not 0.97, which leaves no room for the frame";
    EXPECT_GE(host.pixelY() - f.top, 0) << "the title bar on the display";
    EXPECT_LE(host.pixelY() + host.pixelHeight() + f.bottom, kDisplayHeight) << "the bottom on the display";
    EXPECT_GE(host.pixelX() - f.left, 0);
    EXPECT_LE(host.pixelX() + host.pixelWidth() + f.right, kDisplayWidth);
    ASSERT_EQ(sizes_->size(), 2u) << "the new scale said";
    EXPECT_EQ(sizes_->back(), host.sizeDescription());
}

// A person drags an edge of a phone's window over a page that stays upright (through the window
// manager, as a drag of the edge does): the device turns, the interface does not, and the window
// snaps back to the page's size where it stood, whichever edge moved. A drag of the left or top edge
// moves the window's top left with it; the window goes back there too, not to where the drag left it.
TEST_F(FramedWindowHostTest, AWindowResizedOverAnUprightPageSnapsBackWhereItStood) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    showScreen(ui::InterfaceOrientationMask::Portrait);
    ASSERT_TRUE(open());
    auto& host = *host_;
    auto client = XClient::connect(display_->name());
    ASSERT_NE(client, nullptr) << "libX11 talks to the display";
    ASSERT_TRUE(until([&host] { return host.frame().top > 0; })) << "openbox framed the window";
    const auto frame = host.frame();
    const XClient::Geometry stood{host.pixelX(), host.pixelY(), 375, 667};
    ASSERT_TRUE(until([&] { return client->geometry("Vantor") == stood; })) << "the server agrees";
    auto turned = [] { return fnd::isLandscape(fnd::Device::current().orientation()); };

    struct Drag {
        const char* edge;
        XClient::Geometry to;  // where the window manager puts the window's pixels
        bool moves;
    } const drags[] = {
        // From the right, the bottom right corner: the top left stays.
        {"the bottom right corner", {stood.x, stood.y, 699, 401}, false},
        {"the top edge, 150 pixels up", {stood.x, stood.y - 150, 375, 817}, true},
        {"the left edge, 300 pixels to the left", {stood.x - 300, stood.y, 675, 667}, true},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.edge);
        const bool widened = drag.to.width > drag.to.height;
        if (drag.moves)
            ASSERT_TRUE(client->moveResize("Vantor", drag.to.x - frame.left, drag.to.y - frame.top,
                                           drag.to.width, drag.to.height));
        else
            ASSERT_TRUE(client->resize("Vantor", drag.to.width, drag.to.height));
        if (widened) {
            EXPECT_TRUE(until(turned)) << "the device turned while the drag is under way";
        }
        EXPECT_TRUE(until([&] {
            return client->geometry("Vantor") == stood && host.pixelX() == stood.x &&
                   host.pixelY() == stood.y && host.pixelWidth() == stood.width &&
                   host.pixelHeight() == stood.height;
        })) << "back where it stood; the server has it at "
            << client->geometry("Vantor").value_or(XClient::Geometry{}).x << ","
            << client->geometry("Vantor").value_or(XClient::Geometry{}).y << " "
            << client->geometry("Vantor").value_or(XClient::Geometry{}).width << "x"
            << client->geometry("Vantor").value_or(XClient::Geometry{}).height;
        EXPECT_EQ(ui::Application::shared().statusBarOrientation(), fnd::InterfaceOrientation::Portrait);
        EXPECT_FALSE(turned()) << "taken back, the device counts as upright again";
        // A person's next drag comes once the window has come to rest: what the window manager said
        // of it by now is heard first.
        host.pumpEvents();
    }
}

// A person drags the window's corner through the window manager, which keeps the drag's button to
// itself, and pauses with the button held: the resize that turned nothing is left under the hand however
// long the pause. Once the button is let go and a rest has passed, it is taken back, and the device
// counts as upright again.
TEST_F(WindowHostTest, AResizeThatTurnedNothingIsTakenBackOnlyOnceTheButtonIsLetGoAndRests) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    showScreen(ui::InterfaceOrientationMask::Portrait);
    ASSERT_TRUE(open());
    auto& host = *host_;
    auto client = XClient::connect(display_->name());
    ASSERT_NE(client, nullptr) << "libX11 talks to the display";
    host.reportButtonHeldForTesting(true);
    ASSERT_TRUE(client->resize("Vantor", 699, 401));
    // The server's word reaches the host as the display's events.
    auto turned = [] { return fnd::isLandscape(fnd::Device::current().orientation()); };
    pumpUntil([&] { return turned() && host.pixelWidth() == 699; });
    ASSERT_TRUE(turned()) << "the host heard the resize";
    ASSERT_EQ(ui::Application::shared().statusBarOrientation(), fnd::InterfaceOrientation::Portrait);

    pass(2);
    host.pumpEvents();
    EXPECT_EQ(host.pixelWidth(), 699) << "the drag paused, the button held";
    EXPECT_EQ(host.pixelHeight(), 401);

    host.reportButtonHeldForTesting(false);
    pass(0.2);
    EXPECT_EQ(host.pixelWidth(), 699) << "let go: the rest comes first";
    pass(0.2);
    EXPECT_EQ(host.pixelWidth(), 375) << "taken back";
    EXPECT_EQ(host.pixelHeight(), 667);
    expectTheNextTurningScreenUpright(host);
}

// A person maximises the window: by its title bar's button, which the window manager carries out, or
// through SDL (a program's request, which SDL takes for done before the window manager has done it). A
// maximised window takes no size the host asks for.
struct Maximise {
    const char* how;
    bool throughSDL;
};
const Maximise kMaximises[] = {{"by the title bar", false}, {"through SDL", true}};

// Over a page that stays upright, the maximised window is restored at once and is the page's size again
// where it stood, not maximised, and stays so; the device counts as upright.
TEST_F(FramedWindowHostTest, AMaximisedWindowOverAnUprightPageIsRestoredWhereItStood) {
    for (const auto& maximise : kMaximises) {
        SCOPED_TRACE(maximise.how);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        showScreen(ui::InterfaceOrientationMask::Portrait);
        ASSERT_TRUE(open());
        auto& host = *host_;
        const XClient::Geometry stood = framed(host);
        this->maximise(host, maximise.throughSDL);
        auto restored = [&] {
            return server() == stood && host.pixelX() == stood.x && host.pixelY() == stood.y &&
                   host.pixelWidth() == stood.width && host.pixelHeight() == stood.height &&
                   !client_->maximised(kTitle);
        };
        EXPECT_TRUE(until(restored)) << "the server has it at " << server().x << "," << server().y << " "
                                     << server().width << "x" << server().height;
        EXPECT_EQ(ui::Application::shared().statusBarOrientation(), fnd::InterfaceOrientation::Portrait);
        EXPECT_FALSE(until([&] { return !restored(); }, 1)) << "past a drag's rest";
        expectTheNextTurningScreenUpright(host);
        host_.reset();
        window_.reset();
    }
}

// Where the screen turns (a tablet), the maximised window turns it to landscape and shows it as large as
// the window lets it be, centred on black, every pixel drawn; a click lands on the point under the
// pointer. Restored, the window is the upright one it was, where it stood.
TEST_F(FramedWindowHostTest, AMaximisedWindowWhereTheScreenTurnsTurnsItAndShowsItWhole) {
    const gfx::Color page = gfx::Color::fromRGB255(250, 246, 238);
    const gfx::RGBA8 shade{250, 246, 238, 255}, red{255, 0, 0, 255}, black{0, 0, 0, 255};
    auto& application = ui::Application::shared();
    for (const auto& maximise : kMaximises) {
        SCOPED_TRACE(maximise.how);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        showScreen();
        root_->view()->setBackgroundColor(page);
        // The far corner, wherever the screen turns.
        auto corner = ui::View::create<Spot>({768 - 100, 1024 - 100, 100, 100});
        corner->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin |
                                    ui::AutoresizingMask::FlexibleTopMargin);
        corner->setBackgroundColor(gfx::Color::fromRGB255(255, 0, 0));
        root_->view()->addSubview(corner);
        ASSERT_TRUE(open());
        auto& host = *host_;
        const XClient::Geometry stood = framed(host);
        this->maximise(host, maximise.throughSDL);
        ASSERT_TRUE(until([&] {
            return client_->maximised(kTitle) && server().width > stood.width &&
                   fnd::isLandscape(application.statusBarOrientation()) &&
                   host.pixelWidth() == server().width && host.pixelHeight() == server().height;
        })) << "the host has "
            << host.pixelWidth() << "x" << host.pixelHeight() << ", the server " << server().width << "x"
            << server().height;
        const int width = server().width, height = server().height;
        settle();  // the turn's animation
        host.drawIfNeeded(true);
        auto shown = host.readBack();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->pixelWidth(), width) << "every pixel of the window drawn";
        ASSERT_EQ(shown->pixelHeight(), height);
        const auto turned = fnd::Device::current().mainScreenBounds();
        const double scale = std::min(width / turned.width, height / turned.height);
        const int wide = static_cast<int>(std::lround(turned.width * scale));
        const int high = static_cast<int>(std::lround(turned.height * scale));
        ASSERT_TRUE(wide == width || high == height) << "it fills the window one way";
        const int left = (width - wide) / 2, top = (height - high) / 2;
        EXPECT_EQ(shown->pixel(left, top), shade) << "the picture's top left";
        EXPECT_EQ(shown->pixel(left + wide - 1, top + high - 1), red) << "its far corner";
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= left && x < left + wide && y >= top && y < top + high;
                if (inside == (shown->pixel(x, y) == black)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "pixels of the picture black, or around it not";
        click(left + static_cast<int>(std::lround((turned.width - 50) * scale)),
              top + static_cast<int>(std::lround((turned.height - 50) * scale)));
        ASSERT_EQ(corner->touched.size(), 1u);
        EXPECT_NEAR(corner->touched.front().x, 50, 1.5);
        EXPECT_NEAR(corner->touched.front().y, 50, 1.5);

        ASSERT_TRUE(client_->maximise(kTitle, false));
        EXPECT_TRUE(until([&] {
            return server() == stood && host.pixelWidth() == stood.width &&
                   host.pixelHeight() == stood.height &&
                   application.statusBarOrientation() == fnd::InterfaceOrientation::Portrait;
        })) << "restored, upright where it stood";
        settle();
        host.drawIfNeeded(true);
        shown = host.readBack();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixel(stood.width - 1, stood.height - 1), red) << "the upright screen, whole";
        host_.reset();
        window_.reset();
    }
}

// Made wider than tall, the window turns the device; the interface turns with it only where the screen
// on show supports it, and the window follows the interface, turning about its centre.
TEST_F(WindowHostTest, AWindowMadeWideTurnsTheDeviceAndTakesTheInterfacesSize) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    showScreen(ui::InterfaceOrientationMask::Portrait);
    auto* opened = open();
    ASSERT_TRUE(opened);
    auto& host = *opened;
    auto& application = ui::Application::shared();
    auto centre = [&host] {
        return gfx::Point{host.pixelX() + host.pixelWidth() / 2.0, host.pixelY() + host.pixelHeight() / 2.0};
    };
    const gfx::Point upright = centre();

    resizeTo(667, 375);
    EXPECT_EQ(fnd::Device::current().orientation(), fnd::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(application.statusBarOrientation(), fnd::InterfaceOrientation::Portrait)
        << "a portrait screen stays upright";
    EXPECT_EQ(host.pixelWidth(), 375);
    EXPECT_EQ(host.pixelHeight(), 667);

    // A screen that turns comes on top: the interface turns to the device, the window after it.
    auto player = wintest::journalController("player", wintest::makeJournal());
    root_->presentViewController(player, false);
    EXPECT_EQ(application.statusBarOrientation(), fnd::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(host.pixelWidth(), 667);
    EXPECT_EQ(host.pixelHeight(), 375);
    EXPECT_TRUE(withinTheDisplay(host));
    EXPECT_NEAR(centre().x, upright.x, 1);
    EXPECT_NEAR(centre().y, upright.y, 1);

    // Made taller again: upright.
    resizeTo(375, 667);
    EXPECT_EQ(application.statusBarOrientation(), fnd::InterfaceOrientation::Portrait);
    EXPECT_EQ(host.pixelWidth(), 375);
    EXPECT_EQ(host.pixelHeight(), 667);
}

// Opened hidden, the window says nothing of its size until it shows; then it comes on screen at the size
// of the screen as the interface stands by then (a pad turned sideways in between), centred, says that
// size once, and is not resized after it showed.
TEST_F(WindowHostTest, AWindowOpenedHiddenShowsAtTheSizeTheInterfaceHasByThenAndSaysIt) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    auto watcher = XClient::connect(display_->name());
    ASSERT_TRUE(watcher) << "libX11 talks to the display";
    watcher->watchTopLevelWindows();
    std::string problem;
    display::WindowOptions options;
    options.hidden = true;
    options.sized = [sizes = sizes_](const std::string& size) { sizes->push_back(size); };
    host_ = display::WindowHost::open(options, &problem);
    ASSERT_TRUE(host_) << problem;
    EXPECT_TRUE(sizes_->empty()) << sizes_->front();

    fnd::Device::current().setOrientation(fnd::InterfaceOrientation::LandscapeLeft);
    showScreen();
    ASSERT_EQ(ui::Application::shared().statusBarOrientation(), fnd::InterfaceOrientation::LandscapeLeft);
    host_->show();
    host_->show();
    EXPECT_EQ(*sizes_, std::vector<std::string>{"993x745 pixels, 0.97 a point (the screen scaled down to fit "
                                                "the display's usable 1600x1000)"});
    EXPECT_EQ(host_->pixelWidth(), 993);
    EXPECT_EQ(host_->pixelHeight(), 745);
    EXPECT_EQ(host_->pixelX(), (kDisplayWidth - 993) / 2) << "centred";
    EXPECT_EQ(host_->pixelY(), (kDisplayHeight - 745) / 2);
    pumpUntil([&watcher] { return watcher->mapped("Vantor").has_value(); }, 10);
    const auto mapping = watcher->mapped("Vantor");
    ASSERT_TRUE(mapping) << "the window was not seen coming on screen";
    EXPECT_EQ(mapping->width, 993);
    EXPECT_EQ(mapping->height, 745);
    EXPECT_TRUE(mapping->resizedTo.empty());
}

// Held down, Return presses the alert's default button once: the key's repeats reach neither the
// page's field beneath the alert nor anything after it. A new press is a press again.
TEST_F(WindowHostTest, AHeldReturnPressesTheAlertsDefaultButtonOnceAndNothingAfterIt) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    showScreen();
    auto field = ui::View::create<ui::TextField>({20, 100, 300, 40});
    auto counter = std::make_shared<ReturnCounter>();
    field->setDelegate(counter);
    root_->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(open());
    auto pressed = std::make_shared<std::vector<std::string>>();
    auto alert = ui::AlertController::create("Log Out", "Are you sure you want to log out?",
                                             ui::AlertControllerStyle::Alert);
    for (auto [title, style] :
         {std::pair{"Cancel", ui::AlertActionStyle::Cancel}, std::pair{"OK", ui::AlertActionStyle::Default}})
        alert->addAction(ui::AlertAction::create(
            title, style, [pressed](const auto& action) { pressed->push_back(action->title()); }));
    root_->presentViewController(alert, false);
    runUntilIdle();

    key(SDLK_RETURN, false);
    runUntilIdle();
    for (int i = 0; i < 3; ++i) {
        key(SDLK_RETURN, true);
        key(SDLK_KP_ENTER, true);
        runUntilIdle();
    }
    EXPECT_EQ(*pressed, std::vector<std::string>{"Cancel"}) << "the button drawn bold, once";
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(counter->returns, 0) << "the held key went no further";

    key(SDLK_RETURN, false);
    runUntilIdle();
    EXPECT_EQ(counter->returns, 1);
}

// Tab moves the caret to the next field as the keys type, Shift-Tab (either Shift) back, and a held
// Tab goes on moving it, round; Tab gives SDL no text, so no field gets a tab.
TEST_F(WindowHostTest, TabAndShiftTabMoveTheTypingBetweenTheFields) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    showScreen();
    std::vector<std::shared_ptr<ui::TextField>> fields;
    for (double y : {100.0, 160.0, 220.0}) {
        fields.push_back(ui::View::create<ui::TextField>({20, y, 300, 40}));
        root_->view()->addSubview(fields.back());
    }
    ASSERT_TRUE(open(1));
    click(100, 120);
    ASSERT_TRUE(fields[0]->isFirstResponder()) << "the click";
    type("ann@example.se");
    key(SDLK_TAB, false);
    type("secret");
    key(SDLK_TAB, false, KMOD_LSHIFT);
    type("!");
    key(SDLK_KP_TAB, false);
    key(SDLK_TAB, true);
    key(SDLK_TAB, true);
    type("x");
    key(SDLK_TAB, false, KMOD_RSHIFT);
    runUntilIdle();
    EXPECT_EQ(fields[0]->text(), "ann@example.se!x");
    EXPECT_EQ(fields[1]->text(), "secret");
    EXPECT_EQ(fields[2]->text(), "");
    EXPECT_TRUE(fields[2]->isFirstResponder()) << "back round from the first to the last";
}

// Without a display that opens, SDL would fall back to its offscreen driver: a window nobody sees and
// nobody can close. The host refuses it, naming the display, unless that driver is asked for by name.
class WindowHostWithoutADisplayTest : public wintest::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        UiFixture::TearDown();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Refused, the host says which display it could not open, or that none is named, also for a driver
// asked for by name; the display libraries' own lines (Wayland's about XDG_RUNTIME_DIR) stay off
// stderr, where only the program's line goes.
TEST_F(WindowHostWithoutADisplayTest, TheHostRefusesAWindowNobodySeesUnlessAskedForByName) {
    const std::string runtime = ::testing::TempDir();
    struct Case {
        const char* what;
        const char* display;
        const char* wayland;
        const char* driver;
        const char* runtimeDir;
        const char* problem;  // none: it opens
    } cases[] = {
        {"no DISPLAY", nullptr, nullptr, nullptr, runtime.c_str(),
         "no display: DISPLAY is not set (nor WAYLAND_DISPLAY)"},
        // A display number no server listens on (or one not accepting connections yet).
        {"a display that does not answer", ":9973", nullptr, nullptr, runtime.c_str(),
         "no display: the X display \":9973\" could not be opened"},
        {"neither of two displays answers", ":9973", "vantor-no-such-display", nullptr, runtime.c_str(),
         "no display: neither the X display \":9973\" nor the Wayland display \"vantor-no-such-display\" "
         "could be opened"},
        {"a Wayland display without XDG_RUNTIME_DIR", nullptr, "wayland-9", nullptr, nullptr,
         "no display: the Wayland display \"wayland-9\" could not be opened (XDG_RUNTIME_DIR is not set)"},
        {"the X driver asked for by name without DISPLAY", nullptr, nullptr, "x11", runtime.c_str(),
         "no display for SDL_VIDEODRIVER=x11: DISPLAY is not set"},
        {"the X driver asked for by name, its display not answering", ":9973", "vantor-no-such-display",
         "x11", runtime.c_str(),
         "no display for SDL_VIDEODRIVER=x11: the X display \":9973\" could not be opened"},
        {"the Wayland driver asked for by name without XDG_RUNTIME_DIR", ":9973", "wayland-9", "wayland",
         nullptr,
         "no display for SDL_VIDEODRIVER=wayland: the Wayland display \"wayland-9\" could not be opened "
         "(XDG_RUNTIME_DIR is not set)"},
        {"both drivers asked for by name, one display named", ":9973", nullptr, "wayland,x11",
         runtime.c_str(),
         "no display for SDL_VIDEODRIVER=wayland,x11: the X display \":9973\" could not be opened "
         "(WAYLAND_DISPLAY is not set)"},
        {"the offscreen driver asked for by name", nullptr, nullptr, "offscreen", runtime.c_str(), nullptr},
        {"the offscreen driver among others", ":9973", nullptr, "x11,offscreen", runtime.c_str(), nullptr},
    };
    auto set = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        set("SDL_VIDEODRIVER", c.driver);
        set("XDG_RUNTIME_DIR", c.runtimeDir);
        std::string problem;
        ::testing::internal::CaptureStderr();
        auto host = display::WindowHost::open({}, &problem);
        std::fflush(stderr);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        if (c.problem) {
            EXPECT_EQ(host, nullptr);
            EXPECT_EQ(problem, c.problem);
            EXPECT_EQ(display::WindowHost::current(), nullptr);
        } else {
            ASSERT_NE(host, nullptr) << problem;
            EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
        }
        EXPECT_EQ(printed, "") << "a library's own line on stderr";
    }
}

}  // namespace
