#pragma once
// The alert every Family screen shows when reading or writing the Family settings failed: "Error",
// the offline message when the back-end client sees no network, else the general one, and "OK".
//
//   auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error, [weak] { ... });
//   presentViewController(alert, true);
//
// The error is accepted but not read: the message depends only on the network state when the alert is
// built. Main thread only.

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

}  // namespace VantorLumeno
