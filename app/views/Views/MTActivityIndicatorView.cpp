/*
 * Shows a loading spinner through one of two child views: the platform's indicator or an image
 * view playing a sequence. setStyle removes whichever exists and builds what the new style asks
 * for, so at most one is present. Starting, stopping, the animation query and the intrinsic size
 * are forwarded to that child. With neither built, starting and stopping do nothing.
 */
#include "Views/MTActivityIndicatorView.h"

#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"

void MTActivityIndicatorView::initWithActivityIndicatorStyle(MTActivityIndicatorStyle style,
                                                             std::vector<gfx::ImagePtr> images) {
    ui::View::initWithFrame({});
    images_ = std::move(images);
    animationTime_ = 1.0;
    // Must come last: setStyle reads images_ and animationTime_ while building, and an image style
    // set before the images would build nothing.
    setStyle(style);
}

void MTActivityIndicatorView::initWithFrame(const gfx::Rect&) {
    initWithActivityIndicatorStyle(MTActivityIndicatorStyle::Gray, {});
}

// A running animation is not carried over to the new spinner, so call startAnimating again after
// changing the style.
void MTActivityIndicatorView::setStyle(MTActivityIndicatorStyle style) {
    style_ = style;
    if (platformSpinner_) {
        platformSpinner_->removeFromSuperview();
        platformSpinner_.reset();
    }
    if (imageSpinner_) {
        imageSpinner_->removeFromSuperview();
        imageSpinner_.reset();
    }
    switch (style) {
        case MTActivityIndicatorStyle::ImageSequence:
        case MTActivityIndicatorStyle::ImageSequenceExtended:
            // The first image must exist because its size becomes the spinner's frame; the other
            // images are not measured.
            if (images_.size() >= 2 && images_.front()) {
                imageSpinner_ = ui::ImageView::create(nullptr);
                imageSpinner_->setFrame({{0, 0}, images_.front()->size()});
                imageSpinner_->setAnimationImages(images_);
                double extra = style == MTActivityIndicatorStyle::ImageSequenceExtended ? 0.1 : 0.0;
                // The duration covers the whole cycle: ten images at the default 1 s show for 0.1
                // s each, or 0.11 s in the extended style.
                imageSpinner_->setAnimationDuration(animationTime_ + extra);
                addSubview(imageSpinner_);
            }
            break;
        case MTActivityIndicatorStyle::White:
            platformSpinner_ = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::White);
            addSubview(platformSpinner_);
            break;
        case MTActivityIndicatorStyle::Gray:
            platformSpinner_ = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::Gray);
            addSubview(platformSpinner_);
            break;
    }
    // The new spinner may differ in size or be absent, so layout has to ask for the intrinsic size
    // again.
    invalidateIntrinsicContentSize();
}

void MTActivityIndicatorView::startAnimating() {
    if (platformSpinner_)
        platformSpinner_->startAnimating();
    else if (imageSpinner_)
        imageSpinner_->startAnimating();
}

void MTActivityIndicatorView::stopAnimating() {
    if (platformSpinner_)
        platformSpinner_->stopAnimating();
    else if (imageSpinner_)
        imageSpinner_->stopAnimating();
}

bool MTActivityIndicatorView::isAnimating() const {
    if (platformSpinner_) return platformSpinner_->isAnimating();
    if (imageSpinner_) return imageSpinner_->isAnimating();
    return false;
}

gfx::Size MTActivityIndicatorView::intrinsicContentSize() const {
    if (platformSpinner_) return platformSpinner_->frame().size;
    if (imageSpinner_) return imageSpinner_->frame().size;
    return {0, 0};
}
