#include "media/detail/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

namespace media::detail {

namespace {

// The converter's fast path writes a row in whole groups of this many pixels, past the width it was
// given when that is not a multiple of them.
constexpr int kGroup = 16;

}  // namespace

PictureConverter::~PictureConverter() {
    for (SwsContext* context : {converter_, scaler_, scaledConverter_, directConverter_, tailConverter_})
        sws_freeContext(context);
}

bool PictureConverter::planesAt(const AVFrame& frame, int w, int h, long serial,
                                const std::uint8_t* planes[4], int strides[4]) {
    if (w == frame.width && h == frame.height) {
        std::copy_n(frame.data, 4, planes);
        std::copy_n(frame.linesize, 4, strides);
        return true;
    }
    // Scaled, in two steps that each take the library's fast path: the planes scaled as they are (YUV
    // 4:2:0, a third of the bytes of the picture), then converted at the new size. Scaling while
    // converting to BGRA is twice as slow.
    const int chromaW = (w + 1) / 2, chromaH = (h + 1) / 2;
    int scaledStrides[4] = {(w + 63) & ~63, (chromaW + 63) & ~63, (chromaW + 63) & ~63, 0};
    const std::size_t luma = std::size_t(scaledStrides[0]) * std::size_t(h);
    const std::size_t chroma = std::size_t(scaledStrides[1]) * std::size_t(chromaH);
    // Room past the end for the library's vector reads.
    scaledPlanes_.resize(luma + 2 * chroma + 64);
    std::uint8_t* scaledPlanes[4] = {scaledPlanes_.data(), scaledPlanes_.data() + luma,
                                     scaledPlanes_.data() + luma + chroma, nullptr};
    // A frame drawn again at the same size (straight into a drawing, then as a picture) is not scaled
    // again.
    if (serial == 0 || scaledFor_.serial != serial || scaledFor_.width != w || scaledFor_.height != h) {
        scaledFor_ = {};
        scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, AVPixelFormat(frame.format), w, h,
                                       AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) return false;
        sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, scaledPlanes, scaledStrides);
        scaledFor_ = {serial, w, h};
    }
    std::copy_n(scaledPlanes, 4, planes);
    std::copy_n(scaledStrides, 4, strides);
    return true;
}

gfx::ImagePtr PictureConverter::convert(const AVFrame& frame, int width, int height, long serial) {
    const int w = width, h = height;
    const bool scaled = w != frame.width || h != frame.height;
    // The converter's fast path leaves the last pixels of a row of some widths unwritten: scaled, the
    // rows are converted to a multiple of 16 pixels (the planes' strides hold them) and the image
    // takes the first `w`.
    const int converted = scaled ? (w + 15) & ~15 : w;
    const std::uint8_t* planes[4] = {};
    int planeStrides[4] = {};
    SwsContext* converter = nullptr;
    if (planesAt(frame, w, h, serial, planes, planeStrides)) {
        if (scaled)
            converter = scaledConverter_ =
                sws_getCachedContext(scaledConverter_, converted, h, AV_PIX_FMT_YUV420P, converted, h,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        else
            converter = converter_ =
                sws_getCachedContext(converter_, w, h, AVPixelFormat(frame.format), w, h, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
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

bool PictureConverter::convertInto(const AVFrame& frame, const gfx::PixelBuffer& target, long serial) {
    const int w = target.width, h = target.height;
    if (!target.valid() || target.bytesPerRow > std::size_t(INT_MAX)) return false;
    const bool scaled = w != frame.width || h != frame.height;
    // Only where the library takes its fast path (YUV 4:2:0 to an even number of rows), whose rows are
    // known to be written a group at a time: at its own size, a width that is not a whole number of
    // groups (which the fast path writes past) goes the picture's way.
    if (h % 2 != 0 || (!scaled && (frame.format != AV_PIX_FMT_YUV420P || w % kGroup != 0))) return false;
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    if (!planesAt(frame, w, h, serial, planes, strides)) return false;
    // Whole groups straight into the target's rows; the last pixels of a row (scaled only) converted
    // as one more group from the planes' padding (their strides hold it), and copied.
    const int whole = w / kGroup * kGroup, rest = w - whole;
    if (whole > 0) {
        directConverter_ = sws_getCachedContext(directConverter_, whole, h, AV_PIX_FMT_YUV420P, whole, h,
                                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!directConverter_) return false;
    }
    if (rest > 0) {
        tailConverter_ = sws_getCachedContext(tailConverter_, kGroup, h, AV_PIX_FMT_YUV420P, kGroup, h,
                                              AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!tailConverter_) return false;
        const std::uint8_t* tailPlanes[4] = {planes[0] + whole, planes[1] + whole / 2, planes[2] + whole / 2,
                                             nullptr};
        tail_.resize(std::size_t(kGroup) * 4 * std::size_t(h) + 64);
        std::uint8_t* dst[4] = {tail_.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {kGroup * 4, 0, 0, 0};
        sws_scale(tailConverter_, tailPlanes, strides, 0, h, dst, dstStride);
        for (int y = 0; y < h; ++y)
            std::memcpy(target.row(y) + std::size_t(whole) * 4, tail_.data() + std::size_t(y) * kGroup * 4,
                        std::size_t(rest) * 4);
    }
    if (whole > 0) {
        std::uint8_t* dst[4] = {target.data, nullptr, nullptr, nullptr};
        int dstStride[4] = {int(target.bytesPerRow), 0, 0, 0};
        sws_scale(directConverter_, planes, strides, 0, h, dst, dstStride);
    }
    return true;
}

}  // namespace media::detail
