#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "graphics/DrawingContext.h"

namespace gfx {
namespace {

// Pixel-sized contexts (scale 1) so that points and pixels coincide.
std::unique_ptr<DrawingContext> pixelContext(double width, double height) {
    auto ctx = DrawingContext::beginImage({width, height}, false, 1);
    EXPECT_TRUE(ctx);
    return ctx;
}

TEST(DrawingContextTest, SizesScalesAndTheCurrentContext) {
    auto ctx = DrawingContext::beginImage({0.5, 100}, false, 2);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(DrawingContext::current(), ctx.get());
    ImagePtr image = ctx->makeImage();
    EXPECT_EQ(image->pixelWidth(), 1);
    EXPECT_EQ(image->pixelHeight(), 200);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixel(0, 0), RGBA8{});  // transparent until drawn
    {
        auto inner = pixelContext(2, 2);
        EXPECT_EQ(DrawingContext::current(), inner.get());
    }
    EXPECT_EQ(DrawingContext::current(), ctx.get());
    ctx.reset();
    EXPECT_EQ(DrawingContext::current(), nullptr);

    EXPECT_EQ(DrawingContext::beginImage({0, 10}), nullptr);
    EXPECT_EQ(DrawingContext::beginImage({10, -1}), nullptr);
    auto opaque = DrawingContext::beginImage({1, 1}, true, 1);
    EXPECT_EQ(opaque->makeImage()->pixel(0, 0), (RGBA8{0, 0, 0, 255}));
}

// Reads a vertical gradient back row by row against the interpolation it should have drawn.
struct GradientCase {
    const char* name;
    double startY, endY;
    unsigned options;
};

// Drawn straight into memory it does not own (a window's framebuffer), rows of its own stride apart.
TEST(DrawingContextTest, DrawsIntoPixelsItDoesNotOwn) {
    std::vector<std::uint32_t> memory(10 * 5 + 2, 0x01020304);  // 10 x 4 pixels, rows of 12
    const PixelBuffer pixels{reinterpret_cast<std::uint8_t*>(memory.data()), 10, 4, 12 * 4};
    {
        auto ctx = DrawingContext::beginOnPixels(pixels, 2);
        ASSERT_TRUE(ctx);
        EXPECT_EQ(DrawingContext::current(), ctx.get());
        EXPECT_EQ(ctx->size(), (Size{5, 2}));
        ctx->setFillColor(Color::fromRGB255(255, 0, 0));
        ctx->fillRect({1, 0, 1, 1});  // pixels 2-3 of rows 0-1
    }
    EXPECT_EQ(memory[1], 0x01020304u);
    EXPECT_EQ(memory[2], 0xFFFF0000u);
    EXPECT_EQ(memory[12 + 3], 0xFFFF0000u);
    EXPECT_EQ(memory[24 + 2], 0x01020304u);
    EXPECT_EQ(memory[10], 0x01020304u) << "the rows' padding is left alone";
    // Too short a stride, no pixels, a bad scale: none.
    EXPECT_FALSE(DrawingContext::beginOnPixels({pixels.data, 10, 4, 9 * 4}, 1));
    EXPECT_FALSE(DrawingContext::beginOnPixels({nullptr, 10, 4, 40}, 1));
    EXPECT_FALSE(DrawingContext::beginOnPixels(pixels, 0));
}

TEST(DrawingContextTest, LinearGradientReadBackPixelByPixel) {
    const Color top = Color::fromRGB255(18, 20, 24), bottom = Color::fromRGB255(36, 41, 48);
    const GradientCase cases[] = {
        {"whole height", 0, 100, 0},
        {"middle only", 25, 75, 0},
        {"draws after end", 25, 75, kGradientDrawsAfterEndLocation},
        {"draws before start", 25, 75, kGradientDrawsBeforeStartLocation},
        {"both", 25, 75, kGradientDrawsBeforeStartLocation | kGradientDrawsAfterEndLocation},
        // A view placed lower: the end lies below its bottom edge, so the bottom stays short of it.
        {"end below the bottom", 0, 150, kGradientDrawsAfterEndLocation},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = pixelContext(4, 100);
        ctx->drawLinearGradient(Gradient{{top, bottom}, {0.0, 1.0}}, {0.5, c.startY}, {0.5, c.endY},
                                c.options);
        ImagePtr image = ctx->makeImage();
        for (int y = 0; y < 100; ++y) {
            const double center = y + 0.5;
            RGBA8 expected{};
            if (center < c.startY) {
                if (c.options & kGradientDrawsBeforeStartLocation) {
                    expected = {18, 20, 24, 255};
                }
            } else if (center > c.endY) {
                if (c.options & kGradientDrawsAfterEndLocation) {
                    expected = {36, 41, 48, 255};
                }
            } else {
                Color mix = Color::interpolate(top, bottom, (center - c.startY) / (c.endY - c.startY));
                expected = {static_cast<std::uint8_t>(std::lround(mix.r * 255)),
                            static_cast<std::uint8_t>(std::lround(mix.g * 255)),
                            static_cast<std::uint8_t>(std::lround(mix.b * 255)), 255};
            }
            for (int x : {0, 3}) {
                RGBA8 actual = image->pixel(x, y);
                ASSERT_NEAR(actual.r, expected.r, 1) << "row " << y;
                ASSERT_NEAR(actual.g, expected.g, 1) << "row " << y;
                ASSERT_NEAR(actual.b, expected.b, 1) << "row " << y;
                ASSERT_EQ(actual.a, expected.a) << "row " << y;
            }
        }
        if (c.endY > 100) {
            EXPECT_LT(image->pixel(0, 99).b, 48);
        }
    }
}

TEST(DrawingContextTest, GradientFadeOfAlphaStops) {
    // The fade mask of the vertical gradient view: clear at the top, half at 70 %, half to the end.
    auto ctx = pixelContext(1, 100);
    ctx->drawLinearGradient(
        Gradient{{Color::fromWhite(0, 0), Color::fromWhite(0, 0.5), Color::fromWhite(0, 0.5)},
                 {0.0, 0.7, 1.0}},
        {0.5, 0}, {0.5, 100});
    ImagePtr image = ctx->makeImage();
    EXPECT_LE(image->pixel(0, 0).a, 1);
    EXPECT_NEAR(image->pixel(0, 35).a, 64, 2);
    EXPECT_NEAR(image->pixel(0, 70).a, 128, 1);
    EXPECT_NEAR(image->pixel(0, 99).a, 128, 1);
}

TEST(DrawingContextTest, EvenOddFillLeavesTheHole) {
    struct Case {
        const char* name;
        bool clockwiseCircle;
        FillRule rule;
        bool holeClear;
    };
    const Case cases[] = {
        {"even-odd", true, FillRule::EvenOdd, true},
        {"even-odd, other direction", false, FillRule::EvenOdd, true},
        {"winding, same direction", true, FillRule::Winding, false},
        {"winding, opposite direction", false, FillRule::Winding, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = pixelContext(40, 40);
        Path path = Path::rect({0, 0, 40, 40});
        path.moveTo({30, 20});
        path.addArc({20, 20}, 10, 0, c.clockwiseCircle ? 2 * std::numbers::pi : -2 * std::numbers::pi,
                    c.clockwiseCircle);
        path.close();
        ctx->setFillColor(Color::black());
        ctx->fill(path, c.rule);
        ImagePtr image = ctx->makeImage();
        EXPECT_EQ(image->pixel(2, 2), (RGBA8{0, 0, 0, 255}));
        EXPECT_EQ(image->pixel(20, 20).a, c.holeClear ? 0 : 255);
        EXPECT_EQ(path.contains({20, 20}, c.rule), !c.holeClear);
        EXPECT_TRUE(path.contains({2, 2}, c.rule));
    }
}

TEST(DrawingContextTest, SpotlightOverlay) {
    // A dark overlay with a round hole and two tinted rings, as the cast introduction draws it.
    const Color tint = Color::fromRGB255(66, 146, 188);
    auto ctx = pixelContext(120, 120);
    const Point center{60, 60};
    const double radius = 28;
    ctx->beginPath();
    Path overlay = Path::rect({0, 0, 120, 120});
    overlay.addArc(center, radius, 0, 2 * std::numbers::pi, true);
    overlay.close();
    ctx->addPath(overlay);
    ctx->setFillColor(Color::black().withAlpha(0.8));
    ctx->drawPath(PathDrawingMode::EvenOddFillStroke);
    Path rings;
    rings.addArc(center, radius, 0, 2 * std::numbers::pi, true);
    rings.close();
    rings.moveTo({center.x + radius + 12, center.y});
    rings.addArc(center, radius + 12, 0, 2 * std::numbers::pi, true);
    rings.close();
    ctx->setStrokeColor(tint);
    ctx->setLineWidth(2);
    ctx->stroke(rings);
    ImagePtr image = ctx->makeImage();
    EXPECT_EQ(image->pixel(60, 60).a, 0);    // the hole
    EXPECT_EQ(image->pixel(5, 60).a, 204);   // the overlay at 0.8
    RGBA8 ring = image->pixel(60 + 40, 60);  // on the outer ring
    EXPECT_NEAR(ring.b, 188, 25);
    EXPECT_GT(ring.b, ring.r);
}

TEST(DrawingContextTest, StrokeWidthIsCentredOnTheOutline) {
    auto ctx = pixelContext(40, 40);
    ctx->setStrokeColor(Color::red());
    ctx->setLineWidth(4);
    ctx->strokeRect({10, 10, 20, 20});
    ImagePtr image = ctx->makeImage();
    EXPECT_EQ(image->pixel(8, 20), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(11, 20), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(7, 20).a, 0);
    EXPECT_EQ(image->pixel(12, 20).a, 0);
    EXPECT_EQ(image->pixel(20, 20).a, 0);
}

TEST(DrawingContextTest, TransformsSaveAndRestore) {
    auto ctx = pixelContext(40, 40);
    ctx->save();
    ctx->translate(10, 0);
    ctx->scaleBy(2, 2);
    EXPECT_EQ(ctx->transform(), (AffineTransform{2, 0, 0, 2, 10, 0}));
    ctx->setFillColor(Color::green());
    ctx->fillRect({0, 0, 5, 5});  // lands on 10..20 × 0..10
    ctx->restore();
    EXPECT_TRUE(ctx->transform().isIdentity());
    ctx->fillRect({0, 30, 5, 5});  // the fill colour came back to black
    ImagePtr image = ctx->makeImage();
    EXPECT_EQ(image->pixel(19, 9), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(image->pixel(9, 5).a, 0);
    EXPECT_EQ(image->pixel(2, 32), (RGBA8{0, 0, 0, 255}));
}

ImagePtr twoRowImage(RGBA8 top, RGBA8 bottom) {
    auto ctx = pixelContext(1, 2);
    ctx->setFillColor(Color::fromRGB255(top.r, top.g, top.b));
    ctx->fillRect({0, 0, 1, 1});
    ctx->setFillColor(Color::fromRGB255(bottom.r, bottom.g, bottom.b));
    ctx->fillRect({0, 1, 1, 1});
    return ctx->makeImage();
}

TEST(DrawingContextTest, FlippedDrawingOfBitmaps) {
    const RGBA8 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    ImagePtr image = twoRowImage(red, blue);
    struct Case {
        const char* name;
        bool flip;
        bool bottomUp;
        RGBA8 topRow;
    };
    const Case cases[] = {
        {"upright", false, false, red},
        {"bottom-up without flip", false, true, blue},
        {"bottom-up after flip", true, true, red},  // the way bitmaps are drawn for the blur
        {"upright after flip", true, false, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = pixelContext(1, 2);
        if (c.flip) ctx->flip();
        if (c.bottomUp)
            ctx->drawImageBottomUp(*image, {0, 0, 1, 2});
        else
            ctx->drawImage(*image, {0, 0, 1, 2});
        EXPECT_EQ(ctx->makeImage()->pixel(0, 0), c.topRow);
    }
}

TEST(DrawingContextTest, ClipToMaskUsesAlphaOrBrightness) {
    // Masks at a quarter of the size: they are stretched over the clip's rectangle.
    auto alphaMask = pixelContext(10, 5);
    alphaMask->setFillColor(Color::white());
    alphaMask->fillRect({0, 0, 5, 5});  // the right half stays clear
    auto brightMask = pixelContext(10, 5);
    brightMask->setFillColor(Color::white());
    brightMask->fillRect({0, 0, 5, 5});
    brightMask->setFillColor(Color::black());
    brightMask->fillRect({5, 0, 5, 5});  // opaque: coverage by brightness
    const ImagePtr masks[] = {alphaMask->makeImage(), brightMask->makeImage()};
    for (const ImagePtr& mask : masks) {
        auto ctx = pixelContext(20, 10);
        ctx->save();
        ctx->clipToMask({0, 0, 20, 10}, *mask);
        EXPECT_EQ(mask->hasAlpha(), mask == masks[0]);
        ctx->setFillColor(Color::red());
        ctx->fillRect({-5, -5, 40, 40});
        ImagePtr during = ctx->makeImage();  // drawing inside the open clip shows already
        ctx->restore();
        ctx->setFillColor(Color::blue());
        ctx->fillRect({15, 0, 5, 10});  // after the restore the clip is gone
        ImagePtr after = ctx->makeImage();
        EXPECT_EQ(during->pixel(0, 0), (RGBA8{255, 0, 0, 255}));  // no fading at the edges
        EXPECT_EQ(during->pixel(8, 5), (RGBA8{255, 0, 0, 255}));
        EXPECT_EQ(during->pixel(16, 5).a, 0);
        EXPECT_EQ(after->pixel(8, 5), (RGBA8{255, 0, 0, 255}));
        EXPECT_EQ(after->pixel(12, 5).a, 0);
        EXPECT_EQ(after->pixel(16, 5), (RGBA8{0, 0, 255, 255}));
    }
}

TEST(DrawingContextTest, ResizableImagesKeepTheirCaps) {
    // A flat one-point image stretched over a bar stays one flat colour.
    const Color tint = Color::fromRGB255(66, 146, 188);
    ImagePtr flat = Image::withColor(tint, {1, 1}, 1)->resizable({}, ImageResizingMode::Stretch);
    auto bar = DrawingContext::beginImage({320, 44}, false, 2);
    bar->drawImage(*flat, {0, 0, 320, 44});
    ImagePtr drawn = bar->makeImage();
    for (int y = 0; y < drawn->pixelHeight(); y += 7)
        for (int x = 0; x < drawn->pixelWidth(); x += 13)
            ASSERT_EQ(drawn->pixel(x, y), (RGBA8{66, 146, 188, 255}));
    EXPECT_EQ(drawn->pixel(639, 87), (RGBA8{66, 146, 188, 255}));

    // Nine parts: red corners, green edges, a blue centre; caps of one point.
    const std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
    const std::uint32_t pixels[9] = {R, G, R, G, B, G, R, G, R};
    ImagePtr nine = Image::fromPixels(reinterpret_cast<const std::uint8_t*>(pixels), 3, 3, 12);
    for (ImageResizingMode mode : {ImageResizingMode::Stretch, ImageResizingMode::Tile}) {
        auto ctx = pixelContext(9, 7);
        ctx->drawImage(*nine->resizable({1, 1, 1, 1}, mode), {0, 0, 9, 7});
        ImagePtr out = ctx->makeImage();
        for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 6}, {8, 6}}) EXPECT_EQ(out->pixel(x, y).r, 255);
        for (auto [x, y] : {std::pair{4, 0}, {1, 0}, {7, 6}, {0, 3}, {8, 5}})
            EXPECT_EQ(out->pixel(x, y).g, 255);
        for (auto [x, y] : {std::pair{1, 1}, {4, 3}, {7, 5}}) EXPECT_EQ(out->pixel(x, y).b, 255);
    }
}

// Shrunk by more than half, an image is drawn from a copy at its size on the device, kept with its
// pixels: another size or another image must not be served that copy.
TEST(DrawingContextTest, ShrunkImagesAreDrawnAtTheirNewSizeAndContent) {
    auto halves = [](const Color& left, const Color& right) {
        auto ctx = pixelContext(400, 100);
        ctx->setFillColor(left);
        ctx->fillRect({0, 0, 200, 100});
        ctx->setFillColor(right);
        ctx->fillRect({200, 0, 200, 100});
        return ctx->makeImage();
    };
    const ImagePtr redBlue = halves(Color::fromRGB255(255, 0, 0), Color::fromRGB255(0, 0, 255));
    const ImagePtr green = halves(Color::fromRGB255(0, 255, 0), Color::fromRGB255(0, 255, 0));
    struct Draw {
        const char* name;
        ImagePtr image;
        double width;  // the height is a quarter of it
        RGBA8 left, right;
    };
    const RGBA8 red{255, 0, 0, 255}, blue{0, 0, 255, 255}, greenPixel{0, 255, 0, 255};
    const Draw draws[] = {
        {"small", redBlue, 40, red, blue},
        {"the same again", redBlue, 40, red, blue},
        {"larger", redBlue, 80, red, blue},
        {"another image at that size", green, 80, greenPixel, greenPixel},
        {"the first size again", redBlue, 40, red, blue},
        {"scaled by the context", redBlue, 20, red, blue},
    };
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.name);
        auto ctx = pixelContext(100, 30);
        double scale = 1;
        if (d.width == 20) {
            ctx->scaleBy(2, 2);  // 20 points on a doubled context cover 40 pixels
            scale = 2;
        }
        ctx->drawImage(*d.image, {0, 0, d.width, d.width / 4});
        ImagePtr out = ctx->makeImage();
        const int w = static_cast<int>(d.width * scale), h = w / 4;
        EXPECT_EQ(out->pixel(w / 4, h / 2), d.left);
        EXPECT_EQ(out->pixel(w * 3 / 4, h / 2), d.right);
        EXPECT_EQ(out->pixel(w + 2, h / 2).a, 0);  // nothing past its width
        EXPECT_EQ(out->pixel(w / 4, h + 2).a, 0);  // nor below its height
    }

    // Stripes five pixels wide: one to a pixel at a fifth of their size, grey at a tenth. Drawn at a
    // tenth first, the larger size must not be that grey copy stretched.
    auto stripes = pixelContext(400, 100);
    stripes->setFillColor(Color::white());
    for (int x = 0; x < 400; x += 10) stripes->fillRect({double(x), 0, 5, 100});
    const ImagePtr striped = stripes->makeImage();
    for (double width : {40.0, 80.0, 40.0}) {
        SCOPED_TRACE(width);
        auto ctx = pixelContext(100, 30);
        ctx->drawImage(*striped, {0, 0, width, 20});
        ImagePtr out = ctx->makeImage();
        int steps = 0;
        for (int x = 10; x < 30; ++x) steps += std::abs(out->pixel(x, 10).a - out->pixel(x + 1, 10).a) > 100;
        EXPECT_EQ(steps > 10, width == 80) << steps << " steps between neighbours";
    }
}

