#pragma once
// The way to the debug screen: a "Debug" button on a screen (the sign-in screen), present only when
// the setting VANTOR_DEBUG_MENU is "1". It presents the debug screen from that screen and, when the
// debug screen has applied its picks, dismisses it again.
//
//   void VLLoginViewController::viewDidLoad() {
//       ...
//       DebugMenu::installIn(shared_from_this());   // nothing unless VANTOR_DEBUG_MENU=1
//   }

#include <memory>

#include "QA/DebugViewController.h"

namespace ui {
class Button;
}

inline constexpr const char* kDebugMenuSetting = "VANTOR_DEBUG_MENU";

class DebugMenu : public DebugSettingsConfigurable, public std::enable_shared_from_this<DebugMenu> {
  public:
    static bool isEnabled();
    // Adds the button to the screen's view and answers the entry; nothing when the setting is off.
    static std::shared_ptr<DebugMenu> installIn(const std::shared_ptr<ui::ViewController>& screen);

    std::shared_ptr<ui::Button> button() const { return button_.lock(); }
    // Presents the debug screen from the screen, when it is still there and presents nothing else.
    void open();
    void configurationDidFinish() override;

  private:
    std::weak_ptr<ui::ViewController> screen_;
    // The button's action keeps this entry alive; the entry only looks at the button.
    std::weak_ptr<ui::Button> button_;
};
