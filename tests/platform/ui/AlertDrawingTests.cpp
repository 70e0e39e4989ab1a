// Alerts and sheets as a person sees them: drawn over the page (reference pictures on a phone and a
// tablet), laid out by the platform's rules, and pressed by a finger.
#include <gtest/gtest.h>

#include <algorithm>

#include "RenderReference.h"
#include "ui/ActivityViewController.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/Label.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "ui/detail/AlertViews.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using ui::AlertAction;
using ui::AlertActionStyle;
using ui::AlertController;
using ui::AlertControllerStyle;

// The name ends up in the test's name as well as in the reference picture's, so it has to be made
// of characters that GoogleTest accepts in a test name.
struct Device {
    const char* name;
    fnd::ScreenEnvironment screen;
};
// GoogleTest finds this by argument lookup when it prints a parameter, and without it would show
// the struct's raw bytes. Nothing here calls it by name, hence the attribute against a warning.
[[maybe_unused]] void PrintTo(const Device& device, std::ostream* out) {
    *out << device.name;
}

// A light page with a dark bar, some text and a "Share" button at the bar's right end, the source of
// the tablet's popovers.
class AlertPageFixture : public UiFixture {
  protected:
    // Can be called again within a test: it then replaces the window, the root controller and the
    // share button with new ones for the given screen.
    void setUpPage(const fnd::ScreenEnvironment& screen) {
        // The screen is set before the window is created, because the page's widths below are
        // taken from the window's bounds.
        fnd::Device::current().setScreen(screen);
        window = ui::Window::create();
        root = ui::ViewController::create();
        const double width = window->bounds().width();
        auto page = root->view();
        page->setBackgroundColor(gfx::Color::white());
        auto bar = ui::View::create({0, 0, width, 64});
        bar->setBackgroundColor(gfx::Color::fromRGBA(0.11, 0.17, 0.2));
        page->addSubview(bar);
        // The heading stops short of the button: at a width of 375 it runs from 16 to 271, while
        // the button starts at 295.
        auto heading = label("Harbour Lights", {16, 28, width - 120, 28}, 20, gfx::Color::white());
        bar->addSubview(heading);
        // The bar starts at the window's origin, so this frame holds in window coordinates too. On
        // a page 768 wide it is {688, 24, 64, 36}.
        share = ui::View::create({width - 80, 24, 64, 36});
        share->setBackgroundColor(gfx::Color::fromRGBA(0.2, 0.45, 0.8));
        auto shareTitle = label("Share", {0, 8, 64, 20}, 15, gfx::Color::white());
        shareTitle->setTextAlignment(gfx::TextAlignment::Center);
        share->addSubview(shareTitle);
        bar->addSubview(share);
        const char* lines[] = {"Season 1",     "1. The Tide Table",
                               "2. Lanterns",  "3. The Ferry at Dawn",
                               "4. Low Water", "5. The Lighthouse Keeper"};
        // Six lines, 44 points apart, start at 90 and leave y at 354, so the coloured band below
        // them covers 364 to 484. It gives the pictures a strong colour under the dimming.
        double y = 90;
        for (const char* line : lines) {
            page->addSubview(label(line, {16, y, width - 32, 24}, 17, gfx::Color::fromWhite(0.15)));
            y += 44;
        }
        auto band = ui::View::create({0, y + 10, width, 120});
        band->setBackgroundColor(gfx::Color::fromRGBA(0.85, 0.55, 0.2));
        page->addSubview(band);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The driver does not settle by itself after an action, so the tests call runUntilIdle()
        // where they want the outcome, and can look at the state before that.
        driver.setSettlesAfterActions(false);
    }

    static std::shared_ptr<ui::Label> label(const std::string& text, gfx::Rect frame, double size,
                                            gfx::Color color) {
        auto made = ui::View::create<ui::Label>(frame);
        made->setText(text);
        made->setFont(gfx::Font::system(size));
        made->setTextColor(color);
        return made;
    }

