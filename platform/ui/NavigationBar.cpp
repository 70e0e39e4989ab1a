// The navigation bar: the top item's back button, left items, title and right items, laid out
// across the bar and drawn as the platform draws them.
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "foundation/Device.h"
#include "foundation/Weak.h"
#include "graphics/DrawingContext.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/Path.h"
#include "graphics/TextLayout.h"
#include "ui/BarButtonItem.h"
#include "ui/Control.h"
#include "ui/Event.h"
#include "ui/detail/BarGlyphs.h"

namespace ui {

namespace {

// The back button: its indicator (the chevron, or the bar's back indicator image and a gap) left of
// its title, in the font of the bar's buttons.
constexpr double kBackChevronWidth = 14;
constexpr double kBackImageGap = 6;
// The chevron alone still takes a finger.
constexpr double kBackChevronAloneWidth = 30;

// The bar's layout margins: a tablet's bar keeps its outermost items 20 points from its edges, as the
// platform's does. A phone's keeps 8: an image item there is a button 60 points wide with its image in
// the middle, which then stands about where the platform draws it. The back button keeps its chevron
// close to the edge on both; items of one side stand kItemSpacing apart.
constexpr double kBackButtonMargin = 8;
constexpr double kItemSpacing = 8;
double edgeMargin() {
    return fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad ? 20 : 8;
}

gfx::Font barItemFont() {
    return gfx::Font::system(17);
}

double backIndicatorWidth(const std::shared_ptr<gfx::Image>& image) {
    return image ? image->size().width + kBackImageGap : kBackChevronWidth;
}

// The width of a back button showing `title` (the indicator alone when it is empty).
double backButtonWidth(const std::string& title, const std::shared_ptr<gfx::Image>& indicatorImage) {
    const double indicator = backIndicatorWidth(indicatorImage);
    if (title.empty()) return std::max(indicator, kBackChevronAloneWidth);
    gfx::TextLayoutOptions options;
    options.defaultFont = barItemFont();
    options.maxLines = 1;
    return indicator + std::ceil(gfx::measureText(gfx::AttributedString(title), options).size.width);
}

// What a bar button shows: an image, a title or an icon system item's glyph.
struct BarItemContent {
    std::shared_ptr<gfx::Image> image;
    std::string title;
    std::optional<BarButtonSystemItem> glyph;
};

// The tint of a bar's items: the item's own, else the bar's (inherited through the view tree).
// Template images, glyphs and titles are drawn in it; an image in its own colours is drawn as it is. A
// back button draws its indicator (its image, else the chevron) left of its title.
void drawBarItem(const View& view, const BarItemContent& content, bool enabled, bool highlighted,
                 bool backIndicator) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    const gfx::Rect bounds = view.bounds();
    const gfx::Color tint = detail::barItemColor(view.tintColor(), enabled, highlighted);
    const auto& image = content.image;
    const auto& title = content.title;
    if (content.glyph && !image && title.empty() && !backIndicator) {
        detail::drawBarGlyph(*context, *content.glyph, bounds, tint);
        return;
    }
    double x = 0;
    const bool chevron = backIndicator && !image;
    if (backIndicator && image) {
        const gfx::Size size = image->size();
        const gfx::Rect target{0, (bounds.height() - size.height) * 0.5, size.width, size.height};
        if (image->isTemplate()) {
            context->drawImageTinted(*image, target, tint);
        } else {
            context->drawImage(*image, target);
        }
        x += backIndicatorWidth(image);
    } else if (chevron) {
        // The back indicator: a chevron 12 points high, left of the title.
        const double midY = bounds.midY();
        gfx::Path path;
        path.moveTo({x + 9, midY - 7});
        path.lineTo({x + 2, midY});
        path.lineTo({x + 9, midY + 7});
        context->save();
        context->setStrokeColor(tint);
        context->setLineWidth(2.5);
        context->setLineCap(gfx::LineCap::Round);
        context->setLineJoin(gfx::LineJoin::Round);
        context->stroke(path);
        context->restore();
        x += kBackChevronWidth;
    }
    if (image && !backIndicator) {
        const gfx::Size size = image->size();
        const gfx::Rect target{std::max(x, (bounds.width() - size.width) * 0.5),
                               (bounds.height() - size.height) * 0.5, size.width, size.height};
        if (image->isTemplate()) {
            context->drawImageTinted(*image, target, tint);
        } else {
            context->drawImage(*image, target);
        }
        return;
    }
    if (title.empty()) return;
    gfx::TextLayoutOptions options;
    options.defaultFont = barItemFont();
    options.defaultColor = tint;
    options.maxLines = 1;
    options.lineBreakMode = gfx::LineBreakMode::TruncatingTail;
    options.alignment = backIndicator ? gfx::TextAlignment::Left : gfx::TextAlignment::Center;
    gfx::AttributedString text(title);
    const double height = gfx::measureText(text, options).size.height;
    context->drawText(text, {x, (bounds.height() - height) * 0.5, bounds.width() - x, height}, options);
}

// A button of the bar: shows its image or title and runs its action when a touch ends on it.
class BarItemView : public View {
  public:
    std::string className() const override { return "BarButton"; }
    void configure(std::string title, std::function<void()> action, bool enabled) {
        action_ = std::move(action);
        enabled_ = enabled;
        setTitle(std::move(title));
        setIsAccessibilityElement(true);
    }
    const std::string& title() const { return title_; }
    // A back button showing its chevron alone is still read out as "Back".
    void setTitle(std::string title) {
        if (title == title_ && !accessibilityLabel().empty()) return;
        title_ = std::move(title);
        setAccessibilityLabel(title_.empty() && backIndicator_ ? std::string("Back") : title_);
        setNeedsDisplay();
    }
    void setImage(std::shared_ptr<gfx::Image> image) { image_ = std::move(image); }
    // An icon system item: its glyph, read out by the platform's name for it.
    void setGlyph(BarButtonSystemItem glyph, std::string spokenName) {
        glyph_ = glyph;
        setAccessibilityLabel(std::move(spokenName));
        setNeedsDisplay();
    }
    void setShowsBackIndicator(bool shows) { backIndicator_ = shows; }
    // Shown as the item is now: an item disabled or enabled while its button shows.
    void follow(BarButtonItem& item) {
        std::weak_ptr<BarItemView> weak = fnd::weakSelf(this);
        enabledObservation_ = item.observeEnabled([weak](bool enabled) {
            if (auto self = weak.lock()) self->setEnabled(enabled);
        });
    }
    void setEnabled(bool enabled) {
        if (enabled_ == enabled) return;
        enabled_ = enabled;
        if (!enabled) highlighted_ = false;
        setNeedsDisplay();
    }
    std::optional<std::string> descriptionText() const override {
        if (title_.empty()) return std::nullopt;
        return title_;
    }
    std::string descriptionState() const override {
        std::string state = enabled_ ? std::string{} : "disabled";
        if (image_ && !image_->name().empty())
            state += (state.empty() ? "image=" : " image=") + image_->name();
        return state;
    }
    // Held down it fades while the finger stays within a button's reach of it, and acts when the
    // finger lifts there.
    void touchesBegan(const TouchList& touches, const Event* event) override {
        setHighlighted(isOver(touches, event));
    }
    void touchesMoved(const TouchList& touches, const Event* event) override {
        setHighlighted(isOver(touches, event));
    }
    void touchesCancelled(const TouchList&, const Event*) override { setHighlighted(false); }
    void touchesEnded(const TouchList& touches, const Event* event) override {
        setHighlighted(false);
        if (isOver(touches, event) && action_) {
            auto action = action_;
            action();
        }
    }
    void drawRect(const gfx::Rect&) override {
        drawBarItem(*this, {image_, title_, glyph_}, enabled_, highlighted_, backIndicator_);
    }
    void tintColorDidChange() override { setNeedsDisplay(); }

