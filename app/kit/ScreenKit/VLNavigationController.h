#pragma once
// The navigation controller of the content stacks and of the sign-in window. Over the platform's it
// adds: a push that is dropped while another push is still running, closing the tablet drop-down
// menu before a push, the push and pop animator chosen by the source screen's transitionType (the
// zoom, or the tablet series transition), and an interactive pop driven by a left-edge pan for screens
// reached with a custom animator. iPad turns freely; iPhone only with the player at the bottom.
//
//   auto navigation = ui::NavigationController::create<VLNavigationController>(screen);
//   navigation->pushViewController(episode, true);     // zooms when the source's transitionType is 1
//   if (navigation->isPushingViewController()) ...     // a second push now would be dropped

#include <memory>

#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"

class VLZoomTransition;

class VLNavigationController : public ui::NavigationController,
                               public ui::NavigationControllerDelegate,
                               public ui::GestureRecognizerDelegate {
  public:
    std::string className() const override { return "VLNavigationController"; }
    // Its own delegate; the zoom animator; the left-edge pan, which the platform's back swipe waits for.
    void initWithRootViewController(const ui::ViewControllerPtr& rootViewController) override;

    // Dropped while isPushingViewController() (nothing is shown or reported); a push the platform
    // accepts raises the guard until the navigation controller reports the shown screen.
    void pushViewController(const ui::ViewControllerPtr& viewController, bool animated) override;
    bool isPushingViewController() const { return pushingViewController_; }

    const std::shared_ptr<VLZoomTransition>& zoomTransition() const { return zoomTransition_; }
    const ui::AnimatedTransitioningPtr& currentAnimatedTransitionDelegate() const {
        return currentAnimatedTransitionDelegate_;
    }
    const std::shared_ptr<ui::PercentDrivenInteractiveTransition>& currentInteractiveTransition() const {
        return currentInteractiveTransition_;
    }
    const std::shared_ptr<ui::ScreenEdgePanGestureRecognizer>& customInteractivePopGestureRecognizer() const {
        return customInteractivePopGestureRecognizer_;
    }

    // ---- Navigation controller delegate ----
    void didShowViewController(ui::NavigationController& navigationController,
                               const ui::ViewControllerPtr& viewController, bool animated) override;
    ui::AnimatedTransitioningPtr animationControllerForOperation(
        ui::NavigationController& navigationController, ui::NavigationControllerOperation operation,
        const ui::ViewControllerPtr& fromViewController,
        const ui::ViewControllerPtr& toViewController) override;
    ui::InteractiveTransitioningPtr interactionControllerForAnimationController(
        ui::NavigationController& navigationController,
        const ui::AnimatedTransitioningPtr& animationController) override;

    // ---- Gesture recognizer delegate ----
    // Neither edge pan takes a touch over a screen that shows no way back (its Back hidden while busy).
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    // The edge pan's action.
    void userDidPan(ui::GestureRecognizer& recognizer);

    // ---- Orientations ----
    bool shouldAutomaticallyForwardRotationMethods() const override { return true; }
    bool shouldAutorotate() const override;
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
    fnd::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

  private:
    bool pushingViewController_ = false;
    std::shared_ptr<VLZoomTransition> zoomTransition_;
    ui::AnimatedTransitioningPtr currentAnimatedTransitionDelegate_;
    std::shared_ptr<ui::PercentDrivenInteractiveTransition> currentInteractiveTransition_;
    std::shared_ptr<ui::ScreenEdgePanGestureRecognizer> customInteractivePopGestureRecognizer_;
};
