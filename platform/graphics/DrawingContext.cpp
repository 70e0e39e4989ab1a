/*
 * Draws shapes, images, gradients and text into a cairo image surface, either one created here or
 * the caller's own pixels. A context becomes its thread's current one when begun and leaves that
 * list when destroyed. Transform, clip, line style and operator live in cairo's state, colours and
 * alpha in a parallel stack, so save and restore must move both together. A clip to a mask diverts
 * drawing into a cairo group, which is composited through the mask when the owning state is
 * restored. Direct pixel writes set a flag that the drawing methods act on before cairo draws
 * again.
 */
#include "graphics/DrawingContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "foundation/Log.h"
#include "graphics/detail/Bitmap.h"
#include "graphics/detail/TextEngine.h"

namespace gfx {

namespace {

// The innermost context is last. The pointers do not own their contexts, and each thread has its
// own list, so a context begun on one thread is not current on another.
thread_local std::vector<DrawingContext*> tCurrentContexts;

// SourceIn, SourceOut, DestinationIn and DestinationAtop map to operators that also change pixels
// outside the drawn shape, as far as the clip reaches. Callers that want the effect kept to a
// rectangle have to clip to it first, as paintSurface() does.
cairo_operator_t operatorFor(BlendMode mode) {
    switch (mode) {
        case BlendMode::Normal:
            return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::SourceIn:
            return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut:
            return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::Xor:
            return CAIRO_OPERATOR_XOR;
    }
    // A value with no case above blends normally.
    return CAIRO_OPERATOR_OVER;
}

// Drops one reference. A cairo context that has the pattern as its source holds its own, so a
// PatternPtr may go out of scope while the pattern is still set.
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// A copy of an image surface, with its device offset.
detail::SurfacePtr copySurface(cairo_surface_t* source) {
    // Drawing that cairo still holds back has to reach memory before the bytes are read directly.
    cairo_surface_flush(source);
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    const cairo_format_t format = cairo_image_surface_get_format(source);
    detail::SurfacePtr copy = format == CAIRO_FORMAT_ARGB32
                                  ? detail::createSurface(w, h, false)
                                  : detail::SurfacePtr(cairo_image_surface_create(format, w, h));
    if (!copy || cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return {};
    const int stride = cairo_image_surface_get_stride(source);
    // The single memcpy below covers all rows, padding included, so both surfaces must have the
    // same row length. A mismatch gives an empty result.
    if (cairo_image_surface_get_stride(copy.get()) != stride) return {};
    std::memcpy(cairo_image_surface_get_data(copy.get()), cairo_image_surface_get_data(source),
                static_cast<std::size_t>(stride) * h);
    // The bytes were written without cairo's knowledge, so anything it remembers about the surface
    // has to be dropped.
    cairo_surface_mark_dirty(copy.get());
    // A group's surface may cover only part of the device area, and its offset records where that
    // part lies. makeImage() relies on the copied offset to line up group copies with the base
    // surface.
    double dx = 0, dy = 0;
    cairo_surface_get_device_offset(source, &dx, &dy);
    cairo_surface_set_device_offset(copy.get(), dx, dy);
    return copy;
}

}  // namespace

struct DrawingContext::Impl {
    // The part of the graphics state that cairo does not keep in this form: separate fill and
    // stroke colours, and an alpha that applies to whatever is drawn.
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
    };

    // A clip to a mask: drawing since goes to a cairo group, composited through the mask when the
    // clip ends.
    struct PendingMask {
        std::size_t level = 0;           // the state depth that owns it
        detail::SurfacePtr groupTarget;  // a reference to the group's surface
        detail::SurfacePtr maskSurface;  // coverage (alpha) of the mask
        cairo_matrix_t maskMatrix;       // user space at the clip to the mask's pixels
        cairo_matrix_t userToDevice;     // the transform at the clip
    };

    detail::SurfacePtr surface;
    cairo_t* cr = nullptr;
    // In points. The surface itself may be slightly larger, because beginImage() rounds its pixel
    // size up.
    Size size;
    double scale = 1;
    std::vector<State> states{State{}};
    // Outermost first. Levels never fall towards the back, so restore() finds the clips it must
    // end by looking at the last entry alone.
    std::vector<PendingMask> masks;
    // Kept here rather than in cairo, with its points untransformed: the transform in force when
    // the path is drawn applies, not the one when it was added.
    Path currentPath;
    // Set by pixelBuffer() and cleared by prepare().
    bool pixelsTouched = false;

    ~Impl() {
        // The members are released after this body has run, so the cairo context goes before this
        // object's hold on the surface does.
        if (cr) cairo_destroy(cr);
    }

