// The interactive edge-pan pop as a person drives it through ui::Driver: a finger from the left edge
// that ends moving right pops the zoomed screen, one that ends moving left leaves it. Held part way,
// the zoom (and the platform's slide of a screen pushed without it) is drawn as far as the finger went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "ScreenKit/VLZoomTransition.h"
#include "TestSupport.h"
#include "app/kit/ScreenKit/ZoomDestinationScreen.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/AnimatableValue.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Render.h"
#include "ui/Transitioning.h"
#include "ui/Window.h"

namespace {

class ZoomingListScreen : public VLRootViewController, public VLTransitionView {
  public:
    std::string className() const override { return "ZoomingListScreen"; }
    std::shared_ptr<ui::ImageView> tile;
    void viewDidLoad() override {
        VLRootViewController::viewDidLoad();
        tile = ui::View::create<ui::ImageView>({{40, 200}, {100, 60}});
        tile->setImage(gfx::Image::withColor(gfx::Color::white(), {100, 60}));
        view()->addSubview(tile);
    }
    VLTransitionType transitionType() const override { return VLTransitionType::Zoom; }
    std::shared_ptr<ui::View> viewForTransition() override {
        view();
        return tile;
    }
};

class EdgePanDriverTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        list_ = ui::ViewController::create<ZoomingListScreen>();
        navigation_ = ui::NavigationController::create<VLNavigationController>(list_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
    }
    void TearDown() override {
        window_.reset();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
    // From the left edge right by `out`, then back left by `back`, ten samples each way.
    static std::vector<gfx::Point> edgePath(double out, double back) {
        std::vector<gfx::Point> points{{2, 300}};
        for (int i = 1; i <= 10; ++i) points.push_back({2 + out * i / 10, 300});
        for (int i = 1; i <= 10 && back > 0; ++i) points.push_back({2 + out - back * i / 10, 300});
        return points;
    }

    // A finger from the left edge, moved right in four steps to `x` and held there.
    void holdAt(ui::Driver& driver, double x) {
        ASSERT_TRUE(driver.putFingerDown(window_, {2, 300}));
        for (int i = 1; i <= 4; ++i) ASSERT_TRUE(driver.moveFingerTo({2 + (x - 2) * i / 4, 300}));
    }
    // Lifted after a last move of `dx` (its sign says which way the finger ends moving).
    static void letGo(ui::Driver& driver, double x, double dx) {
        ASSERT_TRUE(driver.moveFingerTo({x + dx, 300}));
        ASSERT_TRUE(driver.liftFinger());
    }
    // The zoomed screen, pushed and shown.
    std::shared_ptr<vtest::ZoomDestinationScreen> pushDetail() {
        auto detail = ui::ViewController::create<vtest::ZoomDestinationScreen>();
        navigation_->pushViewController(detail, true);
        settle();
        pass(1);
        return detail;
    }
    template <class T>
    static T shown(const std::shared_ptr<ui::View>& view, const char* key) {
        return std::get<T>(view->presentationValue(key));
    }
    static gfx::Rect between(gfx::Rect from, gfx::Rect to, double t) {
        return std::get<gfx::Rect>(ui::interpolate(from, to, t));
    }
    static bool near(gfx::Rect a, gfx::Rect b) {
        return std::abs(a.minX() - b.minX()) < 0.01 && std::abs(a.minY() - b.minY()) < 0.01 &&
               std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
    }

    std::shared_ptr<ZoomingListScreen> list_;
    std::shared_ptr<VLNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(EdgePanDriverTest, ThePopFinishesWhenTheFingerEndsMovingRightAndIsCancelledWhenItEndsMovingLeft) {
    auto detail = ui::ViewController::create<vtest::ZoomDestinationScreen>();
    navigation_->pushViewController(detail, true);
    settle();
    ASSERT_EQ(navigation_->currentAnimatedTransitionDelegate(), navigation_->zoomTransition());
    ui::Driver driver(ui::Application::shared());

    ASSERT_TRUE(driver.dragAlong(window_, edgePath(200, 60))) << driver.lastError();
    settle();
    EXPECT_EQ(navigation_->topViewController(), detail) << "cancelled: the finger went back left";
    EXPECT_FALSE(navigation_->currentInteractiveTransition());
    EXPECT_FALSE(list_->tile->isHidden());
    EXPECT_EQ(detail->view()->alpha(), 1.0);
    EXPECT_EQ(detail->view()->window(), window_);

    ASSERT_TRUE(driver.dragAlong(window_, edgePath(120, 0))) << driver.lastError();
    settle();
    EXPECT_EQ(navigation_->topViewController(), list_) << "finished: the finger ended moving right";
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_FALSE(navigation_->currentInteractiveTransition());
    EXPECT_FALSE(list_->tile->isHidden());
}

// The zoom's keyframes: the image reaches the tile in the first half, the snapshot of the zoomed screen
// fades to half then out, the screen below fades in from half to three quarters.
TEST_F(EdgePanDriverTest, AZoomedScreenHeldPartWayShowsTheZoomThatFarAndGoesBackWhenLetGoLeft) {
    auto detail = pushDetail();
    ASSERT_EQ(navigation_->currentAnimatedTransitionDelegate(), navigation_->zoomTransition());
    const auto zoom = navigation_->zoomTransition();
    const double width = window_->bounds().width();
    struct Row {
        double percent;
        double imageWay;       // of the way from the key art to the tile
        double snapshotAlpha;  // the zoomed screen's snapshot
        double belowAlpha;     // the list
    };
    const Row rows[] = {
        {0.2, 0.4, 0.8, 0},
        {0.4, 0.8, 0.6, 0},
        {0.6, 1, 0.3, 0.4},
        {0.8, 1, 0, 1},
    };
    ui::Driver driver(ui::Application::shared());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.percent);
        const double x = 2 + row.percent * width;
        holdAt(driver, x);
        ASSERT_TRUE(navigation_->currentInteractiveTransition());
        auto image = zoom->viewToZoom();
        auto snapshot = zoom->snapshotView();
        ASSERT_TRUE(image && snapshot);
        const gfx::Rect start = zoom->startZoomFrame(), end = zoom->endZoomFrame();
        EXPECT_TRUE(near(shown<gfx::Rect>(image, "frame"), between(start, end, row.imageWay)))
            << ui::toString(image->presentationValue("frame"));
        EXPECT_NEAR(shown<double>(snapshot, "alpha"), row.snapshotAlpha, 1e-9);
        EXPECT_NEAR(shown<double>(list_->view(), "alpha"), row.belowAlpha, 1e-9);
        EXPECT_NEAR(shown<double>(list_->tile, "alpha"), row.belowAlpha, 1e-9);
        EXPECT_TRUE(detail->keyArtImageView()->isHidden()) << "the key art is the zooming image";
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR"); dir && row.percent == 0.4) {
            window_->layoutIfNeeded();
            EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/zoom-pop-held-at-0.4.png"));
        }