  private:
    bool isOver(const TouchList& touches, const Event* event) {
        return enabled_ && !touches.empty() &&
               touchCountsAsInside(*this, touches.front()->locationInView(shared_from_this()), event);
    }
    void setHighlighted(bool highlighted) {
        if (highlighted_ == highlighted) return;
        highlighted_ = highlighted;
        setNeedsDisplay();
    }

    std::string title_;
    std::function<void()> action_;
    std::shared_ptr<gfx::Image> image_;
    std::optional<BarButtonSystemItem> glyph_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool backIndicator_ = false;
    fnd::Subscription enabledObservation_;
};

// The plain title of the top item, in the bar's title text attributes: a bold 17-point title in black,
// or in white on a black bar, where the attributes leave them out.
class BarTitleView : public View {
  public:
    std::string className() const override { return "NavigationBarTitle"; }
    void setText(std::string text) { text_ = std::move(text); }
    std::optional<std::string> descriptionText() const override { return text_; }
    // The width of the whole title.
    double textWidth() const {
        if (text_.empty()) return 0;
        return std::ceil(gfx::measureText(attributedText(), options()).size.width);
    }
    void drawRect(const gfx::Rect&) override {
        gfx::DrawingContext* context = gfx::DrawingContext::current();
        if (!context || text_.empty()) return;
        const gfx::TextLayoutOptions layout = options();
        const gfx::AttributedString text = attributedText();
        const double height = gfx::measureText(text, layout).size.height;
        const gfx::Rect area = bounds();
        context->drawText(text, {0, (area.height() - height) * 0.5, area.width(), height}, layout);
    }

