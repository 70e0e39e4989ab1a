/*
 * Builds a view that paints a style's tint over its bounds and keeps a child view for content.
 * Both init paths call contentView() so the child exists early, and create() sets the effect once
 * View::create has returned. setEffect() stores the effect and marks the view for display;
 * drawRect() then turns the effect's style into a fill colour. Without an effect nothing is
 * painted.
 */
#include "ui/VisualEffectView.h"

#include "graphics/DrawingContext.h"

namespace ui {

std::shared_ptr<BlurEffect> BlurEffect::effectWithStyle(BlurEffectStyle style) {
    return std::make_shared<BlurEffect>(style);
}

std::shared_ptr<VisualEffectView> VisualEffectView::create(std::shared_ptr<BlurEffect> effect,
                                                           const gfx::Rect& frame) {
    auto view = View::create<VisualEffectView>(frame);
    view->setEffect(std::move(effect));
    return view;
}

void VisualEffectView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    contentView();
}

void VisualEffectView::initWithCoder() {
    View::initWithCoder();
    contentView();
}

// Adding the child needs this view to be owned by a shared_ptr already. When called before that,
// the child is made but left detached, and a later call attaches it through the second branch.
// That branch also puts the child back if it was removed from its superview.
const std::shared_ptr<View>& VisualEffectView::contentView() {
    if (!contentView_) {
        contentView_ = View::create(bounds());
        contentView_->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
        if (!weak_from_this().expired()) addSubview(contentView_);
    } else if (!contentView_->superview() && !weak_from_this().expired()) {
        addSubview(contentView_);
    }
    return contentView_;
}

void VisualEffectView::setEffect(std::shared_ptr<BlurEffect> effect) {
    effect_ = std::move(effect);
    setNeedsDisplay();
}

std::optional<BlurEffectStyle> VisualEffectView::blurStyle() const {
    if (!effect_) return std::nullopt;
    return effect_->style();
}

gfx::Color VisualEffectView::tintForStyle(BlurEffectStyle style) {
    switch (style) {
        case BlurEffectStyle::Dark:
            return gfx::Color::fromWhite(0.11, 0.73);
        case BlurEffectStyle::Light:
            return gfx::Color::fromWhite(1.0, 0.3);
        default:
            return gfx::Color::fromWhite(0.97, 0.8);
    }
}

void VisualEffectView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context || !effect_) return;
    context->setFillColor(tintForStyle(effect_->style()));
    // Fills the full bounds whatever rectangle was passed in.
    context->fillRect(bounds());
}

std::string VisualEffectView::descriptionState() const {
    if (!effect_) return {};
    switch (effect_->style()) {
        case BlurEffectStyle::Dark:
            return "blur=dark";
        case BlurEffectStyle::Light:
            return "blur=light";
        default:
            return "blur=extraLight";
    }
}

}  // namespace ui
