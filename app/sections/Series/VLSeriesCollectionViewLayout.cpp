#include "Series/VLSeriesCollectionViewLayout.h"

#include <cmath>

#include "Series/VLSeriesLayout.h"
#include "ui/CollectionView.h"

void VLSeriesCollectionViewLayout::prepareLayout() {
    // The flow layout's setters invalidate the layout: only changes are set, so a pass does not ask
    // for another.
    if (minimumLineSpacing() != 0) setMinimumLineSpacing(0);
    if (minimumInteritemSpacing() != 0) setMinimumInteritemSpacing(0);
    if (sectionInset() != gfx::EdgeInsets{}) setSectionInset({});
    auto grid = collectionView();
    const double width = grid ? grid->bounds().width() : 0;
    gfx::Size item;
    if (SeriesLayout::isPad()) {
        const double margin = SeriesLayout::isPortraitStatusBar() ? 40 : 332;
        item = {std::max(0.0, width - margin), 155};
        setBlurBackgroundSize({width, std::floor(width / kBandAspectRatio)});
    } else {
        item = {width, 75};
        setBlurBackgroundSize({width, width / kBandAspectRatio});
    }
    if (itemSize() != item) setItemSize(item);
    prepareLayoutAdjustingSizes(false);
}
