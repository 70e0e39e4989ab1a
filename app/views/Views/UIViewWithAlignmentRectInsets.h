#pragma once
// A plain view whose alignment insets are set from outside (the drawer menu and the popover list
// line their content up by them).

#include "ui/View.h"

class UIViewWithAlignmentRectInsets : public ui::View {
  public:
    std::string className() const override { return "UIViewWithAlignmentRectInsets"; }
    gfx::EdgeInsets alignmentRectInsets() const override { return insets_; }
    void setAlignmentRectInsets(const gfx::EdgeInsets& insets);

  private:
    gfx::EdgeInsets insets_;
};
