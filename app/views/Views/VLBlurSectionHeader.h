#pragma once
// A section header on a black blur panel, built by the nib "VLBlurSectionHeader" (see registerNib).

#include <memory>

#include "Views/VLBlurView.h"
#include "ui/Label.h"
#include "ui/View.h"

class VLBlurSectionHeader : public ui::View {
  public:
    std::string className() const override { return "VLBlurSectionHeader"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    std::shared_ptr<VLBlurView> blurBackground() const { return blurBackground_.lock(); }
    void setBlurBackground(const std::shared_ptr<VLBlurView>& view) { blurBackground_ = view; }
    std::shared_ptr<ui::Label> textLabel() const { return textLabel_.lock(); }
    void setTextLabel(const std::shared_ptr<ui::Label>& label) { textLabel_ = label; }

    // The nib: a blur panel filling the header and a label inset 15 points on the left.
    static void registerNib();
    static constexpr const char* kNibName = "VLBlurSectionHeader";

  private:
    void setup();
    std::weak_ptr<VLBlurView> blurBackground_;
    std::weak_ptr<ui::Label> textLabel_;
};
