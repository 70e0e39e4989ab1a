/*
 * Keeps playback positions in one map and, beside it, the titles whose position the service has
 * not taken. Requests are numbered from a single growing counter, so answers that arrive out of
 * order can be ranked against the pending entry and the last ticket taken. A pending entry holds
 * no seconds of its own: resending and saving read the position map, so a title that failed at 30
 * and played on to 45 goes out as 45. Changes to the pending set are copied to the user defaults
 * and read back when the shared cache is made.
 */
#include "Model/VLSharedBookmarkCache.h"

#include <algorithm>
#include <utility>

#include "Model/VLItem.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"

namespace {

// guid -> {"url", "account", "seconds"}: the positions the service has not taken, for the next launch.
constexpr const char* kUnsentBookmarksKey = "VLUnsentBookmarks";

}  // namespace

std::shared_ptr<VLSharedBookmarkCache> VLSharedBookmarkCache::sharedCache() {
    static const std::shared_ptr<VLSharedBookmarkCache> cache = [] {
        // The step looks the cache up when it runs, not here: calling sharedCache() inside this
        // initializer would re-enter the initialization of its own static.
        VLAppEnvironment::current().addResetStep([] { sharedCache()->resetCache(); });
        auto made = std::make_shared<VLSharedBookmarkCache>();
        made->restoreUnsentBookmarks();
        return made;
    }();
    return cache;
}

std::int64_t VLSharedBookmarkCache::bookmarkPositionForAsset(const VLItem& item) {
    const std::string guid = item.guid();
    std::lock_guard lock(mutex_);
    if (auto it = bookmarkCache_.find(guid); it != bookmarkCache_.end()) return it->second;
    // Seed from the server's bookmark of the item; a stored 0 counts as known from then on.
    setLocked(static_cast<std::int64_t>(item.bookmarkPosition()), item);
    // Looked up again rather than returning the seed, because setLocked stores nothing for an
    // empty guid and replaces a negative seed with bookmark() or 0.
    auto it = bookmarkCache_.find(guid);
    return it == bookmarkCache_.end() ? 0 : it->second;
}

void VLSharedBookmarkCache::setBookmarkSecondsForAsset(std::int64_t seconds, const VLItem& item) {
    std::lock_guard lock(mutex_);
    setLocked(seconds, item);
}

void VLSharedBookmarkCache::setServiceBookmarkSecondsForAsset(std::int64_t seconds, const VLItem& item) {
    std::lock_guard lock(mutex_);
    // The service's copy is older than the position it has not taken yet.
    if (unsent_.contains(item.guid())) return;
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
    std::unique_lock lock(mutex_);
    bookmarkCache_.clear();
    const bool hadUnsent = !unsent_.empty();
    unsent_.clear();
    lastTaken_.clear();
    // The counter is not restarted, so old numbers are not handed out again: with 7 issued the
    // limit becomes 8, and answers to requests 1 to 7 are ignored.
    firstTicketSinceReset_ = tickets_ + 1;
    lock.unlock();
    if (hadUnsent || !fnd::UserDefaults::standard().objectForKey(kUnsentBookmarksKey).isAbsent())
        fnd::UserDefaults::standard().removeObjectForKey(kUnsentBookmarksKey);
}

// ---- Positions on their way to the service ----

std::uint64_t VLSharedBookmarkCache::bookmarkSent() {
    std::lock_guard lock(mutex_);
    return ++tickets_;
}

void VLSharedBookmarkCache::bookmarkAnswered(const BookmarkRequest& request, Answer answer) {
    std::unique_lock lock(mutex_);
    const std::string& guid = request.guid;
    if (guid.empty() || request.url.empty() || request.ticket < firstTicketSinceReset_) return;
    const std::uint64_t ticket = request.ticket;
    auto it = unsent_.find(guid);
    // Cleared before the answer is weighed, since the cases below can return early; a mark left
    // behind would make unsentBookmarksToSend skip this title.
    if (it != unsent_.end() && it->second.resending == ticket) it->second.resending.reset();
    switch (answer) {
        case Answer::Taken: {
            auto& taken = lastTaken_[guid];
            // Answers may come out of order, so the highest ticket wins: after 9, a late 7 leaves
            // 9.
            taken = std::max(taken, ticket);
            // A later position has reached the service: the earlier one is not sent again.
            if (it == unsent_.end() || it->second.ticket > ticket) return;
            unsent_.erase(it);
            break;
        }
        case Answer::Refused:
            if (it == unsent_.end() || it->second.ticket > ticket) return;
            unsent_.erase(it);
            break;
        case Answer::NotTaken: {
            // If 6 was taken and the failure of 5 arrives afterwards, the service already holds
            // something newer, so 5 is not recorded.
            if (auto taken = lastTaken_.find(guid); taken != lastTaken_.end() && taken->second > ticket)
                return;
            if (it == unsent_.end()) {
                unsent_[guid] = Pending{request.url, request.account, ticket, std::nullopt};
            } else if (it->second.ticket < ticket) {
                // The newer failure takes over the URL, account and ticket, but a resend still out
                // keeps its mark: with 8 resending when 9 fails, the title does not go out again
                // until 8 is answered.
                it->second = Pending{request.url, request.account, ticket, it->second.resending};
            }
            break;
        }
    }
    keepUnsent(lock);
}

