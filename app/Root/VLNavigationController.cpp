#include "Root/VLNavigationController.h"

#include <algorithm>

void VLNavigationController::initWithRootViewController(const ui::ViewControllerPtr& rootViewController) {
    ui::NavigationController::initWithRootViewController(rootViewController);
    setDelegate(std::dynamic_pointer_cast<VLNavigationController>(shared_from_this()));
    pushingViewController_ = false;
}

void VLNavigationController::pushViewController(const ui::ViewControllerPtr& viewController, bool animated) {
    if (pushingViewController_) return;
    // The platform refuses nothing, a controller already on the stack and another container's child;
    // such a push never reports a shown screen, so it must not raise the guard.
    if (!viewController) return;
    const auto& stack = viewControllers();
    if (std::find(stack.begin(), stack.end(), viewController) != stack.end()) return;
    auto parent = viewController->parentViewController();
    if (parent && parent.get() != this) return;
    pushingViewController_ = true;
    ui::NavigationController::pushViewController(viewController, animated);
}

void VLNavigationController::didShowViewController(ui::NavigationController&, const ui::ViewControllerPtr&,
                                                   bool) {
    pushingViewController_ = false;
}
