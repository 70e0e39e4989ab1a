/*
 * Runs a navigation stack that acts as its own delegate and as the delegate of both back gestures.
 * pushViewController() raises a guard that didShowViewController() lowers. For each push or pop
 * the platform asks about, animationControllerForOperation() chooses an animator and keeps it, and
 * shouldReceiveTouch() lets the custom edge pan begin only while one is kept. userDidPan() then
 * creates the interactive transition that interactionControllerForAnimationController() hands to
 * the platform. The orientation answers depend on the device idiom and, on a phone, on the player
 * screen.
 */
#include "ScreenKit/VLNavigationController.h"

#include <algorithm>
#include <string>

#include "ScreenKit/VLContentDrawer.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLSeriesViewTransition_iPad.h"
#include "ScreenKit/VLTransitionView.h"
#include "ScreenKit/VLZoomTransition.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"

namespace {

// Any idiom other than the phone's turns like a tablet.
bool isCustomDestination(const ui::ViewControllerPtr& controller) {
    // The cast gives null for a null controller or one of another class, and neither counts as a
    // custom destination.
    auto screen = std::dynamic_pointer_cast<VLRootViewController>(controller);
    return screen && screen->isCustomTransitionDestination();
}

// The player screen or a subclass (a stand-in known by its class name counts too).
bool isPlayerScreen(const ui::ViewControllerPtr& controller) {
    auto screen = std::dynamic_pointer_cast<VLRootViewController>(controller);
    return (screen && screen->isPlayerScreen()) ||
           (controller &&
            controller->className().find("VLDRMVideoPlayerViewController") != std::string::npos);
}

}  // namespace

void VLNavigationController::initWithRootViewController(const ui::ViewControllerPtr& rootViewController) {
    ui::NavigationController::initWithRootViewController(rootViewController);
    auto self = fnd::sharedSelf(this);
    setDelegate(self);
    zoomTransition_ = std::make_shared<VLZoomTransition>();
    pushingViewController_ = false;
    customInteractivePopGestureRecognizer_ =
        ui::GestureRecognizer::create<ui::ScreenEdgePanGestureRecognizer>();
    customInteractivePopGestureRecognizer_->setEdges(ui::RectEdge::Left);
    customInteractivePopGestureRecognizer_->setDelegate(self);
    // The target is weak because this controller owns the recognizer.
    customInteractivePopGestureRecognizer_->addTarget(std::weak_ptr<VLNavigationController>(self),
                                                      &VLNavigationController::userDidPan);
    ui::addGestureRecognizer(view(), customInteractivePopGestureRecognizer_);
    if (auto backSwipe = interactivePopGestureRecognizer()) {
        backSwipe->setDelegate(self);
        // A left-edge pan goes to the custom recognizer first. When shouldReceiveTouch() turns
        // that one down, the platform's swipe is free to act.
        backSwipe->requireGestureRecognizerToFail(customInteractivePopGestureRecognizer_);
    }
}

void VLNavigationController::pushViewController(const ui::ViewControllerPtr& viewController, bool animated) {
    // Runs ahead of the guard, so the menu closes even when the push itself is then dropped.
    if (auto stack = VLContentDrawer::of(*this))
        if (stack->isDropMenuVisible()) stack->toggleMainMenu(false);
    if (pushingViewController_) return;
    // The platform refuses nothing, a controller already on the stack and another container's child;
    // such a push never reports a shown screen, so it must not raise the guard.
    if (!viewController) return;
    const auto& stack = viewControllers();
    if (std::find(stack.begin(), stack.end(), viewController) != stack.end()) return;
    auto parent = viewController->parentViewController();
    if (parent && parent.get() != this) return;
    // Raised before the base call: if the shown screen were reported from inside that call,
    // raising the guard afterwards would leave it up and block later pushes.
    pushingViewController_ = true;
    ui::NavigationController::pushViewController(viewController, animated);
}

void VLNavigationController::didShowViewController(ui::NavigationController&, const ui::ViewControllerPtr&,
                                                   bool) {
    // Whichever screen is reported, after a push or a pop, lowers the guard.
    pushingViewController_ = false;
}

ui::AnimatedTransitioningPtr VLNavigationController::animationControllerForOperation(
    ui::NavigationController&, ui::NavigationControllerOperation operation, const ui::ViewControllerPtr& from,
    const ui::ViewControllerPtr& to) {
    // Cleared first, so an operation without a custom animator leaves none behind, which also
    // keeps the custom edge pan off.
    currentAnimatedTransitionDelegate_.reset();
    std::shared_ptr<VLRootViewController> deciding;
    // The lower screen of the pair decides in both directions: pushing B from A asks A, and
    // popping B back to A asks A again, so the two animations match.
    if (operation == ui::NavigationControllerOperation::Push && isCustomDestination(to))
        deciding = std::dynamic_pointer_cast<VLRootViewController>(from);
    else if (operation == ui::NavigationControllerOperation::Pop && isCustomDestination(from))
        deciding = std::dynamic_pointer_cast<VLRootViewController>(to);
    if (!deciding) return nullptr;
    auto* transitionView = dynamic_cast<VLTransitionView*>(deciding.get());
    // Both animators need a view to start from; without one the answer is null and the platform's
    // own animation runs.
    const bool hasView = transitionView && transitionView->viewForTransition();
    if (deciding->transitionType() == VLTransitionType::TabletSeries && hasView)
        currentAnimatedTransitionDelegate_ = std::make_shared<VLSeriesViewTransition_iPad>();
    else if (deciding->transitionType() == VLTransitionType::Zoom && hasView)
        currentAnimatedTransitionDelegate_ = zoomTransition_;
    return currentAnimatedTransitionDelegate_;
}