// Screen-sized canvases reuse the memory of earlier ones: each still starts clear, and a picture
// made from one keeps its pixels when the next is drawn.
TEST(DrawingContextTest, LargeCanvasesStartClearAndKeepTheirPictures) {
    ImagePtr first;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto ctx = pixelContext(750, 700);
        EXPECT_EQ(ctx->makeImage()->pixel(374, 350).a, 0);
        ctx->setFillColor(round == 0 ? Color::fromRGB255(255, 0, 0) : Color::fromRGB255(0, 0, 255));
        ctx->fillRect({0, 0, 750, 700});
        ImagePtr picture = ctx->makeImage();
        if (!first) first = picture;
    }
    EXPECT_EQ(first->pixel(374, 350), (RGBA8{255, 0, 0, 255}));
}

TEST(DrawingContextTest, TintedTemplateAndAlpha) {
    auto shape = pixelContext(4, 4);
    shape->setFillColor(Color::black());
    shape->fillRect({0, 0, 2, 4});
    ImagePtr icon = shape->makeImage()->withRenderingMode(ImageRenderingMode::AlwaysTemplate);
    auto ctx = pixelContext(4, 4);
    ctx->setAlpha(0.5);
    ctx->drawImageTinted(*icon, {0, 0, 4, 4}, Color::white());
    ImagePtr out = ctx->makeImage();
    EXPECT_EQ(out->pixel(0, 0), (RGBA8{255, 255, 255, 128}));
    EXPECT_EQ(out->pixel(3, 0).a, 0);
}

