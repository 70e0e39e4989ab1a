/*
 * Animates the change between two view controllers by flying an image from a rectangle in the old
 * screen to one in the new. It first measures the start, takes a picture of the old screen and
 * lays out the new one to find the end, then stacks temporary views in the container. One keyframe
 * moves and fades them together, and the completion removes them, restores the hidden views and
 * reports to the context. The order of the preparation matters, because later steps measure or
 * stack against views placed by earlier ones.
 */
#include "ScreenKit/VLSeriesViewTransition_iPad.h"

#include "ScreenKit/UIViewController+VLSnapshotting.h"
#include "ScreenKit/VLTransitionView.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

namespace {

// Allows user interaction, plus the view animations' ease-out bit, as the transition has always
// passed them; the keyframes are calculated linearly.
constexpr auto kKeyframeOptions = static_cast<ui::KeyframeAnimationOptions>(0x20002);

// A new image view showing the view's image when it is an image view, else an empty one.
std::shared_ptr<ui::ImageView> imageViewShowing(const std::shared_ptr<ui::View>& view,
                                                const gfx::Rect& frame) {
    // The cast of a null pointer is null too, so a missing view also gives an empty image view
    // rather than a failure.
    auto source = std::dynamic_pointer_cast<ui::ImageView>(view);
    auto image = ui::View::create<ui::ImageView>(frame);
    if (source) image->setImage(source->image());
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    return image;
}

gfx::Rect frameInContainer(const std::shared_ptr<ui::View>& view,
                           const std::shared_ptr<ui::View>& container) {
    // A view's frame is in its superview's coordinates, so the conversion starts from the
    // superview, not from the view itself. Without a superview the frame is converted as if given
    // in window coordinates.
    auto superview = view->superview();
    return superview ? superview->convertRectToView(view->frame(), container)
                     : container->convertRectFromView(view->frame(), nullptr);
}

}  // namespace

void VLSeriesViewTransition_iPad::animateTransition(const ui::TransitionContextPtr& context) {
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context->containerView();
    auto fromView = from->view();
    auto toView = to->view();
    fromView->setUserInteractionEnabled(false);
    toView->setUserInteractionEnabled(false);

    // The tile the user tapped, or the whole screen left.
    auto* fromTransition = dynamic_cast<VLTransitionView*>(from.get());
    std::shared_ptr<ui::View> source = fromTransition ? fromTransition->viewForTransition() : nullptr;
    // Only a view named by the participant is hidden here; the fallback to the whole screen comes
    // after, and is hidden further down.
    if (source) source->setHidden(true);
    if (!source) source = fromView;
    std::optional<gfx::Rect> sourceTarget =
        fromTransition ? fromTransition->targetRectForTransitionView() : std::nullopt;
    // A target rectangle given by the participant wins over the measured frame, and is used as it
    // stands, so it must already be in the container's coordinates.
    const gfx::Rect start = sourceTarget ? *sourceTarget : frameInContainer(source, container);

    // The screen left, frozen with the tile's place emptied.
    source->setHidden(true);
    source->setNeedsDisplay();
    auto snapshot = VLSnapshotting::snapshotMaskingRect(*from, start);
    fromView->setHidden(true);
    // Stacking relative to the old view works only if it is a direct child of the container;
    // otherwise the picture goes on top of what is there so far.
    if (fromView->superview() == container)
        container->insertSubviewAboveSubview(snapshot, fromView);
    else
        container->addSubview(snapshot);

    auto flying = imageViewShowing(source, start);

    // The new screen takes the old one's frame before its layout is forced below, since the end
    // rectangle is measured from that layout.
    toView->setFrame(fromView->frame());
    toView->setAlpha(0);
    container->addSubview(toView);
    // The screen shown lays out its content now, so its key art is where it will be.
    toView->layoutIfNeeded();
    container->insertSubviewAboveSubview(flying, toView);

    auto* toTransition = dynamic_cast<VLTransitionView*>(to.get());
    std::shared_ptr<ui::View> destination = toTransition ? toTransition->viewForTransition() : toView;
    // The second image carries the destination's picture but begins at the start rectangle, so
    // both images cover the same area throughout the flight. The destination may be null here,
    // which leaves this image empty.
    auto arriving = imageViewShowing(destination, start);
    std::optional<gfx::Rect> destinationTarget =
        toTransition ? toTransition->targetRectForTransitionView() : std::nullopt;
    gfx::Rect end;
    if (destinationTarget)
        end = *destinationTarget;
    else if (destination)
        end = frameInContainer(destination, container);
    else
        end = container->convertRectFromView({}, nullptr);

    arriving->setOpaque(false);
    arriving->setAlpha(0);
    flying->setAlpha(1);
    container->insertSubviewAboveSubview(arriving, flying);

    auto cover = ui::View::create(end);
    cover->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    cover->setAlpha(1);
    // Inserted under the flying image, the cover lies over the new screen at the end rectangle. It
    // is not animated, so it stays opaque until the completion removes it.
    container->insertSubviewBelowSubview(cover, flying);

    ui::View::animateKeyframes(
        timeDuration_, 0, kKeyframeOptions,
        [flying, arriving, toView, snapshot, end] {
            // Keyframe times are fractions of the whole duration, so 0 to 1.0 spans all of it: 0.5
            // seconds by default.
            ui::View::addKeyframe(0, 1.0, [flying, arriving, toView, snapshot, end] {
                flying->setFrame(end);
                arriving->setFrame(end);
                toView->setAlpha(1);
                // A picture 1000 points wide ends 900 wide at the scale of 0.9.
                snapshot->setTransform(gfx::AffineTransform::makeScale(kSnapshotEndScale, kSnapshotEndScale));
                snapshot->setAlpha(0);
                flying->setAlpha(0);
                arriving->setAlpha(1);
            });
        },
        [context, snapshot, flying, arriving, cover, source, fromView, toView](bool) {
            snapshot->setAlpha(0);
            for (const auto& temporary :
                 {std::static_pointer_cast<ui::View>(snapshot), std::static_pointer_cast<ui::View>(flying),
                  std::static_pointer_cast<ui::View>(arriving), cover})
                temporary->removeFromSuperview();
            // The source and the old screen are shown again whether the transition finished or was
            // cancelled; left hidden, they would be missing when that screen is next displayed.
            source->setHidden(false);
            fromView->setHidden(false);
            // The context is told true for a finished transition and false for a cancelled one.
            // Touches, switched off on both screens at the start, come back in either case.
            context->completeTransition(!context->transitionWasCancelled());
            fromView->setUserInteractionEnabled(true);
            toView->setUserInteractionEnabled(true);
        });
}
