#include "ui/Toolbar.h"

#include <algorithm>

#include "foundation/Weak.h"
#include "graphics/DrawingContext.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/detail/BarGlyphs.h"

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

namespace {

// A bar button: the item's title or image as a system button shows them, or the glyph of an icon system
// item in its tint, as wide as the glyph and its padding and as high as the bar.
class BarButton : public Button {
  public:
    void setGlyph(std::optional<BarButtonSystemItem> glyph) {
        if (glyph_ == glyph) return;
        glyph_ = glyph;
        invalidateIntrinsicContentSize();
        setNeedsDisplay();
    }
    gfx::Size intrinsicContentSize() const override {
        if (auto size = glyph_ ? detail::barGlyphSize(*glyph_) : std::nullopt)
            return {size->width + 2 * detail::kBarGlyphPadding, Toolbar::kHeight};
        return Button::intrinsicContentSize();
    }
    void drawRect(const gfx::Rect& rect) override {
        Button::drawRect(rect);
        gfx::DrawingContext* context = gfx::DrawingContext::current();
        if (!context || !glyph_) return;
        detail::drawBarGlyph(*context, *glyph_, bounds(),
                             detail::barItemColor(tintColor(), isEnabled(), isHighlighted()));
    }
    void tintColorDidChange() override {
        Button::tintColorDidChange();
        if (glyph_) setNeedsDisplay();
    }
    // An item disabled or enabled while its button shows.
    void follow(BarButtonItem& item) {
        std::weak_ptr<BarButton> weak = fnd::weakSelf(this);
        enabledObservation_ = item.observeEnabled([weak](bool enabled) {
            if (auto self = weak.lock()) self->setEnabled(enabled);
        });
    }

  private:
    std::optional<BarButtonSystemItem> glyph_;
    fnd::Subscription enabledObservation_;
};

// A button shows its item as the item is now.
void configureButton(BarButton& button, const BarButtonItem& item) {
    const std::string title = item.title();
    button.setTitle(title.empty() ? std::nullopt : std::optional(title), ControlState::Normal);
    button.setImage(item.image(), ControlState::Normal);
    button.setGlyph(detail::glyphOf(item));
    button.setTintColor(item.tintColor());
    button.setEnabled(item.isEnabled());
    button.setAccessibilityIdentifier(item.accessibilityIdentifier());
    button.setAccessibilityLabel(item.accessibilityLabel());
}

std::shared_ptr<BarButton> makeButton(const std::shared_ptr<BarButtonItem>& item) {
    auto button = View::create<BarButton>();
    button->setButtonType(ButtonType::System);
    // An item with nothing to show yet (its image still to come) keeps a finger's room.
    if (item->title().empty() && !item->image() && !detail::glyphOf(*item))
        button->setFrame({0, 0, Toolbar::kHeight, Toolbar::kHeight});
    std::weak_ptr<BarButtonItem> weak = item;
    button->addAction(
        [weak](const ControlPtr&, const Event*) {
            if (auto held = weak.lock()) held->sendAction();
        },
        ControlEvents::TouchUpInside);
    button->follow(*item);
    return button;
}

}  // namespace

// The button of an item that stays is kept, shown as the item is now: what points at it (a popover
// over its share button) still finds it after the bar is given its items again.
void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    std::erase(items, nullptr);
    std::vector<std::pair<std::shared_ptr<BarButtonItem>, std::shared_ptr<BarButton>>> kept;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& view = itemViews_[i];
        if (view && view->superview().get() == this) view->removeFromSuperview();
        if (auto button = std::dynamic_pointer_cast<BarButton>(view); button && !items_[i]->customView())
            kept.emplace_back(items_[i], std::move(button));
    }
    itemViews_.clear();
    items_ = std::move(items);
    for (const auto& item : items_) {
        std::shared_ptr<View> view;
        if (item->customView()) {
            view = item->customView();
        } else if (!item->isSpace()) {
            auto same =
                std::find_if(kept.begin(), kept.end(), [&item](const auto& k) { return k.first == item; });
            if (same != kept.end()) {
                view = std::move(same->second);
                kept.erase(same);
            } else {
                view = makeButton(item);
            }
            configureButton(static_cast<BarButton&>(*view), *item);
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
