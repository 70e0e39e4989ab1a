#include "ui/Toolbar.h"

#include <algorithm>

#include "graphics/DrawingContext.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"

namespace ui {

void Toolbar::setBarStyle(BarStyle style) {
    if (barStyle_ == style) return;
    barStyle_ = style;
    setNeedsDisplay();
}

void Toolbar::setBarTintColor(std::optional<gfx::Color> color) {
    barTintColor_ = color;
    setNeedsDisplay();
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    for (const auto& view : itemViews_) {
        if (view && view->superview().get() == this) view->removeFromSuperview();
    }
    itemViews_.clear();
    std::erase(items, nullptr);
    items_ = std::move(items);
    for (const auto& item : items_) {
        std::shared_ptr<View> view;
        if (item->customView()) {
            view = item->customView();
        } else if (!item->isSpace()) {
            auto button = Button::buttonWithType(ButtonType::System);
            if (!item->title().empty()) button->setTitle(item->title(), ControlState::Normal);
            if (item->image()) button->setImage(item->image(), ControlState::Normal);
            if (item->tintColor()) button->setTintColor(item->tintColor());
            button->setEnabled(item->isEnabled());
            button->setAccessibilityIdentifier(item->accessibilityIdentifier());
            // A system icon (reload, share...) is drawn by the platform, not by us: keep its
            // standard touch area so it can be laid out and tapped.
            if (item->title().empty() && !item->image()) button->setFrame({0, 0, kHeight, kHeight});
            std::weak_ptr<BarButtonItem> weak = item;
            button->addAction(
                [weak](const ControlPtr&, const Event*) {
                    if (auto held = weak.lock()) held->sendAction();
                },
                ControlEvents::TouchUpInside);
            view = button;
        }
        if (view) addSubview(view);
        itemViews_.push_back(std::move(view));
    }
    setNeedsLayout();
}

std::shared_ptr<View> Toolbar::viewForItem(const BarButtonItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == &item) return itemViews_[i];
    }
    return nullptr;
}

void Toolbar::layoutSubviews() {
    View::layoutSubviews();
    gfx::Rect b = bounds();
    // Widths first: views by their size, fixed spaces by theirs, flexible ones share the rest.
    std::vector<double> widths(items_.size(), 0);
    double used = 2 * kPadding;
    int flexible = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = *items_[i];
        if (const auto& view = itemViews_[i]) {
            gfx::Size size = view->intrinsicContentSize();
            widths[i] =
                item.width() > 0 ? item.width() : (size.width > 0 ? size.width : view->frame().width());
        } else if (item.systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        } else {
            widths[i] = item.width();
        }
        used += widths[i];
    }
    if (items_.size() > 1) used += kItemSpacing * static_cast<double>(items_.size() - 1);
    double share = flexible > 0 ? std::max(0.0, b.width() - used) / flexible : 0;
    double x = b.minX() + kPadding;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace) widths[i] = share;
        if (const auto& view = itemViews_[i]) {
            gfx::Size size = view->intrinsicContentSize();
            double height = size.height > 0 ? size.height : std::min(view->frame().height(), b.height());
            view->setFrame({x, b.minY() + (b.height() - height) / 2, widths[i], height});
        }
        x += widths[i] + kItemSpacing;
    }
}

void Toolbar::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    gfx::Color fallback =
        barStyle_ == BarStyle::Black ? gfx::Color::fromWhite(0.11, 0.73) : gfx::Color::fromWhite(0.97, 0.8);
    gfx::Color color = barTintColor_.value_or(fallback);
    if (!translucent_) color = color.withAlpha(1);
    context->setFillColor(color);
    context->fillRect(bounds());
}

std::string Toolbar::descriptionState() const {
    return barStyle_ == BarStyle::Black ? "barStyle=black" : "";
}

}  // namespace ui
