#include "ui/NavigationController.h"

#include <algorithm>

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "graphics/DrawingContext.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/Path.h"
#include "graphics/TextLayout.h"
#include "ui/BarButtonItem.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/detail/BuiltInAnimators.h"
#include "ui/detail/ControllerInternal.h"

namespace ui {

namespace {

using Internal = ViewController::Internal;

// The status bar's height on this screen.
double statusBarHeight() {
    return fnd::Device::current().statusBarHeight();
}
constexpr double kHideShowBarDuration = 0.2;

bool contains(const ViewControllers& list, const ViewControllerPtr& vc) {
    return std::find(list.begin(), list.end(), vc) != list.end();
}

// The tint of a bar's items: the item's own, else the bar's (inherited through the view tree).
// Template images and titles are drawn in it; an image in its own colours is drawn as it is.
void drawBarItem(const View& view, const std::shared_ptr<gfx::Image>& image, const std::string& title,
                 bool enabled, bool chevron) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    const gfx::Rect bounds = view.bounds();
    gfx::Color tint = view.tintColor();
    if (!enabled) tint = tint.withAlpha(tint.a * 0.35);
    double x = 0;
    if (chevron) {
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
        x += 14;
    }
    if (image) {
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
    options.defaultFont = gfx::Font::system(17);
    options.defaultColor = tint;
    options.maxLines = 1;
    options.lineBreakMode = gfx::LineBreakMode::TruncatingTail;
    options.alignment = chevron ? gfx::TextAlignment::Left : gfx::TextAlignment::Center;
    gfx::AttributedString text(title);
    const double height = gfx::measureText(text, options).size.height;
    context->drawText(text, {x, (bounds.height() - height) * 0.5, bounds.width() - x, height}, options);
}

// A button of the bar: shows its image or title and runs its action when a touch ends on it.
class BarItemView : public View {
  public:
    std::string className() const override { return "BarButton"; }
    void configure(std::string title, std::function<void()> action, bool enabled) {
        title_ = std::move(title);
        action_ = std::move(action);
        enabled_ = enabled;
        setAccessibilityLabel(title_);
        setIsAccessibilityElement(true);
    }
    void setImage(std::shared_ptr<gfx::Image> image) { image_ = std::move(image); }
    void setShowsBackIndicator(bool shows) { backIndicator_ = shows; }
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
    void touchesBegan(const TouchList&, const Event*) override {}
    void touchesMoved(const TouchList&, const Event*) override {}
    void touchesCancelled(const TouchList&, const Event*) override {}
    void touchesEnded(const TouchList&, const Event*) override {
        if (enabled_ && action_) {
            auto action = action_;
            action();
        }
    }
    void drawRect(const gfx::Rect&) override { drawBarItem(*this, image_, title_, enabled_, backIndicator_); }
    void tintColorDidChange() override { setNeedsDisplay(); }

  private:
    std::string title_;
    std::function<void()> action_;
    std::shared_ptr<gfx::Image> image_;
    bool enabled_ = true;
    bool backIndicator_ = false;
};

// The plain title of the top item, in the bar's title text attributes: a bold 17-point title in black,
// or in white on a black bar, where the attributes leave them out.
class BarTitleView : public View {
  public:
    std::string className() const override { return "NavigationBarTitle"; }
    void setText(std::string text) { text_ = std::move(text); }
    std::optional<std::string> descriptionText() const override { return text_; }
    void drawRect(const gfx::Rect&) override {
        gfx::DrawingContext* context = gfx::DrawingContext::current();
        auto bar = std::dynamic_pointer_cast<NavigationBar>(superview());
        if (!context || text_.empty()) return;
        gfx::TextLayoutOptions options;
        options.defaultFont = gfx::Font::boldSystem(17);
        options.defaultColor =
            bar && bar->barStyle() == BarStyle::Black ? gfx::Color::white() : gfx::Color::black();
        options.maxLines = 1;
        options.lineBreakMode = gfx::LineBreakMode::TruncatingTail;
        options.alignment = gfx::TextAlignment::Center;
        gfx::AttributedString text(text_, bar ? bar->titleTextAttributes() : gfx::Attributes{});
        const double height = gfx::measureText(text, options).size.height;
        const gfx::Rect area = bounds();
        context->drawText(text, {0, (area.height() - height) * 0.5, area.width(), height}, options);
    }

