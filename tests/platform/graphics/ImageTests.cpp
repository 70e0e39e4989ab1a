/*
 * Checks that images survive encoding and decoding, that damaged data is refused, and that lookup
 * by name and derived images behave. Inputs are drawn through a DrawingContext, given as raw
 * pixels, or encoded with libjpeg and libpng directly, so the decoder is also tried on data that
 * the image code did not write. Lossless paths are mostly compared exactly, JPEG colours within a
 * tolerance. The named image tests change process-wide settings, the resource directories and the
 * default display scale, which their fixture saves and puts back.
 */
#include <gtest/gtest.h>

#include <cstdio>  // before jpeglib.h
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "graphics/DrawingContext.h"
#include "graphics/Image.h"

namespace gfx {
namespace {

// A JPEG made with libjpeg directly: the left half `left`, the right half `right` (RGB), or a grey
// ramp when `gray` is set.
fnd::Bytes makeJpeg(int width, int height, RGBA8 left, RGBA8 right, bool gray = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler must be in place before jpeg_create_compress, which already reports
    // through it. The standard handler ends the process on a fatal error, so no call below returns
    // a failure to check.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself and grow it as
    // needed. It then belongs to this function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    // The component count and colour space have to be set before jpeg_set_defaults, which derives
    // the file's own colour space from them.
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * info.input_components);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            if (gray) {
                // The ramp runs from 0 at the left to 255 at the right edge; in a row of 64, pixel
                // 32 gets 32 * 255 / 63 = 129. The divisor means a grey picture must be at least 2
                // pixels wide.
                row[x] = static_cast<unsigned char>(x * 255 / (width - 1));
            } else {
                const RGBA8& c = x < width / 2 ? left : right;
                row[x * 3] = c.r;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.b;
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer pointer and size are final only after jpeg_finish_compress, so the copy waits
    // until then. Destroying the compressor does not release the buffer, hence the separate free.
    fnd::Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// The tolerance is inclusive and applies to alpha as well. EXPECT_NEAR works in doubles, so
// differences between the byte channels cannot wrap round.
void expectNear(RGBA8 actual, RGBA8 expected, int tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// An image whose every pixel differs: x, y, their mix, and an alpha that varies over the picture.
ImagePtr makeTestPattern(int width, int height) {
    // Straight, not premultiplied, RGBA bytes. At 6 x 5 they all fit without wrapping: red and
    // green reach 200, blue falls to 130 and alpha to 255 - 9 * 12 = 147. A much larger pattern
    // would wrap in the casts and could repeat pixels.
    std::vector<std::uint8_t> straight;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            straight.insert(straight.end(),
                            {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50),
                             static_cast<std::uint8_t>(200 - x * 10 - y * 5),
                             static_cast<std::uint8_t>(255 - (x + y) * 12)});
    // Through PNG bytes written by hand would be longer; draw the pattern pixel by pixel instead.
    auto ctx = DrawingContext::beginImage({double(width), double(height)}, false, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &straight[(y * width + x) * 4];
            ctx->setFillColor(Color::fromRGB255(p[0], p[1], p[2], p[3] / 255.0));
            // Copy stores the source colour with its alpha instead of blending it with what is
            // already there.
            ctx->setBlendMode(BlendMode::Copy);
            // At scale 1 a unit rect on whole coordinates covers exactly one pixel, so no edge is
            // smoothed into a neighbour.
            ctx->fillRect(Rect(x, y, 1, 1));
        }
    }
    return ctx->makeImage();
}

// PNG holds straight colour while the picture holds premultiplied colour, so a translucent pixel
// is divided by its alpha on the way out and multiplied again on the way in. The exact comparison
// demands that both roundings land on the starting value.
TEST(ImageCodecTest, PngRoundTripKeepsEveryPixel) {
    ImagePtr original = makeTestPattern(6, 5);
    ASSERT_TRUE(original);
    std::optional<fnd::Bytes> png = original->pngData();
    ASSERT_TRUE(png);
    // The PNG signature carries the letters PNG from its second byte on.
    EXPECT_EQ((*png)[1], 'P');
    ImagePtr decoded = Image::fromData(*png, 2.0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 6);
    EXPECT_EQ(decoded->pixelHeight(), 5);
    EXPECT_EQ(decoded->scale(), 2.0);
    // The size is in points, pixels divided by the scale given to fromData: 6 / 2 = 3 and 5 / 2 =
    // 2.5.
    EXPECT_EQ(decoded->size(), (Size{3, 2.5}));
    EXPECT_TRUE(decoded->hasAlpha());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(decoded->pixel(x, y), original->pixel(x, y)) << x << "," << y;
    // Premultiplied storage is exact for opaque pixels.
    ImagePtr opaque = Image::withColor(Color::fromRGB255(66, 146, 188), {2, 2}, 1);
    ImagePtr back = Image::fromData(*opaque->pngData());
    EXPECT_EQ(back->pixel(1, 1), (RGBA8{66, 146, 188, 255}));
    EXPECT_FALSE(back->hasAlpha());
}

// Our own PNGs are read straight into the picture, where a row whose pixels are all opaque (a poster's)
// skips the premultiplying: rows opaque, translucent at one pixel only (first, middle or last), and
// fully transparent, each come back word for word.
TEST(ImageCodecTest, OpaqueAndTranslucentRowsOfOnePngComeBackWordForWord) {
    constexpr int kWidth = 37;  // more than a vector's worth of pixels, and not a multiple of it
    const int translucentAt[] = {-1, 0, kWidth / 2, kWidth - 1, -2};  // -1: none, -2: every pixel
    // One row for each entry of the table, so adding a case makes the picture taller by itself.
    const int height = static_cast<int>(std::size(translucentAt));
    std::vector<std::uint32_t> words;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Each channel stays within a byte (green up to 160, blue down to 147), so the shifts
            // below cannot spill into the next channel. Halving keeps colours at 127 or less,
            // under the alpha of 128, as premultiplied pixels require.
            const std::uint32_t r = x * 7 % 256, g = y * 40, b = 255 - x * 3;
            // An entry of -1 matches no x, which leaves that row fully opaque.
            const bool translucent = translucentAt[y] == -2 || translucentAt[y] == x;
            // Premultiplied by an alpha of 128 when translucent.
            words.push_back(translucent ? 0x80000000u | (r / 2 << 16) | (g / 2 << 8) | b / 2
                                        : 0xFF000000u | (r << 16) | (g << 8) | b);
        }
    }
    ImagePtr original =
        Image::fromPixels(reinterpret_cast<const std::uint8_t*>(words.data()), kWidth, height, kWidth * 4);
    ASSERT_TRUE(original);
    std::optional<fnd::Bytes> png = original->pngData();
    ASSERT_TRUE(png);
    ImagePtr decoded = Image::fromData(*png);
    ASSERT_TRUE(decoded);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(decoded->pixel(x, y), original->pixel(x, y)) << x << "," << y;
}

