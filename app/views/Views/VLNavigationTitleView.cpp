/*
 * Lays out the title area of a navigation bar, where a logo image and a label share the same space
 * and one of them is hidden. Both init paths run setup, which creates the two subviews. The owner
 * then sets the text and the logo flag, and sizeToFit applies them, so it has to be called again
 * after a change of text, flag or orientation.
 */
#include "Views/VLNavigationTitleView.h"

#include <algorithm>

#include "API/VLDiscriminator.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

void VLNavigationTitleView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto view = ui::View::createFromNib<VLNavigationTitleView>();
        // The height of 44 set here stays, because sizeToFit changes only the width of the view's
        // frame.
        view->setFrame({0, 0, kPhoneMaximumWidth, 44});
        view->awakeFromNib();
        return std::static_pointer_cast<ui::View>(view);
    });
}

void VLNavigationTitleView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLNavigationTitleView::initWithCoder() {
    ui::View::initWithCoder();
    setup();
}

void VLNavigationTitleView::setup() {
    showLogo_ = false;
    setBackgroundColor(gfx::Color::clear());
    logoImageView_ = ui::View::create<ui::ImageView>(gfx::Rect{{0, 0}, {0, bounds().size.height}});
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoImageView_->setHidden(true);
    addSubview(logoImageView_);
    titleLabel_ = ui::View::create<ui::Label>(bounds());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    // The nib's look, which the themes restyle: a light title for the dark and the blue bars.
    titleLabel_->setFont(gfx::Font::named("HelveticaNeue-Medium", 18));
    titleLabel_->setTextColor(gfx::Color::white());
    titleLabel_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                     ui::AutoresizingMask::FlexibleHeight);
    addSubview(titleLabel_);
}

void VLNavigationTitleView::sizeToFit() {
    titleLabel_->sizeToFit();
    if (showLogo_) {
        logoImageView_->setImage(VLDiscriminator::navbarImageForCurrentTenant());
        logoImageView_->sizeToFit();
        logoImageView_->setHidden(false);
        titleLabel_->setHidden(true);
    } else {
        logoImageView_->setHidden(true);
        titleLabel_->setHidden(false);
    }
    // The right edge is used rather than the width, so that a child that doesn't start at x 0
    // still fits.
    double width = titleLabel_->text().empty() ? logoImageView_->frame().maxX() : titleLabel_->frame().maxX();
    auto& environment = VLAppEnvironment::current();
    auto& device = environment.device();
    double limit = kPhoneMaximumWidth;
    if (environment.isPad()) {
        auto orientation = device.statusBarOrientation();
        const bool landscape = orientation == fnd::InterfaceOrientation::LandscapeLeft ||
                               orientation == fnd::InterfaceOrientation::LandscapeRight;
        limit = landscape ? kPadLandscapeMaximumWidth : kPadPortraitMaximumWidth;
    }
    // With the label at x 0 on a phone, a title 230 points wide gives 175, and one 90 points wide
    // stays at 90.
    width = std::min(width, limit);
    gfx::Rect frame = this->frame();
    frame.size.width = width;
    setFrame(frame);
    // The label's own sizeToFit may have made it wider than the limit, so it is cut to end at the
    // view's right edge. In a bar 44 high, a label 22 high lands at y 11; a taller label than the
    // bar stays at y 0.
    gfx::Rect label = titleLabel_->frame();
    label.size.width = width - label.origin.x;
    // Centred on the bar's height, as the nib's constraints place it.
    label.origin.y = std::max(0.0, (frame.size.height - label.size.height) / 2);
    titleLabel_->setFrame(label);
}
