/*
 * Lookups go through a map from key to list position, while the list order records recency: a hit
 * moves to the front and eviction takes from the back. The map, the list and the running total
 * must change together.
 */
#include "Utilities/VLImageMemoryCache.h"

#include <algorithm>
#include <iterator>
#include <utility>

gfx::ImagePtr VLImageMemoryCache::image(std::string_view key) {
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // Splicing relinks the node without moving it in memory, so the iterator held by the map stays
    // valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->image;
}

void VLImageMemoryCache::setImage(const std::string& key, gfx::ImagePtr image) {
    if (auto found = entries_.find(key); found != entries_.end()) erase(found->second);
    if (!image) return;
    const std::size_t cost = costOf(*image);
    if (cost > costLimit_) return;
    order_.push_front(Entry{key, std::move(image), cost});
    entries_.emplace(key, order_.begin());
    totalCost_ += cost;
    evictToLimit();
}

void VLImageMemoryCache::removeAll() {
    entries_.clear();
    order_.clear();
    totalCost_ = 0;
}

void VLImageMemoryCache::setCostLimit(std::size_t costLimit) {
    costLimit_ = costLimit;
    evictToLimit();
}

std::size_t VLImageMemoryCache::costOf(const gfx::Image& image) {
    return image.bytesPerRow() * static_cast<std::size_t>(std::max(image.pixelHeight(), 0));
}

void VLImageMemoryCache::erase(Order::iterator it) {
    totalCost_ -= it->cost;
    // The key lives in the list node, so the map entry goes while that node still exists.
    entries_.erase(it->key);
    order_.erase(it);
}

void VLImageMemoryCache::evictToLimit() {
    while (totalCost_ > costLimit_ && !order_.empty()) erase(std::prev(order_.end()));
}
