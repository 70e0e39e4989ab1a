/*
 * Holds the content and the main menu in a drawer container and leads the user from launch to the
 * first usable screen. viewDidLoad covers the content with a loading screen and has the menu load;
 * a timer and network changes repeat that request until the landing-page notification arrives. The
 * cover is then removed and the start-up chain runs: a pass shows at most one of the password
 * gate, the catalogue notice and the profile chooser, and their finish callbacks start another
 * pass or end the chain. Afterwards the menu toggles as a drawer on phones and a drop-down on
 * tablets.
 */
#include "Root/VLStackViewController.h"

#include <utility>

#include "API/VLAnalytics.h"
#include "API/VLDiscriminator.h"
#include "Model/ProfileManager.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenLoadingViewController.h"
#include "Root/VLMenuViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLDeviceCheck.h"
#include "Views/PopUpPresentationController.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "foundation/Weak.h"
#include "net/Reachability.h"
#include "ui/CollectionView.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/WebView.h"

namespace {

constexpr double kDropMenuShowDuration = 0.25;
constexpr double kDropMenuX = 13.0;

// Tells its container when the container's view joins or leaves a window.
class WindowWatcherView : public ui::View {
  public:
    std::string className() const override { return "VLStackWindowWatcher"; }
    // Weak, because the container's view holds the watcher; a strong pointer would make a cycle
    // and keep the container alive.
    std::weak_ptr<VLStackViewController> owner;
    void didMoveToWindow() override {
        if (auto stack = owner.lock()) stack->viewDidMoveToWindow(window() != nullptr);
    }
};

}  // namespace

// Both flags live in the environment, not in the container, so a container that replaces this one
// still sees them.
bool VLStackViewController::gatePrepared() {
    return VLAppEnvironment::current().startUpGatePrepared;
}
bool VLStackViewController::noticePrepared() {
    return VLAppEnvironment::current().startUpNoticePrepared;
}

void VLStackViewController::initWithNibName(std::optional<std::string> nibName,
                                            const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::DrawerController::initWithNibName(std::move(nibName), bundle);
    // A touch that starts in one of these scrolling views must scroll it and not drag the drawer.
    addNonPanningViewClass<ui::CollectionView>();
    addNonPanningViewClass<ui::TableView>();
    addNonPanningViewClass<ui::ScrollView>();
    addNonPanningViewClass<ui::WebView>();
    setPanningDisabledWhileContentIsPushed(true);
    contentContainerView()->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    // No status has been reported yet. Since -1 is not 0, a first report of a working network does
    // not trigger a second load beside the one viewDidLoad starts.
    previousReachabilityStatus_ = -1;
}

VLStackViewController::~VLStackViewController() {
    // A container released before its first landing page (a log-out while loading) retries nothing.
    if (initialLoadRetryTimer_) initialLoadRetryTimer_->invalidate();
    if (startUpRetryTimer_) startUpRetryTimer_->invalidate();
    // The menu may be held elsewhere and outlive the container, so its back pointer is cleared.
    if (mainMenu_) mainMenu_->setStackViewController(nullptr);
}

