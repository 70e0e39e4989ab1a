#pragma once
// Vector paths in points: subpaths of lines, curves and arcs, filled with the winding or the
// even-odd rule, or stroked by a DrawingContext.
//
//   gfx::Path spotlight = gfx::Path::rect(bounds);
//   spotlight.addArc(center, 28, 0, 2 * std::numbers::pi, true);
//   ctx.fill(spotlight, gfx::FillRule::EvenOdd);  // the circle stays clear
//
// Angles are in radians from the positive x axis; with y growing downwards, a clockwise arc runs
// towards increasing angles.

#include <optional>
#include <vector>

#include "graphics/Geometry.h"

namespace gfx {

enum class FillRule { Winding, EvenOdd };

class Path {
  public:
    struct Element {
        enum class Kind { Move, Line, Cubic, Arc, Close } kind;
        Point points[3];  // Move/Line: [0]; Cubic: control 1, control 2, end; Arc: [0] centre
        double radius = 0, startAngle = 0, endAngle = 0;
        bool clockwise = true;
    };

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double cornerRadius);
    static Path ellipse(const Rect& r);
    static Path circle(Point center, double radius);

    void moveTo(Point p);
    void lineTo(Point p);
    void quadCurveTo(Point control, Point end);
    void curveTo(Point control1, Point control2, Point end);
    // A line joins the current point to the arc's start when there is one.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double cornerRadius);
    void addEllipse(const Rect& r);
    void addPath(const Path& other);
    void close();

    bool isEmpty() const { return elements_.empty(); }
    std::optional<Point> currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }

    // The bounding box of the drawn outline (null for an empty path).
    Rect bounds() const;
    bool contains(Point p, FillRule rule = FillRule::Winding) const;

  private:
    std::vector<Element> elements_;
    std::optional<Point> current_;
    std::optional<Point> subpathStart_;
};

}  // namespace gfx
