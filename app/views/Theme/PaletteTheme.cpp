/*
 * Turns the values of one constant ThemePalette into settings on views, labels, fields, buttons,
 * bars and cells. The apply methods write straight to the object they are given and keep no record
 * of it, so a later change of theme reaches an object only when it is applied again. Colours come
 * either from the palette, where themes differ, or from fixed LumenoTheme values, where they
 * agree. Some methods go through the virtual queries, such as colorForThemeTextColor and
 * hasTranslucentBarForType, so a subclass overriding a query also changes what is applied.
 */
#include "Theme/PaletteTheme.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIImage+vantorlumeno.h"
#include "Theme/UILabel+Shadow.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/VLAppEnvironment.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"

namespace {

using gfx::Color;

// Fonts in this file are all made here, so the face for a weight is decided in one place,
// Theme::fontNameForThemeFontWeight.
gfx::Font themeFont(ThemeFontWeight weight, double size) {
    return gfx::Font::named(Theme::fontNameForThemeFontWeight(weight), size);
}

// The bordered panels' outline, alike in every theme.
Color faintWhite() {
    return Color::fromWhite(1, 0.1);
}

}  // namespace

// Types without a case of their own get the screen background, so a newly added type falls there
// until it is given one.
void PaletteTheme::applyToView(ui::View& view, ThemeViewType type) const {
    switch (type) {
        case ThemeViewType::PINDigit:
            view.setBackgroundColor(palette_.pinBox);
            // The digit and dot labels belong to a separate interface. A view that does not
            // implement it still gets the box colour and nothing more.
            if (auto* digitView = dynamic_cast<ThemeablePINDigit*>(&view)) {
                digitView->digitLabel()->setTextColor(palette_.pinDigit);
                digitView->dotLabel()->setTextColor(palette_.pinDigit);
            }
            return;
        case ThemeViewType::Asset:
            view.setBackgroundColor(palette_.assetBackground);
            return;
        case ThemeViewType::Bordered:
            view.setBackgroundColor(Color::clear());
            Borders::addBorderWithColor(view, faintWhite());
            return;
        default:
            view.setBackgroundColor(palette_.background);
            return;
    }
}

void PaletteTheme::applyToLabel(ui::Label& label, ThemeTextColor color, ThemeFontWeight weight,
                                double fontSize, bool shadow) const {
    label.setFont(themeFont(weight, fontSize));
    // Asked of this object, so that a theme answering the question otherwise colours its labels too.
    label.setTextColor(colorForThemeTextColor(color));
    // The shadow is derived from the label's text colour, so this must come after setTextColor.
    // When shadow is false nothing is called, and a shadow set earlier is left as it was.
    if (shadow) Shadow::setDefaultShadowForTextColor(label, label.textColor());
}

// Form is handled first and returns; any other type is styled as a search field. Only the search
// branch sets the caret tint and the right view's tint.
void PaletteTheme::applyToThemeableTextField(ThemeableField& field, ThemeTextFieldType type) const {
    using S = ui::ControlState;
    ui::TextField& text = field.textField();
    // The order is the field's: font, text, placeholder, background, borders, layer, tints.
    if (type == ThemeTextFieldType::Form) {
        text.setFont(themeFont(ThemeFontWeight::Regular, 14));
        field.setTextColor(palette_.formText, S::Normal);
        field.setPlaceholderTextColor(palette_.formPlaceholder);
        text.setBackgroundColor(Color::clear());
        field.setBorderColor(palette_.formBorder, S::Normal);
        // Without a value the call is skipped, not made with some default colour. KidsModeTheme
        // sets red here, AdultModeTheme sets nothing.
        if (palette_.formErroredBorder)
            field.setBorderColor(*palette_.formErroredBorder, ControlStateErrored);
        text.layer()->setBorderWidth(1);
        text.layer()->setCornerRadius(3);
        return;
    }
    text.setFont(themeFont(ThemeFontWeight::Light, 14));
    field.setTextColor(Color::white(), S::Normal);
    field.setPlaceholderTextColor(palette_.searchPlaceholder);
    text.setBackgroundColor(Color::clear());
    // With AdultModeTheme this gives the slab grey on a tablet and white on a phone; with
    // KidsModeTheme both are white.
    field.setBorderColor(isPad() ? palette_.searchBorderOnPad : palette_.searchBorder, S::Normal);
    if (palette_.searchHighlightedBorder)
        field.setBorderColor(*palette_.searchHighlightedBorder, S::Highlighted);
    text.layer()->setBorderWidth(1);
    text.layer()->setCornerRadius(3);
    text.setTintColor(palette_.searchCaret);
    // A field may have no right view, in which case there is nothing to tint.
    if (auto right = text.rightView()) right->setTintColor(palette_.searchAccessoryTint);
}

