// The run loop's tracking mode as controls and scroll views hold it: each keeps a hold of its own for
// as long as its finger is down, ends it at every end of that touch, and cannot end another's. While
// any hold lasts, default-mode timers (a player's hide-the-controls timer) wait.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;

class TrackingModeTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = ui::Window::create();
        window->makeKeyAndVisible();
        list = ui::View::create<ui::ScrollView>({0, 0, 375, 600});
        list->setContentSize({375, 3000});
        window->addSubview(list);
        button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setFrame({20, 620, 120, 44});
        button->addAction(
            [journal = journal](const ui::ControlPtr&, const ui::Event*) { journal->push_back("up"); },
            ui::ControlEvents::TouchUpInside);
        button->addAction(
            [journal = journal](const ui::ControlPtr&, const ui::Event*) { journal->push_back("cancel"); },
            ui::ControlEvents::TouchCancel);
        window->addSubview(button);
        hideTimer = fnd::Timer::scheduled(1, false,
                                          [journal = journal](fnd::Timer&) { journal->push_back("timer"); });
    }
    void TearDown() override {
        hideTimer.reset();
        UiFixture::TearDown();
    }

    double now() { return fnd::currentClock().now(); }
    std::shared_ptr<ui::Touch> down(gfx::Point p) {
        auto touch = ui::Touch::create(window, p, now());
        app().sendTouches(ui::TouchPhase::Began, {touch});
        return touch;
    }
    void move(const std::shared_ptr<ui::Touch>& touch, gfx::Point p) {
        advance(0.02);
        touch->moveTo(p, now());
        app().sendTouches(ui::TouchPhase::Moved, {touch});
    }
    void up(const std::shared_ptr<ui::Touch>& touch) {
        touch->setTimestamp(now());
        app().sendTouches(ui::TouchPhase::Ended, {touch});
    }
    bool tracking() { return fnd::RunLoop::main().isTracking(); }
    // The default-mode timer has come due and waits while the loop tracks.
    void timerDue() {
        advance(2);
        ASSERT_TRUE(tracking());
        ASSERT_TRUE(journal->empty()) << "the timer waits while the loop tracks";
    }

    JournalPtr journal = makeJournal();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ScrollView> list;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<fnd::Timer> hideTimer;
};

// How a button's touch comes to an end for the button.
enum class End {
    Lifted,
    Cancelled,
    TakenByAPan,
    Disabled,
    Hidden,
    RemovedFromTheWindow,
    WindowClosed,
    WindowClosedAroundIt
};

