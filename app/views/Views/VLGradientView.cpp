/*
 * Paints a two-colour vertical gradient into the current drawing context, or nothing when there is
 * none.
 */
#include "Views/VLGradientView.h"

#include "graphics/DrawingContext.h"

void VLGradientView::drawRect(const gfx::Rect& rect) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    gfx::Gradient gradient;
    gradient.colors = {gfx::Color::fromRGB255(18, 20, 24), gfx::Color::fromRGB255(36, 41, 48)};
    gradient.locations = {0.0, 1.0};
    // The end point uses the frame, not the bounds: at y 100 with a height of 400 the gradient
    // ends at 500, so the view's bottom edge is 80 percent of the way along.
    const gfx::Rect f = frame();
    context->drawLinearGradient(gradient, {0.5, 0.0}, {0.5, f.origin.y + f.size.height},
                                gfx::kGradientDrawsAfterEndLocation);
}
