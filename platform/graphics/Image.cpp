/*
 * Loads, creates, recolours and encodes pictures held as cairo ARGB32 surfaces. Encoded data goes
 * through a decoder to a surface, which makeImage wraps in a shared Bitmap and then in an Image
 * carrying the scale; variants made by withRenderingMode and resizable copy the Image and share
 * its pixels. Image::named adds a search through resource directories and a cache, both guarded by
 * one lock. createSurface supplies the pixel memory and may take it from a pool, to which cairo
 * returns it when the last reference to the surface goes. Display scale, named-image state and
 * pool are shared by the whole process.
 */
#include "graphics/Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <sys/mman.h>
#include <unistd.h>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Sanitizers.h"
#include "graphics/detail/Bitmap.h"

#include "VantorBuildConfig.h"

namespace gfx {

namespace {

// Pixels per point; atomic because it is read and set without a lock.
std::atomic<double> gDisplayScale{2.0};

// The lock guards the other fields. The cache key includes the display scale, since the same name
// can resolve to a different file at another scale.
struct NamedImages {
    std::mutex lock;
    bool directoriesSet = false;
    std::vector<std::string> directories;
    std::map<std::pair<std::string, double>, ImagePtr> cache;
    std::set<std::string> reportedMissing;  // names already warned about
};

NamedImages& namedImages() {
    static NamedImages* images = new NamedImages();  // never destroyed: usable during exit
    return *images;
}

std::vector<std::string> defaultResourceDirectories() {
    std::vector<std::string> dirs = {fnd::Bundle::main().resourcePath() + "/images"};
    std::string source = std::string(VANTOR_SOURCE_DIR) + "/resources/images";
    // The source tree is a fallback, left out when it is the same directory as the bundle's, so
    // that no place is searched twice.
    if (source != dirs.front()) dirs.push_back(source);
    return dirs;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Tries to open the file, so one that exists but cannot be read counts as absent.
bool fileExists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

double scaleFromFileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::size_t dot = file.find_last_of('.');
    std::string stem = file.substr(0, dot);
    if (stem.size() > 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x') {
        char digit = stem[stem.size() - 2];
        if (digit >= '1' && digit <= '9') return digit - '0';
    }
    return 1.0;
}

}  // namespace

double defaultDisplayScale() {
    return gDisplayScale.load();
}

void setDefaultDisplayScale(double scale) {
    // Zero, negative, infinite and NaN values are ignored and the previous scale stays, because
    // sizes are divided by it.
    if (scale > 0 && std::isfinite(scale)) gDisplayScale.store(scale);
}

// ---- Bitmap ----

Image::Bitmap::Bitmap(cairo_surface_t* adopted)
    : surface(adopted),
      width(cairo_image_surface_get_width(adopted)),
      height(cairo_image_surface_get_height(adopted)) {
    // Finishes pending drawing so that data() can be read directly afterwards. The bitmap takes
    // over the caller's reference and must not be given a surface someone else will destroy.
    cairo_surface_flush(surface);
}

Image::Bitmap::~Bitmap() {
    // Runs before the members are destroyed, so the surface is released before any pixelOwner
    // whose memory it points into.
    cairo_surface_destroy(surface);
}

const std::uint8_t* Image::Bitmap::data() const {
    return cairo_image_surface_get_data(surface);
}

std::size_t Image::Bitmap::stride() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
}

// Keeps recently used sizes, least recently used first. The lock is held while drawing, so threads
// asking for the same new size wait and share one copy instead of each drawing it. The returned
// pointer keeps a copy alive even after it has left the list.
std::shared_ptr<cairo_surface_t> Image::Bitmap::scaledCopy(int w, int h) const {
    std::lock_guard<std::mutex> guard(scaledLock_);
    for (auto it = scaled_.begin(); it != scaled_.end(); ++it) {
        if (it->width == w && it->height == h) {
            // Moves the hit to the end and keeps the order of the others: a hit on A in [A, B, C]
            // gives [B, C, A], so B is now the next to be dropped.
            std::rotate(it, it + 1, scaled_.end());
            return scaled_.back().surface;
        }
    }
    detail::SurfacePtr made = detail::createSurface(w, h);
    if (!made) return {};
    cairo_t* cr = cairo_create(made.get());
    // The scale must be set before the source, because cairo fixes the pattern to the coordinates
    // in force at that moment. A 400-pixel-wide picture copied to 100 is drawn at 0.25.
    cairo_scale(cr, double(w) / width, double(h) / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the border pixels outwards. Without it the filter would blend the edges with the
    // transparency around the picture and leave a faint rim.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // The status has to be read before the context is destroyed; a failed drawing is neither
    // cached nor returned.
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn) return {};
    cairo_surface_flush(made.get());
    std::shared_ptr<cairo_surface_t> copy(made.release(), cairo_surface_destroy);
    if (scaled_.size() >= kScaledCopies) scaled_.erase(scaled_.begin());
    scaled_.push_back({w, h, copy});
    return copy;
}

