#pragma once
// The navigation controller of the Family PIN screens (the exit screen and the forgot-PIN screen
// pushed on it). On a phone it turns the status bar dark while it shows and light again when it goes;
// on a tablet it leaves the status bar alone.
//
//   auto exit = KidsModeExitViewController::buildWithTheme(KidsModeTheme::singleton(), self);
//   auto nav = ui::NavigationController::create<PINScreenNavigationController>(exit);
//   presentViewController(nav, true);

#include "ui/NavigationController.h"

class PINScreenNavigationController : public ui::NavigationController {
  public:
    std::string className() const override { return "PINScreenNavigationController"; }

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
