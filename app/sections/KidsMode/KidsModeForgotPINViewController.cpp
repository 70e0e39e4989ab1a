#include "KidsMode/KidsModeForgotPINViewController.h"

#include "API/VLAnalytics.h"
#include "API/VLHTTPClient.h"
#include "KidsMode/KidsModeExitBackOff.h"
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
    using Mask = ui::AutoresizingMask;
    auto root = ui::ViewController::view();
    const double width = root->bounds().size.width;
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);

    instructionsLabel_ = ui::View::create<ui::Label>({{20, 12}, {width - 40, 86}});
    instructionsLabel_->setNumberOfLines(0);
    instructionsLabel_->setAutoresizingMask(Mask::FlexibleWidth);
    instructionsLabel_->setAccessibilityIdentifier("instructionsLabel");
    root->addSubview(instructionsLabel_);

    passwordTextField_ = ui::View::create<ThemeableTextField>({{20, 104}, {width - 40, 40}});
    passwordTextField_->setAutoresizingMask(Mask::FlexibleWidth);
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setAccessibilityIdentifier("passwordTextField");
    root->addSubview(passwordTextField_);

    submitButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    submitButton_->setFrame({{20, 154}, {width - 40, 40}});
    submitButton_->setAutoresizingMask(Mask::FlexibleWidth);
    submitButton_->setAccessibilityIdentifier("submitButton");
    submitButton_->addTarget(weak, &KidsModeForgotPINViewController::submitButtonPressed,
                             ui::ControlEvents::TouchUpInside);
    root->addSubview(submitButton_);

    forgotPasswordButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    forgotPasswordButton_->setFrame({{20, 202}, {width - 40, 32}});
    forgotPasswordButton_->setAutoresizingMask(Mask::FlexibleWidth);
    forgotPasswordButton_->setAccessibilityIdentifier("forgotPasswordButton");
    forgotPasswordButton_->addTarget(weak, &KidsModeForgotPINViewController::forgotPasswordButtonPressed,
                                     ui::ControlEvents::TouchUpInside);
    root->addSubview(forgotPasswordButton_);

    activityIndicator_ = ui::View::create<VLActivityIndicatorView>();
    activityIndicator_->setCenter({width / 2, 174});
    activityIndicator_->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin);
    activityIndicator_->setAccessibilityIdentifier("activityIndicator");
    root->addSubview(activityIndicator_);
}

void KidsModeForgotPINViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupOutlets();
    setTitle(localized("Forgot PIN"));
    instructionsLabel_->setText(
        localized("Enter your account password to exit the Family section. Your PIN will be reset. You will "
                  "be given the opportunity to create a new PIN the next time you exit the Family Section."));
    passwordTextField_->setPlaceholder(localized("Password"));
    submitButton_->setTitle(localized("Submit"), ui::ControlState::Normal);
    forgotPasswordButton_->setTitle(localized("Forgot Password?"), ui::ControlState::Normal);
    passwordTextField_->setDelegate(fnd::sharedSelf(this));
    submitButton_->setEnabled(false);
}

void KidsModeForgotPINViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
    }
    theme_->applyToView(*ui::ViewController::view(), ThemeViewType::Default);
    theme_->applyToLabel(*instructionsLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, false);
    theme_->applyToButton(*submitButton_, ThemeButtonType::Primary);
    theme_->applyToButton(*forgotPasswordButton_, ThemeButtonType::Link);
    submitButton_->setEnabled(!passwordTextField_->text().empty());
    theme_->applyToThemeableTextField(*passwordTextField_, ThemeTextFieldType::Form);
}

std::optional<bool> KidsModeForgotPINViewController::textFieldShouldChangeCharactersInRange(
    const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range, const std::string& replacement) {
    auto field = std::dynamic_pointer_cast<ThemeableTextField>(textField);
    if (!field) return false;
    const std::size_t length = fnd::utf16Length(field->text());
    const std::size_t removed = std::min(range.length, length - std::min(range.location, length));
    const std::size_t resulting = length - removed + fnd::utf16Length(replacement);
    if (field->errored()) field->setErrored(false);
    submitButton_->setEnabled(resulting > 0);
    return true;
}

