/*
 * Keeps a spinner's style, colour and running state, and draws it as one filled circle. The
 * initialisers, startAnimating, stopAnimating and setHidesWhenStopped work on the same two flags
 * and turn them into the view's hidden state, so visibility follows the animation while hiding
 * when stopped is on. Drawing takes its size from the style, not from the frame.
 */
#include "ui/ActivityIndicatorView.h"

#include "graphics/DrawingContext.h"

namespace ui {

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorViewStyle style) {
    gfx::Size size = sizeForStyle(style);
    auto view = View::create<ActivityIndicatorView>({0, 0, size.width, size.height});
    // The frame already fits the style; this setter marks the intrinsic size and the drawing as
    // stale, and sets no frame itself.
    view->setActivityIndicatorViewStyle(style);
    return view;
}

void ActivityIndicatorView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    setHidden(hidesWhenStopped_ && !animating_);
}

void ActivityIndicatorView::initWithCoder() {
    View::initWithCoder();
    setHidden(hidesWhenStopped_ && !animating_);
}

gfx::Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::WhiteLarge ? gfx::Size{37, 37} : gfx::Size{20, 20};
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    if (style_ == style) return;
    style_ = style;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(std::optional<gfx::Color> color) {
    color_ = color;
    setNeedsDisplay();
}

// Switched on while stopped, it hides the view at once; while animating, hiding waits for
// stopAnimating.
void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (hides && !animating_) setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    if (hidesWhenStopped_) setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    gfx::Color fallback =
        style_ == ActivityIndicatorViewStyle::Gray ? gfx::Color::gray() : gfx::Color::white();
    gfx::Size size = sizeForStyle(style_);
    gfx::Rect b = bounds();
    context->setFillColor(color_.value_or(fallback));
    // Centred at the style's size whatever the frame: in 100 x 100 bounds at the origin, the
    // 20-point circle starts at 40, 40.
    context->fillEllipse({b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height});
}

std::string ActivityIndicatorView::descriptionState() const {
    return animating_ ? "animating" : "";
}

}  // namespace ui
