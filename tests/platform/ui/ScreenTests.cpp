/*
 * Builds small controller hierarchies in a window, lays them out and checks that frames, guides,
 * insets and rendered pixels agree with the current screen. The screen belongs to the shared
 * fnd::Device, so it has to be set before the window that should follow it is created, and the
 * first test resets it when done. The later tests rely on the screen that remains: 375 points wide
 * with a 20-point status bar, which with a 44-point navigation bar gives the 64 seen in their
 * expectations. ListScreen supplies the last test with a scroll view in different places of the
 * view tree and must be configured before its view loads.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/Device.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using wintest::UiFixture;

class ScreenTest : public UiFixture {};

// Each screen a screen may branch on: the window, a controller's view, the status bar, the top guide,
// the navigation bar and the traits follow the screen that is set.
TEST_F(ScreenTest, TheScreenEnvironmentReachesWindowsControllersAndBars) {
    using fnd::InterfaceOrientation;
    using fnd::ScreenEnvironment;
    // The expected bounds are written out by hand instead of being taken from the screen, so the
    // swap to 1024 × 768 in landscape is really tested.
    struct Case {
        const char* name;
        ScreenEnvironment screen;
        gfx::Size bounds;
    };
    // Same size as the 4.7-inch phone but with a status bar of 40, so the bar must start at y 40
    // and the guide must measure 84.
    auto tall = ScreenEnvironment::phone375x667();
    tall.statusBarHeight = 40;
    const Case cases[] = {
        {"4-inch phone", ScreenEnvironment::phone320x568(), {320, 568}},
        {"4.7-inch phone", ScreenEnvironment::phone375x667(), {375, 667}},
        {"5.5-inch phone", ScreenEnvironment::phone414x736(), {414, 736}},
        {"pad portrait", ScreenEnvironment::pad768x1024(), {768, 1024}},
        {"pad landscape", ScreenEnvironment::pad768x1024(InterfaceOrientation::LandscapeLeft), {1024, 768}},
        {"in-call status bar", tall, {375, 667}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& device = fnd::Device::current();
        // Comes before the window is created, because a window made without a frame takes its size
        // from the screen of that moment.
        device.setScreen(c.screen);
        auto b = device.mainScreenBounds();
        EXPECT_EQ((gfx::Size{b.width, b.height}), c.bounds);
        EXPECT_EQ(device.mainScreenScale(), c.screen.scale);
        EXPECT_EQ(device.userInterfaceIdiom(), c.screen.idiom);
        EXPECT_EQ(device.statusBarOrientation(), c.screen.orientation);
        EXPECT_EQ(app().statusBarFrame(), (gfx::Rect{0, 0, c.bounds.width, c.screen.statusBarHeight}));

        auto screen = ui::ViewController::create();
        auto navigation = ui::NavigationController::create(screen);
        // Taken before there is a window or a layout; the same guide object must report the right
        // length later.
        auto guide = screen->topLayoutGuide();
        auto window = ui::Window::create();
        EXPECT_EQ(window->bounds().size, c.bounds);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        EXPECT_EQ(screen->view()->window(), window);
        EXPECT_EQ(navigation->view()->bounds().size, c.bounds);
        EXPECT_EQ(navigation->navigationBar()->frame(),
                  (gfx::Rect{0, c.screen.statusBarHeight, c.bounds.width, 44}));
        // The guide ends at the bottom of the navigation bar: 20 + 44 = 64 with an ordinary status
        // bar.
        EXPECT_EQ(guide->length(), c.screen.statusBarHeight + 44);
        auto traits = screen->traitCollection();
        EXPECT_EQ(traits.userInterfaceIdiom, c.screen.idiom);
        EXPECT_EQ(traits.displayScale, c.screen.scale);
        window->setHidden(true);
    }
    // The loop uses only EXPECT checks, so a failed case still gets here and the changed screen
    // does not leak into other tests. The last case was also 375 wide, so it is the status bar
    // going from 40 back to 20 that shows the reset worked.
    fnd::Device::current().resetForTesting();
    EXPECT_EQ(fnd::Device::current().mainScreenBounds().width, 375);
    EXPECT_EQ(fnd::Device::current().statusBarHeight(), 20);
}

// A frame that a screen gives the navigation bar stays through layout passes until the bar is shown
// or hidden again or the size changes.
TEST_F(ScreenTest, ANavigationBarFrameSetByAScreenStays) {
    auto screen = ui::ViewController::create();
    auto navigation = ui::NavigationController::create(screen);
    auto window = ui::Window::create();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto bar = navigation->navigationBar();
    // With a height of 44, a y of -44 puts the bar's bottom edge exactly at the top of the screen.
    const gfx::Rect moved{0, -44, 375, 44};
    const gfx::Rect standard{0, 20, 375, 44};

    struct Step {
        const char* name;
        std::function<void()> action;
        gfx::Rect expected;
    };
    // The steps act on one bar and build on each other, so their order matters: the bar has to be
    // moved again before the bounds change, or that step would start from the standard frame and
    // prove nothing.
    const Step steps[] = {
        {"a screen moves the bar above the screen", [&] { bar->setFrame(moved); }, moved},
        {"a layout pass", [&] { navigation->view()->setNeedsLayout(); }, moved},
        {"a push", [&] { navigation->pushViewController(ui::ViewController::create(), false); }, moved},
        {"hidden and shown again",
         [&] {
             navigation->setNavigationBarHidden(true, false);
             navigation->setNavigationBarHidden(false, false);
         },
         standard},
        {"moved again", [&] { bar->setFrame(moved); }, moved},
        {"the bounds change",
         [&] {
             // The width stays 375, so the standard frame is the same as before and a change of
             // height alone has to bring it back.
             window->setFrame({0, 0, 375, 600});
         },
         standard},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        // Time passes and layout runs before the frame is read, so a bar put back late is noticed
        // as well.
        advance(1);
        window->layoutIfNeeded();
        EXPECT_EQ(bar->frame(), step.expected);
    }
}

// A bar under the status bar fills the strip behind the status bar with its own colour or picture;
// a hidden bar leaves it to what lies below.
TEST_F(ScreenTest, ABarUnderTheStatusBarReachesUpBehindIt) {
    const gfx::Color blue = gfx::Color::fromRGB255(66, 146, 188);
    const gfx::Color red = gfx::Color::fromRGB255(200, 0, 0);
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "background picture" : "tint colour");
        auto screen = ui::ViewController::create();
        auto navigation = ui::NavigationController::create(screen);
        auto window = ui::Window::create();
        // Red differs clearly from the bar's blue, so the window showing through cannot be
        // mistaken for the bar.
        window->setBackgroundColor(red);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        auto bar = navigation->navigationBar();
        if (picture) {
            // A single blue pixel is enough, since the picture has to cover the whole bar and the
            // strip above it.
            auto context = gfx::DrawingContext::beginImage({1, 1}, true, 1);
            context->setFillColor(blue);
            context->fillRect({0, 0, 1, 1});
            bar->setBackgroundImage(context->makeImage(), ui::BarMetrics::Default);
        } else {
            bar->setBarTintColor(blue);
            // A translucent bar would blend with what lies below and miss the exact colour
            // compared here.
            bar->setTranslucent(false);
        }
        // Converting a colour part back with int() cuts off the fraction, so 66 may come out as
        // 65; the margin of 2 absorbs that and small rendering differences. Alpha is not compared.
        auto near = [](gfx::RGBA8 p, gfx::Color c) {
            return std::abs(p.r - int(c.r * 255)) <= 2 && std::abs(p.g - int(c.g * 255)) <= 2 &&
                   std::abs(p.b - int(c.b * 255)) <= 2;
        };
        // At scale 1 a pixel is a point: y 10 falls in the status bar's strip (0 to 20) and y 40
        // in the bar (20 to 64).
        auto shown = ui::render(*window, 1);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(near(shown->pixel(100, 10), blue)) << "behind the status bar";
        EXPECT_TRUE(near(shown->pixel(100, 40), blue)) << "the bar";

        navigation->setNavigationBarHidden(true, false);
        window->layoutIfNeeded();
        shown = ui::render(*window, 1);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(near(shown->pixel(100, 10), blue)) << "no bar, nothing of it";
        window->setHidden(true);
    }
}

}  // namespace

namespace {

// A screen whose view is a scroll view, or a plain view with a scroll view as its first (or second)
// subview.
class ListScreen : public ui::ViewController {
  public:
    enum class Shape { ViewIsScrollView, FirstSubview, SecondSubview };
    Shape shape = Shape::ViewIsScrollView;
    gfx::EdgeInsets ownInset;
    std::shared_ptr<ui::ScrollView> scroll;
    std::string className() const override { return "ListScreen"; }
    // Reads shape and ownInset once, while the view loads; changing them afterwards has no effect
    // on the tree.
    void loadView() override {
        if (shape == Shape::ViewIsScrollView) {
            auto hosted = ui::View::create<ui::ScrollView>({0, 0, 375, 667});
            scroll = hosted;
            setView(hosted);
        } else {
            ViewController::loadView();
            scroll = ui::View::create<ui::ScrollView>(view()->bounds());
            // The small plain view takes the first place, which pushes the scroll view to second.
            if (shape == Shape::SecondSubview) view()->addSubview(ui::View::create({0, 0, 10, 10}));
            view()->addSubview(scroll);
        }
        scroll->setContentSize({375, 3000});
        scroll->setContentInset(ownInset);
        // Rests the content at its top: an own inset of 10 means an offset of -10.
        scroll->setContentOffset({0, -ownInset.top});
    }
};

// Container × shape × setting → the inset the bars add, and content that rested at the top stays there.
TEST_F(ScreenTest, ScrollViewInsetsFollowTheBarsAutomatically) {
    using Shape = ListScreen::Shape;
    // expectedTop is the whole inset, the screen's own part included.
    struct Case {
        const char* name;
        bool inNavigation;
        bool barHidden;
        Shape shape;
        bool adjusts;
        double ownTop;
        double expectedTop;
    };
    // Under a visible bar the inset is 20 + 44 = 64, with an own inset of 10 it is 74, and without
    // a navigation bar only the status bar's 20 remains. A scroll view that is the second subview
    // is left alone.
    const Case cases[] = {
        {"navigation, the view scrolls", true, false, Shape::ViewIsScrollView, true, 0, 64},
        {"navigation, first subview", true, false, Shape::FirstSubview, true, 0, 64},
        {"navigation, second subview", true, false, Shape::SecondSubview, true, 0, 0},
        {"navigation, switched off", true, false, Shape::ViewIsScrollView, false, 0, 0},
        {"navigation, own inset kept", true, false, Shape::FirstSubview, true, 10, 74},
        {"navigation bar hidden", true, true, Shape::FirstSubview, true, 0, 20},
        {"window root: status bar only", false, false, Shape::FirstSubview, true, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = ui::ViewController::create<ListScreen>();
        // The shape and the inset go in before the navigation controller or the window can ask for
        // the view.
        screen->shape = c.shape;
        screen->ownInset = {c.ownTop, 0, 0, 0};
        screen->setAutomaticallyAdjustsScrollViewInsets(c.adjusts);
        ui::ViewControllerPtr root = screen;
        if (c.inNavigation) {
            auto navigation = ui::NavigationController::create(screen);
            navigation->setNavigationBarHidden(c.barHidden, false);
            root = navigation;
        }
        auto window = ui::Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Repeated layout must not add the bars again; an inset that piled up would read 128 after
        // the second pass instead of 64.
        for (int pass = 0; pass < 3; ++pass) {
            screen->view()->setNeedsLayout();
            window->layoutIfNeeded();
            advance(0.1);
        }
        EXPECT_EQ(screen->scroll->contentInset().top, c.expectedTop) << "added once";
        // The screen sets no indicator insets of its own, so these hold the bars' part alone: 74 -
        // 10 = 64.
        EXPECT_EQ(screen->scroll->scrollIndicatorInsets().top, c.expectedTop - c.ownTop);
        // The offset moves along with the inset, from -10 to -74 in the case with an own inset, so
        // the first row stays just below the bars.
        EXPECT_EQ(screen->scroll->contentOffset().y, -c.expectedTop);
        window->setHidden(true);
    }
}

}  // namespace
