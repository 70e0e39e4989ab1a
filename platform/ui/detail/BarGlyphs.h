#pragma once
// Internal: the icon system items of bars (share, refresh, search, add...) as the platform draws them,
// line glyphs in the bar's tint, and how a bar item's colour follows its state. The toolbar's and the
// navigation bar's buttons draw them; a button is as wide as its glyph and a padding on each side.
//
//   if (auto size = ui::detail::barGlyphSize(ui::BarButtonSystemItem::Action)) {
//       const gfx::Rect box{x, y, size->width, size->height};
//       ui::detail::drawBarGlyph(*context, ui::BarButtonSystemItem::Action, box, tint);
//   }

#include <optional>

#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/BarButtonItem.h"

namespace gfx {
class DrawingContext;
}

namespace ui::detail {

// Left and right of a glyph inside its button.
inline constexpr double kBarGlyphPadding = 8;

// The size of the item's glyph in points; nothing for the items shown as a word or a space.
std::optional<gfx::Size> barGlyphSize(BarButtonSystemItem item);

// The glyph shown for a bar item: its system item's, unless a title or an image of its own replaces it.
std::optional<BarButtonSystemItem> glyphOf(const BarButtonItem& item);

// Draws the item's glyph centred in `box` in `color` (nothing for an item without one).
void drawBarGlyph(gfx::DrawingContext& context, BarButtonSystemItem item, const gfx::Rect& box,
                  const gfx::Color& color);

// What a bar item draws in: its tint, faded while it is disabled and while a finger holds it down.
gfx::Color barItemColor(const gfx::Color& tint, bool enabled, bool highlighted);

}  // namespace ui::detail
