// PNG (libpng's simplified interface to read, its full one to write) and JPEG (libjpeg) to and from cairo
// ARGB32 surfaces.

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which needs FILE and size_t
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "graphics/detail/Bitmap.h"

namespace gfx::detail {

std::uint32_t packPremultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto mul = [a](std::uint8_t c) -> std::uint32_t { return (c * a + 127) / 255; };
    return (std::uint32_t(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

RGBA8 unpackPremultiplied(std::uint32_t argb) {
    std::uint32_t a = argb >> 24;
    if (a == 0) return {};
    auto un = [a](std::uint32_t c) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return {un((argb >> 16) & 0xFF), un((argb >> 8) & 0xFF), un(argb & 0xFF), static_cast<std::uint8_t>(a)};
}

namespace {

bool acceptableSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= 32767 && height <= 32767 &&
           width * height <= Image::kMaxDecodedPixels;
}

// Straight RGBA rows of a surface, for the encoders (not cleared first: every byte is written).
std::unique_ptr<std::uint8_t[]> straightRGBA(cairo_surface_t* surface, int& width, int& height) {
    cairo_surface_flush(surface);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto out = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            RGBA8 p = unpackPremultiplied(row[x]);
            std::uint8_t* q = &out[(static_cast<std::size_t>(y) * width + x) * 4];
            q[0] = p.r;
            q[1] = p.g;
            q[2] = p.b;
            q[3] = p.a;
        }
    }
    return out;
}

}  // namespace

// ---- PNG ----

