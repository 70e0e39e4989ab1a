#pragma once
// Thin borders on a view's own layer (setting them again replaces them; nothing is added), and outer
// borders drawn just outside a view's bounds on a layer of their own, so they cover none of its content.
//
//   Borders::addBorderWithColor(*panel, gfx::Color::fromWhite(1, 0.1));
//   ring_ = OuterBorder::setOuterBorder(*tile, 2, 4, tint);   // the caller keeps the layer
//   OuterBorder::updateFrameForOuterLayer(*tile, *ring_);     // after the tile's bounds change

#include <memory>

#include "graphics/Color.h"

namespace ui {
class Layer;
class View;
}  // namespace ui

namespace Borders {

// Border 2 points wide in the colour, corner radius 2.
void addBorderWithColor(ui::View& view, const gfx::Color& color);
// addBorderWithColor with white at alpha 0.1.
void addBorder(ui::View& view);

}  // namespace Borders

namespace OuterBorder {

// A new clear layer framed at the view's bounds grown by `width` on every side, with that border
// width, the corner radius and the colour, added to the view's layer and returned.
std::shared_ptr<ui::Layer> setOuterBorder(ui::View& view, double width, double cornerRadius,
                                          const gfx::Color& color);
// Frames the layer again from the view's bounds and the layer's own border width.
void updateFrameForOuterLayer(const ui::View& view, ui::Layer& layer);

}  // namespace OuterBorder
