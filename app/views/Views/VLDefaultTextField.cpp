/*
 * Styles a validated text field with its own border, text insets and placeholder drawing. Both
 * initialisers run the same setup, after which each layout pass picks the border colour from the
 * editing state. Validity changes still reach the base class, but the text colour is put back to
 * white afterwards.
 */
#include "Views/VLDefaultTextField.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "graphics/DrawingContext.h"
#include "ui/Layer.h"

void VLDefaultTextField::initWithFrame(const gfx::Rect& frame) {
    MTValidatedTextField::initWithFrame(frame);
    setup();
}

void VLDefaultTextField::initWithCoder() {
    MTValidatedTextField::initWithCoder();
    setup();
}

void VLDefaultTextField::setup() {
    setTextColor(gfx::Color::white());
    setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    layer()->setBorderColor(gfx::Color::white());
    layer()->setBorderWidth(1);
    layer()->setCornerRadius(3);
}

void VLDefaultTextField::layoutSubviews() {
    MTValidatedTextField::layoutSubviews();
    // The colour is chosen during layout, so a change in editing state shows at the next layout
    // pass.
    layer()->setBorderColor(isEditing() ? LumenoTheme::defaultTintColor() : gfx::Color::white());
}

void VLDefaultTextField::setIsValid(bool valid) {
    MTValidatedTextField::setIsValid(valid);
    // Has to come after the base call, so that it overrides any text colour set there.
    setTextColor(gfx::Color::white());
}

gfx::AttributedString VLDefaultTextField::placeholderForDrawing() const {
    return gfx::AttributedString(placeholder(), {{gfx::kForegroundColorAttribute, LumenoTheme::slabColor()},
                                                 {gfx::kFontAttribute, font()},
                                                 {gfx::kBaselineOffsetAttribute, -4.0}});
}

void VLDefaultTextField::drawPlaceholderInRect(const gfx::Rect& rect) {
    // With no current drawing context, nothing is drawn.
    if (auto* context = gfx::DrawingContext::current())
        context->drawText(placeholderForDrawing(), rect, layoutOptions());
}

gfx::Rect VLDefaultTextField::textRectForBounds(const gfx::Rect& bounds) const {
    // Insets the text by 20 points on the left and right and 10 at the top and bottom: bounds of
    // 200 by 40 at the origin give a 160 by 20 rectangle at (20, 10).
    return gfx::Rect{bounds.origin.x + 20, bounds.origin.y + 10, bounds.size.width - 40,
                     bounds.size.height - 20};
}

gfx::Rect VLDefaultTextField::editingRectForBounds(const gfx::Rect& bounds) const {
    // Sharing the rectangle keeps the text from shifting when editing starts.
    return textRectForBounds(bounds);
}
