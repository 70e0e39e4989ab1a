// Overlays closed by a touch outside them, and by the keyboard's Escape as that touch would: after an
// alert, before going back, the one drawn in front first.
#include "ui/OutsideTapGestureRecognizer.h"

#include <gtest/gtest.h>

#include "ui/AlertController.h"
#include "ui/InputRouter.h"
#include "ui/NavigationController.h"
#include "uitest/WindowTestSupport.h"

namespace {

using wintest::UiFixture;
using Key = ui::InputRouter::Key;

// Answers the recognizer's questions as a popover would: no touch on the panel, and begin or not.
class PanelDelegate : public ui::GestureRecognizerDelegate {
  public:
    std::weak_ptr<ui::View> inside;
    bool mayBegin = true;
    bool shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) override {
        auto panel = inside.lock();
        return !panel || !panel->pointInside(touch.locationInView(panel), nullptr);
    }
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return mayBegin; }
};

struct Overlay {
    std::shared_ptr<ui::View> view;
    std::shared_ptr<ui::OutsideTapGestureRecognizer> outside;
    std::shared_ptr<PanelDelegate> delegate = std::make_shared<PanelDelegate>();
};

// A navigation stack two screens deep (Escape would go back) whose top screen's page takes the overlays.
class OutsideTapTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = ui::Window::create();
        navigation = ui::NavigationController::create(ui::ViewController::create());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        top = ui::ViewController::create();
        navigation->pushViewController(top, false);
        runUntilIdle();
    }
    void TearDown() override {
        input.reset();
        UiFixture::TearDown();
    }

    // A panel over `page`, closed by a tap on the page outside it (a popover's way), or, as `backdrop`,
    // a view covering the page that takes the touches outside its panel itself (an overlay's way).
    // Closing takes the overlay off the page and writes its name.
    Overlay addOverlay(const std::shared_ptr<ui::View>& page, const std::string& name,
                       bool backdrop = false) {
        Overlay overlay;
        overlay.view = ui::View::create(backdrop ? page->bounds() : gfx::Rect{100, 100, 200, 200});
        page->addSubview(overlay.view);
        overlay.outside = ui::GestureRecognizer::create<ui::OutsideTapGestureRecognizer>(
            [this, name, weak = std::weak_ptr<ui::View>(overlay.view)](ui::GestureRecognizer& outside) {
                closed.push_back(name);
                if (auto view = weak.lock()) view->removeFromSuperview();
                if (auto on = outside.view()) ui::removeGestureRecognizer(on, outside.shared_from_this());
            });
        overlay.outside->setDelegate(overlay.delegate);
        delegates.push_back(overlay.delegate);
        if (backdrop) {
            ui::addGestureRecognizer(overlay.view, overlay.outside);
        } else {
            overlay.delegate->inside = overlay.view;
            overlay.outside->setOverlayView(overlay.view);
            ui::addGestureRecognizer(page, overlay.outside);
        }
        return overlay;
    }
    bool press(Key key) {
        bool taken = input->key(key);
        runUntilIdle();
        return taken;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::ViewController> top;
    std::vector<std::string> closed;
    std::vector<std::shared_ptr<PanelDelegate>> delegates;  // a recognizer holds its delegate weakly
    std::unique_ptr<ui::InputRouter> input = std::make_unique<ui::InputRouter>();
};

// Escape answers an alert first, then closes the overlays drawn in front first (in drawing order, not
// the order of the views their recognizers sit on), passing by those that are not on show or that no
// touch could reach, and goes back once none is left.
TEST_F(OutsideTapTest, EscapeCancelsTheAlertThenClosesTheOverlaysFrontFirstThenGoesBack) {
    auto page = top->view();
    addOverlay(page, "backdrop", true);
    addOverlay(page, "popover");
    addOverlay(page, "hidden").view->setHidden(true);
    addOverlay(page, "transparent").view->setAlpha(0);
    addOverlay(page, "disabled").outside->setEnabled(false);
    auto untouchable = ui::View::create(page->bounds());
    untouchable->setUserInteractionEnabled(false);
    page->addSubview(untouchable);
    addOverlay(untouchable, "untouchable");
    auto alert = ui::AlertController::create("Title", "Message", ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::create("Cancel", ui::AlertActionStyle::Cancel,
                                             [this](const auto&) { closed.push_back("alert"); }));
    top->presentViewController(alert, false);
    runUntilIdle();

    for (const char* next : {"alert", "popover", "backdrop"}) {
        EXPECT_TRUE(press(Key::Escape));
        EXPECT_EQ(closed.back(), next);
        EXPECT_EQ(navigation->viewControllers().size(), 2u);
    }
    EXPECT_TRUE(press(Key::Escape));
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "back, with no overlay left on show";
    EXPECT_EQ(closed, (std::vector<std::string>{"alert", "popover", "backdrop"}));
}

