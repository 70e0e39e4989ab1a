#pragma once
// Moving pictures offered to whatever draws them: the view layer shows a source's current frame
// without knowing where frames come from (the media engine implements the source, the view layer
// sits beside it, neither includes the other).
//
//   class Source : public gfx::VideoFrameSource { ... };
//   gfx::Rect shown = gfx::videoFrameRect(frame->size(), bounds, gfx::VideoGravity::AspectFill);

#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {

// How a frame fills the rectangle it is shown in: whole and centred (letterboxed), covering it
// (cropped), or stretched to it.
enum class VideoGravity { Aspect, AspectFill, Resize };

class VideoFrameSource {
  public:
    virtual ~VideoFrameSource() = default;
    // The picture to show now; nothing before the first frame. Called on the main thread.
    virtual ImagePtr currentVideoFrame() = 0;
    virtual VideoGravity videoFrameGravity() const = 0;
};

// Where a picture of `pictureSize` lands in `bounds` under `gravity` (may extend beyond the bounds
// for AspectFill). Empty when either size is empty.
Rect videoFrameRect(Size pictureSize, const Rect& bounds, VideoGravity gravity);

}  // namespace gfx
