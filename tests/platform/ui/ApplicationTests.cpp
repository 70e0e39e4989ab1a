/*
 * Checks the application object from launch to termination: life cycle order, URL opening,
 * rotation, background tasks, the termination wait, the status bar and the network indicator.
 * Delegate, controllers and notification recorder write into one shared journal, so a test reads
 * the order of calls across them as a list of strings. Life cycle and rotation tests drive a
 * harness around a recording delegate and must launch before touching its window or root, which
 * the launch callback creates. The remaining tests use the fixture's application directly. Time
 * moves when a test advances the clock, so delays and expiries are checked without real waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/ApplicationHarness.h"
#include "ui/NavigationController.h"
#include "ui/Transitioning.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using fnd::InterfaceOrientation;

// Writes one line per callback into a journal it shares with the controllers and the notification
// recorder, which is what makes their relative order testable. It also builds the window, as an
// application's own delegate would, and lets a test change the allowed orientations between steps.
class RecordingDelegate : public ui::ApplicationDelegate {
  public:
    explicit RecordingDelegate(JournalPtr journal) : journal_(std::move(journal)) {}
    // The journal line goes in before the window is built, so it precedes the root's viewDidLoad
    // and appearance lines. Making the window visible here puts those lines inside the callback,
    // ahead of the notification that follows it.
    bool didFinishLaunchingWithOptions(ui::Application&, const fnd::Dictionary& options) override {
        journal_->push_back("delegate didFinishLaunching");
        window = ui::Window::create();
        root = journalController("root", journal_);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return true;
    }
    void applicationWillResignActive(ui::Application&) override {
        journal_->push_back("delegate willResignActive");
    }
    // Reads the state from inside the callback, which shows that the application has already
    // changed state by the time it tells its delegate.
    void applicationDidEnterBackground(ui::Application& app) override {
        journal_->push_back("delegate didEnterBackground");
        state = app.applicationState();
    }
    void applicationWillEnterForeground(ui::Application&) override {
        journal_->push_back("delegate willEnterForeground");
    }
    void applicationDidBecomeActive(ui::Application&) override {
        journal_->push_back("delegate didBecomeActive");
    }
    void applicationWillTerminate(ui::Application&) override {
        journal_->push_back("delegate willTerminate");
    }
    // URL and source go into a single line, so one string comparison covers both.
    bool openURL(ui::Application&, const fnd::URL& url, const std::string& source,
                 const fnd::Value&) override {
        journal_->push_back("delegate openURL " + url.absoluteString() + " from " + source);
        return true;
    }
    // Read afresh at each call, so a test can change the answer by assigning the mask after
    // launch.
    std::optional<ui::InterfaceOrientationMask> supportedInterfaceOrientationsForWindow(
        ui::Application&, const std::shared_ptr<ui::Window>&) override {
        return mask;
    }

    // Null until launch has called the delegate; tests that use the window or the root launch
    // first.
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<JournalController> root;
    // Starts as Active so that a background callback that never came cannot pass for one that
    // reported Background.
    ui::ApplicationState state = ui::ApplicationState::Active;
    // Empty means the delegate names no orientations and the application's default holds; that
    // default refuses upside down on a phone, while All permits it.
    std::optional<ui::InterfaceOrientationMask> mask;

  private:
    JournalPtr journal_;
};

// One notification for each of the six life cycle callbacks the delegate journals, so the two can
// be matched in pairs.
const std::vector<std::string> kLifeCycleNotifications = {
    ui::kApplicationDidFinishLaunchingNotification, ui::kApplicationWillResignActiveNotification,
    ui::kApplicationDidEnterBackgroundNotification, ui::kApplicationWillEnterForegroundNotification,
    ui::kApplicationDidBecomeActiveNotification,    ui::kApplicationWillTerminateNotification,
};

class ApplicationTest : public UiFixture {};

TEST_F(ApplicationTest, LifeCycleCallsTheDelegateThenPostsInOrder) {
    auto journal = makeJournal();
    // Has to exist before launch(), or the first notifications would be posted with nobody
    // recording them.
    NotificationRecorder recorder(journal, kLifeCycleNotifications);
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    ui::ApplicationHarness harness(delegate);
    ASSERT_TRUE(harness.launch());
    EXPECT_EQ(harness.application().applicationState(), ui::ApplicationState::Active);
    {
        // The refused launch must leave no trace in the journal either: the full list compared at
        // the end holds a single didFinishLaunching.
        fnd::LogCapture log;
        EXPECT_FALSE(harness.launch()) << "a second launch is refused";
    }

    harness.sendToBackground();
    harness.sendToBackground();  // already there: nothing
    // This is the value stored during the callback, not the state at this moment.
    EXPECT_EQ(delegate->state, ui::ApplicationState::Background);
    harness.bringToForeground();
    harness.terminate();

    // The whole journal is compared, so an extra, missing or swapped line fails. Each delegate
    // line comes directly before its notification, except at launch, where the root's lines stand
    // between them because the window is shown inside the callback. The second sendToBackground()
    // adds nothing, and terminate() from the active state first adds the resign and background
    // pairs.
    EXPECT_EQ(*journal, (std::vector<std::string>{
                            "delegate didFinishLaunching",
                            "root.viewDidLoad",
                            "root.willAppear",
                            "root.didAppear",
                            "notification ApplicationDidFinishLaunchingNotification",
                            "delegate didBecomeActive",
                            "notification ApplicationDidBecomeActiveNotification",
                            "delegate willResignActive",
                            "notification ApplicationWillResignActiveNotification",
                            "delegate didEnterBackground",
                            "notification ApplicationDidEnterBackgroundNotification",
                            "delegate willEnterForeground",
                            "notification ApplicationWillEnterForegroundNotification",
                            "delegate didBecomeActive",
                            "notification ApplicationDidBecomeActiveNotification",
                            // Ending passes through the background, as the platform's way out does.
                            "delegate willResignActive",
                            "notification ApplicationWillResignActiveNotification",
                            "delegate didEnterBackground",
                            "notification ApplicationDidEnterBackgroundNotification",
                            "delegate willTerminate",
                            "notification ApplicationWillTerminateNotification",
                        }));
}

TEST_F(ApplicationTest, LaunchWithAURLOpensItAfterDidFinishLaunching) {
    auto journal = makeJournal();
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    ui::ApplicationHarness harness(delegate);
    fnd::Dictionary options;
    // The URL travels in the launch options here; the test makes no openURL call for it, yet
    // expects the delegate to receive it with "mail" as the source.
    options.set(ui::kApplicationLaunchOptionsURLKey, "vantor://open");
    options.set(ui::kApplicationLaunchOptionsSourceApplicationKey, "mail");
    harness.launch(options);
    EXPECT_TRUE(harness.openURL(*fnd::URL::parse("vantor://again"), "browser"));
    std::vector<std::string> urls;
    for (const auto& line : *journal) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It drops the life cycle and controller lines and keeps the URLs in the order they
        // arrived.
        if (line.rfind("delegate openURL", 0) == 0) urls.push_back(line);
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"delegate openURL vantor://open from mail",
                                              "delegate openURL vantor://again from browser"}));
}

TEST_F(ApplicationTest, RotationSwapsTheScreenAndDrivesTheSizeAndRotationCalls) {
    auto journal = makeJournal();
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    ui::ApplicationHarness harness(delegate);
    harness.launch();
    // Removes the launch lines so that the exact comparison below sees the rotation alone.
    journal->clear();
    ASSERT_EQ(delegate->window->frame(), (gfx::Rect{0, 0, 375, 667}));

    ASSERT_TRUE(
        harness.application().rotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft, true));
    EXPECT_EQ(harness.application().statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(delegate->window->frame(), (gfx::Rect{0, 0, 667, 375}));
    EXPECT_EQ(delegate->root->view()->frame(), (gfx::Rect{0, 0, 667, 375}))
        << "the root view follows its window";
    // These three calls arrive before the clock moves. The number in willRotate is the orientation
    // being turned to, 4 for LandscapeLeft, and the size is already the swapped one.
    EXPECT_EQ(*journal, (std::vector<std::string>{"root.willRotate(4)", "root.willTransitionToSize(667x375)",
                                                  "root.willAnimateRotation(4)"}));
    // didRotate waits for the end of the animation and carries the orientation left behind, hence
    // 1 for portrait where willRotate had 4.
    advance(ui::kRotationDuration);
    EXPECT_EQ(journal->back(), "root.didRotate(1)") << "after the animation, from portrait";

    // Refused by the controller, by the window's orientations, or because nothing changes.
    delegate->root->autorotates = false;
    // Each refusal below has a single cause: the previous obstacle is lifted before the next is
    // set up. The interface stays in LandscapeLeft throughout, which the last check of the group
    // confirms.
    EXPECT_FALSE(harness.rotate(InterfaceOrientation::Portrait));
    delegate->root->autorotates = true;
    delegate->root->mask = ui::InterfaceOrientationMask::Landscape;
    EXPECT_FALSE(harness.rotate(InterfaceOrientation::Portrait));
    delegate->root->mask = ui::InterfaceOrientationMask::All;
    // The root allows everything again, so it is the delegate's answer for the window that rules
    // out portrait.
    delegate->mask = ui::InterfaceOrientationMask::Landscape;
    EXPECT_FALSE(harness.rotate(InterfaceOrientation::Portrait));
    // LandscapeLeft is within the delegate's landscape mask, so what refuses this one is that the
    // interface is there already.
    EXPECT_FALSE(harness.rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(harness.application().statusBarOrientation(), InterfaceOrientation::LandscapeLeft);

    // Unanimated: the didRotate call comes on the next turn.
    delegate->mask.reset();
    // The delegate's mask had to be lifted first, since it would still refuse portrait. No
    // advance() is needed between the turn and its didRotate line, which now carries 4, the
    // LandscapeLeft just left.
    journal->clear();
    EXPECT_TRUE(harness.rotate(InterfaceOrientation::Portrait));
    EXPECT_EQ(journal->back(), "root.didRotate(4)");
    EXPECT_EQ(delegate->window->frame(), (gfx::Rect{0, 0, 375, 667}));
}

TEST_F(ApplicationTest, PhoneDoesNotTurnUpsideDownUnlessTheDelegateSaysSo) {
    auto journal = makeJournal();
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    ui::ApplicationHarness harness(delegate);
    harness.launch();
    // Nothing but the delegate's mask differs between the two attempts: empty refuses, All lets
    // the same turn through.
    EXPECT_FALSE(harness.rotate(InterfaceOrientation::PortraitUpsideDown));
    delegate->mask = ui::InterfaceOrientationMask::All;
    EXPECT_TRUE(harness.rotate(InterfaceOrientation::PortraitUpsideDown));
}

// The portrait rule: a phone held sideways keeps a portrait-only page upright; the interface turns
// with the device only under a controller that supports it (the player), and comes back upright as soon
// as that controller leaves. What an alert's presentation leaves on view turns only where it can.
TEST_F(ApplicationTest, APortraitPageStaysUprightOnATurnedDeviceAndAPlayerOverItTurns) {
    auto journal = makeJournal();
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    ui::ApplicationHarness harness(delegate);
    harness.launch();
    auto& application = harness.application();
    delegate->root->mask = ui::InterfaceOrientationMask::Portrait;
    delegate->root->autorotates = false;
    const gfx::Rect upright{0, 0, 375, 667}, sideways{0, 0, 667, 375};

    // A false result speaks of the interface only. The device has still been turned, and the later
    // steps depend on that: the player finds its landscape orientation from it without another
    // rotate().
    EXPECT_FALSE(harness.rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(fnd::Device::current().orientation(), InterfaceOrientation::LandscapeLeft)
        << "the device is held sideways all the same";
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(delegate->window->frame(), upright);

    // A sheet that leaves the page on view (an alert's style) turns nothing, whatever it supports.
    auto sheet = journalController("sheet", journal);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    delegate->root->presentViewController(sheet, true);
    advance(ui::kModalTransitionDuration);
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::Portrait);
    delegate->root->dismissViewControllerAnimated(true);
    advance(ui::kModalTransitionDuration);

    // The player covers the page and turns with the device, before its view is made: it is laid out
    // once, sideways.
    auto player = journalController("player", journal);
    player->mask = ui::InterfaceOrientationMask::AllButUpsideDown;
    // Cleared just before presenting, so that the first line shows what the presentation does
    // first: it tells the page on view about the turn, before the player records anything.
    journal->clear();
    delegate->root->presentViewController(player, true);
    // Checked without advancing the clock: the turn belongs to presentViewController itself and
    // does not wait for the transition to finish.
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(delegate->window->frame(), sideways);
    EXPECT_EQ(journal->front(), "root.willRotate(4)");
    advance(ui::kModalTransitionDuration);
    EXPECT_EQ(player->view()->frame(), sideways);
    // Turned upright and back while it plays, as a person turns the phone.
    EXPECT_TRUE(harness.rotate(InterfaceOrientation::Portrait));
    // Ends on the other landscape side than the one it began with. The frame is the same 667x375
    // for both, but the device check after the dismissal can now tell that this last orientation
    // was kept.
    EXPECT_TRUE(harness.rotate(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(player->view()->frame(), sideways);

    // Closed while held sideways: the page comes back upright, laid out so before it shows.
    delegate->root->dismissViewControllerAnimated(true);
    // As with presenting, the interface and window change within the dismiss call; the clock is
    // advanced afterwards, for the transition.
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(delegate->window->frame(), upright);
    advance(ui::kModalTransitionDuration);
    EXPECT_EQ(delegate->root->view()->frame(), upright);
    EXPECT_EQ(fnd::Device::current().orientation(), InterfaceOrientation::LandscapeRight);

    // A window made key brings the interface to what its controllers allow: a pad's turn at once.
    auto other = ui::Window::create();
    auto anyWay = journalController("any way", journal);
    other->setRootViewController(anyWay);
    other->makeKeyAndVisible();
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(other->frame(), sideways);
    // The first window's root still allows portrait only, so making that window key brings the
    // interface upright although nothing here turns the device.
    delegate->window->makeKeyAndVisible();
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::Portrait);
}

// Where the interface goes when the controller on top changes: to the device's orientation when the
// top turns with the device and supports it (and the window too), else where it is when that is
// supported, else to the top's preferred orientation, else to the first it supports.
TEST_F(ApplicationTest, TheInterfaceGoesToTheDevicesOrientationWhereTheTopAllowsItElseToOneItSupports) {
    using M = ui::InterfaceOrientationMask;
    using O = InterfaceOrientation;
    // One row of the decision table. The rows are filled by position, so the order of the fields
    // must match them.
    struct Case {
        const char* what;
        // The starting point: how the device is held, and where the interface stands before the
        // top controller is presented. The two may differ.
        O device, interface;
        M top;
        bool autorotates;
        // The delegate's mask for the window; {} leaves it empty, so that the delegate sets no
        // limit of its own.
        std::optional<M> window;
        // The orientation after presenting. For the player kept upright by its window, the
        // device's LandscapeLeft is in the top's mask but not in the window's Portrait, so the
        // interface stays in Portrait. For the landscape-only top, Portrait is supported neither
        // as the device's nor as the current orientation, so the result is LandscapeLeft.
        O expected;
    } cases[] = {
        {"a player on a turned phone",
         O::LandscapeLeft,
         O::Portrait,
         M::AllButUpsideDown,
         true,
         {},
         O::LandscapeLeft},
        {"a page on a turned phone", O::LandscapeLeft, O::Portrait, M::Portrait, false, {}, O::Portrait},
        {"a page back from the player",
         O::LandscapeRight,
         O::LandscapeRight,
         M::Portrait,
         false,
         {},
         O::Portrait},
        {"a player the window keeps upright", O::LandscapeLeft, O::Portrait, M::AllButUpsideDown, true,
         M::Portrait, O::Portrait},
        {"a top that does not turn keeps a supported orientation",
         O::LandscapeLeft,
         O::Portrait,
         M::AllButUpsideDown,
         false,
         {},
         O::Portrait},
        {"a landscape-only top on an upright device",
         O::Portrait,
         O::Portrait,
         M::Landscape,
         true,
         {},
         O::LandscapeLeft},
        {"an upside-down device the phone does not follow",
         O::PortraitUpsideDown,
         O::LandscapeLeft,
         M::All,
         true,
         {},
         O::LandscapeLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto journal = makeJournal();
        auto delegate = std::make_shared<RecordingDelegate>(journal);
        ui::ApplicationHarness harness(delegate);
        harness.launch();
        // Sets interface and device directly, because rotate() would apply the very rules under
        // test and could refuse the combination a row asks for.
        harness.application().setStatusBarOrientation(c.interface);
        fnd::Device::current().setOrientation(c.device);
        delegate->mask = c.window;
        auto top = journalController("top", journal);
        // Mask and autorotates must be in place before presenting, as the orientation is decided
        // during that call. Without animation, and with no advance(), the result can be read
        // straight away.
        top->mask = c.top;
        top->autorotates = c.autorotates;
        delegate->root->presentViewController(top, false);
        EXPECT_EQ(harness.application().statusBarOrientation(), c.expected);
        EXPECT_EQ(fnd::Device::current().orientation(), c.device) << "the device stays as it is held";
    }
}

// A turn reaches the controllers on screen only: here the player over the stack. Those that were away
// take the new size when they come back, from their container, and are laid out at it before they show:
// the page under the player before it appears again, the page below it in the stack before it appears
// on the way back, with the child inside it.
TEST_F(ApplicationTest, ATurnReachesOnlyWhatIsOnScreenAndWhatComesBackIsLaidOutAtTheNewSize) {
    // Replaces three of the journalling callbacks to record the view's width, so that a line shows
    // the size a page had at that moment as well as the call itself.
    class Page : public JournalController {
      public:
        void viewWillAppear(bool) override { note("willAppear(" + width() + ")"); }
        void viewDidAppear(bool) override { note("didAppear"); }
        void viewDidLayoutSubviews() override { note("didLayout(" + width() + ")"); }
        // The cast gives "667"; to_string on a floating-point width would add six decimals and
        // break the string comparisons.
        std::string width() { return std::to_string(static_cast<int>(view()->bounds().width())); }
    };
    auto journal = makeJournal();
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    ui::ApplicationHarness harness(delegate);
    harness.launch();
    // Name and journal are set before the page is handed out, so that its callbacks have both by
    // the time it joins a container.
    auto page = [&journal](const std::string& name) {
        auto vc = ui::ViewController::create<Page>();
        vc->name = name;
        vc->journal = journal;
        return vc;
    };
    auto below = page("below"), top = page("top"), inside = page("inside"), aside = page("aside");
    // The stack takes the place of the root made at launch: "below" is covered by "top", and later
    // the player covers both.
    auto navigation = ui::NavigationController::create(below);
    navigation->pushViewController(top, false);
    delegate->window->setRootViewController(navigation);
    // Two children of the top page: one shown in its view, one kept off screen (a page not attached).
    for (const auto& child : {inside, aside}) top->addChildViewController(child);
    // Both children belong to the top page, but just this one's view is put on screen. The view of
    // "aside" is deliberately never asked for, which the isViewLoaded check later depends on.
    top->view()->addSubview(inside->view());
    // Lets the child's width follow its parent's, which is how it reaches 667 after the turn
    // without being resized by the test.
    inside->view()->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    inside->didMoveToParentViewController(top);
    settle();
    auto player = journalController("player", journal);
    top->presentViewController(player, true);
    advance(ui::kModalTransitionDuration);
    journal->clear();

    ASSERT_TRUE(harness.rotate(InterfaceOrientation::LandscapeLeft));
    settle();
    // Of all the controllers, the player alone may be told of the new size. A line from "top",
    // "below" or "inside" would mean that the turn had reached a page off screen.
    std::vector<std::string> sized;
    for (const auto& line : *journal)
        if (line.find("willTransitionToSize") != std::string::npos) sized.push_back(line);
    EXPECT_EQ(sized, (std::vector<std::string>{"player.willTransitionToSize(667x375)"}));

    // Done: the page under the player has its new size before it appears, and is laid out at it (its
    // child too) before it has appeared.
    journal->clear();
    navigation->dismissViewControllerAnimated(true);
    advance(ui::kModalTransitionDuration);
    // Takes one controller's lines out of the journal and strips the name: "top.willAppear(667)"
    // comes back as "willAppear(667)". The lines are removed as they are read, so a second call
    // for the same name gives just what was added since. The dot in the prefix keeps apart names
    // where one begins with the other.
    auto seen = [&journal](const std::string& name) {
        std::vector<std::string> lines;
        for (const auto& line : *journal)
            if (line.rfind(name + ".", 0) == 0) lines.push_back(line.substr(name.size() + 1));
        journal->erase(
            std::remove_if(journal->begin(), journal->end(),
                           [&name](const std::string& line) { return line.rfind(name + ".", 0) == 0; }),
            journal->end());
        return lines;
    };
    auto shown = seen("top");
    ASSERT_FALSE(shown.empty());
    // The width is already 667 at the first call, so the page has its size before any layout is
    // recorded. With willAppear first and didAppear last, the didLayout(667) found below must lie
    // between them.
    EXPECT_EQ(shown.front(), "willAppear(667)");
    EXPECT_EQ(shown.back(), "didAppear");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "didLayout(667)"), shown.end())
        << ::testing::PrintToString(shown);
    EXPECT_EQ(inside->view()->bounds().width(), 667);
    EXPECT_EQ(seen("inside").back(), "didAppear");
    EXPECT_EQ(aside->isViewLoaded(), false) << "never on screen, never made";

    // Back: the page below takes the width of the turned stack and is laid out at it before it shows.
    navigation->popViewControllerAnimated(true);
    advance(1);
    // The journal has been cleared since the setup, so these lines cannot stem from its first time
    // in the stack. didAppear being last again places the layout found below before it.
    auto back = seen("below");
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back(), "didAppear");
    auto laidOut = std::find(back.begin(), back.end(), "didLayout(667)");
    EXPECT_NE(laidOut, back.end()) << ::testing::PrintToString(back);
    EXPECT_EQ(below->view()->bounds().width(), 667);
}

TEST_F(ApplicationTest, BackgroundTasksExpireOnceAfterTheAllowance) {
    auto& application = app();
    application.launch(nullptr);
    // Shared by all the expiry handlers in this test, so the count shows how many ran, whichever
    // task they belonged to.
    int expired = 0;
    ui::BackgroundTaskIdentifier ended = application.beginBackgroundTask([&] { ++expired; });
    ui::BackgroundTaskIdentifier lingering =
        application.beginBackgroundTaskWithName("upload", [&] { ++expired; });
    EXPECT_NE(ended, ui::kBackgroundTaskInvalid);
    EXPECT_NE(ended, lingering);
    // Ended in good time, so its handler must never run; the count of 1 after the expiry confirms
    // it.
    application.endBackgroundTask(ended);
    // Compared with a large bound, since what matters is that no real limit applies, not the exact
    // number.
    EXPECT_GT(application.backgroundTimeRemaining(), 1e9) << "unlimited in the foreground";

    application.enterBackground();
    advance(100);
    EXPECT_DOUBLE_EQ(application.backgroundTimeRemaining(), ui::kBackgroundTimeAllowance - 100);
    EXPECT_EQ(expired, 0);
    fnd::LogCapture log;
    // 180 s in the background in total. Nothing had expired at 100 s and the allowance is used up
    // now, so it lies above 100 s and at most at 180 s.
    advance(80);
    EXPECT_EQ(expired, 1) << "only the task still running expires";
    EXPECT_EQ(application.backgroundTaskCount(), 0u) << "and it is ended";
    EXPECT_EQ(application.beginBackgroundTask(), ui::kBackgroundTaskInvalid) << "no time left";

    // Back in the foreground before the allowance runs out: nothing expires.
    application.enterForeground();
    // This task is left open on purpose. The 500 s that follow are far beyond the allowance, so an
    // expiry still pending from the brief stay in the background would run its handler and raise
    // the count to 2.
    application.beginBackgroundTask([&] { ++expired; });
    application.enterBackground();
    application.enterForeground();
    advance(500);
    EXPECT_EQ(expired, 1);
}

// The program's end: the run loop turns on until the work begun on the way out (background tasks) has
// ended, or the grace period has passed on the loop's clock, then stops.
TEST_F(ApplicationTest, TerminationWaitsForBackgroundTasksWithinTheGracePeriod) {
    struct Case {
        const char* what;
        std::optional<double> taskEndsAfter;  // nothing: no task; infinity: the task never ends
        // Seconds on the test clock from the start of the run until the loop stops.
        double stopsAfter;
    };
    const double never = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{"no task", std::nullopt, 0}, Case{"a task ending after 1.5 s", 1.5, 1.5},
                          Case{"a task that never ends", never, ui::kTerminationGracePeriod}}) {
        SCOPED_TRACE(c.what);
        auto& application = app();
        // All three passes use the same application object, and the pass before has terminated it,
        // so it is reset before it can be launched again.
        application.resetForTesting();
        application.launch(nullptr);
        // Work a screen begins when it hears that the application goes: a save with its reply to come.
        std::shared_ptr<fnd::Timer> reply;
        // The observer runs during terminate(), inside loop().run(). It captures the case, the
        // application and the reply timer by reference, and all of them outlive that run.
        auto token = fnd::NotificationCenter::defaultCenter().addObserver(
            ui::kApplicationWillTerminateNotification, nullptr, [&](const fnd::Notification&) {
                if (!c.taskEndsAfter) return;
                const auto task = application.beginBackgroundTask();
                // A failed ASSERT returns from the lambda only, not from the test; gtest permits
                // it here because the lambda returns void.
                ASSERT_NE(task, ui::kBackgroundTaskInvalid);
                // An infinite time starts the task but no timer, which leaves the grace period as
                // the one thing that can end the wait. The timer copies the task's identifier,
                // because the local is gone when it fires.
                if (std::isfinite(*c.taskEndsAfter))
                    reply = fnd::Timer::scheduled(*c.taskEndsAfter, false, [task](fnd::Timer&) {
                        ui::Application::shared().endBackgroundTask(task);
                    });
            });
        // The loop as the program runs it; where it would sleep, the clock moves to what is due next.
        fnd::RunLoop::Waiter waiter;
        // Nothing really sleeps in this loop, so there is nothing to wake.
        waiter.wake = [] {};
        waiter.wait = [this](double seconds) {
            // An infinite wait means that nothing is due. Stopping the loop turns what would be a
            // hang into a reported failure.
            if (std::isinf(seconds)) {
                ADD_FAILURE() << "the loop would sleep for ever";
                return fnd::RunLoop::main().stop();
            }
            // Moves the clock by exactly the time the loop would have slept, so the elapsed time
            // is the sum of its waits: 1.5 s when the task ends then, 0 when nothing is waited
            // for.
            clock().advance(seconds);
        };
        loop().setWaiter(std::move(waiter));
        const double start = clock().now();
        // Queued rather than called, so that termination happens with the loop running, as it must
        // for the loop to wait and then stop itself.
        fnd::dispatchMain([] { ui::Application::shared().terminate(); });
        fnd::LogCapture log;
        loop().run();
        // The waiter's lambda holds a pointer to this fixture, so it is taken off the loop once
        // the run is over.
        loop().setWaiter(std::nullopt);
        EXPECT_DOUBLE_EQ(clock().now() - start, c.stopsAfter);
        EXPECT_EQ(application.applicationState(), ui::ApplicationState::Background);
        EXPECT_FALSE(application.isTerminating());
    }
}

TEST_F(ApplicationTest, OpensOnlyURLsOfOpenableSchemesAndRecordsThem) {
    auto& application = app();
    struct Case {
        const char* url;
        bool opens;
    };
    // "HTTP" shows that the case of a scheme does not matter, and the last two rows that a
    // well-formed URL is still refused when its scheme is not on the list.
    for (const Case& c : {Case{"https://example.org/a", true}, Case{"HTTP://example.org", true},
                          Case{"mailto:someone@example.org", true}, Case{"tel:+4612345", true},
                          Case{"vantor://item/1", false}, Case{"ftp://example.org", false}}) {
        auto url = fnd::URL::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(application.canOpenURL(*url), c.opens) << c.url;
        EXPECT_EQ(application.openURL(*url), c.opens) << c.url;
    }
    // Six URLs were tried and four opened. The refused ones are not recorded, nor does asking
    // canOpenURL add an entry.
    EXPECT_EQ(application.openedURLs().size(), 4u);
    application.setOpenableSchemes({"Vantor"});
    EXPECT_TRUE(application.canOpenURL(*fnd::URL::parse("vantor://item/1")));
    EXPECT_FALSE(application.canOpenURL(*fnd::URL::parse("https://example.org")));
}

TEST_F(ApplicationTest, StatusBarAndIndicatorState) {
    auto& application = app();
    EXPECT_EQ(application.statusBarFrame(), (gfx::Rect{0, 0, 375, ui::kStatusBarHeight}));
    application.setStatusBarHidden(true, ui::StatusBarAnimation::Slide);
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_EQ(application.lastStatusBarAnimation(), ui::StatusBarAnimation::Slide);
    // Hiding the bar empties its frame, so code that lays out below that frame gets no leftover
    // height.
    EXPECT_TRUE(application.statusBarFrame().isEmpty());
    application.setNetworkActivityIndicatorVisible(true);
    // Set on the application but read from the device, which shows that the indicator's state
    // reaches it.
    EXPECT_TRUE(fnd::Device::current().isNetworkActivityIndicatorVisible());
    application.beginReceivingRemoteControlEvents();
    EXPECT_TRUE(application.isReceivingRemoteControlEvents());
    application.endReceivingRemoteControlEvents();
    EXPECT_FALSE(application.isReceivingRemoteControlEvents());
}

// The count runs 2, 1, 0, stays at 0 for the unmatched end, then goes to 1. Had that end taken it
// to -1, the next begin would give 0 and leave the indicator hidden. The reset is made while one
// holder is still open, to show that it drops the count as well as the indicator.
TEST_F(ApplicationTest, NetworkActivityStaysShownUntilEveryHolderHasEnded) {
    auto& application = app();
    application.beginNetworkActivity();
    application.beginNetworkActivity();
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
    application.endNetworkActivity();
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible()) << "the second holder still loads";
    application.endNetworkActivity();
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
    application.endNetworkActivity();  // unmatched: ignored, never below zero
    EXPECT_EQ(application.networkActivityCount(), 0);
    application.beginNetworkActivity();
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
    application.resetForTesting();
    EXPECT_EQ(application.networkActivityCount(), 0);
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
}

}  // namespace
