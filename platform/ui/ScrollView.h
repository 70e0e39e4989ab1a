#pragma once
// The scroll view: a view whose bounds origin is the content offset, with a content size, insets,
// paging, bouncing and a delegate that hears every step of a scroll.
//
//   auto pager = ui::View::create<ui::ScrollView>({0, 0, 320, 480});
//   pager->setPagingEnabled(true);
//   pager->setContentSize({3 * 320, 480});
//   pager->setDelegate(screen);                      // held weakly
//   sizeWatch_ = pager->observeContentSize([](ui::ScrollView& view, gfx::Size oldSize) { ... });
//   pager->setContentOffset({320, 0}, true);          // didScroll on every step, then
//                                                     // didEndScrollingAnimation after 0.3 s
//
// Offsets. The content offset may go anywhere when set in code (negative offsets included); a drag
// is held to the scrollable range, from (-inset.left, -inset.top) to the content's far edge plus the
// bottom and right insets, and with bounces on it may pull past the range by half the finger's
// movement and springs back when released. When the content size or the bounds' size changes, an
// offset outside the range is pulled back to its nearest edge (a didScroll). A new content inset
// pulls back only what it moves out of range: an offset the old range held and the new one does not
// (the keyboard gone from under a list scrolled to its end); an offset code set outside the old
// range (a pull-to-refresh's) stays. While a drag, a deceleration, a bounce or an animated scroll is
// under way, that waits until the finger lifts or the scroll reaches its end, and the offset then
// springs back to the edge of the range of that moment (snaps to it without bounces, again if that
// snap's didScroll changes the range once more) before the scroll's end is reported. A paging snap
// under way heads on for the page it was going to, in pages of the new size, within the new range.
//
// The user's hand. A person's drag is the pan gesture recognizer on the view (real synthetic
// touches through the application), or, for the automation driver and tests, the same steps called
// directly:
//
//   table->simulateDrag({0, -300}, {0, -800});       // finger up 300 points, released at 800 pt/s
//   loop.advance(3);                                  // the deceleration runs on the clock
//
// runs willBeginDragging → didScroll... → willEndDragging(velocity, target) →
// didEndDragging(willDecelerate) → willBeginDecelerating → didScroll... → didEndDecelerating. The
// velocity handed to willEndDragging is in points per second in content-offset terms (positive when
// the offset grows, that is, when the finger moves up or left); the delegate may change the target
// offset. With paging on, the target is the page boundary in the direction of a fling (at most one
// page from where the finger lifted) or the nearest page for a slow release; pages are the bounds'
// size. Animations and decelerations step on a common-mode timer of the main run loop, so they run
// while a finger is down and a test drives them with RunLoop::advance. From beginDragging to
// endDragging the scroll view holds the main run loop in tracking mode (default-mode timers wait), a
// hold of its own that it also lets go when it is hidden, leaves its window or is destroyed mid-drag.
//
// Content sized by constraints. Constraints between an edge of the scroll view (left, right, top,
// bottom, leading, trailing) and a view inside it attach to the content area: its left and top are
// the content origin, and its right and bottom edges are where the content's constraints put them,
// which makes the content size at every layout pass (an axis no edge constraint decides is 0).
// Width, height and centre constraints between the scroll view and its content, and every
// constraint with views outside, attach to the frame, so a page can be as wide as the scroll view:
//
//   "|[page0][page1][page2]|" with each page's width == scroll view's width -> 3 widths of content
//
// contentLayoutGuide() stays for content that pins to a guide instead: the guide starts at the
// content origin, its size is whatever the content's constraints make it, and from its first use the
// scroll view takes its content size from the guide when no edge constraint decides it. Table and
// collection views size their content from their rows and items, not from constraints.
//
//   auto guide = pager->contentLayoutGuide();
//   ui::LayoutConstraint::constraintWithItem(lastPage, ui::LayoutAttribute::Right, ui::LayoutRelation::Equal,
//                                            guide, ui::LayoutAttribute::Right)->setActive(true);
//
// Observation. observeContentSize reports a change of the content size, and only a change (setting an
// equal size reports nothing); observeContentOffset reports every change of the offset. Keep the
// returned fnd::Subscription as a member: it unregisters when destroyed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/RunLoop.h"
#include "foundation/Subscription.h"
#include "graphics/Geometry.h"
#include "ui/View.h"

