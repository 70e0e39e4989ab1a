#pragma once
// Decoded images by key, bounded by the bytes of their pixels: when a store takes the total over the
// limit, the least recently used images go first. The platform the client was designed for evicts its
// image caches under memory pressure on its own; ours does not, so the bound is kept here.
//
//   VLImageMemoryCache memory(VLImageMemoryCache::kDefaultCostLimit);
//   memory.setImage(key, image);            // may evict the images used longest ago
//   gfx::ImagePtr hit = memory.image(key);  // a hit becomes the most recently used
//
// Not locked: its owner guards it (the disk cache holds it under its own mutex).

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "graphics/Image.h"

class VLImageMemoryCache {
  public:
    // 48 MB: a tablet's whole screen (768 x 1024 points at scale 2) is 12.6 MB of pixels, a large
    // phone's (414 x 736 at scale 3) 11 MB; posters covering either fit about four times over, so a
    // list scrolled back a few screens, or a shelf of posters at two sizes, comes from memory.
    static constexpr std::size_t kDefaultCostLimit = std::size_t(48) << 20;

    explicit VLImageMemoryCache(std::size_t costLimit = kDefaultCostLimit) : costLimit_(costLimit) {}
    VLImageMemoryCache(const VLImageMemoryCache&) = delete;
    VLImageMemoryCache& operator=(const VLImageMemoryCache&) = delete;

    // The image of the key, made the most recently used; nothing when absent.
    gfx::ImagePtr image(std::string_view key);
    // Replaces the key's image and evicts the least recently used until the total is within the limit.
    // An image larger than the whole limit is not kept (nor is the key's older image). A null image
    // removes the key.
    void setImage(const std::string& key, gfx::ImagePtr image);
    void removeAll();

    std::size_t costLimit() const { return costLimit_; }
    // Lowering the limit evicts at once.
    void setCostLimit(std::size_t costLimit);
    std::size_t totalCost() const { return totalCost_; }
    std::size_t count() const { return entries_.size(); }

    // What an image holds in memory: its pixel rows.
    static std::size_t costOf(const gfx::Image& image);

  private:
    struct Entry {
        std::string key;
        gfx::ImagePtr image;
        std::size_t cost = 0;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using Order = std::list<Entry>;  // most recently used first

    void erase(Order::iterator it);
    void evictToLimit();

    std::size_t costLimit_;
    std::size_t totalCost_ = 0;
    Order order_;
    std::unordered_map<std::string, Order::iterator, Hash, std::equal_to<>> entries_;
};
