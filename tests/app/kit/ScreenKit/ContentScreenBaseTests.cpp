// The content-screen base in a navigation controller on the manual clock: the bar's title view, menu
// and cast buttons, the casting bar's insets, the one-time cast introduction and the screen view.
#include <gtest/gtest.h>

#include <algorithm>

#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastIntroductionViewController.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLMainMenuButton.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "Search/VLCustomSearchBar.h"
#include "Search/VLSearchViewController.h"
#include "TestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "Views/VLNavigationTitleView.h"
#include "app/FunctionNavigator.h"
#include "foundation/Device.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "services/Analytics.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace {

// A manager whose receivers and state the test sets.
class ScriptedCastManager : public VLCastManager {
  public:
    // Scanning starts before the manager is handed out, so receiverFound talks to a scanner that
    // is already running.
    static std::shared_ptr<ScriptedCastManager> make() {
        auto manager = std::shared_ptr<ScriptedCastManager>(new ScriptedCastManager);
        manager->startScanning();
        return manager;
    }
    // Calls the scanner's own callback as if a device had been discovered, so no network or real
    // receiver is needed.
    void receiverFound() { deviceScanner()->deviceDidComeOnline({"tv-1", "Living room", "TV"}); }
    using VLCastManager::setCastState;
    // A scripted session: the state stands for the receiver application's connection.
    bool isCasting() const override {
        // The comparison relies on the order of the VLCastState values: Connected and those after
        // it count. Without an item the answer is false whatever the state, so a test sets both.
        return castState() >= VLCastState::Connected && currentCastingItem() != nullptr;
    }
};

class ListScreen : public VLRootViewController {
  public:
    std::string className() const override { return "ListScreen"; }
    // Not placed in the screen's view, because the tests read nothing but its content insets.
    std::shared_ptr<ui::ScrollView> list = ui::View::create<ui::ScrollView>({{0, 0}, {320, 400}});
    // Tells the base which scroll view has to make room for the casting bar.
    std::shared_ptr<ui::ScrollView> castAdjustScrollView() override { return list; }
};

class ContentScreenBaseTest : public vtest::Fixture {
  protected:
    // Clears the shared application, environment and device first, then registers the overlays'
    // nibs, which must be known before a screen loads. The cast manager goes in last, so every
    // screen a test makes finds one without a receiver.
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        installNewCastManager();
    }
    void TearDown() override {
        // The window is released first, so its screens go while the cast manager and the
        // application they use are still in place.
        window_.reset();
        VLAppEnvironment::current().setCastManager(nullptr);
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }

    // A scanning manager that has found no receiver yet, in place of the last one (for the next case).
    void installNewCastManager() {
        // Null on the first call, from SetUp. Later the old manager stops scanning before its
        // successor takes over, so only one of them scans at a time.
        if (manager_) manager_->stopScanning();
        manager_ = ScriptedCastManager::make();
        VLAppEnvironment::current().setCastManager(manager_);
    }
    std::shared_ptr<ListScreen> makeScreen(const std::string& title = "Movies") {
        auto screen = ui::ViewController::create<ListScreen>();
        // Set before the view loads, because the title view's label takes its text at that moment.
        screen->setTitle(title);
        return screen;
    }
    // Shows `root` in a navigation controller in a key window.
    void show(const std::shared_ptr<VLRootViewController>& root) {
        // A loop over cases calls this repeatedly: each call replaces the previous navigation
        // controller and window, and the settle at the end lets the new screen finish appearing.
        navigation_ = ui::NavigationController::create<VLNavigationController>(root);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
    }
    // Counts the right-hand items whose custom view is a cast button; plain items fail the cast
    // and are skipped. The const_cast is there because navigationItem() cannot be called on a
    // const screen, and nothing is changed through it.
    static int castItems(const VLRootViewController& screen) {
        int count = 0;
        for (const auto& item :
             const_cast<VLRootViewController&>(screen).navigationItem()->rightBarButtonItems()) {
            if (std::dynamic_pointer_cast<VLCastButton>(item->customView())) ++count;
        }
        return count;
    }

    std::shared_ptr<ScriptedCastManager> manager_;
    std::shared_ptr<VLNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ContentScreenBaseTest, TheRootScreenHasTheMenuButtonAndAPushedScreenHasNone) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        std::size_t leftItems;
    };
    for (const auto& c : {Case{"phone", fnd::ScreenEnvironment::phone375x667(), 1},
                          Case{"pad", {fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20}, 2}}) {
        // Must precede makeScreen, since the bar items are chosen by the device's idiom.
        fnd::Device::current().setScreen(c.screen);
        auto root = makeScreen();
        show(root);
        // The tablet has two items because a spacer precedes the button; its width of -16 pulls
        // the button 16 points towards the edge. The phone has the button alone, so back() is the
        // menu button in both cases.
        auto& left = root->navigationItem()->leftBarButtonItems();
        ASSERT_EQ(left.size(), c.leftItems) << c.name;
        if (c.leftItems == 2) {
            EXPECT_TRUE(left[0]->isSpace()) << c.name;
            EXPECT_DOUBLE_EQ(left[0]->width(), -16.0) << c.name;
        }
        int menuTaps = 0;
        // Replaces the navigation to the menu with a counter, so a tap can be checked without a
        // menu being built.
        vtest::FunctionNavigator::of(*root).onMenu = [&menuTaps] { ++menuTaps; };
        if (c.leftItems == 2) {
            // The tablet's button is the drop-down menu's own, with its arrow.
            auto button = std::dynamic_pointer_cast<VLMainMenuButton>(left.back()->customView());
            ASSERT_TRUE(button) << c.name;
            EXPECT_EQ(button, root->menuButton());
            ASSERT_TRUE(button->arrowImage() && button->arrowImage()->image()) << c.name;
            EXPECT_EQ(button->arrowImage()->image()->name(), "menu_arrow");
            // This item wraps a custom view, so the touch is sent to the button inside it, whereas
            // the phone's item carries the action itself. Both ways must end in exactly one onMenu
            // call.
            button->button()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
        } else {
            EXPECT_TRUE(left.back()->sendAction()) << c.name;
        }
        EXPECT_EQ(menuTaps, 1) << c.name;

        auto second = makeScreen("Series");
        // The pushed screen is made the same way as the root, so its place in the stack is the
        // only reason for it to have no menu button.
        navigation_->pushViewController(second, false);
        settle();
        EXPECT_TRUE(second->navigationItem()->leftBarButtonItems().empty()) << c.name;
    }
}

