#pragma once
// Internal: the outline of what a view hierarchy shows, as a person would read it (the driver's dump
// and snapshots).

#include <memory>
#include <string>

#include "graphics/Geometry.h"

namespace ui {
class View;
namespace detail {

// Whether the view is shown: neither it nor an ancestor is hidden or transparent (alpha < 0.01).
bool isShown(const View& view);
// The part of the view's bounds that its window shows (clipped by the window and clipping
// ancestors), in window coordinates; empty when nothing of it shows.
gfx::Rect visibleRectInWindow(const View& view);
// One line per shown view with something to tell (class, identifier, text, state), indented by
// `indent` plus two spaces per level; plain containers are left out and their children move up.
void appendOutline(const View& view, int indent, std::string& out);
// Text in double quotes with quotes, backslashes and line breaks escaped, for descriptions and dumps.
std::string quoted(const std::string& text);
// A line's text for one view: `Button #submit "Submit" disabled`.
std::string outlineLine(const View& view);

}  // namespace detail
}  // namespace ui
