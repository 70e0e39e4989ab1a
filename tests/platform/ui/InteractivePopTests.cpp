// The interactive pop as the screen shows it under the finger. A back swipe held part way draws the
// top screen slid as far as the finger went and the screen below coming in; let go moving right, the
// rest of the slide runs on and the pop completes; moving left, the screen slides back and stays.
// Read from the presentation values and from what ui::render draws, on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "graphics/Color.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/ScrollView.h"
#include "ui/Transitioning.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/ControllerTestSupport.h"
#include "uitest/WindowTestSupport.h"

namespace {

class InteractivePopTest : public wintest::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        below_ = screen(gfx::Color(0, 0, 1, 1));
        top_ = screen(gfx::Color(1, 0, 0, 1));
        navigation_ = ui::NavigationController::create(below_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        navigation_->pushViewController(top_, false);
        runUntilIdle();
        width_ = window_->bounds().width();
    }
    void TearDown() override {
        window_.reset();
        UiFixture::TearDown();
    }

    static std::shared_ptr<ui::ViewController> screen(gfx::Color colour) {
        auto made = ui::ViewController::create();
        made->view()->setBackgroundColor(colour);
        return made;
    }
    // Where a screen is drawn now.
    static double shownX(const std::shared_ptr<ui::ViewController>& screen) {
        return std::get<gfx::Rect>(screen->view()->presentationValue("frame")).minX();
    }
    // A finger from the left edge, moved right in four steps to `x` and held there.
    void holdAt(double x) {
        ASSERT_TRUE(driver_.putFingerDown(window_, {2, 300}));
        for (int i = 1; i <= 4; ++i) ASSERT_TRUE(driver_.moveFingerTo({2 + (x - 2) * i / 4, 300}));
    }
    // The colour ui::render draws at a point of the window, as 'r' (the top screen), 'b' (the one below)
    // or '?'.
    char drawnAt(double x) const {
        auto picture = ui::render(*window_, 1);
        auto pixel = picture->pixel(static_cast<int>(x), 400);
        if (pixel.r > 200 && pixel.b < 60) return 'r';
        if (pixel.b > 200 && pixel.r < 60) return 'b';
        return '?';
    }

    ui::Driver driver_{ui::Application::shared()};
    std::shared_ptr<ui::ViewController> below_, top_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    double width_ = 0;
};

TEST_F(InteractivePopTest, ABackSwipeHeldPartWayDrawsTheTopScreenWhereTheFingerIs) {
    for (double percent : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(percent);
        const double x = 2 + percent * width_;
        holdAt(x);
        ASSERT_TRUE(navigation_->isInteractivePopRunning());
        EXPECT_NEAR(shownX(top_), percent * width_, 0.01) << "the top screen as far as the finger went";
        EXPECT_NEAR(shownX(below_), -0.3 * width_ * (1 - percent), 0.01) << "the screen below coming in";
        EXPECT_EQ(drawnAt(x - 8), 'b');
        EXPECT_EQ(drawnAt(x + 8), 'r');
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR"); dir && percent == 0.5) {
            EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/back-swipe-held-half-way.png"));
        }

        // A finger that rests holds the screens where they are.
        driver_.wait(5);
        EXPECT_NEAR(shownX(top_), percent * width_, 0.01);
        EXPECT_TRUE(navigation_->isInteractivePopRunning());

        // Let go moving left: the slide runs back and the top screen stays.
        ASSERT_TRUE(driver_.moveFingerTo({x - 10, 300}));
        ASSERT_TRUE(driver_.liftFinger());
        advance(0.01);
        const double returning = shownX(top_);
        EXPECT_LT(returning, x - 12) << "on its way back";
        EXPECT_GT(returning, 0);
        advance(ui::kNavigationTransitionDuration);
        runUntilIdle();
        EXPECT_EQ(navigation_->viewControllers(), (ui::ViewControllers{below_, top_}));
        EXPECT_FALSE(navigation_->isTransitioning());
        EXPECT_EQ(shownX(top_), 0);
        EXPECT_EQ(drawnAt(x - 8), 'r');
        EXPECT_EQ(below_->view()->superview(), nullptr);
    }
}

TEST_F(InteractivePopTest, LetGoMovingRightTheRestOfTheSlideRunsAndThePopCompletes) {
    const double x = 2 + 0.5 * width_;
    holdAt(x);
    ASSERT_TRUE(driver_.moveFingerTo({x + 10, 300}));
    ASSERT_TRUE(driver_.liftFinger());
    advance(0.01);
    const double leaving = shownX(top_);
    EXPECT_GT(leaving, x + 10 - 2) << "on its way out from where the finger let go";
    EXPECT_LT(leaving, width_);
    EXPECT_TRUE(navigation_->isTransitioning());
    advance(ui::kNavigationTransitionDuration);
    runUntilIdle();
    EXPECT_EQ(navigation_->viewControllers(), (ui::ViewControllers{below_}));
    EXPECT_EQ(top_->view()->superview(), nullptr);
    EXPECT_EQ(shownX(below_), 0);
    EXPECT_EQ(drawnAt(width_ - 8), 'b');
}

