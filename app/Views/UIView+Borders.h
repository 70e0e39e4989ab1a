#pragma once
// Thin borders on a view's own layer (setting them again replaces them; nothing is added).
//
//   Borders::addBorderWithColor(*panel, gfx::Color::fromWhite(1, 0.1));

#include "graphics/Color.h"

namespace ui {
class View;
}

namespace Borders {

// Border 2 points wide in the colour, corner radius 2.
void addBorderWithColor(ui::View& view, const gfx::Color& color);
// addBorderWithColor with white at alpha 0.1.
void addBorder(ui::View& view);

}  // namespace Borders
