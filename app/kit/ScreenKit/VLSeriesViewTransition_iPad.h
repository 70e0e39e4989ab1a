#pragma once
// The series card transition of the content navigation controller: the tapped tile's image flies from
// the grid into the place of the episode screen's key art (and back on pop), cross-fading from the
// tile's picture to the key art's, while the screen left, frozen as a picture with the tile's place
// emptied, shrinks to 90 % and fades, and the screen shown fades in. A cover in the background colour
// hides the destination's own image until the flying one arrives.
//
//   auto animator = std::make_shared<VLSeriesViewTransition_iPad>();   // one per transition
//   animator->animateTransition(context);   // completes the context once, after timeDuration()
//
// The participants name their views through VLTransitionView; one that does not (or answers nothing)
// flies from or to its whole view. Stacking in the container while it runs, bottom to top: the screen
// left (hidden), its picture, the screen shown, the cover, the flying image, the arriving image.
// Main thread only.

#include <memory>

#include "ui/Transitioning.h"

class VLSeriesViewTransition_iPad : public ui::ViewControllerAnimatedTransitioning {
  public:
    static constexpr double kDuration = 0.5;
    // The picture of the screen left ends at this scale.
    static constexpr double kSnapshotEndScale = 0.9;

    double timeDuration() const { return timeDuration_; }
    void setTimeDuration(double seconds) { timeDuration_ = seconds; }

    double transitionDuration(const ui::TransitionContextPtr& context) override { return timeDuration_; }
    void animateTransition(const ui::TransitionContextPtr& context) override;

  private:
    double timeDuration_ = kDuration;
};