namespace {

struct PNGSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Damaged input gives no picture, said by the caller; nothing on stderr.
[[noreturn]] void quietPNGError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quietPNGWarning(png_structp, png_const_charp) {}

void readPNG(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    if (count > source->size - source->at) png_error(png, "truncated");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

std::uint32_t loadWord(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The common case, straight into the surface: 8-bit RGB or RGBA rows, not interlaced, without a colour
// space of their own (what this program writes, and most pictures served). The zlib stream's Adler
// checksum is not computed: every chunk's CRC is checked, which covers the same bytes, and the sum
// was a fifth of a picture's decoding. Empty when the file is not of that kind (or not a PNG at all):
// the general decoder takes it.
SurfacePtr decodePlainPNG(const std::uint8_t* data, std::size_t size) {
    // Everything that must survive a longjmp lives here, on the heap, created before setjmp.
    struct State {
        PNGSource source;
        SurfacePtr surface;
        std::vector<std::uint8_t> row;
    };
    auto state = std::make_unique<State>(State{{data, size}, {}, {}});
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPNGError, quietPNGWarning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    if (!info) png_error(png, "no memory");
    png_set_read_fn(png, &state->source, readPNG);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    const bool plain =
        png_get_bit_depth(png, info) == 8 &&
        (type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_RGB) &&
        png_get_interlace_type(png, info) == PNG_INTERLACE_NONE &&
        !png_get_valid(png, info, PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_iCCP | PNG_INFO_tRNS) &&
        acceptableSize(width, height);
    // Not cleared first: every pixel is written below.
    if (plain) state->surface = createSurface(static_cast<int>(width), static_cast<int>(height), false);
    if (!state->surface) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    const std::size_t channels = type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    state->row.resize(static_cast<std::size_t>(width) * channels);
    unsigned char* out = cairo_image_surface_get_data(state->surface.get());
    const int stride = cairo_image_surface_get_stride(state->surface.get());
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, state->row.data(), nullptr);
        auto* line = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
        const std::uint8_t* in = state->row.data();
        if (channels == 4) {
            // Posters are opaque: such a row needs no multiplying. Whole words, so that the loops stay
            // short and vectorise (a size_t index: a 32-bit x * 4 may wrap, which keeps the compiler
            // from it): R, G, B, A read as a little-endian word are 0xAABBGGRR.
            std::uint32_t all = 0;
            if constexpr (std::endian::native == std::endian::little) {
                all = 0xFFFFFFFFu;
                for (std::size_t x = 0; x < width; ++x) all &= loadWord(in + x * 4);
            }
            if (all >> 24 == 0xFF) {
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint32_t w = loadWord(in + x * 4);
                    line[x] = (w & 0xFF00FF00u) | (w & 0xFFu) << 16 | (w >> 16 & 0xFFu);
                }
            } else {
                for (png_uint_32 x = 0; x < width; ++x, in += 4)
                    line[x] = packPremultiplied(in[0], in[1], in[2], in[3]);
            }
        } else {
            for (png_uint_32 x = 0; x < width; ++x, in += 3)
                line[x] = 0xFF000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    cairo_surface_mark_dirty(state->surface.get());
    return std::move(state->surface);
}

}  // namespace

SurfacePtr decodePNG(const std::uint8_t* data, std::size_t size) {
    if (SurfacePtr plain = decodePlainPNG(data, size)) return plain;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return {};
    if (!acceptableSize(image.width, image.height)) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    // Not cleared first: the decoder writes every byte.
    auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    png_image_free(&image);
    SurfacePtr surface = createSurface(width, height);
    if (!surface) return {};
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
        const std::uint8_t* in = &pixels[static_cast<std::size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x)
            row[x] = packPremultiplied(in[x * 4], in[x * 4 + 1], in[x * 4 + 2], in[x * 4 + 3]);
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

namespace {

void appendPNG(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<fnd::Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void flushPNG(png_structp) {}

}  // namespace

std::optional<fnd::Bytes> encodePNG(cairo_surface_t* surface) {
    int width = 0, height = 0;
    std::unique_ptr<std::uint8_t[]> pixels = straightRGBA(surface, width, height);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPNGError, quietPNGWarning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp: nothing with a destructor is created between it and a longjmp.
    fnd::Bytes out;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    if (!info) png_error(png, "no memory");
    png_set_write_fn(png, &out, appendPNG, flushPNG);
    // Rows left unfiltered: the files are a quarter to a third larger than with the row filters tried
    // in turn, and read back in about a third of the time (undoing the filters, the Paeth one above
    // all, took most of a picture's decoding). The image cache writes a picture once and reads it at
    // every start.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = &pixels[static_cast<std::size_t>(y) * width * 4];
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG ----

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

// Everything that must survive a longjmp lives here, on the heap, created before setjmp.
struct JpegDecodeState {
    jpeg_decompress_struct info;
    JpegError error;
    std::vector<std::uint8_t> row;
    SurfacePtr surface;
};

struct JpegEncodeState {
    jpeg_compress_struct info;
    JpegError error;
    std::vector<std::uint8_t> row;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

}  // namespace

SurfacePtr decodeJPEG(const std::uint8_t* data, std::size_t size) {
    auto state = std::make_unique<JpegDecodeState>();
    JpegDecodeState* s = state.get();
    s->info.err = jpeg_std_error(&s->error.manager);
    s->error.manager.error_exit = jpegErrorExit;
    s->error.manager.output_message = jpegQuiet;
    jpeg_create_decompress(&s->info);
    if (setjmp(s->error.jump)) {
        jpeg_destroy_decompress(&s->info);
        return {};
    }
    jpeg_mem_src(&s->info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&s->info);
        return {};
    }
    if (!acceptableSize(s->info.image_width, s->info.image_height)) {
        jpeg_destroy_decompress(&s->info);
        return {};
    }
    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&s->info);
    const int width = static_cast<int>(s->info.output_width),
              height = static_cast<int>(s->info.output_height);
    const int components = s->info.output_components;
    s->surface = createSurface(width, height);
    if (!s->surface || (components != 3 && components != 4)) {
        jpeg_destroy_decompress(&s->info);
        return {};
    }
    s->row.resize(static_cast<std::size_t>(width) * components);
    unsigned char* out = cairo_image_surface_get_data(s->surface.get());
    const int stride = cairo_image_surface_get_stride(s->surface.get());
    while (s->info.output_scanline < s->info.output_height) {
        const int y = static_cast<int>(s->info.output_scanline);
        JSAMPROW rowPointer = s->row.data();
        if (jpeg_read_scanlines(&s->info, &rowPointer, 1) != 1) break;
        auto* target = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &s->row[static_cast<std::size_t>(x) * components];
            if (cmyk) {
                // Adobe files store CMYK inverted (amounts of white); others store ink amounts.
                const bool inverted = s->info.saw_Adobe_marker;
                auto white = [inverted](std::uint8_t v) {
                    return inverted ? v : static_cast<std::uint8_t>(255 - v);
                };
                auto ch = [k = white(p[3]), &white](std::uint8_t c) {
                    return static_cast<std::uint8_t>((white(c) * k + 127) / 255);
                };
                target[x] = packPremultiplied(ch(p[0]), ch(p[1]), ch(p[2]), 255);
            } else {
                target[x] = packPremultiplied(p[0], p[1], p[2], 255);
            }
        }
    }
    jpeg_finish_decompress(&s->info);
    jpeg_destroy_decompress(&s->info);
    cairo_surface_mark_dirty(s->surface.get());
    return std::move(s->surface);
}

std::optional<fnd::Bytes> encodeJPEG(cairo_surface_t* surface, int quality) {
    int width = 0, height = 0;
    std::unique_ptr<std::uint8_t[]> pixels = straightRGBA(surface, width, height);
    auto state = std::make_unique<JpegEncodeState>();
    JpegEncodeState* s = state.get();
    s->info.err = jpeg_std_error(&s->error.manager);
    s->error.manager.error_exit = jpegErrorExit;
    s->error.manager.output_message = jpegQuiet;
    jpeg_create_compress(&s->info);
    if (setjmp(s->error.jump)) {
        jpeg_destroy_compress(&s->info);
        std::free(s->buffer);
        return std::nullopt;
    }
    jpeg_mem_dest(&s->info, &s->buffer, &s->size);
    s->info.image_width = static_cast<JDIMENSION>(width);
    s->info.image_height = static_cast<JDIMENSION>(height);
    s->info.input_components = 3;
    s->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, quality, TRUE);
    jpeg_start_compress(&s->info, TRUE);
    s->row.resize(static_cast<std::size_t>(width) * 3);
    while (s->info.next_scanline < s->info.image_height) {
        const std::size_t y = s->info.next_scanline;
        for (int x = 0; x < width; ++x) {
            // JPEG has no alpha: composite over white, as a photo viewer would show it.
            const std::uint8_t* p = &pixels[(y * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                s->row[static_cast<std::size_t>(x) * 3 + c] =
                    static_cast<std::uint8_t>((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
        }
        JSAMPROW rowPointer = s->row.data();
        jpeg_write_scanlines(&s->info, &rowPointer, 1);
    }
    jpeg_finish_compress(&s->info);
    fnd::Bytes out(s->buffer, s->buffer + s->size);
    jpeg_destroy_compress(&s->info);
    std::free(s->buffer);
    return out;
}

}  // namespace gfx::detail
