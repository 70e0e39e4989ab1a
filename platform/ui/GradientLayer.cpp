/*
 * Keeps a list of colours, their stops and an axis in unit coordinates, and either paints them or
 * answers for the colour at one point. The setters store the value and ask for a redraw, even if
 * it is unchanged. Painting and point lookup each map the axis onto the current bounds when
 * called, so no geometry is stored; a change to that mapping must be made in both.
 */
#include "ui/GradientLayer.h"

#include <algorithm>

#include "graphics/DrawingContext.h"

namespace ui {

std::shared_ptr<GradientLayer> GradientLayer::create() {
    return std::make_shared<GradientLayer>();
}

void GradientLayer::setColors(std::vector<gfx::Color> colors) {
    colors_ = std::move(colors);
    setNeedsDisplay();
}

void GradientLayer::setLocations(std::vector<double> locations) {
    locations_ = std::move(locations);
    setNeedsDisplay();
}

void GradientLayer::setStartPoint(gfx::Point point) {
    startPoint_ = point;
    setNeedsDisplay();
}

void GradientLayer::setEndPoint(gfx::Point point) {
    endPoint_ = point;
    setNeedsDisplay();
}

gfx::Color GradientLayer::colorAtFraction(double fraction) const {
    if (colors_.empty()) return gfx::Color::clear();
    if (colors_.size() == 1) return colors_.front();
    std::vector<double> stops = locations_;
    if (stops.size() != colors_.size()) {
        // Missing or mismatched locations: spread the colours evenly.
        stops.clear();
        // Three colours get stops 0, 0.5 and 1. The divisor is not zero, as a single colour has
        // already returned.
        for (std::size_t i = 0; i < colors_.size(); ++i)
            stops.push_back(double(i) / double(colors_.size() - 1));
    }
    if (fraction <= stops.front()) return colors_.front();
    if (fraction >= stops.back()) return colors_.back();
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (fraction <= stops[i]) {
            double span = stops[i] - stops[i - 1];
            // With stops 0, 0.7, 1 and fraction 0.85, t is 0.15 / 0.3 = 0.5. Ascending stops give
            // a positive span here; t = 1 covers a stop lower than its predecessor.
            double t = span > 0 ? (fraction - stops[i - 1]) / span : 1;
            return gfx::Color::interpolate(colors_[i - 1], colors_[i], t);
        }
    }
    return colors_.back();
}

gfx::Color GradientLayer::colorAtPoint(gfx::Point point) const {
    gfx::Rect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return colorAtFraction(0);
    gfx::Point start{b.origin.x + startPoint_.x * b.size.width, b.origin.y + startPoint_.y * b.size.height};
    gfx::Point end{b.origin.x + endPoint_.x * b.size.width, b.origin.y + endPoint_.y * b.size.height};
    double dx = end.x - start.x, dy = end.y - start.y;
    double length2 = dx * dx + dy * dy;
    // Start and end coincide, so there is no direction to project on and the division below would
    // be by zero.
    if (length2 <= 0) return colorAtFraction(0);
    // Dividing the dot product by the squared length gives the fraction without a square root. In
    // 100 x 200 bounds at the origin with the default axis, point (10, 50) gives 50 * 200 / 40000
    // = 0.25.
    double fraction = ((point.x - start.x) * dx + (point.y - start.y) * dy) / length2;
    return colorAtFraction(fraction);
}

void GradientLayer::drawInContext(gfx::DrawingContext& context) {
    gfx::Rect b = bounds();
    if (colors_.empty() || b.isEmpty()) return;
    gfx::Gradient gradient;
    gradient.colors = colors_;
    // Same test as in colorAtFraction: locations that don't match the colours are left out.
    if (locations_.size() == colors_.size()) gradient.locations = locations_;
    gfx::Point start{b.origin.x + startPoint_.x * b.size.width, b.origin.y + startPoint_.y * b.size.height};
    gfx::Point end{b.origin.x + endPoint_.x * b.size.width, b.origin.y + endPoint_.y * b.size.height};
    // The flags extend the end colours beyond the axis, so the clip confines them to the bounds;
    // restore then lifts the clip for later drawing.
    context.save();
    context.clipToRect(b);
    context.drawLinearGradient(gradient, start, end,
                               gfx::kGradientDrawsBeforeStartLocation | gfx::kGradientDrawsAfterEndLocation);
    context.restore();
}

std::string GradientLayer::description() const {
    std::string out = Layer::description();
    // The base text must not be empty: its last character gives way to the colour count and a new
    // closing bracket.
    out.pop_back();
    out += " colors=" + std::to_string(colors_.size()) + ">";
    return out;
}

}  // namespace ui
