#pragma once
// The dark vertical background gradient of the main menu, from RGB 18/20/24 at the top to 36/41/48,
// drawn from y = 0 to the maximum y of the view's frame (in its superview), the end colour extended
// past it. Placed lower than the origin, the view therefore ends short of the bottom colour.

#include "ui/View.h"

class VLGradientView : public ui::View {
  public:
    std::string className() const override { return "VLGradientView"; }
    void drawRect(const gfx::Rect& rect) override;
};
