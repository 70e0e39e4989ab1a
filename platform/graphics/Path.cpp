/*
 * Records shapes as a list of move, line, cubic, arc and close elements, and replays that list
 * into cairo when geometry has to be measured or drawn. The factories and the rectangle and
 * ellipse helpers are built from the primitive operations, which append an element and keep the
 * current point and the start of the subpath in step with it. Bounds and hit tests hand the
 * elements to a throwaway cairo context through appendPath, so they follow the same geometry as
 * drawing.
 */
#include "graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/detail/Bitmap.h"

namespace gfx {

namespace {

// Control-point distance of a quarter ellipse drawn as one cubic curve.
constexpr double kKappa = 0.5522847498307936;

// A one-pixel surface is enough, because cairo's path extents and fill tests ignore the surface's
// size. The surface must stay declared before the context, whose initialiser uses it.
struct ScratchContext {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~ScratchContext() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

}  // namespace

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double cornerRadius) {
    Path p;
    p.addRoundedRect(r, cornerRadius);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::circle(Point center, double radius) {
    return ellipse(Rect(center.x - radius, center.y - radius, 2 * radius, 2 * radius));
}

void Path::moveTo(Point p) {
    Element e{Element::Kind::Move, {p, {}, {}}};
    elements_.push_back(e);
    current_ = p;
    subpathStart_ = p;
}

// With no current point there is nothing to draw from, so the point starts a subpath instead.
void Path::lineTo(Point p) {
    if (!current_) return moveTo(p);
    elements_.push_back(Element{Element::Kind::Line, {p, {}, {}}});
    current_ = p;
}

void Path::quadCurveTo(Point control, Point end) {
    if (!current_) moveTo(control);
    Point start = *current_;
    // The same curve as a cubic: controls two thirds of the way towards the quadratic control.
    Point c1{start.x + 2.0 / 3.0 * (control.x - start.x), start.y + 2.0 / 3.0 * (control.y - start.y)};
    // On one axis, start 0, control 3 and end 6 give cubic controls at 2 and 4.
    Point c2{end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y)};
    curveTo(c1, c2, end);
}

void Path::curveTo(Point control1, Point control2, Point end) {
    if (!current_) moveTo(control1);
    elements_.push_back(Element{Element::Kind::Cubic, {control1, control2, end}});
    current_ = end;
}

// Angles are in radians, and a negative radius counts as its absolute value.
void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Element e{Element::Kind::Arc, {center, {}, {}}};
    e.radius = std::fabs(radius);
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    Point start{center.x + e.radius * std::cos(startAngle), center.y + e.radius * std::sin(startAngle)};
    // With a current point, cairo joins it to the arc's start by a straight line, so the subpath
    // keeps its earlier start. Without one, the arc itself begins the subpath and close() must
    // return to its first point.
    if (!current_) subpathStart_ = start;
    elements_.push_back(e);
    current_ = Point{center.x + e.radius * std::cos(endAngle), center.y + e.radius * std::sin(endAngle)};
}

void Path::addRect(const Rect& r) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    moveTo({s.minX(), s.minY()});
    lineTo({s.maxX(), s.minY()});
    lineTo({s.maxX(), s.maxY()});
    lineTo({s.minX(), s.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& r, double cornerRadius) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    // At most half the shorter side, so opposite corners cannot overlap: a 100 by 40 rectangle
    // asked for radius 30 gets 20.
    double radius = std::clamp(cornerRadius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) return addRect(s);
    const double pi = std::numbers::pi;
    // Runs clockwise with y downwards from the end of the top-left corner. Each line stops where
    // the next arc begins, so cairo's joining lines have no length.
    moveTo({s.minX() + radius, s.minY()});
    lineTo({s.maxX() - radius, s.minY()});
    addArc({s.maxX() - radius, s.minY() + radius}, radius, -pi / 2, 0, true);
    lineTo({s.maxX(), s.maxY() - radius});
    addArc({s.maxX() - radius, s.maxY() - radius}, radius, 0, pi / 2, true);
    lineTo({s.minX() + radius, s.maxY()});
    addArc({s.minX() + radius, s.maxY() - radius}, radius, pi / 2, pi, true);
    lineTo({s.minX(), s.minY() + radius});
    addArc({s.minX() + radius, s.minY() + radius}, radius, pi, 3 * pi / 2, true);
    close();
}

void Path::addEllipse(const Rect& r) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    const double cx = s.midX(), cy = s.midY(), rx = s.width() / 2, ry = s.height() / 2;
    // A horizontal radius of 100 puts the controls about 55.23 from the centre line.
    const double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

void Path::addPath(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    // An empty path leaves the current point alone; otherwise drawing continues from where the
    // other path ended.
    if (other.current_) {
        current_ = other.current_;
        subpathStart_ = other.subpathStart_;
    }
}

void Path::close() {
    if (!current_) return;
    elements_.push_back(Element{Element::Kind::Close, {}});
    // As in cairo, a line added after closing starts from the subpath's first point.
    current_ = subpathStart_;
}

// Covers the path's own points, without any stroke width.
Rect Path::bounds() const {
    if (elements_.empty()) return Rect::null();
    ScratchContext scratch;
    detail::appendPath(scratch.cr, *this);
    double x0, y0, x1, y1;
    cairo_path_extents(scratch.cr, &x0, &y0, &x1, &y1);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Open subpaths count as closed, as they do when cairo fills them.
bool Path::contains(Point p, FillRule rule) const {
    if (elements_.empty()) return false;
    ScratchContext scratch;
    detail::appendPath(scratch.cr, *this);
    cairo_set_fill_rule(scratch.cr,
                        rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    return cairo_in_fill(scratch.cr, p.x, p.y);
}

namespace detail {

// Adds to whatever path the context already holds. Cairo transforms points as they are added, so
// the caller's transformation must be set beforehand.
void appendPath(cairo_t* cr, const Path& path) {
    for (const Path::Element& e : path.elements()) {
        switch (e.kind) {
            case Path::Element::Kind::Move:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case Path::Element::Kind::Line:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case Path::Element::Kind::Cubic:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            // Cairo shifts the end angle by full turns to suit the direction: clockwise from 3π/2
            // to 0 is a quarter turn, the other way three quarters.
            case Path::Element::Kind::Arc:
                // With y downwards, cairo's direction of increasing angles is the clockwise one.
                if (e.clockwise)
                    cairo_arc(cr, e.points[0].x, e.points[0].y, e.radius, e.startAngle, e.endAngle);
                else
                    cairo_arc_negative(cr, e.points[0].x, e.points[0].y, e.radius, e.startAngle, e.endAngle);
                break;
            case Path::Element::Kind::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

}  // namespace detail

}  // namespace gfx
