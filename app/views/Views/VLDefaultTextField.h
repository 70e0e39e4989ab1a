#pragma once
// The sign-in form's field: white text on the dark background, a white border that turns to the tint
// while editing, and a grey placeholder. It never shows red text; the form shows validity through its
// buttons.

#include "Views/MTValidatedTextField.h"

class VLDefaultTextField : public MTValidatedTextField {
  public:
    std::string className() const override { return "VLDefaultTextField"; }

    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;
    void layoutSubviews() override;
    void setIsValid(bool valid) override;

    void drawPlaceholderInRect(const gfx::Rect& rect) override;
    gfx::Rect textRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const override;

    // The placeholder as drawn: slab grey, the field's font, baseline 4 points down.
    gfx::AttributedString placeholderForDrawing() const;

  private:
    void setup();
};