namespace fnd {
class Timer;
}

namespace ui {

class ScrollView;
class PanGestureRecognizer;

namespace detail {
struct ScrollObservers;
class ScrollPanDelegate;
class LayoutEngine;
}  // namespace detail

// Table and collection view delegates derive from this one (virtually, so that one object can serve
// both a table and a collection and still hear one scrollViewDidScroll).
class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    // `velocity` in points per second in content-offset terms; `targetContentOffset` may be changed.
    virtual void scrollViewWillEndDragging(ScrollView& scrollView, gfx::Point velocity,
                                           gfx::Point& targetContentOffset) {}
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

// The platform's raw deceleration rates (the share of the speed kept per millisecond).
inline constexpr double kScrollViewDecelerationRateNormal = 0.998;
inline constexpr double kScrollViewDecelerationRateFast = 0.99;

class ScrollView : public View {
  public:
    using ContentSizeObserver = std::function<void(ScrollView& scrollView, gfx::Size oldSize)>;
    using ContentOffsetObserver = std::function<void(ScrollView& scrollView, gfx::Point oldOffset)>;

    // The duration of setContentOffset(…, true) and scrollRectToVisible(…, true).
    static constexpr double kScrollAnimationDuration = 0.3;
    // The duration of a paging snap after the finger lifts.
    static constexpr double kPagingSnapDuration = 0.3;

    ScrollView();
    ~ScrollView() override;
    std::string className() const override { return "ScrollView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) { delegate_ = delegate; }

    // ---- Content ----
    gfx::Point contentOffset() const { return bounds().origin; }
    // Stops a running scroll animation or deceleration, moves the bounds origin, reports didScroll.
    void setContentOffset(gfx::Point offset);
    // Animated: steps to the offset over kScrollAnimationDuration, then didEndScrollingAnimation. An
    // offset equal to the current one does nothing.
    void setContentOffset(gfx::Point offset, bool animated);
    gfx::Size contentSize() const { return contentSize_; }
    virtual void setContentSize(gfx::Size size);
    gfx::EdgeInsets contentInset() const { return contentInset_; }
    virtual void setContentInset(const gfx::EdgeInsets& insets);
    gfx::EdgeInsets scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
    void setScrollIndicatorInsets(const gfx::EdgeInsets& insets) { scrollIndicatorInsets_ = insets; }
    // The scrollable range of the offset (the maximum is never below the minimum).
    gfx::Point minimumContentOffset() const;
    gfx::Point maximumContentOffset() const;
    // Made on first use; see the overview.
    std::shared_ptr<LayoutGuide> contentLayoutGuide();
    // Scrolls as little as needed to show `rect` (content coordinates), within the range.
    void scrollRectToVisible(const gfx::Rect& rect, bool animated);

    // ---- Behaviour ----
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool value) { scrollsToTop_ = value; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool value) { showsHorizontalIndicator_ = value; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool value) { showsVerticalIndicator_ = value; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool value) { delaysContentTouches_ = value; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);

    // ---- State ----
    // A finger is down on the content (from beginDragging to endDragging).
    bool isTracking() const { return tracking_; }
    // The finger has moved the content (cleared after didEndDragging).
    bool isDragging() const { return dragging_; }
    // Moving on after the finger lifted (a fling, a paging snap or a bounce back).
    bool isDecelerating() const { return decelerating_; }
    // A setContentOffset(…, true) or scrollRectToVisible(…, true) is running.
    bool isScrollAnimating() const { return animation_ != nullptr && !decelerating_; }

