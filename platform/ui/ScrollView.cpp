#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/detail/LayoutEngine.h"

namespace ui {

namespace detail {

struct ScrollObservers {
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, ScrollView::ContentSizeObserver>> sizes;
    std::vector<std::pair<std::uint64_t, ScrollView::ContentOffsetObserver>> offsets;

    void remove(std::uint64_t id) {
        std::erase_if(sizes, [id](const auto& entry) { return entry.first == id; });
        std::erase_if(offsets, [id](const auto& entry) { return entry.first == id; });
    }
    bool has(std::uint64_t id) const {
        return std::any_of(sizes.begin(), sizes.end(), [id](const auto& e) { return e.first == id; }) ||
               std::any_of(offsets.begin(), offsets.end(), [id](const auto& e) { return e.first == id; });
    }
    // The token of a registration; it outlives the view harmlessly.
    static fnd::Subscription subscription(const std::shared_ptr<ScrollObservers>& observers,
                                          std::uint64_t id) {
        return fnd::Subscription([weak = std::weak_ptr<ScrollObservers>(observers), id] {
            if (auto alive = weak.lock()) alive->remove(id);
        });
    }
};

// Lets the pan begin only along an axis the view can scroll, so that a horizontal strip inside a
// vertical list leaves vertical drags to the list.
class ScrollPanDelegate : public GestureRecognizerDelegate {
  public:
    explicit ScrollPanDelegate(ScrollView& view) : view_(view) {}

    bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) override {
        if (recognizer.numberOfTouches() == 0) start_ = touch.locationInWindow();
        return true;
    }

    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override {
        if (!view_.isScrollEnabled()) return false;
        gfx::Point now = recognizer.locationInView(nullptr);
        double dx = std::abs(now.x - start_.x), dy = std::abs(now.y - start_.y);
        if (dx == 0 && dy == 0) return view_.canScrollHorizontally() || view_.canScrollVertically();
        return dx >= dy ? view_.canScrollHorizontally() : view_.canScrollVertically();
    }

  private:
    ScrollView& view_;  // owns this delegate
    gfx::Point start_;
};

}  // namespace detail

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// Below this release speed (points per second) a paging scroll settles on the nearest page.
constexpr double kPagingFlickVelocity = 200;
constexpr double kBounceBackDuration = 0.3;
constexpr double kMinimumDecelerationDuration = 0.2;
constexpr double kMaximumDecelerationDuration = 2.5;

double easeInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}
double easeOut(double t) {
    return 1 - (1 - t) * (1 - t);
}  // constant deceleration

bool nearlyEqual(gfx::Point a, gfx::Point b) {
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

}  // namespace

// ---- Observation ----

// ---- The scroll view ----

struct ScrollView::Animation {
    enum class Purpose { Programmatic, Deceleration, ScrollToTop };
    gfx::Point from;
    gfx::Point to;
    double start = 0;
    double duration = 0;
    Purpose purpose = Purpose::Programmatic;
    gfx::Point last;  // the offset the animation last set
    // A paging snap: the page it heads for along each axis that pages, whatever size pages take on
    // the way (a turn); none where its target is no whole page (a delegate's own target).
    std::optional<double> pageX;
    std::optional<double> pageY;
};

ScrollView::ScrollView() : observers_(std::make_shared<detail::ScrollObservers>()) {
    setClipsToBounds(true);
}

ScrollView::~ScrollView() = default;

void ScrollView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    setUpPanRecognizer();
}

void ScrollView::initWithCoder() {
    View::initWithCoder();
    setUpPanRecognizer();
}

void ScrollView::setUpPanRecognizer() {
    if (pan_) return;
    auto self = weak_from_this().lock();
    if (!self) return;
    pan_ = GestureRecognizer::create<PanGestureRecognizer>();
    panDelegate_ = std::make_shared<detail::ScrollPanDelegate>(*this);
    pan_->setDelegate(panDelegate_);
    pan_->addAction([weak = weak_from_this()](GestureRecognizer&) {
        if (auto view = std::static_pointer_cast<ScrollView>(weak.lock())) view->panned();
    });
    pan_->setEnabled(scrollEnabled_);
    addGestureRecognizer(self, pan_);
}

