/*
 * Takes a full PIN from the entry view, has the PIN flow check it and acts on the outcome with
 * success, an error alert or a cleared entry. A new PIN is not checked while the flow is busy or a
 * back-off wait remains. The hooks pinFlowBusyChanged and pinFlowWaitChanged adjust Cancel, the
 * notice and the keypad to match. The outlets are filled in by viewDidLoad, so the hooks test for
 * them first. Success and cancelling go to the finished delegate; nothing here closes the screen
 * itself.
 */
#include "KidsMode/KidsModeExitViewController.h"

#include "API/VLAnalytics.h"
#include "KidsMode/KidsModeExitBackOff.h"
#include "KidsMode/KidsModeForgotPINViewController.h"
#include "KidsMode/KidsModeViewBuilder.h"
#include "KidsMode/UIAlertController+vantorlumeno.h"
#include "Model/ProfileManager.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Clock.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

std::shared_ptr<KidsModeExitViewController> KidsModeExitViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate) {
    auto screen = ui::ViewController::create<KidsModeExitViewController>();
    screen->setTheme(theme);
    // The theme is copied above, not moved, because the entry view is built from it here.
    screen->setPinEntryView(PINEntryView::build(theme));
    screen->setFinishedDelegate(finishedDelegate);
    return screen;
}

void KidsModeExitViewController::initWithNibName(std::optional<std::string> nibName,
                                                 const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    // A default for a screen made without buildWithTheme; viewWillAppear needs a theme.
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeExitViewController::initWithCoder() {
    ui::ViewController::initWithCoder();
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeExitViewController::setupPreferredContentSize() {
    setPreferredContentSize(kPreferredContentSize);
}

void KidsModeExitViewController::setupOutlets() {
    auto views = KidsModeViewBuilder::buildExit(*ui::ViewController::view());
    cancelButton_ = views.cancelButton;
    titleLabel_ = views.titleLabel;
    backOffLabel_ = views.backOffLabel;
    pinEntryViewContainerView_ = views.pinEntryViewContainerView;
    forgotPINButton_ = views.forgotPINButton;
    activityIndicator_ = views.activityIndicator;
    // Weak, so that the buttons the screen owns do not own it in turn.
    std::weak_ptr<KidsModeExitViewController> weak = fnd::sharedSelf(this);
    cancelButton_->addTarget(weak, &KidsModeExitViewController::cancelButtonPressed,
                             ui::ControlEvents::TouchUpInside);
    forgotPINButton_->addTarget(weak, &KidsModeExitViewController::forgotPINButtonPressed,
                                ui::ControlEvents::TouchUpInside);
}

void KidsModeExitViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupOutlets();
    // A screen made without buildWithTheme may have no entry view; it then loads without a keypad.
    if (pinEntryView_) {
        pinEntryView_->setDelegate(fnd::sharedSelf(this));
        pinEntryViewContainerView_->addSubview(pinEntryView_);
        AutoLayoutHelpers::constrainToSuperviewbounds(pinEntryView_);
    }
    updateBackOff();
}

void KidsModeExitViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Hidden again on every appearance, because the forgot-PIN screen shows the bar when it is on
    // top.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
    theme_->applyToView(*ui::ViewController::view(), ThemeViewType::Default);
    theme_->applyToLabel(*titleLabel_, ThemeTextColor::Tint, ThemeFontWeight::Medium, 17, false);
    theme_->applyToLabel(*backOffLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Regular, 13, false);
    theme_->applyToButton(*forgotPINButton_, ThemeButtonType::Link);
    // Has to come before the fade below, which reads the Normal colour. The fade starts from
    // Normal each time, so a second appearance does not fade it twice: an alpha of 0.8 gives 0.28
    // on both.
    theme_->applyToButton(*cancelButton_, ThemeButtonType::Link);
    // Disabled while a check runs, it is drawn faded, as a disabled bar button is.
    if (auto normal = cancelButton_->titleColorForState(ui::ControlState::Normal))
        cancelButton_->setTitleColor(normal->withAlpha(normal->a * kDisabledAlpha),
                                     ui::ControlState::Disabled);
    // The wait may have run on or ended while another screen was on top.
    updateBackOff();
}

std::shared_ptr<VLActivityDisplayable> KidsModeExitViewController::activityIndicator() {
    return activityIndicator_;
}

double KidsModeExitViewController::backOffRemaining() const {
    return KidsModeExitBackOff::remaining(VLAppEnvironment::current().clock().now());
}

