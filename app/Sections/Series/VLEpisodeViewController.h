#pragma once
// The movie and episode screen. For now: the item it shows and its key-art image, the view that takes
// part in the zoom transition and the player's zoom.

#include <functional>
#include <memory>

#include "Root/VLRootViewController.h"
#include "Root/VLTransitionView.h"
#include "graphics/Image.h"

namespace ui {
class Button;
class ImageView;
}  // namespace ui
class VLItem;

class VLEpisodeViewController : public VLRootViewController, public VLTransitionView {
  public:
    std::string className() const override { return "VLEpisodeViewController"; }
    bool isCustomTransitionDestination() const override { return true; }
    void viewDidLoad() override;

    const std::shared_ptr<VLItem>& assetItem() const { return assetItem_; }
    void setAssetItem(std::shared_ptr<VLItem> item) { assetItem_ = std::move(item); }
    const std::shared_ptr<ui::ImageView>& keyArtImageView() const { return keyArtImageView_; }
    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }

    // When set, the play button runs this instead of the router's play entry point (the item, no
    // transitioning delegate, the key art as splash image).
    std::function<void(const std::shared_ptr<VLItem>&,
                       const std::shared_ptr<ui::ViewControllerTransitioningDelegate>&, gfx::ImagePtr)>
        playCatalogItemAction;
    // Plays the item with its key art as splash image.
    void playButtonTapped();

    // The key-art image view.
    std::shared_ptr<ui::View> viewForTransition() override;

    // The base's animators first; a player screen coming or going zooms from or to the key art.
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override;
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override;

  private:
    std::shared_ptr<VLItem> assetItem_;
    std::shared_ptr<ui::ImageView> keyArtImageView_;
    std::shared_ptr<ui::Button> playButton_;
};
