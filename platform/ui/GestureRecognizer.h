#pragma once
// Gesture recognizers: tap, pan, screen-edge pan, swipe and long press, fed with the synthetic
// touches of Application::sendEvent.
//
//   auto tap = ui::TapGestureRecognizer::create();
//   tap->addTarget(weak_from_this(), &Screen::tapped);      // held weakly; void tapped(GestureRecognizer&)
//   tap->setDelegate(self);                                   // held weakly
//   ui::addGestureRecognizer(view, tap);                      // the view keeps it
//
// Delivery. A touch that begins goes to the enabled recognizers of the hit view and of its ancestors
// (deepest first) whose delegate answers shouldReceiveTouch; each touch phase reaches those
// recognizers before the view. When a recognizer begins (continuous) or ends (discrete) while
// cancelsTouchesInView is set, the view's touches are cancelled (touchesCancelled) and it receives no
// more of them. Touches are never delayed.
//
// States follow the platform: Possible, then Began, Changed..., Ended or Cancelled for continuous
// gestures; Possible, then Ended (Recognized) or Failed for discrete ones. The action runs at Began,
// Changed, Ended and Cancelled. A recognizer leaves Possible only when
//   - its delegate's shouldBegin answers true, and no view under the touch vetoes it
//     (GestureRecognizerVeto.h): an enabled button or page control refuses a single tap of one of its
//     ancestors, delegate or none, so that the tap on it is its own (Control.h);
//   - every recognizer it requires to fail (requireGestureRecognizerToFail, or by kind: the pans inside
//     a screen-edge pan's view wait for it) has failed: until then its recognition waits; when one of
//     them recognizes instead, it fails;
//   - no other recognizer is active (Began/Changed) with which it may not recognize simultaneously.
// When one recognizes, the others still Possible in play fail unless either delegate allows
// simultaneous recognition. A recognizer returns to Possible (reset) once its touches have ended and
// it is in a final state.
//
// Time (long-press durations, the wait between taps) runs on the run loop's timers in common mode,
// so gestures keep working while a control tracks.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/BitmaskOperators.h"
#include "ui/Event.h"
#include "ui/GestureRecognizerVeto.h"
#include "ui/ViewController.h"

namespace fnd {
class Timer;
}

namespace ui {

class View;
class GestureRecognizer;
using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

// The platform's raw values.
enum class GestureRecognizerState : int {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

const char* gestureRecognizerStateName(GestureRecognizerState state);

class GestureRecognizerDelegate {
  public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) { return true; }
    virtual bool shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                    GestureRecognizer& other) {
        return false;
    }
    // Dynamic failure requirements, asked when both are in play.
    virtual bool shouldRequireFailureOfGestureRecognizer(GestureRecognizer& recognizer,
                                                         GestureRecognizer& other) {
        return false;
    }
    virtual bool shouldBeRequiredToFailByGestureRecognizer(GestureRecognizer& recognizer,
                                                           GestureRecognizer& other) {
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
  public:
    using Action = std::function<void(GestureRecognizer& sender)>;

    GestureRecognizer();
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    template <class T = GestureRecognizer>
    static std::shared_ptr<T> create() {
        return std::make_shared<T>();
    }
    template <class T = GestureRecognizer>
    static std::shared_ptr<T> create(Action action) {
        auto recognizer = std::make_shared<T>();
        recognizer->addAction(std::move(action));
        return recognizer;
    }

    virtual std::string className() const { return "GestureRecognizer"; }

    // ---- Target and action ----
    // Every added action runs, in the order added. Targets are held weakly; a gone target's action
    // does nothing.
    void addAction(Action action);
    template <class T>
    void addTarget(const std::weak_ptr<T>& target, void (T::*method)(GestureRecognizer&)) {
        addAction([target, method](GestureRecognizer& sender) {
            if (auto object = target.lock()) ((*object).*method)(sender);
        });
    }
    template <class T>
    void addTarget(const std::weak_ptr<T>& target, void (T::*method)()) {
        addAction([target, method](GestureRecognizer&) {
            if (auto object = target.lock()) ((*object).*method)();
        });
    }
    void removeAllActions() { actions_.clear(); }
    std::size_t actionCount() const { return actions_.size(); }

    // ---- State ----
    GestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Disabling a recognizer that is in a gesture cancels it (or fails it when still possible).
    void setEnabled(bool enabled);
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& delegate) { delegate_ = delegate; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool value) { cancelsTouchesInView_ = value; }
    // This recognizer recognizes only after `other` has failed (held weakly).
    void requireGestureRecognizerToFail(const GestureRecognizerPtr& other);
    std::vector<GestureRecognizerPtr> failureRequirements() const;

