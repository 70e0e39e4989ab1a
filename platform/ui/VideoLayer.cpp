#include "ui/VideoLayer.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "graphics/DrawingContext.h"
#include "ui/ScreenUpdates.h"

namespace ui {

std::shared_ptr<VideoLayer> VideoLayer::create() {
    return std::make_shared<VideoLayer>();
}

void VideoLayer::setSource(const std::shared_ptr<gfx::VideoFrameSource>& source) {
    source_ = source;
    display_.reset();
    if (source)
        display_ = source->observeDisplay([weak = std::weak_ptr<Layer>(weak_from_this())] {
            if (auto self = weak.lock()) self->setNeedsDisplay();
        });
    setNeedsDisplay();
}

void VideoLayer::setCaptionBottomInset(double points) {
    const double inset = std::isfinite(points) ? std::max(0.0, points) : 0.0;
    if (inset == captionBottomInset_) return;
    captionBottomInset_ = inset;
    setNeedsDisplay();
}

namespace {

// The rectangle moved to whole pixels of the drawing, when the drawing only moves and scales: the
// picture's edges then need no blending with what lies beneath.
gfx::Rect onDevicePixels(const gfx::DrawingContext& context, const gfx::Rect& r) {
    const gfx::AffineTransform toPoints = context.transform();
    if (toPoints.b != 0 || toPoints.c != 0 || !(toPoints.a > 0) || !(toPoints.d > 0)) return r;
    const double scale = context.scale();
    const gfx::Rect device = toPoints.apply(r);
    const double left = std::round(device.minX() * scale) / scale,
                 top = std::round(device.minY() * scale) / scale;
    const double right = std::round(device.maxX() * scale) / scale,
                 bottom = std::round(device.maxY() * scale) / scale;
    return toPoints.inverted().apply(gfx::Rect(left, top, right - left, bottom - top));
}

// The pixels `r` covers in the drawing, when the drawing only moves and scales it and the size is one a
// picture may be converted to; else nothing (the picture is then drawn from its own size).
gfx::Size devicePixels(const gfx::DrawingContext& context, const gfx::Rect& r) {
    constexpr double kLargest = 8192;
    const gfx::AffineTransform toPoints = context.transform();
    if (toPoints.b != 0 || toPoints.c != 0 || !(toPoints.a > 0) || !(toPoints.d > 0)) return {};
    const double w = std::round(r.width() * toPoints.a * context.scale());
    const double h = std::round(r.height() * toPoints.d * context.scale());
    if (!(w >= 1) || !(h >= 1) || w > kLargest || h > kLargest) return {};
    return {w, h};
}

}  // namespace

bool VideoLayer::drawsOpaqueOverBounds() const {
    auto source = source_.lock();
    if (!source) return false;
    const gfx::Size natural = source->videoFrameSize();
    const gfx::Rect b = bounds();
    return natural.width > 0 && natural.height > 0 && b.size.width > 0 && b.size.height > 0;
}

void VideoLayer::drawInContext(gfx::DrawingContext& context) {
    auto source = source_.lock();
    if (!source) return;
    const gfx::Size natural = source->videoFrameSize();
    const gfx::Rect b = bounds();
    if (!(natural.width > 0) || !(natural.height > 0) || b.size.width <= 0 || b.size.height <= 0) return;
    const gfx::Rect shown =
        onDevicePixels(context, gfx::videoFrameRect(natural, b, source->videoFrameGravity()));
    // Converted at the size it is drawn: the drawing then copies it pixel for pixel, or the source
    // writes it straight into the drawing's pixels where it can reach them.
    const gfx::Size pixels = devicePixels(context, shown);
    context.save();
    context.clipToRect(b);
    bool drawn = false;
    if (pixels.width > 0)
        if (auto target = context.pixelsToReplace(shown);
            target && target->width == int(pixels.width) && target->height == int(pixels.height))
            drawn = source->drawCurrentVideoFrame(*target);
    gfx::ImagePtr frame;
    if (!drawn) {
        frame = pixels.width > 0 ? source->currentVideoFrameScaledTo(pixels) : source->currentVideoFrame();
        if (!frame) {
            // Said to cover its bounds (the picture went between asking and drawing): black, not
            // what was drawn beneath and left out.
            context.setFillColor(gfx::Color::black());
            context.fillRect(b);
            context.restore();
            return;
        }
    }
    // Black only where the picture leaves the bounds uncovered: at every frame the whole screen is drawn
    // again, and the picture covers most of it.
    context.setFillColor(gfx::Color::black());
    const double top = std::clamp(shown.minY(), b.minY(), b.maxY());
    const double bottom = std::clamp(shown.maxY(), top, b.maxY());
    const double left = std::clamp(shown.minX(), b.minX(), b.maxX());
    const double right = std::clamp(shown.maxX(), left, b.maxX());
    for (const gfx::Rect& bar : {gfx::Rect(b.minX(), b.minY(), b.width(), top - b.minY()),
                                 gfx::Rect(b.minX(), bottom, b.width(), b.maxY() - bottom),
                                 gfx::Rect(b.minX(), top, left - b.minX(), bottom - top),
                                 gfx::Rect(right, top, b.maxX() - right, bottom - top)})
        if (bar.width() > 0 && bar.height() > 0) context.fillRect(bar);
    // The picture is opaque: copied, not blended, which is what it costs most to draw.
    if (frame) context.drawImage(*frame, shown, gfx::BlendMode::Copy, 1.0);
    // Over the part of the picture that shows: a zoomed picture keeps them on the screen.
    const gfx::Rect visible = shown.intersection(b);
    if (!visible.isNull()) {
        // Only the part of the controls that lies over the picture moves the captions.
        const double covered = visible.maxY() - (b.maxY() - captionBottomInset_);
        const gfx::CaptionLayout captions =
            captions_.layout(source->currentCaptions(), visible, covered, fnd::currentClock().now());
        gfx::drawCaptions(context, captions);
        // Drawn from the clock while a region rolls up: the next frame moves it on.
        if (captions.moving) setScreenNeedsUpdate();
    }
    context.restore();
}

}  // namespace ui
