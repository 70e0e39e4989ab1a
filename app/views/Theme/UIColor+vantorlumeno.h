#pragma once
// Colours of the Family profile wanted without a theme object at hand.

#include "graphics/Color.h"

namespace VantorLumeno {

// The Family background, RGB 245/249/251.
gfx::Color kidsModeDefaultBackgroundColor();

}  // namespace VantorLumeno
