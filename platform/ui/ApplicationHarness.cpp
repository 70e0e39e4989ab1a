/*
 * Passes each lifecycle event to the one shared Application, then settles the driver, so that work
 * the event made ready runs before the test gets control back.
 */
#include "ui/ApplicationHarness.h"

#include "foundation/RunLoop.h"

namespace ui {

ApplicationHarness::ApplicationHarness(std::shared_ptr<ApplicationDelegate> delegate)
    : delegate_(std::move(delegate)) {
    Application::shared().resetForTesting();
}

ApplicationHarness::~ApplicationHarness() {
    // A destructor's body runs before the members are destroyed, so delegate_ and driver_ still
    // exist during the reset.
    Application::shared().resetForTesting();
}

bool ApplicationHarness::launch(fnd::Dictionary options) {
    // delegate_ is copied, not moved, so delegate() still answers it after the launch.
    bool ok = Application::shared().launch(delegate_, std::move(options));
    driver_.settle();
    return ok;
}

void ApplicationHarness::resignActive() {
    Application::shared().resignActive();
    driver_.settle();
}

void ApplicationHarness::becomeActive() {
    Application::shared().becomeActive();
    driver_.settle();
}

bool ApplicationHarness::openURL(const fnd::URL& url, std::string sourceApplication) {
    bool handled = Application::shared().handleOpenURL(url, std::move(sourceApplication));
    driver_.settle();
    return handled;
}

void ApplicationHarness::terminate() {
    Application::shared().terminate();
    driver_.settle();
}

}  // namespace ui
