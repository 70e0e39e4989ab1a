#pragma once
// A drawing context over an image-sized bitmap: colours, rectangles, paths, images, gradients, text
// and clips, drawn with cairo. The origin is the top-left corner and y grows downwards; sizes are in
// points, and the bitmap has `scale` pixels per point.
//
//   auto ctx = gfx::DrawingContext::beginImage({320, 44}, false, 2);
//   ctx->setFillColor(gfx::Color::fromRGB255(66, 146, 188));
//   ctx->fillRect({0, 0, 320, 44});
//   gfx::ImagePtr image = ctx->makeImage();
//
// A context belongs to one thread at a time. beginImage also makes it the thread's current context
// until it is destroyed (contexts nest).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/AttributedString.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "graphics/Path.h"
#include "graphics/PixelOps.h"
#include "graphics/TextLayout.h"

namespace gfx {

// Raw values as the design's drawing library numbers them.
enum class PathDrawingMode : int {
    Fill = 0,
    EvenOddFill = 1,
    Stroke = 2,
    FillStroke = 3,
    EvenOddFillStroke = 4
};
enum class LineCap : int { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : int { Miter = 0, Round = 1, Bevel = 2 };
enum class BlendMode : int {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    Clear = 16,
    Copy = 17,
    SourceIn = 18,
    SourceOut = 19,
    SourceAtop = 20,
    DestinationOver = 21,
    DestinationIn = 22,
    DestinationOut = 23,
    DestinationAtop = 24,
    Xor = 25,
};

// Gradient options; the colours beyond the start or end point are drawn only when asked.
enum GradientDrawingOptions : unsigned {
    kGradientDrawsBeforeStartLocation = 1,
    kGradientDrawsAfterEndLocation = 2,
};

struct Gradient {
    std::vector<Color> colors;
    std::vector<double> locations;  // 0–1, one per colour; empty spreads the colours evenly
};

class DrawingContext {
  public:
    // A transparent (or, when opaque, black-filled) context of `size` points at `scale` (0 = the
    // default display scale); nothing for an empty or oversized size.
    static std::unique_ptr<DrawingContext> beginImage(Size size, bool opaque = false, double scale = 0);
    // A context that draws straight into pixels it does not own (premultiplied BGRA, as an Image's; a
    // window's framebuffer), at `scale` pixels per point; they must outlive it. Nothing when invalid.
    static std::unique_ptr<DrawingContext> beginOnPixels(const PixelBuffer& pixels, double scale);
    // The innermost context begun on this thread and still alive, or null.
    static DrawingContext* current();

    ~DrawingContext();
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    Size size() const;
    double scale() const;

    // Graphics state: transform, clip, colours, line settings, alpha and blend mode.
    void save();
    void restore();  // also ends the clips to masks made since the matching save
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& transform);
    AffineTransform transform() const;  // user space to points
    // Makes y grow upwards from the bottom edge (scale y by −1, translate by −height).
    void flip();

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    void setShouldAntialias(bool antialias);

    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void clearRect(const Rect& rect);
    void fillEllipse(const Rect& rect);

    // The current path, used up by fillPath, strokePath and drawPath.
    void beginPath();
    void addPath(const Path& path);
    void fillPath(FillRule rule = FillRule::Winding);
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void fill(const Path& path, FillRule rule = FillRule::Winding);
    void stroke(const Path& path);

    void clipToRect(const Rect& rect);
    void clip(const Path& path, FillRule rule = FillRule::Winding);
    // Later drawing shows only where the mask, drawn into `rect`, has coverage: its alpha, or its
    // brightness when it is opaque. Lasts until the restore matching the last save (or the end).
    void clipToMask(const Rect& rect, const Image& mask);

    // Draws the image upright into rect (resizable images keep their caps).
    void drawImage(const Image& image, const Rect& rect);
    void drawImage(const Image& image, const Rect& rect, BlendMode mode, double alpha);
    // The image's shape in a colour: how template images are drawn with a tint.
    void drawImageTinted(const Image& image, const Rect& rect, const Color& tint);
    // Draws a bitmap as a y-up drawing system does: its first row lands at rect's bottom edge, so
    // after flip() it shows upright.
    void drawImageBottomUp(const Image& image, const Rect& rect);

    void drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options = 0);

    // Draws text from the top of rect, broken to rect's width per the options (their maxWidth is
    // replaced by the rect's width); answers the measurement.
    TextLayoutResult drawText(const AttributedString& text, const Rect& rect,
                              const TextLayoutOptions& options);

    // The bitmap's pixels, for direct reading and writing (later drawing sees the changes). Drawing
    // inside an open clip-to-mask is not there until that clip ends.
    PixelBuffer pixelBuffer();
    // The pixels as drawn so far, for reading, when all drawing has landed in them; nothing while a clip
    // to a mask is open (what is drawn inside it waits in a group until the clip ends).
    std::optional<PixelBuffer> drawnPixels();
    // The pixels `rect` covers, for writing them whole and opaque, when a copy into `rect` would land
    // on them and on nothing else: the transform only moves and scales, `rect` falls on whole pixels
    // inside the clip, the alpha is 1 and no clip to a mask is open. Else nothing (draw instead).
    std::optional<PixelBuffer> pixelsToReplace(const Rect& rect);
    // An image of what has been drawn so far (including drawing inside open clips to masks).
    ImagePtr makeImage();

  private:
    struct Impl;
    explicit DrawingContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
