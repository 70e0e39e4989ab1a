#include "ui/detail/BarGlyphs.h"

#include <cmath>
#include <numbers>

#include "graphics/DrawingContext.h"
#include "graphics/Path.h"

namespace ui::detail {

namespace {

using gfx::DrawingContext;
using gfx::Path;
using gfx::Point;

constexpr double kPi = std::numbers::pi;

// Lines of a glyph run at a thin, even weight; a line 0.75 from the glyph's edge stays inside it.
constexpr double kLineWidth = 1.5;

Path polyline(std::initializer_list<Point> points) {
    Path path;
    bool first = true;
    for (const Point& p : points) {
        if (first) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
        first = false;
    }
    return path;
}

Path polygon(std::initializer_list<Point> points) {
    Path path = polyline(points);
    path.close();
    return path;
}

// A glyph's lines, stroked together, and its solid parts, filled together: each is painted once, so
// that where lines cross a faded glyph is no darker than elsewhere.
struct Shape {
    Path lines;
    Path solid;
};

// A tray open at the top with an arrow rising out of it.
Shape action() {
    Shape s;
    s.lines.addPath(
        polyline({{6.5, 9.75}, {0.75, 9.75}, {0.75, 25.25}, {19.25, 25.25}, {19.25, 9.75}, {13.5, 9.75}}));
    s.lines.addPath(polyline({{10, 1.5}, {10, 17}}));
    s.lines.addPath(polyline({{5.5, 6}, {10, 1.5}, {14.5, 6}}));
    return s;
}

// A circle nearly closed, its arrowhead at the top pointing on clockwise.
Shape refresh() {
    Shape s;
    const Point centre{11, 14.25};
    const double radius = 9;
    Path arc;
    arc.addArc(centre, radius, -kPi / 4, 1.5 * kPi, true);
    s.lines.addPath(arc);
    const double top = centre.y - radius;
    s.lines.addPath(
        polyline({{centre.x - 1.5, top - 4.5}, {centre.x + 3, top}, {centre.x - 1.5, top + 4.5}}));
    return s;
}

// A lens with a heavier handle down to the right, starting where the rim's line ends.
Shape search() {
    Shape s;
    const Point centre{9, 9};
    const double radius = 7.5;
    s.lines.addPath(Path::circle(centre, radius));
    const double diagonal = std::numbers::sqrt2 / 2;
    const double from = radius + kLineWidth / 2, to = 16.5, half = 1.25;
    auto at = [&](double along, double across) {
        return Point{centre.x + (along - across) * diagonal, centre.y + (along + across) * diagonal};
    };
    s.solid = polygon({at(from, -half), at(to, -half), at(to, half), at(from, half)});
    return s;
}

Shape add() {
    Shape s;
    s.lines.addPath(polyline({{11, 1}, {11, 21}}));
    s.lines.addPath(polyline({{1, 11}, {21, 11}}));
    return s;
}

// A sheet open at its top right corner and a pen writing into it.
Shape compose() {
    Shape s;
    s.lines.addPath(polyline({{12, 4.75}, {0.75, 4.75}, {0.75, 23.25}, {19.25, 23.25}, {19.25, 12}}));
    s.lines.addPath(polygon({{20.5, 1}, {23, 3.5}, {12, 14.5}, {8.5, 15.5}, {9.5, 12}}));
    return s;
}

// An arrowhead pointing left, its shaft curving down to the right.
Shape reply() {
    Shape s;
    s.lines.addPath(polyline({{9, 1.5}, {1.5, 9}, {9, 16.5}}));
    Path shaft;
    shaft.moveTo({1.5, 9});
    shaft.lineTo({13, 9});
    shaft.curveTo({20, 9}, {25.25, 12}, {25.25, 19.25});
    s.lines.addPath(shaft);
    return s;
}

// A bin under its lid and handle, ribbed.
Shape trash() {
    Shape s;
    s.lines.addPath(polyline({{0.75, 5.25}, {21.25, 5.25}}));
    s.lines.addPath(polyline({{7.5, 5.25}, {7.5, 1.25}, {14.5, 1.25}, {14.5, 5.25}}));
    s.lines.addPath(polyline({{3, 5.25}, {4.25, 25.25}, {17.75, 25.25}, {19, 5.25}}));
    for (double x : {7.75, 11.0, 14.25}) s.lines.addPath(polyline({{x, 9}, {x, 21.5}}));
    return s;
}

// A book lying open.
Shape bookmarks() {
    Shape s;
    s.lines.moveTo({13, 3.5});
    s.lines.quadCurveTo({7, 0.75}, {0.75, 2.25});
    s.lines.lineTo({0.75, 19});
    s.lines.quadCurveTo({7, 17.5}, {13, 21});
    s.lines.quadCurveTo({19, 17.5}, {25.25, 19});
    s.lines.lineTo({25.25, 2.25});
    s.lines.quadCurveTo({19, 0.75}, {13, 3.5});
    s.lines.close();
    s.lines.addPath(polyline({{13, 3.5}, {13, 21}}));
    return s;
}

// A camera body with its viewfinder hump and lens.
Shape camera() {
    Shape s;
    s.lines.addRoundedRect({0.75, 5.25, 26.5, 16}, 2.5);
    s.lines.addPath(polyline({{9, 5.25}, {10.75, 1.25}, {17.25, 1.25}, {19, 5.25}}));
    s.lines.addPath(Path::circle({14, 13.25}, 4.75));
    return s;
}

Shape play() {
    return {{}, polygon({{3, 1}, {19, 11}, {3, 21}})};
}

Shape pause() {
    Shape s;
    s.solid.addRect({1, 1, 4.5, 20});
    s.solid.addRect({10.5, 1, 4.5, 20});
    return s;
}

Shape rewind() {
    Shape s;
    s.solid.addPath(polygon({{14, 1}, {1, 9}, {14, 17}}));
    s.solid.addPath(polygon({{27, 1}, {14, 9}, {27, 17}}));
    return s;
}

Shape fastForward() {
    Shape s;
    s.solid.addPath(polygon({{1, 1}, {14, 9}, {1, 17}}));
    s.solid.addPath(polygon({{14, 1}, {27, 9}, {14, 17}}));
    return s;
}

// The cross that stops a load.
Shape stop() {
    Shape s;
    s.lines.addPath(polyline({{1.5, 1.5}, {18.5, 18.5}}));
    s.lines.addPath(polyline({{18.5, 1.5}, {1.5, 18.5}}));
    return s;
}

// A folder with its tab.
Shape organize() {
    Shape s;
    s.lines.addPath(
        polygon({{0.75, 21.25}, {0.75, 1.75}, {9.5, 1.75}, {12, 4.75}, {27.25, 4.75}, {27.25, 21.25}}));
    s.lines.addPath(polyline({{0.75, 8.25}, {27.25, 8.25}}));
    return s;
}

struct Glyph {
    BarButtonSystemItem item;
    gfx::Size size;
    Shape (*shape)();
};

const Glyph kGlyphs[] = {
    {BarButtonSystemItem::Action, {20, 26}, action},
    {BarButtonSystemItem::Refresh, {22, 24}, refresh},
    {BarButtonSystemItem::Search, {22, 22}, search},
    {BarButtonSystemItem::Add, {22, 22}, add},
    {BarButtonSystemItem::Compose, {24, 24}, compose},
    {BarButtonSystemItem::Reply, {26, 20}, reply},
    {BarButtonSystemItem::Trash, {22, 26}, trash},
    {BarButtonSystemItem::Bookmarks, {26, 22}, bookmarks},
    {BarButtonSystemItem::Camera, {28, 22}, camera},
    {BarButtonSystemItem::Play, {20, 22}, play},
    {BarButtonSystemItem::Pause, {16, 22}, pause},
    {BarButtonSystemItem::Rewind, {28, 18}, rewind},
    {BarButtonSystemItem::FastForward, {28, 18}, fastForward},
    {BarButtonSystemItem::Stop, {20, 20}, stop},
    {BarButtonSystemItem::Organize, {28, 22}, organize},
};

const Glyph* glyphFor(BarButtonSystemItem item) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.item == item) return &glyph;
    }
    return nullptr;
}

}  // namespace

