/*
 * Builds the player screen for an item and embeds it as a child view controller filling this one's
 * view. configureWithItem starts the path, setupPlayerController wires the player with this object
 * as both of its delegates, and cuePointHit and dismissPlayer are the calls that come back.
 */
#include "Sections/MoviePlayer/VLPlaybackViewController.h"

#include "Sections/MoviePlayer/VLVideoPlayerController.h"
#include "Theme/AdultModeTheme.h"
#include "ui/View.h"

void VLPlaybackViewController::initWithNibName(std::optional<std::string> nibName,
                                               const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    theme_ = AdultModeTheme::singleton();
}

void VLPlaybackViewController::configureWithItem(const std::shared_ptr<VLItem>& item,
                                                 gfx::ImagePtr splashImage) {
    currentItem_ = item;
    splashImage_ = std::move(splashImage);
    setupPlayerController(item, false);
}

void VLPlaybackViewController::setupPlayerController(const std::shared_ptr<VLItem>& item, bool chained) {
    auto self = fnd::sharedSelf(this);
    auto player = VLVideoPlayerController::create(item, self, self, chained);
    // Containment has a fixed order: the child is added first, its view goes into the hierarchy
    // next, and didMoveToParentViewController closes the sequence.
    addChildViewController(player);
    auto playerView = player->view();
    playerView->setFrame(view()->bounds());
    playerView->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                    ui::AutoresizingMask::FlexibleHeight);
    view()->addSubview(playerView);
    player->didMoveToParentViewController(self);
    // Moved last, since the local pointer is empty afterwards.
    playerController_ = std::move(player);
}

void VLPlaybackViewController::cuePointHit(const std::shared_ptr<VLItem>& next, int countdown) {
    nextItem_ = next;
    countdown_ = countdown;
}

void VLPlaybackViewController::dismissPlayer() {
    dismissViewControllerAnimated(true);
}
