#pragma once
// Launches and drives an application in a test, on the main run loop and its clock.
//
//   class LaunchTest : public vtest::Fixture {};
//   TEST_F(LaunchTest, ShowsTheLoadingWindow) {
//       ui::ApplicationHarness harness(std::make_shared<AppDelegate>());
//       ASSERT_TRUE(harness.launch());
//       EXPECT_TRUE(harness.driver().exists(ui::Query::className("ActivityIndicatorView")));
//       harness.sendToBackground();
//       harness.bringToForeground();
//   }   // the application is reset: windows, alerts, delegate, orientation
//
// The harness resets the application when it is made and when it goes, so tests do not see each
// other's windows. It does not install a clock or reset the run loop: the test fixture does.

#include <memory>
#include <string>

#include "foundation/Device.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "ui/Application.h"
#include "ui/Driver.h"

namespace ui {

class ApplicationHarness {
  public:
    explicit ApplicationHarness(std::shared_ptr<ApplicationDelegate> delegate);
    ~ApplicationHarness();
    ApplicationHarness(const ApplicationHarness&) = delete;
    ApplicationHarness& operator=(const ApplicationHarness&) = delete;

    // Launches (didFinishLaunching, didBecomeActive) and runs what is ready; answers didFinishLaunching.
    bool launch(fnd::Dictionary options = {});
    Application& application() { return Application::shared(); }
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    Driver& driver() { return driver_; }

    void sendToBackground() { driver_.sendToBackground(); }
    void bringToForeground() { driver_.bringToForeground(); }
    void resignActive();
    void becomeActive();
    bool openURL(const fnd::URL& url, std::string sourceApplication = {});
    bool rotate(fnd::InterfaceOrientation orientation, bool animated = false) {
        return driver_.rotate(orientation, animated);
    }
    void terminate();
    std::string dump() const { return driver_.dump(); }

  private:
    std::shared_ptr<ApplicationDelegate> delegate_;
    Driver driver_;
};

}  // namespace ui