std::optional<bool> KidsModeForgotPINViewController::textFieldShouldReturn(
    const std::shared_ptr<ui::TextField>&) {
    submitButtonPressed();
    return true;
}

bool KidsModeForgotPINViewController::ableToDismiss() const {
    return !busy_;
}

std::shared_ptr<VLActivityDisplayable> KidsModeForgotPINViewController::activityIndicator() {
    return activityIndicator_;
}

void KidsModeForgotPINViewController::submitButtonPressed() {
    // One sign-in and one save at a time; nothing more once the PIN has been reset.
    if (busy_ || finished_) return;
    passwordTextField_->resignFirstResponder();
    auto client = VLHTTPClient::sharedClient();
    if (!client) return;
    busy_ = true;
    setActivityVisible(true);
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);
    client->loginLastSubscriberWithPassword(passwordTextField_->text(),
                                            [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
                                                fnd::dispatchMain([weak, error] {
                                                    auto self = weak.lock();
                                                    if (!self) return;
                                                    if (error)
                                                        self->handleLoginError(error);
                                                    else
                                                        self->resetPIN();
                                                });
                                            });
}

void KidsModeForgotPINViewController::handleLoginError(const fnd::ErrorPtr& error) {
    busy_ = false;
    setActivityVisible(false);
    auto alert = ui::AlertController::create(localized("Error"), error->localizedDescription(),
                                             ui::AlertControllerStyle::Alert);
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);
    alert->addAction(
        ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default, [weak](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            self->passwordTextField_->becomeFirstResponder();
            self->passwordTextField_->setText("");
            self->submitButton_->setEnabled(false);
            self->passwordTextField_->setErrored(true);
        }));
    fnd::dispatchMain([weak, alert] {
        if (auto self = weak.lock()) self->presentViewController(alert, true);
    });
}

void KidsModeForgotPINViewController::resetPIN() {
    saveKidsModeConfiguration(KidsModeConfiguration(false, ""));
}

void KidsModeForgotPINViewController::handleSetConfiguration() {
    busy_ = false;
    finished_ = true;
    // The password proved the account: the wrong-PIN wait ends with the PIN it guarded.
    KidsModeExitBackOff::reset();
    passwordTextField_->setText("");
    VLAnalyticsTrackEvent("Family", "Family_ExitWithPassword", std::nullopt, std::nullopt);
    auto self = fnd::sharedSelf(this);
    if (auto delegate = finishedDelegate_.lock()) delegate->didSucceedWithViewController(self);
}

void KidsModeForgotPINViewController::handleSetConfigurationError(const fnd::ErrorPtr& error) {
    busy_ = false;
    std::weak_ptr<KidsModeForgotPINViewController> weak = fnd::sharedSelf(this);
    auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error, [weak] {
        if (auto self = weak.lock()) self->passwordTextField_->becomeFirstResponder();
    });
    fnd::dispatchMain([weak, alert] {
        if (auto self = weak.lock()) self->presentViewController(alert, true);
    });
}

void KidsModeForgotPINViewController::forgotPasswordButtonPressed() {
    auto navigation = navigationController();
    const auto& factory = VLAppEnvironment::current().factories().forgotPasswordForm;
    if (!navigation || !factory) return;
    auto form = factory("", theme_, fnd::sharedSelf(this));
    if (!form) return;
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
    navigation->pushViewController(form, true);
}

void KidsModeForgotPINViewController::didSucceedWithViewController(
    const std::shared_ptr<ui::ViewController>&) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void KidsModeForgotPINViewController::didCancelWithViewController(
    const std::shared_ptr<ui::ViewController>&) {}
