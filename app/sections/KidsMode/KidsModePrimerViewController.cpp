#include "KidsMode/KidsModePrimerViewController.h"

#include "API/VLAnalytics.h"
#include "KidsMode/KidsModeSetPINViewController.h"
#include "KidsMode/KidsModeViewBuilder.h"
#include "KidsMode/UIAlertController+vantorlumeno.h"
#include "Model/ProfileManager.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Theme/UIImage+vantorlumeno.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/RunLoop.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

std::shared_ptr<KidsModePrimerViewController> KidsModePrimerViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, std::shared_ptr<FinishedDelegate> finishedDelegate) {
    auto primer = ui::ViewController::create<KidsModePrimerViewController>();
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

void KidsModePrimerViewController::setupOutlets() {
    auto views = KidsModeViewBuilder::buildPrimer(*ui::ViewController::view());
    instructionsLabel_ = views.instructionsLabel;
    setPINButton_ = views.setPINButton;
    skipPINSetupButton_ = views.skipPINSetupButton;
    ignorePINSetupButton_ = views.ignorePINSetupButton;
    reminderLabel_ = views.reminderLabel;
    activityIndicator_ = views.activityIndicator;
    std::weak_ptr<KidsModePrimerViewController> weak = fnd::sharedSelf(this);
    setPINButton_->addTarget(weak, &KidsModePrimerViewController::setPINButtonPressed,
                             ui::ControlEvents::TouchUpInside);
    skipPINSetupButton_->addTarget(weak, &KidsModePrimerViewController::skipPINSetupButtonPressed,
                                   ui::ControlEvents::TouchUpInside);
    ignorePINSetupButton_->addTarget(weak, &KidsModePrimerViewController::ignorePINSetupButtonPressed,
                                     ui::ControlEvents::TouchUpInside);
}

void KidsModePrimerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupOutlets();
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
}

void KidsModePrimerViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
        navigation->setNavigationBarHidden(true, animated);
    }
    theme_->applyToView(*ui::ViewController::view(), ThemeViewType::Default);
    theme_->applyToLabel(*instructionsLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, false);
    theme_->applyToButton(*setPINButton_, ThemeButtonType::Primary);
    theme_->applyToButton(*skipPINSetupButton_, ThemeButtonType::Link);
    theme_->applyToButton(*ignorePINSetupButton_, ThemeButtonType::Link);
    theme_->applyToLabel(*reminderLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Regular, 12, false);
}

std::shared_ptr<VLActivityDisplayable> KidsModePrimerViewController::activityIndicator() {
    return activityIndicator_;
}

void KidsModePrimerViewController::setPINButtonPressed() {
    auto navigation = navigationController();
    if (!navigation) return;
    navigation->pushViewController(KidsModeSetPINViewController::buildWithTheme(theme_, finishedDelegate_),
                                   true);
}

void KidsModePrimerViewController::skipPINSetupButtonPressed() {
    VLAnalyticsTrackEvent("Family", "Family_PINMaybeLater", std::nullopt, std::nullopt);
    if (finishedDelegate_) finishedDelegate_->didSucceedWithViewController(fnd::sharedSelf(this));
}

void KidsModePrimerViewController::ignorePINSetupButtonPressed() {
    // One save at a time: the spinner blocks touches only from the next turn of the loop, and a tap
    // it would have blocked is not an answer of its own.
    if (saving_) return;
    VLAnalyticsTrackEvent("Family", "Family_PINDoNotAskAgain", std::nullopt, std::nullopt);
    saving_ = true;
    saveKidsModeConfiguration(KidsModeConfiguration(true, ""));
}

void KidsModePrimerViewController::handleSetConfiguration() {
    saving_ = false;
    if (finishedDelegate_) finishedDelegate_->didSucceedWithViewController(fnd::sharedSelf(this));
}

void KidsModePrimerViewController::handleSetConfigurationError(const fnd::ErrorPtr& error) {
    saving_ = false;
    auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error);
    std::weak_ptr<KidsModePrimerViewController> weak = fnd::sharedSelf(this);
    fnd::dispatchMain([weak, alert] {
        if (auto self = weak.lock()) self->presentViewController(alert, true);
    });
}
