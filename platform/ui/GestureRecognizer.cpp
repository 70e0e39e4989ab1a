/*
 * Turns touch samples into gestures and settles which of several competing recognizers wins.
 * deliverTouches hit-tests new touches, hands them to the recognizers on the hit view and its
 * superviews, and feeds each sample to recognizers before views. The recognizers judge the samples
 * and ask for a state through setState, which applies vetoes, failure requirements and rivals;
 * transitionTo then makes the change, takes touches from views, fails rivals, runs actions and
 * frees those that waited. The arena is the state they share, and during a delivery finished
 * recognizers are reset only when the outermost call ends.
 */
#include "ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/View.h"
#include "ui/detail/TouchDelivery.h"

namespace ui {

namespace {

using State = GestureRecognizerState;

// A recognizer in one of these states ignores further samples and new touches until reset()
// returns it to possible.
bool isFinal(State s) {
    return s == State::Ended || s == State::Cancelled || s == State::Failed;
}
bool isActive(State s) {
    return s == State::Began || s == State::Changed;
}

// The recognizers in play: those that received touches and have not been reset since, and those
// waiting between taps. Main thread only, like every view.
struct Arena {
    // Weak, so being in play does not keep a recognizer alive; the attachment to its view holds
    // the strong reference.
    std::vector<std::weak_ptr<GestureRecognizer>> inPlay;
    // Counts nested deliverTouches calls. While it is above zero, transitionTo leaves the reset to
    // the end of the outermost delivery, so the rest of that delivery still sees the final state.
    int deliveryDepth = 0;
    // Goes up for each touch that begins and down for each that ends or is cancelled, whether or
    // not it hit a view.
    std::size_t touchesDown = 0;

    // A recognizer enters once however many fingers it receives, since a second entry would make
    // the arbitration loops visit it twice.
    void add(const GestureRecognizerPtr& r) {
        prune();
        for (const auto& w : inPlay) {
            if (w.lock() == r) return;
        }
        inPlay.push_back(r);
    }
    void remove(const GestureRecognizer* r) {
        std::erase_if(inPlay, [r](const auto& w) {
            auto held = w.lock();
            return !held || held.get() == r;
        });
    }
    void prune() {
        std::erase_if(inPlay, [](const auto& w) { return w.expired(); });
    }
    // Returns strong copies because callers loop over them while transitions and reset() take
    // entries out of inPlay.
    std::vector<GestureRecognizerPtr> live() {
        std::vector<GestureRecognizerPtr> out;
        for (const auto& w : inPlay) {
            if (auto r = w.lock()) out.push_back(std::move(r));
        }
        return out;
    }
};

Arena& arena() {
    static Arena instance;
    return instance;
}

// The views' recognizers. View has no slot for them, so they live here, keyed by the view and
// checked against a weak reference (a new view at a dead one's address starts empty).
struct Attachment {
    std::weak_ptr<const View> view;
    std::vector<GestureRecognizerPtr> recognizers;
};

std::unordered_map<const View*, Attachment>& attachments() {
    static std::unordered_map<const View*, Attachment> map;
    return map;
}

// The key is a raw address, so an entry counts only if its weak reference still leads to this very
// view; a stale one is erased first. With `create`, other dead entries are swept out before the
// insertion. Returns null when there is no entry and none is wanted, or when no shared_ptr owns
// the view.
Attachment* attachmentOf(const View& view, bool create) {
    auto& map = attachments();
    auto it = map.find(&view);
    if (it != map.end() && it->second.view.lock().get() != &view) {
        map.erase(it);
        it = map.end();
    }
    if (it != map.end()) return &it->second;
    if (!create) return nullptr;
    std::erase_if(map, [](const auto& entry) { return entry.second.view.expired(); });
    auto self = view.weak_from_this().lock();
    if (!self) return nullptr;
    return &(map[&view] = Attachment{self, {}});
}

// One delegate saying yes is enough, and each is asked with its own recognizer as the first
// argument.
bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
    if (auto d = a.delegate(); d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b)) return true;
    if (auto d = b.delegate(); d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a)) return true;
    return false;
}

// Whether `a` must wait for `b` to fail.
bool requiresFailure(GestureRecognizer& a, GestureRecognizer& b) {
    if (&a == &b) return false;
    // The wait can come from either side: the explicit list of `a`, the class rules of `a` or `b`,
    // or either delegate. One yes is enough.
    for (const auto& required : a.failureRequirements()) {
        if (required.get() == &b) return true;
    }
    if (a.shouldRequireFailureOfGestureRecognizer(b) || b.shouldBeRequiredToFailByGestureRecognizer(a))
        return true;
    if (auto d = a.delegate(); d && d->shouldRequireFailureOfGestureRecognizer(a, b)) return true;
    if (auto d = b.delegate(); d && d->shouldBeRequiredToFailByGestureRecognizer(b, a)) return true;
    return false;
}

// Both class rules must agree and neither delegate may allow the pair to run together; a single
// objection lets both go on.
bool prevents(GestureRecognizer& winner, GestureRecognizer& other) {
    return !simultaneous(winner, other) && winner.canPreventGestureRecognizer(other) &&
           other.canBePreventedByGestureRecognizer(winner);
}