ui::InteractiveTransitioningPtr VLNavigationController::interactionControllerForAnimationController(
    ui::NavigationController&, const ui::AnimatedTransitioningPtr&) {
    // Null unless a pan is under way, so a pop from the Back button plays through without a
    // finger.
    return currentInteractiveTransition_;
}

bool VLNavigationController::shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch&) {
    // Neither pan pops a screen that hides its Back (one busy with a request).
    if (!topViewControllerMayGoBack()) return false;
    const auto& stack = viewControllers();
    if (&recognizer == interactivePopGestureRecognizer().get()) return !pushingViewController_;
    if (&recognizer == customInteractivePopGestureRecognizer_.get()) {
        // Not while a pop runs on: its pop would wait behind it and then run whatever the finger did.
        if (!currentAnimatedTransitionDelegate_ || pushingViewController_ || isTransitioning()) return false;
        // The screen the pop would return to must allow it: with three controllers on the stack
        // this is index 1.
        auto below = std::dynamic_pointer_cast<VLRootViewController>(stack[stack.size() - 2]);
        return below && below->customTransitionIsInteractive();
    }
    return false;
}

void VLNavigationController::userDidPan(ui::GestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    if (!pan) return;
    // Measured in the drawer container's view; without a parent, in this controller's own view.
    auto parent = parentViewController();
    auto reference = parent ? parent->view() : view();
    switch (recognizer.state()) {
        case ui::GestureRecognizerState::Began:
            // Must exist before the pop starts, because the pop makes the platform ask for it;
            // created later, the pop would run on without following the finger.
            currentInteractiveTransition_ = ui::PercentDrivenInteractiveTransition::create();
            popViewControllerAnimated(true);
            break;
        case ui::GestureRecognizerState::Changed: {
            if (!currentInteractiveTransition_) break;
            const double width = reference->frame().size.width;
            // A drag of 256 points across a width of 1024 gives 0.25. A drag to the left of the
            // start is negative and is clamped to 0, and a zero width counts as no progress.
            double progress = width > 0 ? pan->translationInView(reference).x / width : 0;
            currentInteractiveTransition_->updateInteractiveTransition(std::clamp(progress, 0.0, 1.0));
            break;
        }
        case ui::GestureRecognizerState::Ended:
            if (!currentInteractiveTransition_) break;
            // The direction at release decides, not the distance: at rest or moving right
            // completes the pop, while moving left cancels it even near the end.
            if (pan->velocityInView(reference).x >= 0)
                currentInteractiveTransition_->finishInteractiveTransition();
            else
                currentInteractiveTransition_->cancelInteractiveTransition();
            // Dropped so that the next pop is not taken for an interactive one.
            currentInteractiveTransition_.reset();
            break;
        case ui::GestureRecognizerState::Cancelled:
            if (!currentInteractiveTransition_) break;
            // An interrupted gesture keeps the current screen, whatever its speed or progress.
            currentInteractiveTransition_->cancelInteractiveTransition();
            currentInteractiveTransition_.reset();
            break;
        default:
            break;
    }
}

bool VLNavigationController::shouldAutorotate() const {
    if (!VLAppEnvironment::current().isPhone()) return true;
    const auto& stack = viewControllers();
    // Asks the bottom controller, whereas supportedInterfaceOrientations() asks the top one: on a
    // phone, a player pushed over another screen widens the mask but does not turn autorotation
    // on.
    return !stack.empty() && isPlayerScreen(stack.front());
}

ui::InterfaceOrientationMask VLNavigationController::supportedInterfaceOrientations() const {
    if (!VLAppEnvironment::current().isPhone()) return ui::InterfaceOrientationMask::All;
    return isPlayerScreen(topViewController()) ? ui::InterfaceOrientationMask::AllButUpsideDown
                                               : ui::InterfaceOrientationMask::Portrait;
}

fnd::InterfaceOrientation VLNavigationController::preferredInterfaceOrientationForPresentation() const {
    return !VLAppEnvironment::current().isPhone() ? fnd::InterfaceOrientation::LandscapeRight
                                                  : fnd::InterfaceOrientation::Portrait;
}
