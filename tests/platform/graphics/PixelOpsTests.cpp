#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graphics/PixelOps.h"

namespace gfx {
namespace {

struct Pixels {
    Pixels(int w, int h, std::size_t padding = 0)
        : width(w), height(h), stride(static_cast<std::size_t>(w) * 4 + padding), bytes(stride * h, 0) {}
    PixelBuffer buffer() { return PixelBuffer{bytes.data(), width, height, stride}; }
    std::uint8_t* at(int x, int y) { return &bytes[y * stride + x * 4]; }
    int width, height;
    std::size_t stride;
    std::vector<std::uint8_t> bytes;
};

TEST(PixelOpsTest, KernelSizesForRadiusAndScale) {
    struct Case {
        double radius, scale;
        int size;
    };
    const Case cases[] = {
        {10, 2, 39},  // floor(38.0994) = 38, made odd
        {3, 2, 11},  {15, 2, 57}, {5, 1, 9}, {0, 2, 1}, {0.1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boxKernelSize(c.radius, c.scale), c.size) << c.radius << " @" << c.scale;
}

TEST(PixelOpsTest, BlurOfOneWhitePixelSpreadsSymmetrically) {
    Pixels p(21, 21, 12);  // padded rows: bytes per row is honoured
    std::fill_n(p.at(10, 10), 4, 255);
    ASSERT_TRUE(boxBlur(p.buffer(), 3, 3));
    const int c = 10;
    std::uint64_t total = 0;
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            const std::uint8_t* v = p.at(x, y);
            EXPECT_EQ(v[0], v[3]);  // every channel alike
            // Mirror images across both axes and the diagonal agree.
            EXPECT_EQ(v[0], p.at(2 * c - x, y)[0]) << x << "," << y;
            EXPECT_EQ(v[0], p.at(x, 2 * c - y)[0]) << x << "," << y;
            EXPECT_EQ(v[0], p.at(y, x)[0]) << x << "," << y;
            total += v[0];
        }
    }
    // Three passes of 3 reach 3 pixels out and no further; the middle is the brightest.
    EXPECT_GT(p.at(c + 3, c)[0], 0);
    EXPECT_EQ(p.at(c + 4, c)[0], 0);
    EXPECT_GT(p.at(c, c)[0], p.at(c + 1, c)[0]);
    EXPECT_GT(p.at(c + 1, c)[0], p.at(c + 2, c)[0]);
    EXPECT_NEAR(static_cast<double>(total), 255.0, 30.0);  // roughly the energy of the one pixel
}

TEST(PixelOpsTest, EdgesExtendAndFlatAreasStayFlat) {
    Pixels src(5, 4), dst(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* v = src.at(x, y);
            v[0] = 10;
            v[1] = 20;
            v[2] = 30;
            v[3] = 255;
        }
    // A kernel larger than the picture: everything beyond the edge repeats the edge.
    ASSERT_TRUE(boxConvolve(src.buffer(), dst.buffer(), 9, 7));
    EXPECT_EQ(dst.bytes[0], 10);
    EXPECT_EQ(dst.at(4, 3)[2], 30);
    EXPECT_EQ(dst.at(2, 1)[3], 255);

    // A step: the box mean with the edge pixel counted as often as the kernel reaches past it.
    Pixels step(4, 1), out(4, 1);
    step.at(3, 0)[0] = 255;
    ASSERT_TRUE(boxConvolve(step.buffer(), out.buffer(), 3, 1));
    EXPECT_EQ(out.at(2, 0)[0], 85);   // (0 + 0 + 255) / 3
    EXPECT_EQ(out.at(3, 0)[0], 170);  // (0 + 255 + 255) / 3
    EXPECT_EQ(out.at(1, 0)[0], 0);
}

// Every output pixel is the rounded mean of its whole box, the picture's edges repeated outwards:
// checked against the sum taken pixel by pixel, for kernels smaller and larger than the picture.
TEST(PixelOpsTest, ConvolutionIsTheExactBoxMeanEverywhere) {
    struct Case {
        int width, height, kernelWidth, kernelHeight;
    };
    const Case cases[] = {{13, 11, 3, 5}, {13, 11, 1, 9}, {7, 6, 15, 3}, {9, 4, 5, 21},
                          {1, 8, 3, 3},   {6, 1, 3, 7},   {5, 6, 61, 41}};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (const Case& c : cases) {
        Pixels src(c.width, c.height, 8), dst(c.width, c.height, 4);
        for (auto& byte : src.bytes) byte = next();
        ASSERT_TRUE(boxConvolve(src.buffer(), dst.buffer(), c.kernelWidth, c.kernelHeight));
        const long area = long(c.kernelWidth) * c.kernelHeight;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    long sum = 0;
                    for (int dy = -c.kernelHeight / 2; dy <= c.kernelHeight / 2; ++dy)
                        for (int dx = -c.kernelWidth / 2; dx <= c.kernelWidth / 2; ++dx)
                            sum += src.at(std::clamp(x + dx, 0, c.width - 1),
                                          std::clamp(y + dy, 0, c.height - 1))[channel];
                    ASSERT_EQ(dst.at(x, y)[channel], (sum + area / 2) / area)
                        << c.width << "x" << c.height << " kernel " << c.kernelWidth << "x" << c.kernelHeight
                        << " at " << x << "," << y << " channel " << channel;
                }
    }
}