  private:
    gfx::TextLayoutOptions options() const {
        auto bar = std::dynamic_pointer_cast<NavigationBar>(superview());
        gfx::TextLayoutOptions options;
        options.defaultFont = gfx::Font::boldSystem(17);
        options.defaultColor =
            bar && bar->barStyle() == BarStyle::Black ? gfx::Color::white() : gfx::Color::black();
        options.maxLines = 1;
        options.lineBreakMode = gfx::LineBreakMode::TruncatingTail;
        options.alignment = gfx::TextAlignment::Center;
        return options;
    }
    gfx::AttributedString attributedText() const {
        auto bar = std::dynamic_pointer_cast<NavigationBar>(superview());
        return gfx::AttributedString(text_, bar ? bar->titleTextAttributes() : gfx::Attributes{});
    }

  private:
    std::string text_;
};

std::shared_ptr<View> makeItemView(const std::shared_ptr<BarButtonItem>& item) {
    if (item->customView()) return item->customView();
    auto view = View::create<BarItemView>();
    std::weak_ptr<BarButtonItem> weak = item;
    view->configure(
        item->title(),
        [weak] {
            if (auto held = weak.lock()) held->sendAction();
        },
        item->isEnabled());
    view->follow(*item);
    view->setImage(item->image());
    // An icon is as wide as its glyph and its padding (the bar lays a button out at its width).
    if (auto glyph = detail::glyphOf(*item)) {
        view->setGlyph(*glyph, item->accessibilityLabel());
        if (auto size = detail::barGlyphSize(*glyph))
            view->setFrame({0, 0, size->width + 2 * detail::kBarGlyphPadding, NavigationBar::kHeight});
    }
    view->setAccessibilityIdentifier(item->accessibilityIdentifier());
    if (item->tintColor()) view->setTintColor(item->tintColor());
    return view;
}

// What a title view shows beyond its frame: a shown subview may stand out of it (a logo wider than the
// hidden title the view was sized by). `before`: how far left of its origin; `contentMaxX`: the right
// edge of what stands out on the right, from its origin (0 when nothing does). What lies within the
// frame is taken to move and size with it.
struct TitleReach {
    double before = 0;
    double contentMaxX = 0;
};

TitleReach titleReachOf(const View& title) {
    TitleReach reach;
    if (title.clipsToBounds()) return reach;
    const double width = title.bounds().width();
    for (const auto& sub : title.subviews()) {
        if (sub->isHidden() || sub->alpha() < 0.01) continue;
        const gfx::Rect frame = sub->frame();
        reach.before = std::max(reach.before, -frame.minX());
        if (frame.maxX() > width + 0.5) reach.contentMaxX = std::max(reach.contentMaxX, frame.maxX());
    }
    return reach;
}

// An item of one side: a view and its width, or a fixed space (no view) and its width.
struct BarSlot {
    std::shared_ptr<View> view;
    double width = 0;
    bool yields = false;
    double asked = 0;  // what a yielding item asks for
};

// A custom view that resists compression less than the title gives up width for it, as the
// platform's bar lets a search field shrink before its title; never below a finger's width.
constexpr double kYieldingItemMinimumWidth = 44;
bool yieldsTo(const View& item, const View& title) {
    return item.contentCompressionResistancePriority(LayoutConstraintAxis::Horizontal) <
           title.contentCompressionResistancePriority(LayoutConstraintAxis::Horizontal);
}

// Takes up to `excess` points from the yielding items, the last (nearest the title) first.
void shrinkYielding(std::vector<BarSlot>& slots, double excess) {
    for (auto slot = slots.rbegin(); slot != slots.rend() && excess > 0; ++slot) {
        if (!slot->yields) continue;
        const double taken = std::clamp(slot->width - kYieldingItemMinimumWidth, 0.0, excess);
        slot->width -= taken;
        excess -= taken;
    }
}

// Places the right items leftwards from `end`, kItemSpacing apart, never past the bar's right edge
// (only measures unless `apply`); answers where they start.
double placeRightItems(const std::vector<BarSlot>& slots, double end, double barWidth, double height,
                       bool apply) {
    double right = end;
    for (const auto& slot : slots) {
        if (!slot.view) {
            right -= slot.width;
            continue;
        }
        right = std::min(barWidth, right);
        right -= slot.width;
        if (apply) slot.view->setFrame({right, 0, slot.width, height});
        right -= kItemSpacing;
    }
    return right + kItemSpacing;
}

}  // namespace

