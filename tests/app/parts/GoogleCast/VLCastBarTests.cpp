// The cast bar adds its height to a scroll view's insets and takes it away again.
#include <gtest/gtest.h>

#include "GoogleCast/VLCastBar.h"
#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/ScrollView.h"

namespace {

// The tests touch process-wide objects, so these are put back after each test.
class CastBarTest : public vtest::Fixture {
  protected:
    // The shared state is reset before the base fixture is torn down.
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
};

TEST_F(CastBarTest, CastBarAddsAndRemovesItsHeightFromTheInsets) {
    auto screen = ui::View::create({{0, 0}, {375, 667}});
    auto list = ui::View::create<ui::ScrollView>({{0, 0}, {375, 667}});
    screen->addSubview(list);
    auto bar = ui::View::create<VLCastBar>({{0, 0}, {375, 44}});
    bar->attachToSuperView(screen, list);
    // The second call leaves the bar in the same superview but adds its height again: 44 + 44 =
    // 88.
    bar->attachToSuperView(screen, list);
    EXPECT_EQ(bar->superview(), screen);
    EXPECT_EQ(list->contentInset().bottom, 88);
    EXPECT_EQ(list->scrollIndicatorInsets().bottom, 88);
    screen->layoutIfNeeded();
    // The layout pass puts the bar at the bottom edge: 667 - 44 = 623.
    EXPECT_EQ(bar->frame(), (gfx::Rect{{0, 623}, {375, 44}}));
    bar->removeFromSuperviewAdjustingScrollView(list);
    EXPECT_FALSE(bar->superview());
    // One removal takes off one height, so 88 - 44 = 44 remains.
    EXPECT_EQ(list->contentInset().bottom, 44);
}

}  // namespace
