#pragma once
// Custom transitions: the context a transition runs in, animators, interactive drivers, the
// transitioning delegate of presentations, and the coordinator that lets others animate along.
//
//   class Fade : public ui::ViewControllerAnimatedTransitioning {
//       double transitionDuration(const ui::TransitionContextPtr&) override { return 0.3; }
//       void animateTransition(const ui::TransitionContextPtr& context) override {
//           auto to = context->viewForKey(ui::TransitionContextKey::To);
//           context->containerView()->addSubview(to);
//           to->setAlpha(0);
//           ui::View::animate(0.3, [to] { to->setAlpha(1); },
//               [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
//       }
//   };
//
// Headless timing. Animators run on the run loop's clock like every animation. A context's
// completeTransition takes effect once; later calls are logged and ignored.
//
// Interactive transitions. A percent-driven transition (PercentDrivenInteractiveTransition) runs the
// animator's animateTransition at once, with the animations it makes held still: an update draws them
// at that part of their duration (the finger's progress), a finish runs the rest at the completion
// speed and curve, a cancel runs them back to the start. Their completions come at the end of that
// run; at a cancel the context already answers transitionWasCancelled() true, so the animator restores
// its views and completes with false.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/Animation.h"
#include "ui/ViewController.h"

namespace ui {

class View;
namespace detail {
struct PresentationMachinery;
class AnimationTimeline;
}  // namespace detail
class PresentationController;
class ViewControllerInteractiveTransitioning;

enum class TransitionContextKey { From, To };

// ---- The context ----

class ViewControllerContextTransitioning {
  public:
    virtual ~ViewControllerContextTransitioning() = default;
    virtual std::shared_ptr<View> containerView() const = 0;
    virtual bool isAnimated() const = 0;
    virtual bool isInteractive() const = 0;
    virtual bool transitionWasCancelled() const = 0;
    virtual ModalPresentationStyle presentationStyle() const = 0;
    virtual void updateInteractiveTransition(double percentComplete) = 0;
    virtual void finishInteractiveTransition() = 0;
    virtual void cancelInteractiveTransition() = 0;
    virtual void completeTransition(bool didComplete) = 0;
    virtual ViewControllerPtr viewControllerForKey(TransitionContextKey key) const = 0;
    // The views that take part: the controllers' views, or for a presentation whose presentation
    // controller shows another view (presentedView), that view; nothing for a presenter whose view
    // stays where it is.
    virtual std::shared_ptr<View> viewForKey(TransitionContextKey key) const = 0;
    virtual gfx::Rect initialFrameForViewController(const ViewControllerPtr& controller) const = 0;
    virtual gfx::Rect finalFrameForViewController(const ViewControllerPtr& controller) const = 0;
    virtual gfx::AffineTransform targetTransform() const { return {}; }
};
using TransitionContextPtr = std::shared_ptr<ViewControllerContextTransitioning>;

// The concrete context used by this kit; tests of animators make one directly:
//
//   auto context = ui::TransitionContext::create(container, from, to);
//   context->setCompletion([&](bool completed) { ... });
//   animator->animateTransition(context);
class TransitionContext : public ViewControllerContextTransitioning,
                          public std::enable_shared_from_this<TransitionContext> {
  public:
    static std::shared_ptr<TransitionContext> create(std::shared_ptr<View> container, ViewControllerPtr from,
                                                     ViewControllerPtr to);
    TransitionContext(std::shared_ptr<View> container, ViewControllerPtr from, ViewControllerPtr to);

    std::shared_ptr<View> containerView() const override { return container_; }
    bool isAnimated() const override { return animated_; }
    void setAnimated(bool animated) { animated_ = animated; }
    bool isInteractive() const override { return interactive_; }
    void setInteractive(bool interactive) { interactive_ = interactive; }
    bool transitionWasCancelled() const override { return cancelled_; }
    ModalPresentationStyle presentationStyle() const override { return style_; }
    void updateInteractiveTransition(double percentComplete) override;
    void finishInteractiveTransition() override;
    void cancelInteractiveTransition() override;
    // Only the first call counts.
    void completeTransition(bool didComplete) override;
    ViewControllerPtr viewControllerForKey(TransitionContextKey key) const override;
    std::shared_ptr<View> viewForKey(TransitionContextKey key) const override;
    void setViewForKey(TransitionContextKey key, std::shared_ptr<View> view);
    gfx::Rect initialFrameForViewController(const ViewControllerPtr& controller) const override;
    gfx::Rect finalFrameForViewController(const ViewControllerPtr& controller) const override;
    void setInitialFrame(const ViewControllerPtr& controller, gfx::Rect frame);
    void setFinalFrame(const ViewControllerPtr& controller, gfx::Rect frame);

    double percentComplete() const { return percent_; }
    bool isCompleted() const { return completed_; }
    // Runs once, at the first completeTransition, with its argument.
    void setCompletion(std::function<void(bool didComplete)> completion) {
        completion_ = std::move(completion);
    }
    // Told about the interaction: finished (false) or cancelled (true).
    void setInteractionEndHandler(std::function<void(bool cancelled)> handler) {
        interactionEnd_ = std::move(handler);
    }
    // A finger drives this transition: the interface turns only once it has completed (see
    // isFingerDrivenTransitionRunning).
    void holdTurnsUntilComplete();
    ~TransitionContext() override;

  private:
    friend struct detail::PresentationMachinery;
    void setPresentationStyle(ModalPresentationStyle style) { style_ = style; }

    std::shared_ptr<View> container_;
    // Weak: the controllers hold their transition's coordinator, which holds this context.
    std::weak_ptr<ViewController> from_;
    std::weak_ptr<ViewController> to_;
    std::shared_ptr<View> fromView_;
    std::shared_ptr<View> toView_;
    bool fromViewSet_ = false;
    bool toViewSet_ = false;
    std::vector<std::pair<std::weak_ptr<ViewController>, gfx::Rect>> initialFrames_;
    std::vector<std::pair<std::weak_ptr<ViewController>, gfx::Rect>> finalFrames_;
    bool animated_ = true;
    bool interactive_ = false;
    bool cancelled_ = false;
    bool interactionEnded_ = false;
    bool completed_ = false;
    bool holdsTurns_ = false;
    double percent_ = 0;
    ModalPresentationStyle style_ = ModalPresentationStyle::None;
    std::function<void(bool)> completion_;
    std::function<void(bool)> interactionEnd_;
};

// ---- Animators and interactive drivers ----

class ViewControllerAnimatedTransitioning {
  public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(const TransitionContextPtr& context) = 0;
    virtual void animateTransition(const TransitionContextPtr& context) = 0;
    virtual void animationEnded(bool transitionCompleted) {}
};
using AnimatedTransitioningPtr = std::shared_ptr<ViewControllerAnimatedTransitioning>;

class ViewControllerInteractiveTransitioning {
  public:
    virtual ~ViewControllerInteractiveTransitioning() = default;
    // Called with the context and the animator the transition would use without interaction.
    virtual void startInteractiveTransition(const TransitionContextPtr& context,
                                            const AnimatedTransitioningPtr& animator) = 0;
    virtual double completionSpeed() const { return 1; }
    virtual AnimationCurve completionCurve() const { return AnimationCurve::EaseInOut; }
};
using InteractiveTransitioningPtr = std::shared_ptr<ViewControllerInteractiveTransitioning>;

// Driven by a gesture: update with the progress, then finish or cancel.
class PercentDrivenInteractiveTransition
    : public ViewControllerInteractiveTransitioning,
      public std::enable_shared_from_this<PercentDrivenInteractiveTransition> {
  public:
    static std::shared_ptr<PercentDrivenInteractiveTransition> create();

    void startInteractiveTransition(const TransitionContextPtr& context,
                                    const AnimatedTransitioningPtr& animator) override;
    // Progress in [0, 1] (clamped).
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

    double percentComplete() const { return percent_; }
    // The animator's duration for the running transition (0 before it starts).
    double duration() const { return duration_; }
    double completionSpeed() const override { return completionSpeed_; }
    void setCompletionSpeed(double speed) { completionSpeed_ = speed; }
    AnimationCurve completionCurve() const override { return completionCurve_; }
    void setCompletionCurve(AnimationCurve curve) { completionCurve_ = curve; }
    // Whether a transition is attached and not yet finished or cancelled.
    bool isRunning() const { return context_ != nullptr && !ended_; }

  private:
    void end(bool cancelled);

    TransitionContextPtr context_;
    AnimatedTransitioningPtr animator_;
    // The time of the animator's animations while the interaction holds them.
    std::shared_ptr<detail::AnimationTimeline> timeline_;
    double percent_ = 0;
    double duration_ = 0;
    double completionSpeed_ = 1;
    AnimationCurve completionCurve_ = AnimationCurve::EaseInOut;
    bool ended_ = false;
    // An end asked for before the transition started (finish or cancel right after the pop).
    std::optional<bool> pendingEnd_;
};

// ---- The coordinator ----

class ViewControllerTransitionCoordinatorContext {
  public:
    virtual ~ViewControllerTransitionCoordinatorContext() = default;
    virtual bool isAnimated() const = 0;
    virtual ModalPresentationStyle presentationStyle() const = 0;
    virtual bool initiallyInteractive() const = 0;
    virtual bool isInteractive() const = 0;
    virtual bool isCancelled() const = 0;
    virtual double transitionDuration() const = 0;
    virtual double percentComplete() const = 0;
    virtual ViewControllerPtr viewControllerForKey(TransitionContextKey key) const = 0;
    virtual std::shared_ptr<View> viewForKey(TransitionContextKey key) const = 0;
    virtual std::shared_ptr<View> containerView() const = 0;
    virtual gfx::AffineTransform targetTransform() const { return {}; }
};

using CoordinatorBlock = std::function<void(const ViewControllerTransitionCoordinatorContext& context)>;

class ViewControllerTransitionCoordinator : public ViewControllerTransitionCoordinatorContext {
  public:
    // Runs `animation` inside the transition's animation (same duration) and `completion` when the
    // transition ends (also when cancelled; read isCancelled()). Both may be empty. Says whether
    // the blocks were taken (false once the transition has ended).
    virtual bool animateAlongsideTransition(CoordinatorBlock animation, CoordinatorBlock completion) = 0;
    virtual bool animateAlongsideTransitionInView(const std::shared_ptr<View>& view,
                                                  CoordinatorBlock animation,
                                                  CoordinatorBlock completion) = 0;
    // Runs when an interactive transition's interaction ends (finished or cancelled).
    virtual void notifyWhenInteractionEndsUsingBlock(CoordinatorBlock handler) = 0;
};
using TransitionCoordinatorPtr = std::shared_ptr<ViewControllerTransitionCoordinator>;

// The coordinator used by this kit. Transitions drive it: startAnimations() when the animator has
// started (alongside animations run in an animation of the transition's duration, or at once when
// not animated), endInteraction() when a gesture lets go, finish() when the transition completes.
//
// Size changes (the application's rotation helper):
//   auto coordinator = ui::TransitionCoordinator::create(duration, animated);
//   root->viewWillTransitionToSize(size, coordinator);
//   coordinator->startAnimations([&] { /* the new frames */ });
//   // ... after `duration` on the clock the completions run by themselves.
class TransitionCoordinator : public ViewControllerTransitionCoordinator,
                              public std::enable_shared_from_this<TransitionCoordinator> {
  public:
    static std::shared_ptr<TransitionCoordinator> create(double duration, bool animated);
    // A coordinator that reads its state from a transition context.
    static std::shared_ptr<TransitionCoordinator> create(std::shared_ptr<TransitionContext> context,
                                                         double duration);
    TransitionCoordinator(double duration, bool animated, std::shared_ptr<TransitionContext> context);

    bool isAnimated() const override;
    ModalPresentationStyle presentationStyle() const override;
    bool initiallyInteractive() const override { return initiallyInteractive_; }
    void setInitiallyInteractive(bool value) { initiallyInteractive_ = value; }
    bool isInteractive() const override;
    bool isCancelled() const override;
    double transitionDuration() const override { return duration_; }
    void setTransitionDuration(double duration) { duration_ = duration; }
    double percentComplete() const override;
    ViewControllerPtr viewControllerForKey(TransitionContextKey key) const override;
    std::shared_ptr<View> viewForKey(TransitionContextKey key) const override;
    std::shared_ptr<View> containerView() const override;

    bool animateAlongsideTransition(CoordinatorBlock animation, CoordinatorBlock completion) override;
    bool animateAlongsideTransitionInView(const std::shared_ptr<View>& view, CoordinatorBlock animation,
                                          CoordinatorBlock completion) override;
    void notifyWhenInteractionEndsUsingBlock(CoordinatorBlock handler) override;

    // Runs `changes` and every alongside animation in one animation of the duration (or at once when
    // not animated); alongside animations registered later run at once in their own animation.
    // Without a context, finish() follows by itself when the animation ends.
    void startAnimations(std::function<void()> changes = {});
    void endInteraction(bool cancelled);
    // Runs the completions once.
    void finish(bool cancelled);
    bool hasStarted() const { return started_; }
    bool hasFinished() const { return finished_; }

  private:
    double duration_;
    bool animated_;
    std::shared_ptr<TransitionContext> context_;
    bool initiallyInteractive_ = false;
    bool cancelled_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool interactionEnded_ = false;
    std::vector<CoordinatorBlock> animations_;
    std::vector<CoordinatorBlock> completions_;
    std::vector<CoordinatorBlock> interactionHandlers_;
};

// Whether a transition that a finger drives is under way, from its start to its completion (the run on
// or back after the finger lifts included). The interface does not turn then, as on the platform: the
// screens under the finger keep their frames, and the turn comes once the transition has ended.
bool isFingerDrivenTransitionRunning();
// Runs `then` on the main loop once no transition that a finger drives is under way; at once when none
// is. Only the last one asked for runs.
void afterFingerDrivenTransitions(std::function<void()> then);

// Runs a size change through `controller` and its descendants on screen (past a presenter whose view
// a full-screen presentation took away): viewWillTransitionToSize with a new coordinator, then
// `changes` and the alongside animations in one animation of `duration` (0: at once), then the
// completions when it ends. Returns the coordinator.
std::shared_ptr<TransitionCoordinator> transitionViewControllerToSize(const ViewControllerPtr& controller,
                                                                      gfx::Size size, double duration,
                                                                      std::function<void()> changes = {});

// ---- The transitioning delegate of presentations ----

class ViewControllerTransitioningDelegate {
  public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual AnimatedTransitioningPtr animationControllerForPresentedController(
        const ViewControllerPtr& presented, const ViewControllerPtr& presenting,
        const ViewControllerPtr& source) {
        return nullptr;
    }
    virtual AnimatedTransitioningPtr animationControllerForDismissedController(
        const ViewControllerPtr& dismissed) {
        return nullptr;
    }
    virtual InteractiveTransitioningPtr interactionControllerForPresentation(
        const AnimatedTransitioningPtr& animator) {
        return nullptr;
    }
    virtual InteractiveTransitioningPtr interactionControllerForDismissal(
        const AnimatedTransitioningPtr& animator) {
        return nullptr;
    }
    // Asked for the custom presentation style only.
    virtual std::shared_ptr<PresentationController> presentationControllerForPresentedViewController(
        const ViewControllerPtr& presented, const ViewControllerPtr& presenting,
        const ViewControllerPtr& source) {
        return nullptr;
    }
};

// Durations of the built-in animations.
inline constexpr double kNavigationTransitionDuration = 0.35;
inline constexpr double kModalTransitionDuration = 0.4;

}  // namespace ui
