#pragma once
// The section header of the browsing lists: one title label on the theme's background, slightly
// transparent so the rows show through while it floats. Built by the nib "VLSectionHeader".
//
//   VLSectionHeader::registerNib();                       // once, with the other nibs
//   auto header = ui::loadInstanceFromNib<VLSectionHeader>("VLSectionHeader");
//   header->apply(*theme);
//   header->titleLabel()->setText("A");

#include <memory>
#include <string>

#include "Theme/Theme.h"
#include "ui/View.h"

namespace ui {
class Label;
}

class VLSectionHeader : public ui::View, public Themeable {
  public:
    static constexpr const char* kNibName = "VLSectionHeader";
    static constexpr double kAlpha = 0.9;

    std::string className() const override { return "VLSectionHeader"; }
    static void registerNib();

    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }

    void apply(const Theme& theme) override;

  private:
    void setup();
    std::shared_ptr<ui::Label> titleLabel_;
};