  private:
    std::string text_;
};

std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item) {
    if (item->customView()) return item->customView();
    auto view = View::create<BarItemView>();
    std::weak_ptr<BarButtonItem> weak = item;
    view->configure(
        item->title(),
        [weak] {
            if (auto held = weak.lock()) held->sendAction();
        },
        item->isEnabled());
    view->setImage(item->image());
    view->setAccessibilityIdentifier(item->accessibilityIdentifier());
    if (item->tintColor()) view->setTintColor(item->tintColor());
    return view;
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
    if (const double above = frame().origin.y; above > 0 && above <= statusBarHeight())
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
        back->setShowsBackIndicator(!backIndicatorImage_);
        addSubview(back);
    }
    // Spaces are no views: they move the items after them (layoutSubviews).
    for (const auto& item : top->leftBarButtonItems())
        if (!item->isSpace()) addSubview(viewForItem(item));
    if (top->titleView()) {
        addSubview(top->titleView());
    } else {
        auto title = View::create<BarTitleView>();
        title->setText(top->title());
        addSubview(title);
    }
    for (const auto& item : top->rightBarButtonItems())
        if (!item->isSpace()) addSubview(viewForItem(item));
    setNeedsLayout();
    layoutSubviews();
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    // Back and left items from the left edge, the title in the middle, right items from the right edge.
    // A fixed space moves the items after it by its width (a negative one towards the edge, never past
    // it); a flexible space does nothing here.
    constexpr double kMargin = 8;
    constexpr double kDefaultWidth = 60;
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
    std::size_t index = 0;
    double x = kMargin;
    auto placeLeft = [&](const std::shared_ptr<View>& view) {
        const double w = widthOf(view);
        x = std::max(0.0, x);
        view->setFrame({x, 0, w, height});
        x += w + kMargin;
    };
    // The back button, when shown, comes before the left items.
    const std::size_t leftViews =
        std::count_if(top->leftBarButtonItems().begin(), top->leftBarButtonItems().end(),
                      [](const auto& item) { return !item->isSpace(); });
    for (; index + leftViews < leftCount; ++index) placeLeft(subs[index]);
    for (const auto& item : top->leftBarButtonItems()) {
        if (item->isSpace()) {
            x += spaceOf(*item);
            continue;
        }
        if (index >= leftCount) break;
        placeLeft(subs[index++]);
    }
    const std::size_t titleIndex = leftCount;
    // The right items first, from the bar's right edge inwards: the first item is the rightmost, as the
    // left items start with the leftmost. A title view too wide for the room between the items is
    // narrowed to it.
    double right = width - kMargin;
    std::size_t view = titleIndex + 1;
    for (const auto& item : top->rightBarButtonItems()) {
        if (view >= subs.size()) break;
        if (item->isSpace()) {
            right -= spaceOf(*item);
            continue;
        }
        auto& placed = subs[view++];
        const double w = widthOf(placed);
        right = std::min(width, right);
        right -= w;
        placed->setFrame({right, 0, w, height});
        right -= kMargin;
    }
    auto& title = subs[titleIndex];
    if (title == top->titleView() && title->frame().width() > 0) {
        const double left = std::max(x, kMargin);
        const double room = std::max(0.0, std::min(width - kMargin, right) - left);
        // A width set from outside (a new view, or one resized since) is the width it asks for.
        if (sizedTitleView_.lock() != title || title->frame().width() != titleViewGivenWidth_) {
            sizedTitleView_ = title;
            titleViewWantedWidth_ = title->frame().width();
        }
        const double w = std::min(titleViewWantedWidth_, room);
        titleViewGivenWidth_ = w;
        // Centred on the bar where it fits, else moved clear of the items.
        const double originX = std::clamp((width - w) * 0.5, left, left + room - w);
        title->setFrame({originX, 0, w, height});
    } else {
        const double w =
            std::max(0.0, width - 2 * std::max(x, kMargin + 68.0 * static_cast<double>(rightCount)));
        title->setFrame({(width - w) * 0.5, 0, w, height});
    }
}

// ---- NavigationController ----

struct NavigationController::Request {
    ViewControllers stack;
    bool animated = false;
};

struct NavigationController::Transition {
    NavigationControllerOperation operation = NavigationControllerOperation::None;
    ViewControllers oldStack;
    ViewControllers newStack;
    ViewControllerPtr from;
    ViewControllerPtr to;
    bool animated = false;
    bool immediate = false;
    bool appearance = false;
    bool done = false;
    std::shared_ptr<TransitionContext> context;
    std::shared_ptr<TransitionCoordinator> coordinator;
    AnimatedTransitioningPtr animator;
};

