/*
 * Takes the flow layout's attributes, for a rect or for one item, and sets only their z-index
 * through one shared helper, so an item gets the same depth whichever way it is asked for.
 */
#include "Series/VLEpisodeViewCollectionViewLayout.h"

namespace {

void setZIndex(ui::LayoutAttributes& attributes) {
    attributes.setZIndex(attributes.indexPath().section == 0
                             ? VLEpisodeViewCollectionViewLayout::kKeyArtZIndex
                             : VLEpisodeViewCollectionViewLayout::kContentZIndex);
}

}  // namespace

ui::LayoutAttributesList VLEpisodeViewCollectionViewLayout::layoutAttributesForElementsInRect(
    const gfx::Rect& rect) {
    auto list = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    for (const auto& attributes : list)
        if (attributes) setZIndex(*attributes);
    return list;
}

ui::LayoutAttributesPtr VLEpisodeViewCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) {
    auto attributes = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    // A null result from the base layout is passed on unchanged.
    if (attributes) setZIndex(*attributes);
    return attributes;
}
