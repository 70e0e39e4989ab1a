#pragma once
// The animator of the one-time cast introduction: the overlay is placed over the presenting screen at
// once, in place; presenting and dismissing both end after timeDuration (1.0 s). Nothing moves or
// fades: the platform removes the dismissed overlay when the transition ends.

#include <memory>

#include "ui/Transitioning.h"

class VLTransparentTransition : public ui::ViewControllerAnimatedTransitioning {
  public:
    double timeDuration() const { return timeDuration_; }
    void setTimeDuration(double seconds) { timeDuration_ = seconds; }

    double transitionDuration(const ui::TransitionContextPtr& context) override { return timeDuration_; }
    // Completes with success even when the animation was interrupted.
    void animateTransition(const ui::TransitionContextPtr& context) override;

  private:
    double timeDuration_ = 1.0;
};
