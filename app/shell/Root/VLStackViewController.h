#pragma once
// The main window's root: the side-drawer container with the main menu on its left (phone) or as a
// drop-down under the content's navigation bar (tablet), and the content on top.
//
// Until the first landing page has loaded, a loading screen covers everything and the root menu is
// loaded again every 10 s and whenever the network comes back. Then the start-up chain runs: the
// Family exit password gate, the catalogue-change notice and the profile choice, each shown only
// when its rule asks for it, one after another in one presented navigation controller; its end
// posts "VTLMFullScreenModalDismissed".
//
//   auto stack = ui::ViewController::create<VLStackViewController>();
//   window->setRootViewController(stack);     // viewDidLoad starts the root-menu load
//   stack->toggleMainMenu(true);               // the menu button
//
// Main thread only. The retry timer and the reachability callback hold the container weakly; the
// timer is stopped at tear-down and when the container leaves its window.

#include <memory>
#include <optional>

#include "KidsMode/CatalogChangeKidsModeExitViewController.h"
#include "KidsMode/CatalogChangeViewController.h"
#include "KidsMode/ProfileSelectionViewController.h"
#include "ScreenKit/VLContentDrawer.h"
#include "ScreenKit/VLTransitionView.h"
#include "ScreenKit/VLTransparentModalTransition.h"
#include "foundation/NotificationCenter.h"
#include "ui/DrawerController.h"
#include "ui/Transitioning.h"

namespace fnd {
class Timer;
}
namespace ui {
class NavigationController;
}  // namespace ui
class SimpleTransitioningDelegate;
class VLFullScreenLoadingViewController;
class VLMenuViewController;

class VLStackViewController : public ui::DrawerController,
                              public ui::ViewControllerTransitioningDelegate,
                              public CatalogChangeKidsModeExitViewControllerDelegate,
                              public CatalogChangeViewControllerDelegate,
                              public ProfileSelectorDelegate,
                              public VLTransitionView,
                              public VLContentDrawer {
  public:
    static constexpr double kInitialLoadRetryInterval = 10.0;
    // The drawer leaves this much of the content showing when open.
    static constexpr double kContentLedge = 50.0;
    // Tablet: taps in this square at the top left belong to the menu button.
    static constexpr double kMenuButtonArea = 64.0;

    std::string className() const override { return "VLStackViewController"; }
    // Non-panning views (collection, table, scroll and web views), no swipe below the content's root,
    // the content container's background.
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    ~VLStackViewController() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<VLMenuViewController>& mainMenu() const { return mainMenu_; }
    // Tablet: the drop-down menu is shown.
    bool isDropMenuVisible() const override { return dropMenuVisible_; }
    // The start-up screens are still running.
    bool isDisplayingFullScreenModal() const override { return displayingFullScreenModal_; }
    void setDisplayingFullScreenModal(bool value) { displayingFullScreenModal_ = value; }
    const std::shared_ptr<VLFullScreenLoadingViewController>& initialLoadController() const {
        return initialLoadController_;
    }
    const std::shared_ptr<fnd::Timer>& initialLoadRetryTimer() const { return initialLoadRetryTimer_; }
    // Whether a failed capability request will be asked again.
    bool isStartUpRetryScheduled() const { return startUpRetryTimer_ != nullptr; }
    int previousReachabilityStatus() const { return previousReachabilityStatus_; }
    const std::shared_ptr<ui::OutsideTapGestureRecognizer>& menuTapGestureRecognizer() const {
        return menuTap_;
    }

    // ---- The menu ----
    void toggleMainMenu() { toggleMainMenu(true); }
    // Phone: shows or hides the menu on the left; tablet: the drop-down menu.
    void toggleMainMenu(bool animated) override;
    // The main menu's home entry.
    void navigateHome() override;

    // ---- Loading and the start-up chain ----
    void initialLoadComplete();
    void retryInitialLoad();
    void displayModals() { displayModalsWithExistingNavigationController(nullptr); }
    void displayModalsWithExistingNavigationController(
        const std::shared_ptr<ui::NavigationController>& existing);
    void defaultLaunch();
    // A sign-in asked for again over this container (the sign-in window in front of the kept main
    // window): the start-up screens are the account's, so the chain waits until that sign-in is
    // complete, with its account's home tenant learnt, and then goes on where it was.
    void setAwaitingSignIn(bool awaiting);
    ui::ViewControllerPtr prepareCatalogChangeKidsModeExitViewController();
    ui::ViewControllerPtr prepareCatalogChangeViewController();
    ui::ViewControllerPtr prepareProfileSelectionViewController();
    void displayPopupPresentationControllerWithViewController(const ui::ViewControllerPtr& controller);
    void didSelectProfileWithViewController(const std::shared_ptr<ui::ViewController>& chooser,
                                            int type) override;
    void catalogChangeKidsModeExitViewControllerDidFinish(
        const std::shared_ptr<CatalogChangeKidsModeExitViewController>& gate) override;
    void catalogChangeViewControllerDidFinish(
        const std::shared_ptr<CatalogChangeViewController>& notice) override;

    // The process-wide flags of the chain: the gate has been prepared since a container last appeared;
    // the notice has been prepared in this run. Both live in the environment.
    static bool gatePrepared();
    static bool noticePrepared();

    // ---- Transitions: asked of the content's top screen ----
    std::shared_ptr<ui::View> viewForTransition() override;
    std::optional<gfx::Rect> targetRectForTransitionView() override;

    ui::StatusBarStyle preferredStatusBarStyle() const override;
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }

    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    bool shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer& recognizer,
                                                            ui::GestureRecognizer& other) override;

    // As transitioning delegate: the sheet transition, one instance for a presentation and its
    // dismissal, so the dismissal clears the shade the presentation laid.
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override;
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override;

    // The container's view left its window (or joined one): a container out of sight retries nothing,
    // and resumes when it is back while still loading.
    void viewDidMoveToWindow(bool inWindow);

  protected:
    void didSetContentController(const ui::ViewControllerPtr& controller) override;

  private:
    void reachabilityChanged(int status);
    void scheduleRetryTimer();
    void scheduleStartUpRetry(const std::shared_ptr<ui::NavigationController>& existing);
    void endFullScreenModal();
    void presentStartUpScreen(const ui::ViewControllerPtr& screen,
                              const std::shared_ptr<ui::NavigationController>& existing);
    void setContentInteraction(bool enabled);
    void finishHidingDropMenu();

    std::shared_ptr<VLMenuViewController> mainMenu_;
    bool dropMenuVisible_ = false;
    bool displayingFullScreenModal_ = false;
    std::shared_ptr<VLFullScreenLoadingViewController> initialLoadController_;
    std::shared_ptr<fnd::Timer> initialLoadRetryTimer_;
    // A failed capability request shows its error once and asks again on this timer, so the start-up
    // screens (and what waits for them) still come once the service answers.
    std::shared_ptr<fnd::Timer> startUpRetryTimer_;
    bool startUpFailureShown_ = false;
    bool awaitingSignIn_ = false;
    // The chain's step held back for the sign-in, with the pop-up it goes on in (none: a new one).
    struct StartUpStep {
        std::weak_ptr<ui::NavigationController> existing;
        bool hadExisting = false;
    };
    std::optional<StartUpStep> startUpAwaitingSignIn_;
    int previousReachabilityStatus_ = -1;
    std::shared_ptr<ui::OutsideTapGestureRecognizer> menuTap_;
    std::shared_ptr<SimpleTransitioningDelegate> popupSimpleTransitioningDelegate_;
    fnd::Subscription landingObserver_;
    VLModalTransitionKeeper modalTransitions_;
};