    // The list starts with one entry and restore() refuses to remove it, so back() is valid.
    State& state() { return states.back(); }

    // Call before any cairo drawing: pixels written directly are taken into account.
    void prepare() {
        if (pixelsTouched) {
            cairo_surface_mark_dirty(surface.get());
            pixelsTouched = false;
        }
    }

    // The context's alpha is multiplied in at the moment of drawing: a colour with alpha 0.5 under
    // a context alpha of 0.5 paints at 0.25. A later setAlpha() needs the source set again, which
    // is why drawPath() calls this for each fill and stroke.
    void setSource(const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * state().alpha); }

    // Ends the innermost clip to a mask: takes what was drawn since as a pattern and paints it
    // through the mask onto the surface or group below. It must run at the same cairo save depth
    // as the push, so restore() calls it before cairo_restore().
    void endMask() {
        PendingMask pending = std::move(masks.back());
        masks.pop_back();
        PatternPtr group(cairo_pop_group(cr));
        cairo_save(cr);
        // The blend mode already took effect inside the group. The finished group is laid over
        // what is below, whatever operator the state holds.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, group.get());
        // Order matters here. cairo ties a source to the transform in force when it is set, so the
        // group is set first, under the transform it was popped with. The mask is tied at
        // cairo_mask(), which needs the transform from the time of the clip.
        cairo_set_matrix(cr, &pending.userToDevice);
        PatternPtr mask(cairo_pattern_create_for_surface(pending.maskSurface.get()));
        cairo_pattern_set_matrix(mask.get(), &pending.maskMatrix);
        cairo_pattern_set_extend(mask.get(), CAIRO_EXTEND_PAD);  // the rect clip bounds it
        cairo_mask(cr, mask.get());
        cairo_restore(cr);
    }

