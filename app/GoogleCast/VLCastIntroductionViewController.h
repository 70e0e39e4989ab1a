#pragma once
// The one-time overlay that points at the cast button: "Touch to cast videos to your TV" and "OK" over
// a darkened screen with a spotlight on the cast icon. The presenter sets castIconCenterPoint before
// presenting it; "OK" dismisses it.

#include <memory>

#include "graphics/Geometry.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class VLCastIntroductionViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLCastIntroductionViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<ui::Label>& castLabel() const { return castLabel_; }
    const std::shared_ptr<ui::Button>& okButton() const { return okButton_; }
    gfx::Point castIconCenterPoint() const { return castIconCenterPoint_; }
    void setCastIconCenterPoint(gfx::Point point) { castIconCenterPoint_ = point; }
    double rightCastButtonOffset() const { return rightCastButtonOffset_; }

    void okButtonTapped();

  private:
    std::shared_ptr<ui::Label> castLabel_;
    std::shared_ptr<ui::Button> okButton_;
    gfx::Point castIconCenterPoint_;
    double rightCastButtonOffset_ = 0;
};
