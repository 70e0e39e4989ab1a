// A drag along given points, from where a test puts the finger (a screen edge) rather than a view's
// centre: each point is one move on the clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

// A key window over a plain screen, and a pan over the whole of it that the test listens to.
class DriverFingerTest : public wintest::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        root_ = ui::ViewController::create();
        window = ui::Window::create();
        window->setRootViewController(root_);
        window->makeKeyAndVisible();
        area = root_->view();
        pan = ui::GestureRecognizer::create<ui::PanGestureRecognizer>();
        ui::addGestureRecognizer(area, pan);
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down. Left to the member's own
        // destructor, it would live on until the fixture object is destroyed, which comes after
        // TearDown.
        window.reset();
        UiFixture::TearDown();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> area;
    std::shared_ptr<ui::PanGestureRecognizer> pan;

  private:
    std::shared_ptr<ui::ViewController> root_;
};

TEST_F(DriverFingerTest, DragAlongMovesTheFingerThroughEachPointInTurnAndLiftsAtTheLast) {
    std::vector<std::string> states;
    std::vector<double> translations;
    std::vector<double> times;
    double lastVelocity = 0;
    // The action writes to the locals above by reference. The driver is declared after them, so it
    // is destroyed first, and anything it reports while going still finds them alive.
    pan->addAction([&](ui::GestureRecognizer& r) {
        states.push_back(ui::gestureRecognizerStateName(r.state()));
        translations.push_back(static_cast<ui::PanGestureRecognizer&>(r).translationInView(area).x);
        times.push_back(fnd::currentClock().now());
        lastVelocity = static_cast<ui::PanGestureRecognizer&>(r).velocityInView(area).x;
    });

    ui::Driver driver(app());
    ASSERT_TRUE(driver.dragAlong(window, {{2, 300}, {40, 300}, {80, 300}, {60, 300}}, 0.05));
    // The first point puts the finger down and reports nothing. The three moves give began,
    // changed and changed, and the lift gives ended. Translations count from the touch-down at x
    // 2: 40 - 2 = 38, 80 - 2 = 78 and 60 - 2 = 58, which the lift repeats because the finger has
    // not moved since.
    EXPECT_EQ(states, (std::vector<std::string>{"began", "changed", "changed", "ended"}));
    EXPECT_EQ(translations, (std::vector<double>{38, 78, 58, 58}));
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[1] - times[0], 0.05, 1e-6);
    // The last move goes from 80 back to 60, so the velocity is negative although the total
    // translation is still positive.
    EXPECT_LT(lastVelocity, 0) << "the finger ended moving left";

    EXPECT_FALSE(driver.dragAlong(window, {}));
    EXPECT_FALSE(driver.dragAlong(nullptr, {{0, 0}}));
}

TEST_F(DriverFingerTest, AHeldFingerStaysDownBetweenCallsUntilItIsLifted) {
    std::vector<std::string> states;
    pan->addAction(
        [&](ui::GestureRecognizer& r) { states.push_back(ui::gestureRecognizerStateName(r.state())); });

    ui::Driver driver(app());
    EXPECT_FALSE(driver.moveFingerTo({10, 10})) << "no finger down";
    EXPECT_FALSE(driver.liftFinger());
    EXPECT_FALSE(driver.putFingerDown(nullptr, {0, 0}));
    ASSERT_TRUE(driver.putFingerDown(window, {20, 300}));
    EXPECT_FALSE(driver.putFingerDown(window, {30, 300})) << "one at a time";
    const double start = fnd::currentClock().now();
    ASSERT_TRUE(driver.moveFingerTo({60, 300}, 0.05));
    ASSERT_TRUE(driver.moveFingerTo({100, 300}, 0.05));
    EXPECT_NEAR(fnd::currentClock().now() - start, 0.1, 1e-6);
    EXPECT_EQ(states, (std::vector<std::string>{"began", "changed"})) << "still down";
    // Measured from the touch-down at 20, the two moves add up: 100 - 20 = 80.
    EXPECT_NEAR(pan->translationInView(area).x, 80, 1e-9);
    ASSERT_TRUE(driver.liftFinger());
    EXPECT_EQ(states, (std::vector<std::string>{"began", "changed", "ended"}));
    EXPECT_FALSE(driver.liftFinger()) << "lifted already";

    // A driver that goes with its finger down cancels the gesture, and the next driver starts afresh.
    states.clear();
    {
        // The inner scope destroys this driver while its finger is still down, which is what
        // brings the cancelled state checked after it.
        ui::Driver stopped(app());
        ASSERT_TRUE(stopped.putFingerDown(window, {20, 300}));
        ASSERT_TRUE(stopped.moveFingerTo({80, 300}));
    }
    EXPECT_EQ(states, (std::vector<std::string>{"began", "cancelled"}));
    ui::Driver next(app());
    ASSERT_TRUE(next.putFingerDown(window, {20, 300}));
    ASSERT_TRUE(next.moveFingerTo({80, 300}));
    ASSERT_TRUE(next.liftFinger());
    // The list was not cleared after the cancelled drag, so its two entries come first. A single
    // move begins the pan and the lift ends it, with no changed in between.
    EXPECT_EQ(states, (std::vector<std::string>{"began", "cancelled", "began", "ended"}));
}

}  // namespace
