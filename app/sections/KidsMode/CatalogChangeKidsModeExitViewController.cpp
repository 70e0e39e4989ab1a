/*
 * Asks for the account password and lets the start-up chain continue only after a successful
 * sign-in. viewDidLoad takes the views from KidsModeViewBuilder, wires and styles them, then sizes
 * the pop-up around the result. The button and the Return key both lead to continueButtonPressed,
 * where pinFlow() admits one sign-in at a time. Its answer either reaches the delegate or comes
 * back as an alert that resets the field. Callbacks hold the gate weakly, so an answer arriving
 * after it has gone is ignored.
 */
#include "KidsMode/CatalogChangeKidsModeExitViewController.h"

#include "API/VLDiscriminator.h"
#include "KidsMode/KidsModeViewBuilder.h"
#include "KidsMode/UIAlertController+vantorlumeno.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Bundle.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"

// The theme set here replaces the adult one that initWithNibName chooses by default. It must not
// be null and has to be in place before the view loads, because viewDidLoad uses theme_ without
// checking it.
std::shared_ptr<CatalogChangeKidsModeExitViewController>
CatalogChangeKidsModeExitViewController::buildWithTheme(std::shared_ptr<Theme> theme) {
    auto gate = ui::ViewController::create<CatalogChangeKidsModeExitViewController>();
    gate->setTheme(std::move(theme));
    return gate;
}

void CatalogChangeKidsModeExitViewController::initWithNibName(std::optional<std::string> nibName,
                                                              const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    theme_ = AdultModeTheme::singleton();
    // A starting size; viewDidLoad passes it to sizeHoldingForm, which may enlarge it.
    setPreferredContentSize({375, 265});
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void CatalogChangeKidsModeExitViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    auto views = KidsModeViewBuilder::buildCatalogChangeGate(*root);
    form_ = views.form;
    bodyLabel_ = views.bodyLabel;
    passwordTextField_ = views.passwordTextField;
    continueButton_ = views.submitButton;
    forgotPasswordButton_ = views.forgotPasswordButton;
    activityIndicator_ = views.activityIndicator;
    std::weak_ptr<CatalogChangeKidsModeExitViewController> weak = fnd::sharedSelf(this);
    continueButton_->addTarget(weak.lock(), &CatalogChangeKidsModeExitViewController::continueButtonPressed,
                               ui::ControlEvents::TouchUpInside);
    forgotPasswordButton_->addTarget(weak.lock(),
                                     &CatalogChangeKidsModeExitViewController::forgotPasswordButtonPressed,
                                     ui::ControlEvents::TouchUpInside);

    theme_->applyToView(*root, ThemeViewType::Default);
    setupTitle();
    setupBodyLabel();
    // Filtered by the field's address, so typing in other text fields does not reach this gate.
    // The subscription is kept in a member because it has to last as long as the gate does.
    textObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, passwordTextField_.get(), weak,
        &CatalogChangeKidsModeExitViewController::passwordTextFieldChanged);
    passwordTextField_->setDelegate(fnd::sharedSelf(this));
    passwordTextField_->setSecureTextEntry(true);
    theme_->applyToThemeableTextField(*passwordTextField_, ThemeTextFieldType::Form);
    theme_->applyToButton(*continueButton_, ThemeButtonType::Primary);
    theme_->applyToButton(*forgotPasswordButton_, ThemeButtonType::Link);
    // The field starts empty and no change notification has come yet, so the rule of
    // passwordTextFieldChanged is applied by hand once.
    continueButton_->setEnabled(false);
    // Styled, the form knows its height: a pop-up too short for it grows to hold it.
    setPreferredContentSize(KidsModeViewBuilder::sizeHoldingForm(*form_, preferredContentSize()));
}

// With no discriminator or an unknown tenant the title is left as it was. The navigation bar is
// styled either way, provided the gate sits in a navigation controller.
void CatalogChangeKidsModeExitViewController::setupTitle() {
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    if (discriminator && discriminator->currentTenant() != VLRegionTenant::Unknown)
        setTitle(localized("Enter Account Password"));
    if (auto navigation = navigationController())
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
}

void CatalogChangeKidsModeExitViewController::setupBodyLabel() {
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    if (discriminator && discriminator->currentTenant() != VLRegionTenant::Unknown)
        bodyLabel_->setText(
            localized("Vantor Lumeno does not support the Family section, therefore you will need "
                      "to enter your account password to enter."));
    // Outside the tenant check, so the label is styled even when its text was not set here.
    theme_->applyToLabel(*bodyLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, false);
}

void CatalogChangeKidsModeExitViewController::passwordTextFieldChanged(const fnd::Notification&) {
    // Only emptiness counts: a single space already enables the button. Whether the password is
    // right is for the sign-in to decide.
    continueButton_->setEnabled(!passwordTextField_->text().empty());
}

std::optional<bool> CatalogChangeKidsModeExitViewController::textFieldShouldReturn(
    const std::shared_ptr<ui::TextField>&) {
    // Calls the button's own handler, so its idle check also covers Return pressed while a sign-in
    // is running.
    continueButtonPressed();
    return true;
}

std::shared_ptr<VLActivityDisplayable> CatalogChangeKidsModeExitViewController::activityIndicator() {
    return activityIndicator_;
}

void CatalogChangeKidsModeExitViewController::continueButtonPressed() {
    // A second press would sign in again and tell the delegate twice, running the chain twice.
    if (!pinFlow().isIdle()) return;
    passwordTextField_->resignFirstResponder();
    std::weak_ptr<CatalogChangeKidsModeExitViewController> weak = fnd::sharedSelf(this);
    pinFlow().signIn(passwordTextField_->text(), [weak](fnd::ErrorPtr error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
            self->handleLoginError(error);
            return;
        }
        // The flow is finished before the delegate is told, so a press that arrives during the
        // delegate's reaction finds it no longer idle. If the delegate has gone, the sign-in still
        // counts but nobody is notified.
        self->pinFlow().finish();
        if (auto delegate = self->delegate_.lock())
            delegate->catalogChangeKidsModeExitViewControllerDidFinish(self);
    });
}

// The field is reset in the alert's callback, not at once, so the typed password stays until the
// alert is answered. The button is disabled there explicitly and does not rely on setText from
// code posting a change notification.
void CatalogChangeKidsModeExitViewController::handleLoginError(const fnd::ErrorPtr& error) {
    std::weak_ptr<CatalogChangeKidsModeExitViewController> weak = fnd::sharedSelf(this);
    auto alert = VantorLumeno::alertControllerWithSignInError(error, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->passwordTextField_->setText("");
        self->passwordTextField_->becomeFirstResponder();
        self->continueButton_->setEnabled(false);
    });
    presentViewController(alert, true);
}

void CatalogChangeKidsModeExitViewController::forgotPasswordButtonPressed() {
    pushForgotPasswordForm(theme_);
}

void CatalogChangeKidsModeExitViewController::didSucceedWithViewController(
    const std::shared_ptr<ui::ViewController>&) {
    // Returns to this gate without passing it: the delegate is not told, and the password still
    // has to be entered here.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CatalogChangeKidsModeExitViewController::didCancelWithViewController(
    const std::shared_ptr<ui::ViewController>&) {}
