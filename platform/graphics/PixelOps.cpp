#include "graphics/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace gfx {

int boxKernelSize(double radius, double scale) {
    constexpr double kSqrtTwoPi = 2.5066282746310002;
    double r = std::floor(radius * scale * 3.0 * kSqrtTwoPi / 4.0 + 0.5);
    if (!(r >= 1)) return 1;  // also NaN
    if (r > 1 << 20) r = 1 << 20;
    int size = static_cast<int>(r);
    return size % 2 == 0 ? size + 1 : size;
}

bool boxConvolve(const PixelBuffer& src, const PixelBuffer& dst, int kernelWidth, int kernelHeight) {
    if (!src.valid() || !dst.valid() || src.width != dst.width || src.height != dst.height) return false;
    if (kernelWidth <= 0 || kernelHeight <= 0 || kernelWidth % 2 == 0 || kernelHeight % 2 == 0) return false;
    if (src.data == dst.data) return false;
    const int w = src.width, h = src.height;
    const int hx = kernelWidth / 2, hy = kernelHeight / 2;
    auto clampX = [w](long x) { return static_cast<int>(std::clamp<long>(x, 0, w - 1)); };
    auto clampY = [h](long y) { return static_cast<int>(std::clamp<long>(y, 0, h - 1)); };

    // Horizontal sums of a row (not yet divided), then vertical running sums of those: one rounding
    // at the end, so the result is the exact mean of the whole box. The vertical sums move by the row
    // that enters and the row that leaves, whose horizontal sums are made again when needed rather than
    // kept for the whole picture (16 bytes a pixel: 50 MB for a tablet's screen, every page of it
    // faulted in on each pass).
    const std::size_t span = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint32_t> entering(span), leaving(span);
    auto horizontal = [&](int y, std::uint32_t* out) {
        const std::uint8_t* in = src.row(y);
        std::uint32_t sum[4] = {0, 0, 0, 0};
        for (long k = -hx; k <= hx; ++k) {
            const std::uint8_t* p = in + clampX(k) * 4;
            for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = sum[c];
            const long entering = long(x) + hx + 1, leaving = long(x) - hx;
            const std::uint8_t* add = in + (entering < w ? entering : w - 1) * 4;
            const std::uint8_t* sub = in + (leaving > 0 ? leaving : 0) * 4;
            for (int c = 0; c < 4; ++c) sum[c] = sum[c] + add[c] - sub[c];
        }
    };
    const std::uint64_t area = static_cast<std::uint64_t>(kernelWidth) * kernelHeight;
    std::vector<std::uint64_t> sums(span, 0);
    // The first box: rows above the top repeat the first row, rows below the bottom the last.
    for (long k = -hy; k <= hy;) {
        const int y = clampY(k);
        long repeats = 1;
        while (k + repeats <= hy && clampY(k + repeats) == y) ++repeats;
        horizontal(y, entering.data());
        for (std::size_t i = 0; i < span; ++i) sums[i] += std::uint64_t{entering[i]} * repeats;
        k += repeats;
    }
    // The mean, rounded: by a multiplication where the sums fit in 32 bits (exact for every 32-bit
    // dividend), the division costing most of a pass otherwise.
    const bool multiply = area > 1 && 256 * area < (std::uint64_t{1} << 32);
    const std::uint64_t reciprocal = multiply ? UINT64_MAX / area + 1 : 0;
    auto mean = [&](std::uint64_t sum) -> std::uint8_t {
        const std::uint64_t rounded = sum + area / 2;
        const std::uint64_t quotient =
            multiply
                ? static_cast<std::uint64_t>((static_cast<unsigned __int128>(reciprocal) * rounded) >> 64)
                : rounded / area;
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, quotient));
    };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = dst.row(y);
        for (std::size_t i = 0; i < span; ++i) out[i] = mean(sums[i]);
        if (y + 1 == h) break;
        const int add = clampY(long(y) + hy + 1), sub = clampY(long(y) - hy);
        if (add == sub) continue;  // both past the same edge: the box does not change
        horizontal(add, entering.data());
        horizontal(sub, leaving.data());
        for (std::size_t i = 0; i < span; ++i) sums[i] = sums[i] + entering[i] - leaving[i];
    }
    return true;
}

bool boxBlur(const PixelBuffer& buffer, int kernelSize, int passes) {
    if (!buffer.valid() || kernelSize <= 0 || kernelSize % 2 == 0 || passes < 0) return false;
    const std::size_t stride = static_cast<std::size_t>(buffer.width) * 4;
    // Written whole by the first pass before anything reads it.
    const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(stride * buffer.height);
    PixelBuffer other{scratch.get(), buffer.width, buffer.height, stride};
    // Alternate between the buffer and the scratch copy, as the passes of the effect do.
    const PixelBuffer* from = &buffer;
    const PixelBuffer* to = &other;
    for (int i = 0; i < passes; ++i) {
        boxConvolve(*from, *to, kernelSize, kernelSize);
        std::swap(from, to);
    }
    if (from != &buffer) {
        for (int y = 0; y < buffer.height; ++y) std::memcpy(buffer.row(y), other.row(y), stride);
    }
    return true;
}

bool downsample(const PixelBuffer& src, const PixelBuffer& dst, int factor) {
    if (!src.valid() || !dst.valid() || factor <= 0) return false;
    if (dst.width != (src.width + factor - 1) / factor || dst.height != (src.height + factor - 1) / factor)
        return false;
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(dst.width) * 4);
    for (int y = 0; y < dst.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = y * factor, rows = std::min(factor, src.height - top);
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* in = src.row(top + r);
            std::uint32_t* sum = sums.data();
            for (int x = 0; x < src.width; x += factor, sum += 4) {
                const int end = std::min(src.width, x + factor);
                for (const std::uint8_t* p = in + x * 4; p < in + end * 4; p += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
            }
        }
        std::uint8_t* out = dst.row(y);
        for (int x = 0; x < dst.width; ++x) {
            const std::uint32_t count =
                static_cast<std::uint32_t>(rows * std::min(factor, src.width - x * factor));
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = static_cast<std::uint8_t>((sums[x * 4 + c] + count / 2) / count);
        }
    }
    return true;
}

bool matrixMultiply(const PixelBuffer& src, const PixelBuffer& dst, const std::int16_t matrix[16],
                    std::int32_t divisor) {
    if (!src.valid() || !dst.valid() || src.width != dst.width || src.height != dst.height || divisor == 0)
        return false;
    for (int y = 0; y < src.height; ++y) {
        const std::uint8_t* in = src.row(y);
        std::uint8_t* out = dst.row(y);
        for (int x = 0; x < src.width; ++x) {
            const std::uint8_t* p = in + x * 4;
            std::int32_t value[4];
            for (int c = 0; c < 4; ++c) {
                std::int32_t sum = 0;
                for (int k = 0; k < 4; ++k) sum += static_cast<std::int32_t>(p[k]) * matrix[k * 4 + c];
                value[c] = std::clamp<std::int32_t>(sum / divisor, 0, 255);
            }
            std::uint8_t* q = out + x * 4;
            for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>(value[c]);
        }
    }
    return true;
}

}  // namespace gfx
