#pragma once
// The row of the popover lists (folders, cast devices). On a pad the selection is a thin tint-coloured
// bar at the left; on a phone the row's background shows the highlight, and a selected row keeps it
// when the finger lifts.

#include <memory>

#include "ui/TableViewCell.h"

class VLPopoverTableViewCell : public ui::TableViewCell {
  public:
    std::string className() const override { return "VLPopoverTableViewCell"; }
    void initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) override;

    // Present on a pad only.
    const std::shared_ptr<ui::View>& selectionIndicator() const { return selectionIndicator_; }

    using ui::TableViewCell::setHighlighted;
    using ui::TableViewCell::setSelected;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

  private:
    void setup();
    void setRowBackground(const gfx::Color& color);
    void setIndicatorShown(bool shown);

    std::shared_ptr<ui::View> selectionIndicator_;
};
