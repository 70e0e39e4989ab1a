#pragma once
// The player's AirPlay route button: the platform's volume view shown only for its route button, with
// the "btn_airplay" image tinted by the view's tint colour, at the left edge and centred vertically.
// There is no route picker here: the button shows, and the route service (media/AudioSession.h) says
// whether another screen plays the picture.

#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {
class Button;
}

class VLVolumeView : public ui::View {
  public:
    std::string className() const override { return "VLVolumeView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Button>& routeButton() const { return routeButton_; }

  private:
    void setup();
    std::shared_ptr<ui::Button> routeButton_;
};
