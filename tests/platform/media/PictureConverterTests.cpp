// A decoded frame written straight into a drawing's pixels: the same pixels as the picture converted at
// that size, and nothing written outside the target (the converter's fast path writes whole groups of
// pixels, past the width it is given).
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "media/detail/PictureConverter.h"

namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A YUV 4:2:0 frame whose every sample differs from its neighbours, so that a pixel taken from the
// wrong column or row shows.
FramePtr patternFrame(int width, int height) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    unsigned seed = 12345;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (width + 1) / 2 : width, h = plane ? (height + 1) / 2 : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245 + 12345;
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<std::uint8_t>((x * 7 + y * 3) + (seed >> 24) % 32);
            }
    }
    return frame;
}

constexpr std::uint8_t kUntouched = 0xA5;

TEST(PictureConverterTest, WrittenStraightIntoPixelsTheyAreThePicturesPixels) {
    auto frame = patternFrame(320, 180);
    ASSERT_TRUE(frame);
    struct Case {
        int width, height;
    };
    // At its own size; scaled up and down, to widths that are and are not whole groups of 16 pixels;
    // narrower than one group.
    for (const Case c : {Case{320, 180}, Case{334, 188}, Case{648, 364}, Case{160, 90}, Case{327, 184},
                         Case{17, 10}, Case{6, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        media::detail::PictureConverter converter;
        gfx::ImagePtr picture = converter.convert(*frame, c.width, c.height);
        ASSERT_TRUE(picture);
        // The target sits inside a larger buffer, away from its edges: what lies around it stays.
        constexpr int kMargin = 24;
        const int rowPixels = c.width + 2 * kMargin;
        std::vector<std::uint8_t> pixels(std::size_t(rowPixels) * 4 * std::size_t(c.height + 2 * kMargin),
                                         kUntouched);
        const std::size_t bytesPerRow = std::size_t(rowPixels) * 4;
        const gfx::PixelBuffer target{pixels.data() + kMargin * bytesPerRow + kMargin * 4, c.width, c.height,
                                      bytesPerRow};
        ASSERT_TRUE(converter.convertInto(*frame, target));
        for (int y = 0; y < c.height; ++y)
            ASSERT_EQ(std::memcmp(target.row(y), picture->pixelData() + y * picture->bytesPerRow(),
                                  std::size_t(c.width) * 4),
                      0)
                << "row " << y;
        for (int y = 0; y < c.height + 2 * kMargin; ++y)
            for (int x = 0; x < rowPixels; ++x) {
                if (y >= kMargin && y < kMargin + c.height && x >= kMargin && x < kMargin + c.width) continue;
                const std::uint8_t* p = pixels.data() + std::size_t(y) * bytesPerRow + std::size_t(x) * 4;
                ASSERT_TRUE(p[0] == kUntouched && p[1] == kUntouched && p[2] == kUntouched &&
                            p[3] == kUntouched)
                    << "written outside the target at " << x - kMargin << ", " << y - kMargin;
            }
    }
}

// A frame drawn straight and then again as a picture, at the same size, is scaled once: the frame's
// serial says it is the same frame; another serial is another frame.
TEST(PictureConverterTest, AFrameDrawnAgainIsNotScaledAgain) {
    auto first = patternFrame(320, 180), second = patternFrame(320, 180);
    ASSERT_TRUE(first && second);
    std::memset(second->data[0], 200, std::size_t(second->linesize[0]) * 180);
    media::detail::PictureConverter converter, reference;
    std::vector<std::uint8_t> pixels(334 * 4 * 188);
    ASSERT_TRUE(converter.convertInto(*first, {pixels.data(), 334, 188, 334 * 4}, 7));
    auto again = converter.convert(*second, 334, 188, 7);
    auto expected = reference.convert(*first, 334, 188);
    auto other = converter.convert(*second, 334, 188, 8);
    ASSERT_TRUE(again && expected && other);
    for (int y = 0; y < 188; ++y) {
        ASSERT_EQ(std::memcmp(again->pixelData() + y * again->bytesPerRow(),
                              expected->pixelData() + y * expected->bytesPerRow(), 334 * 4),
                  0)
            << "row " << y;
        ASSERT_EQ(std::memcmp(pixels.data() + y * 334 * 4,
                              expected->pixelData() + y * expected->bytesPerRow(), 334 * 4),
                  0)
            << "row " << y;
    }
    EXPECT_NE(other->pixel(100, 100), expected->pixel(100, 100));
}

// Where the library's fast path does not apply, nothing is written and the drawing takes the picture.
TEST(PictureConverterTest, AnOddNumberOfRowsIsLeftToThePicture) {
    auto frame = patternFrame(320, 180);
    ASSERT_TRUE(frame);
    media::detail::PictureConverter converter;
    std::vector<std::uint8_t> pixels(334 * 4 * 187, kUntouched);
    EXPECT_FALSE(converter.convertInto(*frame, {pixels.data(), 334, 187, 334 * 4}));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kUntouched), std::ssize(pixels));
}

}  // namespace
