#pragma once
// The overview of a series' seasons and episodes. For now: the view that takes part in the zoom
// transition (the chosen episode tile's image, else none) and the scroll view the cast bar adjusts.

#include <memory>

#include "Root/VLRootViewController.h"
#include "Root/VLTransitionView.h"

class VLOverviewViewController : public VLRootViewController, public VLTransitionView {
  public:
    std::string className() const override { return "VLOverviewViewController"; }
    VLTransitionType transitionType() const override { return VLTransitionType::Zoom; }

    const std::shared_ptr<ui::View>& selectedTileImageView() const { return selectedTileImageView_; }
    void setSelectedTileImageView(std::shared_ptr<ui::View> view) {
        selectedTileImageView_ = std::move(view);
    }
    std::shared_ptr<ui::View> viewForTransition() override { return selectedTileImageView_; }

  private:
    std::shared_ptr<ui::View> selectedTileImageView_;
};
