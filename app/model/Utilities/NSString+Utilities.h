#pragma once
// Shortening a text with "..." so that it fits a width in a font.
//
//   label->setText(Utilities::vantor_truncateToWidth(title, 120, LumenoTheme::lightFontWithSize(14)));

#include <string>
#include <string_view>

#include "graphics/Font.h"

namespace Utilities {

// The text unchanged when it fits; else its longest start that fits together with "..." (three full
// stops), less its last character, followed by "...". Characters are user-perceived ones (a base
// with its combining marks, an emoji sequence), never split. When no character fits, "..." alone, or
// "" when even that is too wide.
std::string vantor_truncateToWidth(std::string_view text, double width, const gfx::Font& font);

}  // namespace Utilities
