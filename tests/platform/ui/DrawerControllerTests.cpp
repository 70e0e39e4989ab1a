#include <gtest/gtest.h>

#include "ui/DrawerController.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "uitest/ListTestSupport.h"

namespace {

using listtest::Journal;
using ui::Query;

// A content screen that answers the drawer's questions and journals its calls.
class ChildScreen : public ui::ViewController, public ui::DrawerControllerChild {
  public:
    std::string className() const override { return "ChildScreen"; }
    bool allowPanning = true;
    Journal calls;
    bool shouldAllowPanning() override { return allowPanning; }
    void stackViewControllerWillBeginPanning(ui::DrawerController&) override { calls.push_back("willBegin"); }
    void stackViewControllerDidEndPanning(ui::DrawerController&) override { calls.push_back("didEnd"); }
    void viewDidLoad() override {
        view()->setAccessibilityIdentifier("screen");
        view()->setBackgroundColor(gfx::Color::white());
    }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override {
        return ui::InterfaceOrientationMask::Portrait;
    }
};

class Drawer : public ui::DrawerController {
  public:
    int installs = 0;
    Journal events;

  protected:
    void didSetContentController(const ui::ViewControllerPtr&) override { ++installs; }
    void willBeginPanning() override { events.push_back("willBeginPanning"); }
    void didEndPanning() override { events.push_back("didEndPanning"); }
};

class DrawerControllerTest : public listtest::ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        drawer = ui::ViewController::create<Drawer>();
        menu = ui::ViewController::create();
        screen = ui::ViewController::create<ChildScreen>();
        navigation = ui::NavigationController::create(screen);
        drawer->setLeftController(menu);
        drawer->setContentController(navigation, true, false);
        drawer->addNonPanningViewClass<ui::ScrollView>();
        drawer->setPanningDisabledWhileContentIsPushed(true);
        window = ui::Window::create();
        window->setRootViewController(drawer);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        window.reset();
        ListFixture::TearDown();
    }
    // A finger moves across the content from its middle.
    bool pan(gfx::Point translation) {
        bool done = driver.drag(drawer->contentContainerView(), translation, 0.4, 10);
        advance(1);
        return done;
    }
    std::shared_ptr<Drawer> drawer;
    ui::ViewControllerPtr menu;
    std::shared_ptr<ChildScreen> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    ui::Driver driver;
};

TEST_F(DrawerControllerTest, PanToRevealTapToHide) {
    EXPECT_EQ(drawer->slideOffset(), 375 - 50) << "screen width minus 50";
    EXPECT_FALSE(drawer->isLeftVisible());
    EXPECT_EQ(ui::DrawerController::drawerOf(*screen), drawer) << "through the navigation controller";
    EXPECT_EQ(ui::DrawerController::drawerOf(*menu), drawer);
    EXPECT_EQ(ui::DrawerController::drawerOf(*ui::ViewController::create()), nullptr);

    ASSERT_TRUE(pan({200, 10})) << driver.lastError();
    EXPECT_TRUE(drawer->isLeftVisible());
    EXPECT_EQ(drawer->contentContainerView()->frame().origin.x, 325);
    EXPECT_EQ(screen->calls, (Journal{"willBegin", "didEnd"}));
    EXPECT_EQ(drawer->events, (Journal{"willBeginPanning", "didEndPanning"}));

    // While open, the content takes no touches: a tap on it hides the drawer, on the clock.
    ASSERT_TRUE(driver.tap(drawer->contentContainerView())) << driver.lastError();
    EXPECT_FALSE(drawer->isLeftVisible());
    advance(0.1);
    auto shownX = [&] {
        auto value = drawer->contentContainerView()->presentationValue("frame");
        return std::holds_alternative<gfx::Rect>(value) ? std::get<gfx::Rect>(value).origin.x : -1;
    };
    EXPECT_GT(shownX(), 0) << "still sliding back";
    EXPECT_LT(shownX(), 325);
    advance(1);
    EXPECT_EQ(shownX(), 0);
    EXPECT_EQ(drawer->contentContainerView()->frame().origin.x, 0);
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());

    // A short slow pan springs back; a pan to the left on a closed drawer does nothing.
    ASSERT_TRUE(pan({60, 0}));
    EXPECT_FALSE(drawer->isLeftVisible());
    ASSERT_TRUE(pan({-200, 0}));
    EXPECT_FALSE(drawer->isLeftVisible());
    EXPECT_EQ(drawer->contentContainerView()->frame().origin.x, 0);

    // Open by command, close by panning back.
    drawer->revealLeftController(false);
    ASSERT_TRUE(pan({-250, 0}));
    EXPECT_FALSE(drawer->isLeftVisible());
    EXPECT_EQ(drawer->contentContainerView()->frame().origin.x, 0);

    // Escape in a window closes it as the tap on the content does, and does no more.
    navigation->pushViewController(ui::ViewController::create(), false);
    runUntilIdle();
    drawer->revealLeftController(false);
    ui::InputRouter input;
    EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
    EXPECT_FALSE(drawer->isLeftVisible());
    advance(1);
    EXPECT_EQ(drawer->contentContainerView()->frame().origin.x, 0);
    EXPECT_TRUE(navigation->topViewController()->view()->isUserInteractionEnabled());
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the content did not go back";
}

