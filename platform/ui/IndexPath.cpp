/*
 * Formats index paths as text and keeps a sorted set of indexes in step with inserted or removed
 * rows.
 */
#include "ui/IndexPath.h"

namespace ui {

std::string toString(const IndexPath& indexPath) {
    return "{" + std::to_string(indexPath.section) + ", " + std::to_string(indexPath.row) + "}";
}

IndexSet IndexSet::range(std::size_t location, std::size_t length) {
    IndexSet set;
    set.addRange(location, length);
    return set;
}

void IndexSet::addRange(std::size_t location, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) indexes_.insert(location + i);
}

void IndexSet::shiftIndexesStartingAtIndex(std::size_t index, long delta) {
    // A negative shift removes the run it closes, [index + delta, index), as the platform does.
    long removedFrom = static_cast<long>(index) + (delta < 0 ? delta : 0);
    // Collected apart so moved values never mix with ones still to visit. With index 5 and delta
    // -2, removedFrom is 3: 2 stays, 3 and 4 go, 5 becomes 3.
    std::set<std::size_t> shifted;
    for (std::size_t value : indexes_) {
        long v = static_cast<long>(value);
        if (value >= index) {
            long moved = v + delta;
            if (moved >= 0) shifted.insert(static_cast<std::size_t>(moved));
        } else if (v < removedFrom) {
            shifted.insert(value);
        }
    }
    indexes_ = std::move(shifted);
}

}  // namespace ui
