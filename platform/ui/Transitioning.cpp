/*
 * Holds the state of a view controller transition and carries its end to those waiting for it. A
 * context records controllers, views, frames and outcome; the percent-driven driver runs an
 * animator against a held timeline and releases that timeline on finish or cancel, so the
 * animator's completions can complete the context. A coordinator queues blocks to run beside the
 * transition, when the interaction ends and when it finishes. Contexts driven by a finger also
 * share a counter that delays one pending callback until the last of them completes or is
 * destroyed.
 */
#include "ui/Transitioning.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/View.h"
#include "ui/detail/AnimationSupport.h"
#include "ui/detail/ControllerInternal.h"

namespace ui {

namespace {
// Transitions a finger drives, not yet completed, and what waits for them to end. Main thread only.
int gFingerDriven = 0;
std::function<void()> gAfterFingerDriven;

void releaseFingerDriven() {
    // The decrement comes first in the test so that it happens even when nothing waits. With two
    // transitions held, the first release goes from 2 to 1 and returns; the second reaches 0 and
    // posts the callback.
    if (--gFingerDriven > 0 || !gAfterFingerDriven) return;
    // After the completion's own work (the stack settled) has run.
    fnd::RunLoop::main().post([then = std::move(gAfterFingerDriven)] { then(); });
    // A moved-from std::function has an unspecified value, so it is emptied explicitly for the
    // test above to stay reliable.
    gAfterFingerDriven = nullptr;
}
}  // namespace

bool isFingerDrivenTransitionRunning() {
    return gFingerDriven > 0;
}

void afterFingerDrivenTransitions(std::function<void()> then) {
    if (!then) return;
    if (gFingerDriven == 0) {
        then();
        return;
    }
    gAfterFingerDriven = std::move(then);
}

// ---- TransitionContext ----

std::shared_ptr<TransitionContext> TransitionContext::create(std::shared_ptr<View> container,
                                                             ViewControllerPtr from, ViewControllerPtr to) {
    return std::make_shared<TransitionContext>(std::move(container), std::move(from), std::move(to));
}

TransitionContext::TransitionContext(std::shared_ptr<View> container, ViewControllerPtr from,
                                     ViewControllerPtr to)
    : container_(std::move(container)), from_(std::move(from)), to_(std::move(to)) {}

void TransitionContext::updateInteractiveTransition(double percentComplete) {
    // Only the number is recorded, 1.3 becoming 1; the driver's timeline is what moves the
    // animations.
    percent_ = std::clamp(percentComplete, 0.0, 1.0);
}

void TransitionContext::finishInteractiveTransition() {
    // The first end wins: a finish after a cancel returns here and leaves cancelled_ true.
    if (interactionEnded_) return;
    interactionEnded_ = true;
    cancelled_ = false;
    percent_ = 1;
    if (interactionEnd_) interactionEnd_(false);
}

void TransitionContext::cancelInteractiveTransition() {
    if (interactionEnded_) return;
    interactionEnded_ = true;
    cancelled_ = true;
    // percent_ keeps the progress at which the interaction was cancelled, while a finish sets it
    // to 1. The flags are already set, so a handler that reads the context sees the outcome.
    if (interactionEnd_) interactionEnd_(true);
}

TransitionContext::~TransitionContext() {
    // A context dropped without completeTransition still gives its hold back; otherwise the count
    // would stay above 0 and the pending callback would not run.
    if (holdsTurns_) releaseFingerDriven();
}

void TransitionContext::holdTurnsUntilComplete() {
    // At most one hold per context, and none after completion, so every increment is matched by
    // one release.
    if (holdsTurns_ || completed_) return;
    holdsTurns_ = true;
    ++gFingerDriven;
}

void TransitionContext::completeTransition(bool didComplete) {
    if (completed_) {
        VLOG_WARNING("completeTransition called again on a finished transition; ignored");
        return;
    }
    completed_ = true;
    // The completion may drop the last outside reference to this context; this one keeps the
    // members valid for the release below. It requires the context to be owned by a shared_ptr, as
    // create() arranges.
    auto keep = shared_from_this();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(didComplete);
    // Released after the completion, so turns stay held while it works. The exchange clears the
    // flag, which keeps the destructor from releasing the same hold again.
    if (std::exchange(holdsTurns_, false)) releaseFingerDriven();
}

ViewControllerPtr TransitionContext::viewControllerForKey(TransitionContextKey key) const {
    return key == TransitionContextKey::From ? from_.lock() : to_.lock();
}

std::shared_ptr<View> TransitionContext::viewForKey(TransitionContextKey key) const {
    bool from = key == TransitionContextKey::From;
    // The flag decides, not the pointer: a view explicitly set to null means that no view takes
    // part, while an unset one falls back to the controller's own view.
    if (from ? fromViewSet_ : toViewSet_) return from ? fromView_ : toView_;
    auto vc = from ? from_.lock() : to_.lock();
    return vc ? vc->view() : nullptr;
}

void TransitionContext::setViewForKey(TransitionContextKey key, std::shared_ptr<View> view) {
    if (key == TransitionContextKey::From) {
        fromView_ = std::move(view);
        fromViewSet_ = true;
    } else {
        toView_ = std::move(view);
        toViewSet_ = true;
    }
}

namespace {

gfx::Rect transitioningLookup(const std::vector<std::pair<std::weak_ptr<ViewController>, gfx::Rect>>& frames,
                              const ViewControllerPtr& controller) {
    for (const auto& [held, frame] : frames) {
        if (held.lock() == controller) return frame;
    }
    // A controller without a recorded frame gets a default rectangle, which callers cannot tell
    // from one stored with that value.
    return {};
}

void transitioningStore(std::vector<std::pair<std::weak_ptr<ViewController>, gfx::Rect>>& frames,
                        const ViewControllerPtr& controller, gfx::Rect frame) {
    // Overwriting keeps one entry per controller; the lookup stops at the first match, so an
    // appended duplicate would go unseen.
    for (auto& [held, stored] : frames) {
        if (held.lock() == controller) {
            stored = frame;
            return;
        }
    }
    frames.emplace_back(controller, frame);
}

}  // namespace

gfx::Rect TransitionContext::initialFrameForViewController(const ViewControllerPtr& controller) const {
    return transitioningLookup(initialFrames_, controller);
}

gfx::Rect TransitionContext::finalFrameForViewController(const ViewControllerPtr& controller) const {
    return transitioningLookup(finalFrames_, controller);
}

void TransitionContext::setInitialFrame(const ViewControllerPtr& controller, gfx::Rect frame) {
    transitioningStore(initialFrames_, controller, frame);
}

void TransitionContext::setFinalFrame(const ViewControllerPtr& controller, gfx::Rect frame) {
    transitioningStore(finalFrames_, controller, frame);
}

// ---- PercentDrivenInteractiveTransition ----

std::shared_ptr<PercentDrivenInteractiveTransition> PercentDrivenInteractiveTransition::create() {
    return std::make_shared<PercentDrivenInteractiveTransition>();
}

// Attaches to the context and runs the animator at once against a timeline held at percent_.
// Progress reported before the start is kept: an early update to 0.4 makes the transition open at
// 0.4.
void PercentDrivenInteractiveTransition::startInteractiveTransition(
    const TransitionContextPtr& context, const AnimatedTransitioningPtr& animator) {
    context_ = context;
    animator_ = animator;
    ended_ = false;
    if (auto concrete = std::dynamic_pointer_cast<TransitionContext>(context))
        concrete->holdTurnsUntilComplete();
    duration_ = animator && context ? animator->transitionDuration(context) : 0;
    if (context_) context_->updateInteractiveTransition(percent_);
    timeline_.reset();
    if (animator && context) {
        // The animator sets its views up now; what it animates waits for the finger.
        timeline_ = detail::AnimationTimeline::create(duration_);
        // Set before the animator runs, so the timeline already stands at the finger's progress
        // when the animations are made.
        timeline_->setFraction(percent_);
        timeline_->adopt([&] { animator->animateTransition(context); });
    }
    // An early finish or cancel is applied only now, once the animator has set up its animations
    // and there is a timeline to run on or back.
    if (pendingEnd_) {
        bool cancelled = *pendingEnd_;
        pendingEnd_.reset();
        end(cancelled);
    }
}

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete) {
    percent_ = std::clamp(percentComplete, 0.0, 1.0);
    if (context_ && !ended_) {
        context_->updateInteractiveTransition(percent_);
        if (timeline_) timeline_->setFraction(percent_);
    }
}

