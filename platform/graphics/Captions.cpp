#include "graphics/Captions.h"

#include <algorithm>
#include <cmath>

#include "graphics/DrawingContext.h"
#include "graphics/TextLayout.h"

namespace gfx {

namespace {

// The text is a twentieth of the picture's height, as WebVTT's default; the backing reaches a quarter
// of that beyond the text on either side, and the lowest line sits half that above the bottom.
constexpr double kFontShare = 0.05;
constexpr double kPaddingEm = 0.25;
constexpr double kBottomMarginEm = 0.5;
constexpr double kBackingAlpha = 0.8;

Font captionFont(const CaptionStyle& style, double size) {
    static constexpr const char* kNames[2][2] = {{"HelveticaNeue", "HelveticaNeue-Italic"},
                                                 {"HelveticaNeue-Bold", "HelveticaNeue-BoldItalic"}};
    return Font::named(kNames[style.bold][style.italic], size);
}

// The caption's text, one attributed string a line; empty lines are left out.
std::vector<AttributedString> captionLines(const Caption& caption, double size) {
    std::vector<AttributedString> lines(1);
    for (const CaptionSpan& span : caption.spans) {
        Attributes attributes{{kFontAttribute, captionFont(span.style, size)},
                              {kForegroundColorAttribute, Color::white()}};
        if (span.style.underline) attributes[kUnderlineStyleAttribute] = 1LL;
        std::size_t start = 0;
        while (start <= span.text.size()) {
            const std::size_t end = span.text.find('\n', start);
            const std::string piece = span.text.substr(start, end - start);
            if (!piece.empty()) lines.back().append(piece, attributes);
            if (end == std::string::npos) break;
            lines.emplace_back();
            start = end + 1;
        }
    }
    std::erase_if(lines, [](const AttributedString& line) { return line.empty(); });
    return lines;
}

bool alignsLeft(CaptionAlign align) {
    return align == CaptionAlign::Start || align == CaptionAlign::Left;
}
bool alignsRight(CaptionAlign align) {
    return align == CaptionAlign::End || align == CaptionAlign::Right;
}

// The caption's box across the picture, in percent of its width: where it starts and how wide it is,
// as wide as the position leaves room for.
std::pair<double, double> boxAcross(const Caption& caption) {
    const bool left = alignsLeft(caption.align), right = alignsRight(caption.align);
    const double position = std::clamp(caption.position.value_or(left    ? 0.0
                                                                 : right ? 100.0
                                                                         : 50.0),
                                       0.0, 100.0);
    CaptionPositionAlign anchor = caption.positionAlign;
    if (anchor == CaptionPositionAlign::Auto)
        anchor = left    ? CaptionPositionAlign::LineLeft
                 : right ? CaptionPositionAlign::LineRight
                         : CaptionPositionAlign::Center;
    switch (anchor) {
        case CaptionPositionAlign::LineLeft:
            return {position, 100.0 - position};
        case CaptionPositionAlign::LineRight:
            return {0.0, position};
        default: {
            const double width = 2 * std::min(position, 100.0 - position);
            return {position - width / 2, width};
        }
    }
}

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
    CaptionLayout layout;
    if (captions.empty() || picture.isEmpty()) return layout;
    // The lowest line the captions may reach.
    const double floor =
        picture.maxY() - std::clamp(std::isfinite(keptClear) ? keptClear : 0.0, 0.0, picture.height());
    const double size = picture.height() * kFontShare;
    layout.fontSize = size;
    const Font regular = captionFont({}, size);
    const double lineHeight = regular.lineHeight();
    const double padding = size * kPaddingEm;
    // Captions that do not place themselves stack upwards from here.
    double stackBottom = floor - size * kBottomMarginEm;
    for (const Caption& caption : captions) {
        const auto [startPercent, widthPercent] = boxAcross(caption);
        const double boxLeft = picture.minX() + startPercent / 100 * picture.width();
        const double boxWidth = widthPercent / 100 * picture.width();
        TextLayoutOptions options;
        options.maxWidth = std::max(1.0, boxWidth - 2 * padding);
        options.defaultFont = regular;
        struct Measured {
            AttributedString text;
            Size size;
        };
        std::vector<Measured> measured;
        double blockHeight = 0;
        for (auto& text : captionLines(caption, size)) {
            const Size textSize = measureText(text, options).size;
            blockHeight += textSize.height;
            measured.push_back({std::move(text), textSize});
        }
        if (measured.empty()) continue;

        double top = 0;
        if (!caption.line) {
            top = stackBottom - blockHeight;
            stackBottom = top;
        } else if (caption.snapToLines) {
            const double line = *caption.line;
            top = line >= 0 ? picture.minY() + line * lineHeight
                            : picture.maxY() + (line + 1) * lineHeight - blockHeight;
        } else {
            const double y = picture.minY() + *caption.line / 100 * picture.height();
            top = caption.lineAlign == CaptionLineAlign::Start    ? y
                  : caption.lineAlign == CaptionLineAlign::Center ? y - blockHeight / 2
                                                                  : y - blockHeight;
        }
        // Always on the picture, above what is kept clear.
        top = std::clamp(top, picture.minY(), std::max(picture.minY(), floor - blockHeight));

        const TextAlignment alignment = alignsLeft(caption.align)    ? TextAlignment::Left
                                        : alignsRight(caption.align) ? TextAlignment::Right
                                                                     : TextAlignment::Center;
        for (auto& m : measured) {
            const double width = m.size.width;
            const double x = alignment == TextAlignment::Left    ? boxLeft + padding
                             : alignment == TextAlignment::Right ? boxLeft + boxWidth - padding - width
                                                                 : boxLeft + (boxWidth - width) / 2;
            // A point to spare: broken again to exactly its widest line, a line could lose its last word.
            CaptionLayout::Line line{std::move(m.text), Rect(x, top, width + 1, m.size.height),
                                     Rect(x - padding, top, width + 2 * padding, m.size.height), alignment};
            if (alignment == TextAlignment::Right)
                line.textRect.origin.x -= 1;
            else if (alignment == TextAlignment::Center)
                line.textRect.origin.x -= 0.5;
            layout.lines.push_back(std::move(line));
            top += m.size.height;
        }
    }
    return layout;
}

void drawCaptions(DrawingContext& context, const CaptionLayout& layout) {
    if (layout.lines.empty()) return;
    context.save();
    context.setFillColor(Color::fromWhite(0, kBackingAlpha));
    for (const auto& line : layout.lines) context.fillRect(line.backing);
    TextLayoutOptions options;
    options.defaultFont = captionFont({}, layout.fontSize);
    options.defaultColor = Color::white();
    for (const auto& line : layout.lines) {
        options.alignment = line.alignment;
        context.drawText(line.text, line.textRect, options);
    }
    context.restore();
}

}  // namespace gfx
