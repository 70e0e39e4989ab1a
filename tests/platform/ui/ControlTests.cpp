/*
 * Exercises controls and image views through their public calls and checks what they send, show
 * and draw. Most tests follow one pattern: set up a control, drive it with touches, state changes
 * or clock steps, then compare a journal of callbacks with the expected order. Journals grow until
 * cleared, so a test with several stages clears its journal between them. Touches reach a control
 * either through the shared application and the fixture's window, or directly by calls on the
 * control. The application, the main run loop and the nib registry are shared, so tests end their
 * touches and reset the registry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Event.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "ui/Slider.h"
#include "uitest/ControlTestSupport.h"

namespace {

using ctltest::Journal;
using ui::ControlEvents;
using ui::ControlState;

// Gives these tests their own suite name; the window and the manual clock used below come from the
// base fixture.
class ControlTest : public ctltest::ControlFixture {};

// A control with one application state bit, as a themed field keeps its "errored" bit.
class ErroredControl : public ui::Control {
  public:
    // The value lies well above the built-in bits checked below (1, 2 and 4), so combining them
    // cannot make one flag look like another.
    static constexpr auto kErrored = static_cast<ControlState>(0x10000);
    bool errored = false;
    // Computed afresh on each call from the base flags and the field, so setting `errored` shows
    // in the state at once without any notification.
    ControlState state() const override {
        return Control::state() | (errored ? kErrored : ControlState::Normal);
    }
};

// Receiver whose handlers have three shapes: no sender, a sender of a specific class, and a plain
// control. All of them write to one journal, so the order between handlers can be checked as well
// as the calls themselves.
class Target {
  public:
    Journal journal;
    void tapped() { journal.push_back("tapped"); }
    // The sender arrives null when the sending control is not a slider, so it has to be tested
    // before use. `std::to_string` prints a double with six decimals, hence entries such as
    // "slider 50.000000".
    void changed(const std::shared_ptr<ui::Slider>& sender) {
        journal.push_back(sender ? "slider " + std::to_string(sender->value()) : "not a slider");
    }
    void any(const std::shared_ptr<ui::Control>& sender) { journal.push_back("any"); }
};

TEST_F(ControlTest, StateBitsCombineTheFlagsAndApplicationBits) {
    struct Case {
        bool highlighted, enabled, selected, errored;
        unsigned expected;
    };
    // Highlighted adds 1, disabled adds 2 and selected adds 4. The second column is `enabled`, so
    // false is what sets the bit: {true, false, true, true} gives 1 + 2 + 4 + 0x10000 = 0x10007.
    const Case cases[] = {
        {false, true, false, false, 0},     {true, true, false, false, 1},
        {false, false, false, false, 2},    {false, true, true, false, 4},
        {true, false, true, false, 7},      {false, true, false, true, 0x10000},
        {true, false, true, true, 0x10007},
    };
    for (const auto& c : cases) {
        // A new control for each row, so no flag carries over from the row before.
        auto control = ui::View::create<ErroredControl>();
        control->setHighlighted(c.highlighted);
        control->setEnabled(c.enabled);
        control->setSelected(c.selected);
        control->errored = c.errored;
        EXPECT_EQ(static_cast<unsigned>(control->state()), c.expected);
    }
    auto control = ui::View::create<ErroredControl>();
    control->setEnabled(false);
    control->setSelected(true);
    control->errored = true;
    // The built-in bits are printed by name, while the application bit has no name and appears as
    // its hexadecimal value.
    EXPECT_EQ(control->description(), "Control frame={{0, 0}, {0, 0}} disabled selected 0x10000");
}

TEST_F(ControlTest, TargetsAreWeakMergedAndRemovable) {
    auto control = ui::View::create<ui::Control>();
    auto target = std::make_shared<Target>();
    control->addTarget(target, &Target::tapped, ControlEvents::TouchUpInside);
    control->addTarget(target, &Target::tapped, ControlEvents::ValueChanged);  // same pair: events merge
    control->addTarget(target, &Target::any, ControlEvents::TouchUpInside);
    control->addTarget(target, &Target::changed, ControlEvents::TouchUpInside);  // sender is no slider
    // Four registrations leave three actions, because the second `tapped` only widened the event
    // mask of the first.
    EXPECT_EQ(control->actionCount(), 3u);
    EXPECT_EQ(control->allControlEvents(), ControlEvents::TouchUpInside | ControlEvents::ValueChanged);

    // Both events go out in a single send. `tapped` matches both of them and must still run once.
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside | ControlEvents::ValueChanged);
    EXPECT_EQ(target->journal, (Journal{"tapped", "any", "not a slider"}));  // each action once, in order

    // Only the TouchUpInside part of the merged registration goes; `tapped` stays registered for
    // ValueChanged. That is why it comes last below: the first send reaches the other two handlers
    // and the second send reaches `tapped`.
    control->removeTarget(target.get(), &Target::tapped, ControlEvents::TouchUpInside);
    target->journal.clear();
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    control->sendActionsForControlEvents(ControlEvents::ValueChanged);
    EXPECT_EQ(target->journal, (Journal{"any", "not a slider", "tapped"}));

    // Without a method and events, the call drops whatever is registered for this target.
    control->removeTarget(target.get());
    EXPECT_EQ(control->actionCount(), 0u);

    // A target that is gone is not called, and does not keep anything alive.
    control->addTarget(target, &Target::tapped, ControlEvents::TouchUpInside);
    std::weak_ptr<Target> weak = target;
    // This releases the last strong reference, so the expiry check would fail if the control held
    // one of its own. The send that follows has no expectation: it passes by not calling into the
    // destroyed object.
    target.reset();
    EXPECT_TRUE(weak.expired());
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
}

TEST_F(ControlTest, WeakTargetActionsAndAlertActionsRunOnlyWhileTheTargetLives) {
    auto control = ui::View::create<ui::Control>();
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> weak = target;
    control->addAction(weak, &Target::tapped, ControlEvents::TouchUpInside);
    // The closure takes the target as its `self` argument instead of capturing it. Capturing a
    // shared pointer here would keep the target alive and defeat the expiry check below.
    control->addAction(
        weak,
        [](const std::shared_ptr<Target>& self, const ui::ControlPtr&, const ui::Event*) {
            self->journal.push_back("closure");
        },
        ControlEvents::TouchUpInside);
    auto alertAction =
        ui::AlertAction::create("OK", ui::AlertActionStyle::Default, weak,
                                [](Target& self, const auto&) { self.journal.push_back("ok"); });
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    // The handler is called directly, with no alert on screen, and gets the action itself as its
    // argument.
    alertAction->handler()(alertAction);
    EXPECT_EQ(target->journal, (Journal{"tapped", "closure", "ok"}));

    control->removeTarget(target.get());  // the target is the owner of its closures
    EXPECT_EQ(control->actionCount(), 0u);
    // The removal above emptied the control, so an action is registered again; otherwise the send
    // after the target's death would have nothing to skip.
    control->addAction(weak, &Target::tapped, ControlEvents::TouchUpInside);
    target.reset();
    EXPECT_TRUE(weak.expired()) << "neither the control nor the alert action keeps the target alive";
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    alertAction->handler()(alertAction);
}

TEST_F(ControlTest, AnActionRemovedBySendingIsNotRun) {
    auto control = ui::View::create<ui::Control>();
    Journal journal;
    // Only the address matters: it serves as the identity under which the second action is
    // registered and later removed.
    int owner = 0;
    control->addAction(
        [&](const ui::ControlPtr& sender, const ui::Event*) {
            journal.push_back("first");
            // Runs in the middle of a send and removes an action that matches the same event but
            // has not run yet. The send must therefore notice removals made while it is under way.
            // The first action has no such owner and stays registered.
            sender->removeTarget(&owner);
        },
        ControlEvents::TouchUpInside);
    control->addAction([&](const ui::ControlPtr&, const ui::Event*) { journal.push_back("second"); },
                       ControlEvents::TouchUpInside, &owner);
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    EXPECT_EQ(journal, (Journal{"first"}));
}

TEST_F(ControlTest, TouchesThroughTheWindowTrackHighlightAndSendEvents) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame({100, 100, 80, 40});
    window()->addSubview(button);
    Journal journal;
    // Builds an action that records its name and whether the button was highlighted at the moment
    // of the call. `name` is copied into the inner closure because the parameter is gone once
    // `note` returns; the journal is captured by reference and outlives the sends.
    auto note = [&](const char* name) {
        return [&journal, name](const ui::ControlPtr& sender, const ui::Event*) {
            journal.push_back(std::string(name) + (sender->isHighlighted() ? " highlighted" : ""));
        };
    };
    button->addAction(note("down"), ControlEvents::TouchDown);
    button->addAction(note("exit"), ControlEvents::TouchDragExit);
    button->addAction(note("enter"), ControlEvents::TouchDragEnter);
    button->addAction(note("upInside"), ControlEvents::TouchUpInside);
    button->addAction(note("upOutside"), ControlEvents::TouchUpOutside);

    auto& app = ui::Application::shared();
    // The button covers x 100 to 180 and y 100 to 140, so the touch starts inside. The move to
    // {300, 300} is 120 points past the right edge and counts as an exit; {130, 120} is inside
    // again.
    auto touch = ui::Touch::create(window(), {120, 110}, 0);
    app.sendTouches(ui::TouchPhase::Began, {touch});
    // The main run loop stays in tracking mode from the start of the touch until its end, which
    // the matching check after the last send confirms.
    EXPECT_TRUE(fnd::RunLoop::main().isTracking());
    touch->moveTo({300, 300}, 0.1);
    app.sendTouches(ui::TouchPhase::Moved, {touch});
    touch->moveTo({130, 120}, 0.2);
    app.sendTouches(ui::TouchPhase::Moved, {touch});
    touch->setPhase(ui::TouchPhase::Ended);
    app.sendTouches(ui::TouchPhase::Ended, {touch});
    EXPECT_FALSE(fnd::RunLoop::main().isTracking());
    EXPECT_FALSE(button->isHighlighted());
    // The order of highlight and event shows here: the highlight is set before "down" is sent, and
    // already cleared when "exit" and "upInside" are sent.
    EXPECT_EQ(journal, (Journal{"down highlighted", "exit", "enter highlighted", "upInside"}));

    // Ending outside, beyond a finger's reach; and a disabled button takes no part.
    journal.clear();
    button->touchBeganAt({10, 10});
    // The end point lies 80 points left of x 0, more than the 70 allowed. No move comes between,
    // so there is no "exit" entry.
    button->touchEndedAt({-80, 10});
    EXPECT_EQ(journal, (Journal{"down highlighted", "upOutside"}));
    journal.clear();
    button->setEnabled(false);
    button->simulateTap();
    EXPECT_TRUE(journal.empty());
}

// A touch stays inside up to 70 points beyond the edges, as a finger's: a slip off the edge, or the button
// moved under a finger that is down (its screen laid out again as it appeared), is still a tap.
TEST_F(ControlTest, ATouchEndingWithinAFingersReachOfTheButtonIsATap) {
    struct Row {
        const char* name;
        gfx::Point end;  // in the window
        double movedBy;  // the button moved up while the finger was down
        const char* event;
    };
    // The button starts at y 100 to 140. Moved up 32 it covers 68 to 108, so a finger still at y
    // 120 is 12 points below it and taps. Moved up 150 it covers -50 to -10, leaving the finger
    // 130 points away, which is outside.
    const Row rows[] = {
        {"inside", {140, 120}, 0, "upInside"},
        {"slipped 50 points below", {140, 190}, 0, "upInside"},
        {"slipped 69 points left", {31, 120}, 0, "upInside"},
        {"80 points beyond", {140, 220}, 0, "upOutside"},
        {"the button moved 32 points up", {140, 120}, 32, "upInside"},
        {"the button moved 150 points up", {140, 120}, 150, "upOutside"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setFrame({100, 100, 80, 40});
        window()->addSubview(button);
        Journal journal;
        button->addAction([&](const ui::ControlPtr&, const ui::Event*) { journal.push_back("upInside"); },
                          ControlEvents::TouchUpInside);
        button->addAction([&](const ui::ControlPtr&, const ui::Event*) { journal.push_back("upOutside"); },
                          ControlEvents::TouchUpOutside);
        auto& app = ui::Application::shared();
        auto touch = ui::Touch::create(window(), {140, 120}, 0);
        app.sendTouches(ui::TouchPhase::Began, {touch});
        // Must come after the touch has begun, so that the finger goes down on the button at its
        // first position and only the end is judged against the new frame.
        button->setFrame(button->frame().offsetBy(0, -row.movedBy));
        // No Moved phase is sent, so the end position alone decides between the two events.
        touch->moveTo(row.end, 0.1);
        touch->setPhase(ui::TouchPhase::Ended);
        app.sendTouches(ui::TouchPhase::Ended, {touch});
        EXPECT_EQ(journal, (Journal{row.event}));
        EXPECT_FALSE(fnd::RunLoop::main().isTracking());
        // Takes this row's button out of the shared window, so it cannot receive the touch of the
        // next row, which starts at the same point.
        button->removeFromSuperview();
    }
}

TEST_F(ControlTest, ButtonValuesPerStateFallBackToNormal) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    auto play = gfx::Image::withColor(gfx::Color::red(), {20, 20});
    auto pause = gfx::Image::withColor(gfx::Color::blue(), {24, 24});
    button->setTitle("Play", ControlState::Normal);
    button->setTitle("Playing", ControlState::Selected);
    button->setTitleColor(gfx::Color::white(), ControlState::Normal);
    button->setTitleColor(gfx::Color::gray(), ControlState::Disabled);
    button->setImage(play, ControlState::Normal);
    button->setImage(pause, ControlState::Highlighted);

    struct Case {
        bool highlighted, enabled, selected;
        std::string title;
        gfx::Color color;
        gfx::ImagePtr image;
    };
    // Lookup goes by the exact combined state, and each value falls back separately. Disabled has
    // an entry only for the colour, so the title and image stay those of Normal. Highlighted with
    // selected uses neither the highlighted image nor the selected title.
    const Case cases[] = {
        {false, true, false, "Play", gfx::Color::white(), play},
        {true, true, false, "Play", gfx::Color::white(), pause},
        {false, false, false, "Play", gfx::Color::gray(), play},
        {false, true, true, "Playing", gfx::Color::white(), play},
        {true, true, true, "Play", gfx::Color::white(), play},  // no entry for highlighted|selected
    };
    for (const auto& c : cases) {
        // One button serves all rows, so each row sets all three flags to overwrite what the
        // previous row left.
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        SCOPED_TRACE(ui::toString(button->state()));
        EXPECT_EQ(button->currentTitle(), c.title);
        EXPECT_EQ(button->currentTitleColor(), c.color);
        EXPECT_EQ(button->currentImage(), c.image);
        // The subviews show the current values.
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(button->titleLabel()->textColor(), c.color);
        // Compares the bitmaps, so the check does not depend on the image view holding the very
        // same image object.
        EXPECT_EQ(button->imageView()->image()->bitmap(), c.image->bitmap());
    }
    button->setTitle(std::nullopt, ControlState::Selected);
    EXPECT_EQ(button->currentTitle(), "Play");
}

TEST_F(ControlTest, ButtonIntrinsicSizeAndLayout) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTitle("Watch Now", ControlState::Normal);
    gfx::Size title = button->titleLabel()->intrinsicContentSize();
    EXPECT_EQ(button->intrinsicContentSize(), title);

    button->setContentEdgeInsets({5, 10, 5, 10});
    button->setTitleEdgeInsets({0, 20, 0, 0});  // moves the title, not the size
    auto icon = gfx::Image::withColor(gfx::Color::red(), {16, 30});
    button->setImage(icon, ControlState::Normal);
    // The width is the title plus 16 for the icon plus the left and right insets of 10 each. The
    // height is the taller of title and icon plus 5 above and 5 below.
    EXPECT_EQ(button->intrinsicContentSize(),
              (gfx::Size{title.width + 16 + 20, std::max(title.height, 30.0) + 10}));

    gfx::Size size = button->intrinsicContentSize();
    EXPECT_EQ(button->description(), "Button frame={{0, 0}, {0, 0}} text=\"Watch Now\"");

    // With 40 points to spare, image and title sit side by side in the middle; the title inset moves
    // the title by half its amount, as centring in a narrower rectangle does.
    button->setFrame({0, 0, size.width + 40, size.height});
    button->layoutIfNeeded();
    // The spare 40 points leave 20 on each side, so the image starts at 10 + 20 = 30. The title
    // would follow at 30 + 16 = 46; its left inset of 20 shifts it by 10, to 56. Clearing that
    // inset below brings it back to 46.
    EXPECT_EQ(button->imageView()->frame(), (gfx::Rect{30, 5, 16, 30}));
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().minX(), 56);
    button->setTitleEdgeInsets({});
    button->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().minX(), 46);
    EXPECT_EQ(button->titleLabel()->frame().width(), title.width);
}

TEST_F(ControlTest, SliderClampsAndSendsValueChangedWhileDragged) {
    auto slider = ui::View::create<ui::Slider>(gfx::Rect{0, 0, 228, 31});
    slider->setMinimumValue(0);
    slider->setMaximumValue(100);
    struct Case {
        double set, expected;
    };
    for (const auto& c : {Case{-5, 0}, Case{42, 42}, Case{250, 100}}) {
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.expected);
    }
    // The value was left at 100 by the last case, so lowering the maximum has to pull it down to
    // 50.
    slider->setMaximumValue(50);  // the value follows the new range
    EXPECT_EQ(slider->value(), 50);
    slider->setMaximumValue(100);

    auto target = std::make_shared<Target>();
    slider->addTarget(target, &Target::changed, ControlEvents::ValueChanged);
    slider->setValue(0);  // a program's change sends nothing
    EXPECT_TRUE(target->journal.empty());

    // The track is 228 wide and the thumb 28: 200 points of travel for 100 units. The thumb at 0 is
    // centred at x 14; grab it 4 points right of its centre.
    slider->touchBeganAt({18, 15});
    EXPECT_TRUE(slider->isTracking());
    slider->touchMovedTo({118, 15});
    slider->touchMovedTo({500, 15});  // past the end: clamped
    slider->touchEndedAt({500, 15});
    EXPECT_FALSE(slider->isTracking());
    // Two moves give two entries; lifting the finger adds none while the slider is continuous.
    EXPECT_EQ(target->journal, (Journal{"slider 50.000000", "slider 100.000000"}));
    EXPECT_EQ(slider->description(), "Slider frame={{0, 0}, {228, 31}} value=100");

    // A touch away from the thumb moves nothing; a non-continuous slider reports once, at the end.
    target->journal.clear();
    // At value 100 the thumb is centred at 214 and covers 200 to 228, so a touch at 20 misses it
    // and the whole drag is ignored.
    slider->touchBeganAt({20, 15});
    slider->touchMovedTo({60, 15});
    slider->touchEndedAt({60, 15});
    EXPECT_EQ(slider->value(), 100);
    slider->setContinuous(false);
    // Grabs the thumb exactly at its centre. The moves pass through 75 at x 164 and reach 50 at x
    // 114, but with continuous reporting off only the final value is sent, when the touch ends.
    slider->touchBeganAt({214, 15});
    slider->touchMovedTo({164, 15});
    slider->touchMovedTo({114, 15});
    EXPECT_TRUE(target->journal.empty());
    slider->touchEndedAt({114, 15});
    EXPECT_EQ(target->journal, (Journal{"slider 50.000000"}));
}

TEST_F(ControlTest, ImageViewAnimatesOnTheClock) {
    std::vector<gfx::ImagePtr> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(gfx::Image::withColor(gfx::Color::fromWhite(i / 8.0), {10, 10}));
    auto still = gfx::Image::withColor(gfx::Color::red(), {32, 32});
    auto view = ui::ImageView::create(still);
    EXPECT_EQ(view->frame(), (gfx::Rect{0, 0, 32, 32}));
    view->startAnimating();  // no animation images: nothing
    EXPECT_FALSE(view->isAnimating());

    view->setAnimationImages(frames);
    // Eight images over 0.8 s give each one 0.1 s. The steps below land in the middle of a frame
    // (0.15, 0.75 and 0.85 s), so rounding at a frame boundary cannot change the result.
    view->setAnimationDuration(0.8);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), frames[0]);
    advance(0.15);
    EXPECT_EQ(view->displayedImage(), frames[1]);
    advance(0.6);
    EXPECT_EQ(view->displayedImage(), frames[7]);
    advance(0.1);  // 0.85 s: the second cycle
    EXPECT_EQ(view->displayedImage(), frames[0]);
    view->stopAnimating();
    EXPECT_EQ(view->displayedImage(), still);

    // Two cycles last 1.6 s from the restart: at 1.55 s the view still animates, and at 1.65 s it
    // has stopped by itself and shows the still image again.
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    advance(1.55);
    EXPECT_TRUE(view->isAnimating());
    advance(0.1);  // two cycles done
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), still);
}

TEST_F(ControlTest, ImageViewDrawsTemplateImagesInItsTint) {
    auto shape = gfx::Image::withColor(gfx::Color::black(), {4, 4});
    // A template image supplies only its shape; the colour comes from the tint, so the black
    // square is drawn red. The same image without that mode keeps its black pixels.
    auto view = ui::ImageView::create(shape->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    view->setTintColor(gfx::Color::red());
    auto original = ui::ImageView::create(shape);
    for (const auto& [imageView, expected] :
         {std::pair{view, gfx::RGBA8{255, 0, 0, 255}}, std::pair{original, gfx::RGBA8{0, 0, 0, 255}}}) {
        // The view is drawn without being given a context, so the one begun here has to be current
        // and stay alive until its image is read. Each view gets a new one, which keeps the first
        // drawing out of the second check.
        auto context = gfx::DrawingContext::beginImage({4, 4}, false, 1);
        ASSERT_TRUE(imageView->drawViewHierarchyInRect(imageView->bounds()));
        EXPECT_EQ(context->makeImage()->pixel(2, 2), expected);
    }
}

TEST_F(ControlTest, ActivityIndicatorHidesWhenStopped) {
    auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(spinner->frame(), (gfx::Rect{0, 0, 37, 37}));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->descriptionState(), "animating");
    // Set before stopping, so that the stop leaves the spinner visible; a new spinner starts out
    // hidden.
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::Gray);
    // The intrinsic size follows the style: 37 points square for WhiteLarge, 20 for Gray.
    EXPECT_EQ(spinner->intrinsicContentSize(), (gfx::Size{20, 20}));
}

class PanelView : public ui::View {
  public:
    std::string className() const override { return "PanelView"; }
};

TEST_F(ControlTest, LoadInstanceFromNibFindsTheFirstObjectOfTheClass) {
    // Registrations are shared between tests, so the registry is emptied before this test and
    // again at its end.
    ui::Nib::resetForTesting();
    ui::Nib::registerNib("PanelView", [](const std::shared_ptr<fnd::Object>&) -> std::shared_ptr<ui::View> {
        auto objects = ui::View::create<ui::NibObjects>();
        // A label is placed ahead of the panel so that the search has to skip an object of another
        // class. The tag of 7 then shows that the panel returned is the one built here.
        objects->addObject(ui::View::create<ui::Label>());
        auto panel = ui::View::createFromNib<PanelView>();
        panel->setTag(7);
        objects->addObject(panel);
        return objects;
    });
    auto panel = ui::loadInstanceFromNib<PanelView>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tag(), 7);
    // With an explicit nib name, the class asked for may differ from that name. A nib without an
    // object of the class, and a name that was not registered, both give null.
    EXPECT_TRUE(ui::loadInstanceFromNib<ui::Label>("PanelView"));
    EXPECT_FALSE(ui::loadInstanceFromNib<ui::Slider>("PanelView"));
    EXPECT_FALSE(ui::loadInstanceFromNib<PanelView>("Missing"));
    ui::Nib::resetForTesting();
}

}  // namespace
