#pragma once
// A layer that shows moving pictures: each time it is drawn it asks its source for the current frame
// and draws it over its bounds by the source's gravity (clipped to the bounds), black where the
// picture leaves the bounds uncovered, and the source's captions over the part of the picture that
// shows (each keeping its place while it stays, regions rolling up on the clock). Nothing but the
// background before the first frame. It asks to be drawn again whenever the source says its picture,
// captions or gravity changed, and while a region rolls up. The captions can be kept above controls
// that lie over the picture's bottom.
//
//   auto video = ui::VideoLayer::create();
//   video->setSource(playerLayer);              // a media::PlayerLayer is a gfx::VideoFrameSource
//   view->layer()->addSublayer(video);

#include <memory>

#include "foundation/Subscription.h"
#include "graphics/CaptionDisplay.h"
#include "graphics/VideoFrameSource.h"
#include "ui/Layer.h"

namespace ui {

class VideoLayer : public Layer {
  public:
    static std::shared_ptr<VideoLayer> create();
    std::string className() const override { return "VideoLayer"; }

    // Held weakly: the source's owner decides how long it lives.
    void setSource(const std::shared_ptr<gfx::VideoFrameSource>& source);
    std::shared_ptr<gfx::VideoFrameSource> source() const { return source_.lock(); }

    // Captions keep clear of the lowest `points` of the bounds, where controls lie over the picture
    // (0, the default: they sit near the picture's bottom).
    void setCaptionBottomInset(double points);
    double captionBottomInset() const { return captionBottomInset_; }

    void drawInContext(gfx::DrawingContext& context) override;
    // Once the source has a picture: the picture and the black around it cover the bounds.
    bool drawsOpaqueOverBounds() const override;

  private:
    std::weak_ptr<gfx::VideoFrameSource> source_;
    fnd::Subscription display_;
    gfx::CaptionDisplay captions_;  // where the captions shown were placed
    double captionBottomInset_ = 0;
};

}  // namespace ui