std::vector<VLSharedBookmarkCache::Unsent> VLSharedBookmarkCache::unsentBookmarksToSend(
    const std::string& account) {
    std::unique_lock lock(mutex_);
    std::vector<Unsent> toSend;
    const std::size_t before = unsent_.size();
    for (auto entry = unsent_.begin(); entry != unsent_.end();) {
        if (entry->second.account == account) {
            ++entry;
            continue;
        }
        // Nor where this account resumes: the next read takes the title's stored bookmark, which the
        // service's page for this account gave (an import skipped it while the position was unsent).
        bookmarkCache_.erase(entry->first);
        entry = unsent_.erase(entry);
    }
    for (auto& [guid, pending] : unsent_) {
        if (pending.resending) continue;
        auto position = bookmarkCache_.find(guid);
        if (position == bookmarkCache_.end()) continue;
        // The pending ticket stays that of the failed request. If 5 failed and is resent as 8, a
        // Taken answer to 8 passes the check against 5 and erases the entry.
        pending.resending = ++tickets_;
        toSend.push_back({{guid, pending.url, pending.account, *pending.resending}, position->second});
    }
    // Comes last because keepUnsent releases the lock; toSend is local by then. Resend marks are
    // not saved, so only dropped entries call for a write.
    if (unsent_.size() != before) keepUnsent(lock);
    return toSend;
}

std::optional<std::int64_t> VLSharedBookmarkCache::unsentSeconds(const std::string& guid) {
    std::lock_guard lock(mutex_);
    if (!unsent_.contains(guid)) return std::nullopt;
    auto position = bookmarkCache_.find(guid);
    if (position == bookmarkCache_.end()) return std::nullopt;
    return position->second;
}

void VLSharedBookmarkCache::keepUnsent(std::unique_lock<std::mutex>& lock) {
    fnd::Dictionary kept;
    for (const auto& [guid, pending] : unsent_) {
        auto position = bookmarkCache_.find(guid);
        if (position == bookmarkCache_.end()) continue;
        kept.set(guid,
                 fnd::Dictionary{
                     {"url", pending.url}, {"account", pending.account}, {"seconds", position->second}});
    }
    // The copy is complete here, so the defaults are written without holding up other threads.
    // Callers must not touch the maps after this call.
    lock.unlock();
    auto& defaults = fnd::UserDefaults::standard();
    if (kept.empty())
        defaults.removeObjectForKey(kUnsentBookmarksKey);
    else
        defaults.setObject(kUnsentBookmarksKey, std::move(kept));
}

void VLSharedBookmarkCache::restoreUnsentBookmarks() {
    const fnd::Value kept = fnd::UserDefaults::standard().objectForKey(kUnsentBookmarksKey);
    std::lock_guard lock(mutex_);
    for (const auto& [guid, entry] : kept.dictionaryItems()) {
        const std::string* url = entry["url"].asString();
        const std::string* account = entry["account"].asString();
        const std::optional<std::int64_t> seconds = entry["seconds"].asInteger();
        // A malformed entry is skipped alone and the rest still load. A position of 0 and an empty
        // account are accepted.
        if (guid.empty() || !url || url->empty() || !account || !seconds || *seconds < 0) continue;
        // The device resumes where it was, and a later answer of any request of the title counts.
        bookmarkCache_[guid] = *seconds;
        // Tickets count from 1 in each launch, so 0 ranks below them all.
        unsent_[guid] = Pending{*url, *account, 0, std::nullopt};
    }
}
