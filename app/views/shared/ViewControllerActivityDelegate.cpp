/*
 * Switches a screen's busy state by blocking touches on its root view and running its spinner. The
 * change is posted to the main queue with a weak pointer only, so a waiting call doesn't keep a
 * closed screen alive.
 */
#include "shared/ViewControllerActivityDelegate.h"

#include "Views/VLActivityIndicatorView.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/View.h"
#include "ui/ViewController.h"

bool ViewControllerActivityDelegate::isActivityVisible() {
    return !view()->isUserInteractionEnabled();
}

void ViewControllerActivityDelegate::setActivityVisible(bool visible) {
    // This class has no weak pointer to itself, so it reaches the controller by a cast across the
    // object's bases.
    auto* controller = dynamic_cast<ui::ViewController*>(this);
    if (!controller) return;
    std::weak_ptr<ui::ViewController> weak = controller->weak_from_this();
    fnd::dispatchMain([weak, visible] {
        auto screen = std::dynamic_pointer_cast<ViewControllerActivityDelegate>(weak.lock());
        if (!screen) return;
        screen->view()->setUserInteractionEnabled(!visible);
        if (auto spinner = screen->activityIndicator()) {
            if (visible)
                spinner->startAnimating();
            else
                spinner->stopAnimating();
        }
    });
}

namespace StringExtension {

bool toBool(std::string_view text) {
    const std::string lower = fnd::lowercase(text);
    return lower == "true" || lower == "yes" || lower == "1";
}

}  // namespace StringExtension
