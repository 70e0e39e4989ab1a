/*
 * Turns each section's layout type into item sizes and insets for a flow layout, with widths taken
 * from the collection view's current frame.
 */
#include "Home/VLShelvesLayoutDelegate.h"

std::optional<gfx::Size> VLShelvesLayoutDelegate::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                         ui::CollectionViewLayout&,
                                                                         const ui::IndexPath& indexPath) {
    const double width = collectionView.frame().width();
    // Locking the weak reference keeps the data source alive for the rest of the call.
    auto source = delegate();
    if (!source) return gfx::Size{width, shelfHeight_};
    switch (source->shelfLayoutForSection(indexPath.section)) {
        case VLShelfLayoutType::HalfWidth:
            // At width 1024 an item is 482 by 452. Two take 964 and the side insets 40, so a pair
            // fits in one row with 20 points to spare.
            return gfx::Size{width * 0.5 - 30, width * 0.5 - 60};
        case VLShelfLayoutType::Shelf:
            return gfx::Size{width, shelfHeight_};
        case VLShelfLayoutType::Carousel:
            return carouselCellSize(width);
        // Handled by the return below the switch, which gives 1024 by 452 at width 1024.
        case VLShelfLayoutType::FullWidth:
            break;
    }
    return gfx::Size{width, width * 0.5 - 60};
}

std::optional<double> VLShelvesLayoutDelegate::minimumInteritemSpacingForSectionAtIndex(
    ui::CollectionView&, ui::CollectionViewLayout&, std::size_t) {
    return 0.0;
}

std::optional<gfx::EdgeInsets> VLShelvesLayoutDelegate::insetForSectionAtIndex(ui::CollectionView&,
                                                                               ui::CollectionViewLayout&,
                                                                               std::size_t section) {
    auto source = delegate();
    if (source && source->shelfLayoutForSection(section) == VLShelfLayoutType::HalfWidth)
        return gfx::EdgeInsets{5, 20, 5, 20};
    return gfx::EdgeInsets{};
}
