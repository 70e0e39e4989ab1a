/*
 * Builds the palette's fixed colours from 0-255 components, from 0-1 components, or from a white
 * level with an alpha. The functions hold no state and can be called in any order.
 * defaultTintColor goes through dezodiBlueColor, so a change to that blue changes the tint too.
 */
#include "Theme/UIColor+LumenoTheme.h"

namespace LumenoTheme {

using gfx::Color;

Color dezodiBlueColor() {
    return Color::fromRGB255(66, 146, 188);
}
Color defaultTintColor() {
    return dezodiBlueColor();
}
Color defaultBackgroundColor() {
    return Color::fromRGB255(22, 22, 22);
}
Color obsidianColor() {
    return Color::fromRGB255(36, 41, 48);
}
Color slabColor() {
    return Color::fromRGB255(200, 200, 200);
}
Color grayTextColor() {
    return Color::fromRGB255(132, 132, 132);
}
Color disabledButtonColor() {
    // Components here are fractions of 1: 0.78 is about 199 of 255, close to slabColor's 200 but
    // not equal to it.
    return Color::fromRGBA(0.78, 0.78, 0.78);
}
Color tableCellSeparatorColor() {
    return Color::fromRGBA(0.22, 0.22, 0.22);
}
Color lightTableCellSeparatorColor() {
    return Color::fromRGB255(222, 222, 222);
}
Color progressBarBackgroundColor() {
    return Color::fromRGBA(0.28, 0.28, 0.28);
}
Color progressBarLoadColor() {
    return Color::fromRGBA(0.55, 0.55, 0.55);
}
Color borderColor() {
    // Mostly transparent white, so the result depends on what lies beneath.
    return Color::fromWhite(1.0, 0.15);
}
Color tableCellHighlightColor() {
    return Color::fromRGB255(29, 44, 52);
}
Color innerColor() {
    return Color::fromWhite(0, 0.5);
}
Color outerColor() {
    return Color::fromWhite(0, 0);
}
Color episodeProgressBarBackgroundColor() {
    return Color::fromWhite(1.0, 0.3);
}
Color blurTintColor() {
    return Color::fromWhite(0, 0.7);
}
Color dividerViewColor() {
    return Color::fromWhite(1.0, 0.2);
}
Color deleteLabelColor() {
    return Color::fromRGBA(0.98, 0.259, 0.251);
}

}  // namespace LumenoTheme