// ---- NavigationBar ----

std::shared_ptr<gfx::Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    for (const auto& [m, image] : backgroundImages_) {
        if (m == metrics) return image;
    }
    return nullptr;
}

void NavigationBar::setBackgroundImage(std::shared_ptr<gfx::Image> image, BarMetrics metrics) {
    std::erase_if(backgroundImages_, [metrics](const auto& entry) { return entry.first == metrics; });
    if (image) backgroundImages_.emplace_back(metrics, std::move(image));
    setNeedsDisplay();
}

void NavigationBar::setTitleTextAttributes(gfx::Attributes attributes) {
    titleTextAttributes_ = std::move(attributes);
    for (const auto& sub : subviews()) sub->setNeedsDisplay();
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    std::erase(items, nullptr);
    items_ = std::move(items);
    refresh();
}

std::string NavigationBar::displayedTitle() const {
    auto top = topItem();
    if (!top || top->titleView()) return {};
    return top->title();
}

std::optional<std::string> NavigationBar::displayedBackTitle() const {
    auto top = topItem();
    auto back = backItem();
    if (!top || !back || top->hidesBackButton()) return std::nullopt;
    if (!top->leftBarButtonItems().empty() && !top->leftItemsSupplementBackButton()) return std::nullopt;
    if (auto item = back->backBarButtonItem()) return item->title();
    if (!back->title().empty()) return back->title();
    return std::string("Back");
}

void NavigationBar::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    const gfx::Rect area = bounds();
    // A bar right under the status bar reaches up behind it, as the platform's bars do: the strip
    // above the bar is the bar's own colour, not whatever lies under the navigation's view.
    gfx::Rect backdrop = area;
    if (const double above = frame().origin.y; above > 0 && above <= fnd::Device::current().statusBarHeight())
        backdrop = {area.minX(), area.minY() - above, area.width(), area.height() + above};
    if (auto image = backgroundImageForBarMetrics(BarMetrics::Default)) {
        context->drawImage(*image, backdrop);
    } else {
        gfx::Color fill = barTintColor_                  ? *barTintColor_
                          : barStyle_ == BarStyle::Black ? gfx::Color::fromRGB255(20, 20, 20)
                                                         : gfx::Color::fromRGB255(247, 247, 247);
        // A translucent bar lets a little of what scrolls under it through.
        if (translucent_) fill = fill.withAlpha(fill.a * 0.94);
        context->setFillColor(fill);
        context->fillRect(backdrop);
    }
    // The hairline under the bar: the shadow image when one is set, else a faint dark line.
    const gfx::Rect hairline{0, area.maxY() - 0.5, area.width(), 0.5};
    if (shadowImage_) {
        context->drawImage(*shadowImage_, hairline);
    } else {
        context->setFillColor(gfx::Color::black().withAlpha(0.3));
        context->fillRect(hairline);
    }
}

std::optional<std::string> NavigationBar::descriptionText() const {
    return std::nullopt;
}