std::shared_ptr<NavigationController> NavigationController::create(
    const ViewControllerPtr& rootViewController) {
    return create<NavigationController>(rootViewController);
}

void NavigationController::initWithNibName(std::optional<std::string> nibName,
                                           const std::shared_ptr<fnd::Bundle>& bundle) {
    ViewController::initWithNibName(std::move(nibName), bundle);
}

void NavigationController::initWithRootViewController(const ViewControllerPtr& rootViewController) {
    ViewController::initWithNibName(std::nullopt, nullptr);
    if (!rootViewController) return;
    stack_ = {rootViewController};
    addChildViewController(rootViewController);
    rootViewController->didMoveToParentViewController(shared_from_this());
    syncBarItems();
}

ViewControllerPtr NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

ViewControllerPtr NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (auto presented = presentedViewController()) return presented;
    return top;
}

bool NavigationController::isTransitioning() const {
    return transition_ != nullptr;
}

ViewControllers NavigationController::childViewControllersForAppearanceForwarding() const {
    // Transitions send their own appearance calls; otherwise only the top controller is on screen.
    if (transition_ || stack_.empty()) return {};
    return {stack_.back()};
}

void NavigationController::pushViewController(const ViewControllerPtr& viewController, bool animated) {
    if (!viewController) return;
    ViewControllers effective = queue_.empty() ? stack_ : queue_.back()->stack;
    if (contains(effective, viewController)) {
        VLOG_ERROR("Pushing the same view controller instance (", viewController->className(),
                   ") more than once is not supported; refused");
        return;
    }
    auto parent = viewController->parentViewController();
    if (parent && parent.get() != this) {
        VLOG_ERROR("Cannot push ", viewController->className(),
                   ": it is the child of another controller; refused");
        return;
    }
    effective.push_back(viewController);
    auto request = std::make_shared<Request>();
    request->stack = std::move(effective);
    request->animated = animated;
    enqueue(request);
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
    ViewControllers effective = queue_.empty() ? stack_ : queue_.back()->stack;
    if (effective.size() < 2) return nullptr;
    auto popped = effective.back();
    effective.pop_back();
    auto request = std::make_shared<Request>();
    request->stack = std::move(effective);
    request->animated = animated;
    enqueue(request);
    return popped;
}

ViewControllers NavigationController::popToRootViewControllerAnimated(bool animated) {
    ViewControllers effective = queue_.empty() ? stack_ : queue_.back()->stack;
    if (effective.size() < 2) return {};
    return popToViewController(effective.front(), animated);
}

ViewControllers NavigationController::popToViewController(const ViewControllerPtr& viewController,
                                                          bool animated) {
    ViewControllers effective = queue_.empty() ? stack_ : queue_.back()->stack;
    auto it = std::find(effective.begin(), effective.end(), viewController);
    if (it == effective.end()) {
        VLOG_ERROR("popToViewController: the controller is not in the stack; ignored");
        return {};
    }
    ViewControllers popped(it + 1, effective.end());
    if (popped.empty()) return {};
    effective.erase(it + 1, effective.end());
    auto request = std::make_shared<Request>();
    request->stack = std::move(effective);
    request->animated = animated;
    enqueue(request);
    return popped;
}

void NavigationController::setViewControllers(ViewControllers viewControllers, bool animated) {
    ViewControllers unique;
    for (auto& vc : viewControllers) {
        if (!vc || contains(unique, vc)) continue;
        auto parent = vc->parentViewController();
        if (parent && parent.get() != this) {
            VLOG_ERROR("setViewControllers: ", vc->className(),
                       " is the child of another controller; left out");
            continue;
        }
        unique.push_back(vc);
    }
    if (unique.empty()) {
        VLOG_ERROR("setViewControllers: an empty stack is not supported; ignored");
        return;
    }
    auto request = std::make_shared<Request>();
    request->stack = std::move(unique);
    request->animated = animated;
    enqueue(request);
}

void NavigationController::enqueue(std::shared_ptr<Request> request) {
    if (transition_ && transition_->immediate) flushImmediateTransition();
    if (transition_) {
        queue_.push_back(std::move(request));
        return;
    }
    performChange(std::move(request->stack), request->animated, false);
}

