// The loading screen's layout: the logo's top distance by device and the spinner under it.
#include <gtest/gtest.h>

#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenLoadingViewController.h"
#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"

namespace {

// Checks where the loading screen puts its logo and spinner on different devices. Each test sets
// the shared device's screen first and creates the controller afterwards, because the layout is
// chosen from the device when the view loads. One test reads the top constraint's constant for a
// table of devices and runs the fade-out; the other lays out a phone-sized view and compares the
// frames. The fixture resets the shared device and application after each test.
class LoadingScreenTest : public vtest::Fixture {
  protected:
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
};

// Takes the screen by value, so only the copy loses its idiom and the size stays as given.
fnd::ScreenEnvironment unspecifiedIdiom(fnd::ScreenEnvironment screen) {
    screen.idiom = fnd::UserInterfaceIdiom::Unspecified;
    return screen;
}

TEST_F(LoadingScreenTest, LoadingScreenTopDistanceByDevice) {
    struct Case {
        fnd::ScreenEnvironment screen;
        double expected;
    };
    // The idiom outranks the size: a 320x568 screen gives 225 as a phone but 450 once its idiom is
    // unspecified. On a tablet the orientation counts as well, 450 upright and 322 on its side.
    const Case cases[] = {
        {fnd::ScreenEnvironment::phone320x568(), 225},
        {fnd::ScreenEnvironment::phone375x667(), 217},
        {fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::Portrait), 450},
        {fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft), 322},
        // Any idiom other than the phone's counts as a tablet.
        {unspecifiedIdiom(fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::Portrait)), 450},
        {unspecifiedIdiom(fnd::ScreenEnvironment::phone320x568()), 450},
    };
    for (const Case& c : cases) {
        fnd::Device::current().setScreen(c.screen);
        auto loading = ui::ViewController::create<VLFullScreenLoadingViewController>();
        // Asking for the view loads it; the constraint and the spinner are read only after that.
        loading->view();
        EXPECT_EQ(loading->topLayoutConstraint()->constant(), c.expected);
        EXPECT_TRUE(loading->activityIndicator()->isAnimating());
    }
    // A fade without a block calls nothing and leaves the view transparent.
    auto loading = ui::ViewController::create<VLFullScreenLoadingViewController>();
    loading->hideAnimatedWithCompletion(nullptr);
    // Moves the clock past the end of the fade, since the alpha is compared with exactly 0.
    advance(0.6);
    EXPECT_EQ(loading->view()->alpha(), 0.0);
}

TEST_F(LoadingScreenTest, LoadingScreenSpinnerSitsCentredUnderTheLogo) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    auto loading = ui::ViewController::create<VLFullScreenLoadingViewController>();
    // No window sizes the view in this test, so it gets the phone's frame by hand before the
    // layout pass.
    loading->view()->setFrame({{0, 0}, {375, 667}});
    loading->view()->layoutIfNeeded();
    // Both rectangles are converted to the root view's coordinates; raw frames could belong to
    // different parents and would not compare.
    auto logo = loading->logoView()->convertRectToView(loading->logoView()->bounds(), loading->view());
    auto spinner = loading->activityIndicator()->convertRectToView(loading->activityIndicator()->bounds(),
                                                                   loading->view());
    EXPECT_EQ(logo.origin.y, 217);
    EXPECT_GT(spinner.size.width, 0);
    EXPECT_GE(spinner.origin.y, logo.maxY()) << "the spinner must not overlap the logo";
    // Compares centres, not left edges, as the two differ in width. The logo's own centre must be
    // 187.5, half of 375.
    EXPECT_DOUBLE_EQ(spinner.origin.x + spinner.size.width / 2, logo.origin.x + logo.size.width / 2);
    EXPECT_DOUBLE_EQ(logo.origin.x + logo.size.width / 2, 375.0 / 2);
    // The spinner's frames fill its box, so what is drawn is centred too.
    for (const auto& frame : loading->activityIndicator()->subviews())
        EXPECT_EQ(frame->frame(), loading->activityIndicator()->bounds());
}

}  // namespace
