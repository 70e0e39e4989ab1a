/*
 * Draws borders either on a view's own layer or on an extra sublayer around it. outerFrame gives
 * the sublayer's geometry both at creation and on refitting. The sublayer does not follow the view
 * by itself, so updateFrameForOuterLayer must run after a resize.
 */
#include "Theme/UIView+Borders.h"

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

namespace OuterBorder {

namespace {

// In the view's own coordinates: a 100 by 50 view with width 2 gives origin (-2, -2) and size 104
// by 54.
gfx::Rect outerFrame(const ui::View& view, double width) {
    gfx::Rect bounds = view.bounds();
    return {-width, -width, bounds.width() + 2 * width, bounds.height() + 2 * width};
}

}  // namespace

std::shared_ptr<ui::Layer> setOuterBorder(ui::View& view, double width, double cornerRadius,
                                          const gfx::Color& color) {
    auto layer = ui::Layer::create();
    layer->setBackgroundColor(gfx::Color::clear());
    layer->setFrame(outerFrame(view, width));
    layer->setCornerRadius(cornerRadius);
    // A layer draws its border inward from its edge, so this border fills exactly the margin that
    // outerFrame added.
    layer->setBorderWidth(width);
    layer->setBorderColor(color);
    // Each call adds another sublayer; a previous one stays until the caller removes it.
    view.layer()->addSublayer(layer);
    return layer;
}

void updateFrameForOuterLayer(const ui::View& view, ui::Layer& layer) {
    layer.setFrame(outerFrame(view, layer.borderWidth()));
}

}  // namespace OuterBorder
