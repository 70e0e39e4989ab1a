/*
 * Proves the account by password and then resets the PIN: submitButtonPressed signs in, resetPIN
 * saves a new configuration, and handleSetConfiguration ends the wrong-PIN wait and reports to the
 * finished delegate. busy_ spans both steps and is cleared by whichever handler ends them;
 * finished_ is set on success and bars further submits. Either failure shows an alert and lets the
 * user submit again. The submit button follows the password field and is enabled when there is
 * text.
 */
#include "KidsMode/KidsModeForgotPINViewController.h"

#include "API/VLAnalytics.h"
#include "KidsMode/KidsModeViewBuilder.h"
#include "KidsMode/UIAlertController+vantorlumeno.h"
#include "Model/ProfileManager.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

std::shared_ptr<KidsModeForgotPINViewController> KidsModeForgotPINViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate) {
    auto screen = ui::ViewController::create<KidsModeForgotPINViewController>();
    screen->setTheme(std::move(theme));
    screen->setFinishedDelegate(finishedDelegate);
    return screen;
}

void KidsModeForgotPINViewController::initWithNibName(std::optional<std::string> nibName,
                                                      const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeForgotPINViewController::initWithCoder() {
    ui::ViewController::initWithCoder();
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeForgotPINViewController::setupPreferredContentSize() {
    setPreferredContentSize(kPreferredContentSize);
}

void KidsModeForgotPINViewController::setupOutlets() {
    auto views = KidsModeViewBuilder::buildForgotPIN(*ui::ViewController::view());
    form_ = views.form;
    instructionsLabel_ = views.bodyLabel;
    passwordTextField_ = views.passwordTextField;
    submitButton_ = views.submitButton;
    forgotPasswordButton_ = views.forgotPasswordButton;
    activityIndicator_ = views.activityIndicator;
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);
    submitButton_->addTarget(weak, &KidsModeForgotPINViewController::submitButtonPressed,
                             ui::ControlEvents::TouchUpInside);
    forgotPasswordButton_->addTarget(weak, &KidsModeForgotPINViewController::forgotPasswordButtonPressed,
                                     ui::ControlEvents::TouchUpInside);
}

void KidsModeForgotPINViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupOutlets();
    setTitle(localized("Forgot PIN"));
    passwordTextField_->setDelegate(fnd::sharedSelf(this));
    submitButton_->setEnabled(false);
}

void KidsModeForgotPINViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        // The PIN screen underneath hides the bar, so it is shown again here.
        navigation->setNavigationBarHidden(false, animated);
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
    }
    theme_->applyToView(*ui::ViewController::view(), ThemeViewType::Default);
    theme_->applyToLabel(*instructionsLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, false);
    theme_->applyToButton(*submitButton_, ThemeButtonType::Primary);
    theme_->applyToButton(*forgotPasswordButton_, ThemeButtonType::Link);
    // Taken from the text, not simply off: a password typed before another screen was pushed may
    // still be there on return.
    submitButton_->setEnabled(!passwordTextField_->text().empty());
    theme_->applyToThemeableTextField(*passwordTextField_, ThemeTextFieldType::Form);
    // Styled, the form knows its height: a pop-up too short for it grows to hold it.
    setPreferredContentSize(KidsModeViewBuilder::sizeHoldingForm(*form_, preferredContentSize()));
}

// Runs before the edit is applied, so the coming length is worked out from the old text, the range
// and the replacement, all in UTF-16 units. Deleting all of "abc" gives 3 - 3 + 0 = 0 and turns
// the button off; typing "d" after it gives 3 - 0 + 1 = 4 and leaves it on. The first edit after a
// refused password also lifts the error mark.
std::optional<bool> KidsModeForgotPINViewController::textFieldShouldChangeCharactersInRange(
    const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range, const std::string& replacement) {
    auto field = std::dynamic_pointer_cast<ThemeableTextField>(textField);
    if (!field) return false;
    const std::size_t length = fnd::utf16Length(field->text());
    // Clamped so that the unsigned subtractions cannot wrap: location 5 and length 2 in a text of
    // 3 give min(2, 3 - 3) = 0 removed.
    const std::size_t removed = std::min(range.length, length - std::min(range.location, length));
    const std::size_t resulting = length - removed + fnd::utf16Length(replacement);
    if (field->errored()) field->setErrored(false);
    submitButton_->setEnabled(resulting > 0);
    return true;
}

