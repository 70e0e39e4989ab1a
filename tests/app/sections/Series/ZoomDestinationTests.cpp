// The series screens as the navigation controller's zoom meets them: the episode screen and the
// tablet's series screen are where a zoom from a chosen tile lands (the kit's tests use a stand-in for
// them), and the series screen itself zooms to its chosen tile, interactively.
#include <gtest/gtest.h>

#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "ScreenKit/VLZoomTransition.h"
#include "Series/VLEpisodeViewController.h"
#include "Series/VLSeriesViewController.h"
#include "TestSupport.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"

namespace {

// A list screen whose chosen tile zooms.
class ZoomingTileScreen : public VLRootViewController, public VLTransitionView {
  public:
    std::string className() const override { return "ZoomingTileScreen"; }
    std::shared_ptr<ui::ImageView> tile = ui::View::create<ui::ImageView>({{40, 200}, {100, 60}});
    VLTransitionType transitionType() const override { return VLTransitionType::Zoom; }
    std::shared_ptr<ui::View> viewForTransition() override {
        view()->addSubview(tile);
        return tile;
    }
};

class ZoomDestinationTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    }
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
};

TEST_F(ZoomDestinationTest, TheEpisodeAndTabletSeriesScreensAreZoomedIntoAndTheSeriesScreenZooms) {
    auto source = ui::ViewController::create<ZoomingTileScreen>();
    source->tile->setImage(gfx::Image::withColor(gfx::Color::white(), {100, 60}));
    auto navigation = ui::NavigationController::create<VLNavigationController>(source);
    const std::pair<const char*, ui::ViewControllerPtr> destinations[] = {
        {"episode", ui::ViewController::create<VLEpisodeViewController>()},
        {"tablet series", ui::ViewController::create<VLSeriesViewController_iPad>()},
    };
    for (const auto& [name, destination] : destinations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(navigation->animationControllerForOperation(
                      *navigation, ui::NavigationControllerOperation::Push, source, destination),
                  navigation->zoomTransition());
        EXPECT_EQ(navigation->animationControllerForOperation(
                      *navigation, ui::NavigationControllerOperation::Pop, destination, source),
                  navigation->zoomTransition());
    }
    auto series = ui::ViewController::create<VLSeriesViewController>();
    EXPECT_EQ(series->transitionType(), VLTransitionType::Zoom);
    EXPECT_TRUE(series->customTransitionIsInteractive());
}

}  // namespace
