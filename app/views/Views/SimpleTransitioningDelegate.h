#pragma once
// A transitioning delegate that hands out one prepared presentation controller. A presented
// controller keeps its transitioning delegate weakly, so the presenter holds this one (as
// `popupSimpleTransitioningDelegate`), and this one holds the presentation controller.

#include <memory>

#include "ui/PresentationController.h"
#include "ui/Transitioning.h"

class SimpleTransitioningDelegate : public ui::ViewControllerTransitioningDelegate {
  public:
    const std::shared_ptr<ui::PresentationController>& presentationController() const {
        return presentationController_;
    }
    void setPresentationController(std::shared_ptr<ui::PresentationController> controller) {
        presentationController_ = std::move(controller);
    }

    // The stored controller, whatever the arguments. No animators: the standard modal transition runs.
    std::shared_ptr<ui::PresentationController> presentationControllerForPresentedViewController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override {
        return presentationController_;
    }

  private:
    std::shared_ptr<ui::PresentationController> presentationController_;
};
