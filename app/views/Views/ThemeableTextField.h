#pragma once
// The validated field made themeable: a text colour and a border colour per control state, a
// placeholder colour, and the application state "errored" (0x10000) of its own. The themes fill the
// tables; the field applies the entry of its state when the state or the validity changes.
//
//   auto field = ui::View::createFromNib<ThemeableTextField>();
//   theme->applyToThemeableTextField(*field, ThemeTextFieldType::Form);
//   field->setErrored(true);  // the errored border at once, the errored text at the next validity change
//
// A state without its own entry borrows one: errored, then selected, disabled, highlighted, normal.
// Created only from nibs (initWithCoder).

#include <map>
#include <optional>

#include "Theme/Theme.h"
#include "Views/MTValidatedTextField.h"
#include "ui/Control.h"

class ThemeableTextField : public MTValidatedTextField, public ThemeableField {
  public:
    std::string className() const override { return "ThemeableTextField"; }

    // Defaults (black placeholder, grey normal border, black normal text), then the decoding, then
    // the layer's border colour of the state.
    void initWithCoder() override;

    const gfx::Color& placeholderTextColor() const { return placeholderTextColor_; }
    void setPlaceholderTextColor(const gfx::Color& color) override;

    // Stored under that exact state; applied at once when the field's state is exactly that one.
    using MTValidatedTextField::setTextColor;
    void setTextColor(const gfx::Color& color, ui::ControlState state) override;
    void setBorderColor(const gfx::Color& color, ui::ControlState state) override;
    virtual std::optional<gfx::Color> getTextColorForState(ui::ControlState state) const;
    virtual std::optional<gfx::Color> getBorderColorForState(ui::ControlState state) const;

    ui::TextField& textField() override { return *this; }

    // The base's (red text, notification), then the text colour of the state.
    void setIsValid(bool valid) override;

    // The control's flags combined with the field's own.
    ui::ControlState state() const override;
    ui::ControlState customState() const { return customState_; }
    void setHighlighted(bool highlighted) override;
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    bool errored() const;
    void setErrored(bool errored);

    // The placeholder is drawn from the top of the rectangle it is given, its baseline this far moved
    // (5 points down).
    static constexpr double kPlaceholderBaselineOffset = -5;
    void drawPlaceholderInRect(const gfx::Rect& rect) override;
    gfx::Rect textRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const override;
    // The placeholder as drawn: its colour, the field's font, the baseline offset above.
    gfx::AttributedString placeholderForDrawing() const;

  protected:
    // The layer's border colour for the state now (clear, showing no border, when none is found).
    void updateBorderColor();

  private:
    using ColorTable = std::map<unsigned, gfx::Color>;
    static std::optional<gfx::Color> lookup(const ColorTable& table, ui::ControlState state);

    gfx::Color placeholderTextColor_ = gfx::Color::black();
    ui::ControlState customState_ = ui::ControlState::Normal;
    // The decoding defaults, also for a field made in code.
    ColorTable borderColors_{{0u, gfx::Color::gray()}};
    ColorTable textColors_{{0u, gfx::Color::black()}};
};
