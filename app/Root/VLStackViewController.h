#pragma once
// The main window's root: the side-drawer container with the main menu on its left (phone) and the
// content on top. Until the first landing page has loaded it lays a loading screen over everything.
//
// For now it holds the drawer settings, the loading cover and the flags the content screens and the
// navigation controller read; the menu, the root-menu load and the start-up screens build on it.

#include <memory>

#include "Root/VLTransparentModalTransition.h"
#include "ui/DrawerController.h"
#include "ui/Transitioning.h"

class VLFullScreenLoadingViewController;

class VLStackViewController : public ui::DrawerController, public ui::ViewControllerTransitioningDelegate {
  public:
    std::string className() const override { return "VLStackViewController"; }
    // Non-panning views (collection, table, scroll and web views), no swipe below the content's root,
    // the content container's background.
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;

    // Tablet: the drop-down menu is shown.
    bool isDropMenuVisible() const { return dropMenuVisible_; }
    // The start-up screens are still running.
    bool isDisplayingFullScreenModal() const { return displayingFullScreenModal_; }
    void setDisplayingFullScreenModal(bool value) { displayingFullScreenModal_ = value; }
    const std::shared_ptr<VLFullScreenLoadingViewController>& initialLoadController() const {
        return initialLoadController_;
    }
    int previousReachabilityStatus() const { return previousReachabilityStatus_; }

    // Phone: shows or hides the menu on the left; tablet: the drop-down menu.
    void toggleMainMenu(bool animated);

    // As transitioning delegate: the sheet transition, one instance for a presentation and its
    // dismissal, so the dismissal clears the shade the presentation laid.
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override;
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override;

  private:
    bool dropMenuVisible_ = false;
    bool displayingFullScreenModal_ = false;
    std::shared_ptr<VLFullScreenLoadingViewController> initialLoadController_;
    int previousReachabilityStatus_ = -1;
    VLModalTransitionKeeper modalTransitions_;
};
