/*
 * Fetches pictures from the running back end over HTTPS and judges them by their bytes rather than
 * by what the reply headers claim. Small parsers take the size from the PNG or JPEG headers, and
 * cairo decodes whole PNGs so that the rows holding title text can be found. The tests pass reply
 * bodies to these helpers, which answer with an empty optional when the bytes do not fit; one test
 * also starts a second server to compare its drawing with the first.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "BackendTestSupport.h"

namespace vantor::backend::testing {
namespace {

using Dimensions = std::pair<int, int>;

// Width and height from a PNG's header chunk.
std::optional<Dimensions> pngSize(const std::string& body) {
    // The signature takes 8 bytes and the chunk length 4, so the chunk name is at 12, the width at
    // 16 and the height at 20. The size check comes first, so the reads up to byte 23 stay inside
    // the body.
    if (body.size() < 24 || body.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || body.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    // PNG numbers are big-endian. Each char goes through uint8_t because a signed char of 0x80 or
    // more would spread its sign bit: the bytes 00 00 02 80 give 2 * 256 + 128 = 640.
    auto be32 = [&](size_t at) {
        return int((uint8_t(body[at]) << 24) | (uint8_t(body[at + 1]) << 16) | (uint8_t(body[at + 2]) << 8) |
                   uint8_t(body[at + 3]));
    };
    return Dimensions{be32(16), be32(20)};
}

// Width and height from a JPEG's start-of-frame segment.
std::optional<Dimensions> jpegSize(const std::string& body) {
    if (body.size() < 4 || uint8_t(body[0]) != 0xFF || uint8_t(body[1]) != 0xD8) return std::nullopt;
    size_t at = 2;
    // The farthest byte read in a pass is at + 8, so this bound keeps a truncated file from being
    // read past its end.
    while (at + 9 < body.size()) {
        if (uint8_t(body[at]) != 0xFF) return std::nullopt;
        const uint8_t marker = uint8_t(body[at + 1]);
        // The length counts its own two bytes but not the two of the marker, hence the step of 2 +
        // length: a segment at 2 with length 16 puts the next one at 20.
        const size_t length = (uint8_t(body[at + 2]) << 8) | uint8_t(body[at + 3]);
        // These markers are the baseline, extended and progressive frames. After the marker, the
        // length and one precision byte comes the height, then the width, so the pair is filled
        // from the later bytes first.
        if (marker >= 0xC0 && marker <= 0xC2)
            return Dimensions{(uint8_t(body[at + 7]) << 8) | uint8_t(body[at + 8]),
                              (uint8_t(body[at + 5]) << 8) | uint8_t(body[at + 6])};
        at += 2 + length;
    }
    return std::nullopt;
}

// Where the white title text lies in a PNG, by the fraction of the height: the first and the last row
// that hold a near-white pixel (the pictures' gradients never come near white). None without text.
std::optional<std::pair<double, double>> titleRows(const std::string& body) {
    // Cairo takes a plain function pointer, so the lambda cannot capture; the body and the read
    // position reach it through the closure pointer.
    struct Reader {
        const std::string& body;
        size_t at = 0;
    } reader{body};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // The position never passes the end, so the unsigned difference cannot wrap. A short
            // read counts as an error, as cairo expects the full length.
            if (r->body.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
            r->body.copy(reinterpret_cast<char*>(data), length, r->at);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    std::optional<std::pair<double, double>> rows;
    // Cairo reports a failed decode through the surface's status, not a null pointer, and that
    // surface must still be destroyed below.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < height; ++y) {
            // Rows are stepped in bytes by the stride, which may be wider than the pixels, and
            // only then read as 32-bit words.
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x) {
                const uint32_t p = row[x];
                if (((p >> 16) & 0xff) > 240 && ((p >> 8) & 0xff) > 240 && (p & 0xff) > 240) {
                    const double at = double(y) / height;
                    // The first hit sets both ends and later ones move only the last. In a picture
                    // 360 rows high, hits from row 288 to row 324 give 0.8 and 0.9.
                    rows = rows ? std::pair{rows->first, at} : std::pair{at, at};
                    break;
                }
            }
        }
    }
    cairo_surface_destroy(surface);
    return rows;
}

// Without the extension, which the tests append to choose the encoding.
constexpr const char* kPoster = "/images/movie-cartographers-daughter/VTLM-MOVIE-POSTER-640-360";
constexpr const char* kTall = "/images/movie-cartographers-daughter/LUMENO-POSTER-LARGE";

TEST_F(BackendTest, CatalogueImagesComeAtTheirDeclaredSizesAsJpegAndPng) {
    auto c = client();
    struct Case {
        std::string path;
        const char* type;
        Dimensions size;
    };
    for (const Case& k : {Case{std::string(kPoster) + ".jpg", "image/jpeg", {640, 360}},
                          Case{std::string(kPoster) + ".png", "image/png", {640, 360}},
                          Case{std::string(kTall) + ".jpg", "image/jpeg", {800, 1200}}}) {
        SCOPED_TRACE(k.path);
        auto res = c->Get(k.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), k.type);
        // The declared type picks the parser, so a JPEG sent as image/png yields no size and
        // fails.
        auto size = std::string(k.type) == "image/png" ? pngSize(res->body) : jpegSize(res->body);
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, k.size);
    }
}

TEST_F(BackendTest, PicturesCarryTheirTitleWhereTheClientLaysNoTextOfItsOwn) {
    // A movie poster fills a full-image row, cropped to the row's shape, under the row's own title:
    // it has none. A thumbnail's title sits in its foot band, a wide banner's in its top band.
    auto c = client();
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> within;  // the title's rows lie in this part
    };
    // For a picture 252 rows high, 0.78 falls at 196.56, so the title may start at row 197 but not
    // at 196.
    for (const Case& k :
         {Case{"VTLM-MOVIE-POSTER-640-360", std::nullopt}, Case{"VTLM-MOVIE-POSTER-720-405", std::nullopt},
          Case{"VTLM-THUMB-448-252", std::pair{0.78, 1.0}}, Case{"LUMENO-POSTER", std::pair{0.78, 1.0}},
          Case{"LUMENO-BANNER", std::pair{0.0, 0.22}}}) {
        SCOPED_TRACE(k.name);
        auto res = c->Get(std::string("/images/movie-cartographers-daughter/") + k.name + ".png");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        // Bytes that do not decode also give no title rows, so a reply that is no PNG must fail
        // here before it can pass for a picture without text.
        ASSERT_TRUE(pngSize(res->body));
        const auto rows = titleRows(res->body);
        ASSERT_EQ(rows.has_value(), k.within.has_value());
        if (!rows) continue;
        EXPECT_GE(rows->first, k.within->first);
        EXPECT_LE(rows->second, k.within->second);
    }
}

TEST_F(BackendTest, ImagesAreDrawnOnceKeptInTheStateFolderAndTheSameEveryTime) {
    auto c = client();
    const std::string path = std::string(kPoster) + ".png";
    auto first = c->Get(path);
    ASSERT_TRUE(first && first->status == 200);
    const auto file =
        stateDir / "state" / "images" / "movie-cartographers-daughter" / "VTLM-MOVIE-POSTER-640-360.png";
    ASSERT_TRUE(std::filesystem::exists(file));

    // A new server over a fresh state folder draws the same bytes.
    Server other;
    // A folder of its own keeps the second server from finding the first one's stored picture. It
    // has its own CA file too, which the client below must be given.
    const auto otherState = stateDir / "other";
    std::string error;
    ASSERT_TRUE(other.start(0, otherState, Server::defaultCatalogueDir(), &error)) << error;
    httplib::SSLClient otherClient("127.0.0.1", other.port());
    otherClient.set_ca_cert_path(other.caFile().string());
    otherClient.enable_server_certificate_verification(true);
    auto again = otherClient.Get(path);
    other.stop();
    ASSERT_TRUE(again && again->status == 200);
    EXPECT_EQ(again->body, first->body);
}

TEST_F(BackendTest, ImagesTheCatalogueDoesNotNameAre404) {
    auto c = client();
    // One case each for an unknown profile, an unknown title and an unknown extension; in the
    // last, %2F decodes to a slash, so the path would climb out of the images folder.
    for (const char* path : {"/images/movie-cartographers-daughter/NOT-A-PROFILE.jpg",
                             "/images/no-such-title/VTLM-MOVIE-POSTER-640-360.jpg",
                             "/images/movie-cartographers-daughter/VTLM-MOVIE-POSTER-640-360.gif",
                             "/images/..%2F..%2Fstate/ca.jpg"}) {
        SCOPED_TRACE(path);
        auto res = c->Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

TEST_F(BackendTest, ImageFaultsAreSwitchedByControlRequests) {
    auto c = client();
    const std::string path = std::string(kPoster) + ".jpg";
    EXPECT_EQ(c->Post("/_control/fault?mode=image-404")->status, 200);
    EXPECT_EQ(server.imageFault(), ImageFault::NotFound);
    EXPECT_EQ(c->Get(path)->status, 404);

    EXPECT_EQ(c->Post("/_control/fault?mode=image-not-image")->status, 200);
    auto garbage = c->Get(path);
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->status, 200);
    EXPECT_EQ(garbage->get_header_value("Content-Type"), "image/jpeg");
    // The status and type still promise a JPEG; only the body gives the fault away, as the parser
    // finds no frame in it.
    EXPECT_FALSE(jpegSize(garbage->body));

    EXPECT_EQ(c->Post("/_control/fault?mode=none")->status, 200);
    EXPECT_EQ(server.imageFault(), ImageFault::None);
    EXPECT_EQ(c->Get(path)->status, 200);
}

}  // namespace
}  // namespace vantor::backend::testing
