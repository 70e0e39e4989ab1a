/*
 * Runs a one-field form that sends an email address to the back end and shows the outcome as an
 * alert. loadView makes sure the nib is registered, its builder hands the views to setOutlets, and
 * viewDidLoad then sets texts, validator and targets. Submit and the Return key meet in
 * resetPassword, which sets the loading status and disables the bar buttons; handleReply undoes
 * both and picks the alert. That loading status is also what ableToDismiss and castDeviceAvailable
 * read. The finished delegate hears of the end from the dismissed confirmation or from Cancel.
 */
#include "Root/VLForgotPasswordViewController.h"

#include "API/VLAnalytics.h"
#include "API/VLErrorResponse.h"
#include "API/VLHTTPClient.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Root/VLForgotPasswordView.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLEmailValidator.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "net/Reachability.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/ScrollView.h"

namespace {

constexpr const char* kNibName = "VLForgotPasswordViewController";
constexpr int kTimedOutCode = -1001;

// The touch is converted to the view's own coordinates, so it is tested against bounds, not frame.
// A null view counts as not touched.
bool isInside(const ui::Touch& touch, const std::shared_ptr<ui::View>& view) {
    return view && view->bounds().contains(touch.locationInView(view));
}

}  // namespace

std::shared_ptr<VLForgotPasswordViewController> VLForgotPasswordViewController::makeWithPrefillEmail(
    std::optional<std::string> prefillEmail, std::shared_ptr<Theme> theme) {
    auto screen = ui::ViewController::create<VLForgotPasswordViewController>();
    // The address has to be set before the view loads, because viewDidLoad copies it into the
    // field once; a later setPrefillEmail does not change the text of a loaded field.
    screen->setPrefillEmail(std::move(prefillEmail));
    screen->setTheme(std::move(theme));
    return screen;
}

void VLForgotPasswordViewController::initWithNibName(std::optional<std::string> nibName,
                                                     const std::shared_ptr<fnd::Bundle>& bundle) {
    VLRootViewController::initWithNibName(std::move(nibName), bundle);
    // A default, which a later setTheme call, such as the one in makeWithPrefillEmail, replaces.
    setTheme(AdultModeTheme::singleton());
    setCanShowCastIntro(false);
    setPreferredContentSize(kPreferredContentSize);
}

std::shared_ptr<VLForgotPasswordViewController> VLForgotPasswordViewController::self() {
    return fnd::sharedSelf(this);
}

// ---- The nib ----

void VLForgotPasswordViewController::registerNib() {
    // The builder runs with the object that loads the nib as its owner. If that is not this class,
    // the outlets and the tap target are not connected, but the view tree is still built and
    // returned.
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        VLForgotPasswordViewOutlets o;
        auto root = VLForgotPasswordView::build(o, kPreferredContentSize);
        if (auto screen = std::dynamic_pointer_cast<VLForgotPasswordViewController>(owner)) {
            // The target is weak because the screen itself holds the recognizer through
            // tapRecognizer_; a strong one would form a cycle.
            o.tapRecognizer->addTarget(std::weak_ptr<VLForgotPasswordViewController>(screen),
                                       &VLForgotPasswordViewController::tapGestureTriggered);
            // Passed as a copy on purpose: setOutlets moves the pointers out of its parameter,
            // while emailField and resetButton are still used from o just below. Moving o here
            // would leave them null. The outlets are also connected before any awakeFromNib runs.
            screen->setOutlets(o);
        }
        o.emailField->awakeFromNib();
        o.resetButton->awakeFromNib();
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
}

void VLForgotPasswordViewController::setOutlets(VLForgotPasswordViewOutlets o) {
    backgroundView_ = std::move(o.backgroundView);
    scrollView_ = std::move(o.scrollView);
    directionsLabel_ = std::move(o.directionsLabel);
    emailField_ = std::move(o.emailField);
    resetButton_ = std::move(o.resetButton);
    tapRecognizer_ = std::move(o.tapRecognizer);
}

void VLForgotPasswordViewController::loadView() {
    // Registration happens at the first load and is skipped once the name is known. It comes
    // before the base class's loadView so that the nib can be found by then.
    if (!ui::Nib::exists(kNibName)) registerNib();
    VLRootViewController::loadView();
}

// ---- Life cycle ----

void VLForgotPasswordViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    auto me = self();

    setShowLogoInTitle(false);
    // Starts from an empty left side; Cancel is added further down only where the screen is the
    // root of its navigation controller.
    navigationItem()->setLeftBarButtonItems({});
    const std::string title = localized("Forgot Password");
    navigationItem()->setTitle(title);
    titleView()->titleLabel()->setText(title);
    titleView()->sizeToFit();

    directionsLabel_->setText(localized("Enter your email address to receive password reset instructions."));
    emailField_->setPlaceholder(localized("Email"));
    resetButton_->setTitle(localized("Submit"), ui::ControlState::Normal);

    auto navigation = navigationController();
    // Only the root screen gets Cancel. When pushed on top of another screen, front() is that
    // other screen, so the left side stays empty and the Back button serves instead.
    if (navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front() == me) {
        // The platform's Cancel item (plain, so Escape presses it too), with the title of our strings.
        auto cancel = ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::Cancel);
        cancel->setTitle(localized("Cancel"));
        cancel->setTarget(std::weak_ptr<VLForgotPasswordViewController>(me),
                          &VLForgotPasswordViewController::cancelTapped);
        navigationItem()->setLeftBarButtonItem(cancel);
    }

    // The order matters from here to the end of the method: text and validator must be in the
    // field before validate() runs, and the Submit button takes its first state from the result.
    // With no prefilled address the field's text is left as built.
    if (prefillEmail_) emailField_->setText(*prefillEmail_);
    emailField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(me));
    emailField_->setValidator(std::make_shared<VLEmailValidator>());
    emailField_->setReturnKeyType(ui::ReturnKeyType::Done);
    emailField_->validate();

    tapRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(me));
    resetButton_->addTarget(me, &VLForgotPasswordViewController::resetPassword,
                            ui::ControlEvents::TouchUpInside);
    resetButton_->setEnabled(emailField_->isValid());
    scrollView_->setScrollEnabled(false);
}

void VLForgotPasswordViewController::viewWillAppear(bool animated) {
    VLRootViewController::viewWillAppear(animated);
    // A screen below in the same navigation controller may have hidden the bar, and this screen
    // needs it for its title and for Cancel or Back.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void VLForgotPasswordViewController::applyTheming() {
    VLRootViewController::applyTheming();
    const auto& theme = this->theme();
    // Without a theme the views keep the look they have; the calls below dereference both the
    // theme and the outlets.
    if (!theme) return;
    if (auto navigation = navigationController())
        theme->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
    theme->applyToNavigationTitleView(*titleView(), ThemeNavigationBarType::Modal);
    theme->applyToThemeableTextField(*emailField_, ThemeTextFieldType::Form);
    theme->applyToView(*backgroundView_, ThemeViewType::Default);
    theme->applyToLabel(*directionsLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, false);
    theme->applyToButton(*resetButton_, ThemeButtonType::Primary);
}

std::string VLForgotPasswordViewController::getFilledEmail() const {
    // Before the view has loaded there is no field, and the answer is an empty string rather than
    // the prefilled address.
    return emailField_ ? emailField_->text() : std::string();
}

bool VLForgotPasswordViewController::ableToDismiss() const {
    return loadingStatus() != MTLoadingStatus::Loading;
}

// ---- Editing ----

void VLForgotPasswordViewController::textFieldDidBeginEditing(
    const std::shared_ptr<ui::TextField>& textField) {
    // The recognizer is switched on when editing begins and off again by the tap that ends it, so
    // between edits it takes no touches.
    tapRecognizer_->setEnabled(true);
    editingTextField_ = textField;
}

std::optional<bool> VLForgotPasswordViewController::textFieldShouldChangeCharactersInRange(
    const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range, const std::string& replacement) {
    auto field = std::dynamic_pointer_cast<ThemeableTextField>(textField);
    if (!field) return true;
    // The field handles the edit first and the button's state is read afterwards, so that Submit
    // follows the address as edited. A field of another type is let through above without touching
    // the button.
    const bool answer = field->shouldChangeCharactersInRange(range, replacement, true);
    resetButton_->setEnabled(emailField_->isValid());
    return answer;
}

std::optional<bool> VLForgotPasswordViewController::textFieldShouldReturn(
    const std::shared_ptr<ui::TextField>& textField) {
    // Return follows the same rule as the Submit button: with an invalid address nothing is sent
    // and the keyboard stays up.
    if (!emailField_->isValid()) return false;
    textField->resignFirstResponder();
    resetPassword();
    return true;
}

void VLForgotPasswordViewController::tapGestureTriggered() {
    scrollView_->endEditing(true);
    tapRecognizer_->setEnabled(false);
}

bool VLForgotPasswordViewController::shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    // Touches on the field or the button are left to those controls; otherwise a tap on Submit
    // could be taken as a tap that ends editing.
    return !isInside(touch, emailField_) && !isInside(touch, resetButton_);
}

// ---- Submitting ----

void VLForgotPasswordViewController::setBarButtonsEnabled(bool enabled) {
    // This item exists only where viewDidLoad added Cancel; a pushed screen is covered by the Back
    // button instead.
    if (auto item = navigationItem()->leftBarButtonItem()) item->setEnabled(enabled);
    // Pushed (over the Family PIN screens) it shows Back instead, which would pop it mid-request.
    navigationItem()->setHidesBackButton(!enabled);
    if (auto button = castButton()) button->setEnabled(enabled);
    if (!enabled) closeCastPopover();
}