    // ---- Touches ----
    // The centroid of the touches in `view`'s coordinates (empty view: the window's); after the
    // touches ended, where they were last.
    gfx::Point locationInView(const std::shared_ptr<View>& view) const;
    std::size_t numberOfTouches() const { return touches_.size(); }
    gfx::Point locationOfTouch(std::size_t index, const std::shared_ptr<View>& view) const;

    // ---- For subclasses ----
    // Called with the touches of this recognizer that changed, before the view gets them.
    virtual void touchesBegan(const TouchList& touches, const Event& event) {}
    virtual void touchesMoved(const TouchList& touches, const Event& event) {}
    virtual void touchesEnded(const TouchList& touches, const Event& event) {}
    virtual void touchesCancelled(const TouchList& touches, const Event& event);
    // Back to Possible: the subclass clears its own gesture state and calls the base.
    virtual void reset();
    // Moves the state machine (see the overview). Subclasses call it; so may tests.
    void setState(GestureRecognizerState state);
    // Whether this recognizer, once recognized, keeps `preventedRecognizer` from recognizing (the
    // default: always), and whether it yields to `preventingRecognizer` (the default: always).
    virtual bool canPreventGestureRecognizer(const GestureRecognizer& preventedRecognizer) const {
        return true;
    }
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& preventingRecognizer) const {
        return true;
    }
    // Failure requirements by the recognizer's own kind, asked when both are in play (the delegates can
    // add more): whether this one waits for `other` to fail, and whether `other` waits for this one.
    virtual bool shouldRequireFailureOfGestureRecognizer(const GestureRecognizer& other) const {
        return false;
    }
    virtual bool shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer& other) const {
        return false;
    }
    // Whether it is continuous (Began/Changed/Ended) rather than discrete.
    virtual bool isContinuous() const { return false; }
    // Runs `body` after `seconds` on the common-mode timer of this recognizer (one at a time; a new
    // one replaces the old, reset() cancels it).
    void scheduleTimer(double seconds, std::function<void()> body);
    void cancelTimer();

    // ---- For the event delivery and views ----
    struct Internal;

  private:
    friend struct Internal;
    void performActions();
    void transitionTo(GestureRecognizerState state);

    std::vector<Action> actions_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    std::weak_ptr<View> view_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    TouchList touches_;
    gfx::Point lastLocationInWindow_;
    std::weak_ptr<View> lastWindow_;
    bool pending_ = false;  // recognition waits for a failure requirement
    GestureRecognizerState pendingState_ = GestureRecognizerState::Possible;
    std::shared_ptr<fnd::Timer> timer_;
};

// ---- Attaching recognizers to views ----
// The view keeps its recognizers (until removed or the view is gone); a recognizer belongs to one view
// at a time: adding it to another moves it.
void addGestureRecognizer(const std::shared_ptr<View>& view, const GestureRecognizerPtr& recognizer);
void removeGestureRecognizer(const std::shared_ptr<View>& view, const GestureRecognizerPtr& recognizer);
std::vector<GestureRecognizerPtr> gestureRecognizers(const View& view);

// ---- Tap ----
class TapGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "TapGestureRecognizer"; }
    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

    // A finger that moves farther than this from where it went down is not tapping.
    static constexpr double kAllowableMovement = 10;
    // The longest wait between the taps of a multi-tap.
    static constexpr double kMaximumTapInterval = 0.35;
    // How far from the first tap of a multi-tap each later one may land: a finger's width or two, as on
    // the platform. One farther away is another tap, not the next of this one: the recognizer fails.
    static constexpr double kMaximumTapSeparation = 45;

    // Whether a control that owns its taps keeps this recognizer, on one of its ancestors, from
    // recognizing a tap on it: a single tap of one finger does.
    virtual bool yieldsToControls() const { return tapsRequired_ == 1 && touchesRequired_ == 1; }

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void reset() override;

  private:
    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int tapsSeen_ = 0;
    std::size_t maxTouches_ = 0;
    std::vector<std::pair<std::weak_ptr<Touch>, gfx::Point>> starts_;
    std::vector<gfx::Point> firstTap_;  // where the fingers of the first tap went down (window)
};

