// Catalogue images: every image URL the sample catalogue names ("${BASE}/images/<guid>/<name>.jpg"),
// in the width and height its feed declares, as JPEG, or as PNG under the same name ending in ".png".
// Each is drawn once (a diagonal gradient in colours taken from the guid, a band and the title: at the
// foot, or at the top of a wide banner; none on a movie poster, which the client titles itself), kept
// in the state folder and served from there afterwards, so replies are the same across runs.

#include <cairo.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// jpeglib needs size_t and FILE declared first.
#include <jpeglib.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "FileIO.h"
#include "ServerImpl.h"
#include "Streams.h"

// GCC defines __SANITIZE_ADDRESS__; clang only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(VANTOR_ADDRESS_SANITIZER)
// The titles are drawn through cairo's font face, which fills fontconfig's caches; fontconfig keeps
// offsets rather than pointers in them, so the leak checker reports them as lost. Weak: the client's
// text layer says the same in programs that hold both.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace vantor::backend {

namespace {

struct DeclaredImage {
    int width = 0;
    int height = 0;
    std::string title;
};

constexpr int kMaxSide = 4096;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The first `<space>name="<1 to 5 digits>"` in the tag, or -1.
int dimension(std::string_view tag, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    for (size_t at = tag.find(key); at != std::string_view::npos; at = tag.find(key, at + 1)) {
        if (at == 0 || !isSpace(tag[at - 1])) continue;
        size_t digits = at + key.size(), end = digits;
        while (end < tag.size() && end - digits < 6 && tag[end] >= '0' && tag[end] <= '9') ++end;
        if (end == digits || end - digits > 5 || end >= tag.size() || tag[end] != '"') continue;
        return std::stoi(std::string(tag.substr(digits, end - digits)));
    }
    return -1;
}

// "<guid>/<name>" (no extension) → what the feeds declare for it: every start tag (a name of letters
// and colons, then white space) with a `url="${BASE}/images/<key>.jpg"` and a width and height. A plain
// scan: the regular expression it replaces took a sixth of a test's time in the instrumented builds.
std::map<std::string, DeclaredImage> declaredImages(const Catalogue& catalogue) {
    std::map<std::string, DeclaredImage> images;
    static constexpr std::string_view kPrefix = "url=\"${BASE}/images/";
    static constexpr std::string_view kSuffix = ".jpg\"";
    auto scan = [&](std::string_view xml, const std::string& title) {
        for (size_t open = xml.find('<'); open != std::string_view::npos; open = xml.find('<', open + 1)) {
            size_t name = open + 1;
            while (name < xml.size() &&
                   (std::isalpha(static_cast<unsigned char>(xml[name])) || xml[name] == ':'))
                ++name;
            if (name == open + 1 || name >= xml.size() || !isSpace(xml[name])) continue;
            const size_t close = xml.find('>', name);
            if (close == std::string_view::npos) break;
            const std::string_view tag = xml.substr(open, close - open + 1);
            // The last url in the tag whose value ends in ".jpg" without a quote before it.
            std::string_view key;
            for (size_t at = tag.find(kPrefix); at != std::string_view::npos;
                 at = tag.find(kPrefix, at + 1)) {
                const size_t value = at + kPrefix.size();
                const size_t quote = tag.find('"', value);
                if (quote == std::string_view::npos || quote - value <= 4) continue;
                if (tag.substr(quote - 4, kSuffix.size()) == kSuffix)
                    key = tag.substr(value, quote - 4 - value);
            }
            if (key.empty()) continue;
            DeclaredImage image{dimension(tag, "width"), dimension(tag, "height"), title};
            if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide)
                continue;
            images.emplace(std::string(key), std::move(image));
            open = close;
        }
    };
    for (const auto& item : catalogue.items()) scan(item->xml, item->title);
    for (const auto& [guid, folder] : catalogue.folders()) scan(folder.channelXml, guid);
    return images;
}