        // Let go moving left: the zoom runs back to the key art, and the zoomed screen stays.
        letGo(driver, x, -10);
        const double back = (x - 10 - 2) / width;  // the progress at the release
        pass(0.5 * back * zoom->timeDuration());
        const gfx::Rect returning = shown<gfx::Rect>(image, "frame");
        EXPECT_LT(returning.minY(), between(start, end, std::min(1.0, back / 0.5)).minY() + 0.01)
            << "on its way back to the key art";
        EXPECT_GT(returning.minY(), start.minY());
        pass(zoom->timeDuration());
        settle();
        EXPECT_EQ(navigation_->topViewController(), detail);
        EXPECT_FALSE(navigation_->isTransitioning());
        EXPECT_FALSE(navigation_->currentInteractiveTransition());
        EXPECT_FALSE(image->superview());
        EXPECT_FALSE(detail->keyArtImageView()->isHidden());
        EXPECT_EQ(detail->view()->alpha(), 1.0);
        EXPECT_EQ(shown<double>(detail->view(), "alpha"), 1.0);
    }
}

TEST_F(EdgePanDriverTest, AZoomedScreenLetGoMovingRightZoomsOnToTheTileAndIsPopped) {
    auto detail = pushDetail();
    const auto zoom = navigation_->zoomTransition();
    const double x = 2 + 0.2 * window_->bounds().width();
    ui::Driver driver(ui::Application::shared());
    holdAt(driver, x);
    auto image = zoom->viewToZoom();
    ASSERT_TRUE(image);
    const double held = shown<gfx::Rect>(image, "frame").minY();
    letGo(driver, x, 10);
    pass(0.1);
    const double leaving = shown<gfx::Rect>(image, "frame").minY();
    EXPECT_GT(leaving, held) << "on its way on to the tile";
    EXPECT_LT(leaving, zoom->endZoomFrame().minY());
    EXPECT_EQ(navigation_->topViewController(), list_);
    EXPECT_TRUE(navigation_->isTransitioning());
    pass(zoom->timeDuration());
    settle();
    EXPECT_EQ(navigation_->viewControllers(), (ui::ViewControllers{list_}));
    EXPECT_FALSE(navigation_->isTransitioning());
    EXPECT_FALSE(detail->view()->superview());
    EXPECT_FALSE(list_->tile->isHidden());
    EXPECT_EQ(shown<double>(list_->view(), "alpha"), 1.0);
}