    // Draws a whole surface, or a sub-rectangle of it (pixels), into dst, stretched or tiled at
    // `tileScale` pixels per point.
    void paintSurface(cairo_surface_t* source, const Rect& srcPixels, const Rect& dst, bool tileX, bool tileY,
                      double tileScale, double alpha) {
        if (dst.isEmpty() || srcPixels.isEmpty()) return;
        // A surface limited to the sub-rectangle makes padding and repeating work on that part
        // alone, so one slice of a nine-part image does not take pixels from its neighbours.
        detail::SurfacePtr region(cairo_surface_create_for_rectangle(
            source, srcPixels.minX(), srcPixels.minY(), srcPixels.width(), srcPixels.height()));
        PatternPtr pattern(cairo_pattern_create_for_surface(region.get()));
        cairo_matrix_t m;
        // Source pixels per point. 40 source pixels stretched over 20 points give 2, so a place 5
        // points into dst reads pixel 10. When tiling, the scale is fixed and the pattern repeats
        // instead.
        double sx = tileX ? tileScale : srcPixels.width() / dst.width();
        double sy = tileY ? tileScale : srcPixels.height() / dst.height();
        cairo_matrix_init_scale(&m, sx, sy);
        cairo_matrix_translate(&m, -dst.minX(), -dst.minY());
        cairo_pattern_set_matrix(pattern.get(), &m);
        // Repeat applies to both axes even if only one tiles. The stretched axis fits its source
        // exactly once into dst, so it does not repeat inside the clip.
        cairo_pattern_set_extend(pattern.get(), tileX || tileY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        // Up to halving in device pixels, bilinear sampling already takes in every source pixel;
        // the good filter's convolution is only needed (and only paid for) beyond that.
        cairo_matrix_t device;
        cairo_get_matrix(cr, &device);
        // Source pixels per device pixel. With 4 source pixels per point and 2 device pixels per
        // point the shrink is 2, which still takes the bilinear filter. The tiny lower bound
        // avoids a division by zero under a collapsed transform.
        const double shrinkX = sx / std::max(1e-9, std::hypot(device.xx, device.yx));
        const double shrinkY = sy / std::max(1e-9, std::hypot(device.xy, device.yy));
        cairo_pattern_set_filter(pattern.get(),
                                 shrinkX <= 2 && shrinkY <= 2 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
        cairo_save(cr);
        // The clip limits the painting to dst, which also contains operators that would otherwise
        // change everything in the current clip.
        cairo_rectangle(cr, dst.minX(), dst.minY(), dst.width(), dst.height());
        cairo_clip(cr);
        cairo_set_source(cr, pattern.get());
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }

    // The image's pixels at the size `rect` takes on the device, when drawing them there shrinks
    // them by more than half (the good filter's case) and the transform only scales and moves.
    std::shared_ptr<cairo_surface_t> scaledForDevice(const Image& image, const Rect& rect) {
        cairo_matrix_t device;
        cairo_get_matrix(cr, &device);
        // Rotation, skew, mirroring and NaN give an empty result, and paintImage() then draws from
        // the full-size pixels. drawImageBottomUp() takes this route unless the transform is
        // already mirrored, since its flip makes yy negative.
        if (device.xy != 0 || device.yx != 0 || !(device.xx > 0) || !(device.yy > 0)) return {};
        const double dw = rect.width() * device.xx, dh = rect.height() * device.yy;
        // One axis past halving is enough. At 2 device pixels per point, a 400 by 400 image in a
        // 50 by 50 point rectangle covers 100 device pixels and is scaled first; in 100 by 100
        // points it covers 200, exactly half, and is not.
        if (!(dw > 0) || !(dh > 0) || (image.pixelWidth() <= 2 * dw && image.pixelHeight() <= 2 * dh))
            return {};
        // Rounding could give 0 for a sliver thinner than half a pixel, so each side keeps at
        // least one pixel. paintSurface() then stretches the copy to the exact rectangle, which
        // makes up for the rounding.
        const long w = std::max(1L, std::lround(dw)), h = std::max(1L, std::lround(dh));
        if (w > 32767 || h > 32767) return {};
        return image.bitmap()->scaledCopy(static_cast<int>(w), static_cast<int>(h));
    }

    // Expects a rectangle with positive sides, as drawImage() passes it, and an alpha that already
    // includes the context's. The operator is whatever the cairo state holds at the time.
    void paintImage(const Image& image, const Rect& rect, double alpha) {
        cairo_surface_t* source = image.bitmap()->surface;
        const double pw = image.pixelWidth(), ph = image.pixelHeight();
        if (!image.isResizable()) {
            if (auto scaled = scaledForDevice(image, rect)) {
                const double sw = cairo_image_surface_get_width(scaled.get());
                const double sh = cairo_image_surface_get_height(scaled.get());
                paintSurface(scaled.get(), Rect(0, 0, sw, sh), rect, false, false, 1, alpha);
                return;
            }
            paintSurface(source, Rect(0, 0, pw, ph), rect, false, false, 1, alpha);
            return;
        }
        // Nine parts: corners keep their size, edges and centre stretch or tile.
        const double s = image.scale();
        EdgeInsets caps = image.capInsets();
        // Caps are in points, and left and top take precedence when they do not fit. An image 30
        // pixels wide at scale 2 is 15 points; with caps of 10 and 10 the right one becomes 5,
        // leaving a middle column of zero width that paintSurface() skips.
        caps.left = std::clamp(caps.left, 0.0, pw / s);
        caps.right = std::clamp(caps.right, 0.0, pw / s - caps.left);
        caps.top = std::clamp(caps.top, 0.0, ph / s);
        caps.bottom = std::clamp(caps.bottom, 0.0, ph / s - caps.top);
        const Rect r = rect.standardized();
        double dl = caps.left, dr = caps.right, dt = caps.top, db = caps.bottom;
        // A target narrower than both caps shrinks them in proportion: caps of 10 and 10 in a
        // width of 15 are scaled by 0.75 to 7.5 each. The source slices keep their full size, so
        // corners are squeezed rather than cut off.
        if (dl + dr > r.width()) {
            double f = r.width() / (dl + dr);
            dl *= f;
            dr *= f;
        }
        if (dt + db > r.height()) {
            double f = r.height() / (dt + db);
            dt *= f;
            db *= f;
        }
        // Four boundaries per axis enclose three slices, in pixels for the source and in points
        // for the target.
        const double srcX[4] = {0, caps.left * s, pw - caps.right * s, pw};
        const double srcY[4] = {0, caps.top * s, ph - caps.bottom * s, ph};
        const double dstX[4] = {r.minX(), r.minX() + dl, r.maxX() - dr, r.maxX()};
        const double dstY[4] = {r.minY(), r.minY() + dt, r.maxY() - db, r.maxY()};
        const bool tile = image.resizingMode() == ImageResizingMode::Tile;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                Rect src(srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]);
                Rect dst(dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]);
                // Only the middle column tiles across and only the middle row tiles down, so edges
                // tile along their length, the centre tiles both ways and corners do neither.
                paintSurface(source, src, dst, tile && col == 1, tile && row == 1, s, alpha);
            }
        }
    }
};

// ---- creation ----

