#pragma once
// Immutable bitmaps with a scale (pixels per point) and a size in points, decoded from PNG or JPEG,
// loaded by name from the resources folder, or made by a DrawingContext.
//
//   gfx::ImagePtr icon = gfx::Image::named("btn_play");            // empty when there is none
//   gfx::ImagePtr tpl = icon->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
//   gfx::ImagePtr poster = gfx::Image::fromData(bytes);             // PNG or JPEG, sniffed
//   std::optional<fnd::Bytes> png = poster->pngData();
//
// Images are shared and never change; the "with…" operations answer new images over the same pixels.
// They can be used from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"

namespace gfx {

class Image;
using ImagePtr = std::shared_ptr<Image>;

enum class ImageRenderingMode : int { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };
enum class ImageResizingMode : int { Tile = 0, Stretch = 1 };

// One pixel, not premultiplied.
struct RGBA8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const RGBA8&) const = default;
};

// The scale of the display that named images and drawing contexts default to (2 unless set).
double defaultDisplayScale();
void setDefaultDisplayScale(double scale);

class Image : public fnd::Object {
  public:
    struct Bitmap;  // the pixels, private to the graphics module

    // Largest accepted decoded size, in pixels; bigger files are refused rather than allocated.
    static constexpr std::int64_t kMaxDecodedPixels = 32LL * 1024 * 1024;

    // PNG or JPEG, recognised by their signatures; nothing for any other or damaged data.
    static ImagePtr fromData(std::string_view data, double scale = 1.0);
    static ImagePtr fromData(const fnd::Bytes& data, double scale = 1.0);
    // A file; a name ending in "@2x"/"@3x" before the extension gives that scale.
    static ImagePtr fromFile(const std::string& path);
    // An image of the resources folder by name ("btn_play" finds btn_play@2x.png, btn_play.png,
    // btn_play.jpg…, preferring the default display scale); nothing when there is none.
    static ImagePtr named(const std::string& name);
    // Folders searched by named(), first to last. By default: the application bundle's images folder
    // when it exists, then the source tree's resources/images.
    static void setResourceDirectories(std::vector<std::string> directories);
    static std::vector<std::string> resourceDirectories();
    // An image of one flat colour (nothing for an empty size).
    static ImagePtr withColor(const Color& color, Size size = {1, 1}, double scale = 1.0);
    // A copy of raw premultiplied pixels (see PixelOps.h for the layout).
    static ImagePtr fromPixels(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow,
                               double scale = 1.0);
    // An image over premultiplied pixels that stay where they are (no copy): `owner` is kept until the
    // image and every image made from it are gone, and the pixels must not change meanwhile. How
    // video frames from a buffer pool become images.
    static ImagePtr sharingPixels(std::shared_ptr<const void> owner, const std::uint8_t* data, int width,
                                  int height, std::size_t bytesPerRow, double scale = 1.0);

    Size size() const;  // points
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    const std::string& name() const { return name_; }  // the resource name, for named images

    ImageRenderingMode renderingMode() const { return renderingMode_; }
    ImagePtr withRenderingMode(ImageRenderingMode mode) const;
    bool isTemplate() const { return renderingMode_ == ImageRenderingMode::AlwaysTemplate; }

    // Resizable images keep their caps (in points) and stretch or tile the rest when drawn larger.
    bool isResizable() const { return resizable_; }
    EdgeInsets capInsets() const { return capInsets_; }
    ImageResizingMode resizingMode() const { return resizingMode_; }
    ImagePtr resizable(const EdgeInsets& capInsets, ImageResizingMode mode = ImageResizingMode::Tile) const;

    // The image's shape filled with a colour (how a template image is drawn with a tint).
    ImagePtr tinted(const Color& color) const;

    // Raw pixels, premultiplied, in the layout of PixelOps.h.
    const std::uint8_t* pixelData() const;
    std::size_t bytesPerRow() const;
    // One pixel (pixel coordinates, top-left origin), not premultiplied; clear outside the image.
    RGBA8 pixel(int x, int y) const;
    bool hasAlpha() const;  // some pixel is not opaque

    std::optional<fnd::Bytes> pngData() const;
    std::optional<fnd::Bytes> jpegData(double quality = 0.9) const;

    std::string className() const override { return "Image"; }
    std::string description() const;  // "<Image 'btn_play' 24x24 @2x>"

    // Internal: images are made by the graphics module.
    Image(std::shared_ptr<const Bitmap> bitmap, double scale);
    const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }

  private:
    std::shared_ptr<const Bitmap> bitmap_;
    double scale_ = 1;
    std::string name_;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    bool resizable_ = false;
    EdgeInsets capInsets_;
    ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
};

}  // namespace gfx
