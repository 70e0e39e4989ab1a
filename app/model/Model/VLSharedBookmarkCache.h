#pragma once
// The last known playback position of each item in whole seconds, keyed by the item's guid. Written
// from the main thread (player, cast manager) and from the store's background import; every read,
// write and reset holds the cache's lock.
//
//   auto cache = VLSharedBookmarkCache::sharedCache();
//   cache->setBookmarkSecondsForAsset(30, *item);
//   std::int64_t seconds = cache->bookmarkPositionForAsset(*item);   // 30
//   cache->setBookmarkSecondsForAsset(-1, *item);                    // back to the server's bookmark

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class VLItem;

class VLSharedBookmarkCache {
  public:
    static std::shared_ptr<VLSharedBookmarkCache> sharedCache();

    // The stored position; when none is stored, seeds it from the item's own bookmark first. An item
    // without a guid reads 0 and is never stored.
    std::int64_t bookmarkPositionForAsset(const VLItem& item);
    // Stores the seconds under the item's guid; negative seconds mean the item's stored bookmark (or 0).
    void setBookmarkSecondsForAsset(std::int64_t seconds, const VLItem& item);
    // Removes every entry (log-out).
    void resetCache();

    VLSharedBookmarkCache() = default;

  private:
    void setLocked(std::int64_t seconds, const VLItem& item);

    std::mutex mutex_;
    std::map<std::string, std::int64_t, std::less<>> bookmarkCache_;
};
