/*
 * Builds error alerts with a single "OK" button. The two public functions differ only in how they
 * pick the message; both hand it to errorAlert together with the caller's completion. The alert is
 * returned without being presented, so showing it is up to the caller.
 */
#include "KidsMode/UIAlertController+vantorlumeno.h"

#include "Utilities/VLAppEnvironment.h"
#include "net/Reachability.h"
#include "ui/AlertController.h"

namespace VantorLumeno {

namespace {

std::shared_ptr<ui::AlertController> errorAlert(const std::string& message,
                                                std::function<void()> completion) {
    auto alert = ui::AlertController::create(localized("Error"), message, ui::AlertControllerStyle::Alert);
    // The action owns the completion and whatever it captures. An empty one is skipped, because
    // calling an empty std::function throws.
    alert->addAction(ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default,
                                             [completion = std::move(completion)](const auto&) {
                                                 if (completion) completion();
                                             }));
    return alert;
}

}  // namespace

std::shared_ptr<ui::AlertController> alertControllerWithPINConfigurationError(
    const fnd::ErrorPtr&, std::function<void()> completion) {
    // The shared client's reachability monitor is the process's one.
    const bool offline = net::ReachabilityManager::shared().networkReachabilityStatus() ==
                         net::ReachabilityStatus::NotReachable;
    // Only NotReachable selects the offline text; every other status gets the general one.
    return errorAlert(
        offline ? localized("Sorry, No network connection is available at the moment.")
                : localized("A problem has occured and the service may be temporarily unavailable."),
        std::move(completion));
}

std::shared_ptr<ui::AlertController> alertControllerWithSignInError(const fnd::ErrorPtr& error,
                                                                    std::function<void()> completion) {
    // A null error gives an alert with an empty message.
    return errorAlert(error ? error->localizedDescription() : std::string(), std::move(completion));
}

}  // namespace VantorLumeno
