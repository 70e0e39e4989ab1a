#pragma once
// The drawer container as the content screens and their navigation controller see it: its menu and
// whether the start-up screens still run. The container belongs to the shell, above the screens; they
// know it by this interface only.
//
//   if (auto drawer = VLContentDrawer::of(*this)) drawer->toggleMainMenu(true);

#include <memory>

namespace ui {
class ViewController;
}

// Posted by the tablet's drop-down menu as it shows and hides; no object.
inline constexpr const char* kVLNotificationMainMenuDisplayed = "VLNotificationMainMenuDisplayed";
inline constexpr const char* kVLNotificationMainMenuHidden = "VLNotificationMainMenuHidden";

class VLContentDrawer {
  public:
    virtual ~VLContentDrawer() = default;

    // Tablet: the drop-down menu is shown.
    virtual bool isDropMenuVisible() const = 0;
    // The start-up screens are still running.
    virtual bool isDisplayingFullScreenModal() const = 0;
    // Phone: shows or hides the menu on the left; tablet: the drop-down menu.
    virtual void toggleMainMenu(bool animated) = 0;
    // The main menu's home entry; nothing without a menu.
    virtual void navigateHome() = 0;

    // The drawer container holding `controller`, when it is one of these.
    static std::shared_ptr<VLContentDrawer> of(ui::ViewController& controller);
};
