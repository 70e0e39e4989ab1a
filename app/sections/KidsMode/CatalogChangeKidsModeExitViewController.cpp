#include "KidsMode/CatalogChangeKidsModeExitViewController.h"

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"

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
    setPreferredContentSize({375, 265});
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void CatalogChangeKidsModeExitViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    using Mask = ui::AutoresizingMask;
    auto root = view();
    const double width = root->bounds().size.width;
    bodyLabel_ = ui::View::create<ui::Label>({{20, 20}, {width - 40, 90}});
    bodyLabel_->setNumberOfLines(0);
    bodyLabel_->setAccessibilityIdentifier("bodyLabel");
    bodyLabel_->setAutoresizingMask(Mask::FlexibleWidth);
    root->addSubview(bodyLabel_);
    passwordTextField_ = ui::View::create<ThemeableTextField>({{20, 120}, {width - 40, 44}});
    passwordTextField_->setAccessibilityIdentifier("passwordTextField");
    passwordTextField_->setPlaceholder(localized("Password"));
    passwordTextField_->setAutoresizingMask(Mask::FlexibleWidth);
    root->addSubview(passwordTextField_);
    continueButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    continueButton_->setFrame({{20, 180}, {width - 40, 44}});
    continueButton_->setAutoresizingMask(Mask::FlexibleWidth);
    continueButton_->setAccessibilityIdentifier("continueButton");
    continueButton_->setTitle(localized("Continue"), ui::ControlState::Normal);
    std::weak_ptr<CatalogChangeKidsModeExitViewController> weak = fnd::sharedSelf(this);
    continueButton_->addTarget(weak.lock(), &CatalogChangeKidsModeExitViewController::continueButtonPressed,
                               ui::ControlEvents::TouchUpInside);
    root->addSubview(continueButton_);
    forgotPasswordButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    forgotPasswordButton_->setFrame({{20, 226}, {width - 40, 32}});
    forgotPasswordButton_->setAutoresizingMask(Mask::FlexibleWidth);
    forgotPasswordButton_->setAccessibilityIdentifier("forgotPasswordButton");
    forgotPasswordButton_->setTitle(localized("Forgot Password?"), ui::ControlState::Normal);
    forgotPasswordButton_->addTarget(weak.lock(),
                                     &CatalogChangeKidsModeExitViewController::forgotPasswordButtonPressed,
                                     ui::ControlEvents::TouchUpInside);
    root->addSubview(forgotPasswordButton_);
    activityIndicator_ = ui::View::create<VLActivityIndicatorView>();
    activityIndicator_->setCenter({width / 2, 202});
    activityIndicator_->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin);
    activityIndicator_->setAccessibilityIdentifier("activityIndicator");
    root->addSubview(activityIndicator_);

    theme_->applyToView(*root, ThemeViewType::Default);
    setupTitle();
    setupBodyLabel();
    textObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, passwordTextField_.get(), weak,
        &CatalogChangeKidsModeExitViewController::passwordTextFieldChanged);
    passwordTextField_->setDelegate(fnd::sharedSelf(this));
    passwordTextField_->setSecureTextEntry(true);
    theme_->applyToThemeableTextField(*passwordTextField_, ThemeTextFieldType::Form);
    theme_->applyToButton(*continueButton_, ThemeButtonType::Primary);
    theme_->applyToButton(*forgotPasswordButton_, ThemeButtonType::Link);
    continueButton_->setEnabled(false);
}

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
    theme_->applyToLabel(*bodyLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, false);
}

void CatalogChangeKidsModeExitViewController::passwordTextFieldChanged(const fnd::Notification&) {
    continueButton_->setEnabled(!passwordTextField_->text().empty());
}

std::optional<bool> CatalogChangeKidsModeExitViewController::textFieldShouldReturn(
    const std::shared_ptr<ui::TextField>&) {
    continueButtonPressed();
    return true;
}

std::shared_ptr<VLActivityDisplayable> CatalogChangeKidsModeExitViewController::activityIndicator() {
    return activityIndicator_;
}

void CatalogChangeKidsModeExitViewController::continueButtonPressed() {
    // A second press would sign in again and tell the delegate twice, running the chain twice.
    if (signingIn_ || passed_) return;
    passwordTextField_->resignFirstResponder();
    auto client = VLHTTPClient::sharedClient();
    if (!client) return;
    signingIn_ = true;
    setActivityVisible(true);
    std::weak_ptr<CatalogChangeKidsModeExitViewController> weak = fnd::sharedSelf(this);
    client->loginLastSubscriberWithPassword(
        passwordTextField_->text(), [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            if (auto self = weak.lock())
                self->setActivityVisible(false);
            else
                return;
            fnd::dispatchMain([weak, error] {
                auto self = weak.lock();
                if (!self) return;
                self->signingIn_ = false;
                if (error) {
                    self->handleLoginError(error);
                    return;
                }
                self->passed_ = true;
                if (auto delegate = self->delegate_.lock())
                    delegate->catalogChangeKidsModeExitViewControllerDidFinish(self);
            });
        });
}

void CatalogChangeKidsModeExitViewController::handleLoginError(const fnd::ErrorPtr& error) {
    auto alert = ui::AlertController::create(localized("Error"), error ? error->localizedDescription() : "",
                                             ui::AlertControllerStyle::Alert);
    std::weak_ptr<CatalogChangeKidsModeExitViewController> weak = fnd::sharedSelf(this);
    alert->addAction(
        ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default, [weak](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            self->passwordTextField_->setText("");
            self->passwordTextField_->becomeFirstResponder();
            self->continueButton_->setEnabled(false);
        }));
    presentViewController(alert, true);
}

void CatalogChangeKidsModeExitViewController::forgotPasswordButtonPressed() {
    auto navigation = navigationController();
    const auto& factory = VLAppEnvironment::current().factories().forgotPasswordForm;
    if (!navigation || !factory) return;
    auto form = factory("", theme_, fnd::sharedSelf(this));
    if (!form) return;
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
    navigation->pushViewController(form, true);
}

void CatalogChangeKidsModeExitViewController::didSucceedWithViewController(
    const std::shared_ptr<ui::ViewController>&) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CatalogChangeKidsModeExitViewController::didCancelWithViewController(
    const std::shared_ptr<ui::ViewController>&) {}