// Which pans open the drawer: a table of where the finger starts, the state of the content and the
// drawer's settings.
TEST_F(DrawerControllerTest, PansGiveWayToListsPushedStacksAndTheScreensWish) {
    auto table = ui::TableView::create({0, 100, 375, 400});
    auto script = std::make_shared<listtest::TableScript>();
    table->registerClass<ui::TableViewCell>("Cell");
    table->setDataSource(script);
    table->setDelegate(script);
    table->setAccessibilityIdentifier("table");
    screen->view()->addSubview(table);
    window->layoutIfNeeded();

    // Horizontal over the table: the drawer does not take it (and the vertical list does not move).
    ASSERT_TRUE(driver.drag(Query::id("table"), {200, 20}, 0.4, 10)) << driver.lastError();
    advance(1);
    EXPECT_FALSE(drawer->isLeftVisible());
    // Vertical over the table: the table scrolls, the drawer stays shut.
    ASSERT_TRUE(driver.drag(Query::id("table"), {60, -200}, 0.4, 10));
    advance(3);
    EXPECT_GT(table->contentOffset().y, 100);
    EXPECT_FALSE(drawer->isLeftVisible());
    EXPECT_TRUE(screen->calls.empty());

    struct Case {
        const char* name;
        bool pushed;
        bool allow;
        bool leftEnabled;
        bool hasLeft;
        bool opens;
    };
    const Case cases[] = {
        {"plain", false, true, true, true, true},
        {"pushed deeper", true, true, true, true, false},
        {"screen refuses", false, false, true, true, false},
        {"left switched off", false, true, false, true, false},
        {"no left controller", false, true, true, false, false},
    };
    table->removeFromSuperview();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawer->hideLeftController(false);
        drawer->setLeftEnabled(c.leftEnabled);
        drawer->setLeftController(c.hasLeft ? menu : nullptr);
        screen->allowPanning = c.allow;
        if (c.pushed) navigation->pushViewController(ui::ViewController::create(), false);
        advance(1);
        ASSERT_TRUE(pan({220, 0})) << driver.lastError();
        EXPECT_EQ(drawer->isLeftVisible(), c.opens);
        EXPECT_EQ(drawer->contentContainerView()->frame().origin.x, c.opens ? 325 : 0);
        if (c.pushed) navigation->popViewControllerAnimated(false);
        advance(1);
    }
    // Revealing by command is refused too when the left side is off.
    drawer->hideLeftController(false);
    drawer->setLeftEnabled(false);
    drawer->revealLeftController(false);
    EXPECT_FALSE(drawer->isLeftVisible());
}

