#pragma once
// The search screen's list: the suggestions or the results of the search cache, whichever the
// display state shows, in small image cells; and the profile filter every reply passes before it is
// listed. Held by its screen (the list holds its data source weakly). Main thread only.
//
//   auto source = std::make_shared<VLSearchDataSource>(cache);
//   list->setDataSource(source);
//   source->setDisplayState(VLSearchDisplayState::Results);   // lists cache->items()

#include <cstddef>
#include <memory>
#include <vector>

#include "Model/ProfileManager.h"
#include "Search/VLSearchDisplayState.h"
#include "ui/CollectionView.h"

class Theme;
class VLItem;
class VLSharedSearchCache;

inline constexpr const char* kVLSmallImageCellIdentifier = "VLSmallImageCell";

class VLSearchDataSource : public ui::CollectionViewDataSource {
  public:
    explicit VLSearchDataSource(std::shared_ptr<VLSharedSearchCache> cache);

    const std::shared_ptr<VLSharedSearchCache>& cache() const { return cache_; }
    // Suggestions and Results list their items; every other state lists nothing.
    void setDisplayState(VLSearchDisplayState state) { displayState_ = state; }
    // The theme the cells are given.
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }

    // The item a row shows; nullptr past the end.
    std::shared_ptr<VLItem> itemAtRow(std::size_t row) const;

    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;

    // The items that may be shown, in their order: all of them for no profile; otherwise those that
    // match the store's Family filter, which follows the active profile (Family content unless the
    // adult profile is active). With `shouldReportFiltering`, a removal is sent to the crash
    // reporter as a non-fatal report naming `profile`.
    static std::vector<std::shared_ptr<VLItem>> filterItems(const std::vector<std::shared_ptr<VLItem>>& items,
                                                            ProfileType profile, bool shouldReportFiltering);

  private:
    std::shared_ptr<VLSharedSearchCache> cache_;
    std::shared_ptr<Theme> theme_;
    VLSearchDisplayState displayState_ = VLSearchDisplayState::Idle;
};