// PNGs as other programs write them: colour with and without alpha (read straight into the picture),
// grey with and without alpha (through the general reader); each decodes to the same pixels.
TEST(ImageCodecTest, PngsOfEveryChannelLayoutDecodeToTheirPixels) {
    // The two flags mirror the format and decide which samples are written per pixel: four for
    // RGBA, three for RGB, two for grey with alpha, one for grey.
    struct Case {
        const char* name;
        png_uint_32 format;
        bool alpha;
        bool grey;
    };
    const Case cases[] = {{"RGBA", PNG_FORMAT_RGBA, true, false},
                          {"RGB", PNG_FORMAT_RGB, false, false},
                          {"grey and alpha", PNG_FORMAT_GA, true, true},
                          {"grey", PNG_FORMAT_GRAY, false, true}};
    constexpr int kWidth = 7, kHeight = 5;
    // Gives both the samples to encode and the pixels to expect back. Grey repeats red in all
    // three channels, as the decoder should. Alpha falls to 55 at (6, 4), where one stored step is
    // worth 255 / 55, about 4.6; rounding to the nearest step is off by at most 2.3, so a whole
    // result differs by no more than 2, the tolerance used below.
    auto expected = [](int x, int y, const Case& c) {
        const auto v = [](int n) { return static_cast<std::uint8_t>(n); };
        RGBA8 p{v(x * 30), v(y * 45), v(250 - x * 20 - y * 7), c.alpha ? v(255 - (x + y) * 20) : v(255)};
        if (c.grey) p.g = p.b = p.r;
        return p;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // libpng's simplified interface expects the structure zeroed and its version set before
        // use.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = c.format;
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const RGBA8 p = expected(x, y, c);
                if (c.grey) {
                    samples.push_back(p.r);
                } else {
                    samples.insert(samples.end(), {p.r, p.g, p.b});
                }
                if (c.alpha) samples.push_back(p.a);
            }
        }
        png_alloc_size_t size = 0;
        // With a null buffer libpng only works out the size needed; the second call then writes
        // into a buffer of that size. The row stride of 0 means tightly packed rows, which is how
        // the samples were collected.
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr));
        fnd::Bytes png(size);
        ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, samples.data(), 0, nullptr));
        ImagePtr decoded = Image::fromData(png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), kWidth);
        EXPECT_EQ(decoded->pixelHeight(), kHeight);
        EXPECT_EQ(decoded->hasAlpha(), c.alpha);
        // Premultiplied storage rounds the colour of a translucent pixel.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                expectNear(decoded->pixel(x, y), expected(x, y, c), c.alpha ? 2 : 0);
    }
}