TEST_F(ContentScreenBaseTest, TheTitleViewShowsTheTitleFromViewLoadAndLaterTitlesOnlyWithTheLogo) {
    auto screen = makeScreen("Movies");
    show(screen);
    ui::Driver driver;
    // The bar must show the screen's own title view and not a copy, since the checks below read
    // the label through the screen.
    EXPECT_EQ(screen->navigationItem()->titleView(), screen->titleView());
    EXPECT_EQ(screen->titleView()->titleLabel()->text(), "Movies");
    EXPECT_TRUE(driver.exists(ui::Query::className("VLNavigationTitleView")));

    // Logo off: the bar's title follows, the label keeps the text it got at load.
    screen->setTitle("Films");
    EXPECT_EQ(screen->navigationItem()->title(), "Films");
    EXPECT_EQ(screen->titleView()->titleLabel()->text(), "Movies");

    screen->setShowLogoInTitle(true);
    EXPECT_TRUE(screen->titleView()->showLogo());
    screen->setTitle("Kids");
    // With the logo on, a new title does reach the label. That text still gives the view its
    // width, which is why the limit is checked again below.
    EXPECT_EQ(screen->titleView()->titleLabel()->text(), "Kids");
    EXPECT_LE(screen->titleView()->frame().width(), VLNavigationTitleView::kPhoneMaximumWidth);
}

TEST_F(ContentScreenBaseTest, ALongTitleIsCutToTheWidthOfItsIdiomAndOrientation) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        double limit;
    };
    // Far wider than any of the three limits, so the view's width must equal the limit exactly and
    // not merely stay under it.
    const std::string longTitle(120, 'W');
    for (const auto& c :
         {Case{"phone", fnd::ScreenEnvironment::phone375x667(), VLNavigationTitleView::kPhoneMaximumWidth},
          Case{"pad portrait",
               {fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20},
               VLNavigationTitleView::kPadPortraitMaximumWidth},
          Case{"pad landscape",
               {fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20, fnd::InterfaceOrientation::LandscapeLeft},
               VLNavigationTitleView::kPadLandscapeMaximumWidth}}) {
        fnd::Device::current().setScreen(c.screen);
        auto screen = makeScreen(longTitle);
        show(screen);
        EXPECT_DOUBLE_EQ(screen->titleView()->frame().width(), c.limit) << c.name;
        // A short title keeps the view narrower than the limit.
        auto shortScreen = makeScreen("TV");
        // The counter-check: a view fixed at its maximum width would pass the long title but fail
        // here.
        navigation_->pushViewController(shortScreen, false);
        settle();
        EXPECT_LT(shortScreen->titleView()->frame().width(), c.limit) << c.name;
        EXPECT_GT(shortScreen->titleView()->frame().width(), 0) << c.name;
    }
}

