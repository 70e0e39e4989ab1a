/*
 * Checks that a UI driver reads the screen and acts on it as a person would: what its text dump
 * lists, which windows its queries search, and how its taps, typing, drags and flings reach views.
 * Most tests build a small controller tree, show it with the fixture's showWindow, act through the
 * fixture's driver and then compare a journal, a counter or the state of a view. Time is the test
 * clock, which moves on by the durations of the gestures or by an explicit advance. One test
 * launches a whole application through a harness instead.
 */
#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/AlertController.h"
#include "ui/ApplicationHarness.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Responder.h"
#include "ui/ScrollView.h"
#include "ui/TextInput.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using ui::Query;

// A text input that journals what typing does to it.
class FakeField : public ui::View, public ui::TextInput {
  public:
    JournalPtr journal;
    std::string text;
    bool accepts = true;
    std::string className() const override { return "FakeField"; }
    bool acceptsTextInput() const override { return accepts; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override {
        journal->push_back("insert " + t);
        text += t;
    }
    // Empties the whole text in one call, so hasText turns false at once. The typing test relies
    // on this when it expects a single delete entry for clearing several characters.
    void deleteBackward() override {
        journal->push_back("delete");
        text.clear();
    }
    void returnKey() override { journal->push_back("return"); }
    std::string currentText() const override { return text; }
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override {
        // Journalled before the claim is made, so the entry records that the field was asked,
        // whatever the claim returns.
        journal->push_back("becomeFirstResponder");
        return ui::claimFirstResponder(*this);
    }
    bool isFirstResponder() const override {
        // A field that is in no window has a null window here and counts as not being first
        // responder.
        auto w = std::static_pointer_cast<const ui::Window>(window());
        return w && w->firstResponder().get() == this;
    }
    std::optional<std::string> descriptionText() const override { return text; }
};

class DriverTest : public UiFixture {
  protected:
    std::shared_ptr<ui::Window> showWindow(const ui::ViewControllerPtr& root) {
        auto window = ui::Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return window;
    }
    // Built together with the fixture object, so it already exists when SetUp runs and when the
    // windows of a test are created.
    ui::Driver driver;
};

TEST_F(DriverTest, DumpShowsWhatAPersonSeesOnASmallScreen) {
    auto journal = makeJournal();
    auto home = journalController("home", journal, "Home");
    auto detail = journalController("detail", journal, "Detail");
    auto nav = ui::NavigationController::create(home);
    auto window = showWindow(nav);
    nav->pushViewController(detail, false);
    auto hello = textView("Hello", {20, 100, 200, 30});
    hello->setAccessibilityIdentifier("greeting");
    auto play = textView("Play", {20, 140, 100, 44});
    play->state = "selected";
    detail->view()->addSubview(hello);
    detail->view()->addSubview(play);
    auto hidden = textView("Hidden", {20, 200, 100, 30});
    hidden->setHidden(true);
    detail->view()->addSubview(hidden);
    detail->view()->addSubview(textView("Off screen", {2000, 200, 100, 30}));
    auto clip = ui::View::create({20, 300, 50, 50});
    clip->setClipsToBounds(true);
    // The child starts at x 60 inside a clipping parent 50 points wide, so no part of it shows.
    // Together with the hidden view and the one at x 2000 it covers three ways of being in the
    // tree yet absent from the dump.
    clip->addSubview(textView("Clipped", {60, 0, 40, 20}));
    detail->view()->addSubview(clip);

    auto alert = ui::AlertController::create("Error", "Try again later.", ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::create("OK", ui::AlertActionStyle::Cancel));
    nav->presentViewController(alert, false);
    runUntilIdle();

    // The comparison is exact, so order, indentation and quoting are all part of what is checked.
    // The alert appears three times: as a presented controller, as views, and in the closing
    // summary with its message and buttons. The plain container views are left out, and Home shows
    // up as the title of the back button.
    EXPECT_EQ(driver.dump(),
              "Window level=0 key\n"
              "  controllers:\n"
              "    NavigationController\n"
              "      stack: \"Home\" > \"Detail\"\n"
              "      JournalController \"Detail\"\n"
              "    presented (over full screen):\n"
              "      AlertController \"Error\"\n"
              "  views:\n"
              "    TextView #greeting \"Hello\"\n"
              "    TextView \"Play\" selected\n"
              "    NavigationBar\n"
              "      BarButton #Back \"Home\"\n"
              "      NavigationBarTitle \"Detail\"\n"
              "    Alert\n"
              "      AlertTitle \"Error\" noninteractive\n"
              "      AlertMessage \"Try again later.\" noninteractive\n"
              "      AlertButton \"OK\" cancel\n"
              "Alerts:\n"
              "  AlertController \"Error\": \"Try again later.\" [OK]\n");
}

TEST_F(DriverTest, LooksInTheKeyWindowAndTheWindowsAboveIt) {
    auto below = ui::Window::create();
    below->addSubview(textView("Below", {0, 100, 100, 30}));
    below->setHidden(false);
    auto main = ui::Window::create();
    // Slightly above the normal level, so this window stands over the one called below without
    // reaching the alert level.
    main->setWindowLevel(ui::kWindowLevelNormal + 0.1);
    main->addSubview(textView("Main", {0, 100, 100, 30}));
    main->makeKeyAndVisible();
    auto above = ui::Window::create();
    above->setWindowLevel(ui::kWindowLevelAlert + 1.0);
    auto banner = textView("Above", {0, 0, 100, 30});
    banner->setAccessibilityIdentifier("banner");
    above->addSubview(banner);
    above->setHidden(false);

    // The list runs from the topmost window down and stops at the key window. That is why the
    // count of text views further on is two and not three: the one in the lowest window is not
    // searched.
    EXPECT_EQ(driver.searchedWindows(), (std::vector<std::shared_ptr<ui::Window>>{above, main}));
    EXPECT_FALSE(driver.exists(Query::text("Below")));
    EXPECT_TRUE(driver.exists(Query::text("Main")));
    EXPECT_EQ(driver.find(Query::id("banner")), banner);
    EXPECT_EQ(driver.findAll(Query::className("TextView")).size(), 2u);
    EXPECT_EQ(driver.textOf(Query::id("banner")), "Above");

    main->resignKeyWindow();  // no key window: every visible window counts
    EXPECT_TRUE(driver.exists(Query::text("Below")));
}

TEST_F(DriverTest, TapsGoThroughHitTestingAndRefuseCoveredViews) {
    auto journal = makeJournal();
    auto root = ui::ViewController::create();
    auto window = showWindow(root);
    auto target = touchView("target", journal, {20, 100, 100, 44});
    target->setAccessibilityIdentifier("target");
    root->view()->addSubview(target);
    // The cover ends at y 120 and the target runs from 100 to 144, so a strip 24 points high is
    // left for the tap to land on.
    auto cover = ui::View::create({0, 90, 375, 30});  // covers the upper part only
    root->view()->addSubview(cover);

    ASSERT_TRUE(driver.tap(Query::id("target"))) << driver.lastError();
    EXPECT_EQ(*journal, (std::vector<std::string>{"target.began", "target.ended"}))
        << "at the visible centre";

    // Now the cover reaches y 150, past the target's bottom edge at 144, and it is wider than the
    // target, so no point of the target can be hit. The error names the classes of both views, not
    // the identifier used in the query.
    cover->setFrame({0, 90, 375, 60});
    EXPECT_FALSE(driver.tap(Query::id("target")));
    EXPECT_EQ(driver.lastError(), "TouchView is covered by View");
    EXPECT_FALSE(driver.tap(Query::text("Nothing")));
    EXPECT_EQ(driver.lastError(), "nothing on screen matches text \"Nothing\"");
}

// A layout still to come moves the button (a bar hidden as its screen is pushed), and a picture is
// drawn while the finger is down: the tap lands where the button is drawn, as a person's would, and
// ends inside it.
TEST_F(DriverTest, ATapLandsWhereAPendingLayoutPutsTheView) {
    struct Column : ui::View {
        double top = 100;
        std::shared_ptr<ui::View> button;
        // The button takes its place from top only here, so a changed top has no effect on the
        // frame until the next layout pass.
        void layoutSubviews() override {
            ui::View::layoutSubviews();
            button->setFrame({20, top, 200, 36});
        }
    };
    auto root = ui::ViewController::create();
    auto window = showWindow(root);
    auto column = ui::View::create<Column>(root->view()->bounds());
    auto button = ui::Button::buttonWithType(ui::ButtonType::System);
    button->setAccessibilityIdentifier("later");
    column->button = button;
    column->addSubview(button);
    root->view()->addSubview(column);
    window->layoutIfNeeded();

    int pressed = 0;
    button->addAction([&](const ui::ControlPtr&, const ui::Event*) { ++pressed; },
                      ui::ControlEvents::TouchUpInside);
    // The window is drawn, so laid out, while the finger is down.
    button->addAction([&](const ui::ControlPtr&, const ui::Event*) { window->layoutIfNeeded(); },
                      ui::ControlEvents::TouchDown);
    // The button's frame still says y 100 at this point, with its centre at 118. The TouchDown
    // action then lays the window out and moves the button to 60 through 96. A tap aimed at the
    // old centre would therefore be released outside the moved button, so the driver has to settle
    // the layout before it picks its point.
    column->top = 60;
    column->setNeedsLayout();
    ASSERT_TRUE(driver.tap(Query::id("later"))) << driver.lastError();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(button->frame().origin.y, 60);
}

TEST_F(DriverTest, DoubleTapAndLongPressReachRecognizers) {
    auto journal = makeJournal();
    auto root = ui::ViewController::create();
    auto window = showWindow(root);
    // A null journal keeps the view's own touches out of the record, so that the list compared at
    // the end holds entries from the two recognizers alone.
    auto area = touchView("area", nullptr, {0, 100, 375, 300});
    area->setAccessibilityIdentifier("area");
    root->view()->addSubview(area);
    auto twice = ui::GestureRecognizer::create<ui::TapGestureRecognizer>(
        [journal](ui::GestureRecognizer&) { journal->push_back("double"); });
    twice->setNumberOfTapsRequired(2);
    auto press =
        ui::GestureRecognizer::create<ui::LongPressGestureRecognizer>([journal](ui::GestureRecognizer& r) {
            journal->push_back(std::string("press ") + ui::gestureRecognizerStateName(r.state()));
        });
    ui::addGestureRecognizer(area, twice);
    ui::addGestureRecognizer(area, press);

    ASSERT_TRUE(driver.doubleTap(Query::id("area")));
    ASSERT_TRUE(driver.longPress(Query::id("area"), 0.8));
    // The two quick taps add one entry, with no long press among them. The hold adds began while
    // the finger is down and ended when it lifts, and it does not count as another double tap.
    EXPECT_EQ(*journal, (std::vector<std::string>{"double", "press began", "press ended"}));
}

TEST_F(DriverTest, TapOnTheBackButtonPopsThroughTheNavigationBar) {
    auto journal = makeJournal();
    auto home = journalController("home", journal, "Home");
    auto nav = ui::NavigationController::create(home);
    auto window = showWindow(nav);
    nav->pushViewController(journalController("detail", journal, "Detail"), false);
    runUntilIdle();
    // Home is the title of the previous screen, which the navigation bar shows on its back button,
    // so this query finds the button and not the screen underneath.
    ASSERT_TRUE(driver.tap(Query::text("Home"))) << driver.lastError();
    // The pop is given a second on the test clock to finish. After it the title Home is still on
    // screen, now for the screen that was popped to, while Detail must be gone.
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(driver.exists(Query::text("Home")));
    EXPECT_FALSE(driver.exists(Query::text("Detail")));
}

TEST_F(DriverTest, TypingGoesThroughTheTextInputProtocol) {
    auto journal = makeJournal();
    auto root = ui::ViewController::create();
    auto window = showWindow(root);
    auto box = ui::View::create({0, 100, 375, 60});
    box->setAccessibilityIdentifier("form");
    auto field = ui::View::create<FakeField>({10, 10, 300, 40});
    field->journal = journal;
    box->addSubview(field);
    root->view()->addSubview(box);

    // The query matches the plain box, and the driver looks inside it for a view that takes text.
    // Each character is inserted by itself, and the accented letter arrives whole although it
    // takes more than one byte.
    ASSERT_TRUE(driver.typeText(Query::id("form"), "hé!")) << "into the field inside the form";
    // The field already has the focus from the call before, so becomeFirstResponder must appear
    // just once in the journal.
    ASSERT_TRUE(driver.typeText(Query::className("FakeField"), "x")) << "already first responder";
    ASSERT_TRUE(driver.typeReturn(Query::className("FakeField")));
    ASSERT_TRUE(driver.clearText(Query::className("FakeField")));
    EXPECT_EQ(*journal, (std::vector<std::string>{"becomeFirstResponder", "insert h", "insert é", "insert !",
                                                  "insert x", "return", "delete"}));
    EXPECT_EQ(window->firstResponder(), field);

    // From here the field still exists and is still first responder but declines input. Typing
    // must then fail with a reason instead of inserting anything.
    field->accepts = false;
    EXPECT_FALSE(driver.typeText(field, "y"));
    EXPECT_EQ(driver.lastError(), "FakeField does not take text now");
    EXPECT_FALSE(driver.typeText(box, "y")) << "still the field's refusal";
}

// Holds the run loop in tracking mode while a finger is on it, as a slider does.
class TrackingView : public ui::View {
  public:
    void touchesBegan(const ui::TouchList&, const ui::Event*) override {
        // The hold is kept in a member because it has to span two separate calls, from the touch
        // going down to the touch ending.
        hold_ = fnd::RunLoop::main().holdTracking();
    }
    void touchesEnded(const ui::TouchList&, const ui::Event*) override { hold_.release(); }

