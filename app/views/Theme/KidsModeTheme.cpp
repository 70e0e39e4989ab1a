/*
 * Builds the light ThemePalette and hands it to the PaletteTheme constructor; nothing else sets
 * this theme apart. The logo travels in the palette as a pointer to familyLogo, which PaletteTheme
 * calls when it fills a placeholder.
 */
#include "Theme/KidsModeTheme.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIColor+vantorlumeno.h"
#include "Utilities/VLAppEnvironment.h"
#include "graphics/Image.h"
#include "ui/TextField.h"

namespace {

using gfx::Color;

// Runs on each placeholder application, so the device check is made then and not when the palette
// is built.
gfx::ImagePtr familyLogo() {
    return gfx::Image::named(isPad() ? "logo_geo_ipad_family" : "logo_geo_iphone_family");
}

ThemePalette familyPalette() {
    const Color background = VantorLumeno::kidsModeDefaultBackgroundColor();
    const Color assetBackground = Color::fromRGB255(217, 226, 230);
    const Color tint = LumenoTheme::dezodiBlueColor();
    ThemePalette p;
    p.background = background;
    p.assetBackground = p.emptyProgressBar = assetBackground;
    p.expandedIndicator = LumenoTheme::grayTextColor();
    p.blurEffectStyle = ui::BlurEffectStyle::Light;
    p.primaryText = Color::black();
    // Transparent boxes with blue digits on the light screens.
    p.pinBox = Color::clear();
    p.pinDigit = tint;
    p.formText = Color::black();
    // A hint, not something typed: the platform's placeholder grey, never the text's black.
    p.formPlaceholder = ui::TextField::defaultPlaceholderColor();
    p.formBorder = tint;
    p.formErroredBorder = Color::red();
    // The search bar sits on the blue bar: white throughout, no state colours.
    p.searchPlaceholder = Color::fromWhite(1, 0.5);
    // searchHighlightedBorder stays empty, so the applier sets no highlighted border; phone and
    // tablet share one normal border.
    p.searchBorder = p.searchBorderOnPad = p.searchCaret = p.searchAccessoryTint = Color::white();
    p.secondaryButtonTitle = Color::black();
    // The same colour as a Default view's background, so there the button shows as its title
    // alone.
    p.secondaryButtonFill = background;
    p.translucentDefaultBar = false;
    p.defaultBarTint = tint;
    p.defaultBarTitle = Color::white();
    // A modal bar is filled with the pale background, where the default bar's white title would
    // hardly show.
    p.modalBarTitle = tint;
    p.barTitleFontSize = 17;
    p.placeholderLogo = &familyLogo;
    p.placeholderTint = Color::fromWhite(0, 0.1);
    return p;
}

}  // namespace

KidsModeTheme::KidsModeTheme() : PaletteTheme(familyPalette()) {}

std::shared_ptr<Theme> KidsModeTheme::singleton() {
    static const std::shared_ptr<Theme> instance = std::make_shared<KidsModeTheme>();
    return instance;
}
