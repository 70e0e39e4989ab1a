#pragma once
// The zoom into and out of the player: an image of the item moves and scales from a rectangle on the
// screen being left to the end rectangle over a black background while that screen fades away (0.33 s),
// then the backdrop fades out and the screen being shown fades in (0.2 s). The episode screen answers a
// new one for presenting and for dismissing a player screen; it keeps nothing between runs.
//
//   auto transition = std::make_shared<VLMoviePlayerTransition>();
//   transition->animateTransition(context);   // completes the context with true after 0.53 s

#include <memory>

#include "graphics/Geometry.h"
#include "ui/Transitioning.h"

namespace ui {
class ImageView;
class ViewController;
}  // namespace ui

class VLMoviePlayerTransition : public ui::ViewControllerAnimatedTransitioning {
  public:
    static constexpr double kZoomDuration = 0.33;
    static constexpr double kFadeDuration = 0.2;

    double transitionDuration(const ui::TransitionContextPtr&) override { return kZoomDuration; }
    void animateTransition(const ui::TransitionContextPtr& context) override;

    // An opaque picture of the controller's view at its untransformed size and the screen's scale, with
    // `zoomRect` filled in the obsidian colour so the moving image has no double.
    static std::shared_ptr<ui::ImageView> snapshotOfFromController(ui::ViewController& from,
                                                                   const gfx::Rect& zoomRect);
};
