// The content-screen base's hooks, its modal animators (cast introduction, search modal), its search
// entry on phone and tablet, the chosen search result, the modal wrapper and what Escape closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "GoogleCast/CircleMask.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastIntroductionViewController.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "ScreenKit/VLTransparentTransition.h"
#include "Search/VLSearchDropInTransition.h"
#include "Search/VLSearchViewController.h"
#include "TestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "Views/VLNavigationTitleView.h"
#include "app/FunctionNavigator.h"
#include "app/kit/ScreenKit/ZoomDestinationScreen.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/InputRouter.h"
#include "ui/Label.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace {

// Overrides nothing but its class name, so what the tests see on it is the base's own behaviour.
// It is also the type show() makes when no other is asked for.
class PlainScreen : public VLRootViewController {
  public:
    std::string className() const override { return "PlainScreen"; }
};

// How a tablet's content screen ends after its search overlay or cast popover was closed.
struct OverlayEnd {
    // The Escape test fills this struct by position, so a new field has to go into that braced
    // list at the same place. The alpha is compared exactly, which works because a closed overlay
    // is expected at 0 and an open one at 1.
    double overlayAlpha = 0;
    // The two popover flags can differ: popoverShown tells whether the cast manager still holds a
    // popover, popoverInScreen whether the popover that was open before closing is still a subview
    // of the screen's view.
    bool overlayTouchable = false, barEditing = false, popoverShown = false, popoverInScreen = false;
    int searchCancels = 0, playbackControlsShown = 0;
    // Names in order of arrival, gathered after the overlay had opened, so what opening posts is
    // not in here.
    std::vector<std::string> posted;
    // Depth of the navigation stack: 2 means the tested screen stayed on top of the root, 1 that
    // it was popped.
    std::size_t screens = 0;
    // The defaulted comparison takes in a new field by itself; the printing operator below does
    // not and has to be extended by hand.
    bool operator==(const OverlayEnd&) const = default;
};

// GoogleTest uses this to print both ends when they differ, so a failure tells in words which part
// of the closing went another way.
std::ostream& operator<<(std::ostream& out, const OverlayEnd& end) {
    out << "search overlay alpha " << end.overlayAlpha << (end.overlayTouchable ? " touchable" : "")
        << (end.barEditing ? " editing" : "") << ", " << end.searchCancels << " cancels; popover "
        << (end.popoverShown ? "kept" : "forgotten") << (end.popoverInScreen ? " on screen" : "") << ", "
        << end.playbackControlsShown << " player openings, posted";
    for (const auto& name : end.posted) out << " " << name;
    return out << "; " << end.screens << " screens";
}

