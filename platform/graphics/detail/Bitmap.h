#pragma once
// Internal to the graphics module: the cairo side of images. Included only by .cpp files of
// platform/graphics.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "graphics/Image.h"
#include "graphics/Path.h"

namespace gfx {

namespace detail {
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
}  // namespace detail

// An ARGB32 cairo image surface that is no longer drawn into.
struct Image::Bitmap {
    cairo_surface_t* surface = nullptr;  // owned
    int width = 0;
    int height = 0;

    explicit Bitmap(cairo_surface_t* adopted);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    const std::uint8_t* data() const;
    std::size_t stride() const;

    // The pixels scaled to `width` x `height` with cairo's good filter. Shrinking by more than half
    // costs a convolution, so a list drawing the same thumbnail every frame pays it once: the copies
    // of the last few sizes are kept with the pixels (which never change). Empty when cairo fails.
    std::shared_ptr<cairo_surface_t> scaledCopy(int width, int height) const;

  private:
    static constexpr std::size_t kScaledCopies = 2;
    struct ScaledCopy {
        int width = 0;
        int height = 0;
        std::shared_ptr<cairo_surface_t> surface;
    };
    mutable std::mutex scaledLock_;
    mutable std::vector<ScaledCopy> scaled_;  // the most recently drawn last
};

namespace detail {

// A cleared ARGB32 surface (left as it comes when not `cleared`: every pixel is about to be
// written); empty when the size is not positive, too large, or cairo fails.
SurfacePtr createSurface(int width, int height, bool cleared = true);
ImagePtr makeImage(SurfacePtr surface, double scale);

// Decoders answer nothing for damaged data or images above Image::kMaxDecodedPixels.
SurfacePtr decodePNG(const std::uint8_t* data, std::size_t size);
SurfacePtr decodeJPEG(const std::uint8_t* data, std::size_t size);
std::optional<fnd::Bytes> encodePNG(cairo_surface_t* surface);
std::optional<fnd::Bytes> encodeJPEG(cairo_surface_t* surface, int quality);

// Pixel packing between straight RGBA and cairo's premultiplied native-endian ARGB words.
std::uint32_t packPremultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
RGBA8 unpackPremultiplied(std::uint32_t argb);

// Adds the path's subpaths to cr's current path.
void appendPath(cairo_t* cr, const Path& path);

}  // namespace detail
}  // namespace gfx