DrawingContext::DrawingContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Returns null for an empty or non-finite size, for a side above 32767 pixels, or if the surface
// can't be created. An unusable scale is replaced by the display's instead of failing.
std::unique_ptr<DrawingContext> DrawingContext::beginImage(Size size, bool opaque, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = defaultDisplayScale();
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return nullptr;
    // Rounding up keeps a partly covered last pixel: 10.3 points at scale 2 is 20.6, so the
    // surface gets 21 pixels.
    const double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
    if (pw > 32767 || ph > 32767) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->surface = detail::createSurface(static_cast<int>(pw), static_cast<int>(ph));
    if (!impl->surface) return nullptr;
    impl->cr = cairo_create(impl->surface.get());
    impl->size = size;
    impl->scale = scale;
    // Opaque only means starting from black. The surface is created the same way in both cases, so
    // clearRect() can still make pixels transparent.
    if (opaque) {
        cairo_set_source_rgb(impl->cr, 0, 0, 0);
        cairo_paint(impl->cr);
    }
    // From here on user space is in points. It comes after the background fill, and transform()
    // divides this scale out again.
    cairo_scale(impl->cr, scale, scale);
    std::unique_ptr<DrawingContext> context(new DrawingContext(std::move(impl)));
    // The caller owns the context; the list keeps just the pointer until the destructor removes
    // it.
    tCurrentContexts.push_back(context.get());
    return context;
}

