#pragma once
// Internal: the platform's own transition animations, used when no custom animator is given.

#include "ui/Transitioning.h"

namespace ui::detail {

// The navigation slide: a push moves the new view in from the right, a pop moves the top view out.
class SlideAnimator : public ViewControllerAnimatedTransitioning {
  public:
    explicit SlideAnimator(bool push) : push_(push) {}
    double transitionDuration(const TransitionContextPtr&) override { return kNavigationTransitionDuration; }
    void animateTransition(const TransitionContextPtr& context) override;

  private:
    bool push_;
};

// The modal styles: cover vertical (and the flips and curl, headless alike), cross dissolve.
class ModalAnimator : public ViewControllerAnimatedTransitioning {
  public:
    ModalAnimator(bool presenting, ModalTransitionStyle style) : presenting_(presenting), style_(style) {}
    double transitionDuration(const TransitionContextPtr&) override { return kModalTransitionDuration; }
    void animateTransition(const TransitionContextPtr& context) override;

  private:
    bool presenting_;
    ModalTransitionStyle style_;
};

}  // namespace ui::detail
