/*
 * Runs the default playback sequence around a current and a next title. Configuring stores the
 * title and calls the set-up hooks; a cue point records what follows; moving on makes the next
 * title current, animates to full screen and then removes the children. A ready notification
 * builds a chained player for whatever title is current by then. The hooks are virtual, and the
 * animation hook must call its completion for the later steps to happen.
 */
#include "MoviePlayer/BasePlaybackViewController.h"

#include "MoviePlayer/TVChainPlayViewController.h"
#include "foundation/Weak.h"
#include "ui/View.h"

void BasePlaybackViewController::initWithNibName(std::optional<std::string> nibName,
                                                 const std::shared_ptr<fnd::Bundle>& bundle) {
    chainPlayFocus_ = false;
    currentItem_.reset();
    splashImage_.reset();
    nextItem_.reset();
    chainPlayController_.reset();
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
}

void BasePlaybackViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    killChildren();
}

void BasePlaybackViewController::configureWithItem(const std::shared_ptr<VLItem>& item,
                                                   gfx::ImagePtr splashImage) {
    // Stored before the set-up hooks run, so overrides can already read the item and the image.
    setCurrentItem(item);
    setSplashImage(std::move(splashImage));
    setupPlayerController(item, false);
    setupChainPlayController();
}

void BasePlaybackViewController::removeAllChildren() {
    // A copy, because removing a child changes the parent's own list during the loop.
    const auto children = childViewControllers();
    for (const auto& child : children) {
        child->willMoveToParentViewController(nullptr);
        // Asking for the view of a controller that has not loaded it would load it just to remove
        // it.
        if (child->isViewLoaded()) child->view()->removeFromSuperview();
        child->removeFromParentViewController();
        child->didMoveToParentViewController(nullptr);
    }
}

void BasePlaybackViewController::killChildren() {
    removeAllChildren();
}

void BasePlaybackViewController::reinitializeChildrenForPlayback() {
    killChildren();
}

void BasePlaybackViewController::cuePointHit(const std::shared_ptr<VLItem>& next, int) {
    if (next) setNextItem(next);
}

void BasePlaybackViewController::playerReadyForPlayback() {
    if (!currentItem()) return;
    setupPlayerController(currentItem(), true);
    if (chainPlayController() && chainPlayController()->isViewLoaded())
        chainPlayController()->view()->setHidden(false);
}

void BasePlaybackViewController::playNextEpisode() {
    if (!nextItem()) {
        killChildren();
        dismissPlayer();
        return;
    }
    // Set before the children are rebuilt, since playerReadyForPlayback reads the current item to
    // build the player.
    setCurrentItem(nextItem());
    auto self = fnd::sharedSelf(this);
    // Holds the container until the animation ends.
    animatePlayerFullscreenWithCompletion([self](bool finished) {
        // An interrupted animation reports false and leaves the children in place.
        if (finished) self->reinitializeChildrenForPlayback();
    });
}

void BasePlaybackViewController::dismissChainPlay() {
    // Without chain-play focus there is nothing to dismiss, so a call after the focus was cleared
    // does nothing.
    if (!chainPlayFocus()) return;
    // Stopped before the animation starts, so the countdown cannot reach zero and start the next
    // episode meanwhile.
    if (chainPlayController()) chainPlayController()->stopCountdown();
    std::weak_ptr<BasePlaybackViewController> weak = fnd::sharedSelf(this);
    animatePlayerFullscreenWithCompletion([weak](bool) {
        // Focus is given up when the animation completes, finished or not; if the container is
        // gone by then, nothing happens.
        if (auto self = weak.lock()) self->setChainPlayFocus(false);
    });
}
