// A pointer, a wheel and keys as a desktop gives them, delivered as a finger and a keyboard: through
// hit testing to recognizers, controls and scroll views, on the run loop's clock.
#include "ui/InputRouter.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "uitest/WindowTestSupport.h"

namespace {

using wintest::UiFixture;

// Builds one visible window with one bare controller for each test and settles it before the test
// body runs. Tests either add views to content() or give window_ another root controller; after
// that, root_ and content() are no longer what the window shows.
class InputRouterTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        root_ = ui::ViewController::create();
        window_ = ui::Window::create();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        runUntilIdle();
    }
    void TearDown() override {
        // The router is let go while the window still exists, and both are gone before the base
        // fixture tears down.
        input_.reset();
        window_.reset();
        UiFixture::TearDown();
    }
    std::shared_ptr<ui::View> content() { return root_->view(); }
    // A pointer pressed at `from`, moved to `to` in `steps` samples of `step` seconds, and released.
    void drag(gfx::Point from, gfx::Point to, int steps, double step) {
        // A fatal assertion returns from this helper only, so a refused press skips the moves and
        // the release while the calling test goes on to its own checks.
        ASSERT_TRUE(input_->pointerDown(from));
        for (int i = 1; i <= steps; ++i) {
            // Time passes before each sample, so the moves are evenly spaced and the release comes
            // at the same instant as the last move, with no pause to slow the finger down.
            advance(step);
            // Multiplying before dividing keeps the fraction: i / steps alone is integer division
            // and would be 0 until the last sample.
            input_->pointerMoved(
                {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        input_->pointerUp(to);
    }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> window_;
    // GoogleTest constructs a new fixture for each test, so a press left down in one test can't
    // carry over into the next.
    std::unique_ptr<ui::InputRouter> input_ = std::make_unique<ui::InputRouter>();
};

std::shared_ptr<ui::ScrollView> tallScrollView(const gfx::Rect& frame) {
    auto scroll = ui::View::create<ui::ScrollView>(frame);
    // The content is as wide as the frame and much taller than the frames used here, so there is
    // room to scroll vertically but not sideways.
    scroll->setContentSize({frame.width(), 3000});
    return scroll;
}

TEST_F(InputRouterTest, AQuickDragScrollsAndTheListDeceleratesAfterTheRelease) {
    auto scroll = tallScrollView({0, 0, 375, 667});
    content()->addSubview(scroll);
    // Samples fall at y = 460, 420, 380, 340 and 300, 40 points every 16 ms, so the finger is
    // still moving at about 2500 points a second when it lifts.
    drag({180, 500}, {180, 300}, 5, 0.016);
    const double released = scroll->contentOffset().y;
    // The finger travelled 200 points. Asking for more than half of that leaves open how far it
    // moves before the content starts to follow.
    EXPECT_GT(released, 100) << "the content followed the pointer";
    EXPECT_TRUE(scroll->isDecelerating());
    advance(0.1);
    EXPECT_GT(scroll->contentOffset().y, released + 20) << "moving on after the release";
    advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    // The resting offset is compared exactly, not within a tolerance: once the deceleration has
    // ended, another second must not move the content at all.
    const double rest = scroll->contentOffset().y;
    advance(1);
    EXPECT_EQ(scroll->contentOffset().y, rest);
}

TEST_F(InputRouterTest, HoldingThePointerStillIsALongPressAndAClickIsATap) {
    auto target = ui::View::create({50, 100, 200, 200});
    content()->addSubview(target);
    std::vector<ui::GestureRecognizerState> states;
    // The action records the recognizer's state each time it fires, so the vector holds the
    // reported states in order.
    auto press = ui::GestureRecognizer::create<ui::LongPressGestureRecognizer>(
        [&states](ui::GestureRecognizer& recognizer) { states.push_back(recognizer.state()); });
    ui::addGestureRecognizer(target, press);
    auto button = ui::Button::buttonWithType(ui::ButtonType::System);
    button->setFrame({50, 400, 200, 44});
    content()->addSubview(button);
    int taps = 0;
    button->addAction([&taps](const ui::ControlPtr&, const ui::Event*) { ++taps; },
                      ui::ControlEvents::TouchUpInside);

    ASSERT_TRUE(input_->pointerDown({150, 200}));
    advance(0.3);
    EXPECT_TRUE(states.empty()) << "not yet long enough";
    // The two waits bracket the long press: nothing at 0.3 s, begun by 0.6 s. The press delay has
    // to stay between them for this test to hold.
    advance(0.3);
    // Comparing the whole vector also shows that a finger at rest reports Began once, with nothing
    // before or after it.
    ASSERT_EQ(states, std::vector{ui::GestureRecognizerState::Began});
    input_->pointerUp({150, 200});
    EXPECT_EQ(states.back(), ui::GestureRecognizerState::Ended);

    // The button spans y 400 to 444, so press and release at 420 both fall inside it, as
    // TouchUpInside needs. The 0.05 s between them keeps this a click.
    ASSERT_TRUE(input_->pointerDown({150, 420}));
    advance(0.05);
    input_->pointerUp({150, 420});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(input_->pointerDown({150, 1000})) << "no window there";
}

TEST_F(InputRouterTest, TheFrontWindowTakesThePointer) {
    auto front = ui::Window::create();
    auto frontRoot = ui::ViewController::create();
    front->setRootViewController(frontRoot);
    // Any level above window_'s puts this window in front; 0.1 is enough. It is shown without
    // being made key, so the hit test can't be relying on the key window.
    front->setWindowLevel(ui::kWindowLevelNormal + 0.1);
    front->setHidden(false);
    gfx::Point local;
    EXPECT_EQ(ui::InputRouter::windowAt({10, 10}, &local), front);
    // A hidden window must drop out of the search although its level is still the higher one, and
    // the same point then falls through to window_.
    front->setHidden(true);
    EXPECT_EQ(ui::InputRouter::windowAt({10, 10}, &local), window_);
}

TEST_F(InputRouterTest, TheWheelScrollsTheScrollViewUnderThePointerWithinItsRange) {
    // The two views meet at y 300, so the pointer's y alone decides which one the wheel moves: 400
    // is in the lower, 100 in the upper.
    auto upper = tallScrollView({0, 0, 375, 300});
    auto lower = tallScrollView({0, 300, 375, 367});
    content()->addSubview(upper);
    content()->addSubview(lower);
    EXPECT_TRUE(input_->wheel({100, 400}, {0, -3}));
    // The signs are opposite: a wheel delta of -3 raises the offset by three steps, towards the
    // end of the content.
    EXPECT_EQ(lower->contentOffset().y, 3 * ui::InputRouter::kWheelStep);
    EXPECT_EQ(upper->contentOffset().y, 0);
    // The result says whether anything moved. A positive delta asks for an offset below 0, which
    // the range does not allow, so the answer is false.
    EXPECT_FALSE(input_->wheel({100, 100}, {0, 2})) << "already at the top";
    // Far more steps than the content has. The offset stops at the maximum, and the call still
    // returns true because the view moved part of the way.
    EXPECT_TRUE(input_->wheel({100, 400}, {0, -1000}));
    EXPECT_EQ(lower->contentOffset().y, lower->maximumContentOffset().y);
    EXPECT_FALSE(input_->wheel({100, 400}, {0, 0}));
}

TEST_F(InputRouterTest, KeysTypeIntoTheFieldTheClickMadeFirstResponder) {
    auto field = ui::View::create<ui::TextField>({20, 100, 300, 40});
    content()->addSubview(field);
    EXPECT_FALSE(input_->text("x")) << "no first responder yet";
    // The point lies inside the field's frame, x 20 to 320 and y 100 to 140. The click is what
    // gives the field the keys; the test never calls for focus itself.
    ASSERT_TRUE(input_->pointerDown({100, 120}));
    advance(0.05);
    input_->pointerUp({100, 120});
    ASSERT_TRUE(field->isFirstResponder());
    // The last two bytes are a single character in UTF-8, so this types three characters in four
    // bytes.
    EXPECT_TRUE(input_->text("ab\xC3\xA5"));
    EXPECT_EQ(field->text(), "ab\xC3\xA5");
    // Backspace must take a whole character: removing one byte would leave a stray \xC3 behind
    // "ab".
    EXPECT_TRUE(input_->key(ui::InputRouter::Key::Backspace));
    EXPECT_EQ(field->text(), "ab");
    int returns = 0;
    // Added after the typing and the Backspace, so the counter sees only what Return sends.
    field->addAction([&returns](const ui::ControlPtr&, const ui::Event*) { ++returns; },
                     ui::ControlEvents::EditingDidEndOnExit);
    EXPECT_TRUE(input_->key(ui::InputRouter::Key::Return));
    EXPECT_EQ(returns, 1);
}

// Escape goes back where the screen shows the way back: the stack pops its top screen where its bar
// shows the Back button, a tap could reach it and the back gesture may begin; not on a screen pushed
// with the bar hidden, nor where its Back is hidden, replaced or covered, nor at the root.
TEST_F(InputRouterTest, EscapeGoesBackOnlyWhereTheBarShowsBackAndTheBackGestureMayBegin) {
    using Change = std::function<void(ui::NavigationController&, ui::ViewController&)>;
    struct Case {
        const char* what;
        Change change;
        bool goesBack;
    };
    const Case cases[] = {
        {"Back on show", [](ui::NavigationController&, ui::ViewController&) {}, true},
        {"Back beside an item of the screen's own",
         [](ui::NavigationController&, ui::ViewController& top) {
             // With this flag set, the screen's own left item sits beside Back instead of taking
             // its place. The "Close" row below leaves it unset and so loses Back.
             top.navigationItem()->setLeftItemsSupplementBackButton(true);
             top.navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithTitle("Edit"));
         },
         true},
        {"the back gesture disabled",
         [](ui::NavigationController& navigation, ui::ViewController&) {
             // The bar still shows Back here; the disabled gesture alone is enough to stop Escape.
             navigation.interactivePopGestureRecognizer()->setEnabled(false);
         },
         false},
        {"a screen pushed with the bar hidden",
         [](ui::NavigationController& navigation, ui::ViewController&) {
             navigation.setNavigationBarHidden(true, false);
         },
         false},
        {"the bar hidden with an animation",
         [](ui::NavigationController& navigation, ui::ViewController&) {
             navigation.setNavigationBarHidden(true, true);
         },
         false},
        {"its Back hidden",
         [](ui::NavigationController&, ui::ViewController& top) {
             top.navigationItem()->setHidesBackButton(true);
         },
         false},
        {"its Back replaced by an item of the screen's own",
         [](ui::NavigationController&, ui::ViewController& top) {
             top.navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithTitle("Close"));
         },
         false},
        {"its Back under a view",
         [](ui::NavigationController& navigation, ui::ViewController&) {
             // Added last, so it lies over the top 120 points of the stack, bar included. Back is
             // still there, but a tap at it would land on this view.
             navigation.view()->addSubview(ui::View::create({0, 0, 375, 120}));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = ui::ViewController::create();
        // A new stack for each row keeps one row's hidden bar or disabled gesture from reaching
        // the next.
        auto navigation = ui::NavigationController::create(first);
        window_->setRootViewController(navigation);
        runUntilIdle();
        EXPECT_FALSE(input_->key(ui::InputRouter::Key::Escape)) << "nothing to go back to";
        auto top = ui::ViewController::create();
        navigation->pushViewController(top, false);
        runUntilIdle();
        c.change(*navigation, *top);
        // Lets the animated hiding of the bar finish and the changed bar items settle before the
        // key is pressed.
        advance(1);

        EXPECT_EQ(input_->key(ui::InputRouter::Key::Escape), c.goesBack);
        advance(1);
        // The key's answer and its effect are checked apart: the stack held two screens, so one is
        // left after a pop and two when Escape was refused.
        EXPECT_EQ(navigation->viewControllers().size(), c.goesBack ? 1u : 2u);
        EXPECT_EQ(navigation->topViewController(), c.goesBack ? first : top);
    }
}

// A presented screen that may have a cancel action of its own, and counts Escape's asks.
class CancellableScreen : public ui::ViewController {
  public:
    bool cancels = true;
    int escapes = 0;
    // The return value tells the router whether the key was used. The count goes up before the
    // decision, so a refused ask is counted too. Dismissing from here also closes the navigation
    // stack the screen may be the root of.
    bool performEscape() override {
        ++escapes;
        if (cancels) dismissViewControllerAnimated(true);
        return cancels;
    }
};

// Escape over a screen presented on a navigation stack never reaches the stack beneath it: a screen
// with a cancel action runs it (and goes), one without stays as it is; a presented stack of its own
// goes back first and asks its root screen only when it cannot.
TEST_F(InputRouterTest, EscapeOverAPresentedScreenCancelsItOrLeavesItButNeverGoesBackBeneathIt) {
    struct Case {
        const char* what;
        bool cancels;
        bool ownStack;
    } cases[] = {
        {"a screen with no navigation and no cancel action", false, false},
        {"a screen with no navigation and a cancel action", true, false},
        {"a stack of its own whose root screen has a cancel action", true, true},
        {"a stack of its own whose root screen has none", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto navigation = ui::NavigationController::create(ui::ViewController::create());
        // The second screen gives the stack beneath something to pop. Without it, an Escape that
        // leaked through would leave no trace in the size check below.
        navigation->pushViewController(ui::ViewController::create(), false);
        window_->setRootViewController(navigation);
        auto screen = ui::ViewController::create<CancellableScreen>();
        screen->cancels = c.cancels;
        auto ownStack = c.ownStack ? ui::NavigationController::create(screen) : nullptr;
        // The two pointers have different types, so both are converted to the common base pointer
        // for the conditional to compile.
        navigation->presentViewController(
            ownStack ? ui::ViewControllerPtr(ownStack) : ui::ViewControllerPtr(screen), false);
        runUntilIdle();
        if (ownStack) {
            // Puts a screen above the cancellable one, so the first Escape has somewhere to go
            // back to within the presented stack.
            ownStack->pushViewController(ui::ViewController::create(), false);
            runUntilIdle();
            EXPECT_TRUE(input_->key(ui::InputRouter::Key::Escape));
            advance(1);
            EXPECT_EQ(ownStack->viewControllers().size(), 1u) << "back within its own stack first";
            // Going back inside the stack must not consult its root screen; the ask comes only
            // with the next Escape.
            EXPECT_EQ(screen->escapes, 0);
        }

        // For a stack of its own this is the second Escape, for a bare screen the first. Either
        // way it is the first to reach performEscape, hence one ask in all four rows.
        EXPECT_EQ(input_->key(ui::InputRouter::Key::Escape), c.cancels);
        advance(1);
        EXPECT_EQ(screen->escapes, 1);
        EXPECT_EQ(navigation->presentedViewController() == nullptr, c.cancels);
        EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the stack beneath went back";
        // A screen that stayed is dismissed here, so the next row doesn't replace the root
        // controller while something is still presented on it.
        if (!c.cancels) navigation->dismissViewControllerAnimated(false);
        runUntilIdle();
    }
}

// Over a presented screen with no cancel action of its own, Escape is a tap on its Cancel: the
// platform's Cancel item where the screen's bar shows it, else a Cancel button on show in its view,
// each only where a tap could press it. Anything else named "Cancel" is no Cancel, a screen without
// one stays, and the stack beneath never hears the key; nor does a page that is not presented.
TEST_F(InputRouterTest, EscapeOverAPresentedScreenIsATapOnTheCancelItShows) {
    enum class Cancel { BarLeft, BarRight, Button, None, OnlyBeneath };
    struct Case {
        const char* what;
        Cancel cancel;
        // The item and button are null in rows that don't create them, so a change may use only
        // the one that its row's Cancel value makes.
        std::function<void(ui::ViewController&, ui::BarButtonItem*, ui::Button*)> change;
        bool closes;
    };
    const auto none = [](ui::ViewController&, ui::BarButtonItem*, ui::Button*) {};
    const Case cases[] = {
        {"the Cancel item on the left of its bar", Cancel::BarLeft, none, true},
        {"the Cancel item on the right of its bar", Cancel::BarRight, none, true},
        {"a disabled Cancel item", Cancel::BarRight,
         [](ui::ViewController&, ui::BarButtonItem* item, ui::Button*) { item->setEnabled(false); }, false},
        {"a Cancel item on a hidden bar", Cancel::BarLeft,
         [](ui::ViewController& screen, ui::BarButtonItem*, ui::Button*) {
             screen.navigationController()->setNavigationBarHidden(true, false);
         },
         false},
        {"a plain item titled Cancel", Cancel::BarLeft,
         [](ui::ViewController& screen, ui::BarButtonItem*, ui::Button*) {
             // Takes the place of the system Cancel item on the same side of the bar. The title
             // matches, but the kind of item is what counts.
             screen.navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithTitle("Cancel"));
         },
         false},
        {"a Cancel button", Cancel::Button, none, true},
        {"a disabled Cancel button", Cancel::Button,
         [](ui::ViewController&, ui::BarButtonItem*, ui::Button* button) { button->setEnabled(false); },
         false},
        {"a hidden Cancel button", Cancel::Button,
         [](ui::ViewController&, ui::BarButtonItem*, ui::Button* button) { button->setHidden(true); }, false},
        {"a Cancel button in a view that takes no touches", Cancel::Button,
         [](ui::ViewController& screen, ui::BarButtonItem*, ui::Button*) {
             // The button itself stays enabled and visible; it is its parent view that lets no
             // touch through.
             screen.view()->setUserInteractionEnabled(false);
         },
         false},
        {"a Cancel button under another view", Cancel::Button,
         [](ui::ViewController& screen, ui::BarButtonItem*, ui::Button*) {
             // Added after the button and as large as the screen's view, so it lies on top and a
             // tap at the button would reach it instead.
             screen.view()->addSubview(ui::View::create(screen.view()->bounds()));
         },
         false},
        {"a plain button titled Cancel", Cancel::Button,
         [](ui::ViewController&, ui::BarButtonItem*, ui::Button* button) {
             // The title is still "Cancel"; only the role changes, which shows that Escape goes by
             // the role and not by the text.
             button->setRole(ui::ButtonRole::Normal);
         },
         false},
        {"no Cancel", Cancel::None, none, false},
        {"no Cancel over a page that shows one", Cancel::OnlyBeneath, none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto navigation = ui::NavigationController::create(ui::ViewController::create());
        navigation->pushViewController(ui::ViewController::create(), false);
        window_->setRootViewController(navigation);
        auto screen = ui::ViewController::create();
        // The screen is always the root of its own stack, so it has a bar for the item rows and
        // nothing to go back to, which leaves Cancel as Escape's only way out.
        auto ownStack = ui::NavigationController::create(screen);
        navigation->presentViewController(ownStack, false);
        runUntilIdle();
        int cancels = 0;
        // The action is kept by items and buttons on screens that the navigation controller may
        // own, so a strong pointer here could form a cycle and keep the stack alive.
        auto cancel = [&cancels, weak = std::weak_ptr<ui::NavigationController>(navigation)] {
            ++cancels;
            if (auto presenter = weak.lock()) presenter->dismissViewControllerAnimated(true);
        };
        std::shared_ptr<ui::BarButtonItem> item;
        std::shared_ptr<ui::Button> button;
        if (c.cancel == Cancel::BarLeft || c.cancel == Cancel::BarRight) {
            item = ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::Cancel,
                                                           [cancel](const auto&) { cancel(); });
            if (c.cancel == Cancel::BarLeft)
                screen->navigationItem()->setLeftBarButtonItem(item);
            else
                screen->navigationItem()->setRightBarButtonItem(item);
        } else if (c.cancel == Cancel::Button) {
            button = ui::Button::buttonWithType(ui::ButtonType::System);
            button->setTitle("Cancel", ui::ControlState::Normal);
            button->setRole(ui::ButtonRole::Cancel);
            button->setFrame({20, 100, 90, 34});
            button->addAction([cancel](const ui::ControlPtr&, const ui::Event*) { cancel(); },
                              ui::ControlEvents::TouchUpInside);
            screen->view()->addSubview(button);
        } else if (c.cancel == Cancel::OnlyBeneath) {
            // The page beneath shows a Cancel item and a Cancel button: neither is the presented screen's.
            auto page = navigation->topViewController();
            page->navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithSystemItem(
                ui::BarButtonSystemItem::Cancel, [cancel](const auto&) { cancel(); }));
            auto pageButton = ui::Button::buttonWithType(ui::ButtonType::System);
            pageButton->setTitle("Cancel", ui::ControlState::Normal);
            pageButton->setRole(ui::ButtonRole::Cancel);
            pageButton->setFrame({20, 100, 90, 34});
            pageButton->addAction([cancel](const ui::ControlPtr&, const ui::Event*) { cancel(); },
                                  ui::ControlEvents::TouchUpInside);
            page->view()->addSubview(pageButton);
        }
        // Applied after the Cancel is in place, since several rows disable, cover or replace what
        // was just added.
        c.change(*screen, item.get(), button.get());
        runUntilIdle();

        EXPECT_EQ(input_->key(ui::InputRouter::Key::Escape), c.closes);
        advance(1);
        // Counting the action separately from the dismissal shows that the screen closed because
        // its Cancel was pressed, and pressed once, not because the router dismissed it.
        EXPECT_EQ(cancels, c.closes ? 1 : 0);
        EXPECT_EQ(navigation->presentedViewController() == nullptr, c.closes);
        EXPECT_EQ(ownStack->viewControllers().size(), 1u);
        EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the stack beneath went back";
        if (!c.closes) navigation->dismissViewControllerAnimated(false);
        runUntilIdle();
    }

    // A page that is not presented keeps its Cancel from the key.
    auto page = ui::ViewController::create();
    int cancels = 0;
    page->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::createWithSystemItem(
        ui::BarButtonSystemItem::Cancel, [&cancels](const auto&) { ++cancels; }));
    // The same kind of Cancel item that closes a presented screen, now on the window's root stack.
    // There is no Back either, so Escape finds nothing to do.
    window_->setRootViewController(ui::NavigationController::create(page));
    runUntilIdle();
    EXPECT_FALSE(input_->key(ui::InputRouter::Key::Escape));
    EXPECT_EQ(cancels, 0);
}

