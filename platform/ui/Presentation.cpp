// Presenting and dismissing view controllers.

#include <algorithm>

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/PresentationController.h"
#include "ui/Transitioning.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/detail/BuiltInAnimators.h"
#include "ui/detail/ControllerInternal.h"

namespace ui {

namespace {

using PresentationInternal = ViewController::Internal;

// The container of one presentation; its layout passes are the presentation controller's.
class PresentationContainerView : public View {
  public:
    std::string className() const override { return "TransitionView"; }
    void setPresentationController(const std::shared_ptr<PresentationController>& pc) { pc_ = pc; }
    // The presentation controller is locked once for the whole pass, so the call before the layout
    // and the one after it reach the same object. When it has gone, the container lays out as a
    // plain view.
    void layoutSubviews() override {
        auto pc = pc_.lock();
        if (pc) pc->containerViewWillLayoutSubviews();
        View::layoutSubviews();
        if (pc) pc->containerViewDidLayoutSubviews();
    }

  private:
    std::weak_ptr<PresentationController> pc_;
};

// What a presenter keeps while it presents.
struct PresenterState {
    // Set once a transition is prepared and cleared early in its completion. While it is set,
    // dismissals go to pending instead of starting.
    bool busy = false;                           // a presentation or dismissal is running
    std::vector<std::function<void()>> pending;  // dismissals asked for meanwhile
    // Also tells a dismissal whether the presenter has to reappear, and guards against recording
    // the place twice.
    bool removedView = false;                    // its view left for a full-screen presentation
    std::weak_ptr<View> removedFrom;
    // The place among the siblings, so that the view returns at its old depth.
    std::size_t removedIndex = 0;
    bool filledSuperview = false;  // then it fills it again on return (after a rotation)
};

// Creates the state on first use in a slot the controller owns, so the reference is good as long
// as the controller lives. The slot is untyped; whoever reads it casts it to PresenterState.
PresenterState& stateOf(ViewController& presenter) {
    auto& slot = PresentationInternal::presentationState(presenter);
    if (!slot) slot = std::make_shared<PresenterState>();
    return *std::static_pointer_cast<PresenterState>(slot);
}

// Presentations are recorded on the topmost parent: a child that presents does so through its
// outermost container. The controller passed in must not be null.
ViewControllerPtr rootOfParentChain(ViewControllerPtr vc) {
    while (auto parent = vc->parentViewController()) vc = parent;
    return vc;
}

gfx::Rect presentationScreenBounds() {
    auto b = fnd::Device::current().mainScreenBounds();
    return {b.x, b.y, b.width, b.height};
}

// The style really used: None becomes FullScreen, and off the pad so do the form sheet, page sheet
// and popover. Other styles, Custom among them, pass through unchanged.
ModalPresentationStyle adaptedStyle(ModalPresentationStyle style) {
    bool pad = fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad;
    if (style == ModalPresentationStyle::None) return ModalPresentationStyle::FullScreen;
    if (!pad && (style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet ||
                 style == ModalPresentationStyle::Popover)) {
        return ModalPresentationStyle::FullScreen;
    }
    return style;
}

// Takes the presenter's view out of its superview and notes where it was for restorePresenterView.
// Does nothing when the view is not loaded, has no superview or is already out; recording again
// would lose the first place.
void removePresenterView(ViewController& presenter) {
    auto& state = stateOf(presenter);
    auto view = presenter.viewIfLoaded();
    if (!view || state.removedView) return;
    auto superview = view->superview();
    if (!superview) return;
    const auto& siblings = superview->subviews();
    state.removedIndex =
        static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), view) - siblings.begin());
    state.removedFrom = superview;
    state.removedView = true;
    // Compared before the removal, while the view still has the superview's coordinates to be
    // measured against.
    state.filledSuperview = view->frame() == superview->bounds();
    view->removeFromSuperview();
}

