/*
 * Keeps a stack of view controllers and shows the last one under a navigation bar. Pushes, pops
 * and whole-stack replacements work out the complete stack they want from pendingStack and hand it
 * to enqueue, which runs it through performChange or queues it behind the running transition.
 * performChange switches stack_ and the bar to the new state at the start; completeTransition then
 * settles views, appearance calls and containment, or puts the old stack back after a cancel, and
 * starts the next request. The back swipe takes the same path, with an interaction object driven
 * by the finger. Views may be loaded late, so each step also copes with a stack that changes
 * before there is a view.
 */
#include "ui/NavigationController.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Weak.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/PresentationController.h"
#include "ui/detail/BuiltInAnimators.h"
#include "ui/detail/ControllerInternal.h"

namespace ui {

namespace {

using Internal = ViewController::Internal;

constexpr double kHideShowBarDuration = 0.2;

bool contains(const ViewControllers& list, const ViewControllerPtr& vc) {
    return std::find(list.begin(), list.end(), vc) != list.end();
}

// The back swipe, which takes no touch where the stack shows no way back (its top hides Back, or the
// bar that would show it is hidden, as on the platform): the screen keeps it.
class BackSwipeRecognizer : public ScreenEdgePanGestureRecognizer {
  public:
    // Holds the navigation weakly: the navigation owns this recognizer through popRecognizer_, so
    // a strong pointer back would keep both alive for good.
    explicit BackSwipeRecognizer(std::weak_ptr<const NavigationController> navigation)
        : navigation_(std::move(navigation)) {}

    // Also while the finger is down: a screen may hide its Back before the pan begins.
    void touchesMoved(const TouchList& touches, const Event& event) override {
        // Checked only before the pan is recognized. A screen that hides its Back after that does
        // not fail the gesture here; handlePopGesture asks again when the finger lifts.
        if (state() == GestureRecognizerState::Possible && !mayGoBack()) {
            setState(GestureRecognizerState::Failed);
            return;
        }
        ScreenEdgePanGestureRecognizer::touchesMoved(touches, event);
    }

  protected:
    bool acceptsStart(const Touch& touch) const override {
        return mayGoBack() && ScreenEdgePanGestureRecognizer::acceptsStart(touch);
    }

