#include "Series/Overview/VLOverviewLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/CollectionViewLayout.h"

ui::LayoutAttributesList VLOverviewLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) {
    auto attributes = VLSeriesCollectionViewLayout::layoutAttributesForElementsInRect(rect);
    ui::LayoutAttributesList line;
    double reference = std::numeric_limits<double>::min();
    for (const auto& element : attributes) {
        if (!element || element->representedElementCategory() != ui::CollectionElementCategory::Cell)
            continue;
        const auto frame = element->frame();
        const double centre = frame.origin.y + frame.size.height * 0.5;
        if (std::fabs(centre - reference) > 1.0) {
            alignTopElements(line);
            line.clear();
            reference = centre;
        }
        line.push_back(element);
    }
    alignTopElements(line);
    return attributes;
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
