#pragma once
// Points, sizes, rectangles, edge insets and affine transforms in points (doubles), with the
// platform's conventions: the origin is top-left and y grows downwards.

#include <string>

namespace gfx {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    static Rect null();  // the platform's null rect (infinite origin)
    bool isNull() const;
    bool isEmpty() const;  // null, or zero width or height

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;   // always non-negative
    double height() const;  // always non-negative

    Rect standardized() const;  // positive width and height
    Rect integral() const;      // smallest rect with integer coordinates containing this one
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& insets) const;
    Rect unionWith(const Rect& other) const;
    Rect intersection(const Rect& other) const;  // null when they do not intersect
    bool intersects(const Rect& other) const;
    bool contains(Point p) const;
    bool contains(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

// [a b 0; c d 0; tx ty 1], applied to row vectors as the platform does.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeScale(double sx, double sy);
    static AffineTransform makeTranslation(double tx, double ty);
    static AffineTransform makeRotation(double radians);
    bool isIdentity() const;
    AffineTransform scaled(double sx, double sy) const;       // scale, then this
    AffineTransform translated(double tx, double ty) const;   // translate, then this
    AffineTransform rotated(double radians) const;            // rotate, then this
    AffineTransform concat(const AffineTransform& t2) const;  // this, then t2
    AffineTransform inverted() const;                         // itself when not invertible
    double determinant() const { return a * d - b * c; }
    Point apply(Point p) const;
    Size apply(Size s) const;         // ignores translation
    Rect apply(const Rect& r) const;  // bounding box of the transformed corners
    bool operator==(const AffineTransform&) const = default;
};

std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);             // "{{x, y}, {w, h}}"
std::string toString(const EdgeInsets& e);       // "{top, left, bottom, right}"
std::string toString(const AffineTransform& t);  // "[a, b, c, d, tx, ty]"

}  // namespace gfx
