#pragma once
// A theme made of a palette: every apply operation and colour query written once, reading the values
// that make one theme differ from the other from its ThemePalette. AdultModeTheme and KidsModeTheme
// are each a PaletteTheme over their own palette.
//
//   class NightTheme : public PaletteTheme {
//     public:
//       NightTheme() : PaletteTheme(nightPalette()) {}
//   };
//
// What both themes share (the tint of links and primary buttons, the secondary and on-image text
// colours, the cells, the bordered panels, the corner radii and the faces) is written here, not in the
// palette. Stateless besides its constant palette; main thread only, like every view.

#include <memory>
#include <optional>

#include "Theme/Theme.h"

namespace gfx {
class Image;
}

struct ThemePalette {
    // Screens and modal bars (ThemeViewType::Default), and the colour behind artwork (Asset).
    gfx::Color background;
    gfx::Color assetBackground;
    gfx::Color emptyProgressBar;
    gfx::Color expandedIndicator;
    ui::BlurEffectStyle blurEffectStyle = ui::BlurEffectStyle::Dark;
    // ThemeTextColor::Primary and every value without a role of its own.
    gfx::Color primaryText;

    // A PIN digit box and its digit and dot.
    gfx::Color pinBox;
    gfx::Color pinDigit;

    // Form fields: text and placeholder, the normal border, and the errored border where the theme
    // marks one (nothing: the field keeps what it had).
    gfx::Color formText;
    gfx::Color formPlaceholder;
    gfx::Color formBorder;
    std::optional<gfx::Color> formErroredBorder;

    // Search fields (white text in every theme): placeholder, normal border on a phone and on a tablet,
    // the highlighted border where the theme marks one, the caret and the right view's tint.
    gfx::Color searchPlaceholder;
    gfx::Color searchBorder;
    gfx::Color searchBorderOnPad;
    std::optional<gfx::Color> searchHighlightedBorder;
    gfx::Color searchCaret;
    gfx::Color searchAccessoryTint;

    // The secondary button's title and flat fill.
    gfx::Color secondaryButtonTitle;
    gfx::Color secondaryButtonFill;

    // Navigation bars: whether the default bar is see-through (a modal bar never is), the default
    // bar's tint, the titles of each kind (bar titles and title views alike) and the bar titles' size.
    bool translucentDefaultBar = false;
    gfx::Color defaultBarTint;
    gfx::Color defaultBarTitle;
    gfx::Color modalBarTitle;
    double barTitleFontSize = 18;

    // The placeholder for artwork not loaded yet: the theme's logo, drawn as a template in this tint.
    std::shared_ptr<gfx::Image> (*placeholderLogo)() = nullptr;
    gfx::Color placeholderTint;
};

class PaletteTheme : public Theme {
  public:
    explicit PaletteTheme(ThemePalette palette) : palette_(std::move(palette)) {}

    const ThemePalette& palette() const { return palette_; }

    void applyToView(ui::View& view, ThemeViewType type) const override;
    void applyToLabel(ui::Label& label, ThemeTextColor color, ThemeFontWeight weight, double fontSize,
                      bool shadow) const override;
    void applyToThemeableTextField(ThemeableField& field, ThemeTextFieldType type) const override;
    void applyToButton(ui::Button& button, ThemeButtonType type) const override;
    void applyToNavigationBar(ui::NavigationBar& bar, ThemeNavigationBarType type) const override;
    gfx::Color colorForThemeTextColor(ThemeTextColor color) const override;
    gfx::Color defaultBackgroundColor() const override;
    ui::BlurEffectStyle defaultBlurEffectStyle() const override;
    gfx::Color colorForEmptyProgressBar() const override;
    void applyToPlaceholderImageView(ui::ImageView& imageView) const override;
    void applyToCell(ui::TableViewCell& cell) const override;
    void applyToNavigationTitleView(ThemeableTitleView& titleView,
                                    ThemeNavigationBarType type) const override;
    bool hasTranslucentBarForType(ThemeNavigationBarType type) const override;
    gfx::Color colorForExpandedIndicator() const override;
    gfx::Color colorForAssestBackground() const override;

  private:
    const ThemePalette palette_;
};
