#pragma once
// The navigation controller of the content stacks and of the sign-in window. Over the platform's it
// drops a push asked for while another push is still running, and it is its own delegate.
//
//   auto navigation = ui::NavigationController::create<VLNavigationController>(screen);
//   navigation->pushViewController(detail, true);
//   if (navigation->isPushingViewController()) ...   // a second push now would be dropped

#include <memory>

#include "ui/NavigationController.h"

class VLNavigationController : public ui::NavigationController, public ui::NavigationControllerDelegate {
  public:
    std::string className() const override { return "VLNavigationController"; }
    void initWithRootViewController(const ui::ViewControllerPtr& rootViewController) override;

    // Dropped while isPushingViewController() (nothing is shown or reported); otherwise raises the
    // guard when the push changed the stack.
    void pushViewController(const ui::ViewControllerPtr& viewController, bool animated) override;
    bool isPushingViewController() const { return pushingViewController_; }

    // ---- Navigation controller delegate ----
    void didShowViewController(ui::NavigationController& navigationController,
                               const ui::ViewControllerPtr& viewController, bool animated) override;

  private:
    bool pushingViewController_ = false;
};
