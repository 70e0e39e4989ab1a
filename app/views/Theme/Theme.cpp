/*
 * Converts plain integers to the theme enumerations, names the font face of a weight and picks the
 * shared theme object for the active profile. The six conversions all go through fromRaw, each
 * passing its enumeration's highest value. forActiveProfile asks ProfileManager on every call and
 * stores nothing, so a theme pointer kept across a profile switch still refers to the earlier
 * theme.
 */
#include "Theme/Theme.h"

#include "Model/ProfileManager.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "ui/View.h"

namespace {

// Relies on the enumerators running from 0 to `last` without gaps: with `last` 4, the value 4
// converts, while 5 and -1 give nothing. Adding an enumerator means raising the bound in its
// caller too, or the new value is refused.
template <class E>
std::optional<E> fromRaw(std::int64_t rawValue, std::int64_t last) {
    if (rawValue < 0 || rawValue > last) return std::nullopt;
    return static_cast<E>(rawValue);
}

}  // namespace

std::optional<ThemeFontWeight> ThemeFontWeightFromRawValue(std::int64_t rawValue) {
    return fromRaw<ThemeFontWeight>(rawValue, 4);
}
std::optional<ThemeTextColor> ThemeTextColorFromRawValue(std::int64_t rawValue) {
    return fromRaw<ThemeTextColor>(rawValue, 4);
}
std::optional<ThemeButtonType> ThemeButtonTypeFromRawValue(std::int64_t rawValue) {
    return fromRaw<ThemeButtonType>(rawValue, 2);
}
std::optional<ThemeTextFieldType> ThemeTextFieldTypeFromRawValue(std::int64_t rawValue) {
    return fromRaw<ThemeTextFieldType>(rawValue, 1);
}
std::optional<ThemeNavigationBarType> ThemeNavigationBarTypeFromRawValue(std::int64_t rawValue) {
    return fromRaw<ThemeNavigationBarType>(rawValue, 1);
}
std::optional<ThemeViewType> ThemeViewTypeFromRawValue(std::int64_t rawValue) {
    return fromRaw<ThemeViewType>(rawValue, 3);
}

std::string Theme::fontNameForThemeFontWeight(ThemeFontWeight weight) {
    switch (weight) {
        case ThemeFontWeight::Thin:
            return "HelveticaNeue-Thin";
        case ThemeFontWeight::Light:
            return "HelveticaNeue-Light";
        case ThemeFontWeight::Regular:
            return "HelveticaNeue";
        case ThemeFontWeight::Medium:
            return "HelveticaNeue-Medium";
        case ThemeFontWeight::Bold:
            return "HelveticaNeue-Bold";
    }
    // Reached by a value cast from an integer outside the enumeration, such as 7.
    return "HelveticaNeue";
}

void Theme::applyClearBackgroundToView(ui::View& view) {
    view.setBackgroundColor(gfx::Color::clear());
}

std::shared_ptr<Theme> Theme::forActiveProfile() {
    return ProfileManager::activeProfile() == ProfileType::Kids ? KidsModeTheme::singleton()
                                                                : AdultModeTheme::singleton();
}
