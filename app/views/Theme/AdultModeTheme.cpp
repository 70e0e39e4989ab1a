#include "Theme/AdultModeTheme.h"

#include "API/VLDiscriminator.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIImage+vantorlumeno.h"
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

Color adultBackground() {
    return Color::fromRGB255(22, 22, 22);
}
Color adultAssetBackground() {
    return Color::fromRGB255(42, 42, 42);
}
Color faintWhite() {
    return Color::fromWhite(1, 0.1);
}
Color pinBoxWhite() {
    return Color::fromWhite(1, 0.3);
}

gfx::Font themeFont(ThemeFontWeight weight, double size) {
    return gfx::Font::named(Theme::fontNameForThemeFontWeight(weight), size);
}

}  // namespace

std::shared_ptr<Theme> AdultModeTheme::singleton() {
    static const std::shared_ptr<Theme> instance = std::make_shared<AdultModeTheme>();
    return instance;
}

void AdultModeTheme::applyToView(ui::View& view, ThemeViewType type) const {
    switch (type) {
        case ThemeViewType::PINDigit:
            view.setBackgroundColor(pinBoxWhite());
            if (auto* digitView = dynamic_cast<ThemeablePINDigit*>(&view)) {
                digitView->digitLabel()->setTextColor(LumenoTheme::slabColor());
                digitView->dotLabel()->setTextColor(LumenoTheme::slabColor());
            }
            return;
        case ThemeViewType::Asset:
            view.setBackgroundColor(adultAssetBackground());
            return;
        case ThemeViewType::Bordered:
            view.setBackgroundColor(Color::clear());
            Borders::addBorderWithColor(view, faintWhite());
            return;
        default:
            view.setBackgroundColor(adultBackground());
            return;
    }
}

void AdultModeTheme::applyToLabel(ui::Label& label, ThemeTextColor color, ThemeFontWeight weight,
                                  double fontSize, bool shadow) const {
    styleLabel(label, color, weight, fontSize, shadow);
}

void AdultModeTheme::applyToThemeableTextField(ThemeableField& field, ThemeTextFieldType type) const {
    using S = ui::ControlState;
    ui::TextField& text = field.textField();
    if (type == ThemeTextFieldType::Form) {
        text.setFont(themeFont(ThemeFontWeight::Regular, 14));
        field.setTextColor(Color::white(), S::Normal);
        field.setPlaceholderTextColor(Color::white());
        text.setBackgroundColor(Color::clear());
        field.setBorderColor(Color::white(), S::Normal);
        text.layer()->setBorderWidth(1);
        text.layer()->setCornerRadius(3);
        return;
    }
    const bool pad = isPad();
    text.setFont(themeFont(ThemeFontWeight::Light, 14));
    field.setTextColor(Color::white(), S::Normal);
    field.setPlaceholderTextColor(LumenoTheme::slabColor());
    text.setBackgroundColor(Color::clear());
    field.setBorderColor(pad ? LumenoTheme::slabColor() : Color::white(), S::Normal);
    field.setBorderColor(LumenoTheme::dezodiBlueColor(), S::Highlighted);
    text.layer()->setBorderWidth(1);
    text.layer()->setCornerRadius(3);
    text.setTintColor(LumenoTheme::dezodiBlueColor());
    if (auto right = text.rightView()) right->setTintColor(Color::gray());
}

void AdultModeTheme::applyToButton(ui::Button& button, ThemeButtonType type) const {
    using S = ui::ControlState;
    switch (type) {
        case ThemeButtonType::Link:
            button.setBackgroundColor(Color::clear());
            button.titleLabel()->setFont(themeFont(ThemeFontWeight::Regular, 14));
            button.setTitleColor(LumenoTheme::dezodiBlueColor(), S::Normal);
            return;
        case ThemeButtonType::Secondary:
            button.setTitleColor(Color::white(), S::Normal);
            button.setBackgroundImage(VantorLumeno::imageWithColor(Color::clear()), S::Normal);
            return;
        default:
            button.titleLabel()->setFont(themeFont(ThemeFontWeight::Regular, 14));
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

void AdultModeTheme::applyToNavigationBar(ui::NavigationBar& bar, ThemeNavigationBarType type) const {
    bar.setTranslucent(hasTranslucentBarForType(type));
    if (type == ThemeNavigationBarType::Default) {
        bar.setBarStyle(ui::BarStyle::Black);
        bar.setBarTintColor(adultBackground());
        bar.setTintColor(Color::white());
    } else {
        bar.setBarStyle(ui::BarStyle::Default);
        bar.setBackgroundImage(VantorLumeno::imageWithColor(adultBackground()), ui::BarMetrics::Default);
        bar.setShadowImage(VantorLumeno::imageWithColor(adultBackground()));
        bar.setTintColor(LumenoTheme::dezodiBlueColor());
    }
    bar.setTitleTextAttributes({{gfx::kForegroundColorAttribute, Color::white()},
                                {gfx::kFontAttribute, themeFont(ThemeFontWeight::Medium, 18)}});
}

gfx::Color AdultModeTheme::colorForThemeTextColor(ThemeTextColor color) const {
    switch (color) {
        case ThemeTextColor::Secondary:
            return LumenoTheme::grayTextColor();
        case ThemeTextColor::Tint:
            return LumenoTheme::dezodiBlueColor();
        case ThemeTextColor::OnImage:
        case ThemeTextColor::White:
        default:
            return Color::white();
    }
}

gfx::Color AdultModeTheme::defaultBackgroundColor() const {
    return adultBackground();
}

ui::BlurEffectStyle AdultModeTheme::defaultBlurEffectStyle() const {
    return ui::BlurEffectStyle::Dark;
}

gfx::Color AdultModeTheme::colorForEmptyProgressBar() const {
    return faintWhite();
}

void AdultModeTheme::applyToPlaceholderImageView(ui::ImageView& imageView) const {
    auto logo = VLDiscriminator::logoImageForCurrentTenant();
    if (!logo) return;
    imageView.setImage(logo->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    imageView.setTintColor(faintWhite());
}

void AdultModeTheme::applyToCell(ui::TableViewCell& cell) const {
    cell.setBackgroundColor(LumenoTheme::tableCellSeparatorColor());
    cell.contentView()->setBackgroundColor(LumenoTheme::obsidianColor());
}

void AdultModeTheme::applyToNavigationTitleView(ThemeableTitleView& titleView, ThemeNavigationBarType) const {
    titleView.titleLabel()->setFont(themeFont(ThemeFontWeight::Medium, 18));
    titleView.titleLabel()->setTextColor(Color::white());
    titleView.titleView().setBackgroundColor(Color::clear());
}

bool AdultModeTheme::hasTranslucentBarForType(ThemeNavigationBarType type) const {
    return type == ThemeNavigationBarType::Default;
}

gfx::Color AdultModeTheme::colorForExpandedIndicator() const {
    return Color::lightText();
}

gfx::Color AdultModeTheme::colorForAssestBackground() const {
    return adultAssetBackground();
}