// Each case sets only part of the look. Secondary, for example, leaves the font and corner radius
// alone, so the button keeps what it had; a type not named here is drawn as the primary button.
void PaletteTheme::applyToButton(ui::Button& button, ThemeButtonType type) const {
    using S = ui::ControlState;
    switch (type) {
        case ThemeButtonType::Link:
            button.setBackgroundColor(Color::clear());
            button.titleLabel()->setFont(themeFont(ThemeFontWeight::Regular, 14));
            button.setTitleColor(LumenoTheme::dezodiBlueColor(), S::Normal);
            return;
        case ThemeButtonType::Secondary:
            button.setTitleColor(palette_.secondaryButtonTitle, S::Normal);
            // The fill is set as an image because a background image can differ by control state,
            // while the plain background colour cannot.
            button.setBackgroundImage(VantorLumeno::imageWithColor(palette_.secondaryButtonFill), S::Normal);
            return;
        default:
            button.titleLabel()->setFont(themeFont(ThemeFontWeight::Regular, 14));
            button.setTitleColor(Color::white(), S::Normal);
            button.setTitleColor(Color::white(), S::Disabled);
            button.setBackgroundImage(VantorLumeno::imageWithColor(LumenoTheme::dezodiBlueColor()),
                                      S::Normal);
            button.setBackgroundImage(VantorLumeno::imageWithColor(LumenoTheme::slabColor()), S::Disabled);
            button.layer()->setCornerRadius(3);
            // Without clipping, the square background image would cover the rounded corners set
            // just above.
            button.setClipsToBounds(true);
            return;
    }
}

// Default bars are coloured through the bar tint, all others through a background image in the
// screen's colour. The title colour starts as the default bar's and is replaced in the other
// branch, so one call at the end sets the attributes for both.
void PaletteTheme::applyToNavigationBar(ui::NavigationBar& bar, ThemeNavigationBarType type) const {
    bar.setTranslucent(hasTranslucentBarForType(type));
    Color title = palette_.defaultBarTitle;
    if (type == ThemeNavigationBarType::Default) {
        bar.setBarStyle(ui::BarStyle::Black);
        bar.setBarTintColor(palette_.defaultBarTint);
        bar.setTintColor(Color::white());
    } else {
        // The bar and its bottom hairline in the screen's own colour.
        bar.setBarStyle(ui::BarStyle::Default);
        bar.setBackgroundImage(VantorLumeno::imageWithColor(palette_.background), ui::BarMetrics::Default);
        bar.setShadowImage(VantorLumeno::imageWithColor(palette_.background));
        bar.setTintColor(LumenoTheme::dezodiBlueColor());
        title = palette_.modalBarTitle;
    }
    // The size is the palette's: 18 points in AdultModeTheme, 17 in KidsModeTheme.
    bar.setTitleTextAttributes(
        {{gfx::kForegroundColorAttribute, title},
         {gfx::kFontAttribute, themeFont(ThemeFontWeight::Medium, palette_.barTitleFontSize)}});
}

// Only the fallback reads the palette: Primary gives white in AdultModeTheme and black in
// KidsModeTheme, while the named cases are the same in both.
gfx::Color PaletteTheme::colorForThemeTextColor(ThemeTextColor color) const {
    switch (color) {
        case ThemeTextColor::Secondary:
            return LumenoTheme::grayTextColor();
        case ThemeTextColor::Tint:
            return LumenoTheme::dezodiBlueColor();
        case ThemeTextColor::OnImage:
        case ThemeTextColor::White:
            return Color::white();
        default:
            return palette_.primaryText;
    }
}

gfx::Color PaletteTheme::defaultBackgroundColor() const {
    return palette_.background;
}

ui::BlurEffectStyle PaletteTheme::defaultBlurEffectStyle() const {
    return palette_.blurEffectStyle;
}

gfx::Color PaletteTheme::colorForEmptyProgressBar() const {
    return palette_.emptyProgressBar;
}

void PaletteTheme::applyToPlaceholderImageView(ui::ImageView& imageView) const {
    // The function pointer may be null and the function may return no image. Either way the image
    // view keeps its present image and tint.
    auto logo = palette_.placeholderLogo ? palette_.placeholderLogo() : nullptr;
    if (!logo) return;
    // Template mode uses only the logo's shape and fills it with the tint; otherwise the logo
    // would appear in its own colours.
    imageView.setImage(logo->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    imageView.setTintColor(palette_.placeholderTint);
}

void PaletteTheme::applyToCell(ui::TableViewCell& cell) const {
    // The cell's own background lies behind the content view, so the separator colour shows only
    // where the content view does not cover it.
    cell.setBackgroundColor(LumenoTheme::tableCellSeparatorColor());
    cell.contentView()->setBackgroundColor(LumenoTheme::obsidianColor());
}

void PaletteTheme::applyToNavigationTitleView(ThemeableTitleView& titleView,
                                              ThemeNavigationBarType type) const {
    // Always 18 points, also where the theme's bar titles are smaller.
    titleView.titleLabel()->setFont(themeFont(ThemeFontWeight::Medium, 18));
    // The same two palette titles as in applyToNavigationBar, so a custom title view matches a
    // plain bar title in colour.
    titleView.titleLabel()->setTextColor(type == ThemeNavigationBarType::Default ? palette_.defaultBarTitle
                                                                                 : palette_.modalBarTitle);
    titleView.titleView().setBackgroundColor(Color::clear());
}

bool PaletteTheme::hasTranslucentBarForType(ThemeNavigationBarType type) const {
    // Both conditions are needed: a modal bar is opaque whatever the palette says, and a default
    // bar follows translucentDefaultBar, true in AdultModeTheme and false in KidsModeTheme.
    return type == ThemeNavigationBarType::Default && palette_.translucentDefaultBar;
}

gfx::Color PaletteTheme::colorForExpandedIndicator() const {
    return palette_.expandedIndicator;
}

// The same value applyToView uses for Asset, so code that paints artwork backgrounds itself
// matches themed views.
gfx::Color PaletteTheme::colorForAssestBackground() const {
    return palette_.assetBackground;
}
