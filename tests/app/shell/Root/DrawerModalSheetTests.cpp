// The drawer container as the transitioning delegate of the sheets presented over it: a presentation
// and its dismissal run through the one animator that laid the shade, so none is left behind.
#include <gtest/gtest.h>

#include "Root/VLStackViewController.h"
#include "TestSupport.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace {

class DrawerModalSheetTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        presenter_ = ui::ViewController::create();
        window_ = ui::Window::create();
        window_->setRootViewController(presenter_);
        window_->makeKeyAndVisible();
        runUntilIdle();
    }
    void TearDown() override {
        window_.reset();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
    // Black subviews of the presenting view: the shades laid on it.
    std::size_t shades() const {
        std::size_t count = 0;
        for (const auto& sub : presenter_->view()->subviews())
            if (sub->backgroundColor() == gfx::Color::black()) ++count;
        return count;
    }

    std::shared_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(DrawerModalSheetTest, ASheetPresentedAndDismissedThroughTheDrawerLeavesNoShade) {
    auto stack = ui::ViewController::create<VLStackViewController>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto sheet = ui::ViewController::create();
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        sheet->setTransitioningDelegate(stack);
        bool presented = false;
        presenter_->presentViewController(sheet, true, [&] { presented = true; });
        settle(0.335);
        ASSERT_TRUE(presented);
        EXPECT_EQ(shades(), 1u) << "one shade over the presenting screen";

        bool dismissed = false;
        sheet->dismissViewControllerAnimated(true, [&] { dismissed = true; });
        settle(0.335);
        EXPECT_TRUE(dismissed);
        EXPECT_EQ(shades(), 0u) << "the dismissal took the presentation's shade";
    }
}

}  // namespace
