/*
 * Chooses between a still image, a highlighted image and an animation frame, then places the
 * choice in the bounds. displayedImage makes the choice, and drawing, tint changes and the
 * description all go through it. The running animation is held only as a start time: frame and end
 * are worked out from the clock at each call, so changing the duration or repeat count takes
 * effect on a run already under way.
 */
#include "ui/ImageView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "graphics/DrawingContext.h"
#include "ui/ScreenUpdates.h"

namespace ui {

// Works in two steps: the first switch settles the modes that may resize the content, the second
// only positions content kept at its own size.
gfx::Rect rectForContentMode(ContentMode mode, gfx::Size size, const gfx::Rect& bounds) {
    double bw = bounds.width(), bh = bounds.height();
    double x = bounds.minX(), y = bounds.minY();
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return bounds;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // An empty size has no aspect ratio and would divide by zero below.
            if (size.width <= 0 || size.height <= 0) return bounds;
            double sx = bw / size.width, sy = bh / size.height;
            // Content of 200 x 100 in 100 x 100 bounds has sx = 0.5 and sy = 1. Fit takes 0.5,
            // giving 100 x 50 placed 25 down; fill takes 1, giving 200 x 100 that starts 50 left
            // of the bounds.
            double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = size.width * s, h = size.height * s;
            return {x + (bw - w) / 2, y + (bh - h) / 2, w, h};
        }
        default:
            break;
    }
    // Content larger than the bounds gives offsets below the origin: 200 wide in 100 at x = 0 has
    // left 0, midX -50 and right -100.
    double left = x, right = x + bw - size.width, midX = x + (bw - size.width) / 2;
    double top = y, bottom = y + bh - size.height, midY = y + (bh - size.height) / 2;
    switch (mode) {
        case ContentMode::Top:
            return {midX, top, size.width, size.height};
        case ContentMode::Bottom:
            return {midX, bottom, size.width, size.height};
        case ContentMode::Left:
            return {left, midY, size.width, size.height};
        case ContentMode::Right:
            return {right, midY, size.width, size.height};
        case ContentMode::TopLeft:
            return {left, top, size.width, size.height};
        case ContentMode::TopRight:
            return {right, top, size.width, size.height};
        case ContentMode::BottomLeft:
            return {left, bottom, size.width, size.height};
        case ContentMode::BottomRight:
            return {right, bottom, size.width, size.height};
        default:
            return {midX, midY, size.width, size.height};
    }
}

ImageView::ImageView() {
    setUserInteractionEnabled(false);
}

std::shared_ptr<ImageView> ImageView::create(gfx::ImagePtr image, gfx::ImagePtr highlightedImage) {
    // Without an image the view starts with an empty frame.
    gfx::Size size = image ? image->size() : gfx::Size{};
    auto view = View::create<ImageView>({0, 0, size.width, size.height});
    view->setImage(std::move(image));
    view->setHighlightedImage(std::move(highlightedImage));
    return view;
}

void ImageView::setImage(gfx::ImagePtr image) {
    if (image == image_) return;
    image_ = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(gfx::ImagePtr image) {
    if (image == highlightedImage_) return;
    highlightedImage_ = std::move(image);
    // While the view is not highlighted this image is not on show, so nothing needs redrawing.
    if (highlighted_) setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// ---- Animation ----

void ImageView::setAnimationImages(std::vector<gfx::ImagePtr> images) {
    // Nulls go first, so that later code can dereference a frame unchecked and the frame count,
    // which sets the default cycle length, covers real images only.
    std::erase(images, nullptr);
    animationImages_ = std::move(images);
    // Emptying the list ends the run, so images set later don't resume from an old start time.
    // Replacing it with other images keeps the start, and a running animation goes on with the new
    // frames.
    if (animationImages_.empty()) animationStart_.reset();
    // The first frame supplies the intrinsic size only when there is no still image.
    if (!image_) invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

double ImageView::cycleDuration() const {
    if (animationDuration_ > 0) return animationDuration_;
    // Twelve images make a cycle of 0.4 s.
    return static_cast<double>(animationImages_.size()) / 30.0;
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    // Starting again while running keeps the running cycle, as the platform does.
    if (isAnimating()) return;
    // A run that has used up its repeats may still have its old start time here; isAnimating
    // reports false for it, so it is replaced and a new run begins.
    animationStart_ = fnd::currentClock().now();
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    if (!animationStart_) return;
    animationStart_.reset();
    setNeedsDisplay();
}

bool ImageView::isAnimating() const {
    if (!animationStart_ || animationImages_.empty()) return false;
    if (animationRepeatCount_ == 0) return true;
    double elapsed = fnd::currentClock().now() - *animationStart_;
    // A 0.5 s cycle repeated 3 times runs while elapsed is below 1.5 s. Reaching the end clears
    // nothing; the start time just stops counting.
    return elapsed < cycleDuration() * animationRepeatCount_;
}

gfx::ImagePtr ImageView::displayedImage() const {
    if (isAnimating()) {
        // Drawn from the clock: the next frame may show the next image.
        setScreenNeedsUpdate();
        double cycle = cycleDuration();
        double elapsed = fnd::currentClock().now() - *animationStart_;
        auto count = animationImages_.size();
        // The phase is the part of the current cycle already passed, from 0 up to 1. With 4
        // images, a 0.4 s cycle and 0.5 s elapsed it is 0.25, which selects index 1.
        double phase = cycle > 0 ? std::fmod(elapsed, cycle) / cycle : 0;
        // Clock times near 1.7e9 s carry about 2.4e-7 s of rounding: a frame boundary reached by
        // summing clock steps must land on the new frame.
        auto index = static_cast<std::size_t>(std::floor(phase * static_cast<double>(count) + 1e-4));
        // The small addition above can push a phase just under 1 to index count, so the index is
        // capped at the last image.
        return animationImages_[std::min(index, count - 1)];
    }
    // A highlighted view without a highlighted image falls through to the still image.
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

gfx::Size ImageView::intrinsicContentSize() const {
    if (image_) return image_->size();
    if (!animationImages_.empty()) return animationImages_.front()->size();
    return {kViewNoIntrinsicMetric, kViewNoIntrinsicMetric};
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const {
    // The proposed size is ignored. Unlike intrinsicContentSize, this doesn't consult the
    // animation images: without a still image the current size is kept.
    if (image_) return image_->size();
    return bounds().size;
}

void ImageView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    // Asked before the context check, so a running animation requests its next screen update even
    // when nothing can be drawn.
    gfx::ImagePtr image = displayedImage();
    if (!context || !image) return;
    // The whole image is drawn whatever rectangle was passed in, and the target may reach past the
    // bounds, as with ScaleAspectFill.
    gfx::Rect target = rectForContentMode(contentMode(), image->size(), bounds());
    if (image->isTemplate()) {
        context->drawImageTinted(*image, target, tintColor());
    } else {
        context->drawImage(*image, target);
    }
}

void ImageView::tintColorDidChange() {
    // Only a template image is drawn with the tint, so others need no redraw.
    if (auto image = displayedImage(); image && image->isTemplate()) setNeedsDisplay();
}

std::string ImageView::descriptionState() const {
    std::string out;
    // Describing a running animation goes through displayedImage and so also requests a screen
    // update. The name is that of the current frame, as in "image=name animating".
    if (auto image = displayedImage(); image && !image->name().empty()) out = "image=" + image->name();
    if (isAnimating()) out += out.empty() ? "animating" : " animating";
    return out;
}

}  // namespace ui