// The list must not be empty, because 0 / 0 gives NaN; locationInView, remember and
// centroidOfTouchesDown test for that before calling. Touches at (0, 0) and (10, 20) give (5, 10).
gfx::Point centroid(const TouchList& touches) {
    gfx::Point sum{0, 0};
    for (const auto& t : touches) {
        auto p = t->locationInWindow();
        sum.x += p.x;
        sum.y += p.y;
    }
    double n = static_cast<double>(touches.size());
    return {sum.x / n, sum.y / n};
}

double distance(gfx::Point a, gfx::Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Counts by phase and not by list size, because a lifted touch stays in the recognizer's list
// until the end of its delivery.
std::size_t touchesStillDown(const TouchList& touches) {
    return static_cast<std::size_t>(std::count_if(touches.begin(), touches.end(), [](const auto& t) {
        return t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled;
    }));
}

gfx::Point centroidOfTouchesDown(const TouchList& touches, gfx::Point fallback) {
    TouchList down;
    for (const auto& t : touches) {
        if (t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled) down.push_back(t);
    }
    return down.empty() ? fallback : centroid(down);
}

}  // namespace

const char* gestureRecognizerStateName(GestureRecognizerState state) {
    switch (state) {
        case State::Possible:
            return "possible";
        case State::Began:
            return "began";
        case State::Changed:
            return "changed";
        case State::Ended:
            return "ended";
        case State::Cancelled:
            return "cancelled";
        case State::Failed:
            return "failed";
    }
    return "unknown";
}

// ---- Internal access for the delivery ----

struct GestureRecognizer::Internal {
    static void setView(GestureRecognizer& r, const std::shared_ptr<View>& view) { r.view_ = view; }
    static TouchList& touches(GestureRecognizer& r) { return r.touches_; }
    static bool isPending(const GestureRecognizer& r) { return r.pending_; }
    // Still possible and still in a gesture: it has touches, waits for another tap or for a failure.
    static bool undecided(const GestureRecognizer& r) {
        return r.state_ == State::Possible && (!r.touches_.empty() || r.timer_ || r.pending_);
    }
    // Keeps the last centroid and window so that locationInView still has an answer once the
    // touches have left, for example when a withheld tap is released later. With no touches the
    // earlier values stay.
    static void remember(GestureRecognizer& r) {
        if (!r.touches_.empty()) {
            r.lastLocationInWindow_ = centroid(r.touches_);
            r.lastWindow_ = r.touches_.front()->window();
        }
    }
    static void fail(GestureRecognizer& r) { r.transitionTo(State::Failed); }
    // Sends the withheld state through setState again, so every check is repeated: the recognizer
    // may now begin, fail, or be held back once more by another requirement.
    static void resolvePending(GestureRecognizer& r) {
        if (!r.pending_ || r.state_ != State::Possible) return;
        r.pending_ = false;
        r.setState(r.pendingState_);
    }
    // Both conditions matter. A recognizer that failed with a finger still down must stay failed,
    // or the rest of that same gesture could start it again.
    static void resetIfDone(GestureRecognizer& r) {
        if (isFinal(r.state_) && r.touches_.empty()) {
            auto keep = r.shared_from_this();
            r.reset();
        }
    }
};

// ---- GestureRecognizer ----

GestureRecognizer::GestureRecognizer() = default;

GestureRecognizer::~GestureRecognizer() {
    if (timer_) timer_->invalidate();
}

void GestureRecognizer::addAction(Action action) {
    if (action) actions_.push_back(std::move(action));
}

// Turning it off in mid-gesture cancels a running gesture, whose actions hear of it, and fails an
// undecided one, which frees those that wait for it. Setting the value it already has does
// nothing.
void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    // An action run by the transition may drop the last outside reference, and the code below
    // still uses the members.
    auto keep = shared_from_this();
    if (isActive(state_)) {
        transitionTo(State::Cancelled);
    } else if (state_ == State::Possible && (!touches_.empty() || pending_)) {
        transitionTo(State::Failed);
    }
    // Unlinks both sides: the touches forget this recognizer and it forgets them. Later samples of
    // those touches then pass it by, and the empty list lets the reset below go ahead.
    for (const auto& touch : touches_) {
        std::erase_if(Touch::Delivery::of(*touch).recognizers,
                      [this](const auto& w) { return w.lock().get() == this; });
    }
    touches_.clear();
    Internal::resetIfDone(*this);
}

// Requirements are held weakly, so one that has been destroyed no longer holds this recognizer
// back. Null, itself and duplicates are ignored.
void GestureRecognizer::requireGestureRecognizerToFail(const GestureRecognizerPtr& other) {
    if (!other || other.get() == this) return;
    std::erase_if(requiredToFail_, [](const auto& w) { return w.expired(); });
    for (const auto& w : requiredToFail_) {
        if (w.lock() == other) return;
    }
    requiredToFail_.push_back(other);
}

std::vector<GestureRecognizerPtr> GestureRecognizer::failureRequirements() const {
    std::vector<GestureRecognizerPtr> out;
    for (const auto& w : requiredToFail_) {
        if (auto r = w.lock()) out.push_back(std::move(r));
    }
    return out;
}

// Falls back to the remembered centroid when no touch is left. Without a view the answer is in
// window coordinates.
gfx::Point GestureRecognizer::locationInView(const std::shared_ptr<View>& view) const {
    gfx::Point p = touches_.empty() ? lastLocationInWindow_ : centroid(touches_);
    if (!view) return p;
    return view->convertPointFromView(p, nullptr);
}

