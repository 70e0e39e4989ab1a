#include "ui/VideoLayer.h"

#include "graphics/DrawingContext.h"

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

void VideoLayer::drawInContext(gfx::DrawingContext& context) {
    auto source = source_.lock();
    if (!source) return;
    gfx::ImagePtr frame = source->currentVideoFrame();
    const gfx::Rect b = bounds();
    if (!frame || b.size.width <= 0 || b.size.height <= 0) return;
    const gfx::Rect shown = gfx::videoFrameRect(frame->size(), b, source->videoFrameGravity());
    context.save();
    context.clipToRect(b);
    context.setFillColor(gfx::Color::black());
    context.fillRect(b);
    context.drawImage(*frame, shown);
    // Over the part of the picture that shows: a zoomed picture keeps them on the screen.
    const gfx::Rect visible = shown.intersection(b);
    if (!visible.isNull())
        gfx::drawCaptions(context, gfx::layoutCaptions(source->currentCaptions(), visible));
    context.restore();
}

}  // namespace ui