  private:
    // A navigation that is already gone counts as having no way back.
    bool mayGoBack() const {
        auto navigation = navigation_.lock();
        return navigation && !navigation->isNavigationBarHidden() && navigation->topViewControllerMayGoBack();
    }
    std::weak_ptr<const NavigationController> navigation_;
};

}  // namespace

// ---- NavigationController ----

struct NavigationController::Request {
    // The whole stack wanted, not the difference to the present one, so the newest request alone
    // tells what the stack will be once the queue has run.
    ViewControllers stack;
    bool animated = false;
};

// One change of the top controller, from performChange to completeTransition. transition_ holds it
// while it runs; the context's completion refers to it weakly, since it owns that context.
struct NavigationController::Transition {
    NavigationControllerOperation operation = NavigationControllerOperation::None;
    // What a cancelled transition goes back to; stack_ itself holds newStack from the start.
    ViewControllers oldStack;
    ViewControllers newStack;
    ViewControllerPtr from;
    ViewControllerPtr to;
    bool animated = false;
    // Set when there is no animator. Such a transition only waits for the main run loop to
    // complete it, and enqueue may complete it sooner.
    bool immediate = false;
    // Whether the navigation itself was on screen when the change began. Kept here so that the
    // closing appearance calls match the opening ones even if that state changes meanwhile.
    bool appearance = false;
    // Guards against a second completion.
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

// The root goes straight into the stack, without a transition or a delegate call; viewWillAppear
// announces it when the navigation is first shown. A null root leaves the stack empty.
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

// A presented controller covers the stack, so it comes before the top.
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

// Checks against the stack as it will be after the waiting requests, so a controller whose push is
// still queued cannot be pushed a second time.
void NavigationController::pushViewController(const ViewControllerPtr& viewController, bool animated) {
    if (!viewController) return;
    ViewControllers effective = pendingStack();
    if (contains(effective, viewController)) {
        VLOG_ERROR("Pushing the same view controller instance (", viewController->className(),
                   ") more than once is not supported; refused");
        return;
    }
    auto parent = viewController->parentViewController();
    // A controller that is already a child of this navigation passes, for instance one just popped
    // whose transition still runs: it stays a child until that ends.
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

// Answers the controller that will leave, though the pop itself may still be waiting. With [A, B,
// C] it answers C and asks for [A, B]. The root cannot be popped, so a stack of fewer than two
// gives null and no request.
ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
    ViewControllers effective = pendingStack();
    if (effective.size() < 2) return nullptr;
    auto popped = effective.back();
    effective.pop_back();
    auto request = std::make_shared<Request>();
    request->stack = std::move(effective);
    request->animated = animated;
    enqueue(request);
    return popped;
}

// With [A, B, C] this pops to A and answers [B, C].
ViewControllers NavigationController::popToRootViewControllerAnimated(bool animated) {
    ViewControllers effective = pendingStack();
    if (effective.size() < 2) return {};
    return popToViewController(effective.front(), animated);
}

ViewControllers NavigationController::popToViewController(const ViewControllerPtr& viewController,
                                                          bool animated) {
    ViewControllers effective = pendingStack();
    auto it = std::find(effective.begin(), effective.end(), viewController);
    if (it == effective.end()) {
        VLOG_ERROR("popToViewController: the controller is not in the stack; ignored");
        return {};
    }
    // Copied before the erase below takes them out of the stack. When the controller is already
    // the top nothing is left to pop, and no request is made.
    ViewControllers popped(it + 1, effective.end());
    if (popped.empty()) return {};
    effective.erase(it + 1, effective.end());
    auto request = std::make_shared<Request>();
    request->stack = std::move(effective);
    request->animated = animated;
    enqueue(request);
    return popped;
}

// Nulls, repeats and children of other controllers are dropped and the order of the rest is kept:
// [A, null, B, A] becomes [A, B]. If nothing remains the call is ignored, because performChange
// needs a last element to show.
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

// The stack as it will stand once the accepted requests have run, on which the next request
// builds. With [A], an animated push of B makes stack_ [A, B] at once and a push of C waits as [A,
// B, C]; a pop made then asks for [A, B] and not for [A].
ViewControllers NavigationController::pendingStack() const {
    if (!queue_.empty()) return queue_.back()->stack;
    // A cancelled interactive pop still runs back; the screens it slides back stay.
    if (transition_ && transition_->context && transition_->context->transitionWasCancelled())
        return transition_->oldStack;
    return stack_;
}

void NavigationController::enqueue(std::shared_ptr<Request> request) {
    // A transition without animation is completed now instead of on the run loop's next turn, so
    // unanimated changes made in a row need not queue. Its completion may itself start another
    // transition, hence the second look at transition_.
    if (transition_ && transition_->immediate) flushImmediateTransition();
    if (transition_) {
        queue_.push_back(std::move(request));
        return;
    }
    performChange(std::move(request->stack), request->animated, false);
}

void NavigationController::runNextRequest() {
    // Loops because a request that leaves the top in place starts no transition and so would not
    // come back here by itself. The loop stops at the first request that does start one.
    while (!transition_ && !queue_.empty()) {
        auto request = queue_.front();
        // Taken off before it runs: the next line moves the stack out of the request, and a
        // callback that pushes meanwhile would otherwise get that emptied stack from pendingStack.
        queue_.erase(queue_.begin());
        performChange(std::move(request->stack), request->animated, false);
    }
}

// Completing the context calls its completion, which leads to completeTransition. The block posted
// by performChange later finds the context completed and does nothing.
void NavigationController::flushImmediateTransition() {
    if (!transition_ || !transition_->immediate) return;
    auto context = transition_->context;
    if (!context->isCompleted()) context->completeTransition(true);
}

// Carries out one change; newStack must not be empty. Containment and bar items switch first, then
// the delegate is told and asked for an animator, then context and coordinator are made, and last
// the appearance calls and the animation begin. `interactive` lets the back swipe's own
// interaction drive the animation.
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
            // Marked before the appearance calls, so that a leaver can tell from the start that it
            // is going for good and not just being covered.
            Internal::setMovingFromParent(*vc, true);
            vc->willMoveToParentViewController(nullptr);
        }
    }
    // From here on the top controller, the content frame and the bar are those of the destination,
    // although the old screen is still visible.
    stack_ = newStack;
    syncBarItems();

    // For example [A, B, C] becoming [B, C]: A is removed at once, C stays on screen, and the
    // delegate hears nothing.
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

    // A destination that was already in the old stack makes it a pop, wherever it stood; any other
    // makes it a push. So [A, B] replaced by [C] counts as a push, and [A, B, C] replaced by [A]
    // as a pop.
    transition->operation = from && contains(transition->oldStack, to) ? NavigationControllerOperation::Pop
                                                                       : NavigationControllerOperation::Push;
    transition->animated = animated;
    transition->appearance = appearanceState() == AppearanceState::Appeared;
    // Set before the delegate is called, so that a push or pop made from inside its callbacks
    // waits in the queue instead of starting a change within this one.
    transition_ = transition;

    auto delegate = this->delegate();
    // Remembers which top the delegate has heard of, so that viewWillAppear does not announce it
    // again. The flag is cleared because completeTransition reports the end of this change, not
    // viewDidAppear.
    announced_ = to;
    announcedDidShowDue_ = false;
    if (delegate) delegate->willShowViewController(*this, to, animated);

    AnimatedTransitioningPtr animator;
    InteractiveTransitioningPtr interaction;
    if (delegate && from) {
        animator = delegate->animationControllerForOperation(*this, transition->operation, from, to);
        if (animator) interaction = delegate->interactionControllerForAnimationController(*this, animator);
    }
    // Without a loaded view there is nothing to animate in, so the change takes the immediate way.
    if (!isViewLoaded()) animator = nullptr, interaction = nullptr;
    if (!animator && animated && isViewLoaded() && from) {
        animator = std::make_shared<detail::SlideAnimator>(transition->operation ==
                                                           NavigationControllerOperation::Push);
    }
    // An interaction controller from the delegate takes precedence over the back swipe's own.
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
    // The navigation and both screens get the coordinator before the appearance calls below, so
    // that a screen can find it while it is told that it will appear or disappear.
    Internal::setCoordinator(*this, coordinator);
    if (from) Internal::setCoordinator(*from, coordinator);
    Internal::setCoordinator(*to, coordinator);

    // Both are weak: the transition owns the context and the context owns this completion, so a
    // strong transition here would close a ring. If the navigation is gone there is nothing left
    // to settle.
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
    // A screen that hides or shows the bar as it appears slides in at the size it keeps, not at one that
    // changes when the slide ends.
    if (isViewLoaded()) context->setFinalFrame(to, contentFrame());

    // A false answer means that no animation was started: the views are swapped on the spot.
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
        // The completion is left to the run loop, so the final appearance calls and the delegate's
        // didShow come after the caller has returned, unless a further request flushes the
        // transition first. That is why the block checks whether the context is already completed.
        fnd::RunLoop::main().post([context] {
            if (!context->isCompleted()) context->completeTransition(true);
        });
    }
}

