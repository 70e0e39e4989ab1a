#pragma once
// The values that view and layer animations carry: a number, a point, a size, a rectangle, an affine
// transform or a colour; `std::monostate` stands for "no value" (a view without a background colour).
//
//   ui::AnimatableValue from = 500.0, to = 28.0;
//   double r = std::get<double>(ui::interpolate(from, to, 0.5));  // 264

#include <optional>
#include <string>
#include <variant>

#include "graphics/Color.h"
#include "graphics/Geometry.h"

namespace ui {

using AnimatableValue =
    std::variant<std::monostate, double, gfx::Point, gfx::Size, gfx::Rect, gfx::AffineTransform, gfx::Color>;

// Component-wise linear interpolation at progress t (not clamped, so springs may overshoot). Values of
// different kinds switch from `from` to `to` at t = 1; "no value" and a colour interpolate through
// clear.
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);

// A readable form for descriptions and logs: "0.5", "{1, 2}", "{{0, 0}, {10, 10}}", "#FF0000", "nil".
std::string toString(const AnimatableValue& value);

// Typed reading: the number held, else `fallback`.
double doubleValue(const AnimatableValue& value, double fallback = 0);

AnimatableValue toAnimatable(const std::optional<gfx::Color>& color);
std::optional<gfx::Color> colorValue(const AnimatableValue& value);

}  // namespace ui