void PercentDrivenInteractiveTransition::finishInteractiveTransition() {
    if (!context_) {
        // The stored value is the cancelled flag, so false means finish. If several ends are asked
        // for before the start, the last one counts.
        pendingEnd_ = false;
        return;
    }
    end(false);
}

void PercentDrivenInteractiveTransition::cancelInteractiveTransition() {
    if (!context_) {
        pendingEnd_ = true;
        return;
    }
    end(true);
}

void PercentDrivenInteractiveTransition::end(bool cancelled) {
    if (ended_ || !context_) return;
    ended_ = true;
    // The callbacks below may drop the last outside reference to this driver, whose speed and
    // curve are still read afterwards.
    auto self = shared_from_this();
    // The members are emptied before anything is called, so a nested finish or cancel finds the
    // transition already ended and isRunning() answers false.
    auto context = std::move(context_);
    auto timeline = std::move(timeline_);
    context_ = nullptr;
    animator_ = nullptr;
    timeline_ = nullptr;
    // The context learns the outcome before the timeline runs, because the animator's completions
    // read transitionWasCancelled() to decide how to clean up.
    if (cancelled) {
        context->cancelInteractiveTransition();
    } else {
        context->finishInteractiveTransition();
    }
    // The animations held at the finger's progress run on to the end or back to the start; their
    // completions end the transition.
    if (timeline) {
        timeline->run(!cancelled, completionSpeed_, completionCurve_);
    } else {
        // Without an animator no animation completion will arrive, so the context is completed
        // directly.
        context->completeTransition(!cancelled);
    }
}