TEST_F(ContentScreenBaseTest, TheCastButtonTakesItsPlacePerIdiomOnceAndLeavesWithTheReceivers) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        bool searchItem;
        std::size_t rightItems;
        // The position in the right-hand items, which the bar lays out from its right edge
        // inwards: 0 is the outermost.
        std::size_t castAt;
    };
    const fnd::ScreenEnvironment pad{fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20};
    for (const auto& c : {Case{"phone with search", fnd::ScreenEnvironment::phone375x667(), true, 2, 1},
                          Case{"phone without search", fnd::ScreenEnvironment::phone375x667(), false, 1, 0},
                          Case{"pad with search", pad, true, 2, 0}}) {
        fnd::Device::current().setScreen(c.screen);
        // The search item decides whether there is a search button. It is set in every case, to
        // null as well, so nothing carries over from the case before.
        VLAppEnvironment::current().setSearchItem(c.searchItem ? std::make_shared<VLItem>() : nullptr);
        auto screen = makeScreen();
        show(screen);
        EXPECT_EQ(castItems(*screen), 0) << c.name << ": no receiver yet";

        manager_->receiverFound();
        // The repeated calls are deliberate: the button is asked for in several ways and must
        // still appear once. On the phone with search that gives two items, search at 0 and cast
        // at 1; on the tablet the two change places.
        screen->showSearchButton();
        screen->showSearchButton();
        screen->castDeviceAvailable();
        // A copy, so the items can still be compared after the cast button has been taken off the
        // bar.
        auto right = screen->navigationItem()->rightBarButtonItems();
        ASSERT_EQ(right.size(), c.rightItems) << c.name;
        EXPECT_EQ(castItems(*screen), 1) << c.name;
        EXPECT_EQ(right[c.castAt]->customView(), screen->castButton()) << c.name;
        // Where a person sees it: rightmost on the bar as the first item, else left of the search button.
        auto bar = navigation_->navigationBar();
        // Brings the frames up to date before they are compared.
        bar->layoutIfNeeded();
        // The right edge of whatever reaches furthest right, the cast button aside. The cast
        // button must end beyond it as item 0 and short of it as item 1.
        double othersMaxX = 0;
        for (const auto& view : bar->subviews())
            if (view != screen->castButton()) othersMaxX = std::max(othersMaxX, view->frame().maxX());
        if (c.castAt == 0) {
            EXPECT_GT(screen->castButton()->frame().maxX(), othersMaxX) << c.name;
        } else {
            EXPECT_LT(screen->castButton()->frame().maxX(), othersMaxX) << c.name;
        }

        fnd::NotificationCenter::defaultCenter().post(kVTLMCastNoDevicesAvailable);
        auto left = screen->navigationItem()->rightBarButtonItems();
        EXPECT_EQ(castItems(*screen), 0) << c.name;
        ASSERT_EQ(left.size(), c.rightItems - 1) << c.name;
        if (c.searchItem) {
            // The remaining item must be the same search item as before, not a new one. It was at
            // 1 if the cast button was at 0, and at 0 otherwise.
            EXPECT_EQ(left[0], right[c.castAt == 0 ? 1 : 0]) << c.name;
        }

        // The next case begins by expecting no cast button, so it needs a manager that has found
        // no receiver.
        installNewCastManager();
    }
}