void VLStackViewController::viewDidLoad() {
    ui::DrawerController::viewDidLoad();
    // Needs the container to be owned by a shared_ptr already. Closures kept by timers, observers
    // and animations take the weak copy, so none of them keeps the container alive.
    auto self = fnd::sharedSelf(this);
    std::weak_ptr<VLStackViewController> weak = self;

    initialLoadController_ = ui::ViewController::create<VLFullScreenLoadingViewController>();
    addChildViewController(initialLoadController_);

    setRasterizesViewsDuringAnimation(!isPad() && !VLDeviceCheck::supportEnhancedEffects());
    // Registered before the load is requested at the end of this method, so the notification
    // cannot arrive unheard.
    landingObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLandingPageLoaded, nullptr, weak,
        [](const std::shared_ptr<VLStackViewController>& stack, const fnd::Notification&) {
            stack->initialLoadComplete();
        });

    const auto screen = fnd::Device::current().mainScreenBounds();
    // The drawer opens to the screen's width less the ledge, which leaves a strip of the content
    // in view.
    setSlideOffset(screen.width - kContentLedge);
    view()->setBackgroundColor(gfx::Color::clear());
    rightContainerView()->setAlpha(0);
    leftContainerView()->setBackgroundColor(gfx::Color::clear());
    setSeparatorColor(gfx::Color::black());

    // The tablet's drop-down menu: a tap outside it, or Escape, closes it.
    menuTap_ = ui::GestureRecognizer::create<ui::OutsideTapGestureRecognizer>();
    menuTap_->addTarget(
        weak, static_cast<void (VLStackViewController::*)()>(&VLStackViewController::toggleMainMenu));
    // Stays off until toggleMainMenu opens the drop-down, which also attaches it to the content's
    // view.
    menuTap_->setEnabled(false);
    menuTap_->setDelegate(self);

    // On a tablet the container keeps the menu itself and the drawer's left side stays empty and
    // disabled; on a phone the menu becomes the drawer's left controller. Both ways mainMenu_ is
    // set before the first load needs it.
    if (isPad()) {
        setLeftController(nullptr);
        setLeftEnabled(false);
        leftContainerView()->setAlpha(0);
        mainMenu_ = ui::ViewController::create<VLMenuViewController>();
        mainMenu_->setStackViewController(self);
        dropMenuVisible_ = false;
        popupSimpleTransitioningDelegate_ = std::make_shared<SimpleTransitioningDelegate>();
    } else {
        auto zooming = ui::View::create<ui::DrawerZoomingContainerView>(
            {{0, 0}, {slideOffset(), view()->bounds().size.height}});
        setLeftContainerView(zooming);
        mainMenu_ = ui::ViewController::create<VLMenuViewController>();
        mainMenu_->setStackViewController(self);
        setLeftController(mainMenu_);
    }

    scheduleRetryTimer();

    // One monitor serves the process, so a replaced back-end client leaves this callback in place.
    auto& reachability = net::ReachabilityManager::shared();
    // Held weakly because the shared monitor outlives the container; a report that comes after its
    // end does nothing.
    reachability.setReachabilityStatusChangeBlock([weak](net::ReachabilityStatus status) {
        if (auto stack = weak.lock()) stack->reachabilityChanged(static_cast<int>(status));
    });
    reachability.startMonitoring();

    // Added after the drawer's own container views, so the cover lies over them until
    // initialLoadComplete takes it off.
    auto cover = initialLoadController_->view();
    cover->setFrame(view()->bounds());
    cover->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    view()->addSubview(cover);
    initialLoadController_->didMoveToParentViewController(self);

    // An empty hidden view whose only use is its window callback: it moves between windows
    // together with the container's view and passes that on to viewDidMoveToWindow.
    auto watcher = ui::View::create<WindowWatcherView>({{0, 0}, {0, 0}});
    watcher->owner = weak;
    watcher->setHidden(true);
    view()->addSubview(watcher);

    // Stays true through loading and the whole start-up chain; endFullScreenModal clears it.
    displayingFullScreenModal_ = true;
    // Last on purpose: the observer, the timer and the cover are in place even if the load answers
    // at once.
    mainMenu_->loadAndSelectInitialContentViewForStackController(self);
}

void VLStackViewController::viewDidAppear(bool animated) {
    ui::DrawerController::viewDidAppear(animated);
    // Once the container has appeared, a later pass of the chain may prepare the password gate
    // again. The notice flag is not reset here.
    VLAppEnvironment::current().startUpGatePrepared = false;
}

void VLStackViewController::viewDidMoveToWindow(bool inWindow) {
    if (!inWindow) {
        // Off screen the load is not repeated, and the reset pointer tells the branch below that a
        // new timer is needed.
        if (initialLoadRetryTimer_) initialLoadRetryTimer_->invalidate();
        initialLoadRetryTimer_.reset();
        return;
    }
    // Back in a window while still loading: the retries resume.
    if (initialLoadController_ && !initialLoadRetryTimer_) scheduleRetryTimer();
}

// Starts a repeating timer. An earlier one is replaced without being invalidated, so call this
// only when none is running, as viewDidLoad and viewDidMoveToWindow do.
void VLStackViewController::scheduleRetryTimer() {
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    initialLoadRetryTimer_ = fnd::Timer::scheduled(
        kInitialLoadRetryInterval, true, weak,
        [](const std::shared_ptr<VLStackViewController>& stack, fnd::Timer&) { stack->retryInitialLoad(); });
}

