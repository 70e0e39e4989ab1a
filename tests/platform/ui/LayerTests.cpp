/*
 * Checks layers through their geometry, their rendered pixels and their tie to an owning view. The
 * pixel tests draw at scale 1, so one point is one pixel, and compare the image with colours that
 * are written out or computed by the gradient itself. The fade mask is first checked by its
 * computed colours and later applied to a view, where those same colours predict the pixels. The
 * animation test moves time by hand with advance, so what a layer shows depends only on the steps
 * the test takes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Log.h"
#include "graphics/DrawingContext.h"
#include "ui/GradientLayer.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"
#include "uitest/ViewTestSupport.h"

namespace {

using gfx::Color;
using gfx::Rect;
using ui::GradientLayer;
using ui::View;

class LayerTest : public uitest::ClockTest {};

int channel(double fraction) {
    return static_cast<int>(std::lround(fraction * 255));
}

void expectPixel(const gfx::Image& image, int x, int y, Color expected, int tolerance = 2) {
    gfx::RGBA8 p = image.pixel(x, y);
    SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
    EXPECT_NEAR(p.a, channel(expected.a), tolerance);
    // Below this alpha the colour hardly shows, so only the alpha is compared. Otherwise each
    // colour channel gets two more steps of tolerance than alpha: 4 by default.
    if (expected.a > 0.05) {
        EXPECT_NEAR(p.r, channel(expected.r), tolerance + 2);
        EXPECT_NEAR(p.g, channel(expected.g), tolerance + 2);
        EXPECT_NEAR(p.b, channel(expected.b), tolerance + 2);
    }
}

std::shared_ptr<GradientLayer> fadeMask(const Rect& bounds) {
    // Clear at the top, half opaque from 70 % of the height down.
    auto mask = GradientLayer::create();
    mask->setColors({Color::fromWhite(0, 0), Color::fromWhite(0, 0.5), Color::fromWhite(0, 0.5)});
    // 0.7f widened to a double is slightly less than 0.7, which moves the computed alphas by a few
    // billionths, well within the 1e-6 allowed below.
    mask->setLocations({0.0, static_cast<double>(0.7f), 1.0});
    // Start and end are fractions of the bounds, here from the middle of the top edge to the
    // middle of the bottom edge, so the fade stretches with the layer.
    mask->setStartPoint({0.5, 0});
    mask->setEndPoint({0.5, 1});
    mask->setBounds(bounds);
    // With the default anchor in the middle, a position of (0, 0) would centre the mask on the
    // origin. Anchoring the top-left corner makes the frame start there instead.
    mask->setAnchorPoint({0, 0});
    mask->setPosition({0, 0});
    return mask;
}

TEST_F(LayerTest, GradientColoursFollowLocationsAndStayProportionalOnResize) {
    auto mask = fadeMask(Rect(0, 0, 100, 200));
    EXPECT_EQ(mask->frame(), Rect(0, 0, 100, 200));
    // At a height of 200 the middle stop lies at 0.7 × 200 = 140, so y = 70 is half-way to it and
    // has half of its 0.5 alpha. Points outside the bounds take the colour of the nearer end.
    struct Case {
        double y, alpha;
    } cases[] = {{-10, 0}, {0, 0}, {70, 0.25}, {140, 0.5}, {170, 0.5}, {200, 0.5}, {260, 0.5}};
    for (const auto& c : cases) {
        EXPECT_NEAR(mask->colorAtPoint({50, c.y}).a, c.alpha, 1e-6) << c.y;
    }
    // The stops are fractions, so at a height of 400 the middle one moves from 140 to 280, and y =
    // 140 becomes the half-way point.
    mask->setFrame(Rect(0, 0, 100, 400));  // what the owner's layout does on a resize
    EXPECT_NEAR(mask->colorAtPoint({50, 140}).a, 0.25, 1e-6);
    EXPECT_NEAR(mask->colorAtPoint({0, 280}).a, 0.5, 1e-6);

    auto even = GradientLayer::create();
    even->setColors({Color::black(), Color::white(), Color::black()});
    EXPECT_EQ(even->colorAtFraction(0.5), Color::white()) << "no locations: evenly spread";
    // Half-way between the black at 0 and the white at 0.5.
    EXPECT_NEAR(even->colorAtFraction(0.25).r, 0.5, 1e-9);
    // A gradient without colours answers with clear and does not fail.
    EXPECT_EQ(GradientLayer::create()->colorAtFraction(0.5), Color::clear());
}

TEST_F(LayerTest, AGradientDrawnIsReadBackPixelByPixel) {
    auto gradient = GradientLayer::create();
    gradient->setColors({Color::fromRGB255(18, 20, 24), Color::fromRGB255(36, 41, 48), Color::red()});
    gradient->setLocations({0, 0.5, 1});
    gradient->setBounds(Rect(0, 0, 8, 64));
    auto image = gradient->renderToImage(1);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelHeight(), 64);
    for (int y = 0; y < 64; ++y) {
        // A pixel shows the colour at its centre, hence y + 0.5. No direction was set and the
        // default is vertical, so the first and last columns must both match the colour computed
        // at x = 4.
        Color expected = gradient->colorAtPoint({4, y + 0.5});
        for (int x : {0, 7}) expectPixel(*image, x, y, expected);
    }

    // Diagonal, between points inside the bounds: both ends keep extending their colours.
    gradient->setColors({Color::black(), Color::white()});
    // The three earlier locations would not match two colours; an empty list spreads them evenly
    // again.
    gradient->setLocations({});
    gradient->setStartPoint({0.25, 0.25});
    gradient->setEndPoint({0.75, 0.75});
    gradient->setBounds(Rect(0, 0, 64, 64));
    image = gradient->renderToImage(1);
    ASSERT_TRUE(image);
    // The gradient runs from (16, 16) to (48, 48). Steps of 7 sample three pixels before its
    // start, 0, 7 and 14, and three past its end, 49, 56 and 63.
    for (int i = 0; i < 64; i += 7) {
        expectPixel(*image, i, i, gradient->colorAtPoint({i + 0.5, i + 0.5}));
    }
}

class SwatchView : public View {
  public:
    // Fills only the left half, so the right half must show what lies behind the view.
    void drawRect(const Rect& rect) override {
        auto* context = gfx::DrawingContext::current();
        context->setFillColor(Color::yellow());
        context->fillRect(Rect(0, 0, rect.size.width / 2, rect.size.height));
    }
};

// Each subview shows one feature in an area of its own, so a wrong pixel points to one cause. At
// (2, 2), for example, red proves that the hidden white view on top was not drawn.
TEST_F(LayerTest, ViewHierarchiesRenderWithBackgroundsBordersAlphaAndDrawRect) {
    auto root = View::create(Rect(0, 0, 40, 40));
    root->setBackgroundColor(Color::red());
    auto boxed = View::create(Rect(10, 10, 20, 20));
    boxed->setBackgroundColor(Color::blue());
    // The border lies inside the bounds. The box spans 10 to 30, so columns 10, 11, 28 and 29 are
    // green, and (12, 12) is already blue.
    boxed->layer()->setBorderWidth(2);
    boxed->layer()->setBorderColor(Color::green());
    auto hidden = View::create(Rect(0, 0, 5, 5));
    hidden->setBackgroundColor(Color::white());
    hidden->setHidden(true);
    auto faint = View::create(Rect(30, 0, 10, 10));
    faint->setBackgroundColor(Color::white());
    faint->setAlpha(0.5);
    auto swatch = View::create<SwatchView>(Rect(0, 30, 10, 10));
    auto clipped = View::create(Rect(35, 35, 5, 5));
    clipped->setClipsToBounds(true);
    // The offset of -35 cancels the parent's 35, so without clipping this view would span the
    // whole root.
    auto spill = View::create(Rect(-35, -35, 40, 40));  // would cover the box if not clipped
    spill->setBackgroundColor(Color::black());
    clipped->addSubview(spill);
    for (std::shared_ptr<View> v : {boxed, hidden, faint, std::shared_ptr<View>(swatch), clipped})
        root->addSubview(v);

    auto context = gfx::DrawingContext::beginImage({40, 40}, false, 1);
    ASSERT_TRUE(context);
    EXPECT_TRUE(root->drawViewHierarchyInRect(root->bounds()));
    auto image = context->makeImage();
    // Ends the drawing context, which the last check needs: with none current, drawing the
    // hierarchy must return false.
    context.reset();
    expectPixel(*image, 2, 2, Color::red());
    expectPixel(*image, 20, 20, Color::blue());
    expectPixel(*image, 10, 20, Color::green());
    expectPixel(*image, 29, 20, Color::green());
    expectPixel(*image, 35, 5, Color(1, 0.5, 0.5, 1));  // half white over red
    expectPixel(*image, 2, 35, Color::yellow());
    expectPixel(*image, 7, 35, Color::red());
    expectPixel(*image, 37, 37, Color::black());
    expectPixel(*image, 12, 12, Color::blue());

    EXPECT_FALSE(root->drawViewHierarchyInRect(root->bounds())) << "no current context";
}

TEST_F(LayerTest, AGradientMaskFadesTheContent) {
    auto view = View::create(Rect(0, 0, 10, 100));
    view->setBackgroundColor(Color::white());
    auto mask = fadeMask(view->bounds());
    view->layer()->setMask(mask);
    // Rasterizing at scale 2 must not alter the outcome: the image is still asked for at scale 1
    // and must match the mask row by row.
    view->layer()->setShouldRasterize(true);
    view->layer()->setRasterizationScale(2);
    auto image = view->layer()->renderToImage(1);
    ASSERT_TRUE(image);
    // With a height of 100 the fade ends at row 70, so the rows cover both the fade and the steady
    // part. The view is opaque white, so the alpha of the result is the mask's own.
    for (int y : {0, 35, 69, 80, 99}) {
        EXPECT_NEAR(image->pixel(5, y).a, channel(mask->colorAtPoint({5, y + 0.5}).a), 3) << y;
    }
}

TEST_F(LayerTest, AViewsLayerMirrorsTheViewAndKeepsItsOwnLook) {
    auto view = View::create(Rect(10, 20, 30, 40));
    auto layer = view->layer();
    EXPECT_EQ(layer->owningView(), view.get());
    EXPECT_EQ(layer->frame(), Rect(10, 20, 30, 40));
    // The position is the centre of the frame: 10 + 30 / 2 = 25 and 20 + 40 / 2 = 40.
    EXPECT_EQ(layer->position(), (gfx::Point{25, 40}));
    layer->setOpacity(0.25);
    layer->setMasksToBounds(true);
    layer->setBounds(Rect(0, 0, 50, 40));
    EXPECT_EQ(view->alpha(), 0.25);
    EXPECT_TRUE(view->clipsToBounds());
    // Bounds grow around the position. The centre stays at x = 25, so a width of 50 moves the left
    // edge from 10 to 25 − 25 = 0.
    EXPECT_EQ(view->frame(), Rect(0, 20, 50, 40));

    layer->setCornerRadius(3);
    layer->setBorderWidth(1);
    layer->setShadowOpacity(0.4);
    layer->setShadowOffset({0, 2});
    layer->setShadowPath(gfx::Path::roundedRect(view->bounds(), 3));
    EXPECT_EQ(layer->valueForKey("cornerRadius"), ui::AnimatableValue(3.0));
    EXPECT_EQ(layer->valueForKey("opacity"), ui::AnimatableValue(0.25));
    // An unknown key gives an empty value that tests as false.
    EXPECT_FALSE(layer->valueForKey("nothing"));
    EXPECT_EQ(
        layer->description(),
        "<Layer frame={{0, 20}, {50, 40}} cornerRadius=3 borderWidth=1 borderColor=#000000 masksToBounds "
        "shadowOpacity=0.4>");

    // A standalone sublayer inserted at index 0 sits under the subviews' layers.
    auto child = View::create();
    view->addSubview(child);
    auto under = ui::Layer::create();
    layer->insertSublayer(under, 0);
    EXPECT_EQ(layer->sublayers(), (std::vector<std::shared_ptr<ui::Layer>>{under, child->layer()}));

    // The layer outlives its view and keeps working on its own values.
    view.reset();
    child.reset();
    EXPECT_EQ(layer->owningView(), nullptr);
    layer->setFrame(Rect(1, 2, 3, 4));
    EXPECT_EQ(layer->frame(), Rect(1, 2, 3, 4));
}

// The frame's origin is position − anchor × size: with the default middle anchor, 100 − 50 = 50
// and 100 − 25 = 75. Setting the frame works the other way and derives the position and the bounds
// from it.
TEST_F(LayerTest, StandaloneLayerGeometryUsesTheAnchorPoint) {
    auto layer = ui::Layer::create();
    layer->setBounds(Rect(0, 0, 100, 50));
    layer->setPosition({100, 100});
    EXPECT_EQ(layer->frame(), Rect(50, 75, 100, 50));
    layer->setAnchorPoint({0, 0});
    EXPECT_EQ(layer->frame(), Rect(100, 100, 100, 50));
    layer->setFrame(Rect(10, 10, 20, 20));
    EXPECT_EQ(layer->position(), (gfx::Point{10, 10}));
    EXPECT_EQ(layer->bounds(), Rect(0, 0, 20, 20));

    auto parent = ui::Layer::create();
    parent->addSublayer(layer);
    // Inserting a layer that is already a sublayer moves it; it must not be listed twice.
    parent->insertSublayer(layer, 0);
    EXPECT_EQ(parent->sublayers().size(), 1u);
    {
        // The capture lives only in this block, so the count covers just the one error expected
        // from adding a parent to its own child.
        fnd::LogCapture capture;
        layer->addSublayer(parent);  // a cycle is refused
        EXPECT_TRUE(layer->sublayers().empty());
        EXPECT_EQ(capture.count(fnd::LogLevel::Error), 1u);
    }
    layer->removeFromSuperlayer();
    EXPECT_TRUE(parent->sublayers().empty());
}

// A spotlight overlay: dark everywhere except a round hole whose radius animates.
class LayerSpotlightLayer : public ui::Layer {
  public:
    gfx::Point center{20, 20};
    // Names radius as a key whose change or animation requires the layer to be drawn again; other
    // keys are left to the base class.
    bool needsDisplayForKey(std::string_view key) const override {
        return key == "radius" || Layer::needsDisplayForKey(key);
    }
    // Stored under a key and not in a member, so that an animation with the key path "radius" can
    // act on it.
    void setRadius(double r) { setValue("radius", r); }
    void drawInContext(gfx::DrawingContext& context) override {
        // Takes the value as animated at this moment. The stored radius stays at 15 during the
        // test, so reading that would draw a hole that never shrinks.
        double radius = ui::doubleValue(presentationValue("radius"));
        // The rectangle and the circle form one path. Under the even-odd rule the area inside both
        // is left unfilled, and that is the hole.
        gfx::Path path = gfx::Path::rect(bounds());
        path.addArc(center, radius, 0, 2 * 3.141592653589793, true);
        path.close();
        context.setFillColor(Color::fromWhite(0, 0.8));
        context.fill(path, gfx::FillRule::EvenOdd);
    }
};

TEST_F(LayerTest, ACustomDrawnLayerDrawsItsPresentationValue) {
    auto spotlight = std::make_shared<LayerSpotlightLayer>();
    spotlight->setBounds(Rect(0, 0, 40, 40));
    spotlight->setRadius(15);
    ui::BasicAnimation shrink;
    shrink.keyPath = "radius";
    shrink.fromValue = 15.0;
    shrink.toValue = 5.0;
    shrink.duration = 1;
    // Together with removedOnCompletion = false, this holds the final radius of 5 once the second
    // is over. Otherwise the layer would fall back to the stored 15 and the last checks would see
    // the wide hole.
    shrink.fillMode = ui::FillMode::Forwards;
    shrink.removedOnCompletion = false;
    spotlight->addAnimation(shrink, "radius");
    EXPECT_TRUE(spotlight->needsDisplay());

    // Renders a new image on each call, so it shows the current moment. The pixel (20, 28) lies
    // about 8.5 points from the centre: inside a radius of 15, outside one of 5. The dark area has
    // an alpha of 0.8 × 255 = 204.
    auto alphaAt = [&](int x, int y) { return spotlight->renderToImage(1)->pixel(x, y).a; };
    EXPECT_EQ(alphaAt(20, 28), 0) << "inside the wide hole";
    EXPECT_NEAR(alphaAt(1, 1), 204, 2);
    advance(1);
    EXPECT_NEAR(alphaAt(20, 28), 204, 2) << "the hole has shrunk to 5";
    EXPECT_EQ(alphaAt(20, 20), 0);
    EXPECT_FALSE(spotlight->needsDisplay()) << "rendering drew it";
}

// The anchor point of a view's own layer: the center (the layer's position) stays, the frame moves;
// transforms turn about the anchor; setting the frame, layout and conversion all honour it.
TEST_F(LayerTest, AViewsLayerAnchorPointMovesTheFrameAroundTheCenter) {
    struct Case {
        gfx::Point anchor;
        gfx::Rect frame;         // after the anchor moved, center (100, 50), size 80 x 40
        gfx::Rect scaledFrame;   // with a 0.5 scale
        gfx::Point windowPoint;  // where the view's (0, 0) lands
    };
    // For the anchor (1, 0.5), the left edge is 100 − 1 × 80 = 20 and the top is 50 − 0.5 × 40 =
    // 30. At half scale the size is 40 x 20, which gives 100 − 40 = 60 and 50 − 10 = 40.
    const Case cases[] = {
        {{0.5, 0.5}, {60, 30, 80, 40}, {80, 40, 40, 20}, {60, 30}},
        {{0, 0}, {100, 50, 80, 40}, {100, 50, 40, 20}, {100, 50}},
        {{1, 0.5}, {20, 30, 80, 40}, {60, 40, 40, 20}, {20, 30}},
        {{0, 1}, {100, 10, 80, 40}, {100, 30, 40, 20}, {100, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.anchor.x) + ", " + std::to_string(c.anchor.y));
        auto root = View::create({0, 0, 320, 480});
        auto view = View::create({60, 30, 80, 40});
        root->addSubview(view);
        view->layer()->setAnchorPoint(c.anchor);
        EXPECT_EQ(view->center(), (gfx::Point{100, 50}));
        EXPECT_EQ(view->layer()->position(), (gfx::Point{100, 50}));
        EXPECT_EQ(view->frame(), c.frame);
        EXPECT_EQ(view->layer()->frame(), c.frame);
        EXPECT_EQ(view->convertPointToView({0, 0}, root), c.windowPoint);

        view->setTransform(gfx::AffineTransform::makeScale(0.5, 0.5));
        EXPECT_EQ(view->frame(), c.scaledFrame) << "scaled about the anchor";
        // Back to the identity, so that the frame checks below deal with the anchor alone.
        view->setTransform({});

        // Setting the frame places the anchor inside it.
        view->setFrame({0, 0, 80, 40});
        EXPECT_EQ(view->frame(), (gfx::Rect{0, 0, 80, 40}));
        // For the anchor (1, 0.5) this gives (80, 20), the middle of the right edge.
        EXPECT_EQ(view->center(), (gfx::Point{80 * c.anchor.x, 40 * c.anchor.y}));

        // Layout by constraints lands the frame where the constraints say.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat("|-(10)-[v(==50)]", {}, {}, {{"v", view}}));
        root->addConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat("V:|-(20)-[v(==30)]", {}, {}, {{"v", view}}));
        root->layoutIfNeeded();
        EXPECT_EQ(view->frame(), (gfx::Rect{10, 20, 50, 30}));
        // A second layout must leave the frame alone; an anchor offset applied twice between frame
        // and center would show up here as a shift.
        root->layoutIfNeeded();
        EXPECT_EQ(view->frame(), (gfx::Rect{10, 20, 50, 30})) << "stable";
    }
}

}  // namespace