void restorePresenterView(ViewController& presenter) {
    auto& state = stateOf(presenter);
    if (!state.removedView) return;
    // Cleared before the checks below, so a return that cannot be made is given up, not tried
    // again later. A view that has found another superview meanwhile stays there.
    state.removedView = false;
    auto view = presenter.viewIfLoaded();
    auto superview = state.removedFrom.lock();
    if (!view || !superview || view->superview()) return;
    // The superview may have lost views since: a view taken from index 2 goes in at index 1 when
    // one sibling is left.
    superview->insertSubview(view, std::min(state.removedIndex, superview->subviews().size()));
    if (state.filledSuperview) view->setFrame(superview->bounds());
}

// Runs the dismissals asked for during a transition, in order, until one starts a transition of its own
// (the rest wait for its end). One whose controller has gone meanwhile does nothing.
void runPending(const ViewControllerPtr& presenter) {
    if (!presenter) return;
    auto& state = stateOf(*presenter);
    // Each dismissal is taken off the list before it runs, since it may start a transition or add
    // to the list itself. The busy flag is read again each time round for the same reason.
    while (!state.busy && !state.pending.empty()) {
        auto next = std::move(state.pending.front());
        state.pending.erase(state.pending.begin());
        next();
    }
}

// Whether the controller is the key window's root or presented over it (at any depth).
bool inKeyWindow(const ViewControllerPtr& controller) {
    // Climbs from the controller to its presenter, and from there to that one's outermost parent,
    // until it meets the key window's root. The limit of 64 steps ends the climb should the links
    // ever form a loop.
    auto key = Application::shared().keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    if (!root) return false;
    auto vc = rootOfParentChain(controller);
    for (int guard = 0; vc && guard < 64; ++guard) {
        if (vc == root) return true;
        auto presenter = vc->presentingViewController();
        vc = presenter ? rootOfParentChain(presenter) : nullptr;
    }
    return false;
}

// The controller that the presenter's presentation chain is leaving with, when one is being dismissed:
// what the presenter shows now would stay on the screen after its presenter went, out of reach.
ViewControllerPtr leavingWith(const ViewControllerPtr& presenter) {
    // Starts with the presenter's own outermost parent, then goes down through those that
    // presented it. If A presented B and B is being dismissed, a request to present C from B finds
    // B here and is refused.
    auto vc = rootOfParentChain(presenter);
    for (int guard = 0; vc && guard < 64; ++guard) {
        if (vc->isBeingDismissed()) return vc;
        auto below = vc->presentingViewController();
        vc = below ? rootOfParentChain(below) : nullptr;
    }
    return nullptr;
}

void clearCoordinator(ViewController& vc, const std::shared_ptr<TransitionCoordinator>& coordinator) {
    // A newer transition may already have put its own coordinator here; the end of an older one
    // must not clear that.
    if (PresentationInternal::coordinator(vc) == coordinator)
        PresentationInternal::setCoordinator(vc, nullptr);
}

// Removes a presentation at once, without animation (the levels above a dismissed controller).
void tearDownAtOnce(const ViewControllerPtr& presenter, const ViewControllerPtr& presented) {
    // The caller must pass its own reference to the presented controller, not the presenter's
    // slot: that slot is emptied below while the controller is still in use. The local copy of the
    // presentation controller likewise outlives the reset of its slot.
    auto pc = PresentationInternal::presentationController(*presented);
    // A controller whose view already left, for instance because it presented something full
    // screen, has had its disappearance and must not be told twice.
    if (presented->appearanceState() != ViewController::AppearanceState::Disappeared) {
        presented->beginAppearanceTransition(false, false);
        presented->endAppearanceTransition();
    }
    if (pc) {
        pc->dismissalTransitionWillBegin();
        pc->dismissalTransitionDidEnd(true);
    }
    restorePresenterView(*presenter);
    if (pc && pc->containerView()) {
        if (auto view = pc->presentedView()) {
            // The view is removed from this container alone; one that has been moved elsewhere is
            // left where it is.
            if (view->superview() == pc->containerView()) view->removeFromSuperview();
        }
        pc->containerView()->removeFromSuperview();
        detail::PresentationMachinery::detachContainer(*pc);
    }
    PresentationInternal::presented(*presenter).reset();
    PresentationInternal::presenting(*presented).reset();
    PresentationInternal::presentationController(*presented).reset();
}

}  // namespace

