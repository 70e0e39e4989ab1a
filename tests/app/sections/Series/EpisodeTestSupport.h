#pragma once
// Shared parts of the episode screen's tests: a cast manager double that plays a receiver's state and
// records its time observers, items built with their archived media lists, and a fixture with the
// screen's nibs, a fresh store and a window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "Series/VLEpisodeViewController.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Window.h"

namespace episodetest {

// A receiver session without a receiver: the test sets what the receiver reports. Its time observers
// are the manager's own (timers on the run loop's clock).
class RecordingCastManager : public VLCastManager {
  public:
    static std::shared_ptr<RecordingCastManager> make() {
        return std::shared_ptr<RecordingCastManager>(new RecordingCastManager());
    }

    VLCastMediaPlayerState mediaPlayerState() const override { return state; }
    double currentPosition() const override { return position; }
    bool isCasting() const override { return castState() == VLCastState::Casting && currentCastingItem(); }

    // The receiver plays `item` on the device of that name, in that state.
    void cast(const std::shared_ptr<VLItem>& item, const std::string& deviceName,
              VLCastMediaPlayerState playerState) {
        setCurrentCastingItem(item);
        setConnectedDevice(VLCastDevice{"receiver-1", deviceName, "Receiver"});
        state = playerState;
        setCastState(VLCastState::Casting);
    }
    // A media status from the receiver.
    void report(VLCastMediaPlayerState playerState) {
        state = playerState;
        fnd::NotificationCenter::defaultCenter().post(kVTLMCastStatusChanged);
    }
    void stop() {
        state = VLCastMediaPlayerState::Unknown;
        setCurrentCastingItem(nullptr);
        setConnectedDevice(std::nullopt);
        setCastState(VLCastState::Idle);
    }

    VLCastMediaPlayerState state = VLCastMediaPlayerState::Unknown;
    double position = 0;

  private:
    RecordingCastManager() = default;
};

inline fnd::Value rating(const std::string& value) {
    return fnd::Value::dictionary({{"scheme", "urn:vantor:agerating"}, {"ratingValue", value}});
}

inline fnd::Value credit(const std::string& role, const std::string& value) {
    return fnd::Value::dictionary({{"role", role}, {"value", value}});
}

inline fnd::Value hlsGroup(const fnd::Value& duration) {
    return classtest::archived(
        classtest::group({classtest::content("video", "VTLM-HLS-FPS", "https://s/master.m3u8", duration)}));
}

class Fixture : public classtest::Fixture {
  protected:
    void SetUp() override {
        classtest::Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLEpisodeViewController::registerNibs();
    }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        ui::Nib::resetForTesting();
        ui::Application::shared().resetForTesting();
        classtest::Fixture::TearDown();
    }

    void useTablet(fnd::InterfaceOrientation orientation) {
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024(orientation));
        VLEpisodeViewController::registerNibs();  // the nibs size themselves for the idiom
    }

    // A stored-looking item: a guid, a title, and the attributes given.
    std::shared_ptr<VLItem> item(fnd::Dictionary attributes = {}) {
        const std::string guid = "title-" + std::to_string(++items_);
        if (!attributes.contains("guid")) attributes.set("guid", guid);
        if (!attributes.contains("itemID")) attributes.set("itemID", "folder-" + guid);
        if (!attributes.contains("title")) attributes.set("title", "The Amber Harbour");
        return makeItem(attributes);
    }

    // The screen for the item, shown in a navigation controller in a window.
    std::shared_ptr<VLEpisodeViewController> show(const std::shared_ptr<VLItem>& shown) {
        auto screen = ui::ViewController::create<VLEpisodeViewController>();
        screen->setTheme(AdultModeTheme::singleton());
        screen->setAssetItem(shown);
        auto navigation = ui::NavigationController::create(screen);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation);
        window_->makeKeyAndVisible();
        runUntilIdle();
        screen->view()->layoutIfNeeded();
        return screen;
    }

    std::shared_ptr<ui::Window> window_;
    int items_ = 0;
};

// The same, with a recording cast manager as the app's.
class CastingFixture : public Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        cast_ = RecordingCastManager::make();
        VLAppEnvironment::current().setCastManager(cast_);
    }
    void TearDown() override {
        VLAppEnvironment::current().setCastManager(nullptr);
        cast_.reset();
        Fixture::TearDown();
    }
    std::shared_ptr<RecordingCastManager> cast_;
};

}  // namespace episodetest
