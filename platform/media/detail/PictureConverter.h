#pragma once
// A decoded frame made an image of the graphics layer, at its own size or scaled to another, for the
// engine's current picture. It keeps its converters and a few pixel buffers from one frame to the
// next (a buffer is used again once no image holds it). Main thread; internal to the media module.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Image.h"
#include "graphics/PixelOps.h"

struct AVFrame;
struct SwsContext;

namespace media::detail {

class PictureConverter {
  public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // The frame as BGRA (opaque) at `width` x `height`; nothing when it cannot be converted. `serial`
    // names the frame (0: none): the planes scaled for a frame serve it again at the same size.
    gfx::ImagePtr convert(const AVFrame& frame, int width, int height, long serial = 0);
    // The same pixels written straight into `target` (at its size), with nothing in between to copy
    // from: false when it could not, and `target` is then as it was.
    bool convertInto(const AVFrame& frame, const gfx::PixelBuffer& target, long serial = 0);

  private:
    // The frame's planes at `width` x `height`: its own, or scaled into scaledPlanes_ (YUV 4:2:0) when
    // the size differs. False when they could not be scaled.
    bool planesAt(const AVFrame& frame, int width, int height, long serial, const std::uint8_t* planes[4],
                  int strides[4]);

    SwsContext* converter_ = nullptr;  // at the frame's own size
    SwsContext* scaler_ = nullptr;     // to another size, and the converter there
    SwsContext* scaledConverter_ = nullptr;
    SwsContext* directConverter_ = nullptr;  // straight into a drawing, whole groups of 16 pixels
    SwsContext* tailConverter_ = nullptr;    // and the last pixels of its rows
    std::vector<std::uint8_t> scaledPlanes_;
    struct {
        long serial = 0;
        int width = 0, height = 0;
    } scaledFor_;  // what scaledPlanes_ hold
    std::vector<std::uint8_t> tail_;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pixelPool_;
};

}  // namespace media::detail
