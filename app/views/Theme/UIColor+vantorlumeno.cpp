/*
 * Supplies one fixed, near-white background colour without needing a theme.
 */
#include "Theme/UIColor+vantorlumeno.h"

namespace VantorLumeno {

gfx::Color kidsModeDefaultBackgroundColor() {
    return gfx::Color::fromRGB255(245, 249, 251);
}

}  // namespace VantorLumeno
