/*
 * Computes with rectangles and affine transforms in double-precision points and formats them as
 * text. A rect may carry a negative width or height; edge queries and combinations such as
 * unionWith read it through standardized(), while offsetBy and inset work on the stored fields.
 * The null rect, marked by an infinite origin, means "no area" and is checked before arithmetic
 * that would mix infinities with real coordinates. Transforms build on concat, whose receiver is
 * applied first. Nothing here keeps state, so results depend only on the arguments.
 */
#include "graphics/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace gfx {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Shortest text that reads back as the same double ("10", "0.5", "-3.25").
std::string geometryNumber(double v) {
    // Negative zero compares equal to 0, so this assignment replaces it with positive zero.
    if (v == 0) v = 0;  // no "-0"
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (ec != std::errc()) return "nan";
    return std::string(buffer, end);
}

}  // namespace

// ---- Rect ----

Rect Rect::null() {
    // Only the origin marks the rect as null; the zero size also makes maxX() and maxY() infinite
    // rather than NaN.
    return Rect(kInfinity, kInfinity, 0, 0);
}

bool Rect::isNull() const {
    return std::isinf(origin.x) || std::isinf(origin.y);
}

bool Rect::isEmpty() const {
    // A negative size does not count as empty, because it still describes an area once
    // standardized.
    return isNull() || size.width == 0 || size.height == 0;
}

// Moves the origin to the smallest corner without changing the area covered: x 10 with width -4
// becomes x 6 with width 4.
Rect Rect::standardized() const {
    if (isNull()) return null();
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

double Rect::minX() const {
    return standardized().origin.x;
}
double Rect::minY() const {
    return standardized().origin.y;
}
double Rect::maxX() const {
    return minX() + width();
}
double Rect::maxY() const {
    return minY() + height();
}
double Rect::midX() const {
    return minX() + width() / 2;
}
double Rect::midY() const {
    return minY() + height() / 2;
}
double Rect::width() const {
    return std::fabs(size.width);
}
double Rect::height() const {
    return std::fabs(size.height);
}

Rect Rect::integral() const {
    if (isNull()) return null();
    Rect s = standardized();
    // The edges are rounded outwards rather than the size: x 0.5 with width 1 spans 0.5 to 1.5, so
    // it becomes x 0 with width 2. Rounding the width alone would lose part of the area.
    double x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
    double x1 = std::ceil(s.origin.x + s.size.width), y1 = std::ceil(s.origin.y + s.size.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // An inset that uses up a side exactly leaves a zero-sized rect: width 10 with dx 5 gives
    // width 0. Only going past that gives null. Negative dx or dy grows the rect.
    if (s.size.width < 0 || s.size.height < 0) return null();
    return s;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return null();
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

// Works on the stored origin and size, so insets wider than the rect leave a negative size, where
// insetBy would return null.
Rect Rect::inset(const EdgeInsets& e) const {
    return Rect(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                size.height - e.top - e.bottom);
}

Rect Rect::unionWith(const Rect& other) const {
    // Null is the neutral element, so a union can be accumulated starting from Rect::null().
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    double x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
    // The strict comparison keeps rects that merely touch: spans 0 to 10 and 10 to 20 give a
    // zero-width rect at 10, not null. intersects() still answers false for them, because that
    // result is empty.
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect& other) const {
    return !intersection(other).isEmpty();
}

// The minimum edges are inside and the maximum edges outside, so a point on the border between two
// adjacent rects belongs to just one of them.
bool Rect::contains(Point p) const {
    if (isNull()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

// Unlike the point test, shared maximum edges count as inside, so a non-null rect contains itself.
bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

// ---- AffineTransform ----

AffineTransform AffineTransform::makeScale(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}

AffineTransform AffineTransform::makeTranslation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}

// Sends (1, 0) to (cos, sin); with y growing downwards, a positive angle turns clockwise on
// screen.
AffineTransform AffineTransform::makeRotation(double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

bool AffineTransform::isIdentity() const {
    // The comparison is exact, so a transform that is off by a rounding error is not the identity.
    return *this == AffineTransform{};
}

// The new scale goes on the left of concat and so acts before the existing transform. A
// translation by 10 scaled by 2 sends x 1 to 2 and then to 12; the translation itself is not
// scaled.
AffineTransform AffineTransform::scaled(double sx, double sy) const {
    return makeScale(sx, sy).concat(*this);
}

AffineTransform AffineTransform::translated(double x, double y) const {
    return makeTranslation(x, y).concat(*this);
}

AffineTransform AffineTransform::rotated(double radians) const {
    return makeRotation(radians).concat(*this);
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = determinant();
    // A zero determinant collapses the plane and has no inverse, so the caller gets the same
    // transform back and no division by zero happens.
    if (det == 0 || !std::isfinite(det)) return *this;
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The new translation is the old one negated and passed through the inverted linear part, so
    // that applying both transforms in turn cancels it.
    r.tx = (c * ty - d * tx) / det;
    r.ty = (b * tx - a * ty) / det;
    return r;
}

Point AffineTransform::apply(Point p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Size AffineTransform::apply(Size s) const {
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return Rect::null();
    Rect s = r.standardized();
    // Rotation or skew can make any corner the extreme one, so all four are transformed before
    // their bounding box is taken. Mapping just the origin and size would fail for a quarter turn.
    Point corners[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                        apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// ---- text ----

std::string toString(Point p) {
    return "{" + geometryNumber(p.x) + ", " + geometryNumber(p.y) + "}";
}

std::string toString(Size s) {
    return "{" + geometryNumber(s.width) + ", " + geometryNumber(s.height) + "}";
}

std::string toString(const Rect& r) {
    return "{" + toString(r.origin) + ", " + toString(r.size) + "}";
}

std::string toString(const EdgeInsets& e) {
    return "{" + geometryNumber(e.top) + ", " + geometryNumber(e.left) + ", " + geometryNumber(e.bottom) +
           ", " + geometryNumber(e.right) + "}";
}

std::string toString(const AffineTransform& t) {
    return "[" + geometryNumber(t.a) + ", " + geometryNumber(t.b) + ", " + geometryNumber(t.c) + ", " +
           geometryNumber(t.d) + ", " + geometryNumber(t.tx) + ", " + geometryNumber(t.ty) + "]";
}

}  // namespace gfx