struct EndCase {
    const char* name;
    End end;
    std::vector<std::string> events;  // the button's, after the end
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlTouchEndTest : public TrackingModeTest, public ::testing::WithParamInterface<EndCase> {};

// Every end of a button's touch ends its hold at once, and the timer that waited fires: lifted,
// cancelled, taken by a recognizer, or the button disabled, hidden, or gone from its window (also with
// the window closed, where the finger's lifting never reaches it).
TEST_P(ControlTouchEndTest, EveryEndOfAControlsTouchEndsItsHold) {
    const EndCase& c = GetParam();
    auto pan = ui::GestureRecognizer::create<ui::PanGestureRecognizer>();
    if (c.end == End::TakenByAPan) ui::addGestureRecognizer(window, pan);
    auto touch = down({80, 642});
    ASSERT_NO_FATAL_FAILURE(timerDue());
    switch (c.end) {
        case End::Lifted:
            up(touch);
            break;
        case End::Cancelled:
            app().sendTouches(ui::TouchPhase::Cancelled, {touch});
            break;
        case End::TakenByAPan:
            move(touch, {80, 600});
            EXPECT_EQ(pan->state(), ui::GestureRecognizerState::Began);
            break;
        case End::Disabled:
            button->setEnabled(false);
            break;
        case End::Hidden:
            button->setHidden(true);
            break;
        case End::RemovedFromTheWindow:
            button->removeFromSuperview();
            break;
        case End::WindowClosed:
        case End::WindowClosedAroundIt: {
            std::weak_ptr<ui::Window> gone = window;
            if (c.end == End::WindowClosed) button->removeFromSuperview();
            window.reset();
            ASSERT_TRUE(gone.expired()) << "the window is closed";
            break;
        }
    }
    runUntilIdle();
    EXPECT_FALSE(tracking()) << "the button's hold has ended";
    ASSERT_FALSE(journal->empty());
    EXPECT_EQ(journal->back(), "timer") << "the waiting timer fired";
    journal->pop_back();
    EXPECT_EQ(*journal, c.events);
    // A finger that lifts after the button let go of it sends nothing more and takes no second hold.
    journal->clear();
    if (window && c.end != End::Lifted && c.end != End::Cancelled) up(touch);
    EXPECT_FALSE(tracking());
    EXPECT_TRUE(journal->empty()) << "nothing more from the button";
}

const EndCase kEndCases[] = {
    {"Lifted", End::Lifted, {"up"}},
    {"Cancelled", End::Cancelled, {"cancel"}},
    {"TakenByAPan", End::TakenByAPan, {"cancel"}},
    {"Disabled", End::Disabled, {"cancel"}},
    {"Hidden", End::Hidden, {"cancel"}},
    {"RemovedFromTheWindow", End::RemovedFromTheWindow, {"cancel"}},
    {"WindowClosed", End::WindowClosed, {"cancel"}},
    // Still in the window as it closes: the button outlives it, held elsewhere.
    {"WindowClosedAroundIt", End::WindowClosedAroundIt, {"cancel"}},
};

INSTANTIATE_TEST_SUITE_P(Ends, ControlTouchEndTest, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list dragged while a button is tapped, and a button held while a list is dragged: each end lets go
// of its own hold only, and the loop leaves tracking mode with the last one.
TEST_F(TrackingModeTest, OneOwnersEndLeavesTheOthersHold) {
    list->beginDragging();
    list->dragBy({0, -40});
    ASSERT_NO_FATAL_FAILURE(timerDue());
    up(down({80, 642}));
    EXPECT_EQ(*journal, std::vector<std::string>{"up"});
    EXPECT_TRUE(tracking()) << "the list is still being dragged";
    list->endDragging({0, 0});
    EXPECT_FALSE(tracking());
    runUntilIdle();
    EXPECT_EQ(journal->back(), "timer");

    journal->clear();
    hideTimer =
        fnd::Timer::scheduled(1, false, [journal = journal](fnd::Timer&) { journal->push_back("timer"); });
    auto touch = down({80, 642});
    list->beginDragging();
    list->dragBy({0, -40});
    list->endDragging({0, 0});
    EXPECT_TRUE(tracking()) << "the button is still held";
    advance(2);
    EXPECT_TRUE(journal->empty());
    up(touch);
    EXPECT_FALSE(tracking());
    runUntilIdle();
    EXPECT_EQ(*journal, (std::vector<std::string>{"up", "timer"}));
}

// A finger dragging a list holds the loop in tracking mode until it lifts, as a finger on a control
// does; a list that goes from its window, is hidden or is destroyed mid-drag lets go of it, as does
// one whose window closes around it.
TEST_F(TrackingModeTest, AListBeingDraggedHoldsTrackingUntilItsDragEnds) {
    auto touch = down({100, 400});
    move(touch, {100, 370});
    move(touch, {100, 340});
    ASSERT_TRUE(list->isDragging());
    ASSERT_NO_FATAL_FAILURE(timerDue());
    up(touch);
    EXPECT_FALSE(tracking());
    runUntilIdle();
    EXPECT_EQ(*journal, std::vector<std::string>{"timer"});

    using List = std::shared_ptr<ui::ScrollView>;
    using Gone = void (*)(List&, std::shared_ptr<ui::Window>&);
    const std::pair<const char*, Gone> ways[] = {
        {"removed", [](List& l, auto&) { l->removeFromSuperview(); }},
        {"hidden", [](List& l, auto&) { l->setHidden(true); }},
        {"destroyed",
         [](List& l, auto&) {
             l->removeFromSuperview();
             l.reset();
         }},
        // Last: still in its window as the window closes, the list held elsewhere.
        {"its window closed around it",
         [](List&, std::shared_ptr<ui::Window>& w) {
             std::weak_ptr<ui::Window> gone = w;
             w.reset();
             ASSERT_TRUE(gone.expired()) << "the window is closed";
         }},
    };
    for (const auto& [name, gone] : ways) {
        SCOPED_TRACE(name);
        list = ui::View::create<ui::ScrollView>({0, 0, 375, 600});
        list->setContentSize({375, 3000});
        window->addSubview(list);
        list->beginDragging();
        list->dragBy({0, -40});
        ASSERT_TRUE(tracking());
        gone(list, window);
        EXPECT_FALSE(tracking());
        if (list) list->endDragging({0, 0});
        EXPECT_FALSE(tracking());
    }
}

}  // namespace
