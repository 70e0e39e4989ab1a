/*
 * Draws a horizontal bar: a track across the full bounds, then a filled part on top whose width
 * follows the progress. The setters only store a value and ask for a redraw; drawRect reads the
 * stored values when it runs.
 */
#include "ui/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Strings.h"
#include "graphics/DrawingContext.h"

namespace ui {

void ProgressView::setProgress(double progress, bool animated) {
    // A NaN (a duration not known yet) shows as no progress.
    progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    // Compared after clamping, so going from 1.0 to 1.5 causes no redraw.
    if (progress == progress_) return;
    progress_ = progress;
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(std::optional<gfx::Color> color) {
    progressTint_ = color;
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(std::optional<gfx::Color> color) {
    trackTint_ = color;
    setNeedsDisplay();
}

void ProgressView::setProgressImage(gfx::ImagePtr image) {
    progressImage_ = std::move(image);
    setNeedsDisplay();
}

void ProgressView::setTrackImage(gfx::ImagePtr image) {
    trackImage_ = std::move(image);
    setNeedsDisplay();
}

void ProgressView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    gfx::Rect b = bounds();
    // The fill grows from the left edge: progress 0.25 in a 200 wide view fills 50.
    gfx::Rect filled{b.minX(), b.minY(), b.width() * progress_, b.height()};
    if (trackImage_) {
        context->drawImage(*trackImage_, b);
    } else {
        context->setFillColor(trackTint_.value_or(gfx::Color::fromWhite(0.72)));
        context->fillRect(b);
    }
    // At zero progress only the track is drawn.
    if (filled.width() <= 0) return;
    if (progressImage_) {
        context->drawImage(*progressImage_, filled);
    } else {
        // The fallback tint is looked up at each draw, not stored.
        context->setFillColor(progressTint_.value_or(tintColor()));
        context->fillRect(filled);
    }
}

std::string ProgressView::descriptionState() const {
    return "progress=" + fnd::numberString(progress_);
}

}  // namespace ui
