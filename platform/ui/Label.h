#pragma once
// The label: read-only text, plain or attributed, measured with the graphics module's text layout.
//
//   auto title = ui::View::create<ui::Label>();
//   title->setFont(gfx::Font::named("HelveticaNeue-Light", 18));
//   title->setNumberOfLines(0);
//   title->setPreferredMaxLayoutWidth(280);   // wraps at 280 points for its intrinsic size
//   title->setText("Next Episode Starts in 15 seconds");
//
// Plain and attributed text. setText keeps the label's font, colour and alignment for the whole text;
// setAttributedText keeps the runs as given (runs without a font or colour take the label's).
// setFont and setTextColor on attributed text apply to the whole text, as the platform does.
//
// Intrinsic size: the text measured on one line when numberOfLines is 1 or no preferred maximum
// width is set; otherwise wrapped at preferredMaxLayoutWidth and limited to numberOfLines lines
// (0 = no limit). Under constraints, a label of several lines without a preferred width wraps at the
// width layout gives it, in layout and in systemLayoutSizeFittingSize. Sizes round up to whole points; an
// empty label measures zero. Setting a value equal to the current one invalidates nothing.
//
// Labels take no touches unless told to (userInteractionEnabled is false).

#include <optional>
#include <string>
#include <utility>

#include "graphics/AttributedString.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "ui/View.h"

namespace ui {

using TextAlignment = gfx::TextAlignment;
using LineBreakMode = gfx::LineBreakMode;

class Label : public View {
  public:
    Label();
    std::string className() const override { return "Label"; }

    // ---- Text ----
    const std::string& text() const;
    virtual void setText(std::string text);
    // The text with its attributes; plain text answers one run of the label's font and colour.
    gfx::AttributedString attributedText() const;
    virtual void setAttributedText(gfx::AttributedString text);
    bool hasAttributedText() const { return attributed_.has_value(); }

    const gfx::Font& font() const { return font_; }
    virtual void setFont(const gfx::Font& font);
    const gfx::Color& textColor() const { return textColor_; }
    virtual void setTextColor(const gfx::Color& color);
    std::optional<gfx::Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<gfx::Color> color);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

    // ---- Lines ----
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width);

    // Shrinking a one-line text that is wider than the bounds, down to minimumScaleFactor of the
    // font size (0 = no lower limit).
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);
    // The font the text is drawn with now: the label's font, shrunk when it adjusts to the width.
    gfx::Font displayedFont() const;

    // ---- Shadow ----
    std::optional<gfx::Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<gfx::Color> color);
    gfx::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(gfx::Size offset);

    // ---- Measurement and drawing ----
    gfx::Size intrinsicContentSize() const override;
    // A label of several lines (or no limit) without a preferred maximum width wraps at the width
    // layout gives it: its intrinsic width is the one-line width, its height that of the text wrapped
    // at the solved width.
    bool intrinsicHeightDependsOnWidth() const override;
    double intrinsicHeightForWidth(double width) const override;
    // The text's size within `size` (its width limits wrapping unless 0 or one line is asked).
    gfx::Size sizeThatFits(gfx::Size size) const override;
    // Where the text goes inside `bounds` for at most `numberOfLines` lines: the measured text,
    // vertically centred. Overridable, as on the platform.
    virtual gfx::Rect textRectForBounds(const gfx::Rect& bounds, int numberOfLines) const;
    // Draws the text into `rect` of the current drawing context.
    virtual void drawTextInRect(const gfx::Rect& rect);
    void drawRect(const gfx::Rect& rect) override;

    std::optional<std::string> descriptionText() const override;

  protected:
    // The options the label measures and draws with, for a width limit.
    gfx::TextLayoutOptions layoutOptions(double maxWidth, int maxLines) const;

  private:
    void contentChanged();
    // The factor the font shrinks by to fit the width (1 when it does not adjust or fits).
    double fontScale() const;
    gfx::AttributedString displayedText() const;

    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = gfx::Font::system(gfx::Font::kSystemFontSize);
    gfx::Color textColor_ = gfx::Color::black();
    std::optional<gfx::Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    double preferredMaxLayoutWidth_ = 0;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    std::optional<gfx::Color> shadowColor_;
    gfx::Size shadowOffset_{0, -1};
    mutable std::optional<std::pair<double, double>> wrapCache_;  // width, height
};

}  // namespace ui
