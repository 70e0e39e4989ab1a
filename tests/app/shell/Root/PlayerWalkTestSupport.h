#pragma once
// A person's walk through the real screens of a signed-in launch against the back end: taps on what
// shows, the player closed with its Done button, a picture kept of what is checked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DrawerTestSupport.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "platform/media/MediaTestSupport.h"
#include "ui/Driver.h"
#include "ui/Render.h"

namespace shelltest {

class PlayerWalkFixture : public DrawerFixture {
  protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        // The launch's own router: the real screens.
        VLAppEnvironment::current().setRouter(nullptr);
    }

    // Until nothing is in flight and every animation has ended.
    void settleFully() {
        for (int i = 0; i < 20; ++i) {
            waitUntilNetworkQuiet();
            settle(0.1);
        }
        pass(1.0);
    }
    // Launched signed in as `user`, settled, the menu drawn out for its first tap.
    bool launchToTheMenu(const std::string& user = "demo@example.com") {
        auto stack = launchSignedIn(user);
        if (!stack || !stack->contentController()) return false;
        settleFully();
        stack->toggleMainMenu(false);
        pass(1.0);
        return true;
    }
    bool tapWhenShown(const std::string& text) {
        auto& driver = harness_->driver();
        if (!passUntil([&] { return driver.find(ui::Query::text(text)) != nullptr; })) return false;
        if (!driver.tap(ui::Query::text(text))) return false;
        settleFully();
        return true;
    }
    // Done, on the player's controls (shown first when they have faded).
    void closePlayer() {
        auto& driver = harness_->driver();
        if (!driver.exists(ui::Query::id("doneButton"))) {
            ASSERT_TRUE(driver.tap(ui::Query::id("playerView"))) << driver.lastError();
            pass(1.0);
        }
        ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.dump();
        settleFully();
    }
    // The playback container, presented in a navigation controller over the main window's root.
    static std::shared_ptr<VLPlaybackViewController> playback() {
        auto root = ui::Application::shared().keyWindow()->rootViewController();
        auto wrapper = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
        if (!wrapper || wrapper->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<VLPlaybackViewController>(wrapper->viewControllers().front());
    }
    static std::shared_ptr<VLNativeVideoPlayer> engine() {
        auto container = playback();
        auto player = container ? container->playerController() : nullptr;
        return player ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer()) : nullptr;
    }
    // What plays the title (the play button, else another) tapped, until the picture plays.
    bool play(const ui::Query& what = ui::Query::id("playButton")) {
        auto& driver = harness_->driver();
        if (!driver.tap(what)) return false;
        settleFully();
        if (!waitForNetwork(
                [&] { return engine() && engine()->player() && engine()->player()->currentItem(); }, 30))
            return false;
        if (!mtest::playTo(*engine()->player(), *engine()->player()->currentItem(), 3)) return false;
        settleFully();
        return true;
    }
    // The playing engine moved to `seconds`, until the seek has ended.
    bool seekTo(double seconds) {
        auto sought = std::make_shared<bool>(false);
        engine()->seekToTime(seconds, [sought](bool) { *sought = true; });
        return waitForNetwork([&] { return *sought; }, 30);
    }
    // Keeps a picture of what is checked when VANTOR_SNAPSHOT_DIR names a folder.
    static void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/" + name + ".png"));
        }
    }
};

}  // namespace shelltest