namespace {

// Reused blocks would hide use-after-free from the address sanitizer. The thread sanitizer's shadow of
// a reused block keeps the accesses of its earlier surfaces, ordered only through cairo's reference
// counts, which it cannot see: every pixel a decoder writes then becomes a race report that it tries
// to build (and drops), for minutes per picture.
constexpr bool kReusePixelMemory = !fnd::kAddressSanitizer && !fnd::kThreadSanitizer;

// New pixel memory with its pages already in: a fresh block would otherwise take one fault per page
// as the decoder or the first drawing writes its rows, a hundred and more for a poster (a third of a
// start-up's page faults). Where the kernel lacks the call the pages fault as before.
void* freshBlock(std::size_t bytes) {
    void* block = std::malloc(bytes);
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // madvise needs a page-aligned start, so the range is narrowed to the whole pages inside the
    // block. With 4096-byte pages, 20000 bytes at address 4112 give 8192 to 20480, three pages.
    // The result of the call is ignored, since the block is usable either way.
    const std::uintptr_t first = (start + page - 1) / page * page, end = (start + bytes) / page * page;
    if (block && end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
    return block;
}

// Blocks of pixels of a screen's size, kept when their surface goes for the next one of the same
// size. Left to malloc, a 4 MB block is either mapped afresh or given back to the kernel with the top
// of the heap, depending on thresholds that move with what the process freed before: then each frame
// faults every page of its canvas and of the picture made from it in again, and drawing the same
// screen takes 3 ms in one run and 30 in the next.
class PixelMemory {
  public:
    static constexpr std::size_t kSmallest = 1 << 20;
    static constexpr std::size_t kLargest = 16 << 20;  // a full-HD window is 8 MB
    static constexpr std::size_t kKept = 4;
    // Both limits apply: four full-HD canvases of 8294400 bytes fit together, but only two blocks
    // of the largest size do.
    static constexpr std::size_t kKeptBytes = 32 << 20;

    static PixelMemory& shared() {
        static auto* memory = new PixelMemory;  // never destroyed: surfaces may outlive static data
        return *memory;
    }

    // Hands over a block of exactly the requested size, or a new one. A reused block still holds
    // its old pixels, so the caller must clear or overwrite it. The new block is made outside the
    // lock, so bringing in its pages does not hold up other threads. The result is null when
    // memory runs out.
    void* take(std::size_t bytes) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->bytes == bytes) {
                    void* block = it->block;
                    keptBytes_ -= bytes;
                    free_.erase(it);
                    return block;
                }
            }
        }
        return freshBlock(bytes);
    }

    // Takes ownership of the block and drops the oldest ones until both limits hold: a third 16 MB
    // block brings the total to 48 MB, so the first goes and 32 MB remain. Freeing waits until the
    // lock is released, to keep the locked part short.
    void give(void* block, std::size_t bytes) {
        std::vector<void*> dropped;
        {
            std::lock_guard<std::mutex> guard(lock_);
            free_.push_back({block, bytes});
            keptBytes_ += bytes;
            while (free_.size() > kKept || keptBytes_ > kKeptBytes) {
                dropped.push_back(free_.front().block);
                keptBytes_ -= free_.front().bytes;
                free_.erase(free_.begin());
            }
        }
        for (void* b : dropped) std::free(b);
    }

  private:
    struct Block {
        void* block;
        std::size_t bytes;
    };
    std::mutex lock_;
    std::vector<Block> free_;  // the most recently given last
    std::size_t keptBytes_ = 0;
};

// Travels with a surface as cairo user data, because cairo does not free memory that was supplied
// to it. The flag records whether the block goes back to the pool or to free.
struct PooledPixels {
    void* block;
    std::size_t bytes;
    bool pooled;
};
// Cairo identifies user data by the address of the key; its content does not matter.
const cairo_user_data_key_t kPooledPixelsKey{};

// Called by cairo once the surface is finished with, or directly by createSurface when attaching
// it failed. It must run exactly once per record, since it also deletes the record.
void returnPixels(void* data) {
    auto* pixels = static_cast<PooledPixels*>(data);
    if (pixels->pooled)
        PixelMemory::shared().give(pixels->block, pixels->bytes);
    else
        std::free(pixels->block);
    delete pixels;
}

