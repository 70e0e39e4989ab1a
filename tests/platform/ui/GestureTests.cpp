/*
 * Feeds made-up touches to the application and checks what gesture recognizers, views and controls
 * do with them. The central evidence is one shared journal: views, controls and recognizer actions
 * append short strings to it, so comparing the whole vector checks both what happened and in which
 * order. The fixture supplies a window, a journalling area inside it and helpers that begin, move
 * and end a touch at the current clock time. Time passes only when a test advances the clock,
 * which is how waits for a second tap or a long press are made to expire. Two parameterized suites
 * run tables of cases through the same fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/OutsideTapGestureRecognizer.h"
#include "ui/PageControl.h"
#include "ui/Slider.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using ui::GestureRecognizer;
using State = ui::GestureRecognizerState;

// Writes "name:state" for every action it receives.
ui::GestureRecognizer::Action record(const JournalPtr& journal, const std::string& name) {
    // The action holds its own handle to the journal, so setting a view's journal to null silences
    // that view while recognizers keep writing.
    return [journal, name](GestureRecognizer& r) {
        journal->push_back(name + ":" + ui::gestureRecognizerStateName(r.state()));
    };
}

// The flags are read on each call, so a test can change an answer between two taps without
// building a new delegate. Left alone, it lets recognizers have touches and begin, but refuses
// simultaneous recognition.
class Delegate : public ui::GestureRecognizerDelegate {
  public:
    bool receives = true;
    bool begins = true;
    bool simultaneous = false;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begins; }
    bool shouldReceiveTouch(GestureRecognizer&, const ui::Touch&) override { return receives; }
    bool shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&, GestureRecognizer&) override {
        return simultaneous;
    }
};

// A view that keeps other views' recognizers from beginning, as a button does.
class VetoView : public TouchView, public ui::GestureRecognizerVeto {
  public:
    // Refuses whichever recognizer asks, so a tap that still gets through elsewhere shows that the
    // veto depends on the touched view.
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
};

// GoogleTest builds a fresh fixture for each test and each parameter, so journal entries and
// recognizers do not carry over. Within one test the journal keeps growing until it is cleared.
class GestureTest : public UiFixture {
  protected:
    void SetUp() override {
        // The base fixture is set up first, before the window is created and shown.
        UiFixture::SetUp();
        window = ui::Window::create();
        window->makeKeyAndVisible();
        // The area starts 100 points below the window's top, and the helpers take window
        // coordinates: window point (50, 200) is (50, 100) in the area, while (50, 50) misses it.
        area = touchView("area", journal, {0, 100, 375, 400});
        window->addSubview(area);
    }

    double now() { return fnd::currentClock().now(); }
    // The tap count is whatever the caller states; it is not worked out from earlier touches. The
    // returned touch has to be handed to move and up, so that the phases belong to the same
    // finger.
    std::shared_ptr<ui::Touch> down(gfx::Point p, int taps = 1) {
        auto touch = ui::Touch::create(window, p, now(), taps);
        app().sendTouches(ui::TouchPhase::Began, {touch});
        return touch;
    }
    void move(const std::shared_ptr<ui::Touch>& touch, gfx::Point p, double dt = 0.01) {
        // The clock moves before the touch is stamped, so successive moves have different times.
        // The velocity and swipe checks depend on that interval.
        advance(dt);
        touch->moveTo(p, now());
        app().sendTouches(ui::TouchPhase::Moved, {touch});
    }
    void up(const std::shared_ptr<ui::Touch>& touch) {
        // Lifting changes neither position nor clock: the touch ends where it last was, at
        // whatever time the test has reached.
        touch->setTimestamp(now());
        app().sendTouches(ui::TouchPhase::Ended, {touch});
    }
    // Began and Ended carry the same time, so a tap lasts no time at all. The second tap of a pair
    // has to be sent with a count of 2.
    void tapAt(gfx::Point p, int taps = 1) { up(down(p, taps)); }
    // A single tap and a double tap on the area, the single one waiting for the double one to fail;
    // only their actions are journalled, not the area's touches.
    std::pair<std::shared_ptr<ui::TapGestureRecognizer>, std::shared_ptr<ui::TapGestureRecognizer>>
    singleWaitingForDouble() {
        auto single = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "single"));
        auto twice = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "double"));
        twice->setNumberOfTapsRequired(2);
        // This dependency makes the single tap hold back its action until the double tap has
        // failed. Without it the first touch of a double tap could already report a single one.
        single->requireGestureRecognizerToFail(twice);
        ui::addGestureRecognizer(area, single);
        ui::addGestureRecognizer(area, twice);
        area->journal = nullptr;
        return {single, twice};
    }

    // Initialized with the member, before SetUp runs, because SetUp hands it to the area.
    JournalPtr journal = makeJournal();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TouchView> area;
};

TEST_F(GestureTest, RecognizerSeesTouchesBeforeTheViewAndCancelsTheViewsTouches) {
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(window, tap);  // on an ancestor of the touched view
    EXPECT_EQ(tap->view(), window);
    tapAt({50, 200});
    // The area hears of the touch first, but when the finger lifts the recognizer claims it: the
    // view gets a cancel in place of an end, and only then does the action run.
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "area.cancelled", "tap:ended"}));
    EXPECT_EQ(tap->state(), State::Possible) << "reset once the touches ended";
    // The location can still be read after the reset: window y 200 less the area's top of 100
    // gives 100.
    EXPECT_EQ(tap->locationInView(area), (gfx::Point{50, 100}));

    journal->clear();
    // With cancelling off the view gets its normal end, and the order of entries shows that the
    // recognizer handled the lift before the view did.
    tap->setCancelsTouchesInView(false);
    tapAt({50, 200});
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "tap:ended", "area.ended"}));

    journal->clear();
    tapAt({50, 50});  // outside the area: the window itself is hit and its recognizer still runs
    EXPECT_EQ(*journal, std::vector<std::string>{"tap:ended"});
}

TEST_F(GestureTest, ShouldReceiveTouchAndEnabledDecideWhoGetsTheTouch) {
    auto delegate = std::make_shared<Delegate>();
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    tap->setDelegate(delegate);
    ui::addGestureRecognizer(area, tap);

    // Refused at the first question, the recognizer never holds the touch, hence the count of zero
    // below.
    delegate->receives = false;
    tapAt({50, 200});
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "area.ended"}));
    EXPECT_EQ(tap->numberOfTouches(), 0u);

    journal->clear();
    delegate->receives = true;
    // Now the touch is accepted and the refusal comes when the tap wants to begin. The view must
    // see the same undisturbed began and ended as before.
    delegate->begins = false;
    tapAt({50, 200});
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "area.ended"}))
        << "shouldBegin false fails it";

    journal->clear();
    delegate->begins = true;
    tap->setEnabled(false);
    tapAt({50, 200});
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "area.ended"}));
    tap->setEnabled(true);
    tapAt({50, 200});
    // The journal was not cleared after the disabled tap and still holds its two entries, so only
    // the last entry is compared.
    EXPECT_EQ(journal->back(), "tap:ended");
}

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
    const auto [single, twice] = singleWaitingForDouble();

    tapAt({50, 200});
    EXPECT_TRUE(journal->empty()) << "the single tap waits";
    // Just past the longest allowed gap, the double tap gives up and the waiting single tap fires
    // without a further touch.
    advance(ui::TapGestureRecognizer::kMaximumTapInterval + 0.01);
    EXPECT_EQ(*journal, std::vector<std::string>{"single:ended"});

    journal->clear();
    tapAt({50, 200});
    advance(0.1);
    tapAt({50, 200}, 2);
    // Runs well past the wait, so a single tap that had wrongly survived would show up in the
    // journal.
    advance(1);
    EXPECT_EQ(*journal, std::vector<std::string>{"double:ended"})
        << "the double tap wins; the single one fails";
    EXPECT_EQ(single->state(), State::Possible);
    EXPECT_EQ(twice->state(), State::Possible);
}

// The second tap of a double tap: how far from the first and how late it lands. A later tap lands near
// the first or is not the next tap of it: the double tap fails, and the single tap that waited for that
// takes the first tap. The second touch starts nothing new (it fell to the failed double tap).
struct SecondTapCase {
    const char* name;
    // Added to the first tap's position, in window points.
    gfx::Point offset;
    // Seconds between the end of the first tap and the start of the second.
    double after;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures in place
// of raw bytes.
void PrintTo(const SecondTapCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondTapTest : public GestureTest, public ::testing::WithParamInterface<SecondTapCase> {};

TEST_P(SecondTapTest, TheTapsOfADoubleTapLandNearEachOther) {
    const SecondTapCase& c = GetParam();
    const auto [single, twice] = singleWaitingForDouble();

    // Chosen so the offsets of the table stay inside the area: (-140, 150) leads to (40, 450) and
    // (150, 0) to (330, 300), both within x 0 to 375 and y 100 to 500.
    const gfx::Point first{180, 300};
    tapAt(first);
    advance(c.after);
    tapAt({first.x + c.offset.x, first.y + c.offset.y}, 2);
    // Lets a waiting single tap come out before the journal is compared.
    advance(1);
    EXPECT_EQ(*journal, c.expected);
    EXPECT_EQ(single->state(), State::Possible);
    EXPECT_EQ(twice->state(), State::Possible);
}

// The rows below are placed relative to the recognizer's own limit, so they still straddle it if
// the limit changes.
constexpr double kSeparation = ui::TapGestureRecognizer::kMaximumTapSeparation;

// One point either side of the separation decides between one double and one single. In the two
// late rows the first tap's wait is over before the second lands, so each tap counts alone and two
// singles are expected.
const SecondTapCase kSecondTapCases[] = {
    {"OnTheSameSpot", {0, 0}, 0.1, {"double:ended"}},
    {"AFingersWidthAway", {30, -20}, 0.1, {"double:ended"}},
    {"JustWithinReach", {kSeparation - 1, 0}, 0.3, {"double:ended"}},
    {"JustOutOfReach", {0, kSeparation + 1}, 0.1, {"single:ended"}},
    {"FarAway", {-140, 150}, 0.1, {"single:ended"}},
    {"FarAwayAtOnce", {150, 0}, 0.01, {"single:ended"}},
    {"NearButTooLate",
     {0, 0},
     ui::TapGestureRecognizer::kMaximumTapInterval + 0.05,
     {"single:ended", "single:ended"}},
    {"FarAndTooLate",
     {-140, 150},
     ui::TapGestureRecognizer::kMaximumTapInterval + 0.05,
     {"single:ended", "single:ended"}},
};

// The row name becomes part of the test name, so it must be unique in its table and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Taps, SecondTapTest, ::testing::ValuesIn(kSecondTapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, TapFailsWhenTheFingerMoves) {
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(area, tap);
    area->journal = nullptr;
    auto touch = down({50, 200});
    // One point beyond the allowed movement, so the lift that follows must not count as a tap.
    move(touch, {50, 200 + ui::TapGestureRecognizer::kAllowableMovement + 1});
    up(touch);
    EXPECT_TRUE(journal->empty());
}

TEST_F(GestureTest, PanReportsTranslationAndVelocityAndKeepsOthersFromRecognizing) {
    auto pan = GestureRecognizer::create<ui::PanGestureRecognizer>();
    std::vector<gfx::Point> translations;
    // Captures locals by reference, so they must outlive the recognizer's use of the action. The
    // translation is read inside the action because a later move or reset would change it. The
    // cast holds because the action is attached to this pan only.
    pan->addAction([&](GestureRecognizer& r) {
        journal->push_back(std::string("pan:") + ui::gestureRecognizerStateName(r.state()));
        translations.push_back(static_cast<ui::PanGestureRecognizer&>(r).translationInView(area));
    });
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(area, pan);
    ui::addGestureRecognizer(area, tap);
    area->journal = nullptr;

    auto touch = down({100, 200});
    move(touch, {105, 200});  // within the hysteresis
    EXPECT_EQ(pan->state(), State::Possible);
    // The pan begins here, and its translation counts from where the finger went down: (120, 210)
    // less (100, 200) is (20, 10), including the 5 points spent within the hysteresis.
    move(touch, {120, 210}, 0.1);
    move(touch, {160, 230}, 0.1);
    // Between the last two moves the finger went 40 points across and 20 down in 0.1 s, hence 400
    // and 200 points per second.
    EXPECT_NEAR(pan->velocityInView(area).x, 400, 0.01);
    EXPECT_NEAR(pan->velocityInView(area).y, 200, 0.01);
    // Zeroing makes the current point the new origin. The move from x 160 to 170 then reports 10
    // rather than 70, and the lift, which does not move, reports 10 again.
    pan->setTranslation({0, 0}, area);
    move(touch, {170, 230}, 0.1);
    up(touch);

    EXPECT_EQ(*journal, (std::vector<std::string>{"pan:began", "pan:changed", "pan:changed", "pan:ended"}));
    EXPECT_EQ(translations, (std::vector<gfx::Point>{{20, 10}, {60, 30}, {10, 0}, {10, 0}}));
    EXPECT_EQ(tap->state(), State::Possible) << "the tap failed and was reset";
}

TEST_F(GestureTest, SimultaneousRecognitionIsTheDelegatesChoice) {
    auto delegate = std::make_shared<Delegate>();
    auto outer = GestureRecognizer::create<ui::PanGestureRecognizer>(record(journal, "outer"));
    auto inner = GestureRecognizer::create<ui::PanGestureRecognizer>(record(journal, "inner"));
    ui::addGestureRecognizer(window, outer);
    ui::addGestureRecognizer(area, inner);
    area->journal = nullptr;

    auto touch = down({100, 200});
    // A single 40-point move is enough for either pan, so both want to begin on the same event and
    // only one may.
    move(touch, {140, 200});
    up(touch);
    EXPECT_EQ(*journal, (std::vector<std::string>{"inner:began", "inner:ended"}))
        << "the deeper view's pan wins";

    journal->clear();
    // Only the outer pan gets the delegate: agreement from one side is enough for both to run. The
    // inner one still reports first in each phase.
    outer->setDelegate(delegate);
    delegate->simultaneous = true;
    touch = down({100, 200});
    move(touch, {140, 200});
    up(touch);
    EXPECT_EQ(*journal,
              (std::vector<std::string>{"inner:began", "outer:began", "inner:ended", "outer:ended"}));
}

TEST_F(GestureTest, ScreenEdgePanStartsOnlyAtItsEdgeAndAPanMayWaitForIt) {
    auto edge = GestureRecognizer::create<ui::ScreenEdgePanGestureRecognizer>(record(journal, "edge"));
    // The area reaches the window's left side, so a touch at x 5 starts at the edge and one at x
    // 150 does not.
    edge->setEdges(ui::RectEdge::Left);
    auto pan = GestureRecognizer::create<ui::PanGestureRecognizer>(record(journal, "pan"));
    pan->requireGestureRecognizerToFail(edge);
    ui::addGestureRecognizer(area, pan);  // added first: it asks first, and waits
    ui::addGestureRecognizer(area, edge);
    area->journal = nullptr;

    auto touch = down({5, 300});
    move(touch, {60, 300});
    move(touch, {90, 300});
    up(touch);
    EXPECT_EQ(*journal, (std::vector<std::string>{"edge:began", "edge:changed", "edge:ended"}));

    journal->clear();
    // Away from the edge the edge pan fails, which frees the waiting pan to begin on this very
    // move.
    touch = down({150, 300});
    move(touch, {200, 300});
    up(touch);
    EXPECT_EQ(*journal, (std::vector<std::string>{"pan:began", "pan:ended"}));
}

TEST_F(GestureTest, SwipeRecognizesItsDirectionsOnly) {
    struct Case {
        gfx::Point to;
        bool recognized;
    };
    auto swipe = GestureRecognizer::create<ui::SwipeGestureRecognizer>(record(journal, "swipe"));
    swipe->setDirection(ui::SwipeGestureRecognizerDirection::Left | ui::SwipeGestureRecognizerDirection::Up);
    ui::addGestureRecognizer(area, swipe);
    area->journal = nullptr;
    // Starting from (200, 300), the accepted cases go 100 points left and 100 up. The refused ones
    // go right, only 40 points left, and diagonally 80 left and 100 up, which is too far off
    // either direction.
    for (const Case& c : {Case{{100, 300}, true}, Case{{200, 200}, true}, Case{{300, 300}, false},
                          Case{{160, 300}, false}, Case{{120, 200}, false}}) {
        // Cleared per case, because an entry left by an accepted swipe would make the next refused
        // one look recognized.
        journal->clear();
        auto touch = down({200, 300});
        move(touch, c.to, 0.1);
        up(touch);
        EXPECT_EQ(!journal->empty(), c.recognized) << c.to.x << "," << c.to.y;
    }
    journal->clear();
    auto slow = down({200, 300});
    // Repeats the accepted leftward path and changes only the time, so duration alone explains the
    // refusal.
    move(slow, {100, 300}, ui::SwipeGestureRecognizer::kMaximumDuration + 0.1);
    up(slow);
    EXPECT_TRUE(journal->empty()) << "too slow for a swipe";
}

TEST_F(GestureTest, LongPressBeginsAfterItsDurationAndFailsWhenMovedFirst) {
    auto press = GestureRecognizer::create<ui::LongPressGestureRecognizer>(record(journal, "press"));
    ui::addGestureRecognizer(area, press);
    area->journal = nullptr;

    auto touch = down({100, 200});
    // Together with the next step this brackets the duration: nothing at 0.45 s, begun by 0.55 s.
    advance(0.45);
    EXPECT_TRUE(journal->empty());
    advance(0.1);
    EXPECT_EQ(*journal, std::vector<std::string>{"press:began"});
    // Once the press has begun, a 30-point move is reported as a change. The same distance before
    // it begins, as in the next part, makes it fail.
    move(touch, {130, 200});
    up(touch);
    EXPECT_EQ(*journal, (std::vector<std::string>{"press:began", "press:changed", "press:ended"}));

    journal->clear();
    touch = down({100, 200});
    move(touch, {100, 230}, 0.1);
    // Long enough for the press to have begun had the early move not failed it.
    advance(1);
    up(touch);
    EXPECT_TRUE(journal->empty());

    // The timer runs while the run loop tracks a control.
    auto tracking = loop().holdTracking();
    touch = down({100, 200});
    advance(0.6);
    EXPECT_EQ(*journal, std::vector<std::string>{"press:began"});
    up(touch);
    tracking.release();
}

TEST_F(GestureTest, AControlUnderTheTouchMayVetoAnAncestorsRecognizer) {
    // The frame is relative to the area, so in the window the button covers x 10 to 110 and y 110
    // to 154. The first tap at (50, 130) hits it and the second at (200, 300) does not.
    auto button = ui::View::create<VetoView>({10, 10, 100, 44});
    button->name = "button";
    button->journal = journal;
    area->addSubview(button);
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(area, tap);

    tapAt({50, 130});  // on the button
    EXPECT_EQ(*journal, (std::vector<std::string>{"button.began", "button.ended"}));
    journal->clear();
    tapAt({200, 300});  // beside it
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "area.cancelled", "tap:ended"}));
}

// What lies under the finger, and the recognizers above it, for the control's claim to its own tap.
enum class Under { Button, DisabledButton, ButtonWithoutAction, PageControl, Slider, PlainView };
enum class Above {
    SingleTap,          // on the area, no delegate
    SingleAfterDouble,  // a single tap that waits for a double tap to fail, neither with a delegate
    DoubleTap,          // a double tap alone
    SingleTapOnIt,      // on the touched view itself
    OutsideTap,         // an overlay's outside tap on the area
};

// One run: what is touched, what recognizes above it, how many taps follow each other and the
// complete journal expected afterwards.
struct TapCase {
    const char* name;
    Under under;
    Above above;
    int taps;
    std::vector<std::string> expected;
};

// Builds the touched view, not yet in any hierarchy; the caller adds it. Controls journal a
// completed tap as "control:up" and a touch taken from them as "control:cancel", while the plain
// view journals its raw touches.
std::shared_ptr<ui::View> makeUnder(Under under, const JournalPtr& journal) {
    const gfx::Rect frame{20, 20, 120, 44};
    // Makes an action for a given event name. Only the pointer is kept, so pass string literals,
    // which live as long as the program.
    auto note = [journal](const char* event) {
        return [journal, event](const ui::ControlPtr&, const ui::Event*) { journal->push_back(event); };
    };
    std::shared_ptr<ui::Control> control;
    switch (under) {
        case Under::Button:
        case Under::DisabledButton:
            control = ui::Button::buttonWithType(ui::ButtonType::Custom);
            control->setFrame(frame);
            control->setEnabled(under == Under::Button);
            break;
        case Under::ButtonWithoutAction:
            control = ui::Button::buttonWithType(ui::ButtonType::Custom);
            control->setFrame(frame);
            control->addAction(note("control:cancel"), ui::ControlEvents::TouchCancel);
            // Returns before the shared lines below, so this button never gets a touch-up action.
            // It still journals a cancel, which shows when a recognizer took its touch.
            return control;
        case Under::PageControl: {
            auto dots = ui::View::create<ui::PageControl>(frame);
            dots->setNumberOfPages(3);
            control = dots;
            break;
        }
        case Under::Slider:
            control = ui::View::create<ui::Slider>(frame);
            break;
        case Under::PlainView:
            return touchView("view", journal, frame);
    }
    // The slider and the disabled button get this action too, so their rows show that having a
    // touch-up action is not enough to keep the tap.
    control->addAction(note("control:up"), ui::ControlEvents::TouchUpInside);
    control->addAction(note("control:cancel"), ui::ControlEvents::TouchCancel);
    return control;
}

void PrintTo(const TapCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlTapTest : public GestureTest, public ::testing::WithParamInterface<TapCase> {};

// A tap that begins in a button goes to the button, whatever an ancestor's single tap and its delegate
// (here: none) would say; a disabled button, one with no action for the tap, a plain view or a control
// whose action is no tap leave it to the recognizer, and a double tap, a recognizer on the touched view
// itself and an overlay's outside tap are not held back.
TEST_P(ControlTapTest, AControlOwnsItsTapOverAnAncestorsSingleTap) {
    const TapCase& c = GetParam();
    // Silences the area only: a plain view under test was given the journal itself and goes on
    // writing.
    area->journal = nullptr;
    auto touched = makeUnder(c.under, journal);
    area->addSubview(touched);
    std::vector<ui::GestureRecognizerPtr> recognizers;
    auto attach = [&](const std::shared_ptr<ui::View>& view, ui::GestureRecognizerPtr recognizer) {
        // Attach first, then move into the list: the move empties the local pointer.
        ui::addGestureRecognizer(view, recognizer);
        recognizers.push_back(std::move(recognizer));
    };
    switch (c.above) {
        case Above::SingleTap:
            attach(area, GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "single")));
            break;
        case Above::SingleAfterDouble: {
            auto single = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "single"));
            auto twice = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "double"));
            twice->setNumberOfTapsRequired(2);
            // The same pairing as in singleWaitingForDouble, built here so that both recognizers
            // also land in the list checked at the end.
            single->requireGestureRecognizerToFail(twice);
            attach(area, single);
            attach(area, twice);
            break;
        }
        case Above::DoubleTap: {
            auto twice = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "double"));
            twice->setNumberOfTapsRequired(2);
            attach(area, twice);
            break;
        }
        case Above::SingleTapOnIt:
            // Attached to the touched view rather than its ancestor, which is why the button does
            // not keep this tap.
            attach(touched, GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "single")));
            break;
        case Above::OutsideTap:
            attach(area,
                   GestureRecognizer::create<ui::OutsideTapGestureRecognizer>(record(journal, "outside")));
            break;
    }
    // The frame's centre is (20 + 60, 20 + 22) = (80, 42) in the area; adding the area's top of
    // 100 gives y 142.
    const gfx::Point middle{80, 142};  // the middle of the touched view, in the window
    for (int i = 0; i < c.taps; ++i) {
        // Taps are numbered from 1, so the second pass sends a count of 2 and can complete a
        // double tap.
        tapAt(middle, i + 1);
        advance(0.1);
    }
    advance(1);  // past the wait for a second tap
    EXPECT_EQ(*journal, c.expected);
    // Recognized, failed or never involved, a recognizer has to be back at Possible, ready for the
    // next touch.
    for (const auto& r : recognizers) EXPECT_EQ(r->state(), State::Possible) << "all reset";
}

// In the row with two taps, the first goes to the button as "control:up". The second completes the
// double tap, which cancels the button's touch and then fires, and the single tap stays silent.
// With one tap under a double tap the button simply keeps it.
const TapCase kTapCases[] = {
    {"ButtonUnderASingleTap", Under::Button, Above::SingleTap, 1, {"control:up"}},
    {"PageControlUnderASingleTap", Under::PageControl, Above::SingleTap, 1, {"control:up"}},
    {"ButtonUnderASingleTapWaitingForADoubleTap", Under::Button, Above::SingleAfterDouble, 1, {"control:up"}},
    {"TwoTapsOnAButtonUnderASingleTapWaitingForADoubleTap",
     Under::Button,
     Above::SingleAfterDouble,
     2,
     {"control:up", "control:cancel", "double:ended"}},
    {"ButtonUnderADoubleTap", Under::Button, Above::DoubleTap, 1, {"control:up"}},
    {"DisabledButtonUnderASingleTap", Under::DisabledButton, Above::SingleTap, 1, {"single:ended"}},
    {"ButtonWithoutATapActionUnderASingleTap",
     Under::ButtonWithoutAction,
     Above::SingleTap,
     1,
     {"control:cancel", "single:ended"}},
    {"SliderUnderASingleTap", Under::Slider, Above::SingleTap, 1, {"control:cancel", "single:ended"}},
    {"PlainViewUnderASingleTap",
     Under::PlainView,
     Above::SingleTap,
     1,
     {"view.began", "view.cancelled", "single:ended"}},
    {"SingleTapOnTheButtonItself",
     Under::Button,
     Above::SingleTapOnIt,
     1,
     {"control:cancel", "single:ended"}},
    {"ButtonUnderAnOutsideTap", Under::Button, Above::OutsideTap, 1, {"control:cancel", "outside:ended"}},
};

INSTANTIATE_TEST_SUITE_P(Taps, ControlTapTest, ::testing::ValuesIn(kTapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, RemovingARecognizerDetachesIt) {
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(area, tap);
    // A recognizer belongs to one view at a time: adding it to the window takes it off the area,
    // as the two counts below confirm.
    ui::addGestureRecognizer(window, tap);  // moves it
    EXPECT_TRUE(ui::gestureRecognizers(*area).empty());
    EXPECT_EQ(ui::gestureRecognizers(*window).size(), 1u);
    ui::removeGestureRecognizer(window, tap);
    EXPECT_EQ(tap->view(), nullptr);
    // With the area silent, an entry after this tap could only come from the removed recognizer.
    area->journal = nullptr;
    tapAt({50, 200});
    EXPECT_TRUE(journal->empty());
}

}  // namespace
