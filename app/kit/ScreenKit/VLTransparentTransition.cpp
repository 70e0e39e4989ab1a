/*
 * Lays the presented view over its presenter before the animation starts, then uses a keyframe
 * animation without visible change to hold the transition open for timeDuration_.
 */
#include "ScreenKit/VLTransparentTransition.h"

#include "ui/View.h"
#include "ui/ViewController.h"

void VLTransparentTransition::animateTransition(const ui::TransitionContextPtr& context) {
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    if (!from || !to) {
        // The context is completed here too, since no animation will run to do it.
        context->completeTransition(true);
        return;
    }
    auto fromView = from->view();
    auto toView = to->view();
    if (to->isBeingPresented()) {
        if (auto container = context->containerView()) container->addSubview(toView);
        toView->setTransform(fromView->transform());
        toView->setFrame(fromView->frame());
        toView->setAlpha(1);
    }
    const bool dismissing = from->isBeingDismissed();
    ui::View::animateKeyframes(
        timeDuration_, 0, ui::KeyframeAnimationOptions::None,
        [dismissing, fromView, toView] {
            ui::View::addKeyframe(0.0, 1.0, [dismissing, fromView, toView] {
                // The staging above already gave toView this transform, so a presentation shows no
                // movement; for a dismissal the block does nothing.
                if (!dismissing) toView->setTransform(fromView->transform());
            });
        },
        [context](bool) { context->completeTransition(true); });
}