void NavigationController::runNextRequest() {
    while (!transition_ && !queue_.empty()) {
        auto request = queue_.front();
        queue_.erase(queue_.begin());
        performChange(std::move(request->stack), request->animated, false);
    }
}

void NavigationController::flushImmediateTransition() {
    if (!transition_ || !transition_->immediate) return;
    auto context = transition_->context;
    if (!context->isCompleted()) context->completeTransition(true);
}

void NavigationController::performChange(ViewControllers newStack, bool animated, bool interactive) {
    auto self = fnd::sharedSelf(this);
    auto transition = std::make_shared<Transition>();
    transition->oldStack = stack_;
    transition->newStack = newStack;
    transition->from = stack_.empty() ? nullptr : stack_.back();
    transition->to = newStack.back();
    const auto& from = transition->from;
    const auto& to = transition->to;

    // Containment: arrivals join now; leavers are told now and leave when the transition ends.
    for (const auto& vc : newStack) {
        if (!contains(stack_, vc)) addChildViewController(vc);
    }
    for (const auto& vc : stack_) {
        if (!contains(newStack, vc)) {
            Internal::setMovingFromParent(*vc, true);
            vc->willMoveToParentViewController(nullptr);
        }
    }
    stack_ = newStack;
    syncBarItems();

    if (from == to) {
        // The top stays: no transition, only the containment of the others.
        for (const auto& vc : transition->oldStack) {
            if (!contains(stack_, vc)) vc->removeFromParentViewController();
        }
        for (const auto& vc : stack_) {
            if (!contains(transition->oldStack, vc)) vc->didMoveToParentViewController(self);
        }
        if (isViewLoaded()) layoutContent();
        return;
    }

    transition->operation = from && contains(transition->oldStack, to) ? NavigationControllerOperation::Pop
                                                                       : NavigationControllerOperation::Push;
    transition->animated = animated;
    transition->appearance = appearanceState() == AppearanceState::Appeared;
    transition_ = transition;

    auto delegate = this->delegate();
    announced_ = to;
    announcedDidShowDue_ = false;
    if (delegate) delegate->willShowViewController(*this, to, animated);

    AnimatedTransitioningPtr animator;
    InteractiveTransitioningPtr interaction;
    if (delegate && from) {
        animator = delegate->animationControllerForOperation(*this, transition->operation, from, to);
        if (animator) interaction = delegate->interactionControllerForAnimationController(*this, animator);
    }
    if (!isViewLoaded()) animator = nullptr, interaction = nullptr;
    if (!animator && animated && isViewLoaded() && from) {
        animator = std::make_shared<detail::SlideAnimator>(transition->operation ==
                                                           NavigationControllerOperation::Push);
    }
    if (interactive && animator && !interaction) interaction = builtInInteraction_;
    transition->animator = animator;
    transition->immediate = animator == nullptr;

    std::shared_ptr<View> container = isViewLoaded() ? transitionContainerView() : nullptr;
    auto context = TransitionContext::create(container, from, to);
    context->setAnimated(animator != nullptr);
    context->setInteractive(interaction != nullptr);
    if (isViewLoaded()) {
        gfx::Rect frame = contentFrame();
        if (from) context->setInitialFrame(from, from->view()->frame());
        context->setFinalFrame(to, frame);
    } else {
        context->setViewForKey(TransitionContextKey::From, nullptr);
        context->setViewForKey(TransitionContextKey::To, nullptr);
    }
    transition->context = context;
    auto coordinator =
        TransitionCoordinator::create(context, animator ? animator->transitionDuration(context) : 0);
    coordinator->setInitiallyInteractive(interaction != nullptr);
    transition->coordinator = coordinator;
    Internal::setCoordinator(*this, coordinator);
    if (from) Internal::setCoordinator(*from, coordinator);
    Internal::setCoordinator(*to, coordinator);

    std::weak_ptr<NavigationController> weakSelf = self;
    std::weak_ptr<Transition> weakTransition = transition;
    context->setCompletion([weakSelf, weakTransition](bool didComplete) {
        auto nav = weakSelf.lock();
        auto running = weakTransition.lock();
        if (nav && running) nav->completeTransition(running, didComplete);
    });

    if (transition->appearance) {
        if (from) from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }

    if (!detail::startAnimatedTransition(context, coordinator, animator, interaction)) {
        if (container) {
            auto toView = to->view();
            container->addSubview(toView);
            toView->setFrame(contentFrame());
            if (from && from->isViewLoaded() && from->viewIfLoaded()->superview() == container) {
                from->viewIfLoaded()->removeFromSuperview();
            }
        }
        coordinator->startAnimations();
        fnd::RunLoop::main().post([context] {
            if (!context->isCompleted()) context->completeTransition(true);
        });
    }
}

