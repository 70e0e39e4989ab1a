/*
 * Moves an image from the screen being left onto its counterpart in the next screen while the two
 * screens cross-fade behind it. animateTransition stores the context, lets prepareForTransition
 * build the snapshot, the moving image and both frames in members, and copies those into locals
 * for the animation. Screens that implement VLTransitionView choose the views and may dictate the
 * frames; others take part with their whole view. The completion removes the temporary views,
 * restores the source and reports the outcome.
 */
#include "ScreenKit/VLZoomTransition.h"

#include "ScreenKit/UIViewController+VLSnapshotting.h"
#include "ScreenKit/VLTransitionView.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/View.h"
#include "ui/ViewController.h"

void VLZoomTransition::animateTransition(const ui::TransitionContextPtr& context) {
    // Stored first, because prepareForTransition takes its context from this member.
    transitionContext_ = context;
    prepareForTransition();
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto endImageView = std::dynamic_pointer_cast<ui::ImageView>(endZoomView_);
    // A destination image view that is still empty borrows the moving picture, so the zoom does
    // not land on a blank.
    if (viewToZoom_ && endImageView && !endImageView->image()) endImageView->setImage(viewToZoom_->image());

    // The closures hold these copies, so the views outlive the animator if need be and a later
    // transition that refills the members cannot swap them.
    auto zoom = viewToZoom_;
    auto snapshot = snapshotView_;
    auto toView = to->view();
    auto fromView = from->view();
    auto endView = endZoomView_;
    auto source = viewToZoomSource_;
    const gfx::Rect endFrame = endZoomFrame_;
    std::weak_ptr<VLZoomTransition> weak = shared_from_this();
    ui::View::animateKeyframes(
        timeDuration_, 0, ui::KeyframeAnimationOptions::AllowUserInteraction,
        [zoom, snapshot, toView, endView, endFrame] {
            // With the default 0.5 s the image arrives at 0.25 s, when the snapshot is half faded.
            ui::View::addKeyframe(0.0, 0.5, [zoom, snapshot, endFrame] {
                zoom->setFrame(endFrame);
                snapshot->setAlpha(0.5);
            });
            ui::View::addKeyframe(0.0, 0.75,
                                  [toView] { toView->setTransform(gfx::AffineTransform::identity()); });
            // The destination fades in from 0.25 s to 0.375 s, after the image has landed.
            ui::View::addKeyframe(0.5, 0.25, [snapshot, toView, endView] {
                snapshot->setAlpha(0);
                toView->setAlpha(1);
                if (endView) endView->setAlpha(1);
            });
            // The moving image goes last, from 0.375 s on, when the real image is already visible
            // beneath it.
            ui::View::addKeyframe(0.75, 0.25, [zoom] { zoom->setAlpha(0); });
        },
        [weak, context, zoom, snapshot, toView, fromView, source](bool) {
            zoom->removeFromSuperview();
            snapshot->removeFromSuperview();
            if (auto self = weak.lock()) {
                // Members are released only if they still hold this run's views, not those of a
                // newer transition.
                if (self->viewToZoom_ == zoom) self->viewToZoom_.reset();
                if (self->snapshotView_ == snapshot) self->snapshotView_.reset();
            }
            // Preparation hid the source and made fromView transparent; both are undone whatever
            // the outcome, so the screen is intact when it is shown again.
            source->setHidden(false);
            fromView->setAlpha(1);
            const bool cancelled = context->transitionWasCancelled();
            if (cancelled) {
                toView->setAlpha(0);
                fromView->setAlpha(1);
                source->setHidden(false);
                source->setAlpha(1);
            }
            context->completeTransition(!cancelled);
        });
}

void VLZoomTransition::prepareForTransition() {
    auto& context = transitionContext_;
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context->containerView();
    auto fromView = from->view();
    auto* fromTransition = dynamic_cast<VLTransitionView*>(from.get());
    auto* toTransition = dynamic_cast<VLTransitionView*>(to.get());

    viewToZoomSource_ = fromTransition ? fromTransition->viewForTransition() : nullptr;
    // A screen that offers no view, or is no VLTransitionView, zooms as a whole.
    if (!viewToZoomSource_) viewToZoomSource_ = fromView;
    viewToZoomSource_->setHidden(true);

    std::optional<gfx::Rect> target =
        fromTransition ? fromTransition->targetRectForTransitionView() : std::nullopt;
    if (target) {
        startZoomFrame_ = *target;
    } else {
        // A view's centre is given in its superview's coordinates and must be converted to the
        // container's.
        auto superview = viewToZoomSource_->superview();
        gfx::Point center = superview ? superview->convertPointToView(viewToZoomSource_->center(), container)
                                      : viewToZoomSource_->center();
        gfx::Size size = viewToZoomSource_->bounds().size;
        // A 100 x 60 view centred at (200, 150) starts at (150, 120) with size 105 x 60: the extra
        // 5 points of width fall on the right. A border of 2 then widens this to (148, 118) and
        // 109 x 64.
        startZoomFrame_ = {{center.x - size.width * 0.5, center.y - size.height * 0.5},
                           {size.width + 5.0, size.height}};
        const double border = viewToZoomSource_->layer()->borderWidth();
        if (border > 0)
            startZoomFrame_ = {
                {startZoomFrame_.origin.x - border, startZoomFrame_.origin.y - border},
                {startZoomFrame_.size.width + 2 * border, startZoomFrame_.size.height + 2 * border}};
    }

    // Taken before fromView turns transparent below, as it has to stand in for that screen.
    snapshotView_ = VLSnapshotting::snapshotMaskingRect(*from, startZoomFrame_);
    // Inserting above fromView works only among siblings; otherwise the snapshot goes on top of
    // the container.
    if (fromView->superview() == container)
        container->insertSubviewAboveSubview(snapshotView_, fromView);
    else
        container->addSubview(snapshotView_);
    fromView->setAlpha(0);

    auto sourceImage = std::dynamic_pointer_cast<ui::ImageView>(viewToZoomSource_);
    viewToZoom_ = ui::View::create<ui::ImageView>();
    // A source that is not an image view leaves the moving view without a picture.
    if (sourceImage) viewToZoom_->setImage(sourceImage->image());
    viewToZoom_->setFrame(startZoomFrame_);
    viewToZoom_->setContentMode(ui::ContentMode::ScaleAspectFit);
    viewToZoom_->setClipsToBounds(true);
    container->insertSubviewAboveSubview(viewToZoom_, snapshotView_);

    auto toView = to->view();
    // A destination already in the container keeps its frame and alpha.
    if (toView->superview() != container) {
        toView->setFrame(fromView->frame());
        toView->setAlpha(0);
        container->addSubview(toView);
    }
    // Layout has to be settled here, because the end frame below is measured from the
    // destination's bounds.
    toView->layoutIfNeeded();

    endZoomView_ = toView;
    if (toTransition) {
        endZoomView_ = toTransition->viewForTransition();
        // Hidden until the moving image has arrived, so the picture is not seen twice.
        if (endZoomView_) endZoomView_->setAlpha(0);
    }
    std::optional<gfx::Rect> end = toTransition ? toTransition->targetRectForTransitionView() : std::nullopt;
    if (end)
        endZoomFrame_ = *end;
    else if (endZoomView_)
        // The view's own bounds, converted into the container: where it shows on screen.
        endZoomFrame_ = container->convertRectFromView(endZoomView_->bounds(), endZoomView_);
    else
        endZoomFrame_ = {{0, 0}, {0, 0}};
    // The destination may have been added above the moving image, so that is raised again.
    container->bringSubviewToFront(viewToZoom_);
}