TEST_F(InputRouterTest, ChangesCountForTheScreenAndAnAnimationKeepsCountingUntilItEnds) {
    auto view = ui::View::create({0, 0, 100, 100});
    auto count = ui::screenChangeCount();
    // The order matters: the view joins the tree first, so the changes that follow are made to
    // something in the window, and it leaves last. From the third step on it is hidden, and its
    // changes must count all the same.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { content()->addSubview(view); },
             [&] { view->setAlpha(0.5); },
             [&] { view->setHidden(true); },
             [&] { view->setBackgroundColor(gfx::Color::white()); },
             [&] { view->layer()->setCornerRadius(4); },
             [&] { view->layer()->setContents(gfx::Image::withColor(gfx::Color::white())); },
             [&] { view->setNeedsDisplay(); },
             [&] { view->removeFromSuperview(); },
         }) {
        change();
        // Only a difference is asked for, since one change may raise the count more than once.
        EXPECT_NE(ui::screenChangeCount(), count);
        count = ui::screenChangeCount();
    }
    content()->addSubview(view);
    // The loop left the view hidden and at alpha 0.5. It has to show again to be drawn, and the
    // 0.5 gives the animation below a distance to run.
    view->setHidden(false);
    // Layout still pending from adding the view is done now, so it can't be counted during the
    // drawing below.
    window_->layoutIfNeeded();
    count = ui::screenChangeCount();
    // Drawing must not count as a change by itself, or a caller that redraws whenever the count
    // differs would never come to rest.
    ui::renderScreen(1);
    EXPECT_EQ(ui::screenChangeCount(), count) << "drawing a still tree changes nothing";
    ui::View::animate(1.0, [&] { view->setAlpha(1); });
    advance(0.5);
    // Read again after the clock has moved, so the difference below can come only from drawing
    // while the animation runs.
    count = ui::screenChangeCount();
    ui::renderScreen(1);
    EXPECT_NE(ui::screenChangeCount(), count) << "half way: the next picture differs";
    // 1.5 s have now passed since a 1 s animation began. The count is read after that, so whatever
    // its ending added is not mistaken for a change made by drawing.
    advance(1);
    count = ui::screenChangeCount();
    ui::renderScreen(1);
    EXPECT_EQ(ui::screenChangeCount(), count) << "ended: still again";
}

}  // namespace
