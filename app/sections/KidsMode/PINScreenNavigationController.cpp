/*
 * Switches the phone's status bar between two fixed styles as the controller comes and goes; the
 * style found on arrival is not saved, so leaving sets light content.
 */
#include "KidsMode/PINScreenNavigationController.h"

#include "Utilities/VLAppEnvironment.h"
#include "ui/Application.h"

void PINScreenNavigationController::viewWillAppear(bool animated) {
    ui::NavigationController::viewWillAppear(animated);
    if (!isPad()) ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default, true);
}

void PINScreenNavigationController::viewWillDisappear(bool animated) {
    ui::NavigationController::viewWillDisappear(animated);
    if (!isPad()) ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, true);
}
