/*
 * Plays a two-stage zoom between two screens inside the transition's container.
 * animateTransition() picks a source view and a start rectangle, covers the old screen with a
 * snapshot and puts a clear backdrop carrying the moving image on top. The first animation moves
 * that image while the snapshot fades; its completion starts the second, which swaps the backdrop
 * for the new screen, and the last completion cleans up and completes the context. The temporary
 * views live only in locals captured by the animation blocks.
 */
#include "ScreenKit/VLMoviePlayerTransition.h"

#include <cmath>

#include "ScreenKit/VLTransitionView.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "foundation/Device.h"
#include "graphics/DrawingContext.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace {

// Grows the rectangle on all four sides: (20, 100) sized 200 x 120, grown by 2, becomes (18, 98)
// sized 204 x 124.
gfx::Rect grown(const gfx::Rect& rect, double by) {
    return {{rect.origin.x - by, rect.origin.y - by}, {rect.size.width + 2 * by, rect.size.height + 2 * by}};
}

// Takes the view's transform, then moves its frame to the origin keeping the frame's size.
void pinToOriginWithTransform(ui::View& view, const gfx::AffineTransform& transform) {
    // The transform comes first because the frame size read on the next line has to be the
    // transformed one.
    view.setTransform(transform);
    view.setFrame({{0, 0}, view.frame().size});
}

}  // namespace

std::shared_ptr<ui::ImageView> VLMoviePlayerTransition::snapshotOfFromController(ui::ViewController& from,
                                                                                 const gfx::Rect& zoomRect) {
    auto view = from.view();
    // Undoes the view's transform to get its own size. Under a quarter turn a 768 x 1024 frame
    // comes back as 1024 x 768 with one side negative, hence the absolute values.
    gfx::Size size = view->transform().inverted().apply(view->frame().size);
    size = {std::fabs(size.width), std::fabs(size.height)};
    gfx::ImagePtr image;
    if (auto context =
            gfx::DrawingContext::beginImage(size, true, fnd::Device::current().mainScreenScale())) {
        // The fill follows the drawing so that it covers the item; the image is taken last, to
        // hold both.
        view->drawViewHierarchyInRect({{0, 0}, size}, false);
        context->setFillColor(LumenoTheme::obsidianColor());
        context->fillRect(zoomRect);
        image = context->makeImage();
    }
    return ui::ImageView::create(image);
}

void VLMoviePlayerTransition::animateTransition(const ui::TransitionContextPtr& context) {
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context->containerView();
    auto fromView = from->view();
    auto toView = to->view();
    auto* fromTransition = dynamic_cast<VLTransitionView*>(from.get());

    // Without a VLTransitionView, or when it offers no view, the whole leaving view is the source.
    std::shared_ptr<ui::View> source = fromTransition ? fromTransition->viewForTransition() : nullptr;
    if (!source) source = fromView;
    source->setHidden(true);

    std::optional<gfx::Rect> zoomRect =
        fromTransition ? fromTransition->targetRectForTransitionView() : std::nullopt;
    // The screen named no rectangle, so the source's frame is used, converted from its superview's
    // coordinates to the container's and widened by any border.
    if (!zoomRect) {
        auto superview = source->superview();
        gfx::Rect rect =
            superview ? container->convertRectFromView(source->frame(), superview) : source->frame();
        const double border = source->layer()->borderWidth();
        zoomRect = border > 0 ? grown(rect, border) : rect;
    }

    auto snapshot = snapshotOfFromController(*from, *zoomRect);
    pinToOriginWithTransform(*snapshot, fromView->transform());
    if (fromView->superview() == container)
        container->insertSubviewAboveSubview(snapshot, fromView);
    else
        container->insertSubview(snapshot, 0);
    // Hidden only now, since the snapshot had to be drawn from it first and takes its place from
    // here on.
    fromView->setAlpha(0);

    auto zoom = ui::View::create<ui::ImageView>();
    if (auto sourceImage = std::dynamic_pointer_cast<ui::ImageView>(source))
        zoom->setImage(sourceImage->image());

    auto backdrop = ui::View::create(snapshot->bounds());
    pinToOriginWithTransform(*backdrop, fromView->transform());
    backdrop->setBackgroundColor(gfx::Color::clear());

    zoom->setFrame(*zoomRect);
    zoom->setContentMode(ui::ContentMode::ScaleAspectFill);
    zoom->setClipsToBounds(true);
    backdrop->addSubview(zoom);
    container->addSubview(backdrop);

    toView->setFrame(fromView->frame());
    toView->setAlpha(0);
    // A dismissal finds the presenting view back in its own place below the container; moving it into
    // the container would take it away with the container at the end.
    if (!toView->superview()) container->addSubview(toView);
    // Laid out before the end rectangle is asked for below, so that an answer based on subview
    // positions fits the new frame.
    toView->layoutIfNeeded();

    // The image grows to the leaving view's whole frame unless the new screen is a navigation
    // controller whose top screen names a rectangle.
    gfx::Rect endRect = fromView->frame();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(to)) {
        if (auto* top = dynamic_cast<VLTransitionView*>(navigation->topViewController().get()))
            if (auto rect = top->targetRectForTransitionView()) endRect = *rect;
    }

    container->setBackgroundColor(gfx::Color::black());
    // The order of these two calls leaves the backdrop, with the moving image, above the snapshot,
    // and both above the new screen.
    container->bringSubviewToFront(snapshot);
    container->bringSubviewToFront(backdrop);

    ui::View::animate(
        kZoomDuration,
        [snapshot, zoom, endRect] {
            snapshot->setAlpha(0);
            zoom->setFrame(endRect);
        },
        [context, snapshot, zoom, backdrop, toView, fromView, source](bool) {
            // Started from the first completion so that the fade follows the zoom. Both
            // completions ignore their finished flag, so the clean-up does not depend on it.
            ui::View::animate(
                kFadeDuration,
                [snapshot, backdrop, toView] {
                    snapshot->setAlpha(0);
                    backdrop->setAlpha(0);
                    toView->setAlpha(1);
                },
                [context, snapshot, zoom, backdrop, fromView, source](bool) {
                    zoom->removeFromSuperview();
                    backdrop->removeFromSuperview();
                    // The faded snapshot would otherwise stay in the container for the whole playback.
                    snapshot->removeFromSuperview();
                    context->completeTransition(true);
                    // Reverses the hiding done at the start; otherwise the item would still be
                    // missing when its screen is shown again.
                    source->setHidden(false);
                    fromView->setHidden(false);
                });
        });
}
