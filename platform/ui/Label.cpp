/*
 * Holds a label's text and style, measures them with gfx::measureText and draws them into the
 * current drawing context. Setters that can change the measured size go through contentChanged,
 * which drops the cached height, the intrinsic size and the drawing; those that change only the
 * look just ask for a redraw. Measuring and drawing both take their settings from layoutOptions,
 * so they break lines by the same rules. Intrinsic sizes use the text at its full font size, while
 * drawing uses displayedText, which may be shrunk to the bounds.
 */
#include "ui/Label.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/DrawingContext.h"

namespace ui {

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::infinity();

gfx::Size roundedUp(gfx::Size size) {
    return {std::ceil(size.width), std::ceil(size.height)};
}

}  // namespace

Label::Label() {
    setUserInteractionEnabled(false);
}

// ---- Text ----

const std::string& Label::text() const {
    // While attributed text is set it is the source of truth, and text_ is only a plain copy of
    // its string.
    return attributed_ ? attributed_->string() : text_;
}

void Label::setText(std::string text) {
    // Attributed text is replaced even when its string equals the new text, because its runs have
    // to go.
    if (!attributed_ && text == text_) return;
    attributed_.reset();
    text_ = std::move(text);
    contentChanged();
}

gfx::AttributedString Label::attributedText() const {
    if (attributed_) return *attributed_;
    return gfx::AttributedString(
        text_, {{gfx::kFontAttribute, font_}, {gfx::kForegroundColorAttribute, textColor_}});
}

void Label::setAttributedText(gfx::AttributedString text) {
    if (attributed_ && *attributed_ == text) return;
    // The string is copied out before the move below empties the argument.
    text_ = text.string();
    attributed_ = std::move(text);
    contentChanged();
}

void Label::setFont(const gfx::Font& font) {
    // An equal font still has work to do on attributed text, whose runs may carry other fonts.
    if (font_ == font && !attributed_) return;
    font_ = font;
    if (attributed_) attributed_->addAttribute(gfx::kFontAttribute, font, {0, attributed_->length()});
    contentChanged();
}

void Label::setTextColor(const gfx::Color& color) {
    if (textColor_ == color && !attributed_) return;
    textColor_ = color;
    if (attributed_)
        attributed_->addAttribute(gfx::kForegroundColorAttribute, color, {0, attributed_->length()});
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<gfx::Color> color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    if (alignment_ == alignment) return;
    alignment_ = alignment;
    setNeedsDisplay();
}

// ---- Lines ----

void Label::setNumberOfLines(int lines) {
    // Negative counts become 0, which means no limit.
    lines = std::max(lines, 0);
    if (numberOfLines_ == lines) return;
    numberOfLines_ = lines;
    contentChanged();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    if (lineBreakMode_ == mode) return;
    lineBreakMode_ = mode;
    contentChanged();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    width = std::max(width, 0.0);
    if (preferredMaxLayoutWidth_ == width) return;
    preferredMaxLayoutWidth_ = width;
    contentChanged();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    if (adjustsFontSize_ == adjusts) return;
    adjustsFontSize_ = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
    factor = std::clamp(factor, 0.0, 1.0);
    if (minimumScaleFactor_ == factor) return;
    minimumScaleFactor_ = factor;
    setNeedsDisplay();
}

double Label::fontScale() const {
    // Only a single line shrinks; text of several lines wraps instead.
    if (!adjustsFontSize_ || numberOfLines_ != 1) return 1;
    double available = bounds().width();
    // Before layout the width is 0, and dividing by it below would scale the font to nothing.
    if (available <= 0) return 1;
    double needed = gfx::measureText(attributedText(), layoutOptions(kUnlimited, 1)).size.width;
    if (needed <= available) return 1;
    // Text 250 wide in bounds of 200 scales by 0.8. With a minimum of 0.9 it scales by 0.9, stays
    // too wide, and the line break mode deals with the rest.
    return std::max(available / needed, minimumScaleFactor_);
}

gfx::Font Label::displayedFont() const {
    double scale = fontScale();
    return scale == 1 ? font_ : font_.withSize(font_.pointSize() * scale);
}

gfx::AttributedString Label::displayedText() const {
    gfx::AttributedString text = attributedText();
    double scale = fontScale();
    if (scale == 1) return text;
    for (const auto& run : text.runs()) {
        // Each run shrinks from its own size, so proportions hold: at 0.5, runs of 20 and 10
        // points become 10 and 5. A run without a font starts from the label's.
        gfx::Font font = text.fontAt(run.range.location).value_or(font_);
        text.addAttribute(gfx::kFontAttribute, font.withSize(font.pointSize() * scale), run.range);
    }
    return text;
}

