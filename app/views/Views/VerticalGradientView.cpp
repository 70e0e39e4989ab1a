/*
 * Fades a view's content with a gradient layer used as its mask, built when the nib wakes and
 * fitted to the bounds again on each layout pass.
 */
#include "Views/VerticalGradientView.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "foundation/Device.h"
#include "ui/Layer.h"

void VerticalGradientView::awakeFromNib() {
    View::awakeFromNib();
    setFadeGradient();
}

void VerticalGradientView::setFadeGradient() {
    auto mask = ui::GradientLayer::create();
    mask->setColors({LumenoTheme::outerColor(), LumenoTheme::innerColor(), LumenoTheme::innerColor()});
    mask->setLocations({0.0, static_cast<double>(0.7f), 1.0});
    mask->setStartPoint({0.5, 0.0});
    mask->setEndPoint({0.5, 1.0});
    mask->setBounds(bounds());
    // With the anchor at the top left corner, the bounds alone place the mask over the view.
    mask->setAnchorPoint({0, 0});
    maskLayer_ = mask;
    layer()->setMask(mask);
    layer()->setRasterizationScale(fnd::Device::current().mainScreenScale());
    layer()->setShouldRasterize(true);
}

void VerticalGradientView::layoutSubviews() {
    View::layoutSubviews();
    if (maskLayer_) maskLayer_->setFrame(bounds());
}
