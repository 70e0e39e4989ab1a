// The sign-in screen's views as built, without the screen: every outlet made and in the tree, the
// form stacked in its order at the form's width for each screen, and the logo where it is asked to be.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Root/VLLoginView.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLDefaultTextField.h"
#include "foundation/Device.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "uitest/ControlTestSupport.h"

namespace {

// Builds the sign-in views through VLLoginView::build alone and reads them back from the outlets
// struct it fills. Each case sets the screen first, because the root size and the form width
// follow from it, then checks parents and constraints, lays the tree out and checks frames. The
// screen setting is shared by the whole process, so the fixture puts it back after the test.
class LoginViewTest : public ctltest::ControlFixture {
  protected:
    // The device is reset before the base teardown, so the tablet size of the last case does not
    // stay behind.
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        ctltest::ControlFixture::TearDown();
    }
};

TEST_F(LoginViewTest, TheFormStacksInOrderAtItsWidthForEachScreen) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        double formWidth;
    };
    // The form is 280 points wide on both phones, so it does not stretch with the 55 extra points
    // of the larger one; only the tablet widens it.
    for (const auto& c : std::vector<Case>{{"small phone", fnd::ScreenEnvironment::phone320x568(), 280},
                                           {"phone", fnd::ScreenEnvironment::phone375x667(), 280},
                                           {"tablet", fnd::ScreenEnvironment::pad768x1024(), 320}}) {
        SCOPED_TRACE(c.name);
        fnd::Device::current().setScreen(c.screen);
        VLLoginViewOutlets o;
        auto root = VLLoginView::build(o, 200);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->frame().size, (gfx::Size{c.screen.portraitWidth, c.screen.portraitHeight}));
        ASSERT_TRUE(o.blurredBackground && o.scrollView && o.containingView && o.logoView);
        EXPECT_EQ(o.blurredBackground->superview().get(), root.get());
        EXPECT_EQ(o.scrollView->superview().get(), root.get());
        EXPECT_EQ(o.containingView->superview().get(), o.scrollView.get());
        EXPECT_EQ(o.topLayoutConstraint->constant(), 200);
        ASSERT_TRUE(o.tapGestureRecognizer);
        EXPECT_FALSE(o.tapGestureRecognizer->isEnabled()) << "nothing is being edited yet";

        root->layoutIfNeeded();
        const std::vector<std::shared_ptr<ui::View>> stack{
            o.logoView,     o.directionLabel,       o.usernameField,     o.password,
            o.signInButton, o.forgotPasswordButton, o.activityIndicator, o.versionLabel,
            o.serverLabel,  o.chromecastAppIDLabel};
        EXPECT_EQ(o.logoView->frame().minY(), 200);
        // Starts at 1 because each view is measured against the one above it; the strict
        // comparison also rejects two views that merely touch.
        for (std::size_t i = 1; i < stack.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(stack[i]);
            EXPECT_EQ(stack[i]->superview().get(), o.containingView.get());
            EXPECT_GT(stack[i]->frame().minY(), stack[i - 1]->frame().maxY());
            EXPECT_EQ(stack[i]->frame().midX(), o.containingView->bounds().midX());
            // The activity indicator is centred and stacked like the rest, but its width is not
            // tied to the form.
            if (stack[i] != o.activityIndicator) {
                EXPECT_EQ(stack[i]->frame().width(), c.formWidth);
            }
        }
        EXPECT_EQ(o.usernameField->accessibilityIdentifier(), "email");
        EXPECT_EQ(o.password->accessibilityIdentifier(), "password");
        EXPECT_TRUE(o.password->isSecureTextEntry());
        EXPECT_EQ(o.signInButton->accessibilityIdentifier(), "signIn");
    }
}

}  // namespace
