/*
 * Puts together a footer with a centred spinner and starts its frame animation. The nib block has
 * to hand over the spinner before awakeFromNib, because setup loads the images into whatever
 * activityImageView_ holds at that moment. A footer made from a frame alone has no spinner at that
 * point and gets only its background.
 */
#include "Home/VLTablePagingView.h"

#include <cstdio>
#include <vector>

#include "Theme/UIColor+LumenoTheme.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

void VLTablePagingView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto footer = ui::View::createFromNib<VLTablePagingView>();
        footer->setFrame({0, 0, 320, 60});
        // The width follows the table while the height stays 60, so the 24 point spinner remains
        // centred, at 18 to 42 vertically.
        footer->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
        auto spinner = ui::View::createFromNib<ui::ImageView>();
        spinner->setAccessibilityIdentifier("pagingActivity");
        spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
        footer->addSubview(spinner);
        using A = ui::LayoutAttribute;
        for (auto attribute : {A::CenterX, A::CenterY}) {
            footer->addConstraint(ui::LayoutConstraint::constraintWithItem(
                spinner, attribute, ui::LayoutRelation::Equal, footer, attribute));
        }
        for (auto attribute : {A::Width, A::Height}) {
            spinner->addConstraint(ui::LayoutConstraint::constraintWithItem(
                spinner, attribute, ui::LayoutRelation::Equal, nullptr, A::NotAnAttribute, 1, 24));
        }
        footer->setActivityImageView(spinner);
        footer->awakeFromNib();
        return std::static_pointer_cast<ui::View>(footer);
    });
}

void VLTablePagingView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLTablePagingView::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLTablePagingView::setup() {
    setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    if (!activityImageView_) return;
    std::vector<gfx::ImagePtr> frames;
    // The names run from loading_small_1 to loading_small_8, and an image that is not found is
    // skipped. The duration covers the whole cycle, so eight frames show for 0.6 / 8 = 0.075 s
    // each.
    for (int i = 1; i <= kFrameCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "loading_small_%d", i);
        if (auto image = gfx::Image::named(name)) frames.push_back(std::move(image));
    }
    activityImageView_->setAnimationImages(std::move(frames));
    activityImageView_->setAnimationDuration(kAnimationDuration);
    activityImageView_->startAnimating();
}