// Settles a transition either way. On success the destination's view alone remains and the leavers
// are removed; after a cancel the old stack, views and containment come back and the delegate gets
// no didShow. Both ways end by starting the next waiting request.
void NavigationController::completeTransition(const std::shared_ptr<Transition>& transition,
                                              bool didComplete) {
    if (transition->done) return;
    transition->done = true;
    // Also keeps the navigation alive through the callbacks below, which may drop the last other
    // reference to it.
    auto self = fnd::sharedSelf(this);
    // Cleared before the callbacks, for which the navigation therefore no longer counts as
    // transitioning.
    if (transition_ == transition) transition_.reset();
    const auto& from = transition->from;
    const auto& to = transition->to;
    std::shared_ptr<View> container = isViewLoaded() ? transitionContainerView() : nullptr;

    auto clearCoordinators = [&] {
        for (ViewController* vc : {static_cast<ViewController*>(this), from.get(), to.get()}) {
            // A callback may have started a new transition already; comparing first keeps its
            // coordinator from being wiped out.
            if (vc && Internal::coordinator(*vc) == transition->coordinator)
                Internal::setCoordinator(*vc, nullptr);
        }
    };

    if (didComplete) {
        if (container) {
            auto toView = to->view();
            // The animator may not have added the view, or may have left it at another size; the
            // frame is worked out again because the bar can have been shown or hidden meanwhile.
            if (toView->superview() != container) container->addSubview(toView);
            toView->setFrame(contentFrame());
            // A copy, since removing the views changes the container's own list.
            auto subs = container->subviews();
            for (const auto& sub : subs) {
                if (sub != toView) sub->removeFromSuperview();
            }
        }
        // Comes before the leavers are removed and their mark is cleared, so a screen told that it
        // has disappeared still has its parent and still counts as moving away.
        if (transition->appearance) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        for (const auto& vc : transition->oldStack) {
            // A callback may have removed the leaver already or given it another parent; then it
            // is left alone.
            if (!contains(transition->newStack, vc) && vc->parentViewController() == self) {
                vc->removeFromParentViewController();
            }
            Internal::setMovingFromParent(*vc, false);
        }
        for (const auto& vc : transition->newStack) {
            if (!contains(transition->oldStack, vc)) vc->didMoveToParentViewController(self);
        }
        if (transition->animator) transition->animator->animationEnded(true);
        // The argument tells whether the transition was cancelled.
        transition->coordinator->finish(false);
        clearCoordinators();
        if (auto delegate = this->delegate())
            delegate->didShowViewController(*this, to, transition->animated);
    } else {
        // Put back before any frame is set, because contentFrame goes by the top of stack_.
        stack_ = transition->oldStack;
        syncBarItems();
        if (container) {
            // The view stays if both controllers share it, since the old screen then still needs
            // it.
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
        // Both screens had been told the opposite at the start. The destination is now sent away
        // again and the old top brought back, each with a full pair of calls and without
        // animation.
        if (transition->appearance) {
            to->beginAppearanceTransition(false, false);
            to->endAppearanceTransition();
            if (from) {
                from->beginAppearanceTransition(true, false);
                from->endAppearanceTransition();
            }
        }
        // Arrivals that joined at the start leave again, without ever having been told that they
        // moved in.
        for (const auto& vc : transition->newStack) {
            if (!contains(transition->oldStack, vc)) vc->removeFromParentViewController();
        }
        // The would-be leavers had heard willMove to no parent; this didMove to the navigation
        // takes that back.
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

bool NavigationController::topViewControllerMayGoBack() const {
    // The size is checked first, so an empty stack is not asked for its last element.
    return stack_.size() >= 2 && !stack_.back()->navigationItem()->hidesBackButton();
}

// Starts a pop that the finger drives. It is refused while anything runs or waits, because the
// swipe must pop the screen under the finger and not one still to come.
bool NavigationController::beginInteractivePop() {
    if (transition_ || !queue_.empty() || !topViewControllerMayGoBack()) return false;
    // Made before performChange, which picks it up from the member.
    builtInInteraction_ = PercentDrivenInteractiveTransition::create();
    // Once the pop has begun stack_ no longer holds this controller, but handlePopGesture needs it
    // when the finger lifts.
    interactivelyPopped_ = stack_.back();
    ViewControllers newStack(stack_.begin(), stack_.end() - 1);
    performChange(std::move(newStack), true, true);
    return transition_ != nullptr;
}

void NavigationController::updateInteractivePop(double percentComplete) {
    if (builtInInteraction_) builtInInteraction_->updateInteractiveTransition(percentComplete);
}

void NavigationController::finishInteractivePop() {
    // Moved out of the member first, so a second finish or a late cancel finds nothing to act on.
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

// Makes the recognizer once and attaches it as soon as there is a view. Asked for before the view
// is loaded, it is handed out unattached, and loadView comes here again to attach it.
void NavigationController::ensureGestureRecognizer() {
    if (!popRecognizer_) {
        auto pan = std::make_shared<BackSwipeRecognizer>(fnd::weakSelf(this));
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
    // At least one point, so that a view without width does not lead to a division by zero.
    double width = std::max(1.0, view->bounds().width());
    // The share of the width the finger has travelled: 80 points on a view 320 wide give 0.25. A
    // drag to the left counts as 0.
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
            // A screen that turned busy under the finger (its request sent by the keyboard) stays, so
            // that the reply finds it.
            auto popped = interactivelyPopped_.lock();
            const bool stays = popped && popped->navigationItem()->hidesBackButton();
            // Any speed to the right finishes the pop, however short the way; a finger at rest
            // must have passed the middle, so exactly 0.5 goes back. Movement to the left cancels,
            // however far the screen has come.
            if (!stays && (velocity > 0 || (velocity == 0 && progress > 0.5))) {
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
    // Announces a top that no transition has announced, such as the root on first showing. A
    // running transition tells the delegate itself, and a top already announced is not repeated
    // when the navigation merely reappears.
    if (!top || transition_ || announced_.lock() == top) return;
    announced_ = top;
    announcedDidShowDue_ = true;
    if (auto delegate = this->delegate()) delegate->willShowViewController(*this, top, animated);
}

void NavigationController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!announcedDidShowDue_) return;
    // Cleared first, so the delegate hears of each announcement once. If the top has changed
    // since, the report for the old one is dropped.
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
    // Only the top's size is passed up; a covered screen that changes its own has no effect.
    if (child && child == topViewController()) setPreferredContentSize(child->preferredContentSize());
}

// ---- The view and the bar ----

double NavigationController::barTop() const {
    // A pop-up (a presentation that leaves the screen around it) lies away from the status bar: its bar
    // starts at its own top edge, as the platform's form sheets and popovers do.
    auto presentation = presentationController();
    if (presentation && !presentation->shouldPresentInFullscreen()) return 0;
    return fnd::Device::current().statusBarHeight();
}

// Makes the bar on first use, which may be before the view is loaded. The screen's width is
// provisional: layoutContent places the bar by the real size.
const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    if (!bar_) {
        auto width = fnd::Device::current().mainScreenBounds().width;
        bar_ = View::create<NavigationBar>({0, barTop(), width, NavigationBar::kHeight});
        bar_->setAutoresizingMask(AutoresizingMask::FlexibleWidth);
        std::weak_ptr<ViewController> weak = weak_from_this();
        bar_->setBackAction([weak] {
            auto self = std::static_pointer_cast<NavigationController>(weak.lock());
            // Taps during a transition are ignored, so a quick double tap on Back pops one screen
            // and not two.
            if (self && !self->isTransitioning()) self->popViewControllerAnimated(true);
        });
        bar_->setHidden(navigationBarHidden_);
        // Needs bar_ to be set, as it does nothing without a bar; this brings in the stack built
        // before the bar existed.
        syncBarItems();
    }
    return bar_;
}

// Hands the bar the items in stack order, since it takes the last as its top item and the one
// before as its back item. Each item's change handler refreshes the bar, which it holds weakly.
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
    // Called for its effect: loading the view creates container_.
    view();
    return container_;
}

void NavigationController::loadView() {
    auto bounds = fnd::Device::current().mainScreenBounds();
    auto root = View::create({0, 0, bounds.width, bounds.height});
    root->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    container_ = View::create({0, 0, bounds.width, bounds.height});
    container_->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    root->addSubview(container_);
    // Added after the container, so the bar lies above the screens that slide in it.
    root->addSubview(navigationBar());
    // Set before the steps below: the recognizer is attached, and the content laid out, only when
    // the view counts as loaded.
    setView(root);
    ensureGestureRecognizer();
    if (auto top = topViewController()) {
        auto topView = top->view();
        container_->addSubview(topView);
    }
    layoutContent();
}

// Where the top screen's view goes. It fills the container when the bar is hidden, or when the
// screen extends under the top edge and the bar is translucent or the screen accepts opaque bars.
// Otherwise it starts below the bar: with an inset of 64, a container 568 high leaves a frame 504
// high from 64 down.
gfx::Rect NavigationController::contentFrame() {
    gfx::Rect bounds = container_ ? container_->bounds() : gfx::Rect{};
    auto top = topViewController();
    if (!top || navigationBarHidden_) return bounds;
    bool underTop = (top->edgesForExtendedLayout() & RectEdge::Top) != RectEdge::None &&
                    (navigationBar()->isTranslucent() || top->extendedLayoutIncludesOpaqueBars());
    if (underTop) return bounds;
    double inset = barTop() + NavigationBar::kHeight;
    return {bounds.minX(), bounds.minY() + inset, bounds.width(), std::max(0.0, bounds.height() - inset)};
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    auto root = viewIfLoaded();
    container_->setFrame(root->bounds());
    auto& bar = navigationBar();
    // A frame a screen gave the bar stays until the bar is shown or hidden again or the size changes.
    gfx::Size size = root->bounds().size;
    // Both flags matter: while the bar slides away it is not hidden yet, but navigationBarHidden_
    // is already set, and placing it here would pull it back.
    if (!bar->isHidden() && !navigationBarHidden_ && barPlacedForSize_ != size) {
        bar->setFrame({0, barTop(), size.width, NavigationBar::kHeight});
        barPlacedForSize_ = size;
    }
    auto top = topViewController();
    if (!top) return;
    // During a transition the frames belong to the animation; completeTransition sets the final
    // one.
    if (!transition_ && top->isViewLoaded() && top->viewIfLoaded()->superview() == container_) {
        top->viewIfLoaded()->setFrame(contentFrame());
    }
    // The top guide covers the status bar and the bar when the content lies under them.
    for (const auto& vc : stack_) {
        auto guide = Internal::topGuideIfMade(*vc);
        if (!guide) continue;
        bool underTop = (vc->edgesForExtendedLayout() & RectEdge::Top) != RectEdge::None;
        // Stays 0 for a screen that starts below the bar, since nothing covers it. Under a visible
        // bar it is the bar's top plus its height, and with the bar hidden the bar's top alone.
        double length = 0;
        if (underTop &&
            (navigationBarHidden_ || bar->isTranslucent() || vc->extendedLayoutIncludesOpaqueBars())) {
            length = barTop() + (navigationBarHidden_ ? 0 : NavigationBar::kHeight);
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
    // Forgets the size the bar was placed for, so the next layout places it afresh even if the
    // size has not changed.
    barPlacedForSize_.reset();
    // Without a view there is nothing to move; a bar made later takes the flag when it is created.
    if (!isViewLoaded()) {
        if (bar_) bar_->setHidden(hidden);
        return;
    }
    auto bar = navigationBar();
    double width = viewIfLoaded()->bounds().width();
    gfx::Rect shown{0, barTop(), width, NavigationBar::kHeight};
    // Just above the view's top edge, out of sight.
    gfx::Rect away{0, -NavigationBar::kHeight, width, NavigationBar::kHeight};
    if (!animated) {
        bar->setHidden(hidden);
        // The frame is set even when hiding, so the bar is in its place when it is next shown.
        bar->setFrame(shown);
        layoutContent();
        return;
    }
    // The slide in needs a visible bar that starts outside the view.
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
            // Reads the flag as it is now, not as it was when the animation began: a bar shown
            // again during its slide out must not be hidden by the older animation's end.
            if (self->navigationBarHidden_) {
                bar->setHidden(true);
                bar->setFrame(shown);
            }
        });
    // Outside the animation block, so the content takes its new frame at once while the bar is
    // still sliding.
    layoutContent();
}

// ---- Orientation ----

bool NavigationController::shouldAutorotate() const {
    // The top screen decides, and the base class answers for an empty stack; the same holds for
    // the preferred orientation.
    auto top = topViewController();
    return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

InterfaceOrientationMask NavigationController::supportedInterfaceOrientations() const {
    // The delegate's mask, when it gives one, overrides the top screen's.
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
    // The base class does not reach the stack, so the top is told here; covered screens hear
    // nothing of the rotation from this class.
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
