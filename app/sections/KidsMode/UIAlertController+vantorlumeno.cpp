#include "KidsMode/UIAlertController+vantorlumeno.h"

#include "Utilities/VLAppEnvironment.h"
#include "net/Reachability.h"
#include "ui/AlertController.h"

namespace VantorLumeno {

std::shared_ptr<ui::AlertController> alertControllerWithPINConfigurationError(
    const fnd::ErrorPtr&, std::function<void()> completion) {
    // The shared client's reachability monitor is the process's one.
    const bool offline = net::ReachabilityManager::shared().networkReachabilityStatus() ==
                         net::ReachabilityStatus::NotReachable;
    auto alert = ui::AlertController::create(
        localized("Error"),
        offline ? localized("Sorry, No network connection is available at the moment.")
                : localized("A problem has occured and the service may be temporarily unavailable."),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default,
                                             [completion = std::move(completion)](const auto&) {
                                                 if (completion) completion();
                                             }));
    return alert;
}

}  // namespace VantorLumeno
