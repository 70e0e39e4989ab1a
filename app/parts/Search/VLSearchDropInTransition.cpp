/*
 * Animates the search screen's navigation controller in and out. It first works out the direction
 * from the two controllers, then prepares the incoming view or takes the keyboard from the
 * outgoing one, and finally animates the alpha of that view. The search screen is recognised by
 * its interface, as the first child of the navigation controller; when it is not found, the bar
 * and keyboard steps are skipped and the rest still runs. Completing the context is the last step.
 */
#include "Search/VLSearchDropInTransition.h"

#include "Theme/Theme.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/VisualEffectView.h"

namespace {

std::shared_ptr<ui::NavigationController> asNavigation(const ui::ViewControllerPtr& controller) {
    return controller && controller->isNavigationController()
               ? std::static_pointer_cast<ui::NavigationController>(controller)
               : nullptr;
}

// The navigation controller's first child, when it is the search screen.
std::pair<ui::ViewControllerPtr, VLSearchDropInScreen*> searchScreenIn(
    const std::shared_ptr<ui::NavigationController>& navigation) {
    if (!navigation || navigation->viewControllers().empty()) return {nullptr, nullptr};
    auto first = navigation->viewControllers().front();
    // This casts across to an interface that is not a base of the view controller class, hence the
    // dynamic cast. The raw pointer is returned together with the shared one, which keeps the
    // object behind it alive.
    auto* screen = dynamic_cast<VLSearchDropInScreen*>(first.get());
    return screen ? std::pair{first, screen} : std::pair<ui::ViewControllerPtr, VLSearchDropInScreen*>{};
}

}  // namespace

void VLSearchDropInTransition::animateTransition(const ui::TransitionContextPtr& context) {
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context->containerView();
    auto toNavigation = asNavigation(to);
    auto fromNavigation = asNavigation(from);
    // A navigation controller that presented the search is "to" again when the search goes: the
    // search's own controller being dismissed decides it.
    const bool dismissingSearch = fromNavigation && fromNavigation->isBeingDismissed();
    // If neither side is a navigation controller this counts as presenting. If both are, it is
    // presenting unless the outgoing one is being dismissed. If only the outgoing one is, it is a
    // dismissal.
    const bool presenting = !dismissingSearch && (toNavigation || !fromNavigation);

    std::shared_ptr<ui::View> fading;
    if (presenting && to) {
        auto [search, screen] = searchScreenIn(toNavigation);
        auto toView = to->view();
        // The backdrop takes the view's bounds before the view is fitted to the container, so it
        // and the blur need their flexible sizes to follow that later resize.
        auto backdrop = ui::View::create(toView->bounds());
        backdrop->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                      ui::AutoresizingMask::FlexibleHeight);
        const auto style = theme_ ? theme_->defaultBlurEffectStyle() : ui::BlurEffectStyle::Dark;
        auto effect =
            ui::VisualEffectView::create(ui::BlurEffect::effectWithStyle(style), backdrop->bounds());
        effect->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                    ui::AutoresizingMask::FlexibleHeight);
        backdrop->addSubview(effect);
        // Index 0 puts the blur behind the content already in the view.
        toView->insertSubview(backdrop, 0);
        if (container) {
            toView->setFrame(container->bounds());
            container->addSubview(toView);
        }
        toView->layoutIfNeeded();
        if (search) {
            search->view()->layoutIfNeeded();
            if (auto navigation = search->navigationController()) {
                auto bar = navigation->navigationBar();
                auto frame = bar->frame();
                // Only y changes; x and the size stay as layout left them. The move comes after
                // both layout calls above, so those passes cannot undo it.
                frame.origin.y = kHiddenNavigationBarY;
                bar->setFrame(frame);
            }
            if (auto bar = screen->searchBarForDropIn()) bar->becomeFirstResponder();
        }
        fading = toView;
    } else if (from) {
        auto [search, screen] = searchScreenIn(fromNavigation);
        if (screen) {
            if (auto bar = screen->searchBarForDropIn()) bar->resignFirstResponder();
        }
        fading = from->view();
    }

    // Even when no view was found to fade, the animation is started, so its completion can still
    // finish the transition. The completion holds the context and reports success only if the
    // transition was not cancelled.
    ui::View::animate(
        timeDuration_,
        [fading, presenting] {
            if (fading) fading->setAlpha(presenting ? 1 : 0);
        },
        [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
}
