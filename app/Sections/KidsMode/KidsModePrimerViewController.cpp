/*
 * Runs a kids-mode primer screen whose outcomes go to a finished delegate. Both initialisers fall
 * back to the shared kids theme and a fixed preferred size, and buildWithTheme then puts in the
 * caller's theme and delegate. Skipping the PIN reports success at once, ignoring it hands a
 * configuration to saveKidsModeConfiguration, and handleSetConfiguration makes the same success
 * report as skipping.
 */
#include "Sections/KidsMode/KidsModePrimerViewController.h"

#include "Model/ProfileManager.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Views/VLActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"

std::shared_ptr<KidsModePrimerViewController> KidsModePrimerViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, std::shared_ptr<FinishedDelegate> finishedDelegate) {
    auto primer = ui::ViewController::create<KidsModePrimerViewController>();
    // Set after create, so the caller's theme replaces a default that an initialiser has stored.
    primer->setTheme(std::move(theme));
    primer->setFinishedDelegate(std::move(finishedDelegate));
    return primer;
}

void KidsModePrimerViewController::initWithNibName(std::optional<std::string> nibName,
                                                   const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModePrimerViewController::initWithCoder() {
    ui::ViewController::initWithCoder();
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModePrimerViewController::setupPreferredContentSize() {
    setPreferredContentSize(kPreferredContentSize);
}

void KidsModePrimerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
}

void KidsModePrimerViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
}

void KidsModePrimerViewController::setPINButtonPressed() {}

void KidsModePrimerViewController::skipPINSetupButtonPressed() {
    // Without a delegate the press has no effect; the screen does not dismiss itself here.
    if (finishedDelegate_) finishedDelegate_->didSucceedWithViewController(shared_from_this());
}

void KidsModePrimerViewController::ignorePINSetupButtonPressed() {
    // No report is made from this method: it only passes the configuration on.
    saveKidsModeConfiguration(KidsModeConfiguration(true, ""));
}

void KidsModePrimerViewController::handleSetConfiguration() {
    if (finishedDelegate_) finishedDelegate_->didSucceedWithViewController(shared_from_this());
}

void KidsModePrimerViewController::handleSetConfigurationError(const fnd::ErrorPtr&) {}

std::shared_ptr<VLActivityDisplayable> KidsModePrimerViewController::activityIndicator() {
    return activityIndicator_;
}
