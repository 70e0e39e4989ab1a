#include "Theme/KidsModeTheme.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIColor+vantorlumeno.h"
#include "Theme/UIImage+vantorlumeno.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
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

Color familyBackground() {
    return VantorLumeno::kidsModeDefaultBackgroundColor();
}
Color familyAssetBackground() {
    return Color::fromRGB255(217, 226, 230);
}
Color faintBlack() {
    return Color::fromWhite(0, 0.1);
}
Color halfWhite() {
    return Color::fromWhite(1, 0.5);
}
Color kidsFaintWhite() {
    return Color::fromWhite(1, 0.1);
}

gfx::Font kidsThemeFont(ThemeFontWeight weight, double size) {
    return gfx::Font::named(Theme::fontNameForThemeFontWeight(weight), size);
}

}  // namespace

std::shared_ptr<Theme> KidsModeTheme::singleton() {
    static const std::shared_ptr<Theme> instance = std::make_shared<KidsModeTheme>();
    return instance;
}

void KidsModeTheme::applyToView(ui::View& view, ThemeViewType type) const {
    switch (type) {
        case ThemeViewType::PINDigit:
            view.setBackgroundColor(Color::clear());
            if (auto* digitView = dynamic_cast<ThemeablePINDigit*>(&view)) {
                digitView->digitLabel()->setTextColor(LumenoTheme::dezodiBlueColor());
                digitView->dotLabel()->setTextColor(LumenoTheme::dezodiBlueColor());
            }
            return;
        case ThemeViewType::Asset:
            view.setBackgroundColor(familyAssetBackground());
            return;
        case ThemeViewType::Bordered:
            view.setBackgroundColor(Color::clear());
            Borders::addBorderWithColor(view, kidsFaintWhite());
            return;
        default:
            view.setBackgroundColor(familyBackground());
            return;
    }
}

void KidsModeTheme::applyToLabel(ui::Label& label, ThemeTextColor color, ThemeFontWeight weight,
                                 double fontSize, bool shadow) const {
    styleLabel(label, color, weight, fontSize, shadow);
}

void KidsModeTheme::applyToThemeableTextField(ThemeableField& field, ThemeTextFieldType type) const {
    using S = ui::ControlState;
    ui::TextField& text = field.textField();
    if (type == ThemeTextFieldType::Form) {
        text.setFont(kidsThemeFont(ThemeFontWeight::Regular, 14));
        field.setTextColor(Color::black(), S::Normal);
        field.setPlaceholderTextColor(Color::black());
        text.setBackgroundColor(Color::clear());
        field.setBorderColor(LumenoTheme::dezodiBlueColor(), S::Normal);
        field.setBorderColor(Color::red(), ControlStateErrored);
        text.layer()->setBorderWidth(1);
        text.layer()->setCornerRadius(3);
        return;
    }
    text.setFont(kidsThemeFont(ThemeFontWeight::Light, 14));
    field.setTextColor(Color::white(), S::Normal);
    field.setPlaceholderTextColor(halfWhite());
    text.setBackgroundColor(Color::clear());
    field.setBorderColor(Color::white(), S::Normal);
    text.layer()->setBorderWidth(1);
    text.layer()->setCornerRadius(3);
    text.setTintColor(Color::white());
    if (auto right = text.rightView()) right->setTintColor(Color::white());
}

