#pragma once
// One digit box of the PIN entry: a label for the entered digit and a label for the masking dot, both
// present once the view is built (from code or from a nib). The themes colour both labels.

#include <memory>

#include "Theme/Theme.h"
#include "ui/View.h"

namespace ui {
class Label;
}

class PINDigitView : public ui::View, public ThemeablePINDigit {
  public:
    std::string className() const override { return "PINDigitView"; }

    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<ui::Label>& digitLabel() const override { return digitLabel_; }
    const std::shared_ptr<ui::Label>& dotLabel() const override { return dotLabel_; }

  private:
    void setup();

    std::shared_ptr<ui::Label> digitLabel_;
    std::shared_ptr<ui::Label> dotLabel_;
};