// Repeats the load when the network returns during loading. Example: reports 0 then 2 retry once,
// on the second; reports 1 then 2 do not, as the previous status was not 0.
void VLStackViewController::reachabilityChanged(int status) {
    if (status == 1 || status == 2) {
        // Out of its window the container retries nothing, as its timer does.
        const bool loading = initialLoadController_ && isViewLoaded() && view()->window();
        // When nothing is loading, 1 stands in for the previous status, so the test for 0 below
        // fails and no retry is made.
        const int previous = loading ? previousReachabilityStatus_ : 1;
        if (previous == 0) retryInitialLoad();
    }
    previousReachabilityStatus_ = status;
}

// ---- Loading ----

void VLStackViewController::retryInitialLoad() {
    if (mainMenu_) mainMenu_->loadAndSelectInitialContentViewForStackController(fnd::sharedSelf(this));
}

void VLStackViewController::initialLoadComplete() {
    // Dropping the observer and the timer first means that later landing pages and ticks no longer
    // reach this code.
    landingObserver_.reset();
    if (initialLoadRetryTimer_) {
        initialLoadRetryTimer_->invalidate();
        initialLoadRetryTimer_.reset();
    }
    if (!initialLoadController_) return;
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    initialLoadController_->hideAnimatedWithCompletion([weak](bool) {
        auto self = weak.lock();
        // The container may be gone by the end of the animation, or the loading screen already
        // taken off by an earlier completion; either way nothing is left to do.
        if (!self || !self->initialLoadController_) return;
        // The member is emptied before the view is removed, so code running during the removal
        // already sees loading as finished. The local keeps the screen alive until it is detached,
        // and only then does the chain start.
        auto loading = std::move(self->initialLoadController_);
        loading->willMoveToParentViewController(nullptr);
        loading->view()->removeFromSuperview();
        loading->removeFromParentViewController();
        self->displayModals();
    });
}

// ---- The start-up chain ----

void VLStackViewController::displayModalsWithExistingNavigationController(
    const std::shared_ptr<ui::NavigationController>& existing) {
    // Nothing is asked before the sign-in. The step is parked, and setAwaitingSignIn(false) runs
    // it again; a newer step overwrites an older one.
    if (awaitingSignIn_) {
        startUpAwaitingSignIn_ = StartUpStep{existing, existing != nullptr};
        return;
    }
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    // Without a discriminator there is nothing to ask about profiles or catalogues, so the chain
    // ends here.
    if (!discriminator) {
        defaultLaunch();
        return;
    }
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    std::weak_ptr<ui::NavigationController> weakExisting = existing;
    // An expired weak pointer looks the same as one that was never set. This flag tells them
    // apart: no pop-up given means present a new one, while a pop-up that has gone means stop.
    const bool hadExisting = existing != nullptr;
    discriminator->allowsProfilesAndKidsMode(
        [weak, weakExisting, hadExisting](bool profilesAllowed, bool kidsAllowed, fnd::ErrorPtr error) {
            auto self = weak.lock();
            if (!self) return;
            if (self->awaitingSignIn_) {
                // The sign-in went while the answer was coming: the answer waits for the next one.
                self->startUpAwaitingSignIn_ = StartUpStep{weakExisting, hadExisting};
                return;
            }
            if (error) {
                // The error is shown once; the sign-in stays (a failure is no reason to sign out, see
                // the delegate), so the chain asks again until the service answers.
                if (!self->startUpFailureShown_) {
                    self->startUpFailureShown_ = true;
                    fnd::NotificationCenter::defaultCenter().post(
                        kVLNotificationLogOut, {},
                        fnd::Dictionary{{"error", static_cast<std::int64_t>(error->code())}});
                }
                auto existing = weakExisting.lock();
                if (hadExisting && !existing) return;
                self->scheduleStartUpRetry(existing);
                return;
            }
            // After a successful answer, a later failure is shown again.
            self->startUpFailureShown_ = false;
            auto& defaults = fnd::UserDefaults::standard();
            auto discriminator = VLDiscriminator::sharedDiscriminator();
            // The order of the tests below is the order of priority: password gate, catalogue
            // notice, profile chooser, plain launch. Each finished gate or notice runs the chain
            // afresh, so a user may meet several in turn.
            const ProfileType launch = ProfileManager::launchProfile();
            ui::ViewControllerPtr screen;
            // Two ways lead to the gate: a stored demand from before, or a Family launch profile
            // where kids mode is not allowed. The prepared flag blocks only the second.
            if (defaults.boolForKey(kVTLMShouldShowPasswordToExitModalKey) ||
                (!VLAppEnvironment::current().startUpGatePrepared && !kidsAllowed &&
                 launch == ProfileType::Kids)) {
                // Stored before the gate is shown, so the demand outlasts a restart. Only
                // finishing the gate clears it.
                defaults.setBool(kVTLMShouldShowPasswordToExitModalKey, true);
                screen = self->prepareCatalogChangeKidsModeExitViewController();
            } else if (!VLAppEnvironment::current().startUpNoticePrepared &&
                       !CatalogChangeViewController::hasShownTenantChangeAlert() && discriminator &&
                       discriminator->homeTenant() != discriminator->currentTenant()) {
                screen = self->prepareCatalogChangeViewController();
            } else if (profilesAllowed && !(defaults.boolForKey(kVTLMHasFinishedProfileSelection) &&
                                            launch != ProfileType::None)) {
                // The chooser is skipped only if a selection was finished and a launch profile
                // exists. With the finished flag set but the profile None, it is shown again.
                screen = self->prepareProfileSelectionViewController();
            } else {
                self->defaultLaunch();
                return;
            }
            auto existing = weakExisting.lock();
            if (hadExisting && !existing) return;  // the pop-up went while the answer was coming
            self->presentStartUpScreen(screen, existing);
        });
}

