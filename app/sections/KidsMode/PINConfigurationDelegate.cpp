/*
 * Runs a screen's PIN requests through one flow, created on first use, and mirrors the flow's busy
 * state in the spinner, the Back button and the answer to a dismissal. The classes here are mixed
 * into a view controller without deriving from one, so the methods that need the controller reach
 * it by a dynamic_cast of this.
 */
#include "KidsMode/PINConfigurationDelegate.h"

#include "Model/ProfileManager.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/FinishedDelegate.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

PINScreenFlow& PINFlowScreen::pinFlow() {
    if (!pinFlow_) {
        // The screen owns the flow, so the flow gets only a weak reference back; a strong one
        // would keep both alive.
        std::weak_ptr<PINScreenFlowClient> client;
        if (auto* controller = dynamic_cast<ui::ViewController*>(this))
            client = std::dynamic_pointer_cast<PINScreenFlowClient>(controller->shared_from_this());
        pinFlow_ = PINScreenFlow::create(client);
    }
    return *pinFlow_;
}

void PINFlowScreen::pinFlowBusyChanged(bool busy) {
    setActivityVisible(busy);
    // The screen takes no touches meanwhile, but its bar's Back would still pop it.
    if (auto* controller = dynamic_cast<ui::ViewController*>(this))
        controller->navigationItem()->setHidesBackButton(busy);
}

bool PINFlowScreen::ableToDismiss() const {
    // Reads the member instead of calling pinFlow(), so that merely asking does not create a flow.
    // No flow means no request.
    return !pinFlow_ || pinFlow_->state() != PINScreenFlow::State::Busy;
}

void PINFlowScreen::pushForgotPasswordForm(const std::shared_ptr<Theme>& theme) {
    auto* controller = dynamic_cast<ui::ViewController*>(this);
    if (!controller) return;
    auto navigation = controller->navigationController();
    const auto& factory = VLAppEnvironment::current().factories().forgotPasswordForm;
    if (!navigation || !factory) return;
    // The cast gives null for a screen that is not a FinishedDelegate; the form is still
    // requested, with no one to report to.
    auto form =
        factory("", theme, std::dynamic_pointer_cast<FinishedDelegate>(controller->shared_from_this()));
    if (!form) return;
    controller->navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
    navigation->pushViewController(form, true);
}

void PINConfigurationDelegate::saveKidsModeConfiguration(const KidsModeConfiguration& configuration) {
    auto* controller = dynamic_cast<ui::ViewController*>(this);
    if (!controller) return;
    std::weak_ptr<ui::ViewController> weak = controller->weak_from_this();
    pinFlow().save(configuration, [weak](fnd::ErrorPtr error) {
        // One test covers both cases: the cast of an expired screen's null pointer is null too,
        // and the outcome is then dropped.
        auto adopter = std::dynamic_pointer_cast<PINConfigurationDelegate>(weak.lock());
        if (!adopter) return;
        if (error)
            adopter->handleSetConfigurationError(error);
        else
            adopter->handleSetConfiguration();
    });
}
