#pragma once
// The tablet series screen's push and pop (0.5 s): the screen left is replaced by its masked snapshot,
// which fades while the screen shown fades in over it.

#include <memory>

#include "ui/Transitioning.h"

class VLSeriesViewTransition_iPad : public ui::ViewControllerAnimatedTransitioning {
  public:
    static constexpr double kDuration = 0.5;
    double transitionDuration(const ui::TransitionContextPtr& context) override { return kDuration; }
    void animateTransition(const ui::TransitionContextPtr& context) override;
};
