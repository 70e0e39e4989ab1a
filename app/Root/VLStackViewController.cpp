/*
 * Sets the side drawer up so that drags starting on scrolling content stay with that content, then
 * lays a loading screen over the whole container as soon as its view loads. Toggling the menu
 * splits by device: a pad only flips a flag, anything else slides the left controller.
 * Presentations and dismissals ask the same keeper for their animation, so the two halves of a
 * modal can share state.
 */
#include "Root/VLStackViewController.h"

#include "Root/VLFullScreenLoadingViewController.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "foundation/Device.h"
#include "ui/CollectionView.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/WebView.h"

void VLStackViewController::initWithNibName(std::optional<std::string> nibName,
                                            const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::DrawerController::initWithNibName(std::move(nibName), bundle);
    addNonPanningViewClass<ui::CollectionView>();
    addNonPanningViewClass<ui::TableView>();
    addNonPanningViewClass<ui::ScrollView>();
    addNonPanningViewClass<ui::WebView>();
    setPanningDisabledWhileContentIsPushed(true);
    contentContainerView()->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    previousReachabilityStatus_ = -1;
}

void VLStackViewController::viewDidLoad() {
    ui::DrawerController::viewDidLoad();
    // This class only raises the flag; it goes down through setDisplayingFullScreenModal.
    displayingFullScreenModal_ = true;
    initialLoadController_ = ui::ViewController::create<VLFullScreenLoadingViewController>();
    addChildViewController(initialLoadController_);
    auto cover = initialLoadController_->view();
    // Bounds rather than frame, because the cover is placed in the container view's own
    // coordinates.
    cover->setFrame(view()->bounds());
    cover->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    // Added after the base has loaded its view, so the cover lies above the subviews made there.
    view()->addSubview(cover);
    initialLoadController_->didMoveToParentViewController(shared_from_this());
}

void VLStackViewController::toggleMainMenu(bool animated) {
    if (fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad) {
        // The flag is the whole effect on a pad: the left controller does not move and animated is
        // ignored.
        dropMenuVisible_ = !dropMenuVisible_;
        return;
    }
    toggleLeftController(animated);
}

ui::AnimatedTransitioningPtr VLStackViewController::animationControllerForPresentedController(
    const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) {
    return modalTransitions_.transitionForPresented(presented);
}

ui::AnimatedTransitioningPtr VLStackViewController::animationControllerForDismissedController(
    const ui::ViewControllerPtr& dismissed) {
    return modalTransitions_.transitionForDismissed(dismissed);
}
