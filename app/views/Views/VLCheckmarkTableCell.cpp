#include "Views/VLCheckmarkTableCell.h"

void VLCheckmarkTableCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    // Set on both outcomes, so a reused cell loses its old checkmark when deselected.
    setAccessoryType(selected ? ui::TableViewCellAccessoryType::Checkmark
                              : ui::TableViewCellAccessoryType::None);
}
