/*
 * Creates one route button, gives it a tintable image and places it at its own fitting size.
 */
#include "MoviePlayer/VLVolumeView.h"

#include "graphics/Image.h"
#include "ui/Button.h"

void VLVolumeView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLVolumeView::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLVolumeView::setup() {
    // Both initialisers can lead here, so the button is created once and a later call only sets
    // the image again.
    if (!routeButton_) {
        routeButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        routeButton_->setAccessibilityIdentifier("airplayRouteButton");
        addSubview(routeButton_);
    }
    if (auto image = gfx::Image::named("btn_airplay"))
        routeButton_->setImage(image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate),
                               ui::ControlState::Normal);
    setNeedsLayout();
}

void VLVolumeView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!routeButton_) return;
    const auto size = routeButton_->sizeThatFits(bounds().size);
    // Half the spare height goes above: a button 24 high in a view 44 high sits at 10.
    routeButton_->setFrame({0, (bounds().size.height - size.height) / 2, size.width, size.height});
}
