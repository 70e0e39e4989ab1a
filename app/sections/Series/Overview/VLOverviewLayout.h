#pragma once
// The layout of the regular-width overview: the series layout, with the cells of each line moved up
// to the top of the tallest one (the flow layout centres them).

#include <string>

#include "Series/VLSeriesCollectionViewLayout.h"

class VLOverviewLayout : public VLSeriesCollectionViewLayout {
  public:
    std::string className() const override { return "VLOverviewLayout"; }
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    ui::LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) override;
    void alignTopElements(ui::LayoutAttributesList& line);

  private:
    // Every cell of the content, each line aligned.
    ui::LayoutAttributesList alignedCells();
};