std::optional<bool> KidsModeForgotPINViewController::textFieldShouldReturn(
    const std::shared_ptr<ui::TextField>&) {
    // The Return key takes the same path as the button, including the test of busy_ and finished_.
    submitButtonPressed();
    return true;
}

std::shared_ptr<VLActivityDisplayable> KidsModeForgotPINViewController::activityIndicator() {
    return activityIndicator_;
}

void KidsModeForgotPINViewController::submitButtonPressed() {
    // One sign-in and one save at a time; nothing more once the PIN has been reset.
    if (busy_ || finished_) return;
    passwordTextField_->resignFirstResponder();
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);
    // busy_ takes signIn's answer, so when that is false another submit stays possible. The
    // callback holds the screen weakly and does nothing once it is gone.
    busy_ = pinFlow().signIn(passwordTextField_->text(), [weak](fnd::ErrorPtr error) {
        auto self = weak.lock();
        if (!self) return;
        if (error)
            self->handleLoginError(error);
        else
            self->resetPIN();
    });
}

void KidsModeForgotPINViewController::handleLoginError(const fnd::ErrorPtr& error) {
    busy_ = false;
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);
    auto alert = VantorLumeno::alertControllerWithSignInError(error, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Runs from the alert's handler. Text and button change together, to keep the button off
        // for an empty field, and the error mark stays until the next edit.
        self->passwordTextField_->becomeFirstResponder();
        self->passwordTextField_->setText("");
        self->submitButton_->setEnabled(false);
        self->passwordTextField_->setErrored(true);
    });
    // The block keeps the alert but not the screen; if the screen has gone by then, the alert is
    // dropped.
    fnd::dispatchMain([weak, alert] {
        if (auto self = weak.lock()) self->presentViewController(alert, true);
    });
}

// Reached only after a successful sign-in. busy_ is still true here, so a press during the save is
// ignored.
void KidsModeForgotPINViewController::resetPIN() {
    saveKidsModeConfiguration(KidsModeConfiguration(false, ""));
}

void KidsModeForgotPINViewController::handleSetConfiguration() {
    busy_ = false;
    // Set before the delegate is told: busy_ is already false, and this alone stops a press on the
    // closing screen from starting a new sign-in.
    finished_ = true;
    // The password proved the account: the wrong-PIN wait ends with the PIN it guarded.
    pinFlow().endWait();
    passwordTextField_->setText("");
    VLAnalyticsTrackEvent("Family", "Family_ExitWithPassword", std::nullopt, std::nullopt);
    auto self = fnd::sharedSelf(this);
    if (auto delegate = finishedDelegate_.lock()) delegate->didSucceedWithViewController(self);
}

void KidsModeForgotPINViewController::handleSetConfigurationError(const fnd::ErrorPtr& error) {
    busy_ = false;
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);
    // The password was accepted, so it stays in the field without an error mark; submitting again
    // repeats the sign-in and then the save.
    auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error, [weak] {
        if (auto self = weak.lock()) self->passwordTextField_->becomeFirstResponder();
    });
    fnd::dispatchMain([weak, alert] {
        if (auto self = weak.lock()) self->presentViewController(alert, true);
    });
}

void KidsModeForgotPINViewController::forgotPasswordButtonPressed() {
    pushForgotPasswordForm(theme_);
}

// Which controller reports is not looked at; the top of the navigation stack is popped.
void KidsModeForgotPINViewController::didSucceedWithViewController(
    const std::shared_ptr<ui::ViewController>&) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Cancelling pops nothing and leaves the password text and both flags as they were.
void KidsModeForgotPINViewController::didCancelWithViewController(
    const std::shared_ptr<ui::ViewController>&) {}
