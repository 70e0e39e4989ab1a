// The navigation title view's width limits by idiom and orientation.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

// The title view takes its width limit from the current device and screen, which are process-wide.
// Each test therefore sets the screen it needs, and the teardown puts the shared objects back
// before the base fixture finishes.
class TitleViewTest : public vtest::Fixture {
  protected:
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
};

TEST_F(TitleViewTest, TitleViewWidthIsLimitedByIdiomAndOrientation) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    auto title = ui::View::create<VLNavigationTitleView>({{0, 0}, {100, 44}});
    // Wide letters, and enough of them, make the text exceed the limit, so the result is the limit
    // itself and not a measured width.
    title->titleLabel()->setText(std::string(40, 'W'));
    title->sizeToFit();
    EXPECT_EQ(title->frame().size.width, 175);
    EXPECT_EQ(title->titleLabel()->frame().maxX(), 175) << "the label ends at the view's edge";
    EXPECT_FALSE(title->titleLabel()->isHidden());

    // With the logo the width still follows the (hidden) title.
    title->setShowLogo(true);
    title->sizeToFit();
    EXPECT_TRUE(title->titleLabel()->isHidden());
    EXPECT_FALSE(title->logoImageView()->isHidden());
    EXPECT_EQ(title->frame().size.width, 175);

    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    title->setShowLogo(false);
    // A longer text, so that the much wider pad limits are reached as well.
    title->titleLabel()->setText(std::string(120, 'W'));
    title->sizeToFit();
    EXPECT_EQ(title->frame().size.width, 420);
    fnd::Device::current().setScreen(
        fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft));
    // The new orientation is picked up when the view is sized again, with the same text: 420
    // becomes 660.
    title->sizeToFit();
    EXPECT_EQ(title->frame().size.width, 660);

    // Short titles keep their own width.
    title->titleLabel()->setText("Hi");
    title->sizeToFit();
    EXPECT_LT(title->frame().size.width, 100);
    EXPECT_GT(title->frame().size.width, 0);
}

}  // namespace