// How a phone's title page ends after the screen presented over it was closed.
struct PresentedEnd {
    // Class name of whatever is still presented, or empty when nothing is, so a screen left up
    // shows by name in the failure text.
    std::string presented;
    std::size_t screens = 0;
    int playbackControlsShown = 0;
    // Read from the user defaults under kVTLMChromecastIntroDisplayed, which the test sets to 0
    // before each round; true therefore means that this round's closing stored it.
    bool introductionStored = false;
    bool operator==(const PresentedEnd&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PresentedEnd& end) {
    return out << "presented \"" << end.presented << "\", " << end.screens << " screens, "
               << end.playbackControlsShown << " player openings, introduction "
               << (end.introductionStored ? "stored" : "not stored");
}

// Counts what its search overlay and cast popover tell it.
class CountingScreen : public PlainScreen {
  public:
    int searchCancels = 0;
    int playbackControlsShown = 0;
    // Counts first and then hands on to the base, so the real closing still runs and the count
    // shows how often it was asked for. displayPlaybackControls() works the same way.
    void searchCancelled() override {
        ++searchCancels;
        PlainScreen::searchCancelled();
    }
    void displayPlaybackControls() override {
        ++playbackControlsShown;
        PlainScreen::displayPlaybackControls();
    }
};

// Stands in for the search screen, which the base knows by its class name only.
class FakeSearchScreen : public ui::ViewController {
  public:
    // The name alone gets this unrelated type the drop-in animator: in a navigation controller it
    // is answered with dropIn_, while a PlainScreen wrapped in the same way gets no animator.
    std::string className() const override { return "VLSearchViewController"; }
};

// Puts the presented view in place at once and counts its runs.
class RecordingAnimator : public ui::ViewControllerAnimatedTransitioning {
  public:
    // Presenting and dismissing each add one, so a full round trip leaves 2.
    int runs = 0;
    double transitionDuration(const ui::TransitionContextPtr&) override { return 0.25; }
    // Does the whole transition within the call, with no animation: the new view goes into the
    // container, the old one leaves if it was a presented one, and the context is told that it is
    // done.
    void animateTransition(const ui::TransitionContextPtr& context) override {
        ++runs;
        if (auto to = context->viewForKey(ui::TransitionContextKey::To))
            context->containerView()->addSubview(to);
        // On a dismissal the From controller is the presented one and has a presenting controller,
        // so its view is taken away. On a presentation From is the screen beneath, whose view has
        // to stay where it is.
        if (auto from = context->viewForKey(ui::TransitionContextKey::From);
            from && context->viewControllerForKey(ui::TransitionContextKey::From)->presentingViewController())
            from->removeFromSuperview();
        // The context has to be told of the end, or the transition would stay open; a cancelled
        // one is reported as not completed.
        context->completeTransition(!context->transitionWasCancelled());
    }
};

// A cast manager that already knows one receiver, for tests that need a device in reach but no
// popover life cycle. The tablet Escape test uses VLCastManager::create() instead, since it
// depends on the manager forgetting its hidden popover.
class CastManagerWithReceiver : public VLCastManager {
  public:
    static std::shared_ptr<CastManagerWithReceiver> make() {
        auto manager = std::shared_ptr<CastManagerWithReceiver>(new CastManagerWithReceiver);
        // Scanning is started before the receiver is announced to the scanner, the same order that
        // the tablet Escape test follows with its own manager.
        manager->startScanning();
        manager->deviceScanner()->deviceDidComeOnline({"tv-1", "Living room", "TV"});
        return manager;
    }
};

// Shared ground for the tests: a phone screen, registered nibs and two recording animators behind
// the environment's factories. The application, device and environment are process-wide, so
// whatever SetUp changes there TearDown has to put back. A test that wants a tablet or a real
// animator sets it before it calls show().
class ContentScreenModalTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        // The phone is the default; tablet tests replace it before they make their screen, because
        // the search entry is built differently for each idiom.
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        // The nibs of what these screens show, as the launch registers them.
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        VLNavigationTitleView::registerNib();
        VLCastBar::registerNib();
        VLSearchViewController::registerNibs();
        // New animators for each test, so the run counts start at 0.
        transparent_ = std::make_shared<RecordingAnimator>();
        dropIn_ = std::make_shared<RecordingAnimator>();
        // This factory is stored in the environment and captures the animator weakly, so it does
        // not keep it alive; once the fixture has let go of it, the factory returns null.
        VLAppEnvironment::current().factories().transparentTransition =
            [weak = std::weak_ptr<RecordingAnimator>(transparent_)](const std::shared_ptr<Theme>&) {
                return std::static_pointer_cast<ui::ViewControllerAnimatedTransitioning>(weak.lock());
            };
        // Captures the fixture itself and is therefore valid only while the fixture lives, which
        // is why TearDown clears it. It notes the theme of each request, so a test can check which
        // theme the screen passed and how often it asked.
        VLAppEnvironment::current().factories().searchDropInTransition =
            [this](const std::shared_ptr<Theme>& theme) -> ui::AnimatedTransitioningPtr {
            dropInThemes_.push_back(theme);
            return dropIn_;
        };
    }
    // Undoes SetUp. The factories go first, since one of them points into this fixture, then the
    // window, and only then the cast manager and the application the screens were using. The
    // base's own teardown comes last.
    void TearDown() override {
        VLAppEnvironment::current().factories().transparentTransition = nullptr;
        VLAppEnvironment::current().factories().searchDropInTransition = nullptr;
        window_.reset();
        VLAppEnvironment::current().setCastManager(nullptr);
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }

    // Puts a new screen, with title and theme set, at the root of a navigation controller in a key
    // window and lets pending work finish. The stack then has one entry, so a pushed screen makes
    // it 2. A second call in the same test replaces navigation_ and window_, as the search result
    // test does when it moves from phone to tablet.
    template <class Screen = PlainScreen>
    std::shared_ptr<Screen> show() {
        auto screen = ui::ViewController::create<Screen>();
        screen->setTitle("Movies");
        screen->setTheme(AdultModeTheme::singleton());
        navigation_ = ui::NavigationController::create<VLNavigationController>(screen);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
        return screen;
    }

    // A screen shown with a receiver around, allowed to offer the cast introduction, which it then does.
    std::shared_ptr<PlainScreen> showOfferingTheCastIntroduction() {
        // The manager is in the environment before the screen is made, so the receiver is already
        // known when the screen first appears.
        VLAppEnvironment::current().setCastManager(CastManagerWithReceiver::make());
        auto screen = show();
        // Leave to offer comes before the device is announced, since it is the announcement that
        // the screen answers with the introduction.
        screen->setCanShowCastIntro(true);
        screen->castDeviceAvailable();
        settle();
        return screen;
    }

    // The fixture's pointer is what keeps this animator alive, as its factory holds it weakly.
    std::shared_ptr<RecordingAnimator> transparent_;
    std::shared_ptr<RecordingAnimator> dropIn_;
    // One entry for each request to the drop-in factory, in order. Asking for an animator adds an
    // entry even if no transition is run with it.
    std::vector<std::shared_ptr<Theme>> dropInThemes_;
    std::shared_ptr<VLNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

