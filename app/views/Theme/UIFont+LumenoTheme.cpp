/*
 * Builds the four Helvetica Neue faces by looking fonts up under their PostScript names, in which
 * the regular face carries no suffix.
 */
#include "Theme/UIFont+LumenoTheme.h"

namespace LumenoTheme {

gfx::Font lightFontWithSize(double size) {
    return gfx::Font::named("HelveticaNeue-Light", size);
}
gfx::Font mediumFontWithSize(double size) {
    return gfx::Font::named("HelveticaNeue-Medium", size);
}
gfx::Font regularFontWithSize(double size) {
    return gfx::Font::named("HelveticaNeue", size);
}
gfx::Font thinFontWithSize(double size) {
    return gfx::Font::named("HelveticaNeue-Thin", size);
}

}  // namespace LumenoTheme
