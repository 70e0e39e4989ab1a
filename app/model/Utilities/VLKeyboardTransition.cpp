/*
 * Reads a keyboard notice's user info into optional fields and turns the curve number into
 * animation option bits.
 */
#include "Utilities/VLKeyboardTransition.h"

#include <cmath>
#include <cstdint>

#include "foundation/NotificationCenter.h"
#include "ui/Keyboard.h"

VLKeyboardTransition VLKeyboardTransition::read(const fnd::Notification& notification) {
    const auto& info = notification.userInfo;
    VLKeyboardTransition move;
    if (info.empty()) return move;
    move.beginFrame = ui::rectFromValue(info[ui::kKeyboardFrameBeginUserInfoKey]);
    move.endFrame = ui::rectFromValue(info[ui::kKeyboardFrameEndUserInfoKey]);
    const auto& duration = info[ui::kKeyboardAnimationDurationUserInfoKey];
    if (duration.isNumber()) move.duration = duration.doubleValue();
    const auto& curve = info[ui::kKeyboardAnimationCurveUserInfoKey];
    if (curve.isNumber()) {
        const double raw = curve.doubleValue();
        // These tests come before the cast because converting NaN or -1.0 to unsigned is
        // undefined; 7.5 fails the floor test and leaves the curve unset.
        if (std::isfinite(raw) && raw >= 0 && raw <= 15 && raw == std::floor(raw))
            move.curve = static_cast<unsigned>(raw);
    }
    return move;
}

ui::AnimationOptions VLKeyboardTransition::curveOptions() const {
    if (!curve) return ui::AnimationOptions::None;
    // Curve 7 becomes 7 << 16 = 458752.
    return static_cast<ui::AnimationOptions>(static_cast<std::uint32_t>(*curve) << 16);
}