void NavigationController::completeTransition(const std::shared_ptr<Transition>& transition,
                                              bool didComplete) {
    if (transition->done) return;
    transition->done = true;
    auto self = fnd::sharedSelf(this);
    if (transition_ == transition) transition_.reset();
    const auto& from = transition->from;
    const auto& to = transition->to;
    std::shared_ptr<View> container = isViewLoaded() ? transitionContainerView() : nullptr;

    auto clearCoordinators = [&] {
        for (ViewController* vc : {static_cast<ViewController*>(this), from.get(), to.get()}) {
            if (vc && Internal::coordinator(*vc) == transition->coordinator)
                Internal::setCoordinator(*vc, nullptr);
        }
    };

    if (didComplete) {
        if (container) {
            auto toView = to->view();
            if (toView->superview() != container) container->addSubview(toView);
            toView->setFrame(contentFrame());
            auto subs = container->subviews();
            for (const auto& sub : subs) {
                if (sub != toView) sub->removeFromSuperview();
            }
        }
        if (transition->appearance) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        for (const auto& vc : transition->oldStack) {
            if (!contains(transition->newStack, vc) && vc->parentViewController() == self) {
                vc->removeFromParentViewController();
            }
            Internal::setMovingFromParent(*vc, false);
        }
        for (const auto& vc : transition->newStack) {
            if (!contains(transition->oldStack, vc)) vc->didMoveToParentViewController(self);
        }
        if (transition->animator) transition->animator->animationEnded(true);
        transition->coordinator->finish(false);
        clearCoordinators();
        if (auto delegate = this->delegate())
            delegate->didShowViewController(*this, to, transition->animated);
    } else {
        stack_ = transition->oldStack;
        syncBarItems();
        if (container) {
            if (to->isViewLoaded() && to->viewIfLoaded()->superview() == container &&
                (!from || to->viewIfLoaded() != from->viewIfLoaded())) {
                to->viewIfLoaded()->removeFromSuperview();
            }
            if (from) {
                auto fromView = from->view();
                if (fromView->superview() != container) container->addSubview(fromView);
                fromView->setFrame(contentFrame());
            }
        }
        if (transition->appearance) {
            to->beginAppearanceTransition(false, false);
            to->endAppearanceTransition();
            if (from) {
                from->beginAppearanceTransition(true, false);
                from->endAppearanceTransition();
            }
        }
        for (const auto& vc : transition->newStack) {
            if (!contains(transition->oldStack, vc)) vc->removeFromParentViewController();
        }
        for (const auto& vc : transition->oldStack) {
            if (!contains(transition->newStack, vc)) {
                Internal::setMovingFromParent(*vc, false);
                vc->didMoveToParentViewController(self);
            }
        }
        if (transition->animator) transition->animator->animationEnded(false);
        transition->coordinator->finish(true);
        clearCoordinators();
    }
    runNextRequest();
}

// ---- Interactive pop ----

bool NavigationController::beginInteractivePop() {
    if (transition_ || !queue_.empty() || stack_.size() < 2) return false;
    builtInInteraction_ = PercentDrivenInteractiveTransition::create();
    ViewControllers newStack(stack_.begin(), stack_.end() - 1);
    performChange(std::move(newStack), true, true);
    return transition_ != nullptr;
}

void NavigationController::updateInteractivePop(double percentComplete) {
    if (builtInInteraction_) builtInInteraction_->updateInteractiveTransition(percentComplete);
}

void NavigationController::finishInteractivePop() {
    if (auto interaction = std::move(builtInInteraction_)) interaction->finishInteractiveTransition();
}

void NavigationController::cancelInteractivePop() {
    if (auto interaction = std::move(builtInInteraction_)) interaction->cancelInteractiveTransition();
}

bool NavigationController::isInteractivePopRunning() const {
    return transition_ && transition_->context && transition_->context->isInteractive() &&
           transition_->coordinator->isInteractive();
}

std::shared_ptr<GestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
    ensureGestureRecognizer();
    return popRecognizer_;
}