// Escape pressed while a finger holds the back swipe does nothing: the finger alone decides. Pressed
// once the finger has let go, it goes back from the screen the swipe leaves, also while the slide still
// runs. A pop queued behind the held swipe took the screen below too, also when the finger let go moving
// left; one pressed while a cancelled swipe slid back counted from the screen below, and took two.
TEST_F(InteractivePopTest, EscapeDuringABackSwipeGoesBackFromTheScreenTheSwipeLeaves) {
    auto third = screen(gfx::Color(0, 1, 0, 1));
    struct Row {
        const char* name;
        double lastMove;
        bool pressedWhileHeld;  // else just after the finger lets go
        ui::ViewControllers left;
    };
    const Row rows[] = {
        {"held, then let go moving left", -20, true, {below_, top_, third}},
        {"held, then let go moving right", 20, true, {below_, top_}},
        {"as it slides back", -20, false, {below_, top_}},
        {"as it slides on", 20, false, {below_}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        navigation_->setViewControllers({below_, top_, third}, false);
        runUntilIdle();
        const double x = 2 + 0.4 * width_;
        holdAt(x);
        ASSERT_TRUE(navigation_->isInteractivePopRunning());
        if (row.pressedWhileHeld) ui::InputRouter().key(ui::InputRouter::Key::Escape);
        ASSERT_TRUE(driver_.moveFingerTo({x + row.lastMove, 300}));
        ASSERT_TRUE(driver_.liftFinger());
        if (!row.pressedWhileHeld) {
            advance(0.02);
            ASSERT_TRUE(navigation_->isTransitioning()) << "the slide still runs";
            ui::InputRouter().key(ui::InputRouter::Key::Escape);
        }
        advance(2);
        runUntilIdle();
        EXPECT_EQ(navigation_->viewControllers(), row.left);
        EXPECT_FALSE(navigation_->isTransitioning());
    }
}

// The device turned while a finger holds the back swipe: the interface waits, as on the platform, and
// the finger alone decides; once the slide has ended it turns. The turn's layout took the held slide's
// frames, and the pop completed under the finger, also when it then let go moving left.
TEST_F(InteractivePopTest, ATurnWhileABackSwipeIsHeldWaitsUntilTheSlideHasEnded) {
    using O = fnd::InterfaceOrientation;
    struct Row {
        const char* name;
        double lastMove;
        ui::ViewControllers left;
    };
    const Row rows[] = {
        {"let go moving left", -20, {below_, top_}},
        {"let go moving right", 20, {below_}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto& app = ui::Application::shared();
        app.setStatusBarOrientation(O::Portrait);
        navigation_->setViewControllers({below_, top_}, false);
        runUntilIdle();
        const double portraitWidth = window_->bounds().width();
        const double x = 2 + 0.4 * portraitWidth;
        holdAt(x);
        ASSERT_TRUE(navigation_->isInteractivePopRunning());
        EXPECT_FALSE(driver_.rotate(O::LandscapeRight, true)) << "the interface turned under the finger";
        advance(1);
        runUntilIdle();
        EXPECT_EQ(app.statusBarOrientation(), O::Portrait);
        EXPECT_TRUE(navigation_->isInteractivePopRunning()) << "the pop ended under the finger";
        EXPECT_NE(top_->view()->superview(), nullptr);
        EXPECT_NEAR(shownX(top_), x - 2, 1) << "the top screen left where the finger holds it";
        ASSERT_TRUE(driver_.moveFingerTo({x + row.lastMove, 300}));
        ASSERT_TRUE(driver_.liftFinger());
        advance(2);
        runUntilIdle();
        EXPECT_EQ(navigation_->viewControllers(), row.left);
        EXPECT_EQ(app.statusBarOrientation(), O::LandscapeRight) << "the turn comes once the slide has ended";
        advance(1);
        runUntilIdle();
        EXPECT_GT(window_->bounds().width(), portraitWidth) << "the window turned";
        EXPECT_EQ(shownX(row.left.back()), 0);
        EXPECT_DOUBLE_EQ(row.left.back()->view()->frame().width(), window_->bounds().width());
    }
}

// A percent-driven transition holds the animator's animations at the progress, then runs the rest at
// the completion speed (finish) or back to the start (cancel); the animator's completion comes when
// they get there.
TEST_F(InteractivePopTest, APercentDrivenTransitionScrubsTheAnimatorAndEndsWhenTheRestHasRun) {
    struct Case {
        const char* name;
        double percent;
        bool finish;
        double speed;
        double endsAfter;  // seconds after the release
    };
    const double duration = 0.5;
    const Case cases[] = {
        {"finished from 0.4", 0.4, true, 1, 0.3},
        {"finished from 0.4 at twice the speed", 0.4, true, 2, 0.15},
        {"cancelled from 0.4", 0.4, false, 1, 0.2},
        {"cancelled from 0.8 at half the speed", 0.8, false, 0.5, 0.8},
        {"finished from the end", 1.0, true, 1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        navigation_->setViewControllers({below_, top_}, false);
        runUntilIdle();
        auto delegate = std::make_shared<ctltest::RecordingNavigationDelegate>(wintest::makeJournal());
        auto animator = std::make_shared<ctltest::FadeAnimator>(duration);
        auto interaction = ui::PercentDrivenInteractiveTransition::create();
        interaction->setCompletionSpeed(test.speed);
        delegate->animator = animator;
        delegate->interaction = interaction;
        navigation_->setDelegate(delegate);

        navigation_->popViewControllerAnimated(true);
        EXPECT_EQ(animator->runs, 1) << "the animator sets up at once";
        interaction->updateInteractiveTransition(test.percent);
        auto alpha = [&] { return ui::doubleValue(below_->view()->presentationValue("alpha")); };
        const double eased = ui::MediaTimingFunction::easeInEaseOut().evaluate(test.percent);
        EXPECT_NEAR(alpha(), eased, 1e-9) << "drawn at the progress";
        advance(2);
        EXPECT_NEAR(alpha(), eased, 1e-9) << "held while the finger rests";
        EXPECT_TRUE(animator->cancelledSeen.empty());

        if (test.finish) {
            interaction->finishInteractiveTransition();
        } else {
            interaction->cancelInteractiveTransition();
        }
        if (test.endsAfter > 0) {
            advance(test.endsAfter / 2);
            EXPECT_TRUE(animator->cancelledSeen.empty()) << "still running";
            const double midway = alpha();
            EXPECT_TRUE(test.finish ? midway > eased : midway < eased) << midway;
            advance(test.endsAfter / 2 - 1e-6);
            EXPECT_TRUE(animator->cancelledSeen.empty()) << "not before the rest has run";
        }
        advance(2e-6);
        runUntilIdle();
        EXPECT_EQ(animator->cancelledSeen, (std::vector<bool>{!test.finish}));
        EXPECT_EQ(navigation_->viewControllers().size(), test.finish ? 1u : 2u);
        navigation_->setDelegate(nullptr);
    }
}

// A screen of side-by-side pages over a vertical list: a finger that goes down at the window's left edge
// and moves right is the back swipe (the pages' pan waits for it to fail), one that goes down elsewhere
// pages, and one that goes down at the edge and moves up scrolls the list.
TEST_F(InteractivePopTest, AnEdgeDragPopsOverPagesThatADragFromElsewhereTurns) {
    auto pages = ui::ViewController::create();
    const double height = window_->bounds().height();
    auto pager = ui::View::create<ui::ScrollView>({0, 0, width_, height - 200});
    pager->setPagingEnabled(true);
    pager->setContentSize({3 * width_, height - 200});
    auto list = ui::View::create<ui::ScrollView>({0, height - 200, width_, 200});
    list->setContentSize({width_, 1000});
    pages->view()->addSubview(pager);
    pages->view()->addSubview(list);
    struct Row {
        const char* name;
        gfx::Point start;
        gfx::Point move;
        bool pops;
        double pagerX;  // < 0 pulled past the first page, > 0 turned, 0 still
        bool listScrolled;
    };
    const Row rows[] = {
        {"edge, right, over the pages", {2, 300}, {120, 0}, true, 0, false},
        {"edge, right and a little down", {2, 300}, {120, 40}, true, 0, false},
        {"middle, left", {200, 300}, {-120, 0}, false, 1, false},
        {"away from the edge, right", {60, 300}, {120, 0}, false, -1, false},
        {"edge, up, over the list", {2, height - 100}, {0, -80}, false, 0, true},
        {"edge, right, over the list", {2, height - 100}, {120, 0}, true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        navigation_->setViewControllers({below_, pages}, false);
        runUntilIdle();
        pager->setContentOffset({0, 0});
        list->setContentOffset({0, 0});
        ASSERT_TRUE(driver_.putFingerDown(window_, row.start));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(
                driver_.moveFingerTo({row.start.x + row.move.x * i / 4, row.start.y + row.move.y * i / 4}));
        EXPECT_EQ(navigation_->isInteractivePopRunning(), row.pops);
        const double x = pager->contentOffset().x;
        EXPECT_TRUE(row.pagerX < 0 ? x < 0 : row.pagerX > 0 ? x > 0 : x == 0) << x;
        EXPECT_EQ(list->contentOffset().y > 0, row.listScrolled) << list->contentOffset().y;
        ASSERT_TRUE(driver_.liftFinger());
        advance(2);
        runUntilIdle();
        EXPECT_TRUE(navigation_->topViewController() == (row.pops ? below_ : pages));
    }
}

}  // namespace