// Draws straight into the caller's memory, which must outlive the context because cairo neither
// copies nor frees it. The existing pixels stay as the background. Unlike beginImage(), an
// unusable scale is refused.
std::unique_ptr<DrawingContext> DrawingContext::beginOnPixels(const PixelBuffer& pixels, double scale) {
    // The row length is compared with the int limit before it is narrowed to int, and it must hold
    // at least a full row of 32-bit pixels.
    if (!pixels.valid() || !(scale > 0) || !std::isfinite(scale) || pixels.width > 32767 ||
        pixels.height > 32767 || pixels.bytesPerRow > std::size_t(std::numeric_limits<int>::max()) ||
        int(pixels.bytesPerRow) < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->surface.reset(cairo_image_surface_create_for_data(pixels.data, CAIRO_FORMAT_ARGB32, pixels.width,
                                                            pixels.height, int(pixels.bytesPerRow)));
    if (cairo_surface_status(impl->surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    impl->cr = cairo_create(impl->surface.get());
    impl->size = {pixels.width / scale, pixels.height / scale};
    impl->scale = scale;
    cairo_scale(impl->cr, scale, scale);
    std::unique_ptr<DrawingContext> context(new DrawingContext(std::move(impl)));
    tCurrentContexts.push_back(context.get());
    return context;
}

DrawingContext* DrawingContext::current() {
    return tCurrentContexts.empty() ? nullptr : tCurrentContexts.back();
}

// Searches the whole list, so contexts may end in any order. The list belongs to the thread, so a
// context should be destroyed on the thread that began it for its entry to be found.
DrawingContext::~DrawingContext() {
    auto it = std::find(tCurrentContexts.begin(), tCurrentContexts.end(), this);
    if (it != tCurrentContexts.end()) tCurrentContexts.erase(it);
    // Open groups are dropped with the cairo context.
}

Size DrawingContext::size() const {
    return impl_->size;
}
double DrawingContext::scale() const {
    return impl_->scale;
}

// ---- state ----

void DrawingContext::save() {
    cairo_save(impl_->cr);
    impl_->states.push_back(impl_->state());
}

// Undoes the last save(). Masks set in that state are composited first, innermost first, while
// cairo's own stack still matches; only then are cairo's state and ours popped.
void DrawingContext::restore() {
    if (impl_->states.size() <= 1) {
        VLOG_ERROR("drawing context restored more often than saved");
        return;
    }
    // Ending a mask draws, so pixels written directly must be made known to cairo first.
    impl_->prepare();
    const std::size_t level = impl_->states.size() - 1;
    while (!impl_->masks.empty() && impl_->masks.back().level == level) impl_->endMask();
    cairo_restore(impl_->cr);
    impl_->states.pop_back();
}

void DrawingContext::translate(double dx, double dy) {
    cairo_translate(impl_->cr, dx, dy);
}
void DrawingContext::scaleBy(double sx, double sy) {
    cairo_scale(impl_->cr, sx, sy);
}
void DrawingContext::rotate(double radians) {
    cairo_rotate(impl_->cr, radians);
}

// Both matrices order their values the same way (a is xx, b is yx, c is xy, d is yy), so they pass
// straight through. The new transform applies to points before the existing one.
void DrawingContext::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(impl_->cr, &m);
}

AffineTransform DrawingContext::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(impl_->cr, &m);
    const double s = impl_->scale;
    // Divides out the scale applied at the start, so a new context reads as identity. After
    // translate(10, 0) at scale 2, x0 is 20 and the result reports 10.
    return {m.xx / s, m.yx / s, m.xy / s, m.yy / s, m.x0 / s, m.y0 / s};
}

// Maps y to height - y, moving the origin between the top and bottom edges. Calling it twice
// restores the original transform.
void DrawingContext::flip() {
    cairo_scale(impl_->cr, 1, -1);
    cairo_translate(impl_->cr, 0, -impl_->size.height);
}

void DrawingContext::setFillColor(const Color& color) {
    impl_->state().fill = color;
}
void DrawingContext::setStrokeColor(const Color& color) {
    impl_->state().stroke = color;
}
void DrawingContext::setLineWidth(double width) {
    // Negative widths become 0, which strokes nothing. The width is measured in the transform in
    // force when stroking, so a later scaleBy() changes the line's thickness too.
    cairo_set_line_width(impl_->cr, std::max(0.0, width));
}

void DrawingContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(impl_->cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                  : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
}

void DrawingContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(impl_->cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                   : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
}

// Replaces the alpha rather than multiplying it with the previous one; values outside 0 to 1 are
// clamped.
void DrawingContext::setAlpha(double alpha) {
    impl_->state().alpha = std::clamp(alpha, 0.0, 1.0);
}
void DrawingContext::setBlendMode(BlendMode mode) {
    cairo_set_operator(impl_->cr, operatorFor(mode));
}

void DrawingContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(impl_->cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// ---- shapes ----

void DrawingContext::fillRect(const Rect& rect) {
    fill(Path::rect(rect));
}
void DrawingContext::strokeRect(const Rect& rect) {
    stroke(Path::rect(rect));
}
void DrawingContext::fillEllipse(const Rect& rect) {
    fill(Path::ellipse(rect));
}

// Makes the area transparent whatever the blend mode, fill colour or alpha. The clip still
// applies, and inside a clip to a mask only the group is cleared, not what lies below it.
void DrawingContext::clearRect(const Rect& rect) {
    if (rect.isEmpty()) return;
    impl_->prepare();
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    Rect r = rect.standardized();
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawingContext::beginPath() {
    impl_->currentPath = Path();
}
void DrawingContext::addPath(const Path& path) {
    impl_->currentPath.addPath(path);
}

void DrawingContext::fillPath(FillRule rule) {
    drawPath(rule == FillRule::EvenOdd ? PathDrawingMode::EvenOddFill : PathDrawingMode::Fill);
}

void DrawingContext::strokePath() {
    drawPath(PathDrawingMode::Stroke);
}

// Consumes the current path: it is empty afterwards, even if nothing was drawn, so drawing it
// again means adding it again.
void DrawingContext::drawPath(PathDrawingMode mode) {
    Path path = std::move(impl_->currentPath);
    impl_->currentPath = Path();
    if (path.isEmpty()) return;
    impl_->prepare();
    cairo_t* cr = impl_->cr;
    cairo_new_path(cr);
    detail::appendPath(cr, path);
    const bool fills = mode != PathDrawingMode::Stroke;
    // The fill comes first, so the stroke lies on top of it. The two are composited separately, so
    // a translucent stroke shows the fill beneath its inner half.
    const bool strokes = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                         mode == PathDrawingMode::EvenOddFillStroke;
    if (fills) {
        const bool evenOdd =
            mode == PathDrawingMode::EvenOddFill || mode == PathDrawingMode::EvenOddFillStroke;
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        impl_->setSource(impl_->state().fill);
        cairo_fill_preserve(cr);
    }
    if (strokes) {
        impl_->setSource(impl_->state().stroke);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

// Sets the path under construction aside and puts it back afterwards, because drawPath() consumes
// whatever is current. That lets fillRect() be called between addPath() and fillPath() without
// losing the path.
void DrawingContext::fill(const Path& path, FillRule rule) {
    Path saved = std::move(impl_->currentPath);
    impl_->currentPath = path;
    fillPath(rule);
    impl_->currentPath = std::move(saved);
}

void DrawingContext::stroke(const Path& path) {
    Path saved = std::move(impl_->currentPath);
    impl_->currentPath = path;
    strokePath();
    impl_->currentPath = std::move(saved);
}

// ---- clips ----

void DrawingContext::clipToRect(const Rect& rect) {
    clip(Path::rect(rect));
}

// Narrows the current clip and can't widen it; only restore() brings back a larger one. An empty
// path leaves nothing visible.
void DrawingContext::clip(const Path& path, FillRule rule) {
    cairo_t* cr = impl_->cr;
    cairo_new_path(cr);
    detail::appendPath(cr, path);
    cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}

void DrawingContext::clipToMask(const Rect& rect, const Image& mask) {
    // An empty rectangle hides all further drawing, which needs no group; a plain empty clip does
    // it.
    if (rect.isEmpty()) {
        clipToRect(Rect(0, 0, 0, 0));
        return;
    }
    impl_->prepare();
    cairo_t* cr = impl_->cr;
    Impl::PendingMask pending;
    // Index of the state that owns the clip, compared by restore() with the state it is about to
    // pop. A clip made at level 0 is not ended by restore(), since the first state is never
    // popped; makeImage() composites it into a copy.
    pending.level = impl_->states.size() - 1;
    const int mw = mask.pixelWidth(), mh = mask.pixelHeight();
    if (mask.hasAlpha()) {
        // The extra reference keeps the mask's pixels alive until the clip ends, even if the image
        // goes away first.
        pending.maskSurface.reset(cairo_surface_reference(mask.bitmap()->surface));
    } else {
        // An opaque mask covers by its brightness.
        detail::SurfacePtr coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh));
        if (cairo_surface_status(coverage.get()) != CAIRO_STATUS_SUCCESS) return;
        unsigned char* out = cairo_image_surface_get_data(coverage.get());
        const int stride = cairo_image_surface_get_stride(coverage.get());
        for (int y = 0; y < mh; ++y) {
            for (int x = 0; x < mw; ++x) {
                RGBA8 p = mask.pixel(x, y);
                // The weights add up to 1, so white gives 255 (fully shown), black 0 (hidden) and
                // pure red about 54.
                double level = kLuminanceRed * p.r + kLuminanceGreen * p.g + kLuminanceBlue * p.b;
                // Rows are addressed by stride, since cairo may pad them beyond the mask's width.
                out[y * stride + x] = static_cast<unsigned char>(std::clamp(std::lround(level), 0L, 255L));
            }
        }
        cairo_surface_mark_dirty(coverage.get());
        pending.maskSurface = std::move(coverage);
    }
    const Rect r = rect.standardized();
    // Maps user space to mask pixels: a mask 100 pixels wide over 50 points has a scale of 2, so a
    // place 10 points in from the left edge reads pixel 20.
    cairo_matrix_init_scale(&pending.maskMatrix, mw / r.width(), mh / r.height());
    cairo_matrix_translate(&pending.maskMatrix, -r.minX(), -r.minY());
    cairo_get_matrix(cr, &pending.userToDevice);
    // Nothing outside the mask's rectangle shows.
    cairo_new_path(cr);
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    // The clip comes before the group is pushed, so it stays in the outer state after the pop. It
    // therefore limits both the drawing in the group and the compositing in endMask().
    cairo_clip(cr);
    cairo_push_group(cr);
    // cairo hands out the group only when it is popped, so this reference lets makeImage() read
    // the drawing while the clip is still open.
    pending.groupTarget.reset(cairo_surface_reference(cairo_get_group_target(cr)));
    impl_->masks.push_back(std::move(pending));
}

// ---- images ----

void DrawingContext::drawImage(const Image& image, const Rect& rect) {
    drawImage(image, rect, BlendMode::Normal, 1.0);
}

void DrawingContext::drawImage(const Image& image, const Rect& rect, BlendMode mode, double alpha) {
    if (rect.isEmpty()) return;
    impl_->prepare();
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // Normal leaves the operator alone, so a mode chosen with setBlendMode() still applies to the
    // image.
    if (mode != BlendMode::Normal) cairo_set_operator(cr, operatorFor(mode));
    impl_->paintImage(image, rect.standardized(), std::clamp(alpha, 0.0, 1.0) * impl_->state().alpha);
    cairo_restore(cr);
}

void DrawingContext::drawImageTinted(const Image& image, const Rect& rect, const Color& tint) {
    // If no tinted image comes back, nothing is drawn.
    if (ImagePtr tinted = image.tinted(tint)) drawImage(*tinted, rect);
}

void DrawingContext::drawImageBottomUp(const Image& image, const Rect& rect) {
    if (rect.isEmpty()) return;
    Rect r = rect.standardized();
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // Mirrors about the rectangle's own middle: y becomes minY + maxY - y, so for a rectangle from
    // 10 to 30, 10 maps to 30 and the image stays in place but upside down.
    cairo_translate(cr, 0, r.minY() + r.maxY());
    cairo_scale(cr, 1, -1);
    drawImage(image, r);
    cairo_restore(cr);
}

// ---- gradients ----

void DrawingContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options) {
    const std::size_t n = gradient.colors.size();
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    // Without a direction there is no gradient, so equal or NaN points draw nothing.
    if (n == 0 || !(length > 0)) return;
    impl_->prepare();
    cairo_t* cr = impl_->cr;
    PatternPtr pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    for (std::size_t i = 0; i < n; ++i) {
        // A colour without a location is placed evenly by its index: three colours and no
        // locations give 0, 0.5 and 1.
        double location = i < gradient.locations.size() ? gradient.locations[i]
                          : n > 1                       ? double(i) / double(n - 1)
                                                        : 0.0;
        const Color& c = gradient.colors[i];
        cairo_pattern_add_color_stop_rgba(pattern.get(), std::clamp(location, 0.0, 1.0), c.r, c.g, c.b,
                                          c.a * impl_->state().alpha);
    }
    // The end colours extend past the points; the options decide whether that part is drawn.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_save(cr);
    const bool before = options & kGradientDrawsBeforeStartLocation;
    const bool after = options & kGradientDrawsAfterEndLocation;
    if (!before || !after) {
        cairo_matrix_t saved;
        cairo_get_matrix(cr, &saved);
        // Moves the origin to the start and turns the x axis towards the end, so the wanted band
        // is a plain rectangle from 0 to length. From (0, 0) to (0, 100) the turn is 90 degrees
        // and the band runs from 0 to 100.
        cairo_translate(cr, start.x, start.y);
        cairo_rotate(cr, std::atan2(dy, dx));
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        // An open side reaches as far as the visible clip, measured in the turned axes, but never
        // ends short of the gradient's own point.
        const double from = before ? std::min(x1, 0.0) : 0.0;
        const double to = after ? std::max(x2, length) : length;
        cairo_new_path(cr);
        cairo_rectangle(cr, from, y1, to - from, y2 - y1);
        cairo_clip(cr);
        // The pattern's points are in the original user space, so the transform must be back
        // before the source is set. The clip is already fixed and does not move with it.
        cairo_set_matrix(cr, &saved);
    }
    cairo_set_source(cr, pattern.get());
    cairo_paint(cr);
    cairo_restore(cr);
}

// ---- text ----

TextLayoutResult DrawingContext::drawText(const AttributedString& text, const Rect& rect,
                                          const TextLayoutOptions& options) {
    if (text.empty()) return {};
    TextLayoutOptions opts = options;
    Rect r = rect.standardized();
    // A rectangle without width means no wrapping.
    opts.maxWidth = r.width() > 0 ? r.width() : std::numeric_limits<double>::infinity();
    impl_->prepare();
    // Held for layout and drawing alike. The guard is declared before the laid-out text, so that
    // text is destroyed while the lock is still held.
    std::lock_guard<std::mutex> guard(detail::textLock());
    detail::LaidOutText laidOut(text, opts);
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // Run colours come from the text itself, so the context's alpha applies to the drawn text as a whole.
    const bool fades = impl_->state().alpha < 1.0;
    // Drawing into a group and fading it once keeps overlapping glyphs from showing through each
    // other, as they would if each were faded separately.
    if (fades) cairo_push_group(cr);
    laidOut.draw(cr, r);
    if (fades) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, impl_->state().alpha);
    }
    cairo_restore(cr);
    return laidOut.result();
}