// ---- Shadow ----

void Label::setShadowColor(std::optional<gfx::Color> color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(gfx::Size offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

// ---- Measurement and drawing ----

void Label::contentChanged() {
    // The cache is keyed by width alone, so a change to anything else that affects the wrapped
    // height must come through here.
    wrapCache_.reset();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

gfx::TextLayoutOptions Label::layoutOptions(double maxWidth, int maxLines) const {
    gfx::TextLayoutOptions options;
    // A width of 0 or less means no limit, which sizeThatFits relies on when it passes its width
    // straight through.
    options.maxWidth = maxWidth > 0 ? maxWidth : kUnlimited;
    options.maxLines = maxLines;
    options.lineBreakMode = lineBreakMode_;
    options.defaultFont = font_;
    options.defaultColor = textColor_;
    options.alignment = alignment_;
    return options;
}

gfx::Size Label::intrinsicContentSize() const {
    if (text().empty()) return {0, 0};
    double width =
        numberOfLines_ != 1 && preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : kUnlimited;
    // Rounding up matters: a 41.2 wide text given 41 points would no longer fit on its line.
    return roundedUp(gfx::measureText(attributedText(), layoutOptions(width, numberOfLines_)).size);
}

bool Label::intrinsicHeightDependsOnWidth() const {
    return numberOfLines_ != 1 && preferredMaxLayoutWidth_ <= 0 && !text().empty();
}

double Label::intrinsicHeightForWidth(double width) const {
    // Remembers one width, the last one asked for, so repeated layout passes at the same width
    // measure once.
    if (wrapCache_ && wrapCache_->first == width) return wrapCache_->second;
    double limit = width > 0 ? width : kUnlimited;
    double height =
        std::ceil(gfx::measureText(attributedText(), layoutOptions(limit, numberOfLines_)).size.height);
    wrapCache_ = std::make_pair(width, height);
    return height;
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    if (text().empty()) return {0, 0};
    double width = numberOfLines_ != 1 ? size.width : kUnlimited;
    return roundedUp(gfx::measureText(attributedText(), layoutOptions(width, numberOfLines_)).size);
}

gfx::Rect Label::textRectForBounds(const gfx::Rect& bounds, int numberOfLines) const {
    // The font scale inside displayedText comes from the label's own bounds, not from the
    // rectangle passed in; only wrapping follows the latter.
    gfx::Size measured = gfx::measureText(displayedText(), layoutOptions(bounds.width(), numberOfLines)).size;
    double width = std::min(std::ceil(measured.width), bounds.width());
    double height = std::min(std::ceil(measured.height), bounds.height());
    // The offset is floored to whole points: a height of 20 in 45 leaves 12.5 above, which becomes
    // 12. The rectangle starts at the left edge whatever the alignment.
    return {bounds.minX(), bounds.minY() + std::floor((bounds.height() - height) / 2), width, height};
}

void Label::drawTextInRect(const gfx::Rect& rect) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context || text().empty()) return;
    gfx::Rect textRect = textRectForBounds(rect, numberOfLines_);
    // Takes only the vertical placement from textRect and keeps the full width, because the
    // alignment in the options needs that width to centre or right-align the text.
    gfx::Rect area{rect.minX(), textRect.minY(), rect.width(), textRect.height()};
    gfx::AttributedString text = displayedText();
    gfx::TextLayoutOptions options = layoutOptions(rect.width(), numberOfLines_);
    if (highlighted_ && highlightedTextColor_) {
        text.addAttribute(gfx::kForegroundColorAttribute, *highlightedTextColor_, {0, text.length()});
    }
    if (shadowColor_) {
        gfx::AttributedString shadow = text;
        // One colour over the whole copy, so that differently coloured runs cast the same shadow.
        // It is drawn first to lie under the text.
        shadow.addAttribute(gfx::kForegroundColorAttribute, *shadowColor_, {0, shadow.length()});
        context->drawText(shadow, area.offsetBy(shadowOffset_.width, shadowOffset_.height), options);
    }
    context->drawText(text, area, options);
}

void Label::drawRect(const gfx::Rect& rect) {
    // Lays out in the full bounds rather than the passed rectangle, since wrapping and centring
    // depend on the whole area.
    drawTextInRect(bounds());
}

std::optional<std::string> Label::descriptionText() const {
    if (text().empty()) return std::nullopt;
    return text();
}

}  // namespace ui
