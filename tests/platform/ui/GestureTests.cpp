#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using ui::GestureRecognizer;
using State = ui::GestureRecognizerState;

// Writes "name:state" for every action it receives.
ui::GestureRecognizer::Action record(const JournalPtr& journal, const std::string& name) {
    return [journal, name](GestureRecognizer& r) {
        journal->push_back(name + ":" + ui::gestureRecognizerStateName(r.state()));
    };
}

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
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
};

class GestureTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = ui::Window::create();
        window->makeKeyAndVisible();
        area = touchView("area", journal, {0, 100, 375, 400});
        window->addSubview(area);
    }

    double now() { return fnd::currentClock().now(); }
    std::shared_ptr<ui::Touch> down(gfx::Point p, int taps = 1) {
        auto touch = ui::Touch::create(window, p, now(), taps);
        app().sendTouches(ui::TouchPhase::Began, {touch});
        return touch;
    }
    void move(const std::shared_ptr<ui::Touch>& touch, gfx::Point p, double dt = 0.01) {
        advance(dt);
        touch->moveTo(p, now());
        app().sendTouches(ui::TouchPhase::Moved, {touch});
    }
    void up(const std::shared_ptr<ui::Touch>& touch) {
        touch->setTimestamp(now());
        app().sendTouches(ui::TouchPhase::Ended, {touch});
    }
    void tapAt(gfx::Point p, int taps = 1) { up(down(p, taps)); }

    JournalPtr journal = makeJournal();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TouchView> area;
};

TEST_F(GestureTest, RecognizerSeesTouchesBeforeTheViewAndCancelsTheViewsTouches) {
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(window, tap);  // on an ancestor of the touched view
    EXPECT_EQ(tap->view(), window);
    tapAt({50, 200});
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "area.cancelled", "tap:ended"}));
    EXPECT_EQ(tap->state(), State::Possible) << "reset once the touches ended";
    EXPECT_EQ(tap->locationInView(area), (gfx::Point{50, 100}));

    journal->clear();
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

    delegate->receives = false;
    tapAt({50, 200});
    EXPECT_EQ(*journal, (std::vector<std::string>{"area.began", "area.ended"}));
    EXPECT_EQ(tap->numberOfTouches(), 0u);

    journal->clear();
    delegate->receives = true;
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
    EXPECT_EQ(journal->back(), "tap:ended");
}

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
    auto single = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "single"));
    auto twice = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "double"));
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    ui::addGestureRecognizer(area, single);
    ui::addGestureRecognizer(area, twice);
    area->journal = nullptr;

    tapAt({50, 200});
    EXPECT_TRUE(journal->empty()) << "the single tap waits";
    advance(ui::TapGestureRecognizer::kMaximumTapInterval + 0.01);
    EXPECT_EQ(*journal, std::vector<std::string>{"single:ended"});

    journal->clear();
    tapAt({50, 200});
    advance(0.1);
    tapAt({50, 200}, 2);
    advance(1);
    EXPECT_EQ(*journal, std::vector<std::string>{"double:ended"})
        << "the double tap wins; the single one fails";
    EXPECT_EQ(single->state(), State::Possible);
    EXPECT_EQ(twice->state(), State::Possible);
}

TEST_F(GestureTest, TapFailsWhenTheFingerMoves) {
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(area, tap);
    area->journal = nullptr;
    auto touch = down({50, 200});
    move(touch, {50, 200 + ui::TapGestureRecognizer::kAllowableMovement + 1});
    up(touch);
    EXPECT_TRUE(journal->empty());
}

TEST_F(GestureTest, PanReportsTranslationAndVelocityAndKeepsOthersFromRecognizing) {
    auto pan = GestureRecognizer::create<ui::PanGestureRecognizer>();
    std::vector<gfx::Point> translations;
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
    move(touch, {120, 210}, 0.1);
    move(touch, {160, 230}, 0.1);
    EXPECT_NEAR(pan->velocityInView(area).x, 400, 0.01);
    EXPECT_NEAR(pan->velocityInView(area).y, 200, 0.01);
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
    move(touch, {140, 200});
    up(touch);
    EXPECT_EQ(*journal, (std::vector<std::string>{"inner:began", "inner:ended"}))
        << "the deeper view's pan wins";

    journal->clear();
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
    for (const Case& c : {Case{{100, 300}, true}, Case{{200, 200}, true}, Case{{300, 300}, false},
                          Case{{160, 300}, false}, Case{{120, 200}, false}}) {
        journal->clear();
        auto touch = down({200, 300});
        move(touch, c.to, 0.1);
        up(touch);
        EXPECT_EQ(!journal->empty(), c.recognized) << c.to.x << "," << c.to.y;
    }
    journal->clear();
    auto slow = down({200, 300});
    move(slow, {100, 300}, ui::SwipeGestureRecognizer::kMaximumDuration + 0.1);
    up(slow);
    EXPECT_TRUE(journal->empty()) << "too slow for a swipe";
}

TEST_F(GestureTest, LongPressBeginsAfterItsDurationAndFailsWhenMovedFirst) {
    auto press = GestureRecognizer::create<ui::LongPressGestureRecognizer>(record(journal, "press"));
    ui::addGestureRecognizer(area, press);
    area->journal = nullptr;

    auto touch = down({100, 200});
    advance(0.45);
    EXPECT_TRUE(journal->empty());
    advance(0.1);
    EXPECT_EQ(*journal, std::vector<std::string>{"press:began"});
    move(touch, {130, 200});
    up(touch);
    EXPECT_EQ(*journal, (std::vector<std::string>{"press:began", "press:changed", "press:ended"}));

    journal->clear();
    touch = down({100, 200});
    move(touch, {100, 230}, 0.1);
    advance(1);
    up(touch);
    EXPECT_TRUE(journal->empty());

    // The timer runs while the run loop tracks a control.
    loop().setTracking(true);
    touch = down({100, 200});
    advance(0.6);
    EXPECT_EQ(*journal, std::vector<std::string>{"press:began"});
    up(touch);
    loop().setTracking(false);
}

TEST_F(GestureTest, AControlUnderTheTouchMayVetoAnAncestorsRecognizer) {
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

TEST_F(GestureTest, RemovingARecognizerDetachesIt) {
    auto tap = GestureRecognizer::create<ui::TapGestureRecognizer>(record(journal, "tap"));
    ui::addGestureRecognizer(area, tap);
    ui::addGestureRecognizer(window, tap);  // moves it
    EXPECT_TRUE(ui::gestureRecognizers(*area).empty());
    EXPECT_EQ(ui::gestureRecognizers(*window).size(), 1u);
    ui::removeGestureRecognizer(window, tap);
    EXPECT_EQ(tap->view(), nullptr);
    area->journal = nullptr;
    tapAt({50, 200});
    EXPECT_TRUE(journal->empty());
}

}  // namespace
