#include "Series/Overview/VLOverviewLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/CollectionViewLayout.h"

namespace {

bool isCell(const ui::LayoutAttributesPtr& element) {
    return element && element->representedElementCategory() == ui::CollectionElementCategory::Cell;
}

}  // namespace

// The flow layout answers a rect with the cells whose own, centred frames reach into it, so a rect
// through part of a line (the point a tap asks about, the screen's edge) would leave out a shorter
// cell whose moved-up frame lies in it: the top of the key art beside a long description would take
// no taps. So the lines are aligned whole, and the cells that then reach the rect are answered.
ui::LayoutAttributesList VLOverviewLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) {
    ui::LayoutAttributesList result;
    for (auto& element : VLSeriesCollectionViewLayout::layoutAttributesForElementsInRect(rect))
        if (element && !isCell(element)) result.push_back(std::move(element));
    for (auto& cell : alignedCells())
        if (ui::showsIn(cell->frame(), rect)) result.push_back(std::move(cell));
    return result;
}

ui::LayoutAttributesPtr VLOverviewLayout::layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) {
    for (auto& cell : alignedCells())
        if (cell->indexPath() == indexPath) return cell;
    return VLSeriesCollectionViewLayout::layoutAttributesForItemAtIndexPath(indexPath);
}

ui::LayoutAttributesList VLOverviewLayout::alignedCells() {
    const auto size = collectionViewContentSize();
    auto attributes = VLSeriesCollectionViewLayout::layoutAttributesForElementsInRect(
        {-1, -1, std::max(0.0, size.width) + 2, std::max(0.0, size.height) + 2});
    ui::LayoutAttributesList cells, line;
    double reference = std::numeric_limits<double>::min();
    for (auto& element : attributes) {
        if (!isCell(element)) continue;
        const auto frame = element->frame();
        const double centre = frame.origin.y + frame.size.height * 0.5;
        if (std::fabs(centre - reference) > 1.0) {
            alignTopElements(line);
            line.clear();
            reference = centre;
        }
        line.push_back(element);
        cells.push_back(std::move(element));
    }
    alignTopElements(line);
    return cells;
}

void VLOverviewLayout::alignTopElements(ui::LayoutAttributesList& line) {
    if (line.empty()) return;
    auto sorted = line;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a->frame().size.height < b->frame().size.height;
    });
    const double top = sorted.back()->frame().origin.y;
    for (const auto& element : line) {
        auto frame = element->frame();
        frame.origin.y = top;
        element->setFrame(frame);
    }
}