// ---- Pan ----
class PanGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "PanGestureRecognizer"; }
    bool isContinuous() const override { return true; }
    std::size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(std::size_t n) { minTouches_ = n < 1 ? 1 : n; }
    std::size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(std::size_t n) { maxTouches_ = n; }

    // The distance from where the gesture started, in `view`'s coordinate scale (empty: the window).
    gfx::Point translationInView(const std::shared_ptr<View>& view) const;
    // Makes the current translation read `translation` (measured from here on).
    void setTranslation(gfx::Point translation, const std::shared_ptr<View>& view);
    // Points per second, from the last two samples.
    gfx::Point velocityInView(const std::shared_ptr<View>& view) const;

    // Movement needed before the pan begins.
    static constexpr double kHysteresis = 10;

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;
    void reset() override;

  protected:
    // Whether a pan may start from this first touch (the screen-edge pan narrows it).
    virtual bool acceptsStart(const Touch& touch) const { return true; }
    gfx::Point centroidInWindow() const;
    gfx::Point startInWindow() const { return startInWindow_; }

  private:
    gfx::Point vectorInView(gfx::Point windowVector, const std::shared_ptr<View>& view) const;
    std::size_t minTouches_ = 1;
    std::size_t maxTouches_ = static_cast<std::size_t>(-1);
    gfx::Point startInWindow_;
    gfx::Point offsetInWindow_;  // from setTranslation
    gfx::Point lastCentroid_;
    double lastTime_ = 0;
    gfx::Point velocityInWindow_;
};

// ---- Screen-edge pan ----
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
  public:
    std::string className() const override { return "ScreenEdgePanGestureRecognizer"; }
    // The edges the pan may start from (RectEdge bits).
    RectEdge edges() const { return edges_; }
    void setEdges(RectEdge edges) { edges_ = edges; }
    // How close to the window's edge the first touch must go down.
    static constexpr double kEdgeWidth = 20;

    // A finger that starts at the edge is this pan's first: the pans of the views inside its view (a
    // scroll view's) wait for it to fail. It fails when the finger moves more along the edge than away
    // from it, which leaves a scroll along the edge to them.
    bool shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer& other) const override;
    void touchesMoved(const TouchList& touches, const Event& event) override;

  protected:
    bool acceptsStart(const Touch& touch) const override;

  private:
    RectEdge edges_ = RectEdge::None;
};

// ---- Swipe ----
enum class SwipeGestureRecognizerDirection : unsigned {
    Right = 1u << 0,
    Left = 1u << 1,
    Up = 1u << 2,
    Down = 1u << 3
};
UI_BITMASK_OPERATORS(SwipeGestureRecognizerDirection)

class SwipeGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "SwipeGestureRecognizer"; }
    SwipeGestureRecognizerDirection direction() const { return direction_; }
    void setDirection(SwipeGestureRecognizerDirection direction) { direction_ = direction; }
    std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(std::size_t n) { touchesRequired_ = n < 1 ? 1 : n; }

    // The distance along the direction that makes a swipe, and the longest a swipe may take.
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void reset() override;

  private:
    void evaluate(bool ending);
    SwipeGestureRecognizerDirection direction_ = SwipeGestureRecognizerDirection::Right;
    std::size_t touchesRequired_ = 1;
    gfx::Point startInWindow_;
    double startTime_ = 0;
    double lastTime_ = 0;
};

// ---- Long press ----
class LongPressGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "LongPressGestureRecognizer"; }
    bool isContinuous() const override { return true; }
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(std::size_t n) { touchesRequired_ = n < 1 ? 1 : n; }

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void reset() override;

  private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    std::size_t touchesRequired_ = 1;
    gfx::Point startInWindow_;
};

}  // namespace ui