// Asks the hooks on a screen that is in no window. The device is switched before each screen is
// made, and only the orientations are expected to differ: portrait on the phone, all on the
// tablet.
TEST_F(ContentScreenModalTest, TheScreenAnswersItsHooksPerIdiom) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        ui::InterfaceOrientationMask orientations;
    };
    for (const auto& c :
         {Case{"phone", fnd::ScreenEnvironment::phone375x667(), ui::InterfaceOrientationMask::Portrait},
          Case{"pad", {fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20}, ui::InterfaceOrientationMask::All}}) {
        fnd::Device::current().setScreen(c.screen);
        auto screen = ui::ViewController::create<PlainScreen>();
        EXPECT_EQ(screen->supportedInterfaceOrientations(), c.orientations) << c.name;
        EXPECT_TRUE(screen->shouldAutorotate()) << c.name;
        EXPECT_EQ(screen->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent) << c.name;
        EXPECT_EQ(screen->transitionType(), VLTransitionType::PlatformSlide) << c.name;
        EXPECT_TRUE(screen->customTransitionIsInteractive()) << c.name;
        EXPECT_DOUBLE_EQ(screen->searchBoxVerticalOffsetForIpad(), 0.0) << c.name;
    }
}

// A screen that zooms to its chosen tile and keeps the base's interactivity.
class ZoomingScreen : public VLRootViewController, public VLTransitionView {
  public:
    // Overrides the transition type and the zoomed view but leaves customTransitionIsInteractive()
    // to the base, which answers true; that answer is what the edge pan test relies on.
    VLTransitionType transitionType() const override { return VLTransitionType::Zoom; }
    std::shared_ptr<ui::View> viewForTransition() override { return tile; }
    // Null until the test sets it, which has to happen before the push that zooms from it.
    std::shared_ptr<ui::View> tile;
};

// Checks that the base's interactivity is enough for the custom edge pan to be accepted on the
// screen pushed by a zoom. No pan is carried out: the recogniser is asked whether it would take a
// touch.
TEST_F(ContentScreenModalTest, AScreenThatKeepsTheBaseInteractivityIsPoppedBackToByTheEdgePan) {
    auto zooming = show<ZoomingScreen>();
    auto tile = ui::View::create<ui::ImageView>({{40, 200}, {100, 60}});
    // The tile gets an image of its own size, 100 by 60, and joins the view tree before the push,
    // so the zoom has a visible source to start from.
    tile->setImage(gfx::Image::withColor(gfx::Color::white(), {100, 60}));
    zooming->view()->addSubview(tile);
    zooming->tile = tile;
    navigation_->pushViewController(ui::ViewController::create<vtest::ZoomDestinationScreen>(), true);
    settle();
    ASSERT_EQ(navigation_->viewControllers().size(), 2u);
    EXPECT_TRUE(navigation_->currentAnimatedTransitionDelegate()) << "pushed with the zoom";
    // The touch is 4 points from the left edge, half way down or so, where a back pan starts.
    EXPECT_TRUE(navigation_->shouldReceiveTouch(*navigation_->customInteractivePopGestureRecognizer(),
                                                *ui::Touch::create(window_, {4, 300}, 0)));
}

TEST_F(ContentScreenModalTest, TheCastIntroductionFadesInAndOutWithTheScreensTransparentAnimator) {
    auto screen = showOfferingTheCastIntroduction();

    auto intro =
        std::dynamic_pointer_cast<VLCastIntroductionViewController>(screen->presentedViewController());
    ASSERT_TRUE(intro);
    // The screen hands out the very animator its factory gave it, so the runs counted below belong
    // to this screen's introduction.
    EXPECT_EQ(screen->castModalTransition(), transparent_);
    // The cast matters: the screen has several bases, so its address as a delegate may differ from
    // its address as a PlainScreen, and comparing the raw pointers needs the same base on both
    // sides.
    EXPECT_EQ(intro->transitioningDelegate().get(),
              static_cast<ui::ViewControllerTransitioningDelegate*>(screen.get()));
    EXPECT_EQ(intro->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    EXPECT_EQ(transparent_->runs, 1) << "presented with it";

    // Calls the OK action directly. The same animator then serves the dismissal, which brings its
    // count from 1 to 2, while the drop-in animator stays at 0.
    intro->okButtonTapped();
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(transparent_->runs, 2) << "dismissed with it";
    EXPECT_EQ(dropIn_->runs, 0);
}

// The recording animator puts views in place by itself, so it cannot show that the real one does.
// Here the real transition has to bring the introduction's view into the window and take it out
// again.
TEST_F(ContentScreenModalTest, WithTheTransparentTransitionTheCastIntroductionComesOnScreenAndLeavesWithIt) {
    // The launch's animator (the shell's tests check that the launch installs it).
    VLAppEnvironment::current().factories().transparentTransition =
        [](const std::shared_ptr<Theme>&) -> ui::AnimatedTransitioningPtr {
        return std::make_shared<VLTransparentTransition>();
    };
    auto screen = showOfferingTheCastIntroduction();
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<VLTransparentTransition>(screen->castModalTransition()));
    auto intro =
        std::dynamic_pointer_cast<VLCastIntroductionViewController>(screen->presentedViewController());
    ASSERT_TRUE(intro);
    // A view without a superview yields null here, so it fails the comparison with the window.
    EXPECT_EQ(intro->view()->superview() ? intro->view()->window() : nullptr, window_) << "on screen";

    intro->okButtonTapped();
    settle();
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    // The local pointer keeps the introduction alive after its dismissal, so its view can still be
    // asked for a superview.
    EXPECT_FALSE(intro->view()->superview()) << "the overlay left with its transition";
}

