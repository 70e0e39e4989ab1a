#pragma once
// What the image-view loading asks of its shared image cache: look an image up for a request and
// store one for it. Installed once at start-up; every image view and the carousel helper share it.
//
//   VLImageCache::setSharedImageCache(VLDiskImageCache::create("catalog_images"));
//   if (auto cache = VLImageCache::sharedImageCache()) cache->cacheImageForRequest(image, request);

#include <memory>

#include "graphics/Image.h"
#include "net/Request.h"

class VLImageCache {
  public:
    virtual ~VLImageCache() = default;

    virtual gfx::ImagePtr cachedImageForRequest(const net::Request& request) = 0;
    virtual void cacheImageForRequest(gfx::ImagePtr image, const net::Request& request) = 0;

    // Main thread; empty until set.
    static std::shared_ptr<VLImageCache> sharedImageCache();
    static void setSharedImageCache(std::shared_ptr<VLImageCache> cache);
};
