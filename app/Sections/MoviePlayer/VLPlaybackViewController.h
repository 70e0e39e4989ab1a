#pragma once
// The modal container of playback: hosts the player screen as a child filling its view and answers it
// as playback and casting delegate. The router makes it plainly, gives it the theme, puts it in a
// navigation controller, configures it with the item and the splash image and names the navigation
// controller of the screen that started playback.
//
//   auto playback = ui::ViewController::create<VLPlaybackViewController>();
//   playback->setTheme(AdultModeTheme::shared());
//   auto navigation = ui::NavigationController::create(playback);
//   playback->configureWithItem(item, keyArt);
//   playback->setParentNavigationController(screen->navigationController());
//
// The next-episode countdown and chain play are not part of it yet: a cue point only records the next
// item and its countdown.

#include <memory>

#include "Sections/MoviePlayer/PlaybackDelegate.h"
#include "graphics/Image.h"
#include "ui/ViewController.h"

namespace ui {
class NavigationController;
}
class Theme;
class VLVideoPlayerController;

class VLPlaybackViewController : public ui::ViewController,
                                 public PlaybackDelegate,
                                 public CastingEventDelegate {
  public:
    // The adult theme until the router gives one.
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;

    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }
    std::shared_ptr<ui::NavigationController> parentNavigationController() const {
        return parentNavigationController_;
    }
    void setParentNavigationController(std::shared_ptr<ui::NavigationController> navigation) {
        parentNavigationController_ = std::move(navigation);
    }
    const std::shared_ptr<VLVideoPlayerController>& playerController() const { return playerController_; }
    const std::shared_ptr<VLItem>& currentItem() const { return currentItem_; }
    const gfx::ImagePtr& splashImage() const { return splashImage_; }
    const std::shared_ptr<VLItem>& nextItem() const { return nextItem_; }
    int countdown() const { return countdown_; }

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    // Stores the item and the splash image and sets up the player as a child.
    void configureWithItem(const std::shared_ptr<VLItem>& item, gfx::ImagePtr splashImage);

    // ---- PlaybackDelegate ----
    void cuePointHit(const std::shared_ptr<VLItem>& next, int countdown) override;
    // Closes the container (the player has torn itself down before it asks).
    void dismissPlayer() override;

  private:
    void setupPlayerController(const std::shared_ptr<VLItem>& item, bool chained);

    std::shared_ptr<Theme> theme_;
    std::shared_ptr<ui::NavigationController> parentNavigationController_;
    std::shared_ptr<VLVideoPlayerController> playerController_;
    std::shared_ptr<VLItem> currentItem_;
    gfx::ImagePtr splashImage_;
    std::shared_ptr<VLItem> nextItem_;
    int countdown_ = 0;
};
