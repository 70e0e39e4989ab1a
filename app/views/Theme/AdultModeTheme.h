#pragma once
// The default theme: near-black greys, white text and the blue tint. Used while the adult profile is
// active and before a profile is chosen. Stateless; one shared instance.

#include <memory>

#include "Theme/Theme.h"

class AdultModeTheme : public Theme {
  public:
    static std::shared_ptr<Theme> singleton();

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
    // The tenant's logo as a faint white silhouette.
    void applyToPlaceholderImageView(ui::ImageView& imageView) const override;
    void applyToCell(ui::TableViewCell& cell) const override;
    void applyToNavigationTitleView(ThemeableTitleView& titleView,
                                    ThemeNavigationBarType type) const override;
    // Only the default bar is translucent.
    bool hasTranslucentBarForType(ThemeNavigationBarType type) const override;
    gfx::Color colorForExpandedIndicator() const override;
    gfx::Color colorForAssestBackground() const override;
};