gfx::Point GestureRecognizer::locationOfTouch(std::size_t index, const std::shared_ptr<View>& view) const {
    if (index >= touches_.size()) {
        VLOG_ERROR("locationOfTouch: index ", index, " beyond ", touches_.size(), " touches");
        return locationInView(view);
    }
    return touches_[index]->locationInView(view);
}

// A gesture that has begun must tell its actions that it stopped, hence Cancelled; one that had
// not begun fails without running them.
void GestureRecognizer::touchesCancelled(const TouchList&, const Event&) {
    if (isActive(state_)) {
        setState(State::Cancelled);
    } else if (state_ == State::Possible) {
        setState(State::Failed);
    }
}

// Writes the state directly, so no action runs and no other recognizer is told. Subclasses clear
// their own fields and then call this, which also stops the timer and leaves the arena.
void GestureRecognizer::reset() {
    cancelTimer();
    state_ = State::Possible;
    pending_ = false;
    pendingState_ = State::Possible;
    arena().remove(this);
}

// One timer at a time: scheduling replaces the one before. The weak reference lets the recognizer
// die while the timer is still waiting.
void GestureRecognizer::scheduleTimer(double seconds, std::function<void()> body) {
    cancelTimer();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = fnd::Timer::scheduled(
        seconds, false,
        [weak, body = std::move(body)](fnd::Timer&) {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the body runs, so that undecided() no longer counts this timer and
            // the body may schedule a new one.
            self->timer_.reset();
            body();
            Internal::resetIfDone(*self);
        },
        fnd::Timer::Mode::Common);
}

void GestureRecognizer::cancelTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// The gate for every state a recognizer asks for. From possible, a request to begin or end passes
// the delegate, the touched views, the failure requirements and the running rivals in that order,
// and can be refused, withheld or granted. In a final state the request is ignored.
void GestureRecognizer::setState(GestureRecognizerState state) {
    auto keep = shared_from_this();
    if (state_ == State::Possible) {
        if (state == State::Failed) {
            pending_ = false;
            transitionTo(State::Failed);
            return;
        }
        // Continuous gestures leave possible through Began and discrete ones go straight to Ended;
        // nothing else may be the first step.
        if (state != State::Began && state != State::Ended) {
            VLOG_DEBUG(className(), ": cannot go from possible to ", gestureRecognizerStateName(state));
            return;
        }
        if (!enabled_) return;
        // May it begin at all?
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
            pending_ = false;
            transitionTo(State::Failed);
            return;
        }
        for (const auto& touch : touches_) {
            auto touched = touch->view();
            // The recognizer's own view is not asked, only a different touched view that
            // implements the veto.
            if (!touched || touched == view()) continue;
            if (auto veto = std::dynamic_pointer_cast<GestureRecognizerVeto>(touched);
                veto && !veto->gestureRecognizerShouldBegin(*this)) {
                pending_ = false;
                transitionTo(State::Failed);
                return;
            }
        }
        auto others = arena().live();
        // Wait for the recognizers it requires to fail.
        for (const auto& other : others) {
            if (other.get() == this || !requiresFailure(*this, *other)) continue;
            // The wanted state is stored and the recognizer stays possible. With a single tap that
            // requires a double tap to fail, the single tap's Ended waits here while the double
            // tap's timer runs; pending_ keeps it from being reset although its finger has left.
            if (Internal::undecided(*other)) {
                pending_ = true;
                pendingState_ = state;
                return;
            }
            // The required recognizer has already recognized, so the condition can no longer be
            // met in this gesture. One that is possible but has no touches, timer or pending state
            // takes no part and does not block.
            if (other->state_ != State::Failed && other->state_ != State::Possible) {
                pending_ = false;
                transitionTo(State::Failed);
                return;
            }
        }
        // Another gesture already running keeps it from starting.
        for (const auto& other : others) {
            if (other.get() == this || !isActive(other->state_)) continue;
            if (prevents(*other, *this)) {
                pending_ = false;
                transitionTo(State::Failed);
                return;
            }
        }
        pending_ = false;
        transitionTo(state);
        return;
    }
    if (isActive(state_)) {
        // A gesture whose actions have seen Began cannot fail silently, so the request becomes
        // Cancelled, which does run them.
        if (state == State::Failed) state = State::Cancelled;
        if (state == State::Changed || state == State::Ended || state == State::Cancelled)
            transitionTo(state);
        return;
    }
    // Final states wait for reset.
}

