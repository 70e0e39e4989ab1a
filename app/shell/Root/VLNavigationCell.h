#pragma once
// A row of the main menu: the title in the light face and a selection indicator in the brand blue
// that shows while the row is selected, or while an unselected row is highlighted.

#include <memory>
#include <string>

#include "ui/TableViewCell.h"

namespace ui {
class Label;
}

class VLNavigationCell : public ui::TableViewCell {
  public:
    std::string className() const override { return "VLNavigationCell"; }
    void initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<ui::Label>& navigationTitleLabel() const { return navigationTitleLabel_; }
    const std::shared_ptr<ui::View>& selectionIndicator() const { return selectionIndicator_; }

  private:
    std::shared_ptr<ui::Label> navigationTitleLabel_;
    std::shared_ptr<ui::View> selectionIndicator_;
};
