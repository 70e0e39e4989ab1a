/*
 * Lays a cast icon over a plain button and redraws it from the current cast state. Setup creates
 * the icon, subscribes to state changes and draws once; later notices and tint changes lead to the
 * same redraw. That redraw asks the environment for the manager afresh and treats a missing one as
 * idle.
 */
#include "GoogleCast/VLCastButton.h"

#include "GoogleCast/VLCastManager.h"
#include "Model/ProfileManager.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"

namespace {

// The share of its colour a disabled bar button keeps.
constexpr double kDisabledIconAlpha = 0.35;

}  // namespace

void VLCastButton::initWithFrame(const gfx::Rect& frame) {
    ui::Button::initWithFrame(frame);
    setup();
}

void VLCastButton::awakeFromNib() {
    ui::Button::awakeFromNib();
    setup();
}

void VLCastButton::setup() {
    // Both the frame and the nib path end here, so the guard prevents a second icon and a second
    // subscription.
    if (castImageView_) return;
    castImageView_ = ui::ImageView::create(gfx::Image::named("btn_chromecast_default"));
    gfx::Size size = castImageView_->bounds().size;
    // The icon sits at the right edge, centred vertically: a 24 x 20 icon in a 44 x 44 button
    // lands at x 20, y 12.
    castImageView_->setFrame(
        {{bounds().size.width - size.width, (bounds().size.height - size.height) / 2}, size});
    castImageView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin |
                                        ui::AutoresizingMask::FlexibleTopMargin |
                                        ui::AutoresizingMask::FlexibleBottomMargin);
    // The button may have been disabled before the icon existed, when setEnabled had nothing to
    // fade.
    if (!isEnabled()) castImageView_->setAlpha(kDisabledIconAlpha);
    addSubview(castImageView_);
    std::weak_ptr<VLCastButton> weak = fnd::sharedSelf(this);
    stateObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMCastStateChanged, nullptr, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->updateDisplayForCastState();
        });
    // Draws the present state now, since the observer reports only later changes.
    updateDisplayForCastState();
}

void VLCastButton::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    if (castImageView_) castImageView_->setAlpha(enabled ? 1 : kDisabledIconAlpha);
}

void VLCastButton::setConnectedTintColor(std::optional<gfx::Color> color) {
    connectedTintColor_ = color;
    updateDisplayForCastState();
}

void VLCastButton::updateDisplayForCastState() {
    // A tint may be set before setup has made the icon; the colour is stored and used at setup's
    // first draw.
    if (!castImageView_) return;
    auto manager = VLAppEnvironment::current().castManager();
    VLCastState state = manager ? manager->castState() : VLCastState::Idle;
    switch (state) {
        case VLCastState::Connected:
        case VLCastState::Casting:
            // Ends the frame loop that the connecting state may have left running.
            castImageView_->stopAnimating();
            castImageView_->setImage(gfx::Image::named("btn_chromecast_active"));
            // An explicitly set tint wins over the profile's colour.
            if (connectedTintColor_)
                castImageView_->setTintColor(connectedTintColor_);
            else if (ProfileManager::activeProfile() == ProfileType::Kids)
                castImageView_->setTintColor(gfx::Color::white());
            else
                castImageView_->setTintColor(LumenoTheme::dezodiBlueColor());
            break;
        case VLCastState::Connecting:
            castImageView_->setAnimationImages({gfx::Image::named("btn_chromecast_loading1"),
                                                gfx::Image::named("btn_chromecast_loading2"),
                                                gfx::Image::named("btn_chromecast_loading3")});
            castImageView_->setAnimationDuration(1.0);
            // Zero repeats the frames until stopAnimating is called.
            castImageView_->setAnimationRepeatCount(0);
            castImageView_->startAnimating();
            castImageView_->setTintColor(gfx::Color::white());
            break;
        default:
            castImageView_->stopAnimating();
            castImageView_->setImage(gfx::Image::named("btn_chromecast_default"));
            castImageView_->setTintColor(gfx::Color::white());
            break;
    }
}
