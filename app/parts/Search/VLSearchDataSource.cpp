/*
 * Feeds a collection view from the shared search cache and filters item lists by profile. The
 * display state picks which cached list is counted and which one supplies a row, so the state and
 * the cache should be up to date before the list asks. Filtering is a separate static step that
 * touches neither the cache nor the display state: it asks the store about stored items and
 * applies the rule in memory to the others.
 */
#include "Search/VLSearchDataSource.h"

#include <set>

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Search/VLSmallImageCell.h"
#include "Theme/Theme.h"
#include "Utilities/VLSharedSearchCache.h"
#include "services/CrashReporter.h"
#include "store/Context.h"

namespace {

const char* profileName(ProfileType profile) {
    switch (profile) {
        case ProfileType::Adult:
            return "ProfileTypeAdult";
        case ProfileType::Kids:
            return "ProfileTypeKids";
        case ProfileType::None:
            break;
    }
    return "ProfileTypeNone";
}

}  // namespace

VLSearchDataSource::VLSearchDataSource(std::shared_ptr<VLSharedSearchCache> cache)
    : cache_(std::move(cache)) {}

std::shared_ptr<VLItem> VLSearchDataSource::itemAtRow(std::size_t row) const {
    // Every state but Results reads the suggestions here, even those for which
    // numberOfItemsInSection answers 0. The bounds check covers a row asked for after the list
    // became shorter: row 3 of a list of 3 gives nullptr.
    const auto& list =
        displayState_ == VLSearchDisplayState::Results ? cache_->items() : cache_->suggestedItems();
    return row < list.size() ? list[row] : nullptr;
}

std::size_t VLSearchDataSource::numberOfItemsInSection(ui::CollectionView&, std::size_t) {
    switch (displayState_) {
        case VLSearchDisplayState::Suggestions:
            return cache_->suggestedItems().size();
        case VLSearchDisplayState::Results:
            return cache_->items().size();
        default:
            return 0;
    }
}

std::shared_ptr<ui::CollectionViewCell> VLSearchDataSource::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = collectionView.dequeueReusableCell<VLSmallImageCell>(kVLSmallImageCellIdentifier, indexPath);
    if (!cell) return nullptr;
    if (theme_) cell->apply(*theme_);
    // A row without an item still yields a themed cell; it is just not configured.
    if (auto entry = itemAtRow(indexPath.row)) cell->configureWithItem(*entry);
    return cell;
}

std::vector<std::shared_ptr<VLItem>> VLSearchDataSource::filterItems(
    const std::vector<std::shared_ptr<VLItem>>& items, ProfileType profile, bool shouldReportFiltering) {
    // The empty check also protects the call to front() below.
    if (profile == ProfileType::None || items.empty()) return items;

    // The filter is the store's own predicate, so search shows what the lists of the profile show.
    std::set<std::int64_t> allowed;
    // One fetch through the first item's context serves the whole list. It looks items up by
    // itemID but collects objectIDs, so a stored item passes only if that very object came back,
    // not merely one with the same itemID.
    auto context = items.front()->context();
    if (context) {
        fnd::Array keys;
        for (const auto& item : items) keys.push_back(item->itemID());
        for (const auto& match : fnd::valueOrLogged(
                 VLItem::fetch(*context, store::Key(VLItemAttributes::itemID).in(std::move(keys)) &&
                                             VLItemClassification::filterPredicate()),
                 "filtering the search results"))
            allowed.insert(match->objectID());
    }
    std::vector<std::shared_ptr<VLItem>> filtered;
    // Walking the input keeps its order and its duplicates. For unstored items the two sides must
    // be equal: with the adult profile active the right side is false, so a kids item is dropped;
    // with another profile it is true, so only kids items stay.
    for (const auto& item : items) {
        // Unstored items follow the same rule in memory: Family content unless the adult profile is on.
        const bool matches = item->context() ? allowed.count(item->objectID()) > 0
                                             : VLItemClassification::isKidsItem(*item) ==
                                                   (ProfileManager::activeProfile() != ProfileType::Adult);
        if (matches) filtered.push_back(item);
    }
    // One report covers the whole call: 5 items in and 3 kept sends a single report, and nothing
    // is sent when all are kept.
    if (shouldReportFiltering && filtered.size() < items.size()) {
        svc::CrashReporter::sharedInstance()->reportNonFatal(
            "Received search results for non-active profile", "??",
            {{"ProfileManager.activeProfile", profileName(profile)}});
    }
    return filtered;
}
