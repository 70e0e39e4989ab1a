#pragma once
// The paging of a paged request (a folder's feed): which page comes next, whether a reply is still
// the current one, and whether another page may follow it.
//
//   if (auto page = pager_.nextPage(total, stored)) {
//       client->browseToPath(path, page->offset, page->max, ..., [weak, page = *page](...) {
//           if (self && self->pager_.isCurrent(page)) ...;
//           if (VLPager::cameBackFull(page, channel->itemsCount())) ...;   // ask for the next
//       });
//   }
//   pager_.invalidate();   // a reload or the tear-down: replies in flight do nothing
//
// Main thread only.

#include <cstdint>
#include <optional>

class VLPager {
  public:
    struct Page {
        std::uint64_t token = 0;
        std::uint64_t offset = 0;
        std::uint64_t max = 0;
    };

    // The next page while the feed holds more than is stored: from what is stored, `pageSize` long.
    // Asking makes every earlier page stale.
    std::optional<Page> nextPage(std::uint64_t total, std::uint64_t stored, std::uint64_t pageSize) {
        if (total <= stored) return std::nullopt;
        return Page{++token_, stored, pageSize};
    }
    // Every page asked for so far is stale.
    void invalidate() { ++token_; }
    // The last page asked for, not replaced since.
    bool isCurrent(const Page& page) const { return page.token == token_; }
    // A page that came back full (the store now holds all it asked for), so another may follow.
    static bool cameBackFull(const Page& page, std::uint64_t storedAfter) {
        return page.offset + page.max <= storedAfter;
    }

  private:
    std::uint64_t token_ = 0;
};
