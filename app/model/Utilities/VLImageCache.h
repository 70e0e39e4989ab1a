#pragma once
// What the image-view loading asks of its shared image cache: look an image up for a request and
// store one for it. Installed once at start-up; every image view and the carousel helper share it.
//
//   VLImageCache::setSharedImageCache(VLDiskImageCache::create("catalog_images"));
//   if (auto cache = VLImageCache::sharedImageCache()) cache->cacheImageForRequest(image, request);
//
// A view being configured asks memory only, and reads a file off the main thread:
//
//   if (auto hit = cache->memoryImageForRequest(request)) show(hit);
//   else lookup_ = cache->diskImageForRequest(request, [](gfx::ImagePtr fromFile) { ... });

#include <atomic>
#include <functional>
#include <memory>

#include "graphics/Image.h"
#include "net/Request.h"

// A file lookup on its way. Cancelled on the main thread, its completion is not called; a read that has
// not begun is skipped.
class VLImageCacheLookup {
  public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> cancelled_{false};
};

class VLImageCache {
  public:
    virtual ~VLImageCache() = default;

    // Memory, then the file, on the calling thread.
    virtual gfx::ImagePtr cachedImageForRequest(const net::Request& request) = 0;
    virtual void cacheImageForRequest(gfx::ImagePtr image, const net::Request& request) = 0;
    // Memory only: never touches a file. May miss an image that the disk lookup then finds in memory.
    virtual gfx::ImagePtr memoryImageForRequest(const net::Request& request) = 0;
    // The file read and decoded off the calling thread; `completion` runs on the main queue (never
    // inline) with the image, or with nothing when there is no file or it does not decode.
    virtual std::shared_ptr<VLImageCacheLookup> diskImageForRequest(
        const net::Request& request, std::function<void(gfx::ImagePtr)> completion) = 0;

    // Main thread; empty until set.
    static std::shared_ptr<VLImageCache> sharedImageCache();
    static void setSharedImageCache(std::shared_ptr<VLImageCache> cache);
};
