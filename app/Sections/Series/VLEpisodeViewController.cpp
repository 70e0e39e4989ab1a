#include "Sections/Series/VLEpisodeViewController.h"

#include "ui/ImageView.h"

void VLEpisodeViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    const gfx::Rect area = view()->bounds();
    // The key art spans the width at the poster ratio of 16:9.
    keyArtImageView_ = ui::View::create<ui::ImageView>({{0, 0}, {area.size.width, area.size.width * 9 / 16}});
    keyArtImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    keyArtImageView_->setClipsToBounds(true);
    keyArtImageView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    keyArtImageView_->setAccessibilityIdentifier("keyArt");
    view()->addSubview(keyArtImageView_);
}

std::shared_ptr<ui::View> VLEpisodeViewController::viewForTransition() {
    view();
    return keyArtImageView_;
}