// The tablet's bar: the title view (a long title, or the tenant's logo standing out of the frame its
// hidden title sized) keeps its place in the middle and the bar's 8 points from the search field,
// which gives up width for it once the cast button comes.
TEST_F(ContentScreenBaseTest, OnATabletTheSearchFieldGivesUpWidthSoTheTitleViewKeepsItsPlaceAndSpacing) {
    struct Case {
        const char* name;
        fnd::InterfaceOrientation orientation;
        bool logo;
    };
    const std::string longTitle(120, 'W');
    for (const auto& c : {Case{"portrait, a long title", fnd::InterfaceOrientation::Portrait, false},
                          Case{"portrait, the logo", fnd::InterfaceOrientation::Portrait, true},
                          Case{"landscape, a long title", fnd::InterfaceOrientation::LandscapeLeft, false},
                          Case{"landscape, the logo", fnd::InterfaceOrientation::LandscapeLeft, true}}) {
        SCOPED_TRACE(c.name);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024(c.orientation));
        VLAppEnvironment::current().setSearchItem(std::make_shared<VLItem>());
        // The logo cases use a short title on purpose: it makes the view narrow, so the logo can
        // stand out of it.
        auto screen = makeScreen(c.logo ? "Movies" : longTitle);
        show(screen);
        screen->showSearchButton();
        auto titleView = std::dynamic_pointer_cast<VLNavigationTitleView>(screen->titleView());
        ASSERT_TRUE(titleView);
        if (c.logo) {
            // The label keeps its text, and with it the view's width; the logo is wider.
            screen->setShowLogoInTitle(true);
            titleView->logoImageView()->setImage(gfx::Image::named("logo_nav_lumeno"));
            titleView->logoImageView()->sizeToFit();
            // Confirms that the logo really does overhang; if it fitted inside the frame, these
            // cases would test nothing beyond the title's own width.
            ASSERT_GT(titleView->logoImageView()->frame().maxX(), titleView->frame().width());
        }
        ASSERT_TRUE(screen->searchController());
        auto field = screen->searchController()->searchBar();
        auto bar = navigation_->navigationBar();
        const double width = bar->bounds().width();
        // The same screen is measured twice. The pass without a receiver has to come first,
        // because the second one adds a receiver and does not withdraw it.
        for (const bool receiver : {false, true}) {
            SCOPED_TRACE(receiver ? "with a receiver" : "without one");
            if (receiver) {
                manager_->receiverFound();
                screen->castDeviceAvailable();
            }
            bar->setNeedsLayout();
            bar->layoutIfNeeded();
            // The title view may not give way when the cast button arrives, so its middle is
            // compared with the bar's middle in both passes.
            EXPECT_EQ(titleView->frame().midX(), width / 2) << "in its place";
            // The area really seen: the title view's frame joined with each visible subview,
            // converted to the bar's space. An overhanging logo widens it, while hidden subviews
            // are left out.
            gfx::Rect shown = titleView->frame();
            for (const auto& sub : titleView->subviews())
                if (!sub->isHidden()) shown = shown.unionWith(sub->convertRectToView(sub->bounds(), bar));
            // Measured from the visible edge and not from the frame: if the logo ended at 500, the
            // field could start at 508 at the earliest.
            EXPECT_GE(field->frame().minX() - shown.maxX(), 8)
                << "the field's width " << field->frame().width();
            if (receiver) {
                ASSERT_TRUE(screen->castButton());
                // The field must keep its distance on the other side too, so it has to shrink and
                // cannot simply move right.
                EXPECT_GE(screen->castButton()->frame().minX() - field->frame().maxX(), 8);
            }
        }
        installNewCastManager();
    }
}

TEST_F(ContentScreenBaseTest, TheCastIntroductionIsShownOnceAndWaitsForTheStartUpModals) {
    // Done before the screen exists, so a missing receiver cannot be the reason why the
    // introduction is held back.
    manager_->receiverFound();
    auto& defaults = fnd::UserDefaults::standard();

    // Not allowed on this screen: pending, nothing stored.
    auto screen = makeScreen();
    show(screen);
    // True means that the introduction is still pending; once it has been shown and stored, the
    // same call returns false.
    EXPECT_TRUE(screen->showCastIntroductionAfterLoad());
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(defaults.boolForKey(kVTLMChromecastIntroDisplayed));

    // The start-up modals are done and the screen now allows it.
    screen->setCanShowCastIntro(true);
    fnd::NotificationCenter::defaultCenter().post(kVTLMFullScreenModalDismissed);
    settle();
    auto intro =
        std::dynamic_pointer_cast<VLCastIntroductionViewController>(screen->presentedViewController());
    ASSERT_TRUE(intro);
    // Read before the OK tap: the introduction counts as displayed from its presentation, not from
    // its dismissal.
    EXPECT_TRUE(defaults.boolForKey(kVTLMChromecastIntroDisplayed));
    EXPECT_FALSE(screen->showCastIntroductionAfterLoad());
    // It points just right of the cast button's middle, in the window's space.
    auto button = screen->castButton();
    // The button's frame is in its superview's space, so the conversion starts from there and ends
    // in the space of the screen view's parent. A middle at 320 gives 328 before the conversion.
    auto centre = button->superview()->convertPointToView(
        {button->frame().midX() + 8.0, button->frame().midY()}, screen->view()->superview());
    EXPECT_DOUBLE_EQ(intro->castIconCenterPoint().x, centre.x);
    EXPECT_DOUBLE_EQ(intro->castIconCenterPoint().y, centre.y);
    // Closes the introduction, so that the null checks at the end would notice a second one.
    intro->okButtonTapped();
    settle();

    // Never again on this installation, on any screen.
    auto next = makeScreen("Series");
    // This screen has permission as well, which leaves the stored flag as the only thing to hold
    // the introduction back.
    next->setCanShowCastIntro(true);
    navigation_->pushViewController(next, false);
    settle();
    // Two more occasions on which a screen could offer the introduction: the popover being hidden
    // and a receiver becoming available.
    fnd::NotificationCenter::defaultCenter().post(kVLCastPopoverIsHiddenNotification);
    next->castDeviceAvailable();
    EXPECT_FALSE(next->presentedViewController());
    EXPECT_FALSE(screen->presentedViewController());
}

