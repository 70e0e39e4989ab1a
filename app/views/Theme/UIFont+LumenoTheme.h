#pragma once
// The application's four type faces, by point size.
//
//   titleLabel->setFont(LumenoTheme::mediumFontWithSize(17));

#include "graphics/Font.h"

namespace LumenoTheme {

gfx::Font lightFontWithSize(double size);    // "HelveticaNeue-Light"
gfx::Font mediumFontWithSize(double size);   // "HelveticaNeue-Medium"
gfx::Font regularFontWithSize(double size);  // "HelveticaNeue"
gfx::Font thinFontWithSize(double size);     // "HelveticaNeue-Thin"

}  // namespace LumenoTheme