    // Presents without animation, runs the queued work and then lays out the window, so that
    // frames read or pictures drawn right afterwards are final.
    void present(const std::shared_ptr<ui::ViewController>& alert) {
        root->presentViewController(alert, false);
        runUntilIdle();
        window->layoutIfNeeded();
    }

    // A part of the alert, in window coordinates.
    gfx::Rect frameOf(const std::string& text) const {
        // The null target view stands for window coordinates. A text that is not found gives an
        // empty rectangle, so a caller comparing edges sees zeros and not a crash.
        auto view = driver.find(ui::Query::text(text));
        return view ? view->convertRectToView(view->bounds(), nullptr) : gfx::Rect{};
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::View> share;
    ui::Driver driver;
};

// The plain case: two titles short enough to share a row, with Cancel added first.
std::shared_ptr<AlertController> logOutAlert() {
    auto alert =
        AlertController::create("Log Out", "Are you sure you want to log out?", AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::create("OK", AlertActionStyle::Default));
    return alert;
}

// Brings together what changes a button's look: the three styles, a disabled action and a
// preferred one. The message is long enough to need several lines.
std::shared_ptr<AlertController> manyButtonsAlert() {
    auto alert = AlertController::create(
        "Delete Download?",
        "The episode stays on your watch list. You can download it again at any time from its page.",
        AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create("Delete", AlertActionStyle::Destructive));
    auto keep = AlertAction::create("Keep", AlertActionStyle::Default);
    alert->addAction(keep);
    auto later = AlertAction::create("Remind Me Later", AlertActionStyle::Default);
    later->setEnabled(false);
    alert->addAction(later);
    alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
    alert->setPreferredAction(keep);
    return alert;
}

// The three fields differ in state: one with visible text, one with secure text, and one left
// empty so that its placeholder shows.
std::shared_ptr<AlertController> fieldsAlert() {
    auto alert = AlertController::create("Sign In", "Enter the e-mail and password of your account.",
                                         AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([](ui::AlertTextField& field) {
        field.setPlaceholder("E-mail");
        field.setText("demo@example.com");
    });
    alert->addTextFieldWithConfigurationHandler([](ui::AlertTextField& field) {
        field.setPlaceholder("Password");
        field.setSecureTextEntry(true);
        field.setText("secret");
    });
    alert->addTextFieldWithConfigurationHandler(
        [](ui::AlertTextField& field) { field.setPlaceholder("Family PIN (optional)"); });
    alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
    auto signIn = AlertAction::create("Sign In", AlertActionStyle::Default);
    alert->addAction(signIn);
    alert->setPreferredAction(signIn);
    return alert;
}

// The default handler is an empty function, for tests that don't care about cancelling. On a
// tablet the caller also sets the popover's source.
std::shared_ptr<AlertController> episodeSheet(AlertAction::Handler onCancel = {}) {
    auto sheet = AlertController::create("Harbour Lights", "Season 1, Episode 1: The Tide Table",
                                         AlertControllerStyle::ActionSheet);
    sheet->addAction(AlertAction::create("Play from the Beginning", AlertActionStyle::Default));
    sheet->addAction(AlertAction::create("Share Episode", AlertActionStyle::Default));
    sheet->addAction(AlertAction::create("Remove Download", AlertActionStyle::Destructive));
    sheet->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel, std::move(onCancel)));
    return sheet;
}

// Runs each picture test once per device. The page is built after the base SetUp, with the screen
// of the current parameter.
class AlertPictureTest : public AlertPageFixture, public ::testing::WithParamInterface<Device> {
  protected:
    void SetUp() override {
        AlertPageFixture::SetUp();
        setUpPage(GetParam().screen);
    }
    // Each device has its own picture: "action-sheet" becomes "action-sheet-phone" or
    // "action-sheet-pad".
    std::string name(const std::string& picture) const { return picture + "-" + GetParam().name; }
    bool isPad() const { return std::string(GetParam().name) == "pad"; }
};

