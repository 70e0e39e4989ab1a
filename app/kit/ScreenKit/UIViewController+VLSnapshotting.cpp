/*
 * Draws a controller's view into an image the size of the screen, paints one rectangle over it and
 * returns the result in an image view at the origin.
 */
#include "ScreenKit/UIViewController+VLSnapshotting.h"

#include "foundation/Device.h"
#include "graphics/DrawingContext.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

namespace VLSnapshotting {

std::shared_ptr<ui::ImageView> snapshotMaskingRect(ui::ViewController& controller, const gfx::Rect& rect) {
    auto screen = fnd::Device::current().mainScreenBounds();
    auto view = controller.view();
    // Stays null when no context opens; an image view is still returned.
    gfx::ImagePtr image;
    if (auto context = gfx::DrawingContext::beginImage({screen.width, screen.height}, false, 1)) {
        view->drawViewHierarchyInRect(view->frame(), false);
        // Must follow the hierarchy drawing, or the view would cover the mask.
        context->setFillColor(view->backgroundColor().value_or(gfx::Color::clear()));
        context->fillRect(rect);
        image = context->makeImage();
    }
    auto snapshot = ui::ImageView::create(image);
    snapshot->setFrame({{0, 0}, {screen.width, screen.height}});
    return snapshot;
}

}  // namespace VLSnapshotting
