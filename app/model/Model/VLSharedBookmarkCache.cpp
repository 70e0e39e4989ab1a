#include "Model/VLSharedBookmarkCache.h"

#include "Model/VLItem.h"
#include "Utilities/VLAppEnvironment.h"

std::shared_ptr<VLSharedBookmarkCache> VLSharedBookmarkCache::sharedCache() {
    static const std::shared_ptr<VLSharedBookmarkCache> cache = [] {
        VLAppEnvironment::current().addResetStep([] { sharedCache()->resetCache(); });
        return std::make_shared<VLSharedBookmarkCache>();
    }();
    return cache;
}

std::int64_t VLSharedBookmarkCache::bookmarkPositionForAsset(const VLItem& item) {
    const std::string guid = item.guid();
    std::lock_guard lock(mutex_);
    if (auto it = bookmarkCache_.find(guid); it != bookmarkCache_.end()) return it->second;
    // Seed from the server's bookmark of the item; a stored 0 counts as known from then on.
    setLocked(static_cast<std::int64_t>(item.bookmarkPosition()), item);
    auto it = bookmarkCache_.find(guid);
    return it == bookmarkCache_.end() ? 0 : it->second;
}

void VLSharedBookmarkCache::setBookmarkSecondsForAsset(std::int64_t seconds, const VLItem& item) {
    std::lock_guard lock(mutex_);
    setLocked(seconds, item);
}

void VLSharedBookmarkCache::setLocked(std::int64_t seconds, const VLItem& item) {
    const std::string guid = item.guid();
    if (guid.empty()) return;
    std::int64_t value = seconds;
    if (seconds < 0) value = item.bookmark().value_or(0);
    bookmarkCache_[guid] = value;
}

void VLSharedBookmarkCache::resetCache() {
    std::lock_guard lock(mutex_);
    bookmarkCache_.clear();
}