// ---- TransitionCoordinator ----

std::shared_ptr<TransitionCoordinator> TransitionCoordinator::create(double duration, bool animated) {
    return std::make_shared<TransitionCoordinator>(duration, animated, nullptr);
}

std::shared_ptr<TransitionCoordinator> TransitionCoordinator::create(
    std::shared_ptr<TransitionContext> context, double duration) {
    bool animated = context ? context->isAnimated() : false;
    return std::make_shared<TransitionCoordinator>(duration, animated, std::move(context));
}

TransitionCoordinator::TransitionCoordinator(double duration, bool animated,
                                             std::shared_ptr<TransitionContext> context)
    : duration_(duration), animated_(animated), context_(std::move(context)) {}

bool TransitionCoordinator::isAnimated() const {
    // The context's current value wins over the one copied at creation, so a later setAnimated()
    // on it shows here.
    return context_ ? context_->isAnimated() : animated_;
}

ModalPresentationStyle TransitionCoordinator::presentationStyle() const {
    return context_ ? context_->presentationStyle() : ModalPresentationStyle::None;
}

bool TransitionCoordinator::isInteractive() const {
    return context_ && context_->isInteractive() && !interactionEnded_;
}

bool TransitionCoordinator::isCancelled() const {
    return context_ ? context_->transitionWasCancelled() : cancelled_;
}

double TransitionCoordinator::percentComplete() const {
    if (context_) return context_->percentComplete();
    // Without a context there is no progress in between: halfway through the animation this still
    // answers 0.
    return finished_ ? 1 : 0;
}

ViewControllerPtr TransitionCoordinator::viewControllerForKey(TransitionContextKey key) const {
    return context_ ? context_->viewControllerForKey(key) : nullptr;
}

std::shared_ptr<View> TransitionCoordinator::viewForKey(TransitionContextKey key) const {
    return context_ ? context_->viewForKey(key) : nullptr;
}

std::shared_ptr<View> TransitionCoordinator::containerView() const {
    return context_ ? context_->containerView() : nullptr;
}

bool TransitionCoordinator::animateAlongsideTransition(CoordinatorBlock animation,
                                                       CoordinatorBlock completion) {
    if (finished_) return false;
    // Queued before the animation is looked at, so a call with only a completion is registered
    // too; transitionViewControllerToSize relies on this.
    if (completion) completions_.push_back(std::move(completion));
    if (!animation) return true;
    if (!started_) {
        animations_.push_back(std::move(animation));
        return true;
    }
    // Late: the transition already animates; run along for the duration from now.
    auto self = shared_from_this();
    if (isAnimated() && duration_ > 0) {
        // The captured self keeps the coordinator alive for as long as the closure that hands it
        // to the block.
        View::animate(duration_, [self, animation] { animation(*self); });
    } else {
        animation(*self);
    }
    return true;
}

