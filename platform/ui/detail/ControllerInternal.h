#pragma once
// Internal: access to a controller's private state for the containers and transitions of this kit.

#include <algorithm>
#include <memory>

#include "ui/PresentationController.h"
#include "ui/Transitioning.h"
#include "ui/ViewController.h"

namespace ui {

struct ViewController::Internal {
    static void setCoordinator(ViewController& vc,
                               std::shared_ptr<ViewControllerTransitionCoordinator> coordinator) {
        vc.coordinator_ = std::move(coordinator);
    }
    static const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator(const ViewController& vc) {
        return vc.coordinator_;
    }
    static void setMovingToParent(ViewController& vc, bool value) { vc.movingToParent_ = value; }
    static void setMovingFromParent(ViewController& vc, bool value) { vc.movingFromParent_ = value; }
    static void setParent(ViewController& vc, const std::shared_ptr<ViewController>& parent) {
        vc.parent_ = parent;
    }
    static ViewControllers& children(ViewController& vc) { return vc.children_; }
    static ViewControllerPtr& presented(ViewController& vc) { return vc.presented_; }
    static std::weak_ptr<ViewController>& presenting(ViewController& vc) { return vc.presenting_; }
    static std::shared_ptr<PresentationController>& presentationController(ViewController& vc) {
        return vc.presentationController_;
    }
    static std::shared_ptr<void>& presentationState(ViewController& vc) { return vc.presentationState_; }
    static void setBeingPresented(ViewController& vc, bool value) { vc.beingPresented_ = value; }
    static void setBeingDismissed(ViewController& vc, bool value) { vc.beingDismissed_ = value; }
    static std::shared_ptr<LayoutGuide> topGuideIfMade(const ViewController& vc) { return vc.topGuide_; }
    static std::shared_ptr<LayoutGuide> bottomGuideIfMade(const ViewController& vc) {
        return vc.bottomGuide_;
    }
    // Around each layout pass of the controller's view (View::layoutSublayersOfLayer).
    static void viewWillLayout(ViewController& vc) {
        vc.adjustScrollViewInsetsIfNeeded();
        vc.viewWillLayoutSubviews();
    }
    static void viewDidLayout(ViewController& vc) {
        vc.updateChildTopLayoutGuides();
        vc.viewDidLayoutSubviews();
    }
};

namespace detail {

// `first`, then what it presents, and what that presents, front last: up to `stop` (left out), and
// once round should the presentations loop.
inline ViewControllers presentedChain(ViewControllerPtr first, const ViewController* stop = nullptr) {
    ViewControllers chain;
    for (auto vc = std::move(first); vc && vc.get() != stop; vc = vc->presentedViewController()) {
        if (std::find(chain.begin(), chain.end(), vc) != chain.end()) break;
        chain.push_back(vc);
    }
    return chain;
}

// Sends a size change to `controller`, or, while a full-screen presentation has taken its view away,
// to the first controller of what it presents whose view is on screen.
void transitionControllerOnScreenToSize(
    const ViewControllerPtr& controller, gfx::Size size,
    const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator);

// What only the presentation machinery sets on a presentation controller and a transition context.
struct PresentationMachinery {
    static void attachContainer(PresentationController& pc, std::shared_ptr<View> container,
                                ModalPresentationStyle style) {
        pc.attachContainer(std::move(container), style);
    }
    static void detachContainer(PresentationController& pc) { pc.detachContainer(); }
    static void setPresentationStyle(PresentationController& pc, ModalPresentationStyle style) {
        pc.setPresentationStyle(style);
    }
    static void setPresentationStyle(TransitionContext& context, ModalPresentationStyle style) {
        context.setPresentationStyle(style);
    }
};

// Starts a transition through its interaction controller or its animator; false when it has neither,
// so that the caller makes the change at once.
inline bool startAnimatedTransition(const std::shared_ptr<TransitionContext>& context,
                                    const std::shared_ptr<TransitionCoordinator>& coordinator,
                                    const AnimatedTransitioningPtr& animator,
                                    const InteractiveTransitioningPtr& interaction) {
    if (interaction) {
        context->setInteractionEndHandler(
            [weak = std::weak_ptr<TransitionCoordinator>(coordinator)](bool cancelled) {
                if (auto coordinator = weak.lock()) {
                    coordinator->endInteraction(cancelled);
                    coordinator->startAnimations();
                }
            });
        interaction->startInteractiveTransition(context, animator);
        return true;
    }
    if (animator) {
        animator->animateTransition(context);
        coordinator->startAnimations();
        return true;
    }
    return false;
}

}  // namespace detail

}  // namespace ui
