// The pop-up presentation as a presenter sets it up: the box's frame, centred or lifted above the
// keyboard for both keyboard notifications on both idioms, the backdrop tap (and Escape in a window)
// reaching the dismiss delegate, and the navigation controller following the preferred size of the
// screen on top.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Views/PopUpPresentationController.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "foundation/NotificationCenter.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Transitioning.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using Idiom = fnd::UserInterfaceIdiom;

// A presenting screen that keeps its transitioning delegate and counts backdrop taps.
class Presenter : public ui::ViewController, public PopUpPresentationControllerDismissDelegate {
  public:
    std::shared_ptr<SimpleTransitioningDelegate> popupSimpleTransitioningDelegate;
    int dismissTaps = 0;
    void popUpPresentationControllerDismissButtonPressed(PopUpPresentationController&) override {
        ++dismissTaps;
    }
};

class PopUpPresentationTest : public wintest::UiFixture {
  protected:
    void SetUp() override {
        wintest::UiFixture::SetUp();
        ui::Keyboard::shared().resetForTesting();
    }
    void TearDown() override {
        popUp.reset();
        navigation.reset();
        root.reset();
        presenter.reset();
        window.reset();
        ui::Keyboard::shared().resetForTesting();
        wintest::UiFixture::TearDown();
    }
    void start(Idiom idiom) {
        fnd::Device::current().setUserInterfaceIdiom(idiom);
        auto screen = fnd::Device::current().mainScreenBounds();
        window = ui::Window::create(gfx::Rect{screen.x, screen.y, screen.width, screen.height});
        presenter = ui::ViewController::create<Presenter>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
    }
    // The presenter's steps on a pad.
    // `preferred` is the box's size: the root screen asks for one point less in width, which the pop-up
    // adds when its navigation controller shows the screen.
    void presentPopUp(gfx::Size preferred, ObscuringEffect effect = ObscuringEffect::Dim) {
        presenter->popupSimpleTransitioningDelegate = std::make_shared<SimpleTransitioningDelegate>();
        root = ui::ViewController::create();
        root->setPreferredContentSize({preferred.width - 1, preferred.height});
        navigation = ui::NavigationController::create(root);
        navigation->setTransitioningDelegate(presenter->popupSimpleTransitioningDelegate);
        popUp = PopUpPresentationController::create(navigation, presenter, effect);
        navigation->setDelegate(popUp);
        presenter->popupSimpleTransitioningDelegate->setPresentationController(popUp);
        popUp->setDismissDelegate(presenter);
        presenter->presentViewController(navigation, true);
        advance(ui::kModalTransitionDuration);
        popUp->containerView()->layoutIfNeeded();
    }
    gfx::Rect boxFrame() const { return navigation->view()->frame(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<PopUpPresentationController> popUp;
};

TEST_F(PopUpPresentationTest, ThePresentersStepsShowACentredClippedBoxOverAFadedInBackdrop) {
    start(Idiom::Pad);
    presentPopUp({375, 240});
    EXPECT_EQ(navigation->presentationController(), popUp);
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    EXPECT_TRUE(navigation->view()->clipsToBounds());
    EXPECT_EQ(presenter->view()->superview(), window);  // the presenter stays beneath
    // 768 x 1024: (196.5, 392) rounded outwards.
    EXPECT_EQ(boxFrame(), (gfx::Rect{196, 392, 376, 240}));
    auto backdrop = popUp->obscuringView();
    EXPECT_EQ(backdrop->superview(), popUp->containerView());
    EXPECT_EQ(backdrop->frame(), popUp->containerView()->bounds());
    EXPECT_EQ(backdrop->alpha(), 1.0);
    EXPECT_EQ(backdrop->backgroundColor(), gfx::Color::fromWhite(0, 0.5));

    presenter->dismissViewControllerAnimated(true);
    EXPECT_EQ(backdrop->alpha(), 0.0);
    advance(ui::kModalTransitionDuration);
    EXPECT_EQ(popUp->containerView(), nullptr);

    EXPECT_EQ(
        PopUpPresentationController::makeObscuringViewWithObscuringEffect(ObscuringEffect::Blur)->className(),
        "VisualEffectView");
    EXPECT_EQ(
        PopUpPresentationController::makeObscuringViewWithObscuringEffect(static_cast<ObscuringEffect>(7))
            ->className(),
        "View");
}

struct KeyboardCase {
    const char* name;
    Idiom idiom;
    gfx::Size preferred;
    gfx::Rect centred;
    gfx::Rect aboveKeyboard;
};

TEST_F(PopUpPresentationTest, TheBoxRisesAboveTheKeyboardAndComesBackWhenItHides) {
    // Keyboard tops: 760 on a pad (portrait), 451 on a phone.
    const std::vector<KeyboardCase> cases = {
        {"pad, covered", Idiom::Pad, {375, 549}, {196, 237, 376, 550}, {196.5, 191, 375, 549}},
        {"pad, clear of the keyboard", Idiom::Pad, {375, 240}, {196, 392, 376, 240}, {196, 392, 376, 240}},
        {"pad, too tall: the top margin wins",
         Idiom::Pad,
         {375, 900},
         {196, 62, 376, 900},
         {196.5, 20, 375, 900}},
        {"phone, covered", Idiom::Phone, {300, 300}, {37, 183, 301, 301}, {37.5, 131, 300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.idiom);
        presentPopUp(c.preferred);
        EXPECT_EQ(boxFrame(), c.centred);

        ui::Keyboard::shared().show();  // will-show with the keyboard's end frame
        EXPECT_EQ(popUp->keyboardFrame(), ui::Keyboard::shownFrame());
        advance(ui::Keyboard::kAnimationDuration);
        EXPECT_EQ(boxFrame(), c.aboveKeyboard);
        // A layout pass of the container keeps it there.
        popUp->containerView()->setNeedsLayout();
        popUp->containerView()->layoutIfNeeded();
        EXPECT_EQ(boxFrame(), c.aboveKeyboard);

        ui::Keyboard::shared().hide();  // will-hide
        EXPECT_FALSE(popUp->keyboardFrame().has_value());
        advance(ui::Keyboard::kAnimationDuration);
        EXPECT_EQ(boxFrame(), c.centred);

        presenter->dismissViewControllerAnimated(false);
        runUntilIdle();
        ui::Keyboard::shared().resetForTesting();
    }
}

TEST_F(PopUpPresentationTest, KeyboardNotificationsWithoutTheirValuesMoveNothing) {
    start(Idiom::Pad);
    presentPopUp({375, 549});
    auto& center = fnd::NotificationCenter::defaultCenter();
    fnd::Dictionary partial;
    partial.set(ui::kKeyboardFrameEndUserInfoKey, ui::valueWithRect({0, 760, 768, 264}));
    partial.set(ui::kKeyboardAnimationDurationUserInfoKey, 0.25);  // no curve
    center.post(ui::kKeyboardWillShowNotification, {}, partial);
    advance(1);
    EXPECT_FALSE(popUp->keyboardFrame().has_value());
    EXPECT_EQ(boxFrame(), (gfx::Rect{196, 237, 376, 550}));

    // A curve that is no whole curve number is refused, never turned into an integer.
    for (double curve : {std::nan(""), 1e300, -3.0, 7.5}) {
        auto info = ui::Keyboard::userInfo({0, 1024, 768, 264}, {0, 760, 768, 264});
        info.set(ui::kKeyboardAnimationCurveUserInfoKey, curve);
        center.post(ui::kKeyboardWillShowNotification, {}, info);
        EXPECT_FALSE(popUp->keyboardFrame().has_value()) << curve;
    }

    ui::Keyboard::shared().show();
    ASSERT_TRUE(popUp->keyboardFrame().has_value());
    center.post(ui::kKeyboardWillHideNotification, {}, {});  // no user info: the frame is still forgotten
    EXPECT_FALSE(popUp->keyboardFrame().has_value());
}

TEST_F(PopUpPresentationTest, ABackdropTapReachesTheDelegateOncePerTapAndNeverDismissesByItself) {
    start(Idiom::Pad);
    presentPopUp({375, 240});
    ui::Driver driver;
    ASSERT_TRUE(driver.tapAt(window, {10, 10})) << driver.lastError();
    EXPECT_EQ(presenter->dismissTaps, 1);
    ASSERT_TRUE(driver.tapAt(window, {700, 1000}));
    EXPECT_EQ(presenter->dismissTaps, 2);
    // A tap inside the box is the box's own.
    ASSERT_TRUE(driver.tapAt(window, {384, 512}));
    EXPECT_EQ(presenter->dismissTaps, 2);
    EXPECT_EQ(presenter->presentedViewController(), navigation);

    popUp->setDismissDelegate(nullptr);
    ASSERT_TRUE(driver.tapAt(window, {10, 10}));
    EXPECT_EQ(presenter->dismissTaps, 2);
    EXPECT_EQ(presenter->presentedViewController(), navigation);
}

// How a pop-up ends after a tap on its backdrop or Escape.
struct PopUpEnd {
    int dismissTaps = 0;
    std::size_t screens = 0;
    bool presented = false;
    bool operator==(const PopUpEnd&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PopUpEnd& end) {
    return out << end.dismissTaps << " delegate calls, " << end.screens << " screens, "
               << (end.presented ? "still presented" : "gone");
}

// Escape in a window is a tap on the backdrop: the dismiss delegate hears it once, and the pop-up does
// not go back among its screens. Where a tap would reach no delegate, or no tap could reach the
// backdrop (faded out by the dismissal), Escape asks nothing and goes on to the pop-up's own screens.
TEST_F(PopUpPresentationTest, EscapeIsATapOnTheBackdropWhileOneWouldReachTheDelegate) {
    start(Idiom::Pad);
    ui::Driver driver;
    ui::InputRouter input;
    auto present = [&](std::size_t screens) {
        presentPopUp({375, 240});
        for (std::size_t i = 1; i < screens; ++i) {
            // Of the pop-up's size, so that its bar's Back shows.
            auto pushed = ui::ViewController::create();
            pushed->setPreferredContentSize(root->preferredContentSize());
            navigation->pushViewController(pushed, false);
        }
        advance(1);
        presenter->dismissTaps = 0;
    };
    for (std::size_t screens : {1u, 2u}) {
        SCOPED_TRACE(screens);
        std::map<bool, PopUpEnd> ends;  // by whether Escape stood for the tap
        for (bool escape : {false, true}) {
            present(screens);
            if (escape)
                EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
            else
                ASSERT_TRUE(driver.tapAt(window, {10, 10})) << driver.lastError();
            advance(1);
            ends[escape] = {presenter->dismissTaps, navigation->viewControllers().size(),
                            presenter->presentedViewController() == navigation};
            presenter->dismissViewControllerAnimated(false);
            advance(1);
        }
        EXPECT_EQ(ends[true], ends[false]);
        EXPECT_EQ(ends[true], (PopUpEnd{1, screens, true}));
    }

    // No delegate: the tap closes nothing, and Escape goes back within the pop-up, then does nothing.
    present(2);
    popUp->setDismissDelegate(nullptr);
    EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(input.key(ui::InputRouter::Key::Escape));
    EXPECT_EQ(presenter->presentedViewController(), navigation);

    // Going: the backdrop has faded out, and a second Escape asks the delegate nothing.
    popUp->setDismissDelegate(presenter);
    presenter->dismissViewControllerAnimated(true);
    input.key(ui::InputRouter::Key::Escape);
    EXPECT_EQ(presenter->dismissTaps, 0);
    advance(ui::kModalTransitionDuration);
    EXPECT_FALSE(presenter->presentedViewController());
}

TEST_F(PopUpPresentationTest, ATapOnTheBlurredBackdropReachesTheDelegateToo) {
    // The sign-in screen's forgot-password pop-up blurs the screen behind it.
    start(Idiom::Pad);
    presentPopUp({375, 240}, ObscuringEffect::Blur);
    auto backdrop = popUp->obscuringView();
    EXPECT_EQ(backdrop->className(), "VisualEffectView");
    EXPECT_EQ(backdrop->frame(), popUp->containerView()->bounds());
    EXPECT_EQ(backdrop->alpha(), 1.0);
    ui::Driver driver;
    ASSERT_TRUE(driver.tapAt(window, {10, 10})) << driver.lastError();
    EXPECT_EQ(presenter->dismissTaps, 1);
    ASSERT_TRUE(driver.tapAt(window, {384, 512}));
    EXPECT_EQ(presenter->dismissTaps, 1);
    EXPECT_EQ(presenter->presentedViewController(), navigation);
}

TEST_F(PopUpPresentationTest, TheNavigationControllerFollowsThePreferredSizeOfTheScreenOnTop) {
    start(Idiom::Pad);
    presentPopUp({375, 240});
    auto tall = ui::ViewController::create();
    tall->setPreferredContentSize({375, 549});
    navigation->pushViewController(tall, true);
    EXPECT_EQ(navigation->preferredContentSize(), (gfx::Size{376, 549}));
    EXPECT_EQ(boxFrame(), (gfx::Rect{196, 237, 376, 550}));  // at once, not animated
    advance(1);

    navigation->popViewControllerAnimated(true);
    EXPECT_EQ(navigation->preferredContentSize(), (gfx::Size{375, 240}));  // the root screen's, plus one
    advance(1);
}

TEST_F(PopUpPresentationTest, TheRootScreenSizesTheBoxWithoutHelpAndResizesItLater) {
    // No presenter step tells the pop-up about the root: its first appearance does, so the box is never
    // the 0 x 0 of a navigation controller that has not heard of its screen.
    start(Idiom::Pad);
    presentPopUp({375, 240});
    EXPECT_EQ(navigation->preferredContentSize(), (gfx::Size{375, 240}));
    EXPECT_EQ(boxFrame(), (gfx::Rect{196, 392, 376, 240}));

    // A screen that settles its size after it has loaded moves the box at once.
    root->setPreferredContentSize({399, 300});
    EXPECT_EQ(navigation->preferredContentSize(), (gfx::Size{400, 300}));
    EXPECT_EQ(boxFrame(), (gfx::Rect{184, 362, 400, 300}));
}

TEST_F(PopUpPresentationTest, AReleasedPopUpHearsNoMoreKeyboardNotifications) {
    start(Idiom::Pad);
    auto screen = ui::ViewController::create();
    std::weak_ptr<PopUpPresentationController> weak;
    {
        auto made = PopUpPresentationController::create(screen, presenter, ObscuringEffect::Blur);
        weak = made;
        // Without a container the box is centred on a 0 x 0 area.
        screen->setPreferredContentSize({375, 240});
        EXPECT_EQ(made->frameOfPresentedViewInContainerView(), (gfx::Rect{-188, -120, 376, 240}));
    }
    EXPECT_TRUE(weak.expired());
    ui::Keyboard::shared().show();
    advance(1);
}

}  // namespace