// Asks the screen as transitioning delegate directly first, then lets a real presentation go
// through it. The theme is changed after show() has set the adult one, so finding the kids theme
// proves that the screen passes its current theme.
TEST_F(ContentScreenModalTest, TheSearchModalDropsInWithTheScreensThemeAndOtherModalsGetTheDefault) {
    auto screen = show();
    screen->setTheme(KidsModeTheme::singleton());
    auto search = ui::NavigationController::create(ui::ViewController::create<FakeSearchScreen>());
    auto other = ui::NavigationController::create(ui::ViewController::create<PlainScreen>());
    auto intro = ui::ViewController::create<VLCastIntroductionViewController>();

    // The search screen sits inside a navigation controller, so the screen has to look at the
    // content of the wrapper to recognise it.
    EXPECT_EQ(screen->animationControllerForPresentedController(search, screen, screen), dropIn_);
    EXPECT_EQ(screen->animationControllerForDismissedController(search), dropIn_);
    // One request for presenting and one for dismissing: the animator is asked for anew each time
    // and not kept from the first.
    ASSERT_EQ(dropInThemes_.size(), 2u);
    EXPECT_EQ(dropInThemes_[0], KidsModeTheme::singleton());
    // No animator means that the default transition is used. The wrapper is of the same kind as
    // the search one, so it is the content that decides; the next line asks the same for a bare,
    // unwrapped screen.
    EXPECT_FALSE(screen->animationControllerForPresentedController(other, screen, screen));
    EXPECT_FALSE(screen->animationControllerForPresentedController(screen, screen, screen));
    EXPECT_FALSE(screen->animationControllerForDismissedController(intro)) << "no introduction shown yet";

    // Presented through the screen as its transitioning delegate.
    search->setTransitioningDelegate(
        std::static_pointer_cast<ui::ViewControllerTransitioningDelegate>(screen));
    search->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    screen->presentViewController(search, true);
    settle();
    EXPECT_EQ(screen->presentedViewController(), search);
    // Still 1, because the direct questions above fetched the animator without running it.
    EXPECT_EQ(dropIn_->runs, 1);
    screen->searchCancelled();
    settle();
    EXPECT_FALSE(screen->presentedViewController()) << "the phone's search modal goes on cancel";
    EXPECT_EQ(dropIn_->runs, 2);
}

// On the phone the search is a modal that has to go before the result can open; on the tablet it
// is embedded and nothing has to be dismissed. Both must navigate once, with the chosen item, the
// source "Search" and no completion.
TEST_F(ContentScreenModalTest, AChosenSearchResultOpensWithTheSourceSearch) {
    auto item = std::make_shared<VLItem>();
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        // The phone round comes first and uses the fixture's default, so the device is changed
        // once and not set back.
        if (pad) fnd::Device::current().setScreen({fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20});
        auto screen = show();
        std::vector<std::optional<std::string>> sources;
        bool presentedWhenNavigating = false;
        // The hook belongs to the screen's navigator, so it takes the screen weakly in order not
        // to keep it alive.
        std::weak_ptr<PlainScreen> weak = screen;
        // Takes the place of real navigation and records what it was called with. The other
        // captures are references to this round's locals, which is sound because the call comes
        // before the round ends.
        vtest::FunctionNavigator::of(*screen).onNavigate =
            [&, weak](const std::shared_ptr<VLItem>& chosen, const std::optional<std::string>& source,
                      const std::optional<std::string>&,
                      VLRootViewController::NavigateCompletion completion) {
                EXPECT_EQ(chosen, item);
                EXPECT_FALSE(completion);
                sources.push_back(source);
                // Noted at the moment of the call, as a check after settling could not tell
                // whether the modal was still up when navigation began.
                presentedWhenNavigating = weak.lock()->presentedViewController() != nullptr;
            };
        if (!pad) {
            // Without a presented search modal the phone round would have nothing to wait for, and
            // the check for delayed navigation would mean little.
            screen->presentViewController(
                ui::NavigationController::create(ui::ViewController::create<FakeSearchScreen>()), false);
            settle();
        }
        screen->selectedSearchItem(item);
        // Checked before settle(), while the dismissal is still pending. The tablet is left out,
        // since it has no modal to wait for.
        if (!pad) {
            EXPECT_TRUE(sources.empty()) << "only once the search modal has gone";
        }
        settle();
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0], "Search");
        EXPECT_FALSE(presentedWhenNavigating);
        // The tablet's embedded search closes itself: a cancel dismisses nothing there.
        if (pad) {
            // A plain sheet stands over the tablet's screen, so a cancel that dismissed whatever
            // is presented would be noticed.
            auto sheet = ui::ViewController::create<PlainScreen>();
            screen->presentViewController(sheet, false);
            settle();
            screen->searchCancelled();
            settle();
            EXPECT_EQ(screen->presentedViewController(), sheet);
        }
    }
}

