/*
 * Both initialisers let the base set itself up and then run the same setup, which replaces the
 * caller's style and images with the application's own frame sequence.
 */
#include "Views/VLActivityIndicatorView.h"

#include <string>

void VLActivityIndicatorView::initWithActivityIndicatorStyle(MTActivityIndicatorStyle style,
                                                             std::vector<gfx::ImagePtr> images) {
    MTActivityIndicatorView::initWithActivityIndicatorStyle(style, std::move(images));
    setup();
}

void VLActivityIndicatorView::initWithCoder() {
    MTActivityIndicatorView::initWithCoder();
    setup();
}

// Subviews left by the base initialiser go first, and the frames and cycle time are in place
// before the style is set.
void VLActivityIndicatorView::setup() {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    std::vector<gfx::ImagePtr> frames;
    for (int i = 1; i <= 8; ++i) frames.push_back(gfx::Image::named("iconSpinner" + std::to_string(i)));
    setImages(std::move(frames));
    setAnimationTime(0.6);
    setStyle(MTActivityIndicatorStyle::ImageSequenceExtended);
}