void KidsModeExitViewController::pinFilledWithText(const std::string& text) {
    // One check at a time: a digit pressed on the full row re-reports the same PIN.
    if (!pinFlow().isIdle()) return;
    // The wait is read afresh, whatever the keypad shows; a PIN entered during it is dropped
    // without a check.
    if (backOffRemaining() > 0) {
        pinEntryView_->clearWithAnimated(false);
        updateBackOff();
        return;
    }
    std::weak_ptr<KidsModeExitViewController> weak = fnd::sharedSelf(this);
    pinFlow().checkPIN(text, [weak](PINScreenFlow::Check outcome, fnd::ErrorPtr error) {
        // The screen may be gone when the answer comes; the outcome is then dropped.
        auto self = weak.lock();
        if (!self) return;
        switch (outcome) {
            case PINScreenFlow::Check::Failed:
                self->showError(error);
                break;
            // Leaving with no PIN stored also succeeds, but is not tracked as an exit with a PIN.
            case PINScreenFlow::Check::NoPIN:
                self->succeed(false);
                break;
            case PINScreenFlow::Check::Match:
                self->succeed(true);
                break;
            case PINScreenFlow::Check::Wrong:
                self->wrongPIN();
                break;
        }
    });
}

void KidsModeExitViewController::showError(const fnd::ErrorPtr& error) {
    std::weak_ptr<KidsModeExitViewController> weak = fnd::sharedSelf(this);
    auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Done in the alert's handler, not when the alert is presented, so the digits stay on the
        // row until then.
        self->pinFlow().resume();
        self->pinEntryView_->clearWithAnimated(true);
    });
    presentViewController(alert, true);
}

void KidsModeExitViewController::succeed(bool matched) {
    if (matched) VLAnalyticsTrackEvent("Family", "Family_ExitWithPIN", std::nullopt, std::nullopt);
    // Comes before the delegate is told, so that whatever it does next finds the adult profile
    // active. The switch happens even when the delegate is gone.
    ProfileManager::setActiveProfile(ProfileType::Adult);
    auto self = fnd::sharedSelf(this);
    if (auto delegate = finishedDelegate_.lock()) delegate->didSucceedWithViewController(self);
}

void KidsModeExitViewController::wrongPIN() {
    pinEntryView_->clearWithAnimated(true);
    updateBackOff();
}

void KidsModeExitViewController::updateBackOff() {
    // Following the wait ends in pinFlowWaitChanged, which needs the outlets.
    if (isViewLoaded()) pinFlow().followWait();
}

void KidsModeExitViewController::pinFlowBusyChanged(bool busy) {
    PINFlowScreen::pinFlowBusyChanged(busy);
    // The screen takes no touches meanwhile: its Cancel cannot act, and looks it.
    if (cancelButton_) cancelButton_->setEnabled(!busy);
}

// With 29.4 s left the notice says "0:30", as formatWait rounds up. At 0 or less the notice is
// emptied and the keypad takes touches again.
void KidsModeExitViewController::pinFlowWaitChanged(double left) {
    if (!isViewLoaded()) return;
    if (left <= 0) {
        backOffLabel_->setText("");
        setPINEntryEnabled(true);
        return;
    }
    std::string text = localized("Too many wrong PINs. Try again in %@.");
    // A translation without the placeholder is shown unchanged; replacing at npos would throw.
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, KidsModeExitBackOff::formatWait(left));
    backOffLabel_->setText(text);
    setPINEntryEnabled(false);
}

// A keypad that takes no touches during the wait looks it: dimmed, as a disabled control is.
void KidsModeExitViewController::setPINEntryEnabled(bool enabled) {
    if (!pinEntryView_) return;
    pinEntryView_->setUserInteractionEnabled(enabled);
    pinEntryView_->setAlpha(enabled ? 1.0 : kDisabledAlpha);
}

// Cancelling leaves the active profile alone. The local strong reference keeps the screen alive
// while the delegate acts.
void KidsModeExitViewController::cancelButtonPressed() {
    auto self = fnd::sharedSelf(this);
    if (auto delegate = finishedDelegate_.lock()) delegate->didCancelWithViewController(self);
}

void KidsModeExitViewController::forgotPINButtonPressed() {
    // Without a navigation controller there is nothing to push onto, so the button does nothing.
    auto navigation = navigationController();
    if (!navigation) return;
    auto forgot = KidsModeForgotPINViewController::buildWithTheme(theme_, finishedDelegate_.lock());
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
    navigation->pushViewController(forgot, true);
}