// Follows the search entry from the bar button to the modal and back, twice with the same search
// controller, so it also shows that a closed search can be opened again.
TEST_F(ContentScreenModalTest, ThePhonesSearchButtonOpensTheScreensOwnSearchAsADropInModal) {
    // The real drop-in, as the launch installs it.
    VLAppEnvironment::current().factories().searchDropInTransition =
        [](const std::shared_ptr<Theme>& theme) -> ui::AnimatedTransitioningPtr {
        return std::make_shared<VLSearchDropInTransition>(theme);
    };
    auto searchItem = std::make_shared<VLItem>();
    // Set before the search button is asked for, because the search screen made there takes its
    // item from the environment.
    VLAppEnvironment::current().setSearchItem(searchItem);
    auto screen = show();
    screen->showSearchButton();
    auto search = screen->searchController();
    ASSERT_TRUE(search) << "made by the search entry";
    // A second call must keep the controller and leave one bar button, which the count below
    // checks.
    screen->showSearchButton();
    EXPECT_EQ(screen->searchController(), search) << "made once";
    EXPECT_EQ(search->item(), searchItem);
    EXPECT_EQ(search->theme(), AdultModeTheme::singleton());
    EXPECT_EQ(search->delegate().get(), static_cast<VLSearchViewControllerDelegate*>(screen.get()));
    auto right = screen->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(right.size(), 1u);
    ASSERT_TRUE(right[0]->image());
    EXPECT_EQ(right[0]->image()->name(), "btn_search_blue");
    EXPECT_TRUE(right[0]->image()->isTemplate()) << "drawn in the bar's tint";

    // Two ways out: the search bar's own Cancel and the screen's menu action. Each round opens the
    // search with the same bar button, so the second depends on the first having cleaned up the
    // modal.
    for (const char* closeWith : {"Cancel", "menu"}) {
        SCOPED_TRACE(closeWith);
        ASSERT_TRUE(right[0]->sendAction());
        settle();
        auto modal = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->viewControllers().front(), search);
        EXPECT_EQ(modal->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
        EXPECT_EQ(modal->transitioningDelegate().get(),
                  static_cast<ui::ViewControllerTransitioningDelegate*>(screen.get()));
        // The search screen offers its own bar to the drop-in, which gives it the keyboard when it
        // lands.
        EXPECT_EQ(search->searchBarForDropIn(), search->searchBar());
        EXPECT_TRUE(search->searchBar()->isFirstResponder()) << "the drop-in gave the bar the keyboard";

        if (std::string(closeWith) == "Cancel")
            search->searchBarCancelButtonClicked(search->searchBar());
        else
            screen->showMenu();
        settle();
        EXPECT_FALSE(screen->presentedViewController());
        // Closing has to give the keyboard back as well; if the bar kept it, the next round's
        // check would pass without the drop-in doing anything.
        EXPECT_FALSE(search->searchBar()->isFirstResponder());
    }
}

// On the tablet the search is a child controller of the screen, present from the start but unseen,
// and not a modal. Only its search bar shows, as the custom view of the bar button.
TEST_F(ContentScreenModalTest, ThePadsSearchIsAHiddenOverlayOverTheScreenWithItsBarInTheNavigationBar) {
    fnd::Device::current().setScreen({fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20});
    VLAppEnvironment::current().setSearchItem(std::make_shared<VLItem>());
    auto screen = show();
    screen->showSearchButton();
    // The second call must not add another child or another bar, which the single right item below
    // confirms.
    screen->showSearchButton();
    auto search = screen->searchController();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->parentViewController(), screen);
    EXPECT_EQ(search->view()->superview(), screen->view());
    EXPECT_EQ(search->delegate().get(), static_cast<VLSearchViewControllerDelegate*>(screen.get()));
    EXPECT_EQ(search->view()->alpha(), 0);
    // Alpha and interaction go together: a see-through overlay that still took touches would block
    // the screen beneath it.
    EXPECT_FALSE(search->view()->isUserInteractionEnabled());
    // Layout is forced so that the frames compared next are up to date.
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(search->view()->frame(), screen->view()->bounds()) << "covers the whole screen";
    auto right = screen->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(right.size(), 1u) << "one search screen, one bar";
    EXPECT_EQ(right[0]->customView(), search->searchBar());

    // Editing shows the overlay; the menu button hides it again.
    search->searchBarTextDidBeginEditing(search->searchBar());
    // The delegate call is made by hand and the alpha read at once, so showing the overlay may not
    // wait for a later step.
    EXPECT_EQ(search->view()->alpha(), 1);
    screen->showMenu();
    settle();
    EXPECT_EQ(search->view()->alpha(), 0);
    EXPECT_FALSE(search->view()->isUserInteractionEnabled());
    // With the overlay open the menu action spends itself on closing it and presents nothing.
    EXPECT_FALSE(screen->presentedViewController());
}

