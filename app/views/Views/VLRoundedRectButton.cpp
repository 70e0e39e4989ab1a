/*
 * Styles a filled button in both init paths and repaints it on every setEnabled call, because the
 * background is a single colour of the view, unlike the title colour, which is set per control
 * state.
 */
#include "Views/VLRoundedRectButton.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "ui/Layer.h"

void VLRoundedRectButton::initWithFrame(const gfx::Rect& frame) {
    ui::Button::initWithFrame(frame);
    setup();
}

void VLRoundedRectButton::initWithCoder() {
    ui::Button::initWithCoder();
    setup();
}

void VLRoundedRectButton::setup() {
    setBackgroundColor(LumenoTheme::defaultTintColor());
    setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
    layer()->setCornerRadius(3);
}

void VLRoundedRectButton::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    setBackgroundColor(enabled ? LumenoTheme::defaultTintColor() : LumenoTheme::disabledButtonColor());
}
