/*
 * Derives the series grid's item size and blur band size from the collection view's current width
 * on each prepareLayout.
 */
#include "Sections/Series/VLSeriesCollectionViewLayout.h"

#include <cmath>

#include "Sections/Series/VLSeriesLayout.h"
#include "ui/CollectionView.h"

void VLSeriesCollectionViewLayout::prepareLayout() {
    setMinimumLineSpacing(0);
    setMinimumInteritemSpacing(0);
    setSectionInset({});
    auto grid = collectionView();
    const double width = grid ? grid->bounds().width() : 0;
    if (SeriesLayout::isPad()) {
        const double margin = SeriesLayout::isPortraitStatusBar() ? 40 : 332;
        // At width 768 in portrait the items are 728 wide; the clamp avoids a negative width when
        // there is no grid.
        setItemSize({std::max(0.0, width - margin), 155});
        setBlurBackgroundSize({width, std::floor(width / kBandAspectRatio)});
    } else {
        setItemSize({width, 75});
        setBlurBackgroundSize({width, width / kBandAspectRatio});
    }
    prepareLayoutAdjustingSizes(false);
}