// What a tap outside closes on a tablet's content screen, Escape in a window closes the same way: the
// search overlay and the cast popover each end as a tap beside them leaves them, with the same calls
// and notifications, and the screen stays. With nothing such open, Escape goes back.
TEST_F(ContentScreenModalTest, OnATabletEscapeClosesTheSearchOverlayAndTheCastPopoverAsATapOutsideDoes) {
    fnd::Device::current().setScreen({fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20});
    VLAppEnvironment::current().setSearchItem(std::make_shared<VLItem>());
    // Made as the application makes it: it forgets its popover once that is hidden.
    auto manager = VLCastManager::create();
    manager->startScanning();
    manager->deviceScanner()->deviceDidComeOnline({"tv-1", "Living room", "TV"});
    VLAppEnvironment::current().setCastManager(manager);
    // The plain screen stays at the root; each round pushes its own CountingScreen over it, which
    // makes the depth 2.
    show();
    std::vector<std::string> posted;
    // Declared after the list the observers write to, so the subscriptions are destroyed before
    // it.
    std::vector<fnd::Subscription> tokens;
    for (const char* name : {kVLCastPopoverIsVisibleNotification, kVLCastPopoverIsHiddenNotification})
        tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const fnd::Notification& n) { posted.push_back(n.name); }));

    // How to open one overlay and how to tell that it is open. The second is asserted before
    // closing, so a round cannot pass because nothing had opened.
    struct Case {
        const char* overlay;
        std::function<void(CountingScreen&)> open;
        std::function<bool(CountingScreen&)> isOpen;
    };
    const Case cases[] = {
        {"search overlay",
         [](CountingScreen& screen) { screen.searchController()->searchBar()->becomeFirstResponder(); },
         [](CountingScreen& screen) { return screen.searchController()->view()->alpha() == 1; }},
        {"cast popover", [](CountingScreen& screen) { screen.castButtonPressed(); },
         [&](CountingScreen&) { return manager->actionPopover() != nullptr; }},
    };
    ui::Driver driver;
    ui::InputRouter input;
    std::shared_ptr<CountingScreen> screen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overlay);
        std::map<bool, OverlayEnd> ends;  // by whether Escape closed it
        // The tap runs first and gives the reference, then Escape runs on a new screen in the same
        // starting state. Both ends are kept under their key and compared after the loop.
        for (bool escape : {false, true}) {
            screen = ui::ViewController::create<CountingScreen>();
            screen->setTheme(AdultModeTheme::singleton());
            navigation_->pushViewController(screen, false);
            screen->showSearchButton();
            settle();
            c.open(*screen);
            settle();
            auto search = screen->searchController();
            ASSERT_TRUE(search);
            ASSERT_TRUE(c.isOpen(*screen));
            // Taken before closing, since the manager forgets its popover then and it could not be
            // looked up afterwards. It is null in the search overlay's rounds.
            auto popover = manager->actionPopover();
            // Drops what opening posted, so that only the notifications of the closing are
            // compared.
            posted.clear();
            if (escape)
                EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
            else
                ASSERT_TRUE(driver.tapAt(window_, {200, 900})) << driver.lastError();
            settle();
            // The values follow the field order of OverlayEnd; several neighbours share a type, so
            // a swap would compile without complaint.
            ends[escape] = {search->view()->alpha(),
                            search->view()->isUserInteractionEnabled(),
                            search->searchBar()->isFirstResponder(),
                            manager->actionPopover() != nullptr,
                            popover && popover->superview() == screen->view(),
                            screen->searchCancels,
                            screen->playbackControlsShown,
                            posted,
                            navigation_->viewControllers().size()};
            // The tap round pops its screen to bring the depth back to 1. The Escape round leaves
            // its screen up, because the Escape after the loop needs something to go back from.
            if (escape) continue;
            navigation_->popViewControllerAnimated(false);
            settle();
        }
        // Equality alone would also hold if both ways had failed to close, so the lines after it
        // check the end itself.
        EXPECT_EQ(ends[true], ends[false]);
        EXPECT_EQ(ends[true].screens, 2u) << "Escape closed it and did not go back";
        EXPECT_EQ(ends[true].overlayAlpha, 0);
        EXPECT_FALSE(ends[true].popoverShown);

        // The same key now pops the pushed screen, from 2 to 1, which also leaves the stack ready
        // for the next case.
        EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape)) << "with nothing open, back";
        settle();
        EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    }
    manager->stopScanning();
}