// ---- Content ----

void ScrollView::setContentOffset(gfx::Point offset) {
    stopAnimation();
    gfx::Rect b = bounds();
    b.origin = offset;
    setBounds(b);
}

void ScrollView::setContentOffset(gfx::Point offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    if (nearlyEqual(offset, contentOffset())) return;
    stopAnimation();
    startAnimation(offset, kScrollAnimationDuration, false);
}

void ScrollView::setContentSize(gfx::Size size) {
    if (size == contentSize_) return;
    gfx::Size old = contentSize_;
    contentSize_ = size;
    auto keep = weak_from_this().lock();
    keepOffsetInRange();
    auto observers = observers_;
    auto list = observers->sizes;
    for (auto& [id, observer] : list) {
        if (observers->has(id)) observer(*this, old);
    }
}

void ScrollView::setContentInset(const gfx::EdgeInsets& insets) {
    if (insets == contentInset_) return;
    const OffsetRange before{minimumContentOffset(), maximumContentOffset()};
    contentInset_ = insets;
    // A smaller inset shortens the range (the keyboard gone from under a list scrolled to its end);
    // an offset code put outside the old one (a pull-to-refresh's) is left where it is.
    auto keep = weak_from_this().lock();
    keepOffsetInRange(before);
}

std::shared_ptr<LayoutGuide> ScrollView::contentLayoutGuide() {
    if (contentGuide_) return contentGuide_;
    auto self = weak_from_this().lock();
    if (!self) return nullptr;
    contentGuide_ = LayoutGuide::create();
    contentGuide_->setIdentifier("contentLayoutGuide");
    addLayoutGuide(contentGuide_);
    LayoutConstraint::activateConstraints(
        {LayoutConstraint::constraintWithItem(contentGuide_, LayoutAttribute::Left, LayoutRelation::Equal,
                                              self, LayoutAttribute::Left),
         LayoutConstraint::constraintWithItem(contentGuide_, LayoutAttribute::Top, LayoutRelation::Equal,
                                              self, LayoutAttribute::Top)});
    setNeedsLayout();
    return contentGuide_;
}

void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    if (!sizesContentFromConstraints()) return;
    if (auto size = layoutEngine().solvedContentSize(*this)) {
        setContentSize(*size);
    } else if (contentGuide_) {
        setContentSize(contentGuide_->layoutFrame().size);
    }
}

gfx::Point ScrollView::minimumContentOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

gfx::Point ScrollView::maximumContentOffset() const {
    gfx::Point min = minimumContentOffset();
    gfx::Size size = bounds().size;
    return {std::max(min.x, contentSize_.width + contentInset_.right - size.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - size.height)};
}

gfx::Point ScrollView::clampedOffset(gfx::Point offset) const {
    gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void ScrollView::scrollRectToVisible(const gfx::Rect& rect, bool animated) {
    gfx::Rect visible = bounds();
    gfx::Point target = visible.origin;
    if (rect.minX() < visible.minX() || rect.width() > visible.width()) {
        target.x = rect.minX();
    } else if (rect.maxX() > visible.maxX()) {
        target.x = rect.maxX() - visible.width();
    }
    if (rect.minY() < visible.minY() || rect.height() > visible.height()) {
        target.y = rect.minY();
    } else if (rect.maxY() > visible.maxY()) {
        target.y = rect.maxY() - visible.height();
    }
    target = clampedOffset(target);
    if (nearlyEqual(target, visible.origin)) return;
    setContentOffset(target, animated);
}

// ---- Behaviour ----

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    if (pan_) pan_->setEnabled(enabled);
}

void ScrollView::setDecelerationRate(double rate) {
    decelerationRate_ = std::clamp(rate, 0.0, 0.9999);
}