// A CMYK JPEG as Adobe software writes it: every channel inverted (255 = no ink).
fnd::Bytes makeAdobeCmykJpeg(int width, int height, const std::uint8_t inverted[4]) {
    // The four bytes are in the order cyan, magenta, yellow, black. libjpeg stores CMYK samples as
    // given and does no inverting itself, so the caller must pass them already inverted.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);  // writes the Adobe marker for CMYK
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
    // Every row is the same, so it is filled once and written again for each scanline.
    for (int x = 0; x < width; ++x) std::copy(inverted, inverted + 4, &row[x * 4]);
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    fnd::Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

TEST(ImageCodecTest, JpegDecodeOfRgbAndGreyFiles) {
    const RGBA8 red{220, 30, 40, 255}, blue{20, 60, 210, 255};
    ImagePtr image = Image::fromData(makeJpeg(32, 16, red, blue));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 32);
    EXPECT_EQ(image->pixelHeight(), 16);
    EXPECT_EQ(image->scale(), 1.0);
    EXPECT_FALSE(image->hasAlpha());
    // The samples lie well away from the colour change at x = 16, because compression can smear
    // colours near an edge.
    expectNear(image->pixel(3, 8), red, 8);
    expectNear(image->pixel(28, 8), blue, 8);

    // The two colours are not read for a grey picture, so they can stay empty.
    ImagePtr gray = Image::fromData(makeJpeg(64, 4, {}, {}, true));
    ASSERT_TRUE(gray);
    expectNear(gray->pixel(0, 2), {0, 0, 0, 255}, 6);
    expectNear(gray->pixel(63, 2), {255, 255, 255, 255}, 6);
    RGBA8 middle = gray->pixel(32, 2);
    // The value may be slightly off after compression, but red and green must match exactly
    // because both come from the one grey channel.
    EXPECT_EQ(middle.r, middle.g);
    EXPECT_NEAR(middle.r, 32 * 255 / 63, 6);

    const std::uint8_t red_in_cmyk[4] = {255, 0, 0, 255};  // no cyan, full magenta and yellow, no black
    ImagePtr cmyk = Image::fromData(makeAdobeCmykJpeg(8, 8, red_in_cmyk));
    ASSERT_TRUE(cmyk);
    expectNear(cmyk->pixel(4, 4), {255, 0, 0, 255}, 4);

    // Our own encoder's output decodes too.
    std::optional<fnd::Bytes> again = image->jpegData(0.9);
    ASSERT_TRUE(again);
    ImagePtr reread = Image::fromData(*again);
    ASSERT_TRUE(reread);
    // The pixels have now been through two lossy encodings, so the tolerance is wider than the 8
    // allowed after one.
    expectNear(reread->pixel(3, 8), red, 12);
}

