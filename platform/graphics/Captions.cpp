/*
 * Paints a finished caption layout and offers one-off layouts for callers that keep no display.
 * Both layoutCaptions overloads end in a temporary CaptionDisplay, so nothing carries over between
 * calls, and drawCaptions only reads the result.
 */
#include "graphics/Captions.h"

#include "graphics/CaptionDisplay.h"
#include "graphics/DrawingContext.h"
#include "graphics/TextLayout.h"

namespace gfx {

namespace {

// Where a line's backing overlaps its region's box the two blend, darker than either: 1 - 0.2 *
// 0.2 = 0.96.
constexpr double kBackingAlpha = 0.8;

}  // namespace

std::string Caption::plainText() const {
    std::string text;
    for (const CaptionSpan& span : spans) text += span.text;
    return text;
}

CaptionLayout layoutCaptions(const std::vector<Caption>& captions, const Rect& picture) {
    return layoutCaptions(captions, picture, 0);
}

CaptionLayout layoutCaptions(const std::vector<Caption>& captions, const Rect& picture, double keptClear) {
    // A display that has shown nothing: every cue new, every region at rest.
    return CaptionDisplay().layout(captions, picture, keptClear, 0);
}

void drawCaptions(DrawingContext& context, const CaptionLayout& layout) {
    if (layout.lines.empty() && layout.regions.empty()) return;
    context.save();
    context.setFillColor(Color::fromWhite(0, kBackingAlpha));
    for (const auto& region : layout.regions) context.fillRect(region);
    // A region's lines are cut at its edges, where they scroll in and out.
    auto clipped = [&context](const CaptionLayout::Line& line, auto&& draw) {
        // Without a clip the line draws directly; otherwise the inner save and restore keep its
        // clip from cutting the lines after it.
        if (!line.clip) return draw();
        context.save();
        context.clipToRect(*line.clip);
        draw();
        context.restore();
    };
    // All backings go down before any text, so one line's box can't cover another's words.
    for (const auto& line : layout.lines) clipped(line, [&] { context.fillRect(line.backing); });
    TextLayoutOptions options;
    options.defaultFont = Font::named("HelveticaNeue", layout.fontSize);
    options.defaultColor = Color::white();
    for (const auto& line : layout.lines) {
        options.alignment = line.alignment;
        clipped(line, [&] { context.drawText(line.text, line.textRect, options); });
    }
    context.restore();
}

}  // namespace gfx
