#include "media/detail/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace media::detail {

PictureConverter::~PictureConverter() {
    for (SwsContext* context : {converter_, scaler_, scaledConverter_}) sws_freeContext(context);
}

gfx::ImagePtr PictureConverter::convert(const AVFrame& frame, int width, int height) {
    const int w = width, h = height;
    const bool scaled = w != frame.width || h != frame.height;
    // The converter's fast path leaves the last pixels of a row of some widths unwritten: scaled, the
    // rows are converted to a multiple of 16 pixels (the planes' strides hold them) and the image
    // takes the first `w`.
    const int converted = scaled ? (w + 15) & ~15 : w;
    // At its own size the converter alone. Scaled, in two steps that each take the library's fast path:
    // the planes scaled as they are (YUV 4:2:0, a third of the bytes of the picture), then converted
    // at the new size. Scaling while converting to BGRA is twice as slow.
    const std::uint8_t* const* planes = frame.data;
    const int* planeStrides = frame.linesize;
    SwsContext* converter = nullptr;
    std::uint8_t* scaledPlanes[4] = {};
    int scaledStrides[4] = {};
    if (scaled) {
        const int chromaW = (w + 1) / 2, chromaH = (h + 1) / 2;
        scaledStrides[0] = (w + 63) & ~63;
        scaledStrides[1] = scaledStrides[2] = (chromaW + 63) & ~63;
        const std::size_t luma = std::size_t(scaledStrides[0]) * std::size_t(h);
        const std::size_t chroma = std::size_t(scaledStrides[1]) * std::size_t(chromaH);
        // Room past the end for the library's vector reads.
        scaledPlanes_.resize(luma + 2 * chroma + 64);
        scaledPlanes[0] = scaledPlanes_.data();
        scaledPlanes[1] = scaledPlanes[0] + luma;
        scaledPlanes[2] = scaledPlanes[1] + chroma;
        scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, AVPixelFormat(frame.format), w, h,
                                       AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        scaledConverter_ = sws_getCachedContext(scaledConverter_, converted, h, AV_PIX_FMT_YUV420P, converted,
                                                h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ && scaledConverter_) {
            sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, scaledPlanes, scaledStrides);
            planes = scaledPlanes;
            planeStrides = scaledStrides;
            converter = scaledConverter_;
        }
    } else {
        converter_ = sws_getCachedContext(converter_, w, h, AVPixelFormat(frame.format), w, h,
                                          AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        converter = converter_;
    }
    gfx::ImagePtr image;
    if (converter) {
        const std::size_t stride = std::size_t(converted) * 4;
        const std::size_t need = stride * std::size_t(h);
        // A pooled buffer that no image holds any longer, else a new one.
        std::shared_ptr<std::vector<std::uint8_t>> buffer;
        for (auto& b : pixelPool_)
            if (b.use_count() == 1 && b->size() == need) {
                buffer = b;
                break;
            }
        if (!buffer) {
            std::erase_if(pixelPool_, [&](const auto& b) { return b.use_count() == 1 && b->size() != need; });
            buffer = std::make_shared<std::vector<std::uint8_t>>(need);
            if (pixelPool_.size() < 4) pixelPool_.push_back(buffer);
        }
        std::uint8_t* dst[4] = {buffer->data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(stride), 0, 0, 0};
        sws_scale(converter, planes, planeStrides, 0, h, dst, dstStride);
        // Video is opaque: BGRA with alpha 255 is already premultiplied.
        image = gfx::Image::sharingPixels(buffer, buffer->data(), w, h, stride);
    }
    return image;
}

}  // namespace media::detail