  private:
    fnd::TrackingHold hold_;
};

TEST_F(DriverTest, TimeRunsDuringADragAndDefaultTimersWaitForTheTrackingToEnd) {
    auto root = ui::ViewController::create();
    auto window = showWindow(root);
    auto slider = ui::View::create<TrackingView>({20, 100, 300, 40});
    slider->setAccessibilityIdentifier("volume");
    root->view()->addSubview(slider);
    // Both timers repeat every 0.1 seconds and differ only in their mode. A drag of 0.5 seconds in
    // ten steps spans five due times. The common timer may run at each of them, and the check asks
    // for four because the fifth falls on the very end. The default timer is held back throughout,
    // and its missed turns come out as one firing, not five.
    int defaultFires = 0;
    int commonFires = 0;
    auto refresh = fnd::Timer::scheduled(0.1, true, [&](fnd::Timer&) { ++defaultFires; });
    auto animation = fnd::Timer::scheduled(
        0.1, true, [&](fnd::Timer&) { ++commonFires; }, fnd::Timer::Mode::Common);
    double start = fnd::currentClock().now();

    ASSERT_TRUE(driver.drag(Query::id("volume"), {150, 0}, 0.5, 10));
    EXPECT_NEAR(fnd::currentClock().now() - start, 0.5, 1e-6);
    EXPECT_GE(commonFires, 4) << "common-mode timers run during the drag";
    EXPECT_EQ(defaultFires, 1) << "held back while tracking; once when the finger lifts";
}

TEST_F(DriverTest, DragsAndFlingsMoveAScrollView) {
    auto root = ui::ViewController::create();
    auto window = showWindow(root);
    auto scroll = ui::View::create<ui::ScrollView>({0, 100, 375, 400});
    scroll->setAccessibilityIdentifier("list");
    // With 4000 points of content in a view 400 high there are 3600 points to scroll through, so
    // neither the drag nor the fling runs into the end.
    scroll->setContentSize({375, 4000});
    root->view()->addSubview(scroll);

    ASSERT_TRUE(driver.drag(Query::id("list"), {0, -200}, 0.5, 10)) << driver.lastError();
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_GT(scroll->contentOffset().y, 150) << "the finger moved the content up";

    double afterDrag = scroll->contentOffset().y;
    ASSERT_TRUE(driver.fling(Query::id("list"), ui::SwipeGestureRecognizerDirection::Up));
    // Read before the clock moves on, so it holds what the finger alone did. Whatever is added
    // during the next five seconds comes from deceleration.
    double atRelease = scroll->contentOffset().y;
    advance(5);
    EXPECT_GT(atRelease, afterDrag);
    EXPECT_GT(scroll->contentOffset().y, atRelease + 100) << "a fling decelerates on the clock";
    EXPECT_FALSE(scroll->isDecelerating());
}

class HarnessDelegate : public ui::ApplicationDelegate {
  public:
    bool didFinishLaunchingWithOptions(ui::Application&, const fnd::Dictionary&) override {
        window = ui::Window::create();
        auto root = ui::ViewController::create();
        root->view()->addSubview(textView("Welcome", {20, 100, 200, 40}));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return true;
    }
    void applicationDidEnterBackground(ui::Application&) override { ++backgrounds; }
    // The delegate keeps the window it creates at launch, as an application's delegate usually
    // does.
    std::shared_ptr<ui::Window> window;
    int backgrounds = 0;
};

TEST_F(DriverTest, HarnessLaunchesAnApplicationAndForgetsItAfterwards) {
    auto delegate = std::make_shared<HarnessDelegate>();
    {
        // The inner scope ends the harness before the delegate does. The checks after it look at
        // the shared application object once the harness has been destroyed.
        ui::ApplicationHarness harness(delegate);
        ASSERT_TRUE(harness.launch());
        EXPECT_TRUE(harness.driver().exists(Query::text("Welcome")));
        harness.sendToBackground();
        EXPECT_EQ(delegate->backgrounds, 1);
        // Going to the background does not change what the dump shows: the window is still listed
        // as key with its text.
        EXPECT_EQ(harness.dump(),
                  "Window level=0 key\n"
                  "  controllers:\n"
                  "    ViewController\n"
                  "  views:\n"
                  "    TextView \"Welcome\"\n");
    }
    EXPECT_FALSE(app().isLaunched());
    EXPECT_EQ(app().keyWindow(), nullptr);
    // The delegate is still alive here and has not let go of its window, so the empty list cannot
    // be put down to the delegate being destroyed.
    EXPECT_TRUE(app().windows().empty());
}

}  // namespace

