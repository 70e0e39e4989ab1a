#pragma once
// Image views that load their image from a URL over the HTTP stack, through the shared image cache.
//
//   VLNetworking::setImageWithURLConstrainedToSize(cell->imageView(), thumbnailURL, {160, 90});
//   // the cached or downloaded image, redrawn to 160 x 90 points, fades in over 0.25 s
//
// A request carries "Accept: image/*". An image in the cache's memory answers at once; otherwise the
// placeholder shows while the cache's file is read and decoded off the main thread, and the image
// arrives on the main queue. Only when there is no file, or it does not decode, is the image
// downloaded, decoded off the main thread with the view's image reply parser, and stored in the shared
// cache. A new load (or a cancel) ends the view's previous one, and only the file or reply the view
// waits for now reaches it. A reply that is not an image fails (the view keeps what it shows). Main
// thread only.

#include <functional>
#include <memory>
#include <string>

#include "foundation/Error.h"
#include "graphics/Image.h"
#include "net/Request.h"
#include "net/Serializers.h"
#include "ui/ImageView.h"

namespace VLNetworking {

// The reply is absent for a cache hit (memory or file).
using Success =
    std::function<void(const net::Request&, std::shared_ptr<const fnd::HTTPResponse>, gfx::ImagePtr)>;
using Failure =
    std::function<void(const net::Request&, std::shared_ptr<const fnd::HTTPResponse>, fnd::ErrorPtr)>;

// The loading itself. Without a success block the image is set on the view.
void setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& imageView, const net::Request& request,
                            gfx::ImagePtr placeholderImage, Success success, Failure failure);
// Cancels the view's file read or download; its blocks are not called.
void cancelImageRequestOperation(const std::shared_ptr<ui::ImageView>& imageView);
// Cancels the file reads and downloads of every image view in the view's tree: for a row that scrolled away,
// whose pictures nobody waits for any more.
void cancelImageRequestOperations(const ui::View& view);
// The view's image reply parser (a plain image parser unless one was set).
std::shared_ptr<net::ImageResponseSerializer> imageResponseSerializer(
    const std::shared_ptr<ui::ImageView>& imageView);
void setImageResponseSerializer(const std::shared_ptr<ui::ImageView>& imageView,
                                std::shared_ptr<net::ImageResponseSerializer> serializer);

// A GET of the URL with "Accept: image/*".
void setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                     gfx::ImagePtr placeholderImage, Success success, Failure failure);
// With a positive size: the view's parser becomes a constraining one of that size (it stays for later
// loads) and the URL gets the fragment "#WxH" (whole numbers, truncated), so every size has its own
// cache entry and file. A size of 0 or less leaves the URL and the parser as they are.
void setImageWithURLConstrainedToSize(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                      gfx::ImagePtr placeholderImage, gfx::Size size, Success success,
                                      Failure failure);
// The view's current image as the placeholder; on success (cached or downloaded) the image is set on
// the main queue and faded in from alpha 0 to 1 over 0.25 s; on failure the view keeps its image.
void setImageWithURLConstrainedToSize(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                      gfx::Size size);

// "url#WxH" for a positive size, else the URL unchanged.
std::string constrainedURLString(const std::string& url, gfx::Size size);

// Lets the image reply parsers decode PNG and JPEG (done by every loading entry point).
void installImageDecoder();

}  // namespace VLNetworking
