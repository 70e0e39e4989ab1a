/*
 * Checks rectangle arithmetic, affine transforms and the text form of geometry values against
 * results worked out by hand. Most rectangle results go through expectRect, which treats null as a
 * value of its own and otherwise compares origin and size within a small tolerance. The transform
 * tests fix the order in which steps combine, then check inverses both as matrices and on sample
 * points. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "graphics/Geometry.h"

namespace gfx {
namespace {

constexpr double kEps = 1e-9;

// Origin and size are compared as stored, not standardized, so Rect(8, 0, -6, 10) and Rect(2, 0,
// 6, 10) count as different although they cover the same area. That is what lets the unclamped
// inset case below be checked. A null expectation returns early, so the coordinates of a null rect
// never matter.
void expectRect(const Rect& actual, const Rect& expected) {
    if (expected.isNull()) {
        EXPECT_TRUE(actual.isNull()) << toString(actual);
        return;
    }
    EXPECT_NEAR(actual.origin.x, expected.origin.x, kEps) << toString(actual);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, kEps) << toString(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, kEps) << toString(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, kEps) << toString(actual);
}

TEST(RectTest, AccessorsStandardizeNegativeSizes) {
    Rect r(10, 20, -4, -6);  // covers x 6..10, y 14..20
    EXPECT_DOUBLE_EQ(r.minX(), 6);
    EXPECT_DOUBLE_EQ(r.maxX(), 10);
    EXPECT_DOUBLE_EQ(r.midX(), 8);
    EXPECT_DOUBLE_EQ(r.minY(), 14);
    EXPECT_DOUBLE_EQ(r.maxY(), 20);
    EXPECT_DOUBLE_EQ(r.midY(), 17);
    EXPECT_DOUBLE_EQ(r.width(), 4);
    EXPECT_DOUBLE_EQ(r.height(), 6);
    // Standardizing moves the origin to the low corner: 10 - 4 = 6 and 20 - 6 = 14, with both
    // sizes turned positive.
    expectRect(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(RectTest, NullAndEmpty) {
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    // A default rect has zero size and so is empty, but it is still a real place and not null.
    // Null implies empty; the reverse does not hold.
    EXPECT_FALSE(Rect().isNull());
    EXPECT_TRUE(Rect().isEmpty());
    // One zero side is enough to make a rect empty.
    EXPECT_TRUE(Rect(0, 0, 10, 0).isEmpty());
    EXPECT_FALSE(Rect(0, 0, 1, 1).isEmpty());
}

// One pair of rects with its expected results. The flag is kept apart from the intersection rect
// because the two can differ: touching rects have a non-null intersection and yet do not
// intersect.
struct BinaryCase {
    const char* name;
    Rect a, b;
    Rect intersection;
    bool intersects;
    Rect unionRect;
};

TEST(RectTest, IntersectionAndUnionTable) {
    const BinaryCase cases[] = {
        {"overlap", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5), true, Rect(0, 0, 15, 15)},
        {"inside", Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), Rect(2, 3, 4, 5), true, Rect(0, 0, 10, 10)},
        // Touching edges meet in an empty (not null) rect and do not count as intersecting.
        {"touching", Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), Rect(10, 0, 0, 10), false, Rect(0, 0, 20, 10)},
        {"apart", Rect(0, 0, 10, 10), Rect(20, 20, 5, 5), Rect::null(), false, Rect(0, 0, 25, 25)},
        {"negative size", Rect(10, 10, -10, -10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5), true,
         Rect(0, 0, 15, 15)},
        {"with null", Rect(1, 2, 3, 4), Rect::null(), Rect::null(), false, Rect(1, 2, 3, 4)},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Intersection is checked both ways round, since the order of the operands must not
        // matter. In the last row null swallows any intersection but leaves a union unchanged.
        expectRect(c.a.intersection(c.b), c.intersection);
        expectRect(c.b.intersection(c.a), c.intersection);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        expectRect(c.a.unionWith(c.b), c.unionRect);
    }
}

TEST(RectTest, IntegralInsetOffsetTable) {
    expectRect(Rect(0.5, 1.2, 10.2, 3.3).integral(), Rect(0, 1, 11, 4));
    // The edges are rounded outwards, not the size: -0.5..0.5 becomes -1..1, which is 2 wide.
    // Rounding the size alone would keep it at 1 and lose part of the area.
    expectRect(Rect(-0.5, -0.5, 1, 1).integral(), Rect(-1, -1, 2, 2));
    expectRect(Rect(2, 2, 0, 0).integral(), Rect(2, 2, 0, 0));
    expectRect(Rect::null().integral(), Rect::null());

    // The amount is taken from both sides of an axis, so the width becomes 100 - 2 * 10 = 80.
    // Negative amounts grow the rect in the same way.
    expectRect(Rect(0, 0, 100, 50).insetBy(10, 5), Rect(10, 5, 80, 40));
    expectRect(Rect(0, 0, 100, 50).insetBy(-10, -5), Rect(-10, -5, 120, 60));
    expectRect(Rect(0, 0, 10, 10).insetBy(6, 0), Rect::null());  // insetting past empty gives null

    // The first inset is the top one: y moves down by 20 and the height shrinks by 20.
    expectRect(Rect(0, 0, 540, 620).inset(EdgeInsets{20, 0, 0, 0}), Rect(0, 20, 540, 600));
    expectRect(Rect(0, 0, 10, 10).inset(EdgeInsets{0, 8, 0, 8}), Rect(8, 0, -6, 10));  // not clamped

    expectRect(Rect(1, 2, 3, 4).offsetBy(10, -2), Rect(11, 0, 3, 4));
    expectRect(Rect::null().offsetBy(1, 1), Rect::null());
}

TEST(RectTest, ContainsIsHalfOpenForPoints) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Point{9.999, 5}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(r.contains(Point{5, 10}));
    EXPECT_FALSE(r.contains(Point{-0.001, 5}));
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));

    // Containment of a rect includes the far edges, so a rect contains its equal, although the
    // point at x = 10 lies outside. Rect(8, 8, 3, 3) fails because it reaches 11.
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(r.contains(Rect(2, 2, 3, 3)));
    EXPECT_FALSE(r.contains(Rect(8, 8, 3, 3)));
    EXPECT_FALSE(r.contains(Rect::null()));
}

TEST(AffineTransformTest, ConcatenationOrder) {
    // Scale then translate: (1, 1) -> (2, 3) -> (12, 3).
    AffineTransform scaleThenMove =
        AffineTransform::makeScale(2, 3).concat(AffineTransform::makeTranslation(10, 0));
    Point p = scaleThenMove.apply(Point{1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 3);
    // translated() puts the translation first: (1, 1) -> (11, 1) -> (22, 3).
    Point q = AffineTransform::makeScale(2, 3).translated(10, 0).apply(Point{1, 1});
    EXPECT_DOUBLE_EQ(q.x, 22);
    EXPECT_DOUBLE_EQ(q.y, 3);
    EXPECT_TRUE(AffineTransform::identity().isIdentity());
    EXPECT_FALSE(AffineTransform::makeScale(1, 2).isIdentity());
}

TEST(AffineTransformTest, RotationInYDownSpace) {
    // A quarter turn takes the x axis to the y axis (clockwise on screen).
    Point p = AffineTransform::makeRotation(std::numbers::pi / 2).apply(Point{1, 0});
    EXPECT_NEAR(p.x, 0, kEps);
    EXPECT_NEAR(p.y, 1, kEps);
    // Half a turn negates both coordinates. The comparison needs a tolerance because the sine of a
    // double near pi is not exactly zero.
    Point q = AffineTransform::identity().rotated(std::numbers::pi).apply(Point{2, 3});
    EXPECT_NEAR(q.x, -2, kEps);
    EXPECT_NEAR(q.y, -3, kEps);
}

TEST(AffineTransformTest, InvertTable) {
    // The rows go from pure scale and pure move to a mix of both with rotation, and then to a
    // general matrix with determinant 1 * 4 - 2 * 3 = -2, which also flips orientation.
    const AffineTransform transforms[] = {
        AffineTransform::makeScale(2, 4),
        AffineTransform::makeTranslation(-7, 3),
        AffineTransform::makeRotation(0.3).scaled(2, 0.5).translated(5, 9),
        {1, 2, 3, 4, 5, 6},
    };
    const Point samples[] = {{0, 0}, {1, 2}, {-3.5, 8}};
    for (const AffineTransform& t : transforms) {
        SCOPED_TRACE(toString(t));
        AffineTransform inverse = t.inverted();
        AffineTransform round = t.concat(inverse);
        EXPECT_NEAR(round.a, 1, kEps);
        EXPECT_NEAR(round.b, 0, kEps);
        EXPECT_NEAR(round.c, 0, kEps);
        EXPECT_NEAR(round.d, 1, kEps);
        EXPECT_NEAR(round.tx, 0, kEps);
        EXPECT_NEAR(round.ty, 0, kEps);
        for (Point p : samples) {
            Point back = inverse.apply(t.apply(p));
            EXPECT_NEAR(back.x, p.x, 1e-9);
            EXPECT_NEAR(back.y, p.y, 1e-9);
        }
    }
    // A singular transform answers itself.
    AffineTransform singular = AffineTransform::makeScale(0, 1);
    // With an x scale of 0 every point lands on the y axis, so nothing can undo it. Callers get no
    // other sign of failure here, only a transform equal to the one they passed in.
    EXPECT_EQ(singular.inverted(), singular);
}

// The quarter turn below sends the corner (10, 0) to (0, 10) and (0, 20) to (-20, 0), so the box
// spans x -20..0 and y 0..10, and width and height change places.
TEST(AffineTransformTest, ApplyToSizeAndRect) {
    AffineTransform t = AffineTransform::makeScale(2, 3).concat(AffineTransform::makeTranslation(100, 100));
    Size s = t.apply(Size{10, 10});
    EXPECT_DOUBLE_EQ(s.width, 20);  // translation is ignored
    EXPECT_DOUBLE_EQ(s.height, 30);
    expectRect(t.apply(Rect(1, 1, 10, 10)), Rect(102, 103, 20, 30));
    // A rotated rect answers the box around its corners.
    expectRect(AffineTransform::makeRotation(std::numbers::pi / 2).apply(Rect(0, 0, 10, 20)),
               Rect(-20, 0, 20, 10));
    expectRect(t.apply(Rect::null()), Rect::null());
}

TEST(GeometryTest, Descriptions) {
    // Whole numbers print without a decimal point, and a rect nests its origin and size in braces
    // of their own.
    EXPECT_EQ(toString(Point{10, 20.5}), "{10, 20.5}");
    EXPECT_EQ(toString(Size{0, -3}), "{0, -3}");
    EXPECT_EQ(toString(Rect(242, 94, 540, 620)), "{{242, 94}, {540, 620}}");
    EXPECT_EQ(toString(EdgeInsets{20, 0, 0, 0}), "{20, 0, 0, 0}");
}

}  // namespace
}  // namespace gfx
