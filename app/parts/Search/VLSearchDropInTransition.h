#pragma once
// Presents and dismisses the phone search screen, inside its navigation controller, over a blurred
// backdrop: presenting fades the screen in (0.3 s) with its navigation bar parked above the screen and
// the search bar taking the keyboard; dismissing gives up the keyboard and fades it out. A content
// screen makes a new one for each presentation and each dismissal.
//
//   auto dropIn = std::make_shared<VLSearchDropInTransition>(theme());   // theme may be empty: dark

#include <memory>

#include "ui/Transitioning.h"

namespace ui {
class View;
}
class Theme;

// What the drop-in needs of the search screen: the bar that takes and gives up the keyboard.
class VLSearchDropInScreen {
  public:
    virtual ~VLSearchDropInScreen() = default;
    virtual std::shared_ptr<ui::View> searchBarForDropIn() const = 0;
};

class VLSearchDropInTransition : public ui::ViewControllerAnimatedTransitioning {
  public:
    // Where the search screen's navigation bar waits until the keyboard brings it down.
    static constexpr double kHiddenNavigationBarY = -64.0;

    explicit VLSearchDropInTransition(std::shared_ptr<Theme> theme = nullptr) : theme_(std::move(theme)) {}

    double timeDuration() const { return timeDuration_; }
    void setTimeDuration(double seconds) { timeDuration_ = seconds; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }

    double transitionDuration(const ui::TransitionContextPtr& context) override { return timeDuration_; }
    void animateTransition(const ui::TransitionContextPtr& context) override;

  private:
    double timeDuration_ = 0.3;
    std::shared_ptr<Theme> theme_;
};