void NavigationBar::refresh() {
    auto old = subviews();
    for (const auto& sub : old) sub->removeFromSuperview();
    backButton_.reset();
    itemViews_.clear();
    auto top = topItem();
    if (!top) return;
    if (auto backTitle = displayedBackTitle()) {
        auto back = View::create<BarItemView>();
        std::weak_ptr<View> weakSelf = weak_from_this();
        back->configure(
            *backTitle,
            [weakSelf] {
                auto self = std::static_pointer_cast<NavigationBar>(weakSelf.lock());
                if (self && self->backAction_) {
                    auto action = self->backAction_;
                    action();
                }
            },
            true);
        back->setAccessibilityIdentifier("Back");
        back->setImage(backIndicatorImage_);
        back->setShowsBackIndicator(true);
        addSubview(back);
        backButton_ = back;
        backTitle_ = *backTitle;
    }
    // Spaces are no views: they move the items after them (layoutSubviews).
    auto addItem = [this](const std::shared_ptr<BarButtonItem>& item) {
        if (item->isSpace()) return;
        auto view = makeItemView(item);
        addSubview(view);
        itemViews_.emplace_back(item, view);
    };
    for (const auto& item : top->leftBarButtonItems()) addItem(item);
    if (top->titleView()) {
        addSubview(top->titleView());
    } else {
        auto title = View::create<BarTitleView>();
        title->setText(top->title());
        addSubview(title);
    }
    for (const auto& item : top->rightBarButtonItems()) addItem(item);
    setNeedsLayout();
    layoutSubviews();
}

double NavigationBar::askedWidth(const std::shared_ptr<View>& view) const {
    // A width set from outside (a new view, or one resized since) is the width it asks for.
    const double current = view->frame().width();
    for (const auto& entry : givenWidths_)
        if (entry.view.lock() == view) return current == entry.given ? entry.asked : current;
    return current;
}