bool ScrollView::canScrollHorizontally() const {
    if (!scrollEnabled_) return false;
    double span = contentSize_.width + contentInset_.left + contentInset_.right;
    return span > bounds().size.width || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canScrollVertically() const {
    if (!scrollEnabled_) return false;
    double span = contentSize_.height + contentInset_.top + contentInset_.bottom;
    return span > bounds().size.height || (bounces_ && alwaysBounceVertical_);
}

// ---- Bounds ----

void ScrollView::setBounds(const gfx::Rect& newBounds) {
    const gfx::Rect oldBounds = bounds();
    View::setBounds(newBounds);
    auto keep = weak_from_this().lock();  // the delegate may drop the last reference
    if (const gfx::Point old = oldBounds.origin; bounds().origin != old) {
        setNeedsLayout();
        contentOffsetDidChange(old);
        auto observers = observers_;
        auto list = observers->offsets;
        for (auto& [id, observer] : list) {
            if (observers->has(id)) observer(*this, old);
        }
        if (auto d = delegate()) d->scrollViewDidScroll(*this);
    }
    if (bounds().size != oldBounds.size) keepOffsetInRange();
}

void ScrollView::keepOffsetInRange(std::optional<OffsetRange> before) {
    const gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
    // A finger, a fling, a bounce or a scroll on its way owns the offset; the new range waits until
    // it lets go (endDragging, finishAnimation), as its target was set against the old one. A range
    // that only grew has nothing to bring back. A paging snap heads on for its page at once.
    if (tracking_ || dragging_ || decelerating_ || animation_) {
        const bool onlyGrew = before && min.x <= before->min.x && min.y <= before->min.y &&
                              max.x >= before->max.x && max.y >= before->max.y;
        if (!onlyGrew) rangeChangedWhileOwned_ = true;
        if (animation_ && (animation_->pageX || animation_->pageY)) {
            const gfx::Point to = pagedTarget(*animation_, animation_->to);
            if (!nearlyEqual(to, animation_->to)) {
                animation_->from = contentOffset();
                animation_->last = animation_->from;
                animation_->to = to;
                animation_->start = fnd::currentClock().now();
                animation_->duration = kPagingSnapDuration;
            }
        }
        return;
    }
    const gfx::Point offset = contentOffset();
    gfx::Point inRange = clampedOffset(offset);
    // Only what the change moves out of range comes back.
    auto wasOutside = [](double v, double lo, double hi) { return v < lo || v > hi; };
    if (before && wasOutside(offset.x, before->min.x, before->max.x)) inRange.x = offset.x;
    if (before && wasOutside(offset.y, before->min.y, before->max.y)) inRange.y = offset.y;
    if (inRange == offset) return;
    gfx::Rect b = bounds();
    b.origin = inRange;
    setBounds(b);
}

gfx::Point ScrollView::pagedTarget(const Animation& snap, gfx::Point elsewhere) const {
    const gfx::Size page = bounds().size;
    gfx::Point to = elsewhere;
    if (snap.pageX) to.x = *snap.pageX * page.width;
    if (snap.pageY) to.y = *snap.pageY * page.height;
    return clampedOffset(to);
}

void ScrollView::putInRange(const Animation* snap) {
    auto keep = weak_from_this().lock();
    // A few rounds at most: a delegate that changes the range at every scroll must not hang the loop.
    for (int round = 0; round < 8; ++round) {
        rangeChangedWhileOwned_ = false;
        const gfx::Point offset = contentOffset();
        const gfx::Point target = snap ? pagedTarget(*snap, offset) : clampedOffset(offset);
        if (target == offset) return;
        gfx::Rect b = bounds();
        b.origin = target;
        setBounds(b);
        // Its didScroll may change the range once more (a list reloaded as it reaches the edge); a
        // finger or a scroll it started owns the offset instead.
        if (!rangeChangedWhileOwned_ || tracking_ || animation_) return;
    }
}

std::string ScrollView::descriptionState() const {
    gfx::Point offset = contentOffset();
    if (offset.x == 0 && offset.y == 0) return {};
    return "offset=" + gfx::toString(offset);
}

// ---- Animations ----

void ScrollView::startAnimation(gfx::Point target, double duration, bool decelerating) {
    animation_ = std::make_unique<Animation>();
    animation_->from = contentOffset();
    animation_->to = target;
    animation_->last = animation_->from;
    animation_->start = fnd::currentClock().now();
    animation_->duration = std::max(duration, kFrameInterval);
    animation_->purpose = decelerating ? Animation::Purpose::Deceleration : Animation::Purpose::Programmatic;
    timer_ = fnd::Timer::scheduled(
        kFrameInterval, true,
        [weak = weak_from_this()](fnd::Timer&) {
            if (auto view = std::static_pointer_cast<ScrollView>(weak.lock())) view->stepAnimation();
        },
        fnd::Timer::Mode::Common);
}

void ScrollView::stepAnimation() {
    if (!animation_) return;
    // Code that moved the offset since the last step (an endless pager jumping by whole pages) moves
    // the rest of the way with it.
    gfx::Point moved{contentOffset().x - animation_->last.x, contentOffset().y - animation_->last.y};
    animation_->from = {animation_->from.x + moved.x, animation_->from.y + moved.y};
    animation_->to = {animation_->to.x + moved.x, animation_->to.y + moved.y};
    animation_->last = contentOffset();
    double t = (fnd::currentClock().now() - animation_->start) / animation_->duration;
    if (t >= 1) {
        finishAnimation();
        return;
    }
    t = std::max(t, 0.0);
    double e = animation_->purpose == Animation::Purpose::Deceleration ? easeOut(t) : easeInOut(t);
    gfx::Point p{animation_->from.x + (animation_->to.x - animation_->from.x) * e,
                 animation_->from.y + (animation_->to.y - animation_->from.y) * e};
    gfx::Rect b = bounds();
    b.origin = p;
    animation_->last = p;
    setBounds(b);
}

void ScrollView::finishAnimation() {
    auto keep = weak_from_this().lock();
    auto animation = std::move(animation_);
    if (timer_) timer_->invalidate();
    timer_.reset();
    gfx::Rect b = bounds();
    b.origin = animation->to;
    setBounds(b);
    // The range changed on the way: back into it (a paging snap onto its page) before the end is
    // reported, springing where the view bounces, at once where it does not. A finger or a scroll
    // started by didScroll owns it instead.
    if (std::exchange(rangeChangedWhileOwned_, false) && !tracking_ && !animation_) {
        const bool paged = animation->pageX || animation->pageY;
        const gfx::Point target =
            paged ? pagedTarget(*animation, contentOffset()) : clampedOffset(contentOffset());
        if (target != contentOffset()) {
            if (bounces_) {
                startAnimation(target, kBounceBackDuration,
                               animation->purpose == Animation::Purpose::Deceleration);
                animation_->purpose = animation->purpose;
                animation_->pageX = animation->pageX;
                animation_->pageY = animation->pageY;
                return;
            }
            putInRange(paged ? animation.get() : nullptr);
        }
    }
    switch (animation->purpose) {
        case Animation::Purpose::Deceleration:
            decelerating_ = false;
            if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
            break;
        case Animation::Purpose::Programmatic:
            if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
            break;
        case Animation::Purpose::ScrollToTop:
            if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
            break;
    }
}

// Interrupted animations end without their end report, as a finger that catches a moving list does.
void ScrollView::stopAnimation() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    animation_.reset();
    decelerating_ = false;
    rangeChangedWhileOwned_ = false;  // whoever stopped it (code, a finger) places the offset now
}

