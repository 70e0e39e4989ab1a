#pragma once
// A layer that shows moving pictures: each time it is drawn it asks its source for the current frame
// and draws it over its bounds by the source's gravity (clipped to the bounds), black where the
// picture leaves the bounds uncovered, and the source's captions over the part of the picture that
// shows. Nothing but the background before the first frame. It asks to be drawn again whenever the
// source says its picture, captions or gravity changed.
//
//   auto video = ui::VideoLayer::create();
//   video->setSource(playerLayer);              // a media::PlayerLayer is a gfx::VideoFrameSource
//   view->layer()->addSublayer(video);

#include <memory>

#include "foundation/Subscription.h"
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

    void drawInContext(gfx::DrawingContext& context) override;
    // Once the source has a picture: the picture and the black around it cover the bounds.
    bool drawsOpaqueOverBounds() const override;

  private:
    std::weak_ptr<gfx::VideoFrameSource> source_;
    fnd::Subscription display_;
};

}  // namespace ui
