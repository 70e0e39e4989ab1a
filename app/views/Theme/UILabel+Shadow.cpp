/*
 * Sets text shadows by writing to the label's layer. setDefaultShadow is setShadowWithColorOpacity
 * with fixed values, while setDefaultShadowForTextColor writes the layer directly. The latter
 * leaves rasterisation as it finds it, so a label that had the former keeps it on.
 */
#include "Theme/UILabel+Shadow.h"

#include "foundation/Device.h"
#include "ui/Label.h"
#include "ui/Layer.h"

namespace Shadow {

void setShadowWithColorOpacity(ui::Label& label, double opacity, double radius, gfx::Size offset) {
    auto& layer = *label.layer();
    // The opacity counts twice: 0.7 gives a visible strength of 0.7 * 0.7 = 0.49.
    layer.setShadowColor(gfx::Color::black().withAlpha(opacity));
    layer.setShadowOpacity(opacity);
    layer.setShadowRadius(radius);
    layer.setShadowOffset(offset);
    layer.setShouldRasterize(true);
    // At a layer's default scale of 1, rasterised text would look blurred on a 2x or 3x screen.
    layer.setRasterizationScale(fnd::Device::current().mainScreenScale());
}

void setDefaultShadow(ui::Label& label) {
    setShadowWithColorOpacity(label, 0.7, 1, {0, 1});
}

void setDefaultShadowForTextColor(ui::Label& label, const gfx::Color& textColor) {
    auto& layer = *label.layer();
    // The comparison is strict, so a level of exactly 0.5 counts as dark text.
    if (textColor.whiteLevel() > 0.5) {
        layer.setShadowColor(gfx::Color::black());
        layer.setShadowOpacity(0.7);
    } else {
        layer.setShadowColor(gfx::Color::lightGray());
        layer.setShadowOpacity(0.3);
    }
    layer.setShadowRadius(1);
    layer.setShadowOffset({0, 1});
}

}  // namespace Shadow
