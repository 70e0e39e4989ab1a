#pragma once
// The theme contract: screens style their views by semantic kinds (a text colour role, a button kind,
// a bar kind), and the theme of the active profile supplies the values. Two themes exist, each one
// stateless shared instance: AdultModeTheme (dark, the default) and KidsModeTheme (Family, light),
// each a palette over the one applier, PaletteTheme.
//
//   std::shared_ptr<Theme> theme = Theme::forActiveProfile();
//   theme->applyToLabel(*titleLabel, ThemeTextColor::Primary, ThemeFontWeight::Medium, 16, true);
//   theme->applyToButton(*playButton, ThemeButtonType::Primary);
//
// The kinds travel between screens as plain integers, so every operation accepts any value of the
// enumerations' underlying type and falls back to a named case (see each operation).
// Main thread only, like every view.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Color.h"
#include "ui/VisualEffectView.h"

namespace ui {
class View;
class Label;
class Button;
class NavigationBar;
class ImageView;
class TableViewCell;
class TextField;
enum class ControlState : unsigned;
}  // namespace ui

class ThemeableField;
class ThemeableTitleView;

enum class ThemeFontWeight : std::int64_t { Thin = 0, Light = 1, Regular = 2, Medium = 3, Bold = 4 };
enum class ThemeTextColor : std::int64_t { Primary = 0, Secondary = 1, Tint = 2, OnImage = 3, White = 4 };
enum class ThemeButtonType : std::int64_t { Primary = 0, Link = 1, Secondary = 2 };
enum class ThemeTextFieldType : std::int64_t { Form = 0, Search = 1 };
enum class ThemeNavigationBarType : std::int64_t { Default = 0, Modal = 1 };
enum class ThemeViewType : std::int64_t { Default = 0, PINDigit = 1, Asset = 2, Bordered = 3 };

// Raw-value conversions: nothing for a value outside the enumeration.
std::optional<ThemeFontWeight> ThemeFontWeightFromRawValue(std::int64_t rawValue);
std::optional<ThemeTextColor> ThemeTextColorFromRawValue(std::int64_t rawValue);
std::optional<ThemeButtonType> ThemeButtonTypeFromRawValue(std::int64_t rawValue);
std::optional<ThemeTextFieldType> ThemeTextFieldTypeFromRawValue(std::int64_t rawValue);
std::optional<ThemeNavigationBarType> ThemeNavigationBarTypeFromRawValue(std::int64_t rawValue);
std::optional<ThemeViewType> ThemeViewTypeFromRawValue(std::int64_t rawValue);

class Theme {
  public:
    virtual ~Theme() = default;

    // Background by view type (any other value: Default); PINDigit also colours a PINDigitView's
    // digit and dot labels, Bordered gives the view's own layer a thin light border.
    virtual void applyToView(ui::View& view, ThemeViewType type) const = 0;
    // Font of the weight's face at the size, text colour of the role (asked of this theme), and with
    // `shadow` a shadow that contrasts with that colour. Without `shadow` an existing shadow stays.
    virtual void applyToLabel(ui::Label& label, ThemeTextColor color, ThemeFontWeight weight, double fontSize,
                              bool shadow) const = 0;
    // Any value other than Form styles a search field.
    virtual void applyToThemeableTextField(ThemeableField& field, ThemeTextFieldType type) const = 0;
    // Any value other than Link and Secondary styles a primary button.
    virtual void applyToButton(ui::Button& button, ThemeButtonType type) const = 0;
    // Translucency from hasTranslucentBarForType first; any value other than Default styles a modal bar.
    virtual void applyToNavigationBar(ui::NavigationBar& bar, ThemeNavigationBarType type) const = 0;
    // Any value outside 1-4 answers the primary colour.
    virtual gfx::Color colorForThemeTextColor(ThemeTextColor color) const = 0;
    virtual gfx::Color defaultBackgroundColor() const = 0;
    virtual ui::BlurEffectStyle defaultBlurEffectStyle() const = 0;
    virtual gfx::Color colorForEmptyProgressBar() const = 0;
    // The theme's logo as a faint template image; unchanged when the logo cannot be loaded.
    virtual void applyToPlaceholderImageView(ui::ImageView& imageView) const = 0;
    virtual void applyToCell(ui::TableViewCell& cell) const = 0;
    // The title view must have its title label.
    virtual void applyToNavigationTitleView(ThemeableTitleView& titleView,
                                            ThemeNavigationBarType type) const = 0;
    virtual bool hasTranslucentBarForType(ThemeNavigationBarType type) const = 0;
    virtual gfx::Color colorForExpandedIndicator() const = 0;
    virtual gfx::Color colorForAssestBackground() const = 0;

    // The face of a weight: "HelveticaNeue-Thin", "-Light", "HelveticaNeue", "-Medium", "-Bold";
    // "HelveticaNeue" for a value outside the enumeration.
    static std::string fontNameForThemeFontWeight(ThemeFontWeight weight);
    static void applyClearBackgroundToView(ui::View& view);
    // The Family theme exactly when "inKidsMode" holds YES, else the adult theme (absent, NO, or a
    // value with no Boolean reading).
    static std::shared_ptr<Theme> forActiveProfile();
};

// A PIN digit box as the themes colour it (ThemeViewType::PINDigit): its digit and dot labels. The
// box itself belongs to the Family section; the themes know it by this interface only.
class ThemeablePINDigit {
  public:
    virtual ~ThemeablePINDigit() = default;
    virtual const std::shared_ptr<ui::Label>& digitLabel() const = 0;
    virtual const std::shared_ptr<ui::Label>& dotLabel() const = 0;
};

// A text field as the themes style it: besides what every text field has, a text and a border colour
// per control state and a placeholder colour. The field (ThemeableTextField) is one of the shared
// views, above the themes; the themes know it by this interface only.
// The field's own control state "errored", above the platform's states.
inline constexpr ui::ControlState ControlStateErrored = static_cast<ui::ControlState>(0x10000u);

class ThemeableField {
  public:
    virtual ~ThemeableField() = default;
    virtual ui::TextField& textField() = 0;
    virtual void setPlaceholderTextColor(const gfx::Color& color) = 0;
    virtual void setTextColor(const gfx::Color& color, ui::ControlState state) = 0;
    virtual void setBorderColor(const gfx::Color& color, ui::ControlState state) = 0;
};

// A navigation bar's title view as the themes style it: the view (its background) and its title
// label. The view (VLNavigationTitleView) is one of the shared views; the themes know it by this
// interface only.
class ThemeableTitleView {
  public:
    virtual ~ThemeableTitleView() = default;
    virtual ui::View& titleView() = 0;
    virtual const std::shared_ptr<ui::Label>& titleLabel() const = 0;
};

// Views and cells that restyle all their subviews from a theme.
class Themeable {
  public:
    virtual ~Themeable() = default;
    virtual void apply(const Theme& theme) = 0;
};
