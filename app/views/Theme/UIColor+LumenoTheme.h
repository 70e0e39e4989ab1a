#pragma once
// The application's palette. Each operation answers a new colour, so callers may change theirs freely.
//
//   label->setTextColor(LumenoTheme::grayTextColor());
//   button->setTintColor(LumenoTheme::defaultTintColor());

#include "graphics/Color.h"

namespace LumenoTheme {

gfx::Color dezodiBlueColor();
gfx::Color defaultTintColor();  // the same colour as dezodiBlueColor
gfx::Color defaultBackgroundColor();
gfx::Color obsidianColor();
gfx::Color slabColor();
gfx::Color grayTextColor();
gfx::Color disabledButtonColor();
gfx::Color tableCellSeparatorColor();
gfx::Color lightTableCellSeparatorColor();
gfx::Color progressBarBackgroundColor();
gfx::Color progressBarLoadColor();
gfx::Color borderColor();
gfx::Color tableCellHighlightColor();
gfx::Color innerColor();
gfx::Color outerColor();
gfx::Color episodeProgressBarBackgroundColor();
gfx::Color blurTintColor();
gfx::Color dividerViewColor();
gfx::Color deleteLabelColor();

}  // namespace LumenoTheme
