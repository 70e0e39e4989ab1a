/*
 * Gives a navigation controller its window look and makes it its own delegate on both creation
 * paths, initWithNibName and awakeFromNib.
 */
#include "ScreenKit/VLWindowedNavigationController.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "ui/Layer.h"
#include "ui/View.h"

void VLWindowedNavigationController::initWithNibName(std::optional<std::string> nibName,
                                                     const std::shared_ptr<fnd::Bundle>& bundle) {
    VLNavigationController::initWithNibName(std::move(nibName), bundle);
    edgeInsetsForModalWindow_ = {};
    becomeOwnDelegate();
}

void VLWindowedNavigationController::awakeFromNib() {
    VLNavigationController::awakeFromNib();
    // Insets set before this call are lost, so callers set theirs once the controller has been
    // created.
    edgeInsetsForModalWindow_ = {};
    becomeOwnDelegate();
}

// Without the shown-screen report the push guard, raised by the first push, would never clear.
void VLWindowedNavigationController::becomeOwnDelegate() {
    setDelegate(fnd::sharedSelf(this));
}

void VLWindowedNavigationController::viewDidLoad() {
    // The base class goes first, so the look set below wins over whatever it applies to the same
    // properties.
    VLNavigationController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::clear());
    view()->layer()->setBorderColor(LumenoTheme::obsidianColor());
    view()->layer()->setBorderWidth(1.0);
    view()->layer()->setCornerRadius(5.0);
}