TEST(DrawingContextTest, DirectPixelWritesAreKept) {
    auto ctx = pixelContext(4, 4);
    PixelBuffer buffer = ctx->pixelBuffer();
    ASSERT_TRUE(buffer.valid());
    EXPECT_EQ(buffer.width, 4);
    EXPECT_GE(buffer.bytesPerRow, 16u);
    reinterpret_cast<std::uint32_t*>(buffer.row(3))[3] = 0xFF00FF00;  // opaque green, premultiplied ARGB
    ctx->setFillColor(Color::red());
    ctx->fillRect({0, 0, 1, 1});
    ImagePtr out = ctx->makeImage();
    EXPECT_EQ(out->pixel(3, 3), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(out->pixel(0, 0), (RGBA8{255, 0, 0, 255}));
}

// The pixels a copy into a rectangle would replace, handed out for writing only when the copy would land
// on exactly them: whole pixels inside the clip, moved and scaled only, at full alpha, no mask open.
TEST(DrawingContextTest, PixelsToReplaceAreThoseACopyWouldLandOn) {
    auto ctx = DrawingContext::beginImage({20, 10}, false, 2);  // 40 x 20 pixels
    ASSERT_TRUE(ctx);
    const PixelBuffer all = ctx->pixelBuffer();
    ctx->translate(1, 0.5);
    auto area = ctx->pixelsToReplace({1, 1.5, 5, 4});  // pixels 4-13 across, 4-11 down
    ASSERT_TRUE(area);
    EXPECT_EQ(area->data, all.row(4) + 4 * 4);
    EXPECT_EQ(area->width, 10);
    EXPECT_EQ(area->height, 8);
    EXPECT_EQ(area->bytesPerRow, all.bytesPerRow);
    // Written there, the pixels are kept by later drawing.
    for (int y = 0; y < area->height; ++y)
        for (int x = 0; x < area->width; ++x) reinterpret_cast<std::uint32_t*>(area->row(y))[x] = 0xFF0000FF;
    ctx->setFillColor(Color::red());
    ctx->fillRect({-1, -0.5, 1, 1});
    ImagePtr out = ctx->makeImage();
    EXPECT_EQ(out->pixel(4, 4), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(out->pixel(13, 11), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(out->pixel(14, 11), RGBA8{});
    EXPECT_EQ(out->pixel(0, 0), (RGBA8{255, 0, 0, 255}));

    struct Case {
        const char* name;
        std::function<void(DrawingContext&)> setUp;
        Rect rect;
    };
    const Case refused[] = {
        {"off whole pixels", [](DrawingContext&) {}, {1.25, 1.5, 5, 4}},
        {"partly outside the canvas", [](DrawingContext&) {}, {-2, 0, 5, 4}},
        {"partly outside the clip",
         [](DrawingContext& c) {
             c.clipToRect({0, 0, 3, 3});
         },
         {1, 1.5, 5, 4}},
        {"inside a rounded clip",
         [](DrawingContext& c) {
             c.clip(Path::roundedRect({-1, -1, 15, 9}, 3));
         },
         {1, 1.5, 5, 4}},
        {"turned", [](DrawingContext& c) { c.rotate(std::numbers::pi / 2); }, {1, -5, 4, 5}},
        {"at half alpha", [](DrawingContext& c) { c.setAlpha(0.5); }, {1, 1.5, 5, 4}},
        {"inside a clip to a mask",
         [](DrawingContext& c) {
             auto mask = DrawingContext::beginImage({1, 1}, false, 1);
             mask->setFillColor(Color::black());
             mask->fillRect({0, 0, 1, 1});
             c.clipToMask({-1, -0.5, 20, 10}, *mask->makeImage());
         },
         {1, 1.5, 5, 4}},
    };
    for (const Case& c : refused) {
        ctx->save();
        c.setUp(*ctx);
        EXPECT_FALSE(ctx->pixelsToReplace(c.rect)) << c.name;
        ctx->restore();
    }
    // A clip that holds the whole area does not stand in the way.
    ctx->save();
    ctx->clipToRect({0, 0, 8, 8});
    EXPECT_TRUE(ctx->pixelsToReplace({1, 1.5, 5, 4}));
    ctx->restore();
}

TEST(DrawingContextTest, TextIsDrawnInsideItsMeasuredBox) {
    auto ctx = pixelContext(200, 60);
    TextLayoutOptions options;
    options.defaultFont = Font::named("HelveticaNeue-Bold", 20);
    options.defaultColor = Color::white();
    TextLayoutResult result = ctx->drawText(AttributedString("Watch Now"), {10, 10, 180, 40}, options);
    EXPECT_NEAR(result.size.width, options.defaultFont.widthOfText("Watch Now"), 1e-9);
    ImagePtr out = ctx->makeImage();
    int inked = 0, outside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (out->pixel(x, y).a == 0) continue;
            const bool inBox =
                x >= 9 && x <= 11 + result.size.width && y >= 9 && y <= 11 + result.size.height;
            (inBox ? inked : outside)++;
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace gfx