// The screen is drawn at two pixels per point, so the phone's 375 x 667 points give 750 x 1334
// pixels. An empty string means that the picture matches; anything else is printed by the failing
// expectation.
TEST_P(AlertPictureTest, AnAlertWithTwoButtonsSideBySide) {
    present(logOutAlert());
    EXPECT_EQ(vtest::compareWithReference(name("alert-two-buttons"), ui::renderScreen(2)), "");
}

TEST_P(AlertPictureTest, AnAlertWithMoreButtonsOneAboveTheOther) {
    present(manyButtonsAlert());
    EXPECT_EQ(vtest::compareWithReference(name("alert-many-buttons"), ui::renderScreen(2)), "");
}

// The second field, the password, is made first responder after the alert is up, so the picture
// also covers a field that has the focus.
TEST_P(AlertPictureTest, AnAlertWithTextFields) {
    auto alert = fieldsAlert();
    present(alert);
    alert->textFields()[1]->becomeFirstResponder();
    EXPECT_EQ(vtest::compareWithReference(name("alert-text-fields"), ui::renderScreen(2)), "");
}

// The source is set on both devices, so the same code has to give a sheet at the bottom of the
// phone and a popover at the button on the tablet.
TEST_P(AlertPictureTest, AnActionSheetFromTheBottomOrInAPopover) {
    auto sheet = episodeSheet();
    sheet->setPopoverSource(share);
    present(sheet);
    EXPECT_EQ(vtest::compareWithReference(name("action-sheet"), ui::renderScreen(2)), "");
}

// The last argument turns the device's name into the end of the test's name, in place of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Devices, AlertPictureTest,
                         ::testing::Values(Device{"phone", fnd::ScreenEnvironment::phone375x667()},
                                           Device{"pad", fnd::ScreenEnvironment::pad768x1024()}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Layout ----

class AlertLayoutTest : public AlertPageFixture {
  protected:
    // screen() is called here and not in a constructor, so a derived fixture's override takes
    // effect.
    void SetUp() override {
        AlertPageFixture::SetUp();
        setUpPage(screen());
    }
    // The figures 375 and 667 in the phone tests come from this screen.
    virtual fnd::ScreenEnvironment screen() const { return fnd::ScreenEnvironment::phone375x667(); }
    // The buttons' titles, left to right, then top to bottom.
    std::vector<std::string> buttonsInReadingOrder() const {
        // Frames are converted to window coordinates before sorting, because buttons need not
        // share a parent: a sheet's Cancel stands in a group apart, and its own frame says nothing
        // about its place among the others.
        auto buttons = driver.findAll(ui::Query::className("AlertButton"));
        std::vector<std::pair<gfx::Point, std::string>> placed;
        for (const auto& button : buttons) {
            const gfx::Rect frame = button->convertRectToView(button->bounds(), nullptr);
            placed.push_back({{frame.minX(), frame.minY()}, *button->descriptionText()});
        }
        // Tops are compared exactly, so buttons count as one row when their tops are equal, and
        // are then ordered by their left edges.
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
            return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
        });
        std::vector<std::string> titles;
        for (const auto& [at, title] : placed) titles.push_back(title);
        return titles;
    }
    // Compares each button's top with the first one's, in their parents' coordinates, which suits
    // an alert's buttons. One button, or none, counts as a row.
    bool inOneRow() const {
        auto buttons = driver.findAll(ui::Query::className("AlertButton"));
        for (const auto& button : buttons)
            if (button->frame().minY() != buttons.front()->frame().minY()) return false;
        return true;
    }
};