// ---- results ----

PixelBuffer DrawingContext::pixelBuffer() {
    cairo_surface_t* s = impl_->surface.get();
    cairo_surface_flush(s);
    impl_->pixelsTouched = true;
    return PixelBuffer{cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                       cairo_image_surface_get_height(s),
                       static_cast<std::size_t>(cairo_image_surface_get_stride(s))};
}

// For reading only: it does not set the flag, so cairo would not learn of writes. It gives nothing
// while a group is open, because the base surface then lacks part of the drawing.
std::optional<PixelBuffer> DrawingContext::drawnPixels() {
    cairo_surface_t* s = impl_->surface.get();
    if (!impl_->masks.empty() || cairo_get_group_target(impl_->cr) != s) return std::nullopt;
    cairo_surface_flush(s);
    return PixelBuffer{cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                       cairo_image_surface_get_height(s),
                       static_cast<std::size_t>(cairo_image_surface_get_stride(s))};
}

// Hands out the pixels under a rectangle so the caller can overwrite them instead of drawing. This
// works only where a plain copy fits: no open group, full alpha, no rotation or mirroring, edges
// on whole pixels, and the area fully inside surface and clip. Otherwise it returns nothing and
// the caller has to draw normally.
std::optional<PixelBuffer> DrawingContext::pixelsToReplace(const Rect& rect) {
    cairo_t* cr = impl_->cr;
    cairo_surface_t* s = impl_->surface.get();
    if (!impl_->masks.empty() || cairo_get_group_target(cr) != s || impl_->state().alpha != 1 ||
        rect.isEmpty())
        return std::nullopt;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return std::nullopt;
    const Rect r = rect.standardized();
    // Left, top, right and bottom in device pixels. At scale 2 an x of 5.5 falls on pixel 11 and
    // passes, while 5.25 gives 10.5 and is refused.
    const double edges[4] = {m.xx * r.minX() + m.x0, m.yy * r.minY() + m.y0, m.xx * r.maxX() + m.x0,
                             m.yy * r.maxY() + m.y0};
    long whole[4];
    for (int i = 0; i < 4; ++i) {
        // The small tolerance accepts rounding errors from the transform. Non-finite values must
        // be stopped before lround(), which has no defined result for them.
        if (!std::isfinite(edges[i]) || std::abs(edges[i] - std::round(edges[i])) > 1e-6) return std::nullopt;
        whole[i] = std::lround(edges[i]);
    }
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (whole[0] < 0 || whole[1] < 0 || whole[2] > w || whole[3] > h || whole[0] >= whole[2] ||
        whole[1] >= whole[3])
        return std::nullopt;
    // The clip, in pixels: one of its rectangles must hold the whole area.
    cairo_save(cr);
    // With the identity transform the clip list comes back in device pixels, comparable with the
    // edges above.
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool inside = false;
    // A clip that cannot be expressed as rectangles, such as an ellipse, reports an error status,
    // so the area counts as not inside.
    if (clip->status == CAIRO_STATUS_SUCCESS)
        for (int i = 0; i < clip->num_rectangles && !inside; ++i) {
            const cairo_rectangle_t& c = clip->rectangles[i];
            inside =
                c.x <= whole[0] && c.y <= whole[1] && c.x + c.width >= whole[2] && c.y + c.height >= whole[3];
        }
    cairo_rectangle_list_destroy(clip);
    if (!inside) return std::nullopt;
    // pixelBuffer() also sets the flag, so the next draw takes the caller's writes into account.
    PixelBuffer all = pixelBuffer();
    // The result points into the full surface: 4 bytes per pixel to the left edge, and the
    // surface's own row length, so rows must be stepped by bytesPerRow and not by the width.
    return PixelBuffer{all.row(int(whole[1])) + std::size_t(whole[0]) * 4, int(whole[2] - whole[0]),
                       int(whole[3] - whole[1]), all.bytesPerRow};
}

