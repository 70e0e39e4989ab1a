// The interactive edge-pan pop as a person drives it through ui::Driver: a finger from the left edge
// that ends moving right pops the zoomed screen, one that ends moving left leaves it.
#include <gtest/gtest.h>

#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "ScreenKit/VLZoomTransition.h"
#include "TestSupport.h"
#include "app/kit/ScreenKit/ZoomDestinationScreen.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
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

}  // namespace