// Each case lists the actions in the order they are added, the titles in the order they should
// appear, and whether they share a row. The first two cases differ in the order of adding alone
// and have to look the same.
TEST_F(AlertLayoutTest, TwoButtonsSitSideBySideWithCancelOnTheLeftMoreStackWithCancelLast) {
    struct Case {
        std::vector<std::pair<std::string, AlertActionStyle>> actions;
        std::vector<std::string> shown;
        bool row;
    };
    const auto cancel = AlertActionStyle::Cancel, plain = AlertActionStyle::Default,
               destructive = AlertActionStyle::Destructive;
    const Case cases[] = {
        {{{"OK", plain}, {"Cancel", cancel}}, {"Cancel", "OK"}, true},
        {{{"Cancel", cancel}, {"OK", plain}}, {"Cancel", "OK"}, true},
        {{{"Retry", plain}, {"Delete", destructive}}, {"Retry", "Delete"}, true},
        // Titles too long for half the box: one above the other.
        {{{"Cancel", cancel}, {"Download in Best Quality", plain}},
         {"Download in Best Quality", "Cancel"},
         false},
        {{{"Cancel", cancel}, {"Keep", plain}, {"Delete", destructive}}, {"Keep", "Delete", "Cancel"}, false},
        {{{"OK", plain}}, {"OK"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.front());
        auto alert = AlertController::create("Title", "Message", AlertControllerStyle::Alert);
        for (const auto& [title, style] : c.actions) alert->addAction(AlertAction::create(title, style));
        present(alert);
        EXPECT_EQ(buttonsInReadingOrder(), c.shown);
        EXPECT_EQ(inOneRow(), c.row);
        auto box = driver.find(ui::Query::className("Alert"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->frame().width(), 270);
        // A width of 270 on a screen of 375 puts the left edge at 52.5, so half a point is allowed
        // for rounding to whole points.
        EXPECT_NEAR(box->frame().midX(), 375.0 / 2, 0.5);
        EXPECT_NEAR(box->frame().midY(), 667.0 / 2, 0.5) << "in the middle of the screen";
        // The alert has to be gone before the next case presents its own from the same root
        // controller.
        ASSERT_TRUE(driver.tapAlertButtonAtIndex(0));
        runUntilIdle();
    }
}

// The box sits in the middle of the screen whatever the device and however it is held: the status bar
// does not push it down.
TEST_F(AlertLayoutTest, AnAlertSitsInTheMiddleOfTheScreenOnEveryDevice) {
    struct Case {
        const char* what;
        fnd::ScreenEnvironment screen;
    };
    const Case cases[] = {
        {"a phone", fnd::ScreenEnvironment::phone375x667()},
        {"a small phone", fnd::ScreenEnvironment::phone320x568()},
        {"a pad", fnd::ScreenEnvironment::pad768x1024()},
        {"a pad held sideways",
         fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new page, window and root controller, since the screen has to be set
        // before they are made.
        setUpPage(c.screen);
        present(logOutAlert());
        // The expected centre comes from the device as just set up, for instance 160, 284 on the
        // small phone, so the case held sideways needs no figures of its own.
        const auto screen = fnd::Device::current().mainScreenBounds();
        auto box = driver.find(ui::Query::className("Alert"));
        ASSERT_TRUE(box);
        const gfx::Rect frame = box->convertRectToView(box->bounds(), nullptr);
        EXPECT_NEAR(frame.midX(), screen.width / 2, 0.5);
        EXPECT_NEAR(frame.midY(), screen.height / 2, 0.5);
        ASSERT_TRUE(driver.tapAlertButton("OK"));
        runUntilIdle();
    }
}

// Measures a message of one line first, then a long one under the same title and button, so that
// the message is the one thing that can change the height.
TEST_F(AlertLayoutTest, ALongMessageWrapsAndTheBoxGrows) {
    auto shortOne = AlertController::create("Error", "Try again.", AlertControllerStyle::Alert);
    shortOne->addAction(AlertAction::create("OK", AlertActionStyle::Default));
    present(shortOne);
    // Both heights have to be read while the first alert is still up, before the tap below closes
    // it.
    const double shortHeight = driver.find(ui::Query::className("Alert"))->frame().height();
    const double oneLine = frameOf("Try again.").height();
    ASSERT_TRUE(driver.tapAlertButton("OK"));
    runUntilIdle();

    auto longOne = AlertController::create(
        "Error",
        "A problem has occurred and the service may be temporarily unavailable. Please try again later.",
        AlertControllerStyle::Alert);
    longOne->addAction(AlertAction::create("OK", AlertActionStyle::Default));
    present(longOne);
    auto message = driver.find(ui::Query::className("AlertMessage"));
    ASSERT_TRUE(message);
    EXPECT_GE(message->frame().height(), 3 * oneLine - 1) << "three lines in 238 points";
    // The box is 270 wide with 16 at either side, which leaves the text 238 points.
    EXPECT_LE(message->frame().width(), 270 - 2 * 16);
    // The box has to grow by exactly what the message grew, within half a point: a box of fixed
    // height, or one that adds space of its own, fails here.
    EXPECT_NEAR(driver.find(ui::Query::className("Alert"))->frame().height() - shortHeight,
                message->frame().height() - oneLine, 0.5);
}

// Twenty buttons make the content taller than the phone. The last one has to be reachable by
// scrolling and to respond where it is then drawn.
TEST_F(AlertLayoutTest, ABoxTallerThanTheScreenStaysOnItAndScrollsToItsLastButton) {
    auto alert = AlertController::create("Choose an Episode", std::nullopt, AlertControllerStyle::Alert);
    std::vector<std::string> handled;
    for (int i = 1; i <= 20; ++i)
        alert->addAction(
            AlertAction::create("Episode " + std::to_string(i), AlertActionStyle::Default,
                                [&handled](const auto& action) { handled.push_back(action->title()); }));
    present(alert);
    // The alert's box is itself the scroll view, so its frame is the visible part and contentSize
    // the whole.
    auto box = std::dynamic_pointer_cast<ui::ScrollView>(driver.find(ui::Query::className("Alert")));
    ASSERT_TRUE(box);
    EXPECT_GE(box->frame().minY(), 20);
    EXPECT_LE(box->frame().maxY(), 667);
    EXPECT_GT(box->contentSize().height, box->frame().height());

    ui::InputRouter input;
    const gfx::Point middle{box->frame().midX(), box->frame().midY()};
    // The wheel is turned over the box until the offset reaches its maximum. The limit of 40 turns
    // makes a box that does not scroll fail at the next expectation and not loop for ever.
    for (int i = 0; i < 40 && box->contentOffset().y < box->maximumContentOffset().y; ++i)
        input.wheel(middle, {0, -1});
    EXPECT_EQ(box->contentOffset().y, box->maximumContentOffset().y);
    // Read after scrolling, because the conversion to window coordinates takes the offset into
    // account; the press below aims at this place.
    const gfx::Rect last = frameOf("Episode 20");
    EXPECT_LE(last.maxY(), box->frame().maxY() + 0.5) << "scrolled into the box";
    ASSERT_TRUE(input.pointerDown({last.midX(), last.midY()}));
    input.pointerUp({last.midX(), last.midY()});
    runUntilIdle();
    // The list holds one title, so scrolling over the other buttons has not triggered them.
    EXPECT_EQ(handled, std::vector<std::string>{"Episode 20"});
}

TEST_F(AlertLayoutTest, AnActionSheetRisesFromTheBottomOfAPhoneWithItsCancelButtonApart) {
    auto sheet = episodeSheet();
    present(sheet);
    auto box = driver.find(ui::Query::className("ActionSheet"));
    ASSERT_TRUE(box);
    // The sheet keeps 8 points from the bottom and from both sides: its lower edge is at 659 and
    // its width is 359.
    EXPECT_EQ(box->frame().maxY(), 667 - 8);
    EXPECT_EQ(box->frame().width(), 375 - 2 * 8);
    const gfx::Rect cancel = frameOf("Cancel"), remove = frameOf("Remove Download");
    EXPECT_EQ(cancel.maxY(), 667 - 8) << "at the bottom";
    // The gap is measured from the last button of the main group, Remove Download, which was added
    // just before Cancel.
    EXPECT_EQ(cancel.minY() - remove.maxY(), 8) << "in a group of its own";
    EXPECT_EQ(buttonsInReadingOrder(), (std::vector<std::string>{"Play from the Beginning", "Share Episode",
                                                                 "Remove Download", "Cancel"}));
}

// Swaps the screen and inherits the helpers. GoogleTest does not run the base fixture's tests
// again for a derived one, so the phone's figures are not checked here.
class TabletAlertLayoutTest : public AlertLayoutTest {
  protected:
    fnd::ScreenEnvironment screen() const override { return fnd::ScreenEnvironment::pad768x1024(); }
};

TEST_F(TabletAlertLayoutTest, AnActionSheetPointsAtItsSourceWithoutItsCancelButton) {
    struct Case {
        gfx::Rect source;
        bool below;
    };
    // At the top the popover hangs below its source; near the bottom it stands above it.
    for (const Case& c : {Case{{688, 24, 64, 36}, true}, Case{{40, 960, 64, 36}, false}}) {
        SCOPED_TRACE(c.below);
        share->setFrame(c.source);
        // The button moves from the bar to the page because the second source, at 960, lies far
        // outside the bar. The page starts at the window's origin, so the source's figures can be
        // compared with the box's frame.
        share->removeFromSuperview();
        root->view()->addSubview(share);
        bool cancelled = false;
        auto sheet = episodeSheet([&cancelled](const auto&) { cancelled = true; });
        sheet->setPopoverSource(share);
        present(sheet);
        auto box = driver.find(ui::Query::className("ActionSheet"));
        ASSERT_TRUE(box);
        const gfx::Rect frame = box->frame();
        EXPECT_EQ(frame.width(), 304);
        if (c.below) {
            // The 13 points between source and box are the same on both sides: the first box
            // starts at 24 + 36 + 13 = 73, the second ends at 960 - 13 = 947.
            EXPECT_EQ(frame.minY(), c.source.maxY() + 13) << "below the arrow";
        } else {
            EXPECT_EQ(frame.maxY(), c.source.minY() - 13) << "above the arrow";
        }
        // The sources are close to the edges on purpose. A box 304 wide centred on the first, at x
        // 720, would run to 872, and on the second, at x 72, would start at -80; it has to be
        // shifted to stay 10 points inside.
        EXPECT_GE(frame.minX(), 10);
        EXPECT_LE(frame.maxX(), 768 - 10);
        EXPECT_FALSE(driver.exists(ui::Query::text("Cancel"))) << "a popover shows no cancel button";
        EXPECT_EQ(driver.topAlert()->buttonTitles().back(), "Cancel") << "yet the alert has it";
        // The page around the popover is not dimmed: a tap there cancels.
        ui::InputRouter input;
        // The tap lands on the side away from the source: at x 300 when the source is at the
        // right, at x 600 when it is at the left.
        const gfx::Point outside{c.below ? 300.0 : 600.0, 500};
        ASSERT_TRUE(input.pointerDown(outside));
        input.pointerUp(outside);
        // The alert no longer counts as the top one as soon as the finger is lifted, while the
        // cancel handler is checked after the queued work has run.
        EXPECT_EQ(driver.topAlert(), nullptr);
        runUntilIdle();
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

// ---- Touches ----

TEST_F(AlertLayoutTest, AButtonHighlightsWhilePressedAndActsOnlyWhenReleasedOnIt) {
    std::vector<std::string> handled;
    // With two more actions the alert has four, so they are stacked and a finger can slide
    // vertically from one to another.
    auto alert = logOutAlert();
    auto later = AlertAction::create("Later", AlertActionStyle::Default);
    later->setEnabled(false);
    alert->addAction(later);
    alert->addAction(
        AlertAction::create("Log Out", AlertActionStyle::Destructive,
                            [&handled](const auto& action) { handled.push_back(action->title()); }));
    present(alert);
    auto button = driver.find<ui::detail::AlertButtonView>(ui::Query::text("Log Out"));
    ASSERT_TRUE(button);
    const gfx::Rect frame = frameOf("Log Out");
    ui::InputRouter input;

    // First press: it slides away and ends off the button. 30 points beyond the edge still count
    // as on it, 80 points do not, and another button under the finger ends the highlight as well.
    ASSERT_TRUE(input.pointerDown({frame.midX(), frame.midY()}));
    EXPECT_TRUE(button->isHighlighted());
    input.pointerMoved({frame.maxX() + 30, frame.midY()});
    EXPECT_TRUE(button->isHighlighted()) << "still within a finger's reach";
    input.pointerMoved({frame.midX(), frameOf("Later").midY()});
    EXPECT_FALSE(button->isHighlighted()) << "slid onto the disabled button, which is not chosen";
    input.pointerMoved({frame.maxX() + 80, frame.midY()});
    EXPECT_FALSE(button->isHighlighted()) << "the finger slid off";
    input.pointerUp({frame.maxX() + 80, frame.midY()});
    runUntilIdle();
    EXPECT_TRUE(handled.empty()) << "released off the button";
    EXPECT_NE(driver.topAlert(), nullptr);

    // Second press: on the disabled button, which neither highlights nor closes the alert.
    const gfx::Rect disabled = frameOf("Later");
    ASSERT_TRUE(input.pointerDown({disabled.midX(), disabled.midY()}));
    EXPECT_FALSE(driver.find<ui::detail::AlertButtonView>(ui::Query::text("Later"))->isHighlighted());
    input.pointerUp({disabled.midX(), disabled.midY()});
    runUntilIdle();
    EXPECT_NE(driver.topAlert(), nullptr) << "a disabled button takes no tap";

    // Third press: down and up on the button. The frame read at the start still holds, as the
    // alert has stayed up. The highlight goes with the release, before the queued work runs.
    ASSERT_TRUE(input.pointerDown({frame.midX(), frame.midY()}));
    input.pointerUp({frame.midX(), frame.midY()});
    EXPECT_FALSE(button->isHighlighted());
    runUntilIdle();
    // A single entry also shows that the two earlier presses did not reach the handler.
    EXPECT_EQ(handled, std::vector<std::string>{"Log Out"});
}

// As a form in an alert enables its button once its fields are filled in.
TEST_F(AlertLayoutTest, AButtonFollowsItsActionWhenItIsEnabledLater) {
    bool joined = false;
    auto alert = AlertController::create("Family", "Choose a name.", AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler();
    alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
    auto join =
        AlertAction::create("Join", AlertActionStyle::Default, [&joined](const auto&) { joined = true; });
    // Disabled before the alert is presented, so the button is first drawn in that state and has
    // to pick up the later change from its action.
    join->setEnabled(false);
    alert->addAction(join);
    present(alert);
    auto button = driver.find(ui::Query::text("Join"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->descriptionState(), "disabled");

    // Read right before the change, so that a difference afterwards comes from setEnabled() and
    // not from presenting the alert.
    const auto changes = ui::screenChangeCount();
    join->setEnabled(true);
    EXPECT_NE(ui::screenChangeCount(), changes) << "the window draws the button again";
    // The same view, found before the change, is asked again: the alert is not presented anew and
    // its button is updated in place. An enabled button has an empty state text.
    EXPECT_EQ(button->descriptionState(), "");
    const gfx::Rect frame = frameOf("Join");
    ui::InputRouter input;
    // The press shows that the button acts on its new state as well as describing it.
    ASSERT_TRUE(input.pointerDown({frame.midX(), frame.midY()}));
    input.pointerUp({frame.midX(), frame.midY()});
    runUntilIdle();
    EXPECT_TRUE(joined);
}

TEST_F(AlertLayoutTest, ThePageBeneathAnAlertTakesNoTouchAndTheAlertIgnoresTapsBesideIt) {
    auto journal = makeJournal();
    // The recording view fills the page below the bar, from 64 to 667, and is added before the
    // alert so that it lies beneath it.
    root->view()->addSubview(touchView("page", journal, {0, 64, 375, 603}));
    auto alert = logOutAlert();
    present(alert);
    ui::InputRouter input;
    // One point beside the box, which starts at x 52.5, and one near the bottom of the screen.
    // Both lie on the recording view, so a touch let through would show in the journal.
    for (const gfx::Point at : {gfx::Point{40, 120}, gfx::Point{187, 640}}) {
        // The touch is taken although nothing reacts to it: the alert's layer keeps it from the
        // page.
        ASSERT_TRUE(input.pointerDown(at));
        input.pointerUp(at);
    }
    runUntilIdle();
    EXPECT_TRUE(journal->empty()) << ::testing::PrintToString(*journal);
    EXPECT_NE(driver.topAlert(), nullptr) << "an alert waits for its buttons";

    ASSERT_TRUE(driver.tapAlertButton("OK"));
    runUntilIdle();
    // The same point as before reaches the page now, which shows that the journal was empty
    // because of the alert and not because the view misses touches there.
    ASSERT_TRUE(input.pointerDown({40, 120}));
    input.pointerUp({40, 120});
    EXPECT_EQ(*journal, (std::vector<std::string>{"page.began", "page.ended"}))
        << "the page again, once it went";
}

// An alert view shows in a window of its own over the page, drawn and dimmed as an alert controller's
// alert; the activity sheet as an action sheet.
TEST_F(AlertLayoutTest, AlertViewsAndActivitySheetsAreDrawnTheSameWay) {
    // The Cancel title is passed apart from the other titles, yet the buttons have to come out in
    // the same order as in an alert controller's alert.
    auto alertView =
        ui::AlertView::create("Log Out", "Are you sure you want to log out?", nullptr, "Cancel", {"OK"});
    alertView->show();
    auto box = driver.find(ui::Query::className("Alert"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->frame().width(), 270);
    EXPECT_EQ(buttonsInReadingOrder(), (std::vector<std::string>{"Cancel", "OK"}));
    auto picture = ui::renderScreen(2);
    ASSERT_TRUE(picture);
    // Dimmed page: the white page under 40 % black; the box's own light grey.
    const auto page = picture->pixel(20, 400),
               inBox = picture->pixel(int(box->frame().minX() * 2) + 10, int(box->frame().midY() * 2));
    // White under 40 % black keeps 255 x 0.6 = 153. Pixel (20, 400) is point (10, 200), below the
    // bar and left of the labels, which start at 16, so it shows bare page. The other sample lies
    // 10 pixels, or 5 points, inside the box's left edge.
    EXPECT_NEAR(page.r, 153, 3);
    EXPECT_GT(inBox.r, 240);
    // Closed before the sheet is presented, so that the search for Cancel below finds the sheet's
    // button and not the alert's.
    ASSERT_TRUE(driver.tapAlertButton("Cancel"));
    runUntilIdle();

    auto sheet = ui::ActivityViewController::create({fnd::Value("https://example.org/episode")});
    present(sheet);
    auto sheetBox = driver.find(ui::Query::className("ActivitySheet"));
    ASSERT_TRUE(sheetBox);
    // The same 8 points from the bottom as an action sheet on the phone, with Cancel as its lowest
    // part.
    EXPECT_EQ(sheetBox->frame().maxY(), 667 - 8);
    EXPECT_EQ(frameOf("Cancel").maxY(), 667 - 8);
}

}  // namespace
