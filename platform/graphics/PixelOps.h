#pragma once
// Operations on raw 8-bit, four-channel pixels, in the layout of drawing contexts and images:
// premultiplied ARGB words in native byte order (bytes B, G, R, A on the little-endian machines
// we build for). Operations treat the four bytes of a pixel as channels 0–3 in memory order.
//
//   auto ctx = gfx::DrawingContext::beginImage(size, false, 2);
//   ctx->drawImage(*image, {0, 0, size.width, size.height});
//   gfx::boxBlur(ctx->pixelBuffer(), gfx::boxKernelSize(10, 2), 3);
//   auto blurred = ctx->makeImage();

#include <cstddef>
#include <cstdint>

namespace gfx {

struct PixelBuffer {
    std::uint8_t* data = nullptr;
    int width = 0;   // pixels
    int height = 0;  // pixels
    std::size_t bytesPerRow = 0;

    std::uint8_t* row(int y) const { return data + static_cast<std::size_t>(y) * bytesPerRow; }
    bool valid() const {
        return data && width > 0 && height > 0 && bytesPerRow >= static_cast<std::size_t>(width) * 4;
    }
};

// The odd box size whose three passes approximate a Gaussian of `radius` points at `scale` pixels per
// point: floor(radius × scale × 3 × √(2π) / 4 + 0.5), made odd (0 gives 1).
int boxKernelSize(double radius, double scale);

// One box convolution of src into dst (same size, distinct buffers): each channel becomes the rounded
// mean of the kernelWidth × kernelHeight box around the pixel, pixels past the edges repeating the
// edge. Kernel sizes must be odd and positive; answers false (and leaves dst alone) otherwise.
bool boxConvolve(const PixelBuffer& src, const PixelBuffer& dst, int kernelWidth, int kernelHeight);

// `passes` box convolutions of a square odd kernel, in place.
bool boxBlur(const PixelBuffer& buffer, int kernelSize, int passes = 3);

// Shrinks src by a whole factor into dst: each pixel of dst becomes the rounded mean of the factor ×
// factor block of src it stands for (fewer pixels for the blocks cut by src's right and bottom edges).
// dst must be ceil(src size / factor) pixels; answers false (and leaves dst alone) otherwise.
bool downsample(const PixelBuffer& src, const PixelBuffer& dst, int factor);

// Each output channel c = (Σ over input channels k of in[k] × matrix[k × 4 + c]) / divisor, truncated
// and clamped to 0–255. src and dst may be the same buffer.
bool matrixMultiply(const PixelBuffer& src, const PixelBuffer& dst, const std::int16_t matrix[16],
                    std::int32_t divisor);

}  // namespace gfx
