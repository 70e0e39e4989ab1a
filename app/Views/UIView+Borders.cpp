/*
 * Writes border width, corner radius and colour straight to the view's layer; the form without a
 * colour delegates, so both share one geometry.
 */
#include "Views/UIView+Borders.h"

#include "ui/Layer.h"
#include "ui/View.h"

namespace Borders {

void addBorderWithColor(ui::View& view, const gfx::Color& color) {
    auto& layer = *view.layer();
    layer.setBorderWidth(2.0);
    layer.setCornerRadius(2.0);
    layer.setBorderColor(color);
}

void addBorder(ui::View& view) {
    addBorderWithColor(view, gfx::Color::fromWhite(1.0, 0.1));
}

}  // namespace Borders
