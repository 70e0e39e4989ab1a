#pragma once
// Whether the screen may look different: a counter that view and layer changes move, read by whoever
// shows the tree on a display, so that it draws only after something changed.
//
//   std::uint64_t drawn = ui::screenChangeCount();
//   ... run the loop ...
//   if (ui::screenChangeCount() != drawn) redraw();   // then remember the new count
//
// Setters of what is drawn (geometry, appearance, the tree, layer properties and contents, display
// and layout requests) count a change. Drawing that follows the clock (a view or layer animation in
// progress, an animating image view) counts one each time it is drawn, so the next frame comes too
// while it runs and stops when it ends.
//
// Main thread only, as the views are; the counter itself may be read from anywhere.

#include <cstdint>

namespace ui {

void setScreenNeedsUpdate();
std::uint64_t screenChangeCount();

}  // namespace ui