// The device popover opened from this screen's cast button, which would cover the request's spinner.
void VLForgotPasswordViewController::closeCastPopover() {
    auto manager = VLAppEnvironment::current().castManager();
    auto popover = manager ? manager->actionPopover() : nullptr;
    // Only a popover lying in this screen's own view is closed; one opened from another screen
    // stays. isViewLoaded is tested first so that view() is not asked for before there is one.
    if (popover && isViewLoaded() && popover->superview() == view()) popover->hidePopover();
}

void VLForgotPasswordViewController::castDeviceAvailable() {
    VLRootViewController::castDeviceAvailable();
    // A button arriving mid-request was not there when setBarButtonsEnabled(false) ran, so its
    // state is taken from the loading status instead.
    if (auto button = castButton()) button->setEnabled(ableToDismiss());
}

void VLForgotPasswordViewController::resetPassword() {
    // Disabled at once so that a second press cannot send another request; handleReply enables it
    // again only after an error.
    resetButton_->setEnabled(false);
    VLAnalyticsTrackEvent("SignIn", "SignIn_ForgotPassword_Submission", std::nullopt, std::nullopt);
    setLoadingStatus(MTLoadingStatus::Loading);
    setBarButtonsEnabled(false);

    // The request may outlive the screen. The completion holds it weakly, so a reply that comes
    // after the screen is gone is dropped.
    std::weak_ptr<VLForgotPasswordViewController> weak = self();
    auto completion = [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
        if (auto screen = weak.lock()) screen->handleReply(error, result);
    };
    auto client = VLHTTPClient::sharedClient();
    if (!client) {
        // Before discovery there is no back end to ask; the request fails as one without a host would.
        fnd::dispatchMain(
            [completion] { completion(VLHTTPClient::notConnected("forgotPassword"), nullptr); });
        return;
    }
    client->forgotPasswordForUserName(emailField_->text(), completion);
}

void VLForgotPasswordViewController::handleReply(const fnd::ErrorPtr& error,
                                                 const std::shared_ptr<fnd::Object>& result) {
    // Both outcomes first end the loading state, so the screen can be dismissed again while the
    // alert shows. After success Submit stays disabled until the next edit finds a valid address.
    setLoadingStatus(MTLoadingStatus::Loaded);
    setBarButtonsEnabled(true);
    if (!error) {
        showAlert(localized("Email Sent"),
                  localized("Follow the instructions in the email to reset your password."), true,
                  kSentAlertTag);
        return;
    }
    resetButton_->setEnabled(true);
    // Lack of a network outranks the error's own code: a request that ends with -1001 while the
    // device is offline shows the network message, not the one about the service.
    if (!net::ReachabilityManager::shared().isReachable()) {
        showAlert(localized("Error"), localized("Sorry, No network connection is available at the moment."),
                  false, 0);
    } else if (error->code() == kTimedOutCode) {
        showAlert(localized("Error"),
                  localized("A problem has occured and the service may be temporarily unavailable."), false,
                  0);
    } else {
        std::string message = localized("There was an error resetting your password, please try again.");
        // The server's own wording is used only when there is some: a null result, another result
        // type, a missing message and an empty message all keep the general text.
        if (auto refusal = std::dynamic_pointer_cast<VLErrorResponse>(result)) {
            const std::string userMessage = refusal->userMessage().value_or("");
            if (!userMessage.empty()) message = userMessage;
        }
        showAlert("", message, true, kRefusedAlertTag);
    }
}

void VLForgotPasswordViewController::showAlert(const std::string& title, const std::string& message,
                                               bool withDelegate, int tag) {
    // The network and time-out alerts pass tag 0, the same value as kSentAlertTag. What keeps them
    // from reporting success is the null delegate, so giving them one would also require another
    // tag.
    auto alert = ui::AlertView::create(
        title, message, withDelegate ? std::static_pointer_cast<ui::AlertViewDelegate>(self()) : nullptr,
        localized("OK"));
    alert->setTag(tag);
    alert->show();
}

void VLForgotPasswordViewController::didDismissWithButtonIndex(ui::AlertView& alertView, int) {
    // The refusal alert arrives here too, with tag 1, and ends at this test, leaving the form open
    // for another try.
    if (alertView.tag() != kSentAlertTag) return;
    if (auto delegate = finishedDelegate()) delegate->didSucceedWithViewController(self());
}

void VLForgotPasswordViewController::cancelTapped() {
    if (auto delegate = finishedDelegate()) delegate->didCancelWithViewController(self());
}