// A receiver known before the page loads, as at start-up: the page loads in no window, so the
// introduction waits until the page has appeared, is stored only then, and leaves the page's next
// presentation and dismissal (the Family exit's) to the page.
TEST_F(ContentScreenBaseTest, AnIntroductionOfferedBeforeThePageIsInAWindowShowsOnceItAppears) {
    manager_->receiverFound();
    auto& defaults = fnd::UserDefaults::standard();
    auto screen = makeScreen();
    screen->setCanShowCastIntro(true);
    navigation_ = ui::NavigationController::create<VLNavigationController>(screen);
    // Asking for the view loads it, although the navigation controller is not in a window yet.
    screen->view();
    EXPECT_FALSE(screen->presentedViewController()) << "nothing is presented out of sight";
    // Storing the flag now would lose the introduction for good, since nobody has seen it.
    EXPECT_FALSE(defaults.boolForKey(kVTLMChromecastIntroDisplayed));

    window_ = ui::Window::create();
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    settle();
    auto intro =
        std::dynamic_pointer_cast<VLCastIntroductionViewController>(screen->presentedViewController());
    ASSERT_TRUE(intro);
    // Being presented is not enough; the introduction has to be in the window, where it can be
    // seen.
    EXPECT_TRUE(intro->view()->window());
    EXPECT_TRUE(defaults.boolForKey(kVTLMChromecastIntroDisplayed));
    intro->okButtonTapped();
    settle();
    EXPECT_FALSE(screen->presentedViewController());

    // A plain controller plays the part of the page's own modal. It must be presented and
    // dismissed normally, with nothing of the postponed introduction interfering.
    auto exit = ui::ViewController::create();
    screen->presentViewController(exit, false);
    settle();
    ASSERT_EQ(screen->presentedViewController(), exit);
    screen->dismissViewControllerAnimated(true);
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(exit->view()->window());
}

TEST_F(ContentScreenBaseTest, TheCastBarGrowsTheListInsetsWhileCastingOnly) {
    auto screen = makeScreen();
    screen->setCanShowCastBar(true);
    auto other = makeScreen("Other");  // does not allow the bar
    show(screen);
    // Loads the view without showing it, so this screen too is ready when the state changes and
    // only its missing permission keeps the bar away.
    other->view();
    // Taken before casting starts, so the checks look for a change of exactly the bar's height
    // whatever inset the list had.
    const double bottom = screen->list->contentInset().bottom;

    // The item goes first because isCasting() needs both the item and the state when the state
    // change is heard.
    manager_->setCurrentCastingItem(std::make_shared<VLItem>());
    manager_->setCastState(VLCastState::Connected);
    // At this point isCasting() is already true, yet the bar waits for the Casting state.
    EXPECT_FALSE(screen->castBar());
    manager_->setCastState(VLCastState::Casting);
    ASSERT_TRUE(screen->castBar());
    EXPECT_EQ(screen->castBar()->superview(), screen->view());
    EXPECT_DOUBLE_EQ(screen->list->contentInset().bottom, bottom + VLCastBar::kHeight);
    EXPECT_FALSE(other->castBar());
    // A second state post adds no second bar.
    manager_->setCastState(VLCastState::Casting);
    EXPECT_DOUBLE_EQ(screen->list->contentInset().bottom, bottom + VLCastBar::kHeight);

    // A tap on the bar opens the player for the item being cast, and nothing without one.
    std::vector<std::shared_ptr<VLItem>> played;
    // Records the items instead of opening a player, so both the number of openings and the item
    // passed can be checked.
    vtest::FunctionNavigator::of(*screen).onPlayCastItem = [&played](const std::shared_ptr<VLItem>& item) {
        played.push_back(item);
    };
    ui::Driver driver;
    settle();
    ASSERT_TRUE(driver.tap(screen->castBar()));
    settle();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], manager_->currentCastingItem());
    manager_->setCurrentCastingItem(nullptr);
    // Called directly, since the question is only what happens without an item: the count stays at
    // 1.
    screen->displayPlaybackControls();
    EXPECT_EQ(played.size(), 1u);

    // Keeps the bar alive after the screen has let go of it, so its removal from the view can be
    // checked.
    auto bar = screen->castBar();
    manager_->setCastState(VLCastState::Idle);
    EXPECT_FALSE(screen->castBar());
    EXPECT_FALSE(bar->superview());
    // Back to the starting value exactly, so the height is taken off once, even though Casting was
    // set twice.
    EXPECT_DOUBLE_EQ(screen->list->contentInset().bottom, bottom);
}

