/*
 * Sets a progress bar's visibility, duration and position from an item and its shared bookmark.
 */
#include "Home/VLItemPlayProgress.h"

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Views/VLPlayProgressBar.h"

void VLShowItemPlayProgress(VLPlayProgressBar& bar, const VLItem& item, bool show) {
    // Hiding changes only the alpha; the bar keeps its old duration and position.
    if (!show) {
        bar.setAlpha(0);
        return;
    }
    bar.setAlpha(1);
    if (item.prices().empty()) {
        bar.setPlayPosition(0);
        return;
    }
    auto stream = VLItemClassification::movieMediaContentForType(item, VLMediaContentType::HLSFairPlay);
    // Without a stream the duration is explicitly emptied, so a reused bar keeps none from an
    // earlier item.
    bar.setDuration(stream ? stream->duration() : std::nullopt);
    bar.setPlayPosition(
        static_cast<double>(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(item)));
}
