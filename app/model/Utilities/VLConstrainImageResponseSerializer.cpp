/*
 * Turns a decoded image reply into an image of one fixed size. The override lets the base parser
 * decode first, then passes the image through constrainImage, which asks drawingRect where to draw
 * it and returns the input itself when there is no rectangle or no context.
 */
#include "Utilities/VLConstrainImageResponseSerializer.h"

#include "foundation/Device.h"
#include "graphics/DrawingContext.h"

std::shared_ptr<VLConstrainImageResponseSerializer> VLConstrainImageResponseSerializer::create(
    gfx::Size constrainedSize) {
    auto serializer = std::make_shared<VLConstrainImageResponseSerializer>();
    serializer->setConstrainedSize(constrainedSize);
    serializer->setImageScale(fnd::Device::current().mainScreenScale());
    return serializer;
}

std::optional<gfx::Rect> VLConstrainImageResponseSerializer::drawingRect(gfx::Size imageSize,
                                                                         gfx::Size constrainedSize) {
    const double cw = constrainedSize.width;
    const double ch = constrainedSize.height;
    if (cw <= 0 || ch <= 0) return std::nullopt;
    if (imageSize.width == cw && imageSize.height == ch) return std::nullopt;
    // Must come before the division below, which needs a height above zero.
    if (imageSize.width <= 0 || imageSize.height <= 0) return std::nullopt;
    const double aspect = imageSize.width / imageSize.height;
    if (aspect == cw / ch) return gfx::Rect{0, 0, cw, ch};
    // Compares the height the image gets at full target width with the target's height. For a 320
    // x 180 target, a 400 x 400 image gets 320 >= 180 and the rectangle {0, -70, 320, 320}; a 640
    // x 180 one gets 90 and {-160, 0, 640, 180}.
    if (cw / aspect >= ch) {
        // Relatively taller: full width, top and bottom cut off.
        return gfx::Rect{0, (ch - cw / aspect) / 2, cw, cw / aspect};
    }
    // Relatively wider: full height, sides cut off.
    return gfx::Rect{(cw - aspect * ch) / 2, 0, aspect * ch, ch};
}

gfx::ImagePtr VLConstrainImageResponseSerializer::constrainImage(const gfx::ImagePtr& image,
                                                                 gfx::Size constrainedSize) {
    if (!image) return image;
    auto rect = drawingRect(image->size(), constrainedSize);
    if (!rect) return image;
    auto context =
        gfx::DrawingContext::beginImage(constrainedSize, false, fnd::Device::current().mainScreenScale());
    if (!context) return image;
    context->drawImage(*image, *rect);
    return context->makeImage();
}

net::ResponseObject VLConstrainImageResponseSerializer::responseObject(const fnd::HTTPResponse& response,
                                                                       const std::string& data) const {
    net::ResponseObject result = ImageResponseSerializer::responseObject(response, data);
    // A reply without an image keeps the base parser's result as it is.
    if (auto image = result.object.object<gfx::Image>())
        result.object = fnd::Value(constrainImage(image, constrainedSize_));
    return result;
}
