/*
 * Builds the dark ThemePalette and hands it to the PaletteTheme constructor, which keeps it as a
 * constant; the base class then does all the applying. Callers get the shared object from
 * singleton(), so the palette is filled in once for that object, on the first call.
 */
#include "Theme/AdultModeTheme.h"

#include "API/VLDiscriminator.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "graphics/Image.h"

namespace {

using gfx::Color;

ThemePalette adultPalette() {
    const Color background = Color::fromRGB255(22, 22, 22);
    const Color faintWhite = Color::fromWhite(1, 0.1);
    ThemePalette p;
    p.background = background;
    p.assetBackground = Color::fromRGB255(42, 42, 42);
    p.emptyProgressBar = faintWhite;
    p.expandedIndicator = Color::lightText();
    p.blurEffectStyle = ui::BlurEffectStyle::Dark;
    p.primaryText = Color::white();
    p.pinBox = Color::fromWhite(1, 0.3);
    p.pinDigit = LumenoTheme::slabColor();
    // formErroredBorder is not set in this palette, so applyToThemeableTextField gives a form
    // field no errored colour here.
    p.formText = p.formBorder = Color::white();
    // A hint, not something typed: grey as on the sign-in form, never the text's white.
    p.formPlaceholder = LumenoTheme::slabColor();
    p.searchPlaceholder = LumenoTheme::slabColor();
    // The tablet's search bar sits on a lighter blur: a grey border reads better there.
    p.searchBorder = Color::white();
    p.searchBorderOnPad = LumenoTheme::slabColor();
    p.searchHighlightedBorder = p.searchCaret = LumenoTheme::dezodiBlueColor();
    p.searchAccessoryTint = Color::gray();
    p.secondaryButtonTitle = Color::white();
    p.secondaryButtonFill = Color::clear();
    p.translucentDefaultBar = true;
    p.defaultBarTint = background;
    p.defaultBarTitle = p.modalBarTitle = Color::white();
    p.barTitleFontSize = 18;
    // Stored as a function, not an image: the logo is asked for again each time a placeholder is
    // applied.
    p.placeholderLogo = &VLDiscriminator::logoImageForCurrentTenant;
    p.placeholderTint = faintWhite;
    return p;
}

}  // namespace

AdultModeTheme::AdultModeTheme() : PaletteTheme(adultPalette()) {}

std::shared_ptr<Theme> AdultModeTheme::singleton() {
    // The function-local static is initialised once, even if first calls overlap.
    static const std::shared_ptr<Theme> instance = std::make_shared<AdultModeTheme>();
    return instance;
}