void VLStackViewController::setAwaitingSignIn(bool awaiting) {
    awaitingSignIn_ = awaiting;
    if (awaiting || !startUpAwaitingSignIn_) return;
    // The parked step is taken out before it runs. If running it parks a new one, that one is kept
    // and not wiped afterwards.
    const StartUpStep step = *std::exchange(startUpAwaitingSignIn_, std::nullopt);
    auto existing = step.existing.lock();
    if (step.hadExisting && !existing) return;  // the pop-up went meanwhile
    displayModalsWithExistingNavigationController(existing);
}

void VLStackViewController::scheduleStartUpRetry(const std::shared_ptr<ui::NavigationController>& existing) {
    // At most one retry is pending; a new request replaces the older one and its pop-up.
    if (startUpRetryTimer_) startUpRetryTimer_->invalidate();
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    std::weak_ptr<ui::NavigationController> weakExisting = existing;
    const bool hadExisting = existing != nullptr;
    // One-shot, unlike the loading timer: another failed answer schedules the next attempt itself.
    startUpRetryTimer_ = fnd::Timer::scheduled(
        kInitialLoadRetryInterval, false, weak,
        [weakExisting, hadExisting](const std::shared_ptr<VLStackViewController>& stack, fnd::Timer&) {
            stack->startUpRetryTimer_.reset();
            auto existing = weakExisting.lock();
            if (hadExisting && !existing) return;  // the pop-up went meanwhile
            stack->displayModalsWithExistingNavigationController(existing);
        });
}

void VLStackViewController::presentStartUpScreen(const ui::ViewControllerPtr& screen,
                                                 const std::shared_ptr<ui::NavigationController>& existing) {
    if (!screen) {
        defaultLaunch();
        return;
    }
    // With a pop-up already open, the new screen replaces its whole stack, so the user cannot go
    // back to the finished step and the pop-up does not close in between.
    if (existing)
        existing->setViewControllers({screen}, true);
    else
        displayPopupPresentationControllerWithViewController(screen);
}

ui::ViewControllerPtr VLStackViewController::prepareCatalogChangeKidsModeExitViewController() {
    // Marked when the gate is built, not when it appears, so an answer arriving in between does
    // not choose it a second time for the Family profile.
    VLAppEnvironment::current().startUpGatePrepared = true;
    auto gate = CatalogChangeKidsModeExitViewController::buildWithTheme(AdultModeTheme::singleton());
    gate->setDelegate(fnd::sharedSelf(this));
    return gate;
}

ui::ViewControllerPtr VLStackViewController::prepareCatalogChangeViewController() {
    // Stays set after the notice has finished, so the next pass of the chain goes on to the
    // profile check instead of showing the notice again.
    VLAppEnvironment::current().startUpNoticePrepared = true;
    auto notice = CatalogChangeViewController::buildWithTheme(AdultModeTheme::singleton());
    notice->setDelegate(fnd::sharedSelf(this));
    return notice;
}