// Makes the change without asking; the checks belong to setState. The state is set first, so
// delegates, views and actions called from here on see the new one.
void GestureRecognizer::transitionTo(GestureRecognizerState state) {
    auto keep = shared_from_this();
    // True only on the step out of possible, so later Changed and Ended steps do not take touches
    // or fail rivals a second time.
    bool recognizing = state_ == State::Possible && (state == State::Began || state == State::Ended);
    state_ = state;
    if (state == State::Failed || state == State::Cancelled || state == State::Ended) cancelTimer();

    if (recognizing) {
        // The view loses the touches this gesture takes.
        if (cancelsTouchesInView_) {
            std::vector<std::pair<std::shared_ptr<View>, TouchList>> byView;
            for (const auto& touch : touches_) {
                auto& d = Touch::Delivery::of(*touch);
                if (d.cancelledForView) continue;
                // Marked before the test for delivery to the view. When a gesture is recognized
                // within the Began delivery, the view has not had the touch yet; the mark makes
                // deliverTouches skip it, so the view gets neither a begin nor a cancel.
                d.cancelledForView = true;
                auto v = touch->view();
                if (!d.deliveredToView || !v) continue;
                auto it =
                    std::find_if(byView.begin(), byView.end(), [&](const auto& e) { return e.first == v; });
                if (it == byView.end()) {
                    byView.push_back({v, {touch}});
                } else {
                    it->second.push_back(touch);
                }
            }
            // Touches are grouped so that a view gets one call for all it loses. The event is null
            // here, so a view's touchesCancelled must not count on one.
            for (const auto& [v, list] : byView) v->touchesCancelled(list, nullptr);
        }
        // The others that cannot run with it fail, and so do those that wait for it to fail.
        for (const auto& other : arena().live()) {
            // Those already running are left alone; the ones still undecided are weighed against
            // this gesture.
            if (other.get() == this || !Internal::undecided(*other)) continue;
            if (requiresFailure(*other, *this) || prevents(*this, *other)) {
                // Dropping the withheld state first keeps it from being released later. The
                // failure recurses into transitionTo and may free others, which then find this
                // recognizer's new state already in place. All this happens before this gesture's
                // own actions run.
                other->pending_ = false;
                other->transitionTo(State::Failed);
                Internal::resetIfDone(*other);
            }
        }
    }

    // A failure is silent, while a cancellation does reach the actions.
    if (state != State::Failed) performActions();

    if (state == State::Failed) {
        // Those waiting on this one may go ahead now.
        for (const auto& other : arena().live()) {
            if (other.get() == this || !other->pending_ || !requiresFailure(*other, *this)) continue;
            bool stillWaiting = false;
            // A waiter goes ahead when the last of its requirements is settled. If C waits for A
            // and B and A fails while B is undecided, C keeps waiting; when B fails too, C's
            // withheld state is released.
            for (const auto& third : arena().live()) {
                if (third.get() != other.get() && third.get() != this && Internal::undecided(*third) &&
                    requiresFailure(*other, *third)) {
                    stillWaiting = true;
                }
            }
            if (!stillWaiting) {
                Internal::resolvePending(*other);
                Internal::resetIfDone(*other);
            }
        }
    }
    // Applies to changes made outside a delivery, such as those from a timer. Within one,
    // deliverTouches resets at its end, once the lifted touches have been taken out.
    if (arena().deliveryDepth == 0) Internal::resetIfDone(*this);
}

void GestureRecognizer::performActions() {
    // Runs over a copy, so an action may add another without disturbing the loop; the new one is
    // first called at the next transition.
    auto actions = actions_;
    for (const auto& action : actions) action(*this);
}

// ---- Attaching ----

void addGestureRecognizer(const std::shared_ptr<View>& view, const GestureRecognizerPtr& recognizer) {
    // A recognizer sits on one view at a time: adding it to a second removes it from the first,
    // and adding it again to the same view does nothing. The attachment takes a strong reference.
    if (!view || !recognizer) return;
    if (auto old = recognizer->view()) {
        if (old == view) return;
        removeGestureRecognizer(old, recognizer);
    }
    auto* attachment = attachmentOf(*view, true);
    if (!attachment) {
        VLOG_ERROR("addGestureRecognizer: the view is not held by a shared_ptr");
        return;
    }
    attachment->recognizers.push_back(recognizer);
    GestureRecognizer::Internal::setView(*recognizer, view);
}

void removeGestureRecognizer(const std::shared_ptr<View>& view, const GestureRecognizerPtr& recognizer) {
    if (!view || !recognizer) return;
    auto* attachment = attachmentOf(*view, false);
    if (!attachment) return;
    auto& list = attachment->recognizers;
    auto it = std::find(list.begin(), list.end(), recognizer);
    if (it == list.end()) return;
    auto keep = recognizer;
    list.erase(it);
    // A running gesture is cancelled so that its actions hear an end; one that is still possible
    // is detached without a state change.
    if (isActive(recognizer->state())) recognizer->setState(State::Cancelled);
    GestureRecognizer::Internal::setView(*recognizer, nullptr);
}

// Returns a copy, so the delivery can loop over it while delegates attach or remove recognizers.
std::vector<GestureRecognizerPtr> gestureRecognizers(const View& view) {
    auto* attachment = attachmentOf(view, false);
    return attachment ? attachment->recognizers : std::vector<GestureRecognizerPtr>{};
}

// ---- Delivery ----