// A screen pushed without the zoom is popped by the platform's back swipe, which slides it with the
// finger.
TEST_F(EdgePanDriverTest, AScreenPushedWithoutTheZoomSlidesWithTheFinger) {
    auto plain = ui::ViewController::create<VLRootViewController>();
    navigation_->pushViewController(plain, true);
    settle();
    pass(1);
    ASSERT_FALSE(navigation_->currentAnimatedTransitionDelegate());
    const double width = window_->bounds().width();
    ui::Driver driver(ui::Application::shared());
    for (double percent : {0.3, 0.6}) {
        SCOPED_TRACE(percent);
        const double x = 2 + percent * width;
        holdAt(driver, x);
        ASSERT_TRUE(navigation_->isInteractivePopRunning());
        EXPECT_NEAR(shown<gfx::Rect>(plain->view(), "frame").minX(), percent * width, 0.01);
        letGo(driver, x, -10);
        pass(1);
        settle();
        EXPECT_EQ(navigation_->topViewController(), plain);
        EXPECT_EQ(shown<gfx::Rect>(plain->view(), "frame").minX(), 0);
    }
}

// A second edge drag while the first zoomed pop still runs on is not a back swipe: its pop waited
// behind the first and then ran whichever way the finger let go, taking the list too.
TEST_F(EdgePanDriverTest, ASecondEdgeDragWhileAPopRunsOnPopsNothingMore) {
    auto first = ui::ViewController::create<VLRootViewController>();
    navigation_->setViewControllers({first, list_}, false);
    settle();
    pushDetail();
    ui::Driver driver(ui::Application::shared());
    const double x = 2 + 0.3 * window_->bounds().width();
    holdAt(driver, x);
    letGo(driver, x, 10);
    pass(0.05);
    ASSERT_TRUE(navigation_->isTransitioning()) << "the zoom runs on to the tile";
    holdAt(driver, 80);
    EXPECT_FALSE(navigation_->currentInteractiveTransition());
    letGo(driver, 80, -10);
    pass(2);
    settle();
    EXPECT_EQ(navigation_->viewControllers(), (ui::ViewControllers{first, list_}));
    EXPECT_FALSE(list_->tile->isHidden());
    EXPECT_EQ(shown<double>(list_->view(), "alpha"), 1.0);
}

}  // namespace