// An overlay under a presented screen is out of Escape's reach, as of a touch; one whose delegate will
// not let it begin stays open, and the screen beneath it does not go back either.
TEST_F(OutsideTapTest, AnOverlayBeneathAPresentedScreenOrOneThatRefusesStaysOpen) {
    auto overlay = addOverlay(top->view(), "popover");
    auto presented = ui::NavigationController::create(ui::ViewController::create());
    top->presentViewController(presented, false);
    runUntilIdle();
    presented->pushViewController(ui::ViewController::create(), false);
    runUntilIdle();
    EXPECT_TRUE(press(Key::Escape));
    advance(1);
    EXPECT_EQ(presented->viewControllers().size(), 1u) << "the presented screen went back";
    EXPECT_TRUE(closed.empty());

    top->dismissViewControllerAnimated(false);
    runUntilIdle();
    overlay.delegate->mayBegin = false;
    EXPECT_FALSE(press(Key::Escape));
    advance(1);
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    overlay.delegate->mayBegin = true;
    EXPECT_TRUE(press(Key::Escape));
    EXPECT_EQ(closed, std::vector<std::string>{"popover"});
}

// A popover's tap outside closes at the end of a tap, and a drag outside is no tap; an overlay that
// closes on touch down closes as the touch begins and lets the touch go on: the page's own pan still
// runs. Neither closes for a touch on what it keeps (the delegate's inside).
TEST_F(OutsideTapTest, ATapOutsideClosesAtItsEndOrOnTouchDownWithoutStoppingTheTouch) {
    auto page = top->view();
    int pans = 0;
    ui::addGestureRecognizer(
        page, ui::GestureRecognizer::create<ui::PanGestureRecognizer>([&pans](ui::GestureRecognizer& pan) {
            if (pan.state() == ui::GestureRecognizerState::Began) ++pans;
        }));
    auto drag = [this](gfx::Point from) {
        ASSERT_TRUE(input->pointerDown(from));
        for (int i = 1; i <= 5; ++i) {
            advance(0.02);
            input->pointerMoved({from.x, from.y - 20 * i});
        }
        input->pointerUp({from.x, from.y - 100});
    };
    addOverlay(page, "popover");
    ASSERT_TRUE(input->pointerDown({150, 150}));
    input->pointerUp({150, 150});
    drag({50, 500});
    EXPECT_EQ(pans, 1);
    ASSERT_TRUE(input->pointerDown({50, 500}));
    EXPECT_TRUE(closed.empty()) << "neither inside, nor a drag, nor at the touch";
    advance(0.05);
    input->pointerUp({50, 500});
    EXPECT_EQ(closed, std::vector<std::string>{"popover"});

    auto backdrop = addOverlay(page, "backdrop", true);
    backdrop.outside->setRecognizesOnTouchDown(true);
    auto results = ui::View::create({0, 300, 200, 100});
    backdrop.view->addSubview(results);
    backdrop.delegate->inside = results;
    ASSERT_TRUE(input->pointerDown({50, 350}));
    input->pointerUp({50, 350});
    EXPECT_EQ(closed.size(), 1u) << "a touch on the results keeps it";
    ASSERT_TRUE(input->pointerDown({50, 500}));
    EXPECT_EQ(closed.back(), "backdrop") << "at the touch";
    input->cancelPointer();
    addOverlay(page, "backdrop again", true).outside->setRecognizesOnTouchDown(true);
    drag({50, 500});
    EXPECT_EQ(closed.back(), "backdrop again");
    EXPECT_EQ(pans, 2) << "the touch went on to the page's pan";
}

}  // namespace
