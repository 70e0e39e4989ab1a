/*
 * Keeps the radius as a keyed layer value instead of a member, so an animation on that key can
 * supply the in-between values that drawing reads.
 */
#include "GoogleCast/CircleMask.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "graphics/DrawingContext.h"
#include "graphics/Path.h"

double CircleMask::radius() const {
    auto value = valueForKey("radius");
    return value ? ui::doubleValue(*value) : 0;
}

void CircleMask::setRadius(double radius) {
    setValue("radius", radius);
}

double CircleMask::drawnRadius() const {
    return ui::doubleValue(presentationValue("radius"));
}

bool CircleMask::needsDisplayForKey(std::string_view key) const {
    return key == "radius" || ui::Layer::needsDisplayForKey(key);
}

void CircleMask::drawInContext(gfx::DrawingContext& context) {
    const double r = drawnRadius();
    context.setShouldAntialias(true);
    gfx::Path overlay = gfx::Path::rect(bounds());
    overlay.addPath(gfx::Path::circle(centerPoint_, r));
    context.setFillColor(gfx::Color(0, 0, 0, 0.8));
    // Under the even-odd rule a point in the hole lies inside both the rectangle and the circle, a
    // count of two, and stays unfilled; elsewhere in the bounds the count is one and the overlay
    // is painted.
    context.fill(overlay, gfx::FillRule::EvenOdd);
    context.setStrokeColor(gfx::Color::black());
    context.setLineWidth(1);
    context.stroke(overlay);

    gfx::Path rings = gfx::Path::circle(centerPoint_, r);
    rings.addPath(gfx::Path::circle(centerPoint_, r + 12));
    context.setStrokeColor(LumenoTheme::defaultTintColor());
    context.setLineWidth(2);
    context.stroke(rings);
}