namespace detail {

// The depth keeps this true until a delivery has finished, even after the last finger has been
// counted out.
bool hasTouchesDown() {
    return arena().touchesDown > 0 || arena().deliveryDepth > 0;
}

// Empties the touches and resets without running actions. Attached recognizers stay on their
// views.
void resetGesturesForTesting() {
    for (const auto& r : arena().live()) {
        GestureRecognizer::Internal::touches(*r).clear();
        r->reset();
    }
    arena().inPlay.clear();
    arena().touchesDown = 0;
    arena().deliveryDepth = 0;
}

// One call handles one phase for the touches that changed. The order is fixed: hit testing and
// collecting recognizers (Began only), recognizers, views, release of finished touches, resets.
// Recognizers come before views so that a gesture recognized on this sample can still keep the
// touch from its view.
void deliverTouches(View& window, TouchPhase phase, const TouchList& changed, const Event& event) {
    using Internal = GestureRecognizer::Internal;
    auto& a = arena();
    ++a.deliveryDepth;
    // Holds the window through the callbacks, any of which may close it. The window must be owned
    // by a shared_ptr, or this call throws.
    auto windowRef = window.shared_from_this();

    if (phase == TouchPhase::Began) {
        // Views that are gone let go of their recognizers.
        std::erase_if(attachments(), [](const auto& entry) { return entry.second.view.expired(); });
        for (const auto& touch : changed) {
            ++a.touchesDown;
            auto hit = window.hitTest(touch->locationInWindow(), &event);
            Touch::Delivery::setView(*touch, hit);
            // Walks from the hit view up to the root, so inner recognizers come first in the
            // touch's list and hear each sample before outer ones. With no hit the loop does not
            // run, and the touch reaches neither recognizer nor view.
            for (auto v = hit; v; v = v->superview()) {
                for (const auto& r : gestureRecognizers(*v)) {
                    // One that is finished but still has a finger down, or that waits with a
                    // withheld state, takes no new touches.
                    if (!r->isEnabled() || isFinal(r->state()) || Internal::isPending(*r)) continue;
                    auto& list = Touch::Delivery::of(*touch).recognizers;
                    if (std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.lock() == r; }))
                        continue;
                    // The delegate is asked once per touch, as it begins; a refused touch is not
                    // offered again in its later phases.
                    if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, *touch)) continue;
                    list.push_back(r);
                    Internal::touches(*r).push_back(touch);
                    a.add(r);
                }
            }
        }
    }

    // Recognizers first, in the order they first appear.
    std::vector<GestureRecognizerPtr> recognizers;
    for (const auto& touch : changed) {
        for (const auto& r : touch->gestureRecognizers()) {
            if (std::find(recognizers.begin(), recognizers.end(), r) == recognizers.end())
                recognizers.push_back(r);
        }
    }
    for (const auto& r : recognizers) {
        // Tested again for each one, because a recognizer earlier in this loop may just have made
        // this one fail, or an action may have disabled it.
        if (!r->isEnabled() || isFinal(r->state())) continue;
        TouchList mine;
        for (const auto& touch : changed) {
            const auto& list = Touch::Delivery::of(*touch).recognizers;
            if (std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.lock() == r; }))
                mine.push_back(touch);
        }
        Internal::remember(*r);
        switch (phase) {
            case TouchPhase::Began:
                r->touchesBegan(mine, event);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                r->touchesMoved(mine, event);
                break;
            case TouchPhase::Ended:
                r->touchesEnded(mine, event);
                break;
            case TouchPhase::Cancelled:
                r->touchesCancelled(mine, event);
                break;
        }
    }

    // Then the views, grouped by the view each touch began in.
    std::vector<std::pair<std::shared_ptr<View>, TouchList>> byView;
    for (const auto& touch : changed) {
        auto& d = Touch::Delivery::of(*touch);
        auto v = touch->view();
        if (!v || d.cancelledForView) continue;
        // A view gets later phases only for touches whose beginning it was given, so it sees no
        // move or end without a start.
        if (phase != TouchPhase::Began && !d.deliveredToView) continue;
        if (phase == TouchPhase::Began) d.deliveredToView = true;
        auto it = std::find_if(byView.begin(), byView.end(), [&](const auto& e) { return e.first == v; });
        if (it == byView.end()) {
            byView.push_back({v, {touch}});
        } else {
            it->second.push_back(touch);
        }
    }
    for (const auto& [v, list] : byView) {
        switch (phase) {
            case TouchPhase::Began:
                v->touchesBegan(list, &event);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                v->touchesMoved(list, &event);
                break;
            case TouchPhase::Ended:
                v->touchesEnded(list, &event);
                break;
            case TouchPhase::Cancelled:
                v->touchesCancelled(list, &event);
                break;
        }
    }

    // Touches that are over leave their recognizers.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // Done after recognizers and views have run, so that in touchesEnded the centroid still
        // includes the lifted finger. The position is remembered just before the touch goes.
        for (const auto& touch : changed) {
            // The test keeps the unsigned count from wrapping when it was set to zero while
            // fingers were down.
            if (a.touchesDown > 0) --a.touchesDown;
            for (const auto& r : touch->gestureRecognizers()) {
                Internal::remember(*r);
                std::erase(Internal::touches(*r), touch);
            }
        }
    }
    --a.deliveryDepth;
    // Only the outermost delivery tidies up. A finished recognizer with no touches is reset, and a
    // possible one with nothing to wait for leaves the arena. A tap waiting for its next tap has a
    // timer, so it counts as undecided and keeps its tap count.
    if (a.deliveryDepth == 0) {
        for (const auto& r : a.live()) {
            Internal::resetIfDone(*r);
            // Idle ones leave play.
            if (r->state() == State::Possible && !Internal::undecided(*r)) r->reset();
        }
    }
}

}  // namespace detail

// ---- Tap ----

