#pragma once
// A translucent panel: a toolbar behind the panel's content provides the blur. Bars, menus, popover
// lists and error screens sit on it.
//
//   auto panel = ui::View::create<VLBlurView>(bounds);
//   panel->setBlurBarStyle(ui::BarStyle::Black);
//   panel->addSubview(content);   // stays above the blur

#include <memory>

#include "ui/NavigationController.h"
#include "ui/Toolbar.h"
#include "ui/View.h"

class VLBlurView : public ui::View {
  public:
    std::string className() const override { return "VLBlurView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;
    void layoutSubviews() override;

    void setBlurBarStyle(ui::BarStyle style);
    const std::shared_ptr<ui::Toolbar>& toolBar() const { return toolBar_; }

  private:
    void setup();
    std::shared_ptr<ui::Toolbar> toolBar_;
};