void NavigationController::ensureGestureRecognizer() {
    if (!popRecognizer_) {
        auto pan = GestureRecognizer::create<ScreenEdgePanGestureRecognizer>();
        pan->setEdges(RectEdge::Left);
        pan->addTarget(std::weak_ptr<NavigationController>(fnd::sharedSelf(this)),
                       &NavigationController::handlePopGesture);
        popRecognizer_ = pan;
    }
    if (isViewLoaded() && popRecognizer_->view() != viewIfLoaded())
        addGestureRecognizer(viewIfLoaded(), popRecognizer_);
}

void NavigationController::handlePopGesture(GestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<PanGestureRecognizer*>(&recognizer);
    if (!pan || !isViewLoaded()) return;
    const auto& view = viewIfLoaded();
    double width = std::max(1.0, view->bounds().width());
    double progress = std::clamp(pan->translationInView(view).x / width, 0.0, 1.0);
    switch (recognizer.state()) {
        case GestureRecognizerState::Began:
            beginInteractivePop();
            break;
        case GestureRecognizerState::Changed:
            updateInteractivePop(progress);
            break;
        case GestureRecognizerState::Ended: {
            double velocity = pan->velocityInView(view).x;
            updateInteractivePop(progress);
            if (velocity > 0 || (velocity == 0 && progress > 0.5)) {
                finishInteractivePop();
            } else {
                cancelInteractivePop();
            }
            break;
        }
        case GestureRecognizerState::Cancelled:
        case GestureRecognizerState::Failed:
            cancelInteractivePop();
            break;
        default:
            break;
    }
}

void NavigationController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto top = topViewController();
    if (!top || transition_ || announced_.lock() == top) return;
    announced_ = top;
    announcedDidShowDue_ = true;
    if (auto delegate = this->delegate()) delegate->willShowViewController(*this, top, animated);
}

void NavigationController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!announcedDidShowDue_) return;
    announcedDidShowDue_ = false;
    auto top = topViewController();
    if (!top || announced_.lock() != top) return;
    // The top has appeared before its delegate hears so, as after a push (the forwarding that follows
    // finds it appeared already).
    if (shouldAutomaticallyForwardAppearanceMethods()) top->endAppearanceTransition();
    if (auto delegate = this->delegate()) delegate->didShowViewController(*this, top, animated);
}

void NavigationController::preferredContentSizeDidChangeForChildContentContainer(
    const ViewControllerPtr& child) {
    if (child && child == topViewController()) setPreferredContentSize(child->preferredContentSize());
}

// ---- The view and the bar ----

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    if (!bar_) {
        auto width = fnd::Device::current().mainScreenBounds().width;
        bar_ = View::create<NavigationBar>({0, statusBarHeight(), width, NavigationBar::kHeight});
        bar_->setAutoresizingMask(AutoresizingMask::FlexibleWidth);
        std::weak_ptr<ViewController> weak = weak_from_this();
        bar_->setBackAction([weak] {
            auto self = std::static_pointer_cast<NavigationController>(weak.lock());
            if (self && !self->isTransitioning()) self->popViewControllerAnimated(true);
        });
        bar_->setHidden(navigationBarHidden_);
        syncBarItems();
    }
    return bar_;
}

void NavigationController::syncBarItems() {
    if (!bar_) return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    std::weak_ptr<NavigationBar> weakBar = bar_;
    for (const auto& vc : stack_) {
        auto item = vc->navigationItem();
        item->setChangeHandler([weakBar] {
            if (auto bar = weakBar.lock()) bar->refresh();
        });
        items.push_back(item);
    }
    bar_->setItems(std::move(items));
}

std::shared_ptr<View> NavigationController::transitionContainerView() {
    view();
    return container_;
}

void NavigationController::loadView() {
    auto bounds = fnd::Device::current().mainScreenBounds();
    auto root = View::create<ControllerHostedView<View>>({0, 0, bounds.width, bounds.height});
    root->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    container_ = View::create({0, 0, bounds.width, bounds.height});
    container_->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    root->addSubview(container_);
    root->addSubview(navigationBar());
    setView(root);
    ensureGestureRecognizer();
    if (auto top = topViewController()) {
        auto topView = top->view();
        container_->addSubview(topView);
    }
    layoutContent();
}