// On a phone, the cast device sheet and the cast introduction are presented over the title page, with
// no navigation of their own: Escape there is the sheet's Cancel and the introduction's OK, and ends as
// a tap on that button does; the stack beneath stays (it went back, under the sheet left up). With
// nothing presented, Escape then goes back.
TEST_F(ContentScreenModalTest, OnAPhoneEscapeIsTheCastSheetsCancelAndTheIntroductionsOkAndTheStackStays) {
    VLAppEnvironment::current().setCastManager(CastManagerWithReceiver::make());
    show();
    // The button is the text the tap round looks for on screen, so it has to match the label that
    // is shown.
    struct Case {
        const char* what;
        const char* button;
        std::function<void(CountingScreen&)> open;
    };
    const Case cases[] = {
        {"cast device sheet", "Cancel", [](CountingScreen& screen) { screen.castButtonPressed(); }},
        {"cast introduction", "OK",
         [](CountingScreen& screen) {
             screen.setCanShowCastIntro(true);
             screen.castDeviceAvailable();
         }},
    };
    auto& defaults = fnd::UserDefaults::standard();
    ui::Driver driver;
    ui::InputRouter input;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As on the tablet, the tap on the button gives the reference end and Escape has to match
        // it.
        std::map<bool, PresentedEnd> ends;  // by whether Escape closed it
        for (bool escape : {false, true}) {
            // Clears what an earlier round may have stored, so each round starts with the
            // introduction not yet shown and the flag read at its end comes from this round.
            defaults.setInteger(kVTLMChromecastIntroDisplayed, 0);
            auto screen = ui::ViewController::create<CountingScreen>();
            screen->setTitle("The Amber Harbour");
            screen->setTheme(AdultModeTheme::singleton());
            navigation_->pushViewController(screen, false);
            // Announces the receiver before anything is opened. The introduction case later gives
            // its leave and announces again.
            screen->castDeviceAvailable();
            settle();
            c.open(*screen);
            settle();
            // Asked of the navigation controller, which covers the whole stack and not just the
            // title page.
            auto shown = navigation_->presentedViewController();
            ASSERT_TRUE(shown);
            // Makes sure that one of the two expected screens is up before it is closed; otherwise
            // Escape would simply go back and the round would test something else.
            ASSERT_TRUE(std::dynamic_pointer_cast<VLChromecastActionSheet>(shown) ||
                        std::dynamic_pointer_cast<VLCastIntroductionViewController>(shown))
                << shown->className();
            if (escape)
                EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
            else
                ASSERT_TRUE(driver.tap(ui::Query::text(c.button))) << driver.lastError();
            settle();
            // Null when the closing worked, which becomes the empty name in the recorded end.
            auto left = navigation_->presentedViewController();
            ends[escape] = {left ? left->className() : "", navigation_->viewControllers().size(),
                            screen->playbackControlsShown,
                            defaults.boolForKey(kVTLMChromecastIntroDisplayed)};
            // Again the tap round removes its page and the Escape round keeps it for the check
            // that follows.
            if (escape) continue;
            navigation_->popViewControllerAnimated(false);
            settle();
        }
        EXPECT_EQ(ends[true], ends[false]);
        EXPECT_EQ(ends[true].presented, "") << "Escape left it up";
        EXPECT_EQ(ends[true].screens, 2u) << "the title page beneath went back";

        // With the presented screen gone, this second Escape reaches the stack and takes it from 2
        // to 1.
        EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape)) << "with nothing presented, back";
        settle();
        EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    }
}

// Preparing and presenting are two steps: the wrapper is a navigation controller with the content
// at its top and a cross put into the content's left bar item, and the caller presents it.
TEST_F(ContentScreenModalTest, TheModalWrapperClosesWithItsCrossAndStylesItsBarAsAModalOne) {
    auto screen = show();
    auto content = ui::ViewController::create<PlainScreen>();
    auto wrapper = screen->prepareToPresentViewController(content, AdultModeTheme::singleton());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->topViewController(), content);
    auto close = content->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->image(), gfx::Image::named("ic_x_resume_watching"));
    EXPECT_FALSE(wrapper->navigationBar()->isTranslucent()) << "the adult theme's modal bar is opaque";
    EXPECT_EQ(wrapper->navigationBar()->tintColor(), LumenoTheme::dezodiBlueColor());

    screen->presentViewController(wrapper, false);
    settle();
    EXPECT_EQ(screen->presentedViewController(), wrapper);
    // The cross needs no help from the test: its own action dismisses the wrapper.
    EXPECT_TRUE(close->sendAction());
    settle();
    EXPECT_FALSE(screen->presentedViewController());
}

// Where the introduction points: at the cast button the bar laid out, on each device.
struct IntroductionScreen {
    // Becomes part of the test's name and of the snapshot's file name, so it has to be unique and
    // made of letters, digits or underscores.
    const char* name;
    fnd::ScreenEnvironment screen;
};
// GoogleTest finds this by the parameter's type and prints the name, where it would otherwise dump
// the struct's bytes.
void PrintTo(const IntroductionScreen& screen, std::ostream* os) {
    *os << screen.name;
}

// Adds a parameter to the fixture, so the device can be chosen inside the test after the usual
// SetUp has set the phone.
class CastIntroductionOnTheBar : public ContentScreenModalTest,
                                 public ::testing::WithParamInterface<IntroductionScreen> {};