std::optional<gfx::Size> barGlyphSize(BarButtonSystemItem item) {
    const Glyph* glyph = glyphFor(item);
    if (!glyph) return std::nullopt;
    return glyph->size;
}

std::optional<BarButtonSystemItem> glyphOf(const BarButtonItem& item) {
    const auto system = item.systemItem();
    if (!system || !glyphFor(*system) || !item.title().empty() || item.image()) return std::nullopt;
    return system;
}

void drawBarGlyph(DrawingContext& context, BarButtonSystemItem item, const gfx::Rect& box,
                  const gfx::Color& color) {
    const Glyph* glyph = glyphFor(item);
    if (!glyph) return;
    context.save();
    // On whole points, so that its lines fall on the same pixels wherever the button is.
    context.translate(std::round(box.midX() - glyph->size.width / 2),
                      std::round(box.midY() - glyph->size.height / 2));
    context.setStrokeColor(color);
    context.setFillColor(color);
    context.setLineWidth(kLineWidth);
    context.setLineCap(gfx::LineCap::Round);
    context.setLineJoin(gfx::LineJoin::Round);
    const Shape shape = glyph->shape();
    if (!shape.lines.isEmpty()) context.stroke(shape.lines);
    if (!shape.solid.isEmpty()) context.fill(shape.solid);
    context.restore();
}

gfx::Color barItemColor(const gfx::Color& tint, bool enabled, bool highlighted) {
    if (!enabled) return tint.withAlpha(tint.a * 0.35);
    if (highlighted) return tint.withAlpha(tint.a * 0.2);
    return tint;
}

}  // namespace ui::detail
