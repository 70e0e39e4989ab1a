#pragma once
// A decoded frame made an image of the graphics layer, at its own size or scaled to another, for the
// engine's current picture. It keeps its converters and a few pixel buffers from one frame to the
// next (a buffer is used again once no image holds it). Main thread; internal to the media module.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Image.h"

struct AVFrame;
struct SwsContext;

namespace media::detail {

class PictureConverter {
  public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // The frame as BGRA (opaque) at `width` x `height`; nothing when it cannot be converted.
    gfx::ImagePtr convert(const AVFrame& frame, int width, int height);

  private:
    SwsContext* converter_ = nullptr;  // at the frame's own size
    SwsContext* scaler_ = nullptr;     // to another size, and the converter there
    SwsContext* scaledConverter_ = nullptr;
    std::vector<std::uint8_t> scaledPlanes_;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pixelPool_;
};

}  // namespace media::detail