    // ---- The user's hand ----
    // The pan recognizer that turns touches into drags (disabled while scrolling is).
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    // A finger goes down and starts moving: stops any running animation, willBeginDragging.
    void beginDragging();
    // The finger moved by `translation` since the last step (finger terms: moving down scrolls the
    // content towards smaller offsets). Axes the view cannot scroll along are ignored.
    void dragBy(gfx::Point translation);
    // The finger lifts with `fingerVelocity` (points per second, finger terms).
    void endDragging(gfx::Point fingerVelocity);
    // The whole gesture in `steps` moves; the deceleration then runs on the clock.
    void simulateDrag(gfx::Point translation, gfx::Point releaseVelocity = {}, int steps = 10);
    // A tap on the status bar: scrolls to the top when scrollsToTop and the delegate agree, then
    // didScrollToTop. Says whether it scrolled.
    bool scrollToTop();

    // ---- Observation ----
    [[nodiscard]] fnd::Subscription observeContentSize(ContentSizeObserver observer);
    [[nodiscard]] fnd::Subscription observeContentOffset(ContentOffsetObserver observer);

    // Origin changes are scrolls: didScroll, offset observers and a layout pass follow.
    void setBounds(const gfx::Rect& bounds) override;
    void setHidden(bool hidden) override;
    void didMoveToWindow() override;
    void layoutSubviews() override;
    std::string descriptionState() const override;

  protected:
    // Called after the offset changed, before the delegate hears didScroll; subclasses lay out here.
    virtual void contentOffsetDidChange(gfx::Point oldOffset) {}
    // Where a released drag heading for `proposed` stops; the collection view asks its layout.
    virtual gfx::Point targetContentOffsetForRelease(gfx::Point proposed, gfx::Point velocity) {
        return proposed;
    }
    // Whether constraints to the scroll view's edges define the content area (see the overview).
    virtual bool sizesContentFromConstraints() const { return true; }
    // Whether the content can move along each axis with a finger.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

  private:
    friend class detail::ScrollPanDelegate;
    friend class detail::LayoutEngine;
    struct Animation;
    void setUpPanRecognizer();
    void panned();
    void startAnimation(gfx::Point target, double duration, bool decelerating);
    void stepAnimation();
    void finishAnimation();
    void stopAnimation();
    gfx::Point clampedOffset(gfx::Point offset) const;
    // After a new content size, bounds size or inset: an offset left outside the range is pulled back
    // in; given the range before a new inset, only an offset that range held.
    struct OffsetRange {
        gfx::Point min;
        gfx::Point max;
    };
    void keepOffsetInRange(std::optional<OffsetRange> before = std::nullopt);
    // Where a paging snap's pages now lie (`elsewhere` along an axis it does not page), within the range.
    gfx::Point pagedTarget(const Animation& snap, gfx::Point elsewhere) const;
    // Puts the offset in range at once (on the snap's page), again while its didScroll changes the range.
    void putInRange(const Animation* snap);
    gfx::Point targetOffsetForRelease(gfx::Point contentVelocity) const;
    gfx::Point rubberBanded(gfx::Point offset) const;

    std::weak_ptr<ScrollViewDelegate> delegate_;
    gfx::Size contentSize_;
    gfx::EdgeInsets contentInset_;
    gfx::EdgeInsets scrollIndicatorInsets_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollsToTop_ = true;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    bool delaysContentTouches_ = true;
    double decelerationRate_ = kScrollViewDecelerationRateNormal;

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    // A new range that keepOffsetInRange left to the finger or the scroll owning the offset.
    bool rangeChangedWhileOwned_ = false;
    fnd::TrackingHold trackingHold_;  // from beginDragging to endDragging, while on show
    gfx::Point unclampedDragOffset_;  // where the finger has pulled the content, before rubber banding
    gfx::Point lastDragOffset_;       // the offset the drag last set; code may move it in between
    std::unique_ptr<Animation> animation_;
    std::shared_ptr<fnd::Timer> timer_;
    std::shared_ptr<detail::ScrollObservers> observers_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<detail::ScrollPanDelegate> panDelegate_;
    std::shared_ptr<LayoutGuide> contentGuide_;
    gfx::Point lastPanTranslation_;
};

}  // namespace ui