// Finds the controller whose view is really on the screen and tells that one of the new size. It
// goes up through the presentations as long as the presenter's view was removed: if A presents B
// full screen and B presents C with its own view left in place, A is passed over and B is told.
void detail::transitionControllerOnScreenToSize(
    const ViewControllerPtr& controller, gfx::Size size,
    const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator) {
    auto vc = controller;
    for (int guard = 0; vc && guard < 64; ++guard) {
        // Read straight from the slot rather than through stateOf, so a controller that has never
        // presented gets no state made for it.
        auto state = std::static_pointer_cast<PresenterState>(PresentationInternal::presentationState(*vc));
        const auto& presented = PresentationInternal::presented(*vc);
        if (!state || !state->removedView || !presented) {
            vc->viewWillTransitionToSize(size, coordinator);
            return;
        }
        vc = presented;
    }
}

// Asks the controller and then its parents, because presentViewController records the link on the
// outermost parent. A child therefore sees what its container presents.
ViewControllerPtr ViewController::presentedViewController() const {
    for (std::shared_ptr<const ViewController> vc = fnd::sharedSelf(this); vc;
         vc = vc->parentViewController()) {
        if (vc->presented_) return vc->presented_;
    }
    return nullptr;
}

// Climbs the parents likewise, so a child inside a presented container gets the container's
// presenter.
ViewControllerPtr ViewController::presentingViewController() const {
    for (std::shared_ptr<const ViewController> vc = fnd::sharedSelf(this); vc;
         vc = vc->parentViewController()) {
        if (auto presenter = vc->presenting_.lock()) return presenter;
    }
    return nullptr;
}

std::shared_ptr<PresentationController> ViewController::presentationController() const {
    for (std::shared_ptr<const ViewController> vc = fnd::sharedSelf(this); vc;
         vc = vc->parentViewController()) {
        if (vc->presentationController_) return vc->presentationController_;
    }
    return nullptr;
}

// Both sides of a transition hold the coordinator while it runs and are cleared at its end, so
// outside a transition the usual answer is null.
std::shared_ptr<ViewControllerTransitionCoordinator> ViewController::transitionCoordinator() const {
    for (std::shared_ptr<const ViewController> vc = fnd::sharedSelf(this); vc;
         vc = vc->parentViewController()) {
        if (vc->coordinator_) return vc->coordinator_;
    }
    return nullptr;
}

namespace {

// Goes from controller to controller until one decides for itself. At each step a presented
// controller that covers the screen or asks for the status bar comes first, then the child the
// controller names; a child that is null or the controller itself ends the search.
ViewControllerPtr followStatusBar(ViewControllerPtr vc, bool style) {
    for (int guard = 0; guard < 64; ++guard) {
        if (const auto& presented = PresentationInternal::presented(*vc)) {
            auto pc = PresentationInternal::presentationController(*presented);
            // A presented controller without a presentation controller counts as full screen.
            auto presentedStyle = pc ? pc->presentationStyle() : ModalPresentationStyle::FullScreen;
            bool covers = presentedStyle == ModalPresentationStyle::FullScreen ||
                          presentedStyle == ModalPresentationStyle::OverFullScreen ||
                          presentedStyle == ModalPresentationStyle::CurrentContext;
            if (covers || presented->modalPresentationCapturesStatusBarAppearance()) {
                vc = presented;
                continue;
            }
        }
        auto child =
            style ? vc->childViewControllerForStatusBarStyle() : vc->childViewControllerForStatusBarHidden();
        if (!child || child == vc) break;
        vc = child;
    }
    return vc;
}

}  // namespace

ViewControllerPtr ViewController::controllerForStatusBarStyle() {
    return followStatusBar(fnd::sharedSelf(this), true);
}

ViewControllerPtr ViewController::controllerForStatusBarHidden() {
    return followStatusBar(fnd::sharedSelf(this), false);
}

