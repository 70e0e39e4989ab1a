#pragma once
// An image reply parser that redraws each decoded image to one fixed size, filling it and cutting off
// what sticks out, centred, so that cells get images at their own size instead of scaling large ones
// while scrolling.
//
//   auto parser = VLConstrainImageResponseSerializer::create({320, 180});
//   // its replies are 320 x 180-point images at the screen's scale

#include <memory>
#include <optional>

#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "net/Serializers.h"

class VLConstrainImageResponseSerializer : public net::ImageResponseSerializer {
  public:
    static std::shared_ptr<VLConstrainImageResponseSerializer> create(gfx::Size constrainedSize);

    gfx::Size constrainedSize() const { return constrainedSize_; }
    void setConstrainedSize(gfx::Size size) { constrainedSize_ = size; }

    // Decodes with the base parser, then redraws (runs off the main thread).
    net::ResponseObject responseObject(const fnd::HTTPResponse& response,
                                       const std::string& data) const override;

    // Where an image of `imageSize` points is drawn in a context of `constrainedSize`; nothing when it
    // is returned unchanged (a target of 0 or less, or the image has that size already).
    static std::optional<gfx::Rect> drawingRect(gfx::Size imageSize, gfx::Size constrainedSize);
    // The redraw itself: a context of exactly the target size, not opaque, at the main screen's scale.
    static gfx::ImagePtr constrainImage(const gfx::ImagePtr& image, gfx::Size constrainedSize);

  private:
    gfx::Size constrainedSize_;
};
