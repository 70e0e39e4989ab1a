#pragma once
// The navigation bar's cast icon. It follows "VTLMCastStateChanged" by itself and reads the
// application delegate's current cast manager at each redraw, so a replaced manager needs no
// re-binding.

#include <memory>
#include <optional>

#include "foundation/NotificationCenter.h"
#include "graphics/Color.h"
#include "ui/Button.h"

namespace ui {
class ImageView;
}

class VLCastButton : public ui::Button {
  public:
    std::string className() const override { return "VLCastButton"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    // Disabled, its icon is drawn faded, as the bar's disabled buttons are.
    void setEnabled(bool enabled) override;

    const std::shared_ptr<ui::ImageView>& castImageView() const { return castImageView_; }
    const std::optional<gfx::Color>& connectedTintColor() const { return connectedTintColor_; }
    void setConnectedTintColor(std::optional<gfx::Color> color);

    // Idle: the default icon; connecting: three frames over 1 s, repeating; connected or casting: the
    // active icon in the connected tint (white in the Family profile, else the brand tint).
    void updateDisplayForCastState();

  private:
    void setup();

    std::shared_ptr<ui::ImageView> castImageView_;
    std::optional<gfx::Color> connectedTintColor_;
    fnd::Subscription stateObserver_;
};
