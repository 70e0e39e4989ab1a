#pragma once
// A table cell that shows the checkmark exactly while it is selected.

#include "ui/TableViewCell.h"

class VLCheckmarkTableCell : public ui::TableViewCell {
  public:
    std::string className() const override { return "VLCheckmarkTableCell"; }
    using ui::TableViewCell::setSelected;
    void setSelected(bool selected, bool animated) override;
};
