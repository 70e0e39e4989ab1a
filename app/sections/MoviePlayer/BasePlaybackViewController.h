#pragma once
// The playback template: one title at a time (the current item), the title chain play starts next,
// and the chain-play controller. It fixes the order of the set-up steps and the default reactions to
// next-episode, exit and chain-play events; VLPlaybackViewController supplies the player and the
// chain-play choreography. Every step calls the virtual operation, so an override always runs.

#include <functional>
#include <memory>

#include "MoviePlayer/PlaybackDelegate.h"
#include "graphics/Image.h"
#include "ui/ViewController.h"

class TVChainPlayViewController;
class VLItem;

class BasePlaybackViewController : public ui::ViewController,
                                   public PlaybackDelegate,
                                   public ChainPlayDelegate {
  public:
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;

    bool chainPlayFocus() const { return chainPlayFocus_; }
    void setChainPlayFocus(bool focus) { chainPlayFocus_ = focus; }
    const std::shared_ptr<VLItem>& currentItem() const { return currentItem_; }
    void setCurrentItem(std::shared_ptr<VLItem> item) { currentItem_ = std::move(item); }
    const gfx::ImagePtr& splashImage() const { return splashImage_; }
    void setSplashImage(gfx::ImagePtr image) { splashImage_ = std::move(image); }
    const std::shared_ptr<VLItem>& nextItem() const { return nextItem_; }
    void setNextItem(std::shared_ptr<VLItem> item) { nextItem_ = std::move(item); }
    const std::shared_ptr<TVChainPlayViewController>& chainPlayController() const {
        return chainPlayController_;
    }
    void setChainPlayController(std::shared_ptr<TVChainPlayViewController> controller) {
        chainPlayController_ = std::move(controller);
    }

    void viewWillDisappear(bool animated) override;
    // The item and image, then the player (not chained), then the chain-play controller.
    virtual void configureWithItem(const std::shared_ptr<VLItem>& item, gfx::ImagePtr splashImage);
    virtual void setupPlayerController(const std::shared_ptr<VLItem>& item, bool isChainedPlayback) {}
    virtual void setupChainPlayController() {}
    // Does nothing and never completes in the template.
    virtual void animatePlayerFullscreenWithCompletion(std::function<void(bool finished)> completion) {}
    virtual void reinitializeChildrenForPlayback();
    // Removes every child controller at once.
    virtual void killChildren();
    virtual void countdownFinished() {}

    // ---- PlaybackCuePointDelegate ----
    // Records a non-null next title.
    void cuePointHit(const std::shared_ptr<VLItem>& next, int countdown) override;
    void dismissPlayer() override {}
    void playerReadyForPlayback() override;

    // ---- ChainPlayDelegate ----
    void playNextEpisode() override;
    void dismissChainPlay() override;
    void selectedRecommendedItem(const std::shared_ptr<VLItem>& item) override {}
    void backToSeriesTapped() override {}

  protected:
    // The child removal itself: every child, in order, leaves its parent.
    void removeAllChildren();

  private:
    bool chainPlayFocus_ = false;
    std::shared_ptr<VLItem> currentItem_;
    gfx::ImagePtr splashImage_;
    std::shared_ptr<VLItem> nextItem_;
    std::shared_ptr<TVChainPlayViewController> chainPlayController_;
};
