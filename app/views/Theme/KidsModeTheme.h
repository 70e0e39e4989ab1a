#pragma once
// The Family theme: pale blue-grey backgrounds, black text, blue bars and the blue tint. Used while
// the Family profile is active. Stateless; one shared instance.

#include <memory>

#include "Theme/Theme.h"

class KidsModeTheme : public Theme {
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
    // The Family logo ("logo_geo_ipad_family" / "logo_geo_iphone_family") as a faint dark silhouette.
    void applyToPlaceholderImageView(ui::ImageView& imageView) const override;
    void applyToCell(ui::TableViewCell& cell) const override;
    void applyToNavigationTitleView(ThemeableTitleView& titleView,
                                    ThemeNavigationBarType type) const override;
    // Family bars are never translucent.
    bool hasTranslucentBarForType(ThemeNavigationBarType type) const override;
    gfx::Color colorForExpandedIndicator() const override;
    gfx::Color colorForAssestBackground() const override;
};
