#include "KidsMode/KidsModeSetPINViewController.h"

#include "API/VLAnalytics.h"
#include "KidsMode/KidsModeViewBuilder.h"
#include "KidsMode/UIAlertController+vantorlumeno.h"
#include "Model/ProfileManager.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

std::shared_ptr<KidsModeSetPINViewController> KidsModeSetPINViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate) {
    auto screen = ui::ViewController::create<KidsModeSetPINViewController>();
    screen->setTheme(theme);
    screen->setFinishedDelegate(finishedDelegate);
    screen->setPinEntryView(PINEntryView::build(theme));
    return screen;
}

void KidsModeSetPINViewController::initWithNibName(std::optional<std::string> nibName,
                                                   const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeSetPINViewController::initWithCoder() {
    ui::ViewController::initWithCoder();
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeSetPINViewController::setupPreferredContentSize() {
    setPreferredContentSize(kPreferredContentSize);
}

void KidsModeSetPINViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto views = KidsModeViewBuilder::buildSetPIN(*ui::ViewController::view());
    pinEntryViewContainerView_ = views.pinEntryViewContainerView;
    activityIndicator_ = views.activityIndicator;
    navigationItem()->setTitleView(views.titleView);

    if (pinEntryView_) {
        pinEntryView_->setDelegate(fnd::sharedSelf(this));
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*pinEntryViewContainerView_, pinEntryView_);
        pinEntryViewContainerView_->bringSubviewToFront(activityIndicator_);
    }
}

void KidsModeSetPINViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
    }
    if (!isPad()) ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default, false);
    theme_->applyToView(*ui::ViewController::view(), ThemeViewType::Default);
}

void KidsModeSetPINViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (!isPad()) ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
}

std::shared_ptr<VLActivityDisplayable> KidsModeSetPINViewController::activityIndicator() {
    return activityIndicator_;
}

void KidsModeSetPINViewController::pinFilledWithText(const std::string& text) {
    // A digit pressed on the full row re-reports the PIN: one save at a time, none after success.
    if (saving_ || saved_) return;
    // A PIN the save refuses before sending gets no reply, so it must not hold the flag.
    saving_ = !ProfileManager::validatePIN(text).has_value();
    saveKidsModeConfiguration(KidsModeConfiguration(false, text));
}

void KidsModeSetPINViewController::handleSetConfiguration() {
    saving_ = false;
    saved_ = true;
    VLAnalyticsTrackEvent("Family", "Family_SetPIN", std::nullopt, std::nullopt);
    auto self = fnd::sharedSelf(this);
    if (auto delegate = finishedDelegate_.lock()) delegate->didSucceedWithViewController(self);
}

void KidsModeSetPINViewController::handleSetConfigurationError(const fnd::ErrorPtr& error) {
    saving_ = false;
    std::weak_ptr<KidsModeSetPINViewController> weak = fnd::sharedSelf(this);
    auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error, [weak] {
        if (auto self = weak.lock()) self->pinEntryView_->clearWithAnimated(true);
    });
    presentViewController(alert, true);
}
