#pragma once
// The filled, rounded button of forms and overlays ("Try Again"): the tint colour when enabled, a
// light grey when disabled, white title, corner radius 3.

#include "ui/Button.h"

class VLRoundedRectButton : public ui::Button {
  public:
    std::string className() const override { return "VLRoundedRectButton"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;
    void setEnabled(bool enabled) override;

  private:
    void setup();
};