void KidsModeTheme::applyToButton(ui::Button& button, ThemeButtonType type) const {
    using S = ui::ControlState;
    switch (type) {
        case ThemeButtonType::Link:
            button.setBackgroundColor(Color::clear());
            button.titleLabel()->setFont(kidsThemeFont(ThemeFontWeight::Regular, 14));
            button.setTitleColor(LumenoTheme::dezodiBlueColor(), S::Normal);
            return;
        case ThemeButtonType::Secondary:
            button.setTitleColor(Color::black(), S::Normal);
            button.setBackgroundImage(VantorLumeno::imageWithColor(familyBackground()), S::Normal);
            return;
        default:
            button.titleLabel()->setFont(kidsThemeFont(ThemeFontWeight::Regular, 14));
            button.setTitleColor(Color::white(), S::Normal);
            button.setTitleColor(Color::white(), S::Disabled);
            button.setBackgroundImage(VantorLumeno::imageWithColor(LumenoTheme::dezodiBlueColor()),
                                      S::Normal);
            button.setBackgroundImage(VantorLumeno::imageWithColor(LumenoTheme::slabColor()), S::Disabled);
            button.layer()->setCornerRadius(3);
            button.setClipsToBounds(true);
            return;
    }
}

void KidsModeTheme::applyToNavigationBar(ui::NavigationBar& bar, ThemeNavigationBarType type) const {
    bar.setTranslucent(hasTranslucentBarForType(type));
    Color titleColor = Color::white();
    if (type == ThemeNavigationBarType::Default) {
        bar.setBarStyle(ui::BarStyle::Black);
        bar.setBarTintColor(LumenoTheme::dezodiBlueColor());
        bar.setTintColor(Color::white());
    } else {
        bar.setBarStyle(ui::BarStyle::Default);
        bar.setBackgroundImage(VantorLumeno::imageWithColor(familyBackground()), ui::BarMetrics::Default);
        bar.setShadowImage(VantorLumeno::imageWithColor(familyBackground()));
        bar.setTintColor(LumenoTheme::dezodiBlueColor());
        titleColor = LumenoTheme::dezodiBlueColor();
    }
    bar.setTitleTextAttributes({{gfx::kForegroundColorAttribute, titleColor},
                                {gfx::kFontAttribute, kidsThemeFont(ThemeFontWeight::Medium, 17)}});
}

gfx::Color KidsModeTheme::colorForThemeTextColor(ThemeTextColor color) const {
    switch (color) {
        case ThemeTextColor::Secondary:
            return LumenoTheme::grayTextColor();
        case ThemeTextColor::Tint:
            return LumenoTheme::dezodiBlueColor();
        case ThemeTextColor::OnImage:
        case ThemeTextColor::White:
            return Color::white();
        default:
            return Color::black();
    }
}

gfx::Color KidsModeTheme::defaultBackgroundColor() const {
    return familyBackground();
}

ui::BlurEffectStyle KidsModeTheme::defaultBlurEffectStyle() const {
    return ui::BlurEffectStyle::Light;
}

gfx::Color KidsModeTheme::colorForEmptyProgressBar() const {
    return familyAssetBackground();
}

void KidsModeTheme::applyToPlaceholderImageView(ui::ImageView& imageView) const {
    auto logo = gfx::Image::named(isPad() ? "logo_geo_ipad_family" : "logo_geo_iphone_family");
    if (!logo) return;
    imageView.setImage(logo->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    imageView.setTintColor(faintBlack());
}

void KidsModeTheme::applyToCell(ui::TableViewCell& cell) const {
    cell.setBackgroundColor(LumenoTheme::tableCellSeparatorColor());
    cell.contentView()->setBackgroundColor(LumenoTheme::obsidianColor());
}

void KidsModeTheme::applyToNavigationTitleView(ThemeableTitleView& titleView,
                                               ThemeNavigationBarType type) const {
    titleView.titleLabel()->setFont(kidsThemeFont(ThemeFontWeight::Medium, 18));
    titleView.titleLabel()->setTextColor(
        type == ThemeNavigationBarType::Default ? Color::white() : LumenoTheme::dezodiBlueColor());
    titleView.titleView().setBackgroundColor(Color::clear());
}

bool KidsModeTheme::hasTranslucentBarForType(ThemeNavigationBarType) const {
    return false;
}

gfx::Color KidsModeTheme::colorForExpandedIndicator() const {
    return LumenoTheme::grayTextColor();
}

gfx::Color KidsModeTheme::colorForAssestBackground() const {
    return familyAssetBackground();
}