gfx::Rect NavigationController::contentFrame() {
    gfx::Rect bounds = container_ ? container_->bounds() : gfx::Rect{};
    auto top = topViewController();
    if (!top || navigationBarHidden_) return bounds;
    bool underTop = (top->edgesForExtendedLayout() & RectEdge::Top) != RectEdge::None &&
                    (navigationBar()->isTranslucent() || top->extendedLayoutIncludesOpaqueBars());
    if (underTop) return bounds;
    double inset = statusBarHeight() + NavigationBar::kHeight;
    return {bounds.minX(), bounds.minY() + inset, bounds.width(), std::max(0.0, bounds.height() - inset)};
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    auto root = viewIfLoaded();
    container_->setFrame(root->bounds());
    auto& bar = navigationBar();
    // A frame a screen gave the bar stays until the bar is shown or hidden again or the size changes.
    gfx::Size size = root->bounds().size;
    if (!bar->isHidden() && !navigationBarHidden_ && barPlacedForSize_ != size) {
        bar->setFrame({0, statusBarHeight(), size.width, NavigationBar::kHeight});
        barPlacedForSize_ = size;
    }
    auto top = topViewController();
    if (!top) return;
    if (!transition_ && top->isViewLoaded() && top->viewIfLoaded()->superview() == container_) {
        top->viewIfLoaded()->setFrame(contentFrame());
    }
    // The top guide covers the status bar and the bar when the content lies under them.
    for (const auto& vc : stack_) {
        auto guide = Internal::topGuideIfMade(*vc);
        if (!guide) continue;
        bool underTop = (vc->edgesForExtendedLayout() & RectEdge::Top) != RectEdge::None;
        double length = 0;
        if (underTop &&
            (navigationBarHidden_ || bar->isTranslucent() || vc->extendedLayoutIncludesOpaqueBars())) {
            length = statusBarHeight() + (navigationBarHidden_ ? 0 : NavigationBar::kHeight);
        }
        if (guide->length() != length) guide->setLength(length);
    }
}

void NavigationController::viewWillLayoutSubviews() {
    layoutContent();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (navigationBarHidden_ == hidden) return;
    navigationBarHidden_ = hidden;
    barPlacedForSize_.reset();
    if (!isViewLoaded()) {
        if (bar_) bar_->setHidden(hidden);
        return;
    }
    auto bar = navigationBar();
    double width = viewIfLoaded()->bounds().width();
    gfx::Rect shown{0, statusBarHeight(), width, NavigationBar::kHeight};
    gfx::Rect away{0, -NavigationBar::kHeight, width, NavigationBar::kHeight};
    if (!animated) {
        bar->setHidden(hidden);
        bar->setFrame(shown);
        layoutContent();
        return;
    }
    if (!hidden) {
        bar->setHidden(false);
        bar->setFrame(away);
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    View::animate(
        kHideShowBarDuration, [bar, hidden, shown, away] { bar->setFrame(hidden ? away : shown); },
        [weak, bar, shown](bool) {
            auto self = std::static_pointer_cast<NavigationController>(weak.lock());
            if (!self) return;
            if (self->navigationBarHidden_) {
                bar->setHidden(true);
                bar->setFrame(shown);
            }
        });
    layoutContent();
}

// ---- Orientation ----

bool NavigationController::shouldAutorotate() const {
    auto top = topViewController();
    return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

InterfaceOrientationMask NavigationController::supportedInterfaceOrientations() const {
    if (auto delegate = this->delegate()) {
        if (auto mask = delegate->navigationControllerSupportedInterfaceOrientations(
                const_cast<NavigationController&>(*this))) {
            return *mask;
        }
    }
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

fnd::InterfaceOrientation NavigationController::preferredInterfaceOrientationForPresentation() const {
    auto top = topViewController();
    return top ? top->preferredInterfaceOrientationForPresentation()
               : ViewController::preferredInterfaceOrientationForPresentation();
}

// ---- Rotation ----

void NavigationController::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                            double duration) {
    ViewController::willRotateToInterfaceOrientation(orientation, duration);  // what it presents
    if (auto top = topViewController()) top->willRotateToInterfaceOrientation(orientation, duration);
}

void NavigationController::willAnimateRotationToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                                     double duration) {
    ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (auto top = topViewController()) top->willAnimateRotationToInterfaceOrientation(orientation, duration);
}

void NavigationController::didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation) {
    ViewController::didRotateFromInterfaceOrientation(fromOrientation);
    if (auto top = topViewController()) top->didRotateFromInterfaceOrientation(fromOrientation);
}

}  // namespace ui
