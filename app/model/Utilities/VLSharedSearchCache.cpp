/*
 * Resets the remembered search text, results and suggestions to empty.
 */
#include "Utilities/VLSharedSearchCache.h"

void VLSharedSearchCache::setup() {
    lastSearchString_.clear();
    items_.clear();
    suggestedItems_.clear();
}