ui::ViewControllerPtr VLStackViewController::prepareProfileSelectionViewController() {
    return ProfileSelectionViewController::buildWithTheme(AdultModeTheme::singleton(), fnd::sharedSelf(this));
}

void VLStackViewController::displayPopupPresentationControllerWithViewController(
    const ui::ViewControllerPtr& controller) {
    auto navigation = ui::NavigationController::create(controller);
    // Phones present the wrapper as an ordinary modal; the custom pop-up set-up below is for
    // tablets.
    if (!isPad()) {
        presentViewController(navigation, true);
        return;
    }
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    // The delegate object belongs to the container and is reused for each pop-up, so it must get
    // the new presentation controller before the presentation begins.
    navigation->setTransitioningDelegate(popupSimpleTransitioningDelegate_);
    auto popUp = PopUpPresentationController::create(navigation, shared_from_this(), ObscuringEffect::Dim);
    navigation->setDelegate(popUp);
    popupSimpleTransitioningDelegate_->setPresentationController(popUp);
    presentViewController(navigation, true);
}

void VLStackViewController::catalogChangeViewControllerDidFinish(
    const std::shared_ptr<CatalogChangeViewController>& notice) {
    // Inside a navigation controller the chain goes on in the same pop-up. Otherwise the notice is
    // dismissed first, and the next step waits for the completion so that two presentations do not
    // overlap.
    if (auto navigation = notice->navigationController()) {
        displayModalsWithExistingNavigationController(navigation);
        return;
    }
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    if (auto presenting = notice->presentingViewController()) {
        presenting->dismissViewControllerAnimated(true, [weak] {
            if (auto self = weak.lock()) self->displayModals();
        });
    } else {
        displayModals();
    }
}

void VLStackViewController::catalogChangeKidsModeExitViewControllerDidFinish(
    const std::shared_ptr<CatalogChangeKidsModeExitViewController>& gate) {
    // Cleared before the chain runs again; left set, it would bring up the same gate at once.
    fnd::UserDefaults::standard().setBool(kVTLMShouldShowPasswordToExitModalKey, false);
    // The password lets the user out of the Family profile for good: without this the Family launch
    // profile would bring the gate back at the next start.
    ProfileManager::setActiveProfile(ProfileType::Adult);
    if (auto navigation = gate->navigationController()) {
        displayModalsWithExistingNavigationController(navigation);
        return;
    }
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    if (auto presenting = gate->presentingViewController()) {
        presenting->dismissViewControllerAnimated(true, [weak] {
            if (auto self = weak.lock()) self->displayModals();
        });
    } else {
        displayModals();
    }
}

void VLStackViewController::didSelectProfileWithViewController(
    const std::shared_ptr<ui::ViewController>& chooser, int type) {
    VLAnalyticsTrackEvent("Home", "Home_ChooseProfile", ProfileManager::analyticsStringForActiveProfile(),
                          std::nullopt);
    // The Family section is opened before the chooser is dismissed, so it is what the dismissal
    // uncovers.
    if (type == static_cast<int>(ProfileType::Kids) && mainMenu_) mainMenu_->navigateToFamily();
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    // A missing chooser, or one that nobody presents, has nothing to dismiss, and the modal phase
    // ends at once.
    auto presenting = chooser ? chooser->presentingViewController() : nullptr;
    if (!presenting) {
        endFullScreenModal();
        return;
    }
    presenting->dismissViewControllerAnimated(true, [weak] {
        if (auto self = weak.lock()) self->endFullScreenModal();
    });
}

void VLStackViewController::defaultLaunch() {
    // With a pop-up still up, the end is announced only after its dismissal, so observers do not
    // act underneath it.
    if (!presentedViewController()) {
        endFullScreenModal();
        return;
    }
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    dismissViewControllerAnimated(true, [weak] {
        if (auto self = weak.lock()) self->endFullScreenModal();
    });
}

void VLStackViewController::endFullScreenModal() {
    // The flag drops before the notification goes out, so an observer that reads it sees the new
    // state.
    displayingFullScreenModal_ = false;
    fnd::NotificationCenter::defaultCenter().post(kVTLMFullScreenModalDismissed);
}

// ---- The menu ----

