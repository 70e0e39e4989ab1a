/*
 * Cross-fades from a snapshot of the screen being left to the screen being shown. The outgoing
 * view is hidden while its snapshot stands in for it, and the completion block undoes that and
 * reports the outcome to the context.
 */
#include "Sections/Series/VLSeriesViewTransition_iPad.h"

#include "Root/UIViewController+VLSnapshotting.h"
#include "Root/VLTransitionView.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

void VLSeriesViewTransition_iPad::animateTransition(const ui::TransitionContextPtr& context) {
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context->containerView();
    auto* fromTransition = dynamic_cast<VLTransitionView*>(from.get());
    auto source = fromTransition ? fromTransition->viewForTransition() : nullptr;
    // A frame is in its superview's coordinates, so the superview does the conversion; without a
    // transition view the masked area is empty.
    gfx::Rect masked = source && source->superview()
                           ? source->superview()->convertRectToView(source->frame(), container)
                           : gfx::Rect{};
    auto snapshot = VLSnapshotting::snapshotMaskingRect(*from, masked);
    container->addSubview(snapshot);
    auto fromView = from->view();
    fromView->setAlpha(0);
    auto toView = to->view();
    // The incoming view may already be in the container, and then keeps its frame.
    if (toView->superview() != container) {
        toView->setFrame(fromView->frame());
        container->addSubview(toView);
    }
    toView->setAlpha(0);
    container->bringSubviewToFront(toView);
    ui::View::animate(
        kDuration,
        [snapshot, toView] {
            snapshot->setAlpha(0);
            toView->setAlpha(1);
        },
        [context, snapshot, fromView, toView](bool) {
            snapshot->removeFromSuperview();
            // Restored whether finished or cancelled, or the view would stay invisible when shown
            // again.
            fromView->setAlpha(1);
            const bool cancelled = context->transitionWasCancelled();
            if (cancelled) toView->setAlpha(0);
            context->completeTransition(!cancelled);
        });
}
