/*
 * Runs the stock slide and modal transitions by setting start values on the views, then changing
 * them inside a View::animate block. The transition context supplies the container, the views and
 * the final frame. The completion block restores the outgoing view where there is one to restore
 * and then calls completeTransition, so a transition ends only once its animation has.
 */
#include "ui/detail/BuiltInAnimators.h"

#include "ui/View.h"

namespace ui::detail {

void SlideAnimator::animateTransition(const TransitionContextPtr& context) {
    auto container = context->containerView();
    auto fromView = context->viewForKey(TransitionContextKey::From);
    auto toView = context->viewForKey(TransitionContextKey::To);
    auto toVC = context->viewControllerForKey(TransitionContextKey::To);
    gfx::Rect final = context->finalFrameForViewController(toVC);
    double width = container ? container->bounds().width() : final.width();
    gfx::Rect fromStart = fromView ? fromView->frame() : gfx::Rect{};
    if (toView && container) {
        if (push_) {
            container->addSubview(toView);
        } else if (fromView && fromView->superview() == container) {
            // On a pop the revealed view goes beneath the one sliding away, which must already be
            // in this container to serve as the reference.
            container->insertSubviewBelowSubview(toView, fromView);
        } else {
            container->addSubview(toView);
        }
        // With a width of 320, a push starts at x offset 320 and a pop at -96, the offset at which
        // a push leaves the covered view.
        toView->setFrame(final.offsetBy(push_ ? width : -width * 0.3, 0));
    }
    // Under a finger the screen moves as far as the finger does.
    auto curve = context->isInteractive() ? AnimationOptions::CurveLinear : AnimationOptions::CurveEaseInOut;
    View::animate(
        kNavigationTransitionDuration, 0, curve,
        [=, push = push_] {
            if (toView) toView->setFrame(final);
            if (fromView) fromView->setFrame(fromStart.offsetBy(push ? -width * 0.3 : width, 0));
        },
        [context, fromView, fromStart](bool) {
            // The block left this frame shifted sideways, so it is put back before the context
            // hears of the end, whether or not the transition was cancelled.
            if (fromView) fromView->setFrame(fromStart);
            // The outcome comes from the context, because a timeline run back to its start also
            // completes with finished = true.
            context->completeTransition(!context->transitionWasCancelled());
        });
}

void ModalAnimator::animateTransition(const TransitionContextPtr& context) {
    auto container = context->containerView();
    bool dissolve = style_ == ModalTransitionStyle::CrossDissolve;
    double height = container ? container->bounds().height() : 0;
    if (presenting_) {
        auto toView = context->viewForKey(TransitionContextKey::To);
        auto toVC = context->viewControllerForKey(TransitionContextKey::To);
        gfx::Rect final = context->finalFrameForViewController(toVC);
        if (toView && container) {
            container->addSubview(toView);
            toView->setFrame(dissolve ? final : final.offsetBy(0, height));
            if (dissolve) toView->setAlpha(0);
        }
        // Animates even without a view to move, since the completion is what ends the transition.
        View::animate(
            kModalTransitionDuration, 0, AnimationOptions::CurveEaseInOut,
            [toView, final, dissolve] {
                if (!toView) return;
                if (dissolve)
                    toView->setAlpha(1);
                else
                    toView->setFrame(final);
            },
            [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
        return;
    }
    auto fromView = context->viewForKey(TransitionContextKey::From);
    gfx::Rect start = fromView ? fromView->frame() : gfx::Rect{};
    View::animate(
        kModalTransitionDuration, 0, AnimationOptions::CurveEaseInOut,
        [fromView, start, height, dissolve] {
            if (!fromView) return;
            if (dissolve)
                fromView->setAlpha(0);
            else
                fromView->setFrame(start.offsetBy(0, height));
        },
        [context, fromView, start](bool) {
            // The view leaves with the container; it keeps its own frame and alpha for next time.
            if (fromView) {
                fromView->setAlpha(1);
                fromView->setFrame(start);
            }
            context->completeTransition(!context->transitionWasCancelled());
        });
}

}  // namespace ui::detail