namespace {

TEST_F(DriverTest, IconOnlySystemItemsOfAToolbarCanBeTapped) {
    auto root = ui::ViewController::create();
    auto window = showWindow(root);
    auto bar = ui::View::create<ui::Toolbar>({0, 436, 320, ui::Toolbar::kHeight});
    std::vector<std::string> tapped;
    // The id is captured by copy because the parameter refers to a temporary string made from the
    // literal, which is gone once the call returns. The list is captured by reference so that
    // every item writes to the same one.
    auto item = [&](ui::BarButtonSystemItem system, const std::string& id) {
        auto made = ui::BarButtonItem::createWithSystemItem(
            system, [&tapped, id](const std::shared_ptr<ui::BarButtonItem>&) { tapped.push_back(id); });
        made->setAccessibilityIdentifier(id);
        return made;
    };
    bar->setItems({item(ui::BarButtonSystemItem::Refresh, "reload"),
                   ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                   item(ui::BarButtonSystemItem::Action, "share")});
    root->view()->addSubview(bar);
    window->layoutIfNeeded();
    // The items are tapped in the reverse of their order in the bar, so the expected list shows
    // that each tap reached its own item.
    ASSERT_TRUE(driver.tap(Query::id("share"))) << driver.lastError();
    ASSERT_TRUE(driver.tap(Query::id("reload"))) << driver.lastError();
    EXPECT_EQ(tapped, (std::vector<std::string>{"share", "reload"}));
    auto share = driver.find(Query::id("share"));
    // A glyph of 20 points with 8 points of padding on either side makes 36 points of width.
    EXPECT_EQ(share->frame().size, (gfx::Size{20 + 2 * 8, ui::Toolbar::kHeight}))
        << "as wide as its glyph and padding, as high as the bar";
    // The test sets no such text anywhere; it comes with the system item. An item that shows just
    // an icon can thus be found by words as well as by identifier.
    EXPECT_EQ(driver.find(Query::text("Share")), share) << "found by what it is read out as";
    EXPECT_DOUBLE_EQ(share->frame().maxX(), 320 - ui::Toolbar::kPadding)
        << "the flexible space takes the rest";
}

}  // namespace
