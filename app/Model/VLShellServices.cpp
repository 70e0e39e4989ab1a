/*
 * Keeps one provider function for the process and asks it for the serving object at every call,
 * caching nothing. The current... functions go through current() and turn a missing object into
 * null or a skipped call.
 */
#include "Model/VLShellServices.h"

#include <utility>

namespace {

// Constructed on first use, so setProvider() also works from another file's static initialiser.
std::function<VLShellServices*()>& provider() {
    static std::function<VLShellServices*()> installed;
    return installed;
}

}  // namespace

VLShellServices* VLShellServices::current() {
    // Calling an empty std::function would throw, hence the test first.
    return provider() ? provider()() : nullptr;
}

void VLShellServices::setProvider(std::function<VLShellServices*()> provider_) {
    provider() = std::move(provider_);
}

std::shared_ptr<VLCastManager> VLShellServices::currentCastManager() {
    auto* shell = current();
    // Returned as a copy: the caller's manager stays alive even if the shell replaces its own.
    return shell ? shell->castManager() : nullptr;
}

std::shared_ptr<VLItem> VLShellServices::currentSearchItem() {
    auto* shell = current();
    return shell ? shell->searchItem() : nullptr;
}

std::shared_ptr<VLSharedSearchCache> VLShellServices::currentSearchCache() {
    auto* shell = current();
    return shell ? shell->searchCache() : nullptr;
}

std::shared_ptr<VLItem> VLShellServices::currentWatchlistItem() {
    auto* shell = current();
    return shell ? shell->watchlistItem() : nullptr;
}

std::shared_ptr<VLItem> VLShellServices::currentRecentlyWatched() {
    auto* shell = current();
    return shell ? shell->recentlyWatched() : nullptr;
}

void VLShellServices::setCurrentAllowLandscape(bool allow) {
    if (auto* shell = current()) shell->setAllowLandscape(allow);
}
