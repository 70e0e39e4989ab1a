#pragma once
// The alert every Family screen shows when reading or writing the Family settings failed: "Error",
// the offline message when the back-end client sees no network, else the general one, and "OK"; and
// the one the password forms show when the sign-in failed.
//
//   auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error, [weak] { ... });
//   presentViewController(alert, true);
//
// The settings error is accepted but not read: the message depends only on the network state when the alert
// is built. Main thread only.

#include <functional>
#include <memory>

#include "foundation/Error.h"

namespace ui {
class AlertController;
}

namespace VantorLumeno {

// `completion` (may be empty) runs when "OK" is tapped.
std::shared_ptr<ui::AlertController> alertControllerWithPINConfigurationError(
    const fnd::ErrorPtr& error, std::function<void()> completion = {});

// The account password was refused: "Error", the error's own message, and "OK" running `completion`.
std::shared_ptr<ui::AlertController> alertControllerWithSignInError(const fnd::ErrorPtr& error,
                                                                    std::function<void()> completion);

}  // namespace VantorLumeno
