#pragma once
// A self-contained search field with the search bar's artwork: a magnifier on the left, its own
// clear button on the right (always there, transparent: whoever uses the field decides when it
// shows), the platform clear button never shown, the light face at 14 points, and the placeholder in
// the slab colour 5 points below its baseline. No screen uses it.

#include <memory>

#include "ui/TextField.h"

class VLSearchTextField : public ui::TextField {
  public:
    std::string className() const override { return "VLSearchTextField"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    gfx::Rect leftViewRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect rightViewRectForBounds(const gfx::Rect& bounds) const override;
    void drawPlaceholderInRect(const gfx::Rect& rect) override;
    // The placeholder as drawn: the first character's attributes, the slab colour, baseline −5.
    gfx::AttributedString placeholderForDrawing() const;

    // Empties the text, tells text-change observers, makes the clear button transparent and takes the
    // caret.
    void clearButtonPressed(const std::shared_ptr<ui::Button>& sender);

  private:
    void setup();
};
