/*
 * Declares a table cell that owns its two labels and its check mark. They are created when the
 * cell is initialised with a style, and the accessors return null pointers before that.
 */
#pragma once
// A receiver row of the device sheet: its friendly name over its model name, with a selection mark.

#include <memory>

#include "ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class VLCustomActionSheetCell : public ui::TableViewCell {
  public:
    static constexpr const char* kNibName = "VLCustomActionSheetCell";
    static void registerNib();

    std::string className() const override { return "VLCustomActionSheetCell"; }
    void initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    // Restyles only, which also hides the check mark again until the next setSelected.
    void awakeFromNib() override;
    using ui::TableViewCell::setSelected;
    // The using-declaration above keeps the base class's other setSelected overloads callable,
    // since this override would otherwise hide them.
    void setSelected(bool selected, bool animated) override;

    const std::shared_ptr<ui::ImageView>& selectedImageView() const { return selectedImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& deviceNameLabel() const { return deviceNameLabel_; }

  private:
    void build();
    void setup();

    std::shared_ptr<ui::ImageView> selectedImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> deviceNameLabel_;
};