// Pictures smaller than a screen's canvas are not pooled, and are not worth a call of their own
// below a few pages.
constexpr std::size_t kPrefaultedSmallest = 64 << 10;

}  // namespace

namespace detail {

SurfacePtr createSurface(int width, int height, bool cleared) {
    // Rejects empty and oversized pictures before any memory is requested. 32767 is the largest
    // side a cairo image surface can have.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        std::int64_t(width) * height > Image::kMaxDecodedPixels)
        return {};
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const bool pooled =
        kReusePixelMemory && stride > 0 && bytes >= PixelMemory::kSmallest && bytes <= PixelMemory::kLargest;
    // Chooses between three sources. A 1920x1080 surface takes 8294400 bytes and comes from the
    // pool when reuse is on. A 300x450 one takes 540000, too small for the pool: uncleared it gets
    // a block with its pages brought in, cleared it is left to cairo.
    if (!pooled && (cleared || stride <= 0 || bytes < kPrefaultedSmallest)) {
        SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
        return surface;  // cairo clears new image surfaces
    }
    // A decoder's picture is written whole: cairo's own surface would clear it first.
    void* block = pooled ? PixelMemory::shared().take(bytes) : freshBlock(bytes);
    if (!block) return {};
    // Needed for pooled blocks, which come back with the pixels of their previous surface. Without
    // clearing, the caller has to write each pixel itself.
    if (cleared) std::memset(block, 0, bytes);
    SurfacePtr surface(cairo_image_surface_create_for_data(static_cast<unsigned char*>(block),
                                                           CAIRO_FORMAT_ARGB32, width, height, stride));
    auto* pixels = new PooledPixels{block, bytes, pooled};
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface.get(), &kPooledPixelsKey, pixels, returnPixels) !=
            CAIRO_STATUS_SUCCESS) {
        // The surface goes first because it points into the block. Its user data was not attached
        // at this point, so cairo will not return the block and it is done here by hand.
        surface.reset();
        returnPixels(pixels);
        return {};
    }
    return surface;
}

// Passes a null surface on as a null image, so decoders and creators can report failure simply by
// returning nothing. On success the bitmap takes over the surface's reference.
ImagePtr makeImage(SurfacePtr surface, double scale) {
    if (!surface) return nullptr;
    auto bitmap = std::make_shared<const Image::Bitmap>(surface.release());
    return std::make_shared<Image>(std::move(bitmap), scale > 0 ? scale : 1.0);
}

}  // namespace detail

// ---- Image ----

Image::Image(std::shared_ptr<const Bitmap> bitmap, double scale)
    : bitmap_(std::move(bitmap)), scale_(scale) {}

// The leading bytes decide the decoder, so a JPEG stored under a .png name still loads. Data that
// is too short or matches neither signature gives null, as does a failed decode.
ImagePtr Image::fromData(std::string_view data, double scale) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    detail::SurfacePtr surface;
    if (data.size() >= 8 && std::equal(pngSignature, pngSignature + 8, bytes)) {
        surface = detail::decodePNG(bytes, data.size());
    } else if (data.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        surface = detail::decodeJPEG(bytes, data.size());
    }
    return detail::makeImage(std::move(surface), scale);
}

ImagePtr Image::fromData(const fnd::Bytes& data, double scale) {
    return fromData(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), scale);
}

ImagePtr Image::fromFile(const std::string& path) {
    std::optional<std::string> contents = readWholeFile(path);
    if (!contents) return nullptr;
    return fromData(*contents, scaleFromFileName(path));
}

void Image::setResourceDirectories(std::vector<std::string> directories) {
    NamedImages& images = namedImages();
    std::lock_guard<std::mutex> guard(images.lock);
    images.directoriesSet = true;
    images.directories = std::move(directories);
    // Cached pictures came from the previous directories and could otherwise hide files in the new
    // ones. Names already reported missing stay recorded and are not warned about again.
    images.cache.clear();
}

std::vector<std::string> Image::resourceDirectories() {
    NamedImages& images = namedImages();
    std::lock_guard<std::mutex> guard(images.lock);
    // The flag, not an empty list, selects the defaults, so a caller can deliberately set no
    // directories at all. The list is returned as a copy, usable after the lock is released.
    return images.directoriesSet ? images.directories : defaultResourceDirectories();
}