void TapGestureRecognizer::touchesBegan(const TouchList& touches, const Event&) {
    // The interval runs from the lift of one tap to the start of the next. Left running, the timer
    // could fail the recognizer while the next tap's finger is still down.
    cancelTimer();
    for (const auto& t : touches) {
        // A later tap lands near the first, or it is another tap.
        const auto at = t->locationInWindow();
        // Each new finger is measured against the fingers of the first tap, not the tap before, so
        // a series of taps cannot drift away step by step.
        if (tapsSeen_ > 0 && std::none_of(firstTap_.begin(), firstTap_.end(), [at](gfx::Point first) {
                return distance(first, at) <= kMaximumTapSeparation;
            })) {
            setState(State::Failed);
            return;
        }
        starts_.push_back({t, at});
    }
    // Fingers may land and lift in separate deliveries, so the peak is kept. Two fingers landing
    // one after the other give 1 and then 2, which is right for a two-finger tap.
    maxTouches_ = std::max(maxTouches_, touchesStillDown(Internal::touches(*this)));
    if (maxTouches_ > static_cast<std::size_t>(touchesRequired_)) setState(State::Failed);
}

// Each finger is measured from its own starting point, so spread fingers do not affect one
// another.
void TapGestureRecognizer::touchesMoved(const TouchList& touches, const Event&) {
    for (const auto& t : touches) {
        for (const auto& [weak, start] : starts_) {
            if (weak.lock() == t && distance(start, t->locationInWindow()) > kAllowableMovement) {
                setState(State::Failed);
                return;
            }
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchList& touches, const Event& event) {
    // A lift can carry a new position, so the movement limit is checked once more. That may fail
    // the recognizer, hence the state test after it.
    touchesMoved(touches, event);
    if (state() != State::Possible) return;
    if (touchesStillDown(Internal::touches(*this)) > 0) return;
    // One tap is complete.
    bool rightCount = maxTouches_ == static_cast<std::size_t>(touchesRequired_);
    maxTouches_ = 0;
    // Only the first tap's points are stored; later taps are compared with them.
    if (tapsSeen_ == 0)
        for (const auto& [touch, start] : starts_) firstTap_.push_back(start);
    starts_.clear();
    if (!rightCount) {
        setState(State::Failed);
        return;
    }
    ++tapsSeen_;
    // With two taps required, the first lift makes the count 1 and starts the timer, and the
    // second makes it 2 and ends the gesture.
    if (tapsSeen_ >= tapsRequired_) {
        setState(State::Ended);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // The running timer keeps this recognizer undecided, which holds back those that require it to
    // fail. When it fires without another tap, the failure releases them.
    scheduleTimer(kMaximumTapInterval, [weak] {
        auto self = weak.lock();
        if (self && self->state() == State::Possible) self->setState(State::Failed);
    });
}

void TapGestureRecognizer::reset() {
    tapsSeen_ = 0;
    maxTouches_ = 0;
    starts_.clear();
    firstTap_.clear();
    GestureRecognizer::reset();
}

// ---- Pan ----

gfx::Point PanGestureRecognizer::centroidInWindow() const {
    return locationInView(nullptr);
}

// Converts both ends of the vector and subtracts, so the view's offset cancels out and its scale
// remains. In a view placed at x = 50, the vector (10, 0) has ends at -50 and -40 and stays (10,
// 0).
gfx::Point PanGestureRecognizer::vectorInView(gfx::Point v, const std::shared_ptr<View>& view) const {
    if (!view) return v;
    auto origin = view->convertPointFromView({0, 0}, nullptr);
    auto tip = view->convertPointFromView(v, nullptr);
    return {tip.x - origin.x, tip.y - origin.y};
}

// Measured from the starting centroid plus an offset, which absorbs setTranslation and changes in
// the number of fingers. It stays zero until the pan begins.
gfx::Point PanGestureRecognizer::translationInView(const std::shared_ptr<View>& view) const {
    if (state() == State::Possible) return {0, 0};
    gfx::Point c = centroidInWindow();
    return vectorInView(
        {c.x - startInWindow_.x + offsetInWindow_.x, c.y - startInWindow_.y + offsetInWindow_.y}, view);
}

void PanGestureRecognizer::setTranslation(gfx::Point translation, const std::shared_ptr<View>& view) {
    gfx::Point windowVector = translation;
    if (view) {
        auto origin = view->convertPointToView({0, 0}, nullptr);
        auto tip = view->convertPointToView(translation, nullptr);
        windowVector = {tip.x - origin.x, tip.y - origin.y};
    }
    gfx::Point c = centroidInWindow();
    // Picks the offset that makes the translation read as asked from now on. Starting at x = 100
    // with the centroid at 130, setting zero stores -30; when the finger reaches 135 the
    // translation reads 5.
    offsetInWindow_ = {windowVector.x - (c.x - startInWindow_.x), windowVector.y - (c.y - startInWindow_.y)};
}

gfx::Point PanGestureRecognizer::velocityInView(const std::shared_ptr<View>& view) const {
    return vectorInView(velocityInWindow_, view);
}

void PanGestureRecognizer::touchesBegan(const TouchList& touches, const Event&) {
    auto& all = Internal::touches(*this);
    // The starting place is judged when every touch held is new, which is the start of the
    // gesture; a finger added later is not tested.
    if (state() == State::Possible && all.size() == touches.size() && !touches.empty() &&
        !acceptsStart(*touches.front())) {
        setState(State::Failed);
        return;
    }
    if (touchesStillDown(all) > maxTouches_) {
        if (state() == State::Possible) setState(State::Failed);
        return;
    }
    // With a start at x = 80 and one finger at 100, the translation is 20. A second finger at 200
    // moves the centroid to 150, the offset below becomes -50, and 150 - 80 - 50 is still 20.
    gfx::Point c = centroid(all);
    if (state() == State::Possible) {
        if (all.size() == touches.size()) startInWindow_ = c;
    } else {
        // A finger added mid-gesture moves the centroid; keep the translation where it was.
        offsetInWindow_.x -= c.x - lastCentroid_.x;
        offsetInWindow_.y -= c.y - lastCentroid_.y;
    }
    lastCentroid_ = c;
    lastTime_ = touches.front()->timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchList& touches, const Event&) {
    auto& all = Internal::touches(*this);
    gfx::Point c = centroid(all);
    double t = touches.empty() ? lastTime_ : touches.front()->timestamp();
    // Velocity comes from the last two samples: 10 points in 0.02 s give 500 points per second. A
    // sample whose time has not advanced keeps the earlier velocity, which avoids dividing by
    // zero.
    if (t > lastTime_) {
        velocityInWindow_ = {(c.x - lastCentroid_.x) / (t - lastTime_),
                             (c.y - lastCentroid_.y) / (t - lastTime_)};
        lastTime_ = t;
    }
    lastCentroid_ = c;
    if (state() == State::Possible) {
        // The start is not moved when the threshold is passed, so the first translation includes
        // that distance. While the pan is withheld by a failure requirement it stays possible, and
        // each further move asks again.
        if (touchesStillDown(all) >= minTouches_ && distance(c, startInWindow_) >= kHysteresis)
            setState(State::Began);
    } else if (isActive(state())) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchList& touches, const Event& event) {
    auto& all = Internal::touches(*this);
    gfx::Point c = centroid(all);
    double t = touches.empty() ? lastTime_ : touches.front()->timestamp();
    // A lift usually repeats the last position. Computing from it would give zero, so the velocity
    // of the last move is kept for actions that read it at the end.
    if (t > lastTime_ && (c.x != lastCentroid_.x || c.y != lastCentroid_.y)) {
        velocityInWindow_ = {(c.x - lastCentroid_.x) / (t - lastTime_),
                             (c.y - lastCentroid_.y) / (t - lastTime_)};
        lastTime_ = t;
    }
    std::size_t down = touchesStillDown(all);
    if (isActive(state())) {
        if (down == 0 || down < minTouches_) {
            setState(State::Ended);
        } else {
            // Enough fingers remain, so the pan goes on from their centroid. If fingers at x = 100
            // and 200 were held and the second lifts, the centroid drops from 150 to 100 and the
            // offset grows by 50, leaving the translation unchanged.
            gfx::Point after = centroidOfTouchesDown(all, c);
            offsetInWindow_.x -= after.x - c.x;
            offsetInWindow_.y -= after.y - c.y;
            lastCentroid_ = after;
        }
    } else if (state() == State::Possible && down == 0) {
        setState(State::Failed);
    }
}

void PanGestureRecognizer::touchesCancelled(const TouchList& touches, const Event& event) {
    GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset() {
    startInWindow_ = {};
    offsetInWindow_ = {};
    lastCentroid_ = {};
    lastTime_ = 0;
    velocityInWindow_ = {};
    GestureRecognizer::reset();
}

// One matching edge is enough. A point beyond the edge also counts, since its distance is
// negative.
bool ScreenEdgePanGestureRecognizer::acceptsStart(const Touch& touch) const {
    auto window = touch.window();
    if (!window) return false;
    gfx::Rect b = window->bounds();
    gfx::Point p = touch.locationInWindow();
    if (hasAny(edges_, RectEdge::Left) && p.x - b.minX() <= kEdgeWidth) return true;
    if (hasAny(edges_, RectEdge::Right) && b.maxX() - p.x <= kEdgeWidth) return true;
    if (hasAny(edges_, RectEdge::Top) && p.y - b.minY() <= kEdgeWidth) return true;
    if (hasAny(edges_, RectEdge::Bottom) && b.maxY() - p.y <= kEdgeWidth) return true;
    return false;
}

bool ScreenEdgePanGestureRecognizer::shouldBeRequiredToFailByGestureRecognizer(
    const GestureRecognizer& other) const {
    // Ordinary pans on views inside this one's view wait for the edge pan; other edge pans and
    // pans on the same view do not. A touch that starts away from the edges fails the edge pan in
    // touchesBegan, so the wait is then over at once.
    if (!dynamic_cast<const PanGestureRecognizer*>(&other) ||
        dynamic_cast<const ScreenEdgePanGestureRecognizer*>(&other))
        return false;
    auto mine = view();
    auto theirs = other.view();
    return mine && theirs && theirs != mine && theirs->isDescendantOfView(mine.get());
}

void ScreenEdgePanGestureRecognizer::touchesMoved(const TouchList& touches, const Event& event) {
    const auto& all = Internal::touches(*this);
    if (state() == State::Possible && !all.empty()) {
        const gfx::Point start = startInWindow();
        const gfx::Point now = centroidInWindow();
        const double dx = now.x - start.x, dy = now.y - start.y;
        // The direction is judged at the same distance at which the base class would begin the
        // pan. From the left edge a move with dx greater than |dy| goes on; a mostly vertical one
        // fails here, which lets the waiting inner pans begin.
        if (std::hypot(dx, dy) >= kHysteresis) {
            // Away from an edge the finger started at: right from the left one, and so on.
            const auto window = all.front()->window();
            const gfx::Rect b = window ? window->bounds() : gfx::Rect{};
            const bool away =
                (hasAny(edges_, RectEdge::Left) && start.x - b.minX() <= kEdgeWidth && dx > std::abs(dy)) ||
                (hasAny(edges_, RectEdge::Right) && b.maxX() - start.x <= kEdgeWidth && -dx > std::abs(dy)) ||
                (hasAny(edges_, RectEdge::Top) && start.y - b.minY() <= kEdgeWidth && dy > std::abs(dx)) ||
                (hasAny(edges_, RectEdge::Bottom) && b.maxY() - start.y <= kEdgeWidth && -dy > std::abs(dx));
            if (!away) {
                setState(State::Failed);
                return;
            }
        }
    }
    PanGestureRecognizer::touchesMoved(touches, event);
}

// ---- Swipe ----

void SwipeGestureRecognizer::touchesBegan(const TouchList& touches, const Event&) {
    auto& all = Internal::touches(*this);
    // Place and time are taken when every touch held is new, so a finger added later does not
    // restart the clock.
    if (all.size() == touches.size()) {
        startInWindow_ = centroid(all);
        startTime_ = touches.front()->timestamp();
    }
    lastTime_ = touches.front()->timestamp();
    if (touchesStillDown(all) > touchesRequired_) setState(State::Failed);
}

void SwipeGestureRecognizer::touchesMoved(const TouchList& touches, const Event&) {
    if (!touches.empty()) lastTime_ = touches.front()->timestamp();
    evaluate(false);
}

void SwipeGestureRecognizer::touchesEnded(const TouchList& touches, const Event&) {
    if (!touches.empty()) lastTime_ = touches.front()->timestamp();
    evaluate(true);
}

void SwipeGestureRecognizer::evaluate(bool ending) {
    if (state() != State::Possible) return;
    // Time is judged from sample timestamps and not by a timer, so a slow stroke fails at its next
    // sample.
    if (lastTime_ - startTime_ > kMaximumDuration) {
        setState(State::Failed);
        return;
    }
    auto& all = Internal::touches(*this);
    gfx::Point c = centroid(all);
    double dx = c.x - startInWindow_.x;
    double dy = c.y - startInWindow_.y;
    struct Candidate {
        SwipeGestureRecognizerDirection direction;
        double primary;
        double secondary;
    };
    // Each entry holds the travel along its direction and the drift across it. The y axis grows
    // downwards, so moving up is -dy.
    const Candidate candidates[] = {
        {SwipeGestureRecognizerDirection::Right, dx, std::abs(dy)},
        {SwipeGestureRecognizerDirection::Left, -dx, std::abs(dy)},
        {SwipeGestureRecognizerDirection::Up, -dy, std::abs(dx)},
        {SwipeGestureRecognizerDirection::Down, dy, std::abs(dx)},
    };
    // The count includes fingers lifted in this delivery, so a stroke can still be recognized on
    // its last sample.
    if (all.size() == touchesRequired_) {
        for (const auto& candidate : candidates) {
            // The drift may be at most half the travel. For 80 points to the right the limit is
            // 40, so a drift of 30 passes and 50 does not. A match ends the gesture at once,
            // without waiting for the lift.
            if (hasAny(direction_, candidate.direction) && candidate.primary >= kMinimumDistance &&
                candidate.secondary <= candidate.primary * 0.5) {
                setState(State::Ended);
                return;
            }
        }
    }
    if (ending && touchesStillDown(all) == 0) setState(State::Failed);
}

void SwipeGestureRecognizer::reset() {
    startInWindow_ = {};
    startTime_ = 0;
    lastTime_ = 0;
    GestureRecognizer::reset();
}

// ---- Long press ----

void LongPressGestureRecognizer::touchesBegan(const TouchList&, const Event&) {
    auto& all = Internal::touches(*this);
    std::size_t down = touchesStillDown(all);
    if (state() != State::Possible) return;
    if (down > touchesRequired_) {
        setState(State::Failed);
        return;
    }
    // The clock starts when the required number of fingers is down, and their centroid becomes the
    // point that movement is measured from.
    if (down == touchesRequired_) {
        startInWindow_ = centroid(all);
        std::weak_ptr<GestureRecognizer> weak = weak_from_this();
        // The press begins from the timer, with no touch sample involved, so its actions can run
        // while the finger rests. The state is tested again because the body runs later.
        scheduleTimer(minimumPressDuration_, [weak] {
            auto self = weak.lock();
            if (self && self->state() == State::Possible) self->setState(State::Began);
        });
    }
}

void LongPressGestureRecognizer::touchesMoved(const TouchList&, const Event&) {
    auto& all = Internal::touches(*this);
    if (state() == State::Possible) {
        // The movement limit applies only until the press begins; after that a move is reported as
        // Changed, however far it goes.
        if (distance(centroid(all), startInWindow_) > allowableMovement_) setState(State::Failed);
    } else if (isActive(state())) {
        setState(State::Changed);
    }
}

// The first finger to lift settles it: too early and the press fails, after it has begun and it
// ends.
void LongPressGestureRecognizer::touchesEnded(const TouchList&, const Event&) {
    if (state() == State::Possible) {
        setState(State::Failed);
    } else if (isActive(state())) {
        setState(State::Ended);
    }
}

void LongPressGestureRecognizer::reset() {
    startInWindow_ = {};
    GestureRecognizer::reset();
}

}  // namespace ui