bool ScrollView::scrollToTop() {
    if (!scrollsToTop_ || !scrollEnabled_) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    gfx::Point target{contentOffset().x, -contentInset_.top};
    stopAnimation();
    startAnimation(target, kScrollAnimationDuration, false);
    animation_->purpose = Animation::Purpose::ScrollToTop;
    return true;
}

// ---- The user's hand ----

// Off screen, a drag no longer holds the run loop's tracking mode: its finger may never lift here.
void ScrollView::setHidden(bool hidden) {
    View::setHidden(hidden);
    if (hidden) trackingHold_.release();
}

void ScrollView::didMoveToWindow() {
    View::didMoveToWindow();
    if (!window()) trackingHold_.release();
}

void ScrollView::beginDragging() {
    if (tracking_) return;
    auto keep = weak_from_this().lock();
    stopAnimation();
    tracking_ = true;
    dragging_ = true;
    unclampedDragOffset_ = contentOffset();
    lastDragOffset_ = unclampedDragOffset_;
    trackingHold_ = fnd::RunLoop::main().holdTracking();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

gfx::Point ScrollView::rubberBanded(gfx::Point offset) const {
    gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
    auto axis = [this](double v, double lo, double hi) {
        if (!bounces_) return std::clamp(v, lo, hi);
        if (v < lo) return lo - (lo - v) / 2;
        if (v > hi) return hi + (v - hi) / 2;
        return v;
    };
    return {axis(offset.x, min.x, max.x), axis(offset.y, min.y, max.y)};
}

void ScrollView::dragBy(gfx::Point translation) {
    if (!tracking_) beginDragging();
    gfx::Point current = contentOffset();
    // An offset moved by code during the drag (an endless pager jumping by whole pages) is where the
    // finger carries on from.
    unclampedDragOffset_.x += current.x - lastDragOffset_.x;
    unclampedDragOffset_.y += current.y - lastDragOffset_.y;
    if (canScrollHorizontally())
        unclampedDragOffset_.x -= translation.x;
    else
        unclampedDragOffset_.x = current.x;
    if (canScrollVertically())
        unclampedDragOffset_.y -= translation.y;
    else
        unclampedDragOffset_.y = current.y;
    gfx::Point target = rubberBanded(unclampedDragOffset_);
    if (!canScrollHorizontally()) target.x = current.x;
    if (!canScrollVertically()) target.y = current.y;
    gfx::Rect b = bounds();
    b.origin = target;
    lastDragOffset_ = target;
    setBounds(b);
}

gfx::Point ScrollView::targetOffsetForRelease(gfx::Point v) const {
    gfx::Point current = contentOffset();
    gfx::Point target = current;
    if (pagingEnabled_) {
        gfx::Size page = bounds().size;
        auto snap = [](double position, double pageLength, double velocity) {
            if (pageLength <= 0) return position;
            double pages = position / pageLength;
            double index = velocity > kPagingFlickVelocity    ? std::floor(pages + 1e-9) + 1
                           : velocity < -kPagingFlickVelocity ? std::ceil(pages - 1e-9) - 1
                                                              : std::round(pages);
            return index * pageLength;
        };
        target.x = snap(current.x, page.width, v.x);
        target.y = snap(current.y, page.height, v.y);
    } else {
        // The distance a flick coasts: the speed decays by the rate every millisecond.
        double coast = decelerationRate_ / (1 - decelerationRate_) / 1000;
        target.x = current.x + v.x * coast;
        target.y = current.y + v.y * coast;
    }
    if (!canScrollHorizontally()) target.x = current.x;
    if (!canScrollVertically()) target.y = current.y;
    return clampedOffset(target);
}

void ScrollView::endDragging(gfx::Point fingerVelocity) {
    if (!tracking_) return;
    auto keep = weak_from_this().lock();
    tracking_ = false;
    trackingHold_.release();
    // The range changed under the finger: the release below brings the offset back with a bounce; a
    // view that does not bounce is put at the edge first.
    if (std::exchange(rangeChangedWhileOwned_, false) && !bounces_) putInRange(nullptr);
    gfx::Point velocity{canScrollHorizontally() ? -fingerVelocity.x : 0,
                        canScrollVertically() ? -fingerVelocity.y : 0};
    gfx::Point target = targetContentOffsetForRelease(targetOffsetForRelease(velocity), velocity);
    if (auto d = delegate()) d->scrollViewWillEndDragging(*this, velocity, target);
    target = clampedOffset(target);  // a target past the end bounces back to it
    gfx::Point current = contentOffset();
    bool willDecelerate = !nearlyEqual(target, current);
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
    dragging_ = false;
    if (tracking_) return;  // a new drag may have started in the callbacks
    // The range changed in the callbacks (a list reloaded shorter as the finger lifts) and nothing moves
    // on to bring the offset back: it springs back to the new edge, or is put there without bounces. A
    // release that moves on is brought back where it ends (finishAnimation).
    if (!willDecelerate && std::exchange(rangeChangedWhileOwned_, false)) {
        current = contentOffset();
        target = clampedOffset(current);
        willDecelerate = !nearlyEqual(target, current);
        if (willDecelerate && !bounces_) {
            putInRange(nullptr);
            return;
        }
    }
    if (!willDecelerate) return;
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    if (!decelerating_) return;
    double duration = kBounceBackDuration;
    if (pagingEnabled_) {
        duration = kPagingSnapDuration;
    } else {
        double speed = std::hypot(velocity.x, velocity.y);
        double distance = std::hypot(target.x - current.x, target.y - current.y);
        if (speed > 0) {
            duration =
                std::clamp(2 * distance / speed, kMinimumDecelerationDuration, kMaximumDecelerationDuration);
        }
    }
    startAnimation(target, duration, true);
    if (pagingEnabled_) {
        // The page it heads for, kept as a page so that a turn on the way lands on a whole one.
        auto page = [](double position, double pageLength, bool pages) -> std::optional<double> {
            if (!pages || pageLength <= 0) return std::nullopt;
            const double index = std::round(position / pageLength);
            if (std::abs(index * pageLength - position) > 1e-6) return std::nullopt;
            return index;
        };
        animation_->pageX = page(target.x, bounds().size.width, canScrollHorizontally());
        animation_->pageY = page(target.y, bounds().size.height, canScrollVertically());
    }
}

void ScrollView::simulateDrag(gfx::Point translation, gfx::Point releaseVelocity, int steps) {
    steps = std::max(steps, 1);
    beginDragging();
    for (int i = 0; i < steps; ++i) dragBy({translation.x / steps, translation.y / steps});
    endDragging(releaseVelocity);
}

void ScrollView::panned() {
    auto self = fnd::weakSelf(this).lock();
    if (!self || !pan_) return;
    switch (pan_->state()) {
        case GestureRecognizerState::Began:
            lastPanTranslation_ = pan_->translationInView(self);
            beginDragging();
            break;
        case GestureRecognizerState::Changed: {
            gfx::Point t = pan_->translationInView(self);
            gfx::Point delta{t.x - lastPanTranslation_.x, t.y - lastPanTranslation_.y};
            lastPanTranslation_ = t;
            dragBy(delta);
            break;
        }
        case GestureRecognizerState::Ended:
            endDragging(pan_->velocityInView(self));
            break;
        case GestureRecognizerState::Cancelled:
        case GestureRecognizerState::Failed:
            endDragging({0, 0});
            break;
        case GestureRecognizerState::Possible:
            break;
    }
}

// ---- Observation ----

fnd::Subscription ScrollView::observeContentSize(ContentSizeObserver observer) {
    std::uint64_t id = observers_->nextId++;
    observers_->sizes.emplace_back(id, std::move(observer));
    return detail::ScrollObservers::subscription(observers_, id);
}

fnd::Subscription ScrollView::observeContentOffset(ContentOffsetObserver observer) {
    std::uint64_t id = observers_->nextId++;
    observers_->offsets.emplace_back(id, std::move(observer));
    return detail::ScrollObservers::subscription(observers_, id);
}

}  // namespace ui