// A stable hash of the text (FNV-1a), for the colours.
uint32_t hashOf(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

void hueToRGB(double hue, double lightness, double rgb[3]) {
    // A simple hue wheel at fixed saturation.
    for (int i = 0; i < 3; ++i) {
        double t = std::fmod(hue + 1.0 - i / 3.0, 1.0);
        double v = std::fabs(t * 6.0 - 3.0) - 1.0;
        v = std::min(1.0, std::max(0.0, v));
        rgb[i] = lightness * (0.35 + 0.65 * v);
    }
}

cairo_surface_t* drawImage(const std::string& key, const DeclaredImage& image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    cairo_t* cr = cairo_create(surface);
    const uint32_t h = hashOf(key.substr(0, key.find('/')));
    double top[3], bottom[3];
    hueToRGB((h % 360) / 360.0, 0.9, top);
    hueToRGB(((h / 360) % 360) / 360.0, 0.35, bottom);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, image.width, image.height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top[0], top[1], top[2]);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom[0], bottom[1], bottom[2]);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);

    // Movie posters are shown under the client's own title (the full-image rows of the shelf pages,
    // cropped to the row's shape): a title of their own would be a second, cut-off one.
    if (key.find("/VTLM-MOVIE-POSTER") != std::string::npos) {
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        return surface;
    }

    const double band = image.height * 0.22;
    // Wide banners carry their title at the top: the client lays its own texts over their lower part.
    const bool banner = image.width >= 2.2 * image.height;
    const double bandTop = banner ? 0 : image.height - band;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_rectangle(cr, 0, bandTop, image.width, band);
    cairo_fill(cr);

    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    double size = band * 0.5;
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, image.title.c_str(), &extents);
    if (extents.width > image.width * 0.9 && extents.width > 0) {
        size *= image.width * 0.9 / extents.width;
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, image.title.c_str(), &extents);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, (image.width - extents.width) / 2 - extents.x_bearing,
                  bandTop + band / 2 - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, image.title.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string encodePNG(cairo_surface_t* surface) {
    std::string out;
    if (cairo_surface_write_to_png_stream(surface, &appendToString, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

std::string encodeJPEG(cairo_surface_t* surface) {
    return streams::encodeJPEGRGB24(
        cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
}

bool isSafeName(const std::string& text) {
    if (text.empty() || text.size() > 128) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace

std::string streams::encodeJPEGRGB24(const unsigned char* data, int width, int height, int stride) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        // Cairo's RGB24 pixels are native-endian words 0x00RRGGBB.
        const auto* pixels = reinterpret_cast<const uint32_t*>(data + info.next_scanline * stride);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = static_cast<unsigned char>(pixels[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(pixels[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(pixels[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}

void Server::Impl::registerImageRoutes() {
    auto images = std::make_shared<std::map<std::string, DeclaredImage>>(declaredImages(*catalogue));
    auto drawing = std::make_shared<std::mutex>();

    plain("GET", R"(/images/([^/]+)/([^/]+)\.(jpg|png))",
          [this, images, drawing](const httplib::Request& req, httplib::Response& res) {
              ImageFault fault;
              {
                  std::lock_guard lock(mutex);
                  fault = imageFault;
              }
              if (fault == ImageFault::NotAnImage) {
                  res.status = 200;
                  res.set_content("<html><body>this is not an image</body></html>", "image/jpeg");
                  return;
              }
              const std::string guid = req.matches[1];
              const std::string name = req.matches[2];
              const bool png = req.matches[3] == "png";
              auto found = images->end();
              if (fault == ImageFault::None && isValidGuid(guid) && isSafeName(name))
                  found = images->find(guid + "/" + name);
              if (found == images->end()) {
                  res.status = 404;
                  replyError(res, 404, codes::kNotFound, "The image could not be found.",
                             "no such image: " + req.path);
                  return;
              }

              // Names were checked above and exist in the catalogue, so the path stays in the folder.
              const auto file = stateDir / "images" / guid / (name + (png ? ".png" : ".jpg"));
              std::optional<std::string> body;
              {
                  std::lock_guard lock(*drawing);
                  body = fileio::read(file);
                  if (!body) {
                      cairo_surface_t* surface = drawImage(found->first, found->second);
                      std::string encoded = png ? encodePNG(surface) : encodeJPEG(surface);
                      cairo_surface_destroy(surface);
                      std::string error;
                      if (!encoded.empty() && fileio::ensurePrivateFolder(file.parent_path(), error))
                          fileio::writeAtomically(file, encoded, 0600, error);
                      if (!encoded.empty()) body = std::move(encoded);
                  }
              }
              if (!body) {
                  replyError(res, 500, codes::kBadRequest, "The image could not be made.", "encoding failed");
                  return;
              }
              res.status = 200;
              res.set_content(*body, png ? "image/png" : "image/jpeg");
          });
}

}  // namespace vantor::backend
