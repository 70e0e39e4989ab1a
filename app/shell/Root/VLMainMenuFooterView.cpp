/*
 * Creates the logo view once in initWithFrame() and leaves its image to setup(), which can run
 * again to pick up another tenant.
 */
#include "Root/VLMainMenuFooterView.h"

#include "API/VLDiscriminator.h"
#include "ui/ImageView.h"

void VLMainMenuFooterView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    using Mask = ui::AutoresizingMask;
    // A footer 100 high puts the logo at y 40, ending 20 above the bottom.
    logoImageView_ = ui::View::create<ui::ImageView>({{20, frame.size.height - 60}, {150, 40}});
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoImageView_->setAutoresizingMask(Mask::FlexibleTopMargin | Mask::FlexibleRightMargin);
    logoImageView_->setAccessibilityIdentifier("logoImageView");
    addSubview(logoImageView_);
    setup();
}

void VLMainMenuFooterView::setup() {
    logoImageView_->setImage(VLDiscriminator::navbarImageForCurrentTenant());
}