void VLStackViewController::setContentInteraction(bool enabled) {
    auto content = contentController();
    if (!content) return;
    // Children whose views are not loaded are passed over, because asking for a view would load
    // it.
    for (const auto& child : content->childViewControllers())
        if (child->isViewLoaded()) child->view()->setUserInteractionEnabled(enabled);
    content->view()->setUserInteractionEnabled(enabled);
}

void VLStackViewController::navigateHome() {
    if (mainMenu_) mainMenu_->navigateHome();
}

void VLStackViewController::toggleMainMenu(bool animated) {
    auto content = contentController();
    // The Family section is left through its home button only: the menu does not open meanwhile.
    const bool opening = isPad() ? !dropMenuVisible_ : !isLeftVisible();
    if (opening && ProfileManager::activeProfile() == ProfileType::Kids) return;
    // While a push is running the toggle is ignored, except to close an open drop-down. On a phone
    // dropMenuVisible_ stays false, so there the push also blocks closing the drawer.
    if (!dropMenuVisible_) {
        if (auto navigation = std::dynamic_pointer_cast<VLNavigationController>(content);
            navigation && navigation->isPushingViewController())
            return;
    }
    if (!isPad()) {
        if (isLeftVisible())
            hideLeftController(animated);
        else
            revealLeftController(animated);
        return;
    }
    if (!content || !mainMenu_) return;
    // Touches on the content are off during the change; finishHidingDropMenu or the finish closure
    // below turns them on again.
    setContentInteraction(false);
    auto menuView = mainMenu_->view();
    if (dropMenuVisible_) {
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationMainMenuHidden);
        ui::removeGestureRecognizer(content->view(), menuTap_);
        menuTap_->setEnabled(false);
        auto frame = menuView->frame();
        // Moves the panel up by its own height: y 65 with height 300 becomes -235.
        frame.origin.y -= frame.size.height;
        std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
        std::weak_ptr<ui::View> weakMenuView = menuView;
        if (animated) {
            ui::View::animate(
                0.0,
                [weakMenuView, frame] {
                    if (auto v = weakMenuView.lock()) v->setFrame(frame);
                },
                [weak](bool) {
                    if (auto self = weak.lock()) self->finishHidingDropMenu();
                });
        } else {
            menuView->setFrame(frame);
            finishHidingDropMenu();
        }
        return;
    }

    dropMenuVisible_ = true;
    menuView->layer()->removeAllAnimations();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(content);
    if (!navigation) return;
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationMainMenuDisplayed);
    content->addChildViewController(mainMenu_);
    auto bar = navigation->navigationBar();
    // One point below the bar: a bar that ends at 64 puts the panel at 65. The position must be
    // set before the frame is read below for the slide.
    mainMenu_->setPosition({kDropMenuX, bar->frame().maxY() + 1.0});
    // Inserted under the bar, so the panel slides out from behind it and does not cross it.
    content->view()->insertSubviewBelowSubview(menuView, bar);
    // The menu is added by hand, so its appearance calls are made by hand too, between
    // addChildViewController and didMoveToParentViewController.
    mainMenu_->beginAppearanceTransition(true, false);
    mainMenu_->endAppearanceTransition();
    mainMenu_->didMoveToParentViewController(content);
    menuTap_->setEnabled(true);
    menuTap_->setOverlayView(menuView);
    ui::addGestureRecognizer(content->view(), menuTap_);
    // The final origin is saved, the panel lifted by its height, and the slide brings it back: 65,
    // then -235, then 65 again. The size stays the same throughout.
    const auto origin = menuView->frame().origin;
    auto raised = menuView->frame();
    raised.origin.y -= raised.size.height;
    menuView->setFrame(raised);
    auto shown = raised;
    shown.origin = origin;
    std::weak_ptr<VLStackViewController> weak = fnd::sharedSelf(this);
    std::weak_ptr<ui::View> weakMenuView = menuView;
    auto finish = [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->dropMenuVisible_ = true;
        self->setContentInteraction(true);
    };
    if (animated) {
        ui::View::animate(
            kDropMenuShowDuration,
            [weakMenuView, shown] {
                if (auto v = weakMenuView.lock()) v->setFrame(shown);
            },
            finish);
    } else {
        menuView->setFrame(shown);
        finish(true);
    }
}

