#pragma once
// The tablet's menu button in the navigation bar: its arrow shows while the drop-down menu is shown,
// fading in and out over 0.2 s as the drawer container reports the menu.

#include <memory>
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/View.h"

namespace ui {
class Button;
class ImageView;
}  // namespace ui

class VLMainMenuButton : public ui::View {
  public:
    static constexpr double kArrowFadeDuration = 0.2;
    // The inner button's accessibility identifier.
    static constexpr const char* kButtonIdentifier = "menuButton";

    std::string className() const override { return "VLMainMenuButton"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    std::shared_ptr<ui::ImageView> arrowImage() const { return arrowImage_.lock(); }
    std::shared_ptr<ui::Button> button() const { return button_.lock(); }

  private:
    void setup();
    void fadeArrowTo(double alpha);

    // Outlets, held weakly: the view hierarchy owns them.
    std::weak_ptr<ui::ImageView> arrowImage_;
    std::weak_ptr<ui::Button> button_;
    fnd::Subscription displayedObserver_;
    fnd::Subscription hiddenObserver_;
};