// Each pixel of the smaller picture is the rounded mean of its block; the blocks the right and bottom
// edges cut count only the pixels they hold.
TEST(PixelOpsTest, DownsamplingTakesTheMeanOfEachBlock) {
    Pixels src(5, 3, 8), dst(2, 1, 4);
    std::uint32_t seed = 7;
    auto next = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (auto& byte : src.bytes) byte = next();
    ASSERT_TRUE(downsample(src.buffer(), dst.buffer(), 3));
    for (int channel = 0; channel < 4; ++channel) {
        int left = 0, right = 0;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) left += src.at(x, y)[channel];
            for (int x = 3; x < 5; ++x) right += src.at(x, y)[channel];
        }
        EXPECT_EQ(dst.at(0, 0)[channel], (left + 4) / 9) << channel;
        EXPECT_EQ(dst.at(1, 0)[channel], (right + 3) / 6) << channel;
    }
    Pixels same(5, 3);
    ASSERT_TRUE(downsample(src.buffer(), same.buffer(), 1));
    EXPECT_EQ(same.at(4, 2)[1], src.at(4, 2)[1]);
    Pixels wrong(1, 1);
    EXPECT_FALSE(downsample(src.buffer(), wrong.buffer(), 3));  // must be 2 x 1
    EXPECT_FALSE(downsample(src.buffer(), dst.buffer(), 0));
}

TEST(PixelOpsTest, BadArgumentsAreRefused) {
    Pixels a(4, 4), b(4, 4), small(3, 4);
    EXPECT_FALSE(boxConvolve(a.buffer(), b.buffer(), 2, 3));  // even kernel
    EXPECT_FALSE(boxConvolve(a.buffer(), b.buffer(), 0, 3));
    EXPECT_FALSE(boxConvolve(a.buffer(), small.buffer(), 3, 3));
    EXPECT_FALSE(boxConvolve(a.buffer(), a.buffer(), 3, 3));  // needs two buffers
    EXPECT_FALSE(boxBlur(PixelBuffer{}, 3));
}

TEST(PixelOpsTest, SaturationMatrix) {
    // Factor 0.75 with the Rec. 709 weights, in the blue, green, red, alpha order of the pixels.
    const std::int16_t matrix[16] = {197, 5, 5, 0, 46, 238, 46, 0, 14, 14, 206, 0, 0, 0, 0, 256};
    Pixels p(2, 1);
    std::uint8_t* a = p.at(0, 0);
    a[0] = 200, a[1] = 100, a[2] = 50, a[3] = 255;
    std::uint8_t* b = p.at(1, 0);
    b[0] = 255, b[1] = 255, b[2] = 255, b[3] = 255;
    ASSERT_TRUE(matrixMultiply(p.buffer(), p.buffer(), matrix, 256));
    // blue = (200·197 + 100·46 + 50·14) / 256 = 174.6 → 174 (truncated)
    EXPECT_EQ(a[0], 174);
    EXPECT_EQ(a[1], (200 * 5 + 100 * 238 + 50 * 14) / 256);
    EXPECT_EQ(a[2], (200 * 5 + 100 * 46 + 50 * 206) / 256);
    EXPECT_EQ(a[3], 255);
    EXPECT_EQ(b[0], 255);  // grey stays grey (sums are clamped)
    EXPECT_EQ(b[2], 255);
}

}  // namespace
}  // namespace gfx