bool TransitionCoordinator::animateAlongsideTransitionInView(const std::shared_ptr<View>&,
                                                             CoordinatorBlock animation,
                                                             CoordinatorBlock completion) {
    return animateAlongsideTransition(std::move(animation), std::move(completion));
}

void TransitionCoordinator::notifyWhenInteractionEndsUsingBlock(CoordinatorBlock handler) {
    if (!handler) return;
    // The handler list has already been emptied by then, so a late handler runs at once instead of
    // waiting forever.
    if (interactionEnded_) {
        handler(*this);
        return;
    }
    interactionHandlers_.push_back(std::move(handler));
}

void TransitionCoordinator::startAnimations(std::function<void()> changes) {
    if (started_ || finished_) return;
    started_ = true;
    auto self = shared_from_this();
    // Taken out of the member first: with started_ set, a block that registers another takes the
    // late path and leaves the list being walked untouched.
    auto animations = std::move(animations_);
    animations_.clear();
    auto run = [self, changes = std::move(changes), animations = std::move(animations)] {
        if (changes) changes();
        for (const auto& animation : animations) animation(*self);
    };
    // With a context, the end belongs to whoever completes the transition, and finish() must be
    // called from there.
    bool selfFinishing = !context_;
    if (isAnimated() && duration_ > 0) {
        View::animate(duration_, run, [self, selfFinishing](bool) {
            if (selfFinishing) self->finish(false);
        });
    } else {
        run();
        // Posted even when nothing animates, so completions added right after this call returns
        // are still accepted.
        if (selfFinishing) fnd::RunLoop::main().post([self] { self->finish(false); });
    }
}

void TransitionCoordinator::endInteraction(bool cancelled) {
    if (interactionEnded_) return;
    interactionEnded_ = true;
    // With a context the argument is ignored, since isCancelled() reads the context.
    if (!context_) cancelled_ = cancelled;
    auto handlers = std::move(interactionHandlers_);
    interactionHandlers_.clear();
    for (const auto& handler : handlers) handler(*this);
}

void TransitionCoordinator::finish(bool cancelled) {
    if (finished_) return;
    // Set before the completions run, so a completion that tries to register more blocks is told
    // false.
    finished_ = true;
    if (!context_) cancelled_ = cancelled;
    auto self = shared_from_this();
    auto completions = std::move(completions_);
    completions_.clear();
    // Animations that were never started are dropped, while the completions still run.
    animations_.clear();
    for (const auto& completion : completions) completion(*self);
}

std::shared_ptr<TransitionCoordinator> transitionViewControllerToSize(const ViewControllerPtr& controller,
                                                                      gfx::Size size, double duration,
                                                                      std::function<void()> changes) {
    auto coordinator = TransitionCoordinator::create(duration, duration > 0);
    if (!controller) {
        // Without a controller there is nobody to notify, but the changes and the coordinator's
        // completions still run.
        coordinator->startAnimations(std::move(changes));
        return coordinator;
    }
    // Installed before the size change is announced, so the controller already answers with this
    // coordinator while it is being told.
    ViewController::Internal::setCoordinator(*controller, coordinator);
    detail::transitionControllerOnScreenToSize(controller, size, coordinator);
    // The controller stops answering this coordinator once it has finished.
    coordinator->animateAlongsideTransition(
        nullptr, [weak = std::weak_ptr<ViewController>(controller), raw = coordinator.get()](const auto&) {
            auto vc = weak.lock();
            // A newer size change may have installed its own coordinator, which must stay. The raw
            // pointer is only compared; a shared one held here would make the coordinator own
            // itself through its completions.
            if (vc && ViewController::Internal::coordinator(*vc).get() == raw) {
                ViewController::Internal::setCoordinator(*vc, nullptr);
            }
        });
    // Comes last, so that blocks the controllers registered while being told join the same
    // animation as the changes.
    coordinator->startAnimations(std::move(changes));
    return coordinator;
}

}  // namespace ui
