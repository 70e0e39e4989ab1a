#pragma once
// The last known playback position of each item in whole seconds, keyed by the item's guid. Written
// from the main thread (player, cast manager) and from the store's background import; every read,
// write and reset holds the cache's lock.
//
//   auto cache = VLSharedBookmarkCache::sharedCache();
//   cache->setBookmarkSecondsForAsset(30, *item);
//   std::int64_t seconds = cache->bookmarkPositionForAsset(*item);   // 30
//   cache->setBookmarkSecondsForAsset(-1, *item);                    // back to the server's bookmark
//
// It also knows which positions the service has not taken. The client tells it of each request that
// carries a title's position (bookmarkSent) and of its answer (bookmarkAnswered): a position the
// service did not take stays unsent, is kept across launches, is not replaced by the service's older
// bookmark in an import, and goes out again (unsentBookmarksToSend) when the service next answers,
// unless a later position of the same title has been taken meanwhile.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VLItem;

class VLSharedBookmarkCache {
  public:
    static std::shared_ptr<VLSharedBookmarkCache> sharedCache();

    // The stored position; when none is stored, seeds it from the item's own bookmark first. An item
    // without a guid reads 0 and is never stored.
    std::int64_t bookmarkPositionForAsset(const VLItem& item);
    // Stores the seconds under the item's guid; negative seconds mean the item's stored bookmark (or 0).
    void setBookmarkSecondsForAsset(std::int64_t seconds, const VLItem& item);
    // The service's bookmark of an imported item: stored as setBookmarkSecondsForAsset does, unless the
    // device holds a position of that title that the service has not taken yet.
    void setServiceBookmarkSecondsForAsset(std::int64_t seconds, const VLItem& item);
    // Removes every entry, the unsent positions too, and forgets the answers of requests sent before
    // (log-out).
    void resetCache();

    // ---- Positions on their way to the service ----
    enum class Answer {
        Taken,     // the service stored it
        NotTaken,  // no answer, or a failure or error document: kept, and sent again
        Refused,   // the service refuses that title's bookmark for good: not sent again
    };
    // One request carrying a title's position: the title, the session URL it went to (with its query),
    // the account it was sent for, and its ticket.
    struct BookmarkRequest {
        std::string guid;
        std::string url;
        std::string account;
        std::uint64_t ticket = 0;
    };
    // A position to send again, with the request that is to carry it.
    struct Unsent {
        BookmarkRequest request;
        std::int64_t seconds = 0;  // the device's position of the title now
    };
    // A request carrying a title's position goes out: the ticket its answer is told with.
    std::uint64_t bookmarkSent();
    void bookmarkAnswered(const BookmarkRequest& request, Answer answer);
    // The unsent positions of `account` that have no request out, each with a new ticket. Those of
    // another account are dropped, with their positions: that account is no longer the one signed in.
    // Main thread.
    std::vector<Unsent> unsentBookmarksToSend(const std::string& account);
    // The title's position the service has not taken, if any.
    std::optional<std::int64_t> unsentSeconds(const std::string& guid);
    // Reads the unsent positions kept by an earlier launch (sharedCache does at its creation).
    void restoreUnsentBookmarks();

    VLSharedBookmarkCache() = default;

  private:
    struct Pending {
        std::string url;
        std::string account;
        std::uint64_t ticket = 0;                // the latest request that was not taken
        std::optional<std::uint64_t> resending;  // a request sending it again is out
    };
    void setLocked(std::int64_t seconds, const VLItem& item);
    // What is kept across launches, built under the lock and written after it.
    void keepUnsent(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::map<std::string, std::int64_t, std::less<>> bookmarkCache_;
    std::map<std::string, Pending, std::less<>> unsent_;
    std::map<std::string, std::uint64_t, std::less<>> lastTaken_;
    std::uint64_t tickets_ = 0;
    // Answers to requests sent before the last reset are not this account's.
    std::uint64_t firstTicketSinceReset_ = 0;
};
