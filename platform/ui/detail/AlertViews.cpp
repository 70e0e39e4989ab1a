#include "ui/detail/AlertViews.h"

#include <algorithm>

#include "ui/Event.h"
#include "ui/TextInput.h"

namespace ui::detail {

void AlertButtonView::configure(std::string title, std::string state, bool enabled,
                                std::function<void()> action) {
    title_ = std::move(title);
    state_ = std::move(state);
    enabled_ = enabled;
    action_ = std::move(action);
    setAccessibilityLabel(title_);
    setIsAccessibilityElement(true);
}

std::string AlertButtonView::descriptionState() const {
    std::string out = state_;
    if (!enabled_) out += out.empty() ? "disabled" : " disabled";
    return out;
}

void AlertButtonView::touchesEnded(const TouchList& touches, const Event*) {
    if (!enabled_ || !action_ || touches.empty()) return;
    auto self = shared_from_this();
    if (!pointInside(touches.front()->locationInView(self))) return;
    auto action = action_;
    action();
}

double AlertBoxView::heightOf(const View& part) {
    if (part.className() == "AlertTitle") return 24;
    if (part.className() == "AlertMessage") return 44;
    if (dynamic_cast<const TextInput*>(&part)) return 32;
    return 44;
}

double AlertBoxView::fittingHeight() const {
    double height = 8;
    for (const auto& part : subviews()) height += heightOf(*part);
    return height + 8;
}

void AlertBoxView::layoutSubviews() {
    View::layoutSubviews();
    double y = 8;
    double width = bounds().width();
    for (const auto& part : subviews()) {
        double h = heightOf(*part);
        part->setFrame({0, y, width, h});
        y += h;
    }
}

void AlertBoxView::placeIn(const View& container) {
    gfx::Rect b = container.bounds();
    double width = std::min(kWidth, b.width());
    double height = fittingHeight();
    setFrame({b.origin.x + (b.width() - width) / 2, b.origin.y + (b.height() - height) / 2, width, height});
    layoutSubviews();
}

void AlertHostView::layoutSubviews() {
    View::layoutSubviews();
    for (const auto& sub : subviews()) {
        if (auto box = std::dynamic_pointer_cast<AlertBoxView>(sub)) box->placeIn(*this);
    }
}

}  // namespace ui::detail
