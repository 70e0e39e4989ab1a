#pragma once
// The zoom between a screen that shows an item's image (a tile) and the item's detail screen: the
// image is lifted out of the source, moves and scales onto the destination's image, while the source
// fades behind a masked snapshot. The same steps serve push and pop ("from" is the screen left).
// The navigation controller owns one and hands it out for screens whose transitionType is 1.

#include <memory>

#include "graphics/Geometry.h"
#include "ui/Transitioning.h"

namespace ui {
class ImageView;
class View;
}  // namespace ui

class VLZoomTransition : public ui::ViewControllerAnimatedTransitioning,
                         public std::enable_shared_from_this<VLZoomTransition> {
  public:
    VLZoomTransition() = default;

    double timeDuration() const { return timeDuration_; }
    void setTimeDuration(double seconds) { timeDuration_ = seconds; }

    double transitionDuration(const ui::TransitionContextPtr& context) override { return timeDuration_; }
    void animateTransition(const ui::TransitionContextPtr& context) override;
    // Builds the views of the transition from the stored context.
    void prepareForTransition();

    const std::shared_ptr<ui::View>& viewToZoomSource() const { return viewToZoomSource_; }
    gfx::Rect startZoomFrame() const { return startZoomFrame_; }
    const std::shared_ptr<ui::View>& snapshotView() const { return snapshotView_; }
    const std::shared_ptr<ui::ImageView>& viewToZoom() const { return viewToZoom_; }
    const std::shared_ptr<ui::View>& endZoomView() const { return endZoomView_; }
    gfx::Rect endZoomFrame() const { return endZoomFrame_; }

  private:
    double timeDuration_ = 0.5;
    ui::TransitionContextPtr transitionContext_;
    std::shared_ptr<ui::View> viewToZoomSource_;
    gfx::Rect startZoomFrame_;
    std::shared_ptr<ui::View> snapshotView_;
    std::shared_ptr<ui::ImageView> viewToZoom_;
    std::shared_ptr<ui::View> endZoomView_;
    gfx::Rect endZoomFrame_;
};
