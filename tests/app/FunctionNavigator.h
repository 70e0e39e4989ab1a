#pragma once
// A content screen's navigator whose answers are functions, for tests that watch a screen's entry
// points: set the ones the test watches; a call without a function is left to the screen.
//
//   vtest::FunctionNavigator::of(*screen).onNavigate = [&](auto item, auto, auto, auto) { ... };

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ScreenKit/VLRootViewController.h"

namespace vtest {

class FunctionNavigator : public VLContentScreenNavigator {
  public:
    std::function<void()> onMenu;
    std::function<void()> onCastDeviceSelector;
    std::function<void(const std::shared_ptr<VLItem>&)> onPlayCastItem;
    std::function<void(const std::shared_ptr<VLItem>&, const std::optional<std::string>& source,
                       const std::optional<std::string>& title, NavigateCompletion)>
        onNavigate;
    std::function<void()> onHome;

    // The screen's function navigator, installed on first use.
    static FunctionNavigator& of(VLRootViewController& screen) {
        auto existing = std::dynamic_pointer_cast<FunctionNavigator>(screen.navigator());
        if (!existing) {
            existing = std::make_shared<FunctionNavigator>();
            screen.setNavigator(existing);
        }
        return *existing;
    }

    void menuButtonTapped() override {
        if (onMenu) onMenu();
    }
    void castDeviceSelectorRequested() override {
        if (onCastDeviceSelector) onCastDeviceSelector();
    }
    bool playCastItem(const std::shared_ptr<VLItem>& item) override {
        if (!onPlayCastItem) return false;
        onPlayCastItem(item);
        return true;
    }
    bool navigateToCatalogItem(const std::shared_ptr<VLItem>& item, const std::optional<std::string>& source,
                               const std::optional<std::string>& title,
                               NavigateCompletion& completion) override {
        if (!onNavigate) return false;
        onNavigate(item, source, title, std::move(completion));
        return true;
    }
    bool navigateHome() override {
        if (!onHome) return false;
        onHome();
        return true;
    }
};

}  // namespace vtest