// Bit-by-bit CRC-32 as PNG chunks use it. 0 - (crc & 1) is all ones when the low bit is set and
// zero otherwise, so the polynomial is mixed in without a branch. Slow, but the input here is 17
// bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

TEST(ImageCodecTest, DamagedOrHugeDataGivesNothing) {
    fnd::Bytes png = *Image::withColor(Color::red(), {4, 4}, 1)->pngData();
    fnd::Bytes jpeg = makeJpeg(16, 16, {255, 0, 0, 255}, {0, 0, 255, 255});

    fnd::Bytes truncatedPng(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    // Twenty bytes hold just the start marker (2) and the JFIF segment (18), so the data ends
    // before the picture's dimensions.
    fnd::Bytes truncatedJpegHeader(jpeg.begin(), jpeg.begin() + 20);
    // Begins with the bytes of a real JPEG, so looking at the start alone is not enough to reject
    // it.
    fnd::Bytes garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
    fnd::Bytes text = {'<', 'h', 't', 'm', 'l', '>'};
    for (const fnd::Bytes* bad : {&truncatedPng, &truncatedJpegHeader, &garbage, &text}) {
        EXPECT_EQ(Image::fromData(*bad), nullptr);
    }
    // An empty view has a null data pointer as well as zero length.
    EXPECT_EQ(Image::fromData(std::string_view()), nullptr);

    // A header announcing 60000 x 60000 pixels is refused before anything is allocated.
    fnd::Bytes huge = png;
    // PNG stores integers with the high byte first: 60000 is written as 00 00 EA 60.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // The width follows the 8-byte signature, the chunk length and the chunk type, 4 bytes each,
    // hence offset 16.
    put32(16, 60000);  // IHDR width
    put32(20, 60000);  // IHDR height
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12. Without
    // a new one the header could be refused for a bad checksum and the size limit would go
    // untested.
    put32(29, crc32(&huge[12], 17));
    EXPECT_EQ(Image::fromData(huge), nullptr);
}

// Gives each test an empty resource directory of its own. SetUp records the global directories and
// display scale before a test changes them, and TearDown restores both and then deletes the
// directory with its files.
class NamedImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/gfx-images-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        previous_ = Image::resourceDirectories();
        Image::setResourceDirectories({dir_});
        previousScale_ = defaultDisplayScale();
    }
    void TearDown() override {
        Image::setResourceDirectories(previous_);
        setDefaultDisplayScale(previousScale_);
        std::filesystem::remove_all(dir_);
    }
    // The size is in points, so 24 x 24 at scale 2 writes 48 x 48 pixels. It must not be empty,
    // since withColor gives null for an empty size. The stream is a temporary that closes at the
    // end of its statement, so the file is complete when this returns.
    void write(const std::string& file, const Color& color, Size size, double scale) {
        fnd::Bytes png = *Image::withColor(color, size, scale)->pngData();
        std::ofstream(dir_ + "/" + file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    std::string dir_;
    std::vector<std::string> previous_;
    double previousScale_ = 2;
};

TEST_F(NamedImageTest, PrefersTheDisplayScaleAndKnowsItsName) {
    // The two files differ in colour, so the pixel read back tells which one was loaded.
    write("btn_play.png", Color::red(), {24, 24}, 1);
    write("btn_play@2x.png", Color::blue(), {24, 24}, 2);
    setDefaultDisplayScale(2);
    ImagePtr image = Image::named("btn_play");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "btn_play");
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Size{24, 24}));
    EXPECT_EQ(image->pixel(0, 0), (RGBA8{0, 0, 255, 255}));
    // Compares pointers: the second lookup must return the same object, not an equal copy.
    EXPECT_EQ(Image::named("btn_play"), image);  // cached

    // After the display scale changes, the same name has to lead to the other file; the image
    // cached for scale 2 must not be returned.
    setDefaultDisplayScale(1);
    ImagePtr single = Image::named("btn_play");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->scale(), 1);
    EXPECT_EQ(single->pixel(0, 0), (RGBA8{255, 0, 0, 255}));
}