ImagePtr Image::named(const std::string& name) {
    // Names are file names inside the resources folder, never paths.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    const double displayScale = defaultDisplayScale();
    NamedImages& images = namedImages();
    {
        // The lock covers just the lookup, so reading and decoding do not block other names. Two
        // threads may therefore load the same new name at once, and the one that stores last stays
        // in the cache.
        std::lock_guard<std::mutex> guard(images.lock);
        auto it = images.cache.find({name, displayScale});
        if (it != images.cache.end()) return it->second;
    }

    // Candidates: the display's scale first, then larger scales, then smaller (no suffix is scale 1);
    // PNG before JPEG.
    const int preferred = std::clamp(static_cast<int>(std::lround(displayScale)), 1, 3);
    // Display scale 2 gives the order 2, 3, 1: a larger picture shrinks with less loss than a
    // smaller one grows. Scales above 3 are looked up as 3.
    std::vector<int> scales = {preferred};
    for (int s = preferred + 1; s <= 3; ++s) scales.push_back(s);
    for (int s = preferred - 1; s >= 1; --s) scales.push_back(s);
    std::vector<std::string> files;
    const bool hasExtension = name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".jpeg");
    if (hasExtension) {
        // A name with an extension is taken literally, with no other scales tried; its own suffix,
        // if it has one, still sets the image's scale.
        files.push_back(name);
    } else {
        for (int s : scales) {
            for (const char* extension : {".png", ".jpg"}) {
                if (s == 1) files.push_back(name + extension);
                files.push_back(name + "@" + std::to_string(s) + "x" + extension);
            }
        }
    }

    // Directories come before candidates, so a file of a less fitting scale in the first directory
    // wins over an exact one in the second. resourceDirectories() takes the same non-recursive
    // lock, so it must not be held here.
    for (const std::string& dir : resourceDirectories()) {
        for (const std::string& file : files) {
            std::string path = dir + "/" + file;
            // Separates a missing file, which is normal while trying candidates, from a broken
            // one, which is logged before the search goes on.
            if (!fileExists(path)) continue;
            ImagePtr image = fromFile(path);
            if (!image) {
                VLOG_WARNING("image file could not be decoded: ", path);
                continue;
            }
            // The name is set before the image enters the cache, because from then on other
            // threads can share it.
            image->name_ = hasExtension ? name.substr(0, name.find_last_of('.')) : name;
            std::lock_guard<std::mutex> guard(images.lock);
            images.cache[{name, displayScale}] = image;
            return image;
        }
    }
    // A name the bundle lacks is a missing picture on screen: say so, once per name.
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(images.lock);
        first = images.reportedMissing.insert(name).second;
    }
    if (first) VLOG_WARNING("no image named \"", name, "\" in the resources");
    return nullptr;
}

ImagePtr Image::withColor(const Color& color, Size size, double scale) {
    // Written as negated comparisons so that NaN is rejected as well as zero and negative sizes.
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    if (!(scale > 0)) scale = defaultDisplayScale();
    // Partial pixels are rounded up, so size() can exceed the request: 10.3 points at scale 2
    // become 21 pixels, reported as 10.5 points. Even a sliver gets at least one pixel.
    detail::SurfacePtr surface = detail::createSurface(static_cast<int>(std::ceil(size.width * scale)),
                                                       static_cast<int>(std::ceil(size.height * scale)));
    if (!surface) return nullptr;
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    // Stores the colour with its own alpha instead of blending it over what the surface holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return detail::makeImage(std::move(surface), scale);
}

// Copies premultiplied 32-bit ARGB pixels in the machine's byte order. The caller must supply
// height rows spaced bytesPerRow apart, as the length cannot be checked here. A negative width
// turns into a huge unsigned value and fails the row check; a zero width or height is refused by
// createSurface.
ImagePtr Image::fromPixels(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow,
                           double scale) {
    if (!data || bytesPerRow < static_cast<std::size_t>(width) * 4) return nullptr;
    detail::SurfacePtr surface = detail::createSurface(width, height);
    if (!surface) return nullptr;
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    // Rows are copied one at a time because the source and the surface may pad them differently.
    for (int y = 0; y < height; ++y)
        std::copy_n(data + y * bytesPerRow, static_cast<std::size_t>(width) * 4, out + y * stride);
    // Tells cairo that the pixels were changed behind its back, so that it does not rely on
    // anything it cached about them.
    cairo_surface_mark_dirty(surface.get());
    return detail::makeImage(std::move(surface), scale);
}

