/*
 * Picks the border and text colours of a text field from tables keyed by control state. state()
 * adds the errored flag to the base field's own state, and lookup turns the combination into a
 * colour. The setters that change a flag call the base first and then updateBorderColor, so the
 * border is chosen from the new state.
 */
#include "Views/ThemeableTextField.h"

#include "graphics/DrawingContext.h"
#include "ui/Layer.h"

namespace {

unsigned raw(ui::ControlState state) {
    return static_cast<unsigned>(state);
}

}  // namespace

void ThemeableTextField::initWithCoder() {
    // The tables are filled before the base initialiser runs, so that any override it reaches
    // finds them ready.
    placeholderTextColor_ = gfx::Color::black();
    customState_ = ui::ControlState::Normal;
    borderColors_ = {{raw(ui::ControlState::Normal), gfx::Color::gray()}};
    textColors_ = {{raw(ui::ControlState::Normal), gfx::Color::black()}};
    MTValidatedTextField::initWithCoder();
    updateBorderColor();
}

void ThemeableTextField::setPlaceholderTextColor(const gfx::Color& color) {
    placeholderTextColor_ = color;
    setNeedsDisplay();
}

// A colour for a state other than the current one is only stored. The comparison is exact, so a
// highlighted field does not take a new Normal colour at once, even if it falls back to Normal.
void ThemeableTextField::setTextColor(const gfx::Color& color, ui::ControlState state) {
    textColors_[raw(state)] = color;
    if (this->state() == state) setTextColor(std::optional<gfx::Color>(color));
}

void ThemeableTextField::setBorderColor(const gfx::Color& color, ui::ControlState state) {
    borderColors_[raw(state)] = color;
    if (this->state() == state) layer()->setBorderColor(color);
}

// Tries the exact combination, then its single flags in the order listed, then Normal. For errored
// plus highlighted without an entry of its own, the errored colour wins, then the highlighted one.
// The result is empty only if Normal has no entry either.
std::optional<gfx::Color> ThemeableTextField::lookup(const ColorTable& table, ui::ControlState state) {
    const unsigned s = raw(state);
    auto find = [&table](unsigned key) -> std::optional<gfx::Color> {
        auto it = table.find(key);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
    if (auto hit = find(s)) return hit;
    for (ui::ControlState bit : {ControlStateErrored, ui::ControlState::Selected, ui::ControlState::Disabled,
                                 ui::ControlState::Highlighted}) {
        if (s & raw(bit)) {
            if (auto hit = find(raw(bit))) return hit;
        }
    }
    return find(raw(ui::ControlState::Normal));
}

std::optional<gfx::Color> ThemeableTextField::getTextColorForState(ui::ControlState state) const {
    return lookup(textColors_, state);
}

std::optional<gfx::Color> ThemeableTextField::getBorderColorForState(ui::ControlState state) const {
    return lookup(borderColors_, state);
}

void ThemeableTextField::setIsValid(bool valid) {
    MTValidatedTextField::setIsValid(valid);
    // Chosen after the base call, so that a state changed by validation is taken into account.
    setTextColor(getTextColorForState(state()));
}

ui::ControlState ThemeableTextField::state() const {
    return MTValidatedTextField::state() | customState_;
}

void ThemeableTextField::updateBorderColor() {
    // With no colour to be found the border turns transparent.
    layer()->setBorderColor(getBorderColorForState(state()).value_or(gfx::Color::clear()));
}

void ThemeableTextField::setHighlighted(bool highlighted) {
    MTValidatedTextField::setHighlighted(highlighted);
    updateBorderColor();
}

void ThemeableTextField::setEnabled(bool enabled) {
    MTValidatedTextField::setEnabled(enabled);
    updateBorderColor();
}

void ThemeableTextField::setSelected(bool selected) {
    MTValidatedTextField::setSelected(selected);
    updateBorderColor();
}

bool ThemeableTextField::errored() const {
    return (customState_ & ControlStateErrored) == ControlStateErrored;
}

void ThemeableTextField::setErrored(bool errored) {
    // Only the errored bit changes; other custom flags are kept.
    customState_ = errored ? (customState_ | ControlStateErrored) : (customState_ & ~ControlStateErrored);
    updateBorderColor();
}

gfx::AttributedString ThemeableTextField::placeholderForDrawing() const {
    return gfx::AttributedString(placeholder(),
                                 {{gfx::kForegroundColorAttribute, placeholderTextColor_},
                                  {gfx::kFontAttribute, font()},
                                  {gfx::kBaselineOffsetAttribute, kPlaceholderBaselineOffset}});
}

void ThemeableTextField::drawPlaceholderInRect(const gfx::Rect& rect) {
    // With no placeholder text there is nothing to style, so the base handles it. Otherwise the
    // text is drawn here with its own colour, and nothing is drawn when there is no current
    // context.
    if (placeholder().empty()) {
        MTValidatedTextField::drawPlaceholderInRect(rect);
        return;
    }
    if (auto* context = gfx::DrawingContext::current())
        context->drawText(placeholderForDrawing(), rect, layoutOptions());
}

// Insets of 12 at the sides and 9 above and below: a 200 by 40 field leaves 176 by 22.
gfx::Rect ThemeableTextField::textRectForBounds(const gfx::Rect& bounds) const {
    return gfx::Rect{bounds.origin.x + 12, bounds.origin.y + 9, bounds.size.width - 24,
                     bounds.size.height - 18};
}

// The same rectangle as for display, so the text does not shift when editing begins.
gfx::Rect ThemeableTextField::editingRectForBounds(const gfx::Rect& bounds) const {
    return textRectForBounds(bounds);
}