// Undoes the opening in reverse: appearance calls, notice to the child, view out, child out. The
// menu object itself is kept, so the next opening reuses it with its rows and selection.
void VLStackViewController::finishHidingDropMenu() {
    if (mainMenu_) {
        mainMenu_->beginAppearanceTransition(false, false);
        mainMenu_->endAppearanceTransition();
        mainMenu_->willMoveToParentViewController(nullptr);
        if (mainMenu_->isViewLoaded()) mainMenu_->view()->removeFromSuperview();
        mainMenu_->removeFromParentViewController();
    }
    dropMenuVisible_ = false;
    setContentInteraction(true);
}

void VLStackViewController::didSetContentController(const ui::ViewControllerPtr&) {
    // The drop-down was placed inside the former content's view, so with new content it counts as
    // closed and the next toggle opens it.
    dropMenuVisible_ = false;
}

// ---- Gestures ----

bool VLStackViewController::shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
    if (isPad() && &recognizer == menuTap_.get() && recognizer.isEnabled()) {
        auto content = contentController();
        if (!content || !mainMenu_) return true;
        // The point is taken in the content's view because the menu's frame is in those
        // coordinates as well.
        const auto point = touch.locationInView(content->view());
        // A menu that is not loaded gives an empty frame and is not loaded just for this test.
        const auto menuFrame = mainMenu_->isViewLoaded() ? mainMenu_->view()->frame() : gfx::Rect{};
        const gfx::Rect buttonArea{{0, 0}, {kMenuButtonArea, kMenuButtonArea}};
        // Touches on the panel or in the top-left button square are refused here, so they do not
        // close the menu from this method.
        if (menuFrame.contains(point) || buttonArea.contains(point)) return false;
        // The decision itself closes the menu; toggleMainMenu also detaches and disables menuTap_
        // before it returns.
        toggleMainMenu(true);
        return true;
    }
    return ui::DrawerController::shouldReceiveTouch(recognizer, touch);
}

bool VLStackViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (isPad()) return true;
    // In the Family section a pan cannot pull the drawer open, matching toggleMainMenu. With the
    // drawer already open the pan is allowed, so it can still be pushed shut.
    if (&recognizer == panGestureRecognizer().get() && !isLeftVisible() &&
        ProfileManager::activeProfile() == ProfileType::Kids)
        return false;
    return ui::DrawerController::gestureRecognizerShouldBegin(recognizer);
}

bool VLStackViewController::shouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
    if (isPad()) return true;
    return ui::DrawerController::shouldRecognizeSimultaneouslyWithGestureRecognizer(recognizer, other);
}

// ---- Transitions and appearance ----

std::shared_ptr<ui::View> VLStackViewController::viewForTransition() {
    // The drawer has no transition view of its own; it passes the question to the top screen of
    // the content, and answers null when that screen does not take part.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(contentController());
    if (!navigation) return nullptr;
    if (auto top = std::dynamic_pointer_cast<VLTransitionView>(navigation->topViewController()))
        return top->viewForTransition();
    return nullptr;
}

std::optional<gfx::Rect> VLStackViewController::targetRectForTransitionView() {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(contentController());
    if (navigation) {
        if (auto top = std::dynamic_pointer_cast<VLTransitionView>(navigation->topViewController()))
            if (auto rect = top->targetRectForTransitionView()) return rect;
    }
    // Used when the content is no navigation controller, the top screen takes no part, or it gives
    // no rectangle: the target is then the container's whole frame.
    return view()->frame();
}

ui::StatusBarStyle VLStackViewController::preferredStatusBarStyle() const {
    // The content decides the style; the light one serves only while there is no content.
    if (auto content = contentController()) return content->preferredStatusBarStyle();
    return ui::StatusBarStyle::LightContent;
}

ui::InterfaceOrientationMask VLStackViewController::supportedInterfaceOrientations() const {
    return isPad() ? ui::InterfaceOrientationMask::All : ui::InterfaceOrientationMask::Portrait;
}

ui::AnimatedTransitioningPtr VLStackViewController::animationControllerForPresentedController(
    const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) {
    // Presenting and dismissing ask the same modalTransitions_ object, so the choice of animator
    // for both directions stays in one place.
    return modalTransitions_.transitionForPresented(presented);
}

ui::AnimatedTransitioningPtr VLStackViewController::animationControllerForDismissedController(
    const ui::ViewControllerPtr& dismissed) {
    return modalTransitions_.transitionForDismissed(dismissed);
}