TEST_F(DrawerControllerTest, ContainersZoomingViewRasterisingAndNewContent) {
    // The zooming container with a frame: it grows with the reveal.
    double height = drawer->view()->bounds().height();
    auto zooming = ui::View::create<ui::DrawerZoomingContainerView>({0, 0, drawer->slideOffset(), height});
    drawer->setLeftContainerView(zooming);
    EXPECT_EQ(menu->view()->superview(), zooming);
    EXPECT_EQ(zooming->revealProgress(), 0);
    EXPECT_NEAR(zooming->transform().a, ui::DrawerZoomingContainerView::kMinimumScale, 1e-9);

    drawer->rightContainerView()->setAlpha(0);
    drawer->contentContainerView()->setBackgroundColor(gfx::Color::black());
    drawer->setSeparatorColor(gfx::Color::black());
    drawer->setRasterizesViewsDuringAnimation(true);
    drawer->revealLeftController(true);
    EXPECT_TRUE(drawer->contentContainerView()->layer()->shouldRasterize()) << "while animating";
    EXPECT_TRUE(drawer->isLeftVisible());
    advance(1);
    EXPECT_FALSE(drawer->contentContainerView()->layer()->shouldRasterize()) << "after the animation";
    EXPECT_EQ(zooming->revealProgress(), 1);
    EXPECT_EQ(zooming->transform().a, 1);
    EXPECT_EQ(zooming->frame(), (gfx::Rect{0, 0, drawer->slideOffset(), height}));

    // New content snaps the drawer shut, animated, and the hook runs after the install.
    auto next = ui::ViewController::create<ChildScreen>();
    int before = drawer->installs;
    drawer->setContentController(next, true, true);
    EXPECT_EQ(drawer->installs, before + 1);
    EXPECT_EQ(next->parentViewController(), drawer);
    EXPECT_EQ(navigation->parentViewController(), nullptr);
    EXPECT_FALSE(navigation->view()->superview());
    EXPECT_FALSE(drawer->isLeftVisible());
    advance(1);
    EXPECT_EQ(drawer->contentContainerView()->frame().origin.x, 0);
    EXPECT_NEAR(zooming->transform().a, ui::DrawerZoomingContainerView::kMinimumScale, 1e-9);

    // Status bar and orientations come from the content.
    EXPECT_EQ(drawer->controllerForStatusBarStyle(), next);
    EXPECT_EQ(drawer->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::Portrait);

    // No content, no left: nothing to pan, nothing to reveal.
    drawer->setContentController(nullptr, false, false);
    drawer->setLeftController(nullptr);
    EXPECT_EQ(next->parentViewController(), nullptr);
    drawer->revealLeftController(false);
    EXPECT_FALSE(drawer->isLeftVisible());
}

// Replacing the content on screen: the old content disappears, the new one appears, the left stays.
TEST_F(DrawerControllerTest, ReplacedContentDisappearsAndTheNewOneAppears) {
    auto next = ui::ViewController::create<ChildScreen>();
    EXPECT_EQ(screen->appearanceState(), ui::ViewController::AppearanceState::Appeared);
    drawer->setContentController(next, true, false);
    advance(1);
    EXPECT_EQ(screen->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
    EXPECT_EQ(navigation->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
    EXPECT_EQ(next->appearanceState(), ui::ViewController::AppearanceState::Appeared);
    EXPECT_EQ(menu->appearanceState(), ui::ViewController::AppearanceState::Appeared);
}

// A subclass that lets every recognizer begin (as a container on a tablet does) still cannot pan
// open a drawer whose left side is off or missing.
class EagerDrawer : public ui::DrawerController {
  public:
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return true; }
    bool shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer&,
                                                            ui::GestureRecognizer&) override {
        return true;
    }
};

TEST_F(DrawerControllerTest, ASwitchedOffLeftSideNeverPansOpen) {
    struct Case {
        const char* name;
        bool leftEnabled;
        bool hasLeft;
        bool opens;
    };
    const Case cases[] = {
        {"left switched off", false, true, false},
        {"no left controller", true, false, false},
        {"both", false, false, false},
        {"plain", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto eager = ui::ViewController::create<EagerDrawer>();
        eager->setLeftController(c.hasLeft ? ui::ViewController::create() : nullptr);
        eager->setLeftEnabled(c.leftEnabled);
        eager->setContentController(ui::NavigationController::create(ui::ViewController::create()), true,
                                    false);
        window->setRootViewController(eager);
        window->layoutIfNeeded();
        ASSERT_TRUE(driver.drag(eager->contentContainerView(), {220, 0}, 0.4, 10)) << driver.lastError();
        advance(1);
        EXPECT_EQ(eager->isLeftVisible(), c.opens);
        EXPECT_EQ(eager->contentContainerView()->frame().origin.x, c.opens ? 325 : 0);
    }
}

}  // namespace