// Checks that the presentation is allowed, links the two controllers, builds the container,
// animator, context and coordinator, and then starts the transition. What follows the transition
// is in the context's completion, which handles both a finished and a cancelled one. A refused
// request is logged and returns without calling completion.
void ViewController::presentViewController(const ViewControllerPtr& viewController, bool animated,
                                           std::function<void()> completion) {
    if (!viewController) return;
    auto source = shared_from_this();
    auto presenter = rootOfParentChain(source);
    if (viewController == presenter || viewController == source) {
        VLOG_WARNING("Application tried to present ", viewController->className(), " on itself; refused");
        return;
    }
    // The link lasts until a dismissal has ended, so presenting from the same presenter during the
    // dismissal is refused as well.
    if (presenter->presented_) {
        VLOG_WARNING("Attempt to present ", viewController->className(), " on ", presenter->className(),
                     " which is already presenting ", presenter->presented_->className(), "; refused");
        return;
    }
    if (auto leaving = leavingWith(presenter)) {
        VLOG_WARNING("Attempt to present ", viewController->className(), " on ", presenter->className(),
                     " while ", leaving->className(), " is being dismissed; refused");
        return;
    }
    // A controller can be in one place at a time: one already presented, or a child of a
    // container, cannot be presented here.
    if (viewController->presenting_.lock() || viewController->parentViewController()) {
        VLOG_WARNING("Application tried to present modally an active controller ",
                     viewController->className(), "; refused");
        return;
    }
    auto& state = stateOf(*presenter);
    const auto& vc = viewController;

    // The presenter owns the presented controller and is itself held weakly in return, so the pair
    // makes no cycle. The links stand before the delegate is asked for anything, so its methods
    // can already follow them.
    presenter->presented_ = vc;
    vc->presenting_ = presenter;
    vc->beingPresented_ = true;
    ModalPresentationStyle style = adaptedStyle(vc->modalPresentationStyle_);
    auto delegate = vc->transitioningDelegate();

    std::shared_ptr<PresentationController> pc;
    // The delegate is asked for the Custom style alone, and may answer nothing; the standard
    // presentation controller steps in then.
    if (style == ModalPresentationStyle::Custom && delegate) {
        pc = delegate->presentationControllerForPresentedViewController(vc, presenter, source);
    }
    if (!pc) pc = std::make_shared<PresentationController>(vc, presenter);
    vc->presentationController_ = pc;

    // A presenter outside a window can still present: the container then takes the screen's size
    // and is not added anywhere.
    std::shared_ptr<View> window = presenter->view()->window();
    auto container =
        View::create<PresentationContainerView>(window ? window->bounds() : presentationScreenBounds());
    container->setPresentationController(pc);
    container->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    if (window) window->addSubview(container);
    detail::PresentationMachinery::attachContainer(*pc, container, style);
    // Asked once and kept for the completion, so the presenter's appearance calls at the start and
    // at the end agree.
    bool removesPresenter = pc->shouldRemovePresentersView();
    // A new controller on top: the interface turns to what it supports before its view is made, so that
    // it is laid out once, in its orientation.
    if (window && window == Application::shared().keyWindow())
        Application::shared().attemptRotationToDeviceOrientation();

    // The delegate's animator is asked for even when the call is not animated; the built-in one is
    // made just for animated calls. Interaction is looked up before that fallback, so the built-in
    // animator does not get an interaction controller.
    AnimatedTransitioningPtr animator =
        delegate ? delegate->animationControllerForPresentedController(vc, presenter, source) : nullptr;
    InteractiveTransitioningPtr interaction =
        animator && delegate ? delegate->interactionControllerForPresentation(animator) : nullptr;
    if (!animator && animated)
        animator = std::make_shared<detail::ModalAnimator>(true, vc->modalTransitionStyle_);

    auto context = TransitionContext::create(container, presenter, vc);
    context->setAnimated(animated);
    context->setInteractive(interaction != nullptr);
    detail::PresentationMachinery::setPresentationStyle(*context, style);
    auto presentedView = pc->presentedView();
    context->setViewForKey(TransitionContextKey::To, presentedView);
    // A null From view tells the animator that the presenter's view stays where it is.
    context->setViewForKey(TransitionContextKey::From, removesPresenter ? presenter->view() : nullptr);
    context->setInitialFrame(presenter, presenter->view()->frame());
    context->setFinalFrame(vc, pc->frameOfPresentedViewInContainerView());
    double duration = animator ? animator->transitionDuration(context) : 0;
    auto coordinator = TransitionCoordinator::create(context, duration);
    coordinator->setInitiallyInteractive(interaction != nullptr);
    presenter->coordinator_ = coordinator;
    vc->coordinator_ = coordinator;
    // From here to the completion, dismissals sent to this presenter wait in pending.
    state.busy = true;

    // The controllers are captured weakly, so an unfinished transition does not keep them alive.
    // The animator is captured strongly, as it has to last until it is told that the animation
    // ended.
    context->setCompletion([weakPresenter = std::weak_ptr<ViewController>(presenter),
                            weakVC = std::weak_ptr<ViewController>(vc),
                            weakPC = std::weak_ptr<PresentationController>(pc), animator,
                            weakCoordinator = std::weak_ptr<TransitionCoordinator>(coordinator),
                            removesPresenter, completion = std::move(completion)](bool didComplete) {
        // Another transition of the same controllers may have replaced (and dropped) the coordinator.
        auto coordinator = weakCoordinator.lock();
        // The substitute spares the code below a null test, and as it matches no controller's
        // coordinator, clearCoordinator leaves a newer one alone.
        if (!coordinator) coordinator = TransitionCoordinator::create(0, false);
        auto presenter = weakPresenter.lock();
        auto vc = weakVC.lock();
        auto pc = weakPC.lock();
        // Cleared before the callbacks below, so that a dismissal asked for in one of them starts
        // at once instead of waiting.
        if (presenter) stateOf(*presenter).busy = false;
        // With either controller gone there is nothing left to tidy between them; the coordinator
        // still has to report its end, with true meaning cancelled.
        if (!presenter || !vc) {
            coordinator->finish(!didComplete);
            return;
        }
        PresentationInternal::setBeingPresented(*vc, false);
        if (didComplete) {
            if (pc && pc->containerView()) {
                auto view = pc->presentedView();
                // An animator may finish without having put the view into the container; it is
                // added here so the controller is on the screen all the same.
                if (view && !view->superview()) {
                    pc->containerView()->addSubview(view);
                    view->setFrame(pc->frameOfPresentedViewInContainerView());
                }
            }
            // The presenter's view leaves at the end, not at the start, since the animation may
            // still show it.
            if (removesPresenter) removePresenterView(*presenter);
            vc->endAppearanceTransition();
            if (removesPresenter) presenter->endAppearanceTransition();
            if (pc) pc->presentationTransitionDidEnd(true);
            if (animator) animator->animationEnded(true);
            coordinator->finish(false);
            clearCoordinator(*presenter, coordinator);
            clearCoordinator(*vc, coordinator);
            // Runs after the coordinators are cleared, so it may itself present or dismiss.
            if (completion) completion();
        } else {
            // The controller was told it was about to appear; this pair takes that back. The
            // presenter, told it was about to go, is brought back the same way.
            vc->beginAppearanceTransition(false, false);
            vc->endAppearanceTransition();
            if (removesPresenter) {
                presenter->beginAppearanceTransition(true, false);
                presenter->endAppearanceTransition();
            }
            if (pc) pc->presentationTransitionDidEnd(false);
            if (pc && pc->containerView()) {
                pc->containerView()->removeFromSuperview();
                detail::PresentationMachinery::detachContainer(*pc);
            }
            // Undoing the links lets the presenter present again and the controller be presented
            // again; both are tested at the start of presentViewController.
            PresentationInternal::presented(*presenter).reset();
            PresentationInternal::presenting(*vc).reset();
            PresentationInternal::presentationController(*vc).reset();
            if (animator) animator->animationEnded(false);
            coordinator->finish(true);
            clearCoordinator(*presenter, coordinator);
            clearCoordinator(*vc, coordinator);
        }
        // Comes last in both outcomes. If the completion started another transition, the presenter
        // is busy again and the waiting dismissals stay queued.
        runPending(presenter);
    });

    // The one leaving is told before the one arriving, and the presentation controller after both.
    // These begin calls are paired with the end calls in the completion, so it must not run before
    // them.
    if (removesPresenter) presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    pc->presentationTransitionWillBegin();

    if (!detail::startAnimatedTransition(context, coordinator, animator, interaction)) {
        // Immediate: the view is in place now, the completion comes on the next turn.
        if (presentedView) {
            container->addSubview(presentedView);
            presentedView->setFrame(pc->frameOfPresentedViewInContainerView());
        }
        // Lays the view out at its final frame before the coordinator's animations run.
        container->layoutIfNeeded();
        coordinator->startAnimations();
        // The posted closure keeps the context alive until it has run.
        fnd::RunLoop::main().post([context] { context->completeTransition(true); });
    }
}

