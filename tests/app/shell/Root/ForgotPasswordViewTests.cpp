// The forgot-password screen's views as built, without the screen: every outlet made and in the tree,
// the form inset 20 points at the size asked for and following its width.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Root/VLForgotPasswordView.h"
#include "Views/ThemeableTextField.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "uitest/ControlTestSupport.h"

namespace {

// Builds the form's view tree directly from its factory, with no view controller, then resizes the
// root and compares frames. The factory returns the root and fills a struct of outlets, through
// which the checks reach the views inside.
class ForgotPasswordViewTest : public ctltest::ControlFixture {};

TEST_F(ForgotPasswordViewTest, TheFormIsInsetAtTheSizeAskedForAndFollowsTheWidth) {
    VLForgotPasswordViewOutlets o;
    auto root = VLForgotPasswordView::build(o, {400, 300});
    ASSERT_TRUE(root && o.backgroundView && o.scrollView && o.tapRecognizer);
    EXPECT_EQ(root->frame(), (gfx::Rect{0, 0, 400, 300}));
    EXPECT_EQ(o.backgroundView->superview().get(), root.get());
    EXPECT_EQ(o.scrollView->superview().get(), root.get());
    EXPECT_FALSE(o.tapRecognizer->isEnabled()) << "nothing is being edited yet";
    EXPECT_EQ(o.emailField->accessibilityIdentifier(), "forgotPasswordEmail");
    EXPECT_EQ(o.resetButton->accessibilityIdentifier(), "forgotPasswordSubmit");

    struct Row {
        std::shared_ptr<ui::View> view;
        double y;
        double height;
    };
    // Top and height stay fixed at both widths: the label ends at 24 + 40 = 64, 16 above the
    // field, which ends at 124, 20 above the button.
    const std::vector<Row> rows{
        {o.directionsLabel, 24, 40}, {o.emailField, 80, 44}, {o.resetButton, 144, 44}};
    for (const double width : {400.0, 600.0}) {
        SCOPED_TRACE(width);
        root->setFrame({0, 0, width, 300});
        // Forces layout now, so the frames read below belong to this width.
        root->layoutIfNeeded();
        for (const auto& row : rows) {
            ASSERT_TRUE(row.view);
            EXPECT_EQ(row.view->superview().get(), o.scrollView.get());
            // Relative to the scroll view: 400 wide gives rows of 360, 600 gives 560.
            EXPECT_EQ(row.view->frame(), (gfx::Rect{20, row.y, width - 40, row.height}));
        }
    }
}

}  // namespace