TEST_F(ContentScreenBaseTest, EveryAppearanceThemesTheViewAndTheLoadingOverlay) {
    auto theme = AdultModeTheme::singleton();
    // A plain view themed the same way supplies the expected colour, so the test names no colour
    // of its own.
    auto probe = ui::View::create();
    theme->applyToView(*probe, ThemeViewType::Default);
    // Without this, a theme that sets no background would let the comparisons below pass on two
    // missing colours.
    ASSERT_TRUE(probe->backgroundColor());

    auto screen = makeScreen();
    screen->setTheme(theme);
    show(screen);
    EXPECT_EQ(screen->view()->backgroundColor(), probe->backgroundColor());
    ASSERT_TRUE(screen->loadingView());
    EXPECT_EQ(screen->loadingView()->backgroundColor(), probe->backgroundColor());
    EXPECT_EQ(screen->failedView()->superview(), screen->view()) << "the failed overlay covers the screen";

    // Changed in between, themed again when the screen comes back.
    screen->view()->setBackgroundColor(gfx::Color::white());
    // Covering the screen and popping back makes it appear a second time without loading again, so
    // the colour can only return through the appearance.
    navigation_->pushViewController(makeScreen("Next"), false);
    settle();
    navigation_->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(screen->view()->backgroundColor(), probe->backgroundColor());
}

TEST_F(ContentScreenBaseTest, AppearanceSendsTheScreenViewOnlyWhenAskedAndNamed) {
    auto analytics = svc::Analytics::sharedInstance();
    analytics->resetForTesting();
    // Set up after the reset, which would otherwise undo it, and before the first screen appears.
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder recorder(analytics);
    struct Case {
        const char* name;
        bool automatic;
        // An absent name and an empty one are separate cases, and neither may send anything.
        std::optional<std::string> source;
        bool sent;
    };
    for (const auto& c :
         {Case{"named", true, "Home_Movies", true}, Case{"empty", true, "", false},
          Case{"none", true, std::nullopt, false}, Case{"not asked", false, "Home_Movies", false}}) {
        auto screen = makeScreen();
        // Both settings must be in place before show(), because the appearance is what sends the
        // screen view.
        screen->setAutomaticallySendAnalyticsPageView(c.automatic);
        screen->setNavigationSource(c.source);
        show(screen);
        // Pushes out queued hits, so the recorder holds them by the time it is read.
        analytics->dispatch();
        auto hits = recorder.hits();
        // Emptied for each case, so the count below belongs to one screen only.
        recorder.clear();
        ASSERT_EQ(hits.size(), c.sent ? 1u : 0u) << c.name;
        if (c.sent) {
            // "&t" is the hit type and "&cd" the screen name in the Google Analytics protocol; the
            // name sent is the navigation source and not the screen's title, "Movies".
            EXPECT_EQ(hits[0].field("&t"), "screenview") << c.name;
            EXPECT_EQ(hits[0].field("&cd"), "Home_Movies") << c.name;
        }
    }
    // The analytics object is shared, so the client set up here is removed before the next test.
    analytics->resetForTesting();
}

}  // namespace