// Dismisses what this controller or one of its parents presents; if there is nothing, it dismisses
// the presented controller it belongs to. With A presenting B and B presenting C, the call on A
// removes B and C, on B it removes C, and on C it removes C itself.
void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    ViewControllerPtr target = presentedViewController();
    ViewControllerPtr presenter = target ? target->presenting_.lock() : nullptr;
    if (!target) {
        auto root = rootOfParentChain(self);
        if (auto p = root->presenting_.lock()) {
            target = root;
            presenter = p;
        }
    }
    if (!target || !presenter) {
        // Nothing is presented: nothing to do.
        if (completion) fnd::RunLoop::main().post(std::move(completion));
        return;
    }
    auto& state = stateOf(*presenter);
    if (state.busy) {
        // It dismisses the controller presented now once the running transition ends, if that one is
        // still presented then: asked again while it goes (a second tap on its button), it must not
        // take the next controller presented in its place.
        state.pending.push_back([weak = std::weak_ptr<ViewController>(presenter),
                                 weakTarget = std::weak_ptr<ViewController>(target), animated,
                                 completion = std::move(completion)]() mutable {
            auto p = weak.lock();
            auto asked = weakTarget.lock();
            // Tested when the turn comes, not when asked: the controller must still be the one
            // presented and not already on its way out.
            if (p && asked && p->presented_ == asked && !asked->beingDismissed_) {
                p->dismissViewControllerAnimated(animated, std::move(completion));
            } else if (completion) {
                // The dismissal has become pointless, but its completion is still owed to the
                // caller.
                fnd::RunLoop::main().post(std::move(completion));
            }
        });
        return;
    }

    // Whatever the dismissed controller presents goes at once, top first.
    std::vector<ViewControllerPtr> chain;
    // Collected before the first removal, because tearing a level down cuts the links this loop
    // follows. If the target presents C and C presents D, the list is C, D and is worked through
    // backwards, D first.
    for (auto vc = target->presented_; vc; vc = vc->presented_) chain.push_back(vc);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto level = *it;
        if (auto levelPresenter = level->presenting_.lock()) tearDownAtOnce(levelPresenter, level);
    }

    const auto& vc = target;
    auto pc = vc->presentationController_;
    if (!pc) pc = std::make_shared<PresentationController>(vc, presenter);
    // Taken from the record of what was done, not asked of the presentation controller again, and
    // kept in a local because restorePresenterView clears the record.
    bool removesPresenter = stateOf(*presenter).removedView;
    auto delegate = vc->transitioningDelegate();
    AnimatedTransitioningPtr animator =
        delegate ? delegate->animationControllerForDismissedController(vc) : nullptr;
    InteractiveTransitioningPtr interaction =
        animator && delegate ? delegate->interactionControllerForDismissal(animator) : nullptr;
    if (!animator && animated)
        animator = std::make_shared<detail::ModalAnimator>(false, vc->modalTransitionStyle_);

    // From now on leavingWith finds this controller, and new presentations from it or from above
    // it are refused.
    vc->beingDismissed_ = true;
    // The presenter on top again: the interface turns to what it supports before its view comes back.
    if (inKeyWindow(presenter)) Application::shared().attemptRotationToDeviceOrientation(false, vc.get());
    // Put back before the context is built, so the view is there for the animator and its frame
    // can serve as the presenter's final frame.
    if (removesPresenter) restorePresenterView(*presenter);
    auto container = pc->containerView();
    auto presentedView = pc->presentedView();
    auto context = TransitionContext::create(container, vc, presenter);
    context->setAnimated(animated);
    context->setInteractive(interaction != nullptr);
    detail::PresentationMachinery::setPresentationStyle(*context, pc->presentationStyle());
    context->setViewForKey(TransitionContextKey::From, presentedView);
    // As when presenting, a null view means that the presenter's view was not taken out and needs
    // no bringing in.
    context->setViewForKey(TransitionContextKey::To, removesPresenter ? presenter->view() : nullptr);
    if (presentedView) context->setInitialFrame(vc, presentedView->frame());
    if (presenter->isViewLoaded()) context->setFinalFrame(presenter, presenter->viewIfLoaded()->frame());
    double duration = animator ? animator->transitionDuration(context) : 0;
    auto coordinator = TransitionCoordinator::create(context, duration);
    coordinator->setInitiallyInteractive(interaction != nullptr);
    presenter->coordinator_ = coordinator;
    vc->coordinator_ = coordinator;
    state.busy = true;

    // The presentation controller is held strongly here, unlike when presenting: the clean-up
    // needs its container, and the one made above as a fallback is not stored in the controller.
    context->setCompletion([weakPresenter = std::weak_ptr<ViewController>(presenter),
                            weakVC = std::weak_ptr<ViewController>(vc), pc, animator,
                            weakCoordinator = std::weak_ptr<TransitionCoordinator>(coordinator),
                            removesPresenter, completion = std::move(completion)](bool didComplete) {
        // Another transition of the same controllers may have replaced (and dropped) the coordinator.
        auto coordinator = weakCoordinator.lock();
        if (!coordinator) coordinator = TransitionCoordinator::create(0, false);
        auto presenter = weakPresenter.lock();
        auto vc = weakVC.lock();
        if (presenter) stateOf(*presenter).busy = false;
        if (!presenter || !vc) {
            coordinator->finish(!didComplete);
            return;
        }
        PresentationInternal::setBeingDismissed(*vc, false);
        if (didComplete) {
            // Told while the view and the container are still in place; they are removed right
            // after.
            pc->dismissalTransitionDidEnd(true);
            if (auto container = pc->containerView()) {
                if (auto view = pc->presentedView()) {
                    if (view->superview() == container) view->removeFromSuperview();
                }
                container->removeFromSuperview();
            }
            detail::PresentationMachinery::detachContainer(*pc);
            // The links go before the appearance calls end, so code run by those calls finds the
            // presenter free to present again.
            PresentationInternal::presented(*presenter).reset();
            PresentationInternal::presenting(*vc).reset();
            vc->endAppearanceTransition();
            if (removesPresenter) presenter->endAppearanceTransition();
            if (animator) animator->animationEnded(true);
            coordinator->finish(false);
            clearCoordinator(*presenter, coordinator);
            clearCoordinator(*vc, coordinator);
            PresentationInternal::presentationController(*vc).reset();
            if (completion) completion();
        } else {
            // Cancelled: the controller is told that it appears again. Its links and its container
            // are left alone, so the presentation stands as it did before.
            vc->beginAppearanceTransition(true, false);
            vc->endAppearanceTransition();
            if (removesPresenter) {
                presenter->beginAppearanceTransition(false, false);
                presenter->endAppearanceTransition();
                // The dismissal had put the presenter's view back at its start; it leaves again
                // here, and its place is recorded afresh for the next attempt.
                removePresenterView(*presenter);
            }
            pc->dismissalTransitionDidEnd(false);
            if (animator) animator->animationEnded(false);
            coordinator->finish(true);
            clearCoordinator(*presenter, coordinator);
            clearCoordinator(*vc, coordinator);
        }
        runPending(presenter);
    });

    // The same order as in presenting, the one leaving before the one returning, with the matching
    // end calls in the completion.
    vc->beginAppearanceTransition(false, animated);
    if (removesPresenter) presenter->beginAppearanceTransition(true, animated);
    pc->dismissalTransitionWillBegin();

    if (!detail::startAnimatedTransition(context, coordinator, animator, interaction)) {
        // Immediate: the view is gone now, the completion comes on the next turn.
        if (presentedView && container && presentedView->superview() == container)
            presentedView->removeFromSuperview();
        // Runs the coordinator's animations even though nothing is animated, so changes registered
        // to go along with the transition are still made.
        coordinator->startAnimations();
        fnd::RunLoop::main().post([context] { context->completeTransition(true); });
    }
}

}  // namespace ui
