/*
 * Declares a header view that owns its subviews and the two constraints that differ between tablet
 * and phone. The accessors hand out those same shared objects, which are null until initWithFrame
 * has built them.
 */
#pragma once
// The 57-point header of the receiver list in the device sheet and popover: the cast icon and
// "Connect to Device" over a separator.

#include <memory>

#include "ui/View.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

class VLChromecastTableHeader : public ui::View {
  public:
    // Also the height of the frame that the registered factory gives a new header.
    static constexpr double kHeight = 57;
    static constexpr const char* kNibName = "VLChromecastTableHeader";
    static void registerNib();

    std::string className() const override { return "VLChromecastTableHeader"; }
    void initWithFrame(const gfx::Rect& frame) override;
    // Applies the styling again without building; repeating it is harmless because it only assigns
    // fixed values.
    void awakeFromNib() override;

    const std::shared_ptr<ui::ImageView>& castImageView() const { return castImageView_; }
    const std::shared_ptr<ui::Label>& headerLabel() const { return headerLabel_; }
    const std::shared_ptr<ui::View>& separatorView() const { return separatorView_; }
    const std::shared_ptr<ui::LayoutConstraint>& separatorLeadingConstraint() const {
        return separatorLeadingConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& imageLeadingConstraint() const {
        return imageLeadingConstraint_;
    }

  private:
    void build();
    void setup();

    std::shared_ptr<ui::ImageView> castImageView_;
    std::shared_ptr<ui::Label> headerLabel_;
    std::shared_ptr<ui::View> separatorView_;
    // Its constant is 12 on the phone and 0 on the tablet, where the line runs the full width.
    std::shared_ptr<ui::LayoutConstraint> separatorLeadingConstraint_;
    // Its constant is 12 on the phone and 16 on the tablet; changing it moves the label too.
    std::shared_ptr<ui::LayoutConstraint> imageLeadingConstraint_;
};
