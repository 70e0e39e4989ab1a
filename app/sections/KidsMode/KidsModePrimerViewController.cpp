#include "KidsMode/KidsModePrimerViewController.h"

#include "API/VLAnalytics.h"
#include "KidsMode/KidsModeSetPINViewController.h"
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

namespace {
constexpr double kKidsModePrimerViewControllerContentWidth = 375;
constexpr double kKidsModePrimerViewControllerContentHeight = 549;
}  // namespace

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
    using Mask = ui::AutoresizingMask;
    auto root = ui::ViewController::view();
    const gfx::Rect bounds = root->bounds();
    auto content = ui::View::create(
        {{(bounds.size.width - kKidsModePrimerViewControllerContentWidth) / 2,
          std::max(0.0, (bounds.size.height - kKidsModePrimerViewControllerContentHeight) / 2)},
         {kKidsModePrimerViewControllerContentWidth, kKidsModePrimerViewControllerContentHeight}});
    content->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin |
                                 Mask::FlexibleTopMargin | Mask::FlexibleBottomMargin);
    root->addSubview(content);
    std::weak_ptr<KidsModePrimerViewController> weak = fnd::sharedSelf(this);

    auto logo = ui::View::create<ui::ImageView>(
        {{(kKidsModePrimerViewControllerContentWidth - 160) / 2, 40}, {160, 120}});
    logo->setImage(VantorLumeno::profileSelectionLogo(ProfileLogoType::Family));
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    logo->setAccessibilityIdentifier("familyLogo");
    content->addSubview(logo);

    instructionsLabel_ =
        ui::View::create<ui::Label>({{30, 180}, {kKidsModePrimerViewControllerContentWidth - 60, 90}});
    instructionsLabel_->setNumberOfLines(0);
    instructionsLabel_->setTextAlignment(gfx::TextAlignment::Center);
    instructionsLabel_->setAccessibilityIdentifier("instructionsLabel");
    content->addSubview(instructionsLabel_);

    auto makeButton = [&](const char* identifier, double y, double height,
                          void (KidsModePrimerViewController::*action)()) {
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setFrame({{40, y}, {kKidsModePrimerViewControllerContentWidth - 80, height}});
        button->setAccessibilityIdentifier(identifier);
        button->addTarget(weak, action, ui::ControlEvents::TouchUpInside);
        content->addSubview(button);
        return button;
    };
    setPINButton_ = makeButton("setPINButton", 290, 44, &KidsModePrimerViewController::setPINButtonPressed);
    skipPINSetupButton_ =
        makeButton("skipPINSetupButton", 348, 36, &KidsModePrimerViewController::skipPINSetupButtonPressed);
    ignorePINSetupButton_ = makeButton("ignorePINSetupButton", 390, 36,
                                       &KidsModePrimerViewController::ignorePINSetupButtonPressed);

    reminderLabel_ =
        ui::View::create<ui::Label>({{30, 450}, {kKidsModePrimerViewControllerContentWidth - 60, 50}});
    reminderLabel_->setNumberOfLines(0);
    reminderLabel_->setTextAlignment(gfx::TextAlignment::Center);
    reminderLabel_->setAccessibilityIdentifier("reminderLabel");
    content->addSubview(reminderLabel_);

    activityIndicator_ = ui::View::create<VLActivityIndicatorView>();
    activityIndicator_->setCenter({kKidsModePrimerViewControllerContentWidth / 2, 520});
    activityIndicator_->setAccessibilityIdentifier("activityIndicator");
    content->addSubview(activityIndicator_);
}

void KidsModePrimerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupOutlets();
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
    setPINButton_->setTitle(localized("Set PIN"), ui::ControlState::Normal);
    instructionsLabel_->setText(localized(
        "Set a 4-digit PIN for the Family section to let your kids enjoy family friendly content while "
        "keeping all other Vantor content hidden."));
    skipPINSetupButton_->setTitle(localized("Maybe Later"), ui::ControlState::Normal);
    ignorePINSetupButton_->setTitle(localized("Don't Ask Again"), ui::ControlState::Normal);
    reminderLabel_->setText(
        localized("If you want to manage your PIN, go to your account settings on the website."));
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
