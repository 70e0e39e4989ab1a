#pragma once
// The search bar's field: a magnifier on the left, its own clear button on the right (hidden until
// the search bar shows it), and the highlighted border while it has the focus.

#include <memory>

#include "Views/ThemeableTextField.h"

namespace ui {
class Button;
}

class SearchThemeableTextField : public ThemeableTextField {
  public:
    std::string className() const override { return "SearchThemeableTextField"; }

    void initWithCoder() override;
    virtual void setup();

    gfx::Rect leftViewRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect rightViewRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect textRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const override;
    // The placeholder's line level with the magnifier, in the middle of the field however tall the
    // bar makes it (the tablet's navigation bar gives it the bar's height).
    gfx::Rect placeholderRectForBounds(const gfx::Rect& bounds) const override;

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Empties the text (validating it), tells text-change observers as a typed change would, hides the
    // clear button and takes the caret.
    virtual void clearButtonPressed(const std::shared_ptr<ui::Button>& sender);
};
