#pragma once
// What a keyboard notice says about the keyboard's move, read once and typed: its frames, the
// duration and the curve. Each value is there only when the notice carries it in the form the
// keyboard sends (a rectangle, a number, a whole curve number 0-15), so a screen decides in one place
// what it does without one.
//
//   const auto move = VLKeyboardTransition::read(notification);
//   const double height = move.beginFrame ? move.beginFrame->size.height : 0;
//   ui::View::animate(move.durationOr(0.25), 0, move.curveOptions(), ...);
//
// It lives with the utilities because views, screens and the shell all read keyboard notices.

#include <optional>

#include "graphics/Geometry.h"
#include "ui/Animation.h"

namespace fnd {
struct Notification;
}  // namespace fnd

struct VLKeyboardTransition {
    std::optional<gfx::Rect> beginFrame;
    std::optional<gfx::Rect> endFrame;
    std::optional<double> duration;
    // The keyboard's raw curve number.
    std::optional<unsigned> curve;

    static VLKeyboardTransition read(const fnd::Notification& notification);

    double durationOr(double fallback) const { return duration.value_or(fallback); }
    // The curve as animation options (bits 16-19); none without a curve.
    ui::AnimationOptions curveOptions() const;
};
