#pragma once
// Images keyed by URL, in memory and as PNG files under the caches folder. One instance named
// "catalog_images" is the shared cache of every image view; another, "seek_cache", holds seek
// thumbnails.
//
//   auto cache = VLDiskImageCache::create("catalog_images");
//   cache->cacheImageForRequest(image, request);        // memory now, file in the background
//   gfx::ImagePtr hit = cache->cachedImageForRequest(request);
//
// Files are <caches>/<subFolderPath>/<MD5 of the URL string>. The writes of one cache run in order on
// its own serial queue, and a write whose image was replaced or removed since is skipped, so an older
// image never lands on disk after a newer one. The memory part is bounded by the bytes of its pixels
// (least recently used out first, VLImageMemoryCache) and emptied under memory pressure, as a platform
// cache would be; images still waiting for their file stay findable until it is written.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Utilities/VLImageCache.h"
#include "Utilities/VLImageMemoryCache.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"

class VLDiskImageCache : public VLImageCache {
  public:
    // initWithSubDirectory: creates the folder (and its parents) when a name is given; errors are
    // ignored and existing files stay. The memory part keeps at most `memoryCostLimit` bytes of pixels.
    static std::shared_ptr<VLDiskImageCache> create(
        std::optional<std::string> subFolderPath,
        std::size_t memoryCostLimit = VLImageMemoryCache::kDefaultCostLimit);
    explicit VLDiskImageCache(std::optional<std::string> subFolderPath,
                              std::size_t memoryCostLimit = VLImageMemoryCache::kDefaultCostLimit);
    ~VLDiskImageCache() override;

    const std::optional<std::string>& subFolderPath() const { return subFolderPath_; }

    // Nothing for the cache policies 1 and 4; else memory, then the file (kept in memory once read).
    gfx::ImagePtr cachedImageForRequest(const net::Request& request) override;
    // The same lookups apart: memory only (under the URL exactly as given), and the file read on the
    // global queue (one read at a time, the newest request first).
    gfx::ImagePtr memoryImageForRequest(const net::Request& request) override;
    std::shared_ptr<VLImageCacheLookup> diskImageForRequest(
        const net::Request& request, std::function<void(gfx::ImagePtr)> completion) override;
    // A null image is ignored.
    void cacheImageForRequest(gfx::ImagePtr image, const net::Request& request) override;
    // Empties the memory, then deletes the whole folder; it is made again only by a new instance.
    void removeAllObjects();

    // The file of a key (the URL's absolute string).
    std::string filePathForKey(const std::string& key) const;
    // Blocks until the writes queued so far are done (tests, and a clean exit).
    void waitForPendingWrites();

    // Bytes of pixels the memory part holds (images waiting for their file aside), and its bound.
    std::size_t memoryCost() const;
    std::size_t memoryCostLimit() const;

    // The memory part; shared with queued writes and reads, which outlive nothing but need the entries.
    struct Memory {
        explicit Memory(std::size_t costLimit) : images(costLimit) {}
        std::mutex mutex;
        VLImageMemoryCache images;
        // The image each queued write is for, until written; kept through memory pressure.
        std::map<std::string, gfx::ImagePtr, std::less<>> unwritten;
    };

    struct Reads;

  private:
    static void read(const std::shared_ptr<Reads>& reads, Memory& memory, const std::string& folder);

    std::optional<std::string> subFolderPath_;
    std::string folder_;
    std::shared_ptr<Memory> memory_;
    std::shared_ptr<Reads> reads_;
    std::shared_ptr<fnd::SerialQueue> writeQueue_;
    fnd::Subscription memoryWarningToken_;
};
