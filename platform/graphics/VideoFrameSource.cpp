/*
 * Places a picture in a rectangle, centred at one scale for both axes unless it is stretched.
 */
#include "graphics/VideoFrameSource.h"

#include <algorithm>

namespace gfx {

Rect videoFrameRect(Size pictureSize, const Rect& bounds, VideoGravity gravity) {
    if (pictureSize.width <= 0 || pictureSize.height <= 0 || bounds.size.width <= 0 ||
        bounds.size.height <= 0)
        return {};
    if (gravity == VideoGravity::Resize) return bounds;
    const double sx = bounds.size.width / pictureSize.width;
    const double sy = bounds.size.height / pictureSize.height;
    // In bounds of 400 x 400 at the origin, 1920 x 1080 fits as 400 x 225 at y 87.5.
    const double s = gravity == VideoGravity::Aspect ? std::min(sx, sy) : std::max(sx, sy);
    const double w = pictureSize.width * s, h = pictureSize.height * s;
    return {{bounds.origin.x + (bounds.size.width - w) / 2, bounds.origin.y + (bounds.size.height - h) / 2},
            {w, h}};
}

}  // namespace gfx