// The spotlight, shrunk onto the cast button's icon, holds the whole icon in its clear hole and keeps
// both its rings on screen: on a tablet the button is the bar's rightmost item, on a phone it stands
// left of the search button.
TEST_P(CastIntroductionOnTheBar, TheHoleHoldsTheWholeIconAndTheRingsStayOnScreen) {
    // Has to come before show(), because the window and the bar are laid out for the device set at
    // that time.
    fnd::Device::current().setScreen(GetParam().screen);
    VLAppEnvironment::current().setSearchItem(std::make_shared<VLItem>());
    VLAppEnvironment::current().setCastManager(CastManagerWithReceiver::make());
    auto screen = show();
    screen->setCanShowCastIntro(true);
    // No device is announced by hand here. The search button is added before settling, so the
    // introduction meets a bar that already holds its final items.
    screen->showSearchButton();
    settle();
    auto intro =
        std::dynamic_pointer_cast<VLCastIntroductionViewController>(screen->presentedViewController());
    ASSERT_TRUE(intro);
    // Gives the spotlight time to shrink; the radius of 28 asserted below shows that it has
    // arrived.
    advance(0.75);
    auto mask = intro->circleMask();
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->drawnRadius(), 28);
    ASSERT_TRUE(screen->castButton());
    const auto icon = screen->castButton()->castImageView();
    // Brought into the introduction's coordinates, in which the mask gives its centre; the icon's
    // own coordinates could not be compared with it.
    const gfx::Rect iconFrame = icon->convertRectToView(icon->bounds(), intro->view());
    const gfx::Point centre = mask->centerPoint();
    const double width = intro->view()->bounds().width();
    // A circle that holds all four corners of a rectangle holds the whole of it. A 24-point square
    // icon right at the centre, for example, has its corners hypot(12, 12), about 17, away, well
    // inside 28; an icon off centre has less to spare.
    for (const gfx::Point corner :
         {gfx::Point{iconFrame.minX(), iconFrame.minY()}, gfx::Point{iconFrame.maxX(), iconFrame.minY()},
          gfx::Point{iconFrame.minX(), iconFrame.maxY()}, gfx::Point{iconFrame.maxX(), iconFrame.maxY()}}) {
        EXPECT_LE(std::hypot(corner.x - centre.x, corner.y - centre.y), 28)
            << "icon corner " << gfx::toString(corner) << " outside the hole round " << gfx::toString(centre);
    }
    // The outer ring, 40 points out with its 2-point line, stays on screen.
    EXPECT_LE(centre.x + 41, width);
    // 41 is the ring's 40 points plus half of its 2-point line. On the 375-point phone the centre
    // may thus lie between 41 and 334 across. The bottom needs no check, as the cast button sits
    // in the bar at the top.
    EXPECT_GE(centre.x - 41, 0);
    EXPECT_GE(centre.y - 41, 0);

    // Drawn: the icon shows as it does without the overlay, nothing of it darkened.
    window_->layoutIfNeeded();
    // Writes a picture only when the variable names a directory; an ordinary run leaves no file.
    // If it is set, a failed write fails the test.
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/cast-introduction-on-the-bar-" + GetParam().name +
                                       ".png"));
    }
    // Rendered at scale 1, so a pixel's index equals its position in points and the icon's frame
    // can be used to address pixels directly.
    auto withOverlay = ui::renderScreen(1);
    // The overlay is hidden just for the second picture. Nothing else changes between the two, so
    // each differing pixel is the overlay's doing.
    intro->view()->setHidden(true);
    auto without = ui::renderScreen(1);
    intro->view()->setHidden(false);
    ASSERT_TRUE(withOverlay && without);
    const int midX = static_cast<int>(width / 2),
              midY = static_cast<int>(intro->view()->bounds().height() / 2);
    // Guards the count below: if the overlay drew nothing, the icon would match in both pictures
    // and the test would pass for the wrong reason.
    ASSERT_NE(withOverlay->pixel(midX, midY), without->pixel(midX, midY)) << "the overlay darkens the rest";
    int differing = 0;
    // The edges are cut down to whole pixels and the upper one is left out: a frame from 20.5 to
    // 44.5 is read as rows 20 to 43.
    for (int y = static_cast<int>(iconFrame.minY()); y < static_cast<int>(iconFrame.maxY()); ++y)
        for (int x = static_cast<int>(iconFrame.minX()); x < static_cast<int>(iconFrame.maxX()); ++x)
            if (withOverlay->pixel(x, y) != without->pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "pixels of the icon under the overlay";
}

// Runs the test for an upright tablet, a turned one and the phone, which places the button
// differently in the bar; the last argument names each run after its device.
INSTANTIATE_TEST_SUITE_P(
    Devices, CastIntroductionOnTheBar,
    ::testing::Values(IntroductionScreen{"TabletUpright", fnd::ScreenEnvironment::pad768x1024()},
                      IntroductionScreen{
                          "TabletTurned",
                          fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft)},
                      IntroductionScreen{"Phone", fnd::ScreenEnvironment::phone375x667()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
