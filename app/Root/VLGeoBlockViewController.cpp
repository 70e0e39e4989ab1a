/*
 * Builds a fixed screen once, when the view loads: a logo with a grey notice below it, the image
 * and font size chosen by device idiom. Nothing here changes the text afterwards.
 */
#include "Root/VLGeoBlockViewController.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

void VLGeoBlockViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const bool pad = fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad;
    const gfx::Rect area = view()->bounds();
    view()->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    // Both frames use the same sums as VLFullScreenErrorViewController, so the two screens line up
    // when their bounds are equal.
    logoImageView_ =
        ui::View::create<ui::ImageView>({{area.size.width / 2 - 100, area.size.height / 2 - 140}, {200, 80}});
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoImageView_->setImage(gfx::Image::named(pad ? "logo_geo_ipad" : "logo_geo_iphone"));
    view()->addSubview(logoImageView_);
    locationLabel_ =
        ui::View::create<ui::Label>({{20, area.size.height / 2 - 30}, {area.size.width - 40, 60}});
    locationLabel_->setNumberOfLines(0);
    locationLabel_->setTextAlignment(gfx::TextAlignment::Center);
    locationLabel_->setTextColor(gfx::Color::fromRGB255(124, 124, 123));
    locationLabel_->setFont(LumenoTheme::thinFontWithSize(pad ? 16 : 14));
    // VLFullScreenErrorViewController looks up the same literal, so a change of wording has to be
    // made in both.
    locationLabel_->setText(fnd::Bundle::main().localizedString(
        "Vantor is only available Sweden, Finland, Denmark, Norway, and Spain."));
    view()->addSubview(locationLabel_);
}
