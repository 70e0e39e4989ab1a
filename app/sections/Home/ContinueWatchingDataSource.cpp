#include "Home/ContinueWatchingDataSource.h"

#include <algorithm>
#include <optional>
#include <string>

#include "Model/VLItem.h"
#include "foundation/Locale.h"

namespace {

// Nothing when the item has no series at all (an empty text is a series); composed, so that
// canonically equivalent spellings compare equal.
std::optional<std::string> seriesOf(const VLItem& item) {
    auto value = item.value(VLItemAttributes::series);
    if (!value.isString()) return std::nullopt;
    return fnd::Locale::canonicalComposition(value.stringValue());
}

std::vector<std::shared_ptr<VLItem>> itemsOf(const std::vector<std::shared_ptr<store::Object>>& objects) {
    std::vector<std::shared_ptr<VLItem>> items;
    items.reserve(objects.size());
    for (const auto& object : objects) {
        if (auto item = std::dynamic_pointer_cast<VLItem>(object)) items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

ContinueWatchingDataSource::ContinueWatchingDataSource(const std::vector<std::shared_ptr<VLItem>>& items)
    : items_(firstItemPerSeries(items)) {}

ContinueWatchingDataSource::ContinueWatchingDataSource(
    const std::vector<std::shared_ptr<store::Object>>& objects)
    : items_(firstItemPerSeries(itemsOf(objects))) {}

std::vector<std::shared_ptr<VLItem>> ContinueWatchingDataSource::firstItemPerSeries(
    const std::vector<std::shared_ptr<VLItem>>& items) {
    std::vector<std::shared_ptr<VLItem>> result;
    std::vector<std::string> keptSeries;  // parallel to result; an item without a series as ""
    for (const auto& item : items) {
        if (!item) continue;
        auto series = seriesOf(*item);
        if (series && std::find(keptSeries.begin(), keptSeries.end(), *series) != keptSeries.end()) continue;
        result.push_back(item);
        keptSeries.push_back(series.value_or(std::string()));
    }
    return result;
}