void NavigationBar::setGivenWidth(const std::shared_ptr<View>& view, double asked, double given) {
    std::erase_if(givenWidths_, [&view](const GivenWidth& entry) {
        auto held = entry.view.lock();
        return !held || held == view;
    });
    givenWidths_.push_back({view, asked, given});
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    // Back and left items from the left edge, the title in the middle, right items from the right edge.
    // A fixed space moves the items after it by its width (a negative one towards the edge, never past
    // it); a flexible space does nothing here.
    constexpr double kDefaultWidth = 60;
    const double margin = edgeMargin();
    const double width = bounds().width();
    const double height = bounds().height();
    auto top = topItem();
    if (!top) return;
    const auto& subs = subviews();
    auto widthOf = [&](const std::shared_ptr<View>& view) {
        return view->frame().width() > 0 && view != top->titleView() ? view->frame().width() : kDefaultWidth;
    };
    auto spaceOf = [](const BarButtonItem& item) {
        return item.systemItem() == BarButtonSystemItem::FixedSpace ? item.width() : 0.0;
    };
    std::size_t rightCount = 0;
    for (const auto& item : top->rightBarButtonItems())
        if (!item->isSpace()) ++rightCount;
    if (subs.size() < rightCount + 1) return;
    const std::size_t leftCount = subs.size() - rightCount - 1;  // everything before the title
    const std::size_t titleIndex = leftCount;
    auto& title = subs[titleIndex];
    const bool sizedTitle = title == top->titleView() && title->frame().width() > 0;
    const double titleViewWidth = sizedTitle ? askedWidth(title) : 0;
    // The width of the title centred on the bar: the title view's, or the whole plain title's.
    double titleWidth = titleViewWidth;
    if (auto plain = std::dynamic_pointer_cast<BarTitleView>(title)) titleWidth = plain->textWidth();
    const TitleReach reach = titleReachOf(*title);

    // The right items, from the bar's right edge inwards: the first item is the rightmost, as the left
    // items start with the leftmost. Those that yield to the title give up width where the centred
    // title would come closer than the spacing, the nearest to it first.
    std::vector<BarSlot> right;
    std::size_t view = titleIndex + 1;
    for (const auto& item : top->rightBarButtonItems()) {
        if (view >= subs.size()) break;
        if (item->isSpace()) {
            right.push_back({nullptr, spaceOf(*item)});
            continue;
        }
        auto& placed = subs[view++];
        const bool yields = placed == item->customView() && yieldsTo(*placed, *title);
        const double asked = yields && askedWidth(placed) > 0 ? askedWidth(placed) : widthOf(placed);
        right.push_back({placed, asked, yields, asked});
    }
    if (titleWidth > 0) {
        const double centredEnd = (width - titleWidth) * 0.5 + std::max(titleWidth, reach.contentMaxX);
        shrinkYielding(
            right, centredEnd + kItemSpacing - placeRightItems(right, width - margin, width, height, false));
    }
    const double rightItemsStart = placeRightItems(right, width - margin, width, height, true);
    for (const auto& slot : right)
        if (slot.yields) setGivenWidth(slot.view, slot.asked, slot.width);
    const double rightEnd = rightItemsStart - kItemSpacing;  // where the title must end

    // The back button, when shown, comes before the left items. Answers where the title may start.
    auto back = std::static_pointer_cast<BarItemView>(backButton_.lock());
    if (back && (subs.empty() || subs.front() != back)) back.reset();
    auto layoutLeft = [&](double backWidth, bool apply) {
        double x = back ? kBackButtonMargin : margin;
        auto placeLeft = [&](const std::shared_ptr<View>& view, double w) {
            x = std::max(0.0, x);
            if (apply) view->setFrame({x, 0, w, height});
            x += w + kItemSpacing;
        };
        std::size_t index = 0;
        if (back) placeLeft(subs[index++], backWidth);
        for (const auto& item : top->leftBarButtonItems()) {
            if (item->isSpace()) {
                x += spaceOf(*item);
                continue;
            }
            if (index >= leftCount) break;
            placeLeft(subs[index], widthOf(subs[index]));
            ++index;
        }
        return x;
    };
    if (back) {
        // The whole title where it ends before the centred title starts (or, with no title, before the
        // right items), else "Back", else the chevron alone.
        const double limit =
            titleWidth > 0 ? std::min((width - titleWidth) * 0.5, rightItemsStart) : rightItemsStart;
        std::vector<std::string> choices{backTitle_};
        if (!backTitle_.empty() && backTitle_ != "Back") choices.emplace_back("Back");
        if (!backTitle_.empty()) choices.emplace_back();
        std::string shown;
        for (const auto& choice : choices) {
            shown = choice;
            if (layoutLeft(backButtonWidth(choice, backIndicatorImage_), false) <= limit) break;
        }
        back->setTitle(shown);
    }
    const double x = layoutLeft(back ? backButtonWidth(back->title(), backIndicatorImage_) : 0, true);

    if (sizedTitle) {
        // A title view too wide for the room between the items is narrowed to it; centred on the bar
        // where it fits, else moved clear of the items, with what it shows beyond its frame.
        const double left = std::max(x, margin);
        const double end = std::min(width - margin, rightEnd);
        const double w = std::min(titleViewWidth, std::max(0.0, end - left - reach.before));
        const double lowest = left + reach.before;
        const double highest = end - std::max(w, reach.contentMaxX);
        const double originX = std::max(lowest, std::min((width - w) * 0.5, highest));
        title->setFrame({originX, 0, w, height});
        setGivenWidth(title, titleViewWidth, w);
    } else {
        const double inset = std::max({x, margin + 68.0 * static_cast<double>(rightCount), width - rightEnd});
        const double w = std::max(0.0, width - 2 * inset);
        title->setFrame({(width - w) * 0.5, 0, w, height});
    }
}

std::shared_ptr<View> NavigationBar::viewForItem(const BarButtonItem& item) const {
    for (const auto& [shown, view] : itemViews_) {
        auto held = view.lock();
        if (shown.lock().get() == &item && held && held->superview().get() == this) return held;
    }
    return nullptr;
}

std::shared_ptr<View> NavigationBar::backButton() const {
    auto back = backButton_.lock();
    return back && back->superview().get() == this ? back : nullptr;
}

std::optional<std::string> NavigationBar::shownBackTitle() const {
    auto back = backButton();
    if (!back) return std::nullopt;
    return std::static_pointer_cast<BarItemView>(back)->title();
}

}  // namespace ui
