#pragma once
// Fixture of the control, label and text-field tests: a manual clock and clean run loop, a fresh
// application, a phone device, a hidden keyboard, and a window to put views in.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace ctltest {

class ControlFixture : public wintest::UiFixture {
  protected:
    void SetUp() override {
        wintest::UiFixture::SetUp();
        ui::Keyboard::shared().resetForTesting();
        window_ = ui::Window::create(gfx::Rect{0, 0, 375, 667});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        ui::Keyboard::shared().resetForTesting();
        wintest::UiFixture::TearDown();
    }
    const std::shared_ptr<ui::Window>& window() const { return window_; }

  private:
    std::shared_ptr<ui::Window> window_;
};

// Records what happens, in order, as short lines.
using Journal = std::vector<std::string>;

// Writes "notification <name>" for each observed notification.
class NotificationJournal {
  public:
    NotificationJournal(Journal& journal, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [&journal, name](const fnd::Notification&) { journal.push_back(name); }));
        }
    }

  private:
    std::vector<fnd::Subscription> tokens_;
};

}  // namespace ctltest