// Wraps the caller's pixels without copying them. The owner is kept in the bitmap, so the memory
// lives as long as any image sharing that bitmap, and the pixels should stay unchanged meanwhile.
// Cairo takes the row length as an int and needs it to be a multiple of four, hence the checks.
ImagePtr Image::sharingPixels(std::shared_ptr<const void> owner, const std::uint8_t* data, int width,
                              int height, std::size_t bytesPerRow, double scale) {
    if (!owner || !data || width <= 0 || height <= 0 || bytesPerRow < static_cast<std::size_t>(width) * 4 ||
        bytesPerRow % 4 != 0 || bytesPerRow > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    // Cairo never writes to an image surface that nothing draws into.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<std::uint8_t*>(data), CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(bytesPerRow));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo reports failure through an error surface rather than null, and that still has to
        // be released.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>(surface);
    bitmap->pixelOwner = std::move(owner);
    return std::make_shared<Image>(std::move(bitmap), scale);
}

Size Image::size() const {
    // Pixels divided by scale give points: 300 pixels at scale 2 measure 150.
    return {bitmap_->width / scale_, bitmap_->height / scale_};
}
int Image::pixelWidth() const {
    return bitmap_->width;
}
int Image::pixelHeight() const {
    return bitmap_->height;
}

ImagePtr Image::withRenderingMode(ImageRenderingMode mode) const {
    // Copying the Image shares the bitmap, so the variant costs no pixel memory and the original
    // keeps its mode.
    auto copy = std::make_shared<Image>(*this);
    copy->renderingMode_ = mode;
    return copy;
}

ImagePtr Image::resizable(const EdgeInsets& capInsets, ImageResizingMode mode) const {
    auto copy = std::make_shared<Image>(*this);
    copy->resizable_ = true;
    copy->capInsets_ = capInsets;
    copy->resizingMode_ = mode;
    return copy;
}

// Uses the picture's alpha as a stencil for the colour and discards its own colours; the two
// alphas multiply, so 0.5 under a colour of alpha 0.5 gives 0.25. Name, scale and resizing
// settings carry over, while the mode becomes AlwaysOriginal because the colour is now part of the
// pixels.
ImagePtr Image::tinted(const Color& color) const {
    detail::SurfacePtr surface = detail::createSurface(bitmap_->width, bitmap_->height);
    if (!surface) return nullptr;
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_mask_surface(cr, bitmap_->surface, 0, 0);
    cairo_destroy(cr);
    auto image = std::make_shared<Image>(*this);
    image->bitmap_ = std::make_shared<const Bitmap>(surface.release());
    image->renderingMode_ = ImageRenderingMode::AlwaysOriginal;
    return image;
}

const std::uint8_t* Image::pixelData() const {
    return bitmap_->data();
}
std::size_t Image::bytesPerRow() const {
    return bitmap_->stride();
}

RGBA8 Image::pixel(int x, int y) const {
    // Coordinates are in pixels, not points; outside the picture the result is a default RGBA8.
    if (x < 0 || y < 0 || x >= bitmap_->width || y >= bitmap_->height) return {};
    const auto* row = reinterpret_cast<const std::uint32_t*>(bitmap_->data() + y * bitmap_->stride());
    return detail::unpackPremultiplied(row[x]);
}

// Looks at the top byte of each pixel word, which is alpha in ARGB32. It stops at the first pixel
// that is not fully opaque, so an opaque picture costs a complete scan on each call.
bool Image::hasAlpha() const {
    for (int y = 0; y < bitmap_->height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(bitmap_->data() + y * bitmap_->stride());
        for (int x = 0; x < bitmap_->width; ++x)
            if ((row[x] >> 24) != 0xFF) return true;
    }
    return false;
}

std::optional<fnd::Bytes> Image::pngData() const {
    return detail::encodePNG(bitmap_->surface);
}

std::optional<fnd::Bytes> Image::jpegData(double quality) const {
    // Maps 0 to 1 onto whole percentages, so 0.456 becomes 46. Out-of-range values are clamped,
    // and the encoder gets at least 1.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    return detail::encodeJPEG(bitmap_->surface, std::max(1, q));
}

std::string Image::description() const {
    char buffer[96];
    Size s = size();
    // The size is in points: a 48-pixel square picture at scale 2 prints "24x24 @2x".
    std::snprintf(buffer, sizeof buffer, "%gx%g @%gx", s.width, s.height, scale_);
    std::string out = "<Image ";
    if (!name_.empty()) out += "'" + name_ + "' ";
    out += buffer;
    if (isTemplate()) out += " template";
    if (resizable_) out += " resizable " + toString(capInsets_);
    return out + ">";
}

}  // namespace gfx
