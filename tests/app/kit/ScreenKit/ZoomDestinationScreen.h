#pragma once
// A screen the kit's zoom lands on, as the episode screen is to it: a custom transition destination
// whose key art (an image view with no picture until the zoom hands it the tile's) is where the zoom
// ends. The kit's tests push it instead of a section's screen, which they cannot link.

#include <memory>
#include <string>

#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "ui/ImageView.h"

namespace vtest {

class ZoomDestinationScreen : public VLRootViewController, public VLTransitionView {
  public:
    std::string className() const override { return "ZoomDestinationScreen"; }
    bool isCustomTransitionDestination() const override { return true; }

    void viewDidLoad() override {
        VLRootViewController::viewDidLoad();
        keyArt_->setFrame({{0, 0}, {375, 211}});
        view()->addSubview(keyArt_);
    }
    std::shared_ptr<ui::View> viewForTransition() override {
        view();
        return keyArt_;
    }
    const std::shared_ptr<ui::ImageView>& keyArtImageView() const { return keyArt_; }

  private:
    std::shared_ptr<ui::ImageView> keyArt_ = ui::View::create<ui::ImageView>();
};

}  // namespace vtest
