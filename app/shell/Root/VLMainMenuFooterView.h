#pragma once
// The phone menu's footer: the current tenant's logo at the bottom of the menu.

#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {
class ImageView;
}

class VLMainMenuFooterView : public ui::View {
  public:
    std::string className() const override { return "VLMainMenuFooterView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    // The logo follows the current tenant.
    void setup();
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }

  private:
    std::shared_ptr<ui::ImageView> logoImageView_;
};
