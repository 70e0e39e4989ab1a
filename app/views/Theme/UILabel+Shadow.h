#pragma once
// The standard text shadows of labels. They are set on the label's layer, so the shadow follows the
// glyphs rather than the label's box.
//
//   Shadow::setDefaultShadow(*titleLabel);
//   Shadow::setDefaultShadowForTextColor(*captionLabel, captionLabel->textColor());

#include "graphics/Color.h"
#include "graphics/Geometry.h"

namespace ui {
class Label;
}

namespace Shadow {

// Black at `opacity` as the shadow colour's alpha and as the layer's shadow opacity (the visible
// strength is their product), the radius and offset, and the layer rasterised at the screen's scale.
void setShadowWithColorOpacity(ui::Label& label, double opacity, double radius, gfx::Size offset);
// Opacity 0.7, radius 1, offset (0, 1).
void setDefaultShadow(ui::Label& label);
// Light text (white level above 0.5) gets a black shadow at 0.7, dark text a light-grey one at 0.3;
// radius 1, offset (0, 1); not rasterised. An RGB colour's white level is its luminance.
void setDefaultShadowForTextColor(ui::Label& label, const gfx::Color& textColor);

}  // namespace Shadow
