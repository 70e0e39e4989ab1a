#pragma once
// The forgot-password screen's views, built in code: a background and, in a scroll view over it, the
// centred directions, the e-mail field and the reset button, 20 points in from each side and
// following the width. The screen's nib wires the outlets to the screen; the building stays here.
//
//   VLForgotPasswordViewOutlets outlets;
//   auto root = VLForgotPasswordView::build(outlets, {375, 266});
//
// Main thread only, like every view.

#include <memory>

#include "graphics/Geometry.h"

namespace ui {
class Button;
class Label;
class ScrollView;
class TapGestureRecognizer;
class View;
}  // namespace ui
class ThemeableTextField;

struct VLForgotPasswordViewOutlets {
    std::shared_ptr<ui::View> backgroundView;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::Label> directionsLabel;
    std::shared_ptr<ThemeableTextField> emailField;
    std::shared_ptr<ui::Button> resetButton;
    // Disabled: enabled when editing begins.
    std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer;
};

namespace VLForgotPasswordView {
// The root of the given size with every outlet made and placed. Nothing is awake yet.
std::shared_ptr<ui::View> build(VLForgotPasswordViewOutlets& o, gfx::Size size);
}  // namespace VLForgotPasswordView