TEST_F(NamedImageTest, MissingOrUnsafeNamesGiveNothing) {
    write("logo_geo_iphone@3x.png", Color::white(), {10, 10}, 3);
    EXPECT_EQ(Image::named("img_logo_vantor_family_large"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    EXPECT_EQ(Image::named("../gfx-images/logo_geo_iphone@3x"), nullptr);
    ImagePtr other = Image::named("logo_geo_iphone");  // another scale is better than none
    ASSERT_TRUE(other);
    // The scale is that of the file found, not of the display.
    EXPECT_EQ(other->scale(), 3);
}

TEST(ImageTest, RenderingModeResizingAndTint) {
    ImagePtr base = Image::withColor(Color::white(), {4, 4}, 2);
    // A changed rendering mode comes back as a new image that shares the bitmap; the base stays as
    // it was.
    ImagePtr tpl = base->withRenderingMode(ImageRenderingMode::AlwaysTemplate);
    EXPECT_TRUE(tpl->isTemplate());
    EXPECT_FALSE(base->isTemplate());
    EXPECT_EQ(tpl->bitmap(), base->bitmap());  // same pixels

    ImagePtr stretchy = base->resizable(EdgeInsets{1, 1, 1, 1}, ImageResizingMode::Stretch);
    EXPECT_TRUE(stretchy->isResizable());
    EXPECT_EQ(stretchy->capInsets(), (EdgeInsets{1, 1, 1, 1}));
    EXPECT_EQ(stretchy->resizingMode(), ImageResizingMode::Stretch);

    ImagePtr tinted = tpl->tinted(Color::fromRGB255(66, 146, 188));
    EXPECT_EQ(tinted->pixel(3, 3), (RGBA8{66, 146, 188, 255}));
    // The colour is now part of the pixels, so the result is no longer a template that would be
    // coloured again when drawn.
    EXPECT_EQ(tinted->renderingMode(), ImageRenderingMode::AlwaysOriginal);

    EXPECT_EQ(Image::withColor(Color::red(), {0, 10}), nullptr);
    // The description gives points: the picture is 8 x 8 pixels, shown as 4x4 at scale 2.
    EXPECT_EQ(base->description(), "<Image 4x4 @2x>");
    EXPECT_NE(stretchy->description().find("resizable"), std::string::npos);
}

TEST(ImageTest, FromPixelsCopiesRows) {
    // Two rows of one premultiplied pixel each, with padding between the rows.
    std::uint32_t pixels[4] = {0xFF0000FF, 0xDEADBEEF, 0x80400000, 0xDEADBEEF};
    // The stride of 8 bytes covers one 4-byte pixel and one padding word. If it were ignored, the
    // second row would start at the padding, and the check of pixel (0, 1) would fail.
    ImagePtr image = Image::fromPixels(reinterpret_cast<const std::uint8_t*>(pixels), 1, 2, 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 0), (RGBA8{0, 0, 255, 255}));
    // Reading a pixel undoes the premultiplying: the stored red 0x40 is 64 under an alpha of 128,
    // and 64 * 255 / 128 = 127.5 rounds to 128.
    EXPECT_EQ(image->pixel(0, 1), (RGBA8{128, 0, 0, 128}));
    EXPECT_EQ(image->pixel(5, 5), RGBA8{});  // outside
}

}  // namespace
}  // namespace gfx
