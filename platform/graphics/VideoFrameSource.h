#pragma once
// Moving pictures offered to whatever draws them: the view layer shows a source's current frame and
// the captions in force over it without knowing where they come from (the media engine implements the
// source, the view layer sits beside it, neither includes the other). The source says when what it
// shows may have changed, so that the layer is drawn again exactly then.
//
//   class Source : public gfx::VideoFrameSource { ... displayChanged(); ... };
//   auto token = source->observeDisplay([weak] { ... redraw ... });
//   gfx::Rect shown = gfx::videoFrameRect(frame->size(), bounds, gfx::VideoGravity::AspectFill);

#include <functional>
#include <vector>

#include "foundation/ObserverList.h"
#include "graphics/Captions.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "graphics/PixelOps.h"

namespace gfx {

// How a frame fills the rectangle it is shown in: whole and centred (letterboxed), covering it
// (cropped), or stretched to it.
enum class VideoGravity { Aspect, AspectFill, Resize };

class VideoFrameSource {
  public:
    virtual ~VideoFrameSource() = default;
    // The picture to show now; nothing before the first frame. Called on the main thread.
    virtual ImagePtr currentVideoFrame() = 0;
    // The current picture's own size in pixels (empty before the first frame), and the picture at
    // `pixels`, the size it is drawn at: a source that scales as it converts its frame does it there,
    // once, instead of the drawing scaling it again. By default the picture at its own size.
    virtual Size videoFrameSize() {
        ImagePtr frame = currentVideoFrame();
        return frame ? Size{double(frame->pixelWidth()), double(frame->pixelHeight())} : Size{};
    }
    virtual ImagePtr currentVideoFrameScaledTo(Size pixels) { return currentVideoFrame(); }
    // The current picture written straight into `target`, at its size, with the same pixels as the
    // picture at that size: a drawing that can reach its pixels then needs no picture in between. False
    // when the source does not (target untouched): the drawing then takes the picture.
    virtual bool drawCurrentVideoFrame(const PixelBuffer& target) { return false; }
    virtual VideoGravity videoFrameGravity() const = 0;
    // The timed text to draw over the picture now (none by default). Main thread.
    virtual std::vector<Caption> currentCaptions() { return {}; }

    // Told (on the main thread) each time the frame, the captions or the gravity may have changed.
    [[nodiscard]] fnd::Subscription observeDisplay(std::function<void()> observer) {
        return displayObservers_.add(std::move(observer));
    }

  protected:
    void displayChanged() { displayObservers_.notify(); }

  private:
    fnd::ObserverList<> displayObservers_;
};

// Where a picture of `pictureSize` lands in `bounds` under `gravity` (may extend beyond the bounds
// for AspectFill). Empty when either size is empty.
Rect videoFrameRect(Size pictureSize, const Rect& bounds, VideoGravity gravity);

}  // namespace gfx