// Takes a snapshot: everything is composited on copies, so the context and its open clips stay as
// they are and drawing can go on. Returns null if a copy fails.
ImagePtr DrawingContext::makeImage() {
    impl_->prepare();
    detail::SurfacePtr result = copySurface(impl_->surface.get());
    if (!result) return nullptr;
    if (!impl_->masks.empty()) {
        // Drawing inside open clips to masks is still in groups: composite copies, innermost first.
        detail::SurfacePtr inner = copySurface(impl_->masks.back().groupTarget.get());
        for (std::size_t i = impl_->masks.size(); i-- > 0;) {
            const Impl::PendingMask& pending = impl_->masks[i];
            // The layer below mask i is the group of mask i - 1, or the base copy for the
            // outermost. With two open masks, group 1 is drawn onto a copy of group 0, and that
            // onto the base.
            detail::SurfacePtr outer =
                i == 0 ? std::move(result) : copySurface(impl_->masks[i - 1].groupTarget.get());
            if (!inner || !outer) return nullptr;
            cairo_t* cr = cairo_create(outer.get());
            // Set while the transform is still the identity, so the device offsets alone align the
            // layers. The mask then needs the transform from the time of its clip, as in
            // endMask().
            cairo_set_source_surface(cr, inner.get(), 0, 0);
            cairo_set_matrix(cr, &pending.userToDevice);
            PatternPtr mask(cairo_pattern_create_for_surface(pending.maskSurface.get()));
            cairo_pattern_set_matrix(mask.get(), &pending.maskMatrix);
            cairo_pattern_set_extend(mask.get(), CAIRO_EXTEND_PAD);
            cairo_mask(cr, mask.get());
            cairo_destroy(cr);
            inner = std::move(outer);
        }
        result = std::move(inner);
        cairo_surface_set_device_offset(result.get(), 0, 0);
    }
    return detail::makeImage(std::move(result), impl_->scale);
}

}  // namespace gfx
