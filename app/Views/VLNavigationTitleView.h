#pragma once
// The title view of the content screens' navigation bars: a title label filling the view. The themes
// set the label's font and colour and clear the view's background.

#include <memory>

#include "ui/View.h"

namespace ui {
class Label;
}

class VLNavigationTitleView : public ui::View {
  public:
    std::string className() const override { return "VLNavigationTitleView"; }

    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

  private:
    void setup();

    std::shared_ptr<ui::Label> titleLabel_;
};
