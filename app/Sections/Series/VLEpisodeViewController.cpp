/*
 * Lays out the key art with a play button centred on it and hands the item to playback when the
 * button is tapped. The key-art view does three jobs: it shows the picture, supplies the splash
 * image for the player and is the view handed to zoom transitions. It exists only once viewDidLoad
 * has run, so code that needs it depends on the view being loaded.
 */
#include "Sections/Series/VLEpisodeViewController.h"

#include "Sections/MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Sections/MoviePlayer/VLMoviePlayerTransition.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

void VLEpisodeViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    const gfx::Rect area = view()->bounds();
    // The key art spans the width at the poster ratio of 16:9.
    keyArtImageView_ = ui::View::create<ui::ImageView>({{0, 0}, {area.size.width, area.size.width * 9 / 16}});
    keyArtImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill draws past the frame when the image is not 16:9; clipping cuts that off.
    keyArtImageView_->setClipsToBounds(true);
    keyArtImageView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    keyArtImageView_->setAccessibilityIdentifier("keyArt");
    view()->addSubview(keyArtImageView_);

    playButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    playButton_->setImage(gfx::Image::named("btn_play"), ui::ControlState::Normal);
    const gfx::Rect art = keyArtImageView_->frame();
    // Centres the 60 by 60 button on the art: for art of 320 by 180 the origin is 130, 60.
    playButton_->setFrame({{art.size.width / 2 - 30, art.size.height / 2 - 30}, {60, 60}});
    playButton_->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin |
                                     ui::AutoresizingMask::FlexibleRightMargin);
    playButton_->setAccessibilityIdentifier("playButton");
    playButton_->setAccessibilityLabel("Play");
    playButton_->addTarget(fnd::sharedSelf(this), &VLEpisodeViewController::playButtonTapped,
                           ui::ControlEvents::TouchUpInside);
    view()->addSubview(playButton_);
}

void VLEpisodeViewController::playButtonTapped() {
    if (playCatalogItemAction) {
        playCatalogItemAction(assetItem_, nullptr, keyArtImageView_->image());
        return;
    }
    playCatalogItem(assetItem_, nullptr, keyArtImageView_->image());
}

std::shared_ptr<ui::View> VLEpisodeViewController::viewForTransition() {
    // Asking for the view forces it to load, which runs viewDidLoad; without this a transition
    // that asks early would get null.
    view();
    return keyArtImageView_;
}

ui::AnimatedTransitioningPtr VLEpisodeViewController::animationControllerForPresentedController(
    const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
    const ui::ViewControllerPtr& source) {
    if (auto animator =
            VLRootViewController::animationControllerForPresentedController(presented, presenting, source))
        return animator;
    // Other screens get nullptr, which leaves the standard presentation in place.
    if (std::dynamic_pointer_cast<VLDRMVideoPlayerViewController>(presented))
        return std::make_shared<VLMoviePlayerTransition>();
    return nullptr;
}

ui::AnimatedTransitioningPtr VLEpisodeViewController::animationControllerForDismissedController(
    const ui::ViewControllerPtr& dismissed) {
    if (auto animator = VLRootViewController::animationControllerForDismissedController(dismissed))
        return animator;
    if (std::dynamic_pointer_cast<VLDRMVideoPlayerViewController>(dismissed))
        return std::make_shared<VLMoviePlayerTransition>();
    return nullptr;
}
