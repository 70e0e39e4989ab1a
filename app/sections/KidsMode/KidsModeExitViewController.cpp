#include "KidsMode/KidsModeExitViewController.h"

#include "API/VLAnalytics.h"
#include "KidsMode/KidsModeExitBackOff.h"
#include "KidsMode/KidsModeForgotPINViewController.h"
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

namespace {

// The nib's layout: everything sits in a 375 x 507 box centred in the root view.
constexpr double kContentWidth = 375;
constexpr double kContentHeight = 507;
constexpr double kEntryWidth = 300;
constexpr double kEntryHeight = 348;

double now() {
    return VLAppEnvironment::current().clock().now();
}

}  // namespace

std::shared_ptr<KidsModeExitViewController> KidsModeExitViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate) {
    auto screen = ui::ViewController::create<KidsModeExitViewController>();
    screen->setTheme(theme);
    screen->setPinEntryView(PINEntryView::build(theme));
    screen->setFinishedDelegate(finishedDelegate);
    return screen;
}

void KidsModeExitViewController::initWithNibName(std::optional<std::string> nibName,
                                                 const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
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
    using Mask = ui::AutoresizingMask;
    auto root = ui::ViewController::view();
    const gfx::Rect bounds = root->bounds();
    auto content = ui::View::create(
        {{(bounds.size.width - kContentWidth) / 2, std::max(0.0, (bounds.size.height - kContentHeight) / 2)},
         {kContentWidth, kContentHeight}});
    content->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin |
                                 Mask::FlexibleTopMargin | Mask::FlexibleBottomMargin);
    root->addSubview(content);
    std::weak_ptr<KidsModeExitViewController> weak = fnd::sharedSelf(this);

    cancelButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    cancelButton_->setFrame({{12, 12}, {90, 34}});
    cancelButton_->setTitle(localized("Cancel"), ui::ControlState::Normal);
    cancelButton_->setAccessibilityIdentifier("cancelButton");
    cancelButton_->addTarget(weak, &KidsModeExitViewController::cancelButtonPressed,
                             ui::ControlEvents::TouchUpInside);
    content->addSubview(cancelButton_);

    titleLabel_ = ui::View::create<ui::Label>({{20, 48}, {kContentWidth - 40, 30}});
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setAccessibilityIdentifier("titleLabel");
    content->addSubview(titleLabel_);

    backOffLabel_ = ui::View::create<ui::Label>({{20, 78}, {kContentWidth - 40, 34}});
    backOffLabel_->setTextAlignment(gfx::TextAlignment::Center);
    backOffLabel_->setNumberOfLines(2);
    backOffLabel_->setAccessibilityIdentifier("backOffLabel");
    content->addSubview(backOffLabel_);

    pinEntryViewContainerView_ =
        ui::View::create({{(kContentWidth - kEntryWidth) / 2, 114}, {kEntryWidth, kEntryHeight}});
    pinEntryViewContainerView_->setAccessibilityIdentifier("pinEntryViewContainerView");
    content->addSubview(pinEntryViewContainerView_);

    forgotPINButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    forgotPINButton_->setFrame({{(kContentWidth - 200) / 2, 466}, {200, 34}});
    forgotPINButton_->setAccessibilityIdentifier("forgotPINButton");
    forgotPINButton_->addTarget(weak, &KidsModeExitViewController::forgotPINButtonPressed,
                                ui::ControlEvents::TouchUpInside);
    content->addSubview(forgotPINButton_);

    activityIndicator_ = ui::View::create<VLActivityIndicatorView>();
    activityIndicator_->setCenter({kContentWidth / 2, 95});
    activityIndicator_->setAccessibilityIdentifier("activityIndicator");
    content->addSubview(activityIndicator_);
}

void KidsModeExitViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupOutlets();
    titleLabel_->setText(localized("Exit Family"));
    forgotPINButton_->setTitle(localized("Forgot PIN?"), ui::ControlState::Normal);
    if (pinEntryView_) {
        pinEntryView_->setDelegate(fnd::sharedSelf(this));
        pinEntryViewContainerView_->addSubview(pinEntryView_);
        AutoLayoutHelpers::constrainToSuperviewbounds(pinEntryView_);
    }
    updateBackOff();
}

void KidsModeExitViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
    theme_->applyToView(*ui::ViewController::view(), ThemeViewType::Default);
    theme_->applyToLabel(*titleLabel_, ThemeTextColor::Tint, ThemeFontWeight::Medium, 17, false);
    theme_->applyToLabel(*backOffLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Regular, 13, false);
    theme_->applyToButton(*forgotPINButton_, ThemeButtonType::Link);
    theme_->applyToButton(*cancelButton_, ThemeButtonType::Link);
    updateBackOff();
}

std::shared_ptr<VLActivityDisplayable> KidsModeExitViewController::activityIndicator() {
    return activityIndicator_;
}

double KidsModeExitViewController::backOffRemaining() const {
    return KidsModeExitBackOff::remaining(now());
}

void KidsModeExitViewController::pinFilledWithText(const std::string& text) {
    // One check at a time: a digit pressed on the full row re-reports the same PIN.
    if (checking_ || finished_) return;
    if (backOffRemaining() > 0) {
        pinEntryView_->clearWithAnimated(false);
        updateBackOff();
        return;
    }
    checking_ = true;
    setActivityVisible(true);
    std::weak_ptr<KidsModeExitViewController> weak = fnd::sharedSelf(this);
    // Fetched afresh every time; the stored PIN lives only in the comparison.
    ProfileManager::getKidsModeConfiguration(
        [weak, text](std::shared_ptr<KidsModeConfiguration> configuration, fnd::ErrorPtr error) {
            auto self = weak.lock();
            if (!self) return;
            self->setActivityVisible(false);
            enum class Outcome { Failed, NoPIN, Match, Wrong } outcome;
            if (error || !configuration) {
                // A reply with neither settings nor an error is a failed read, not a way out.
                outcome = Outcome::Failed;
            } else {
                const std::string& stored = configuration->kidsModePIN().value_or(std::string());
                outcome = stored.empty() ? Outcome::NoPIN : stored == text ? Outcome::Match : Outcome::Wrong;
            }
            fnd::dispatchMain([weak, outcome, error] {
                auto self = weak.lock();
                if (!self) return;
                switch (outcome) {
                    case Outcome::Failed:
                        self->showError(error);
                        break;
                    case Outcome::NoPIN:
                        self->succeed(false);
                        break;
                    case Outcome::Match:
                        self->succeed(true);
                        break;
                    case Outcome::Wrong:
                        self->wrongPIN();
                        break;
                }
            });
        });
}

void KidsModeExitViewController::showError(const fnd::ErrorPtr& error) {
    std::weak_ptr<KidsModeExitViewController> weak = fnd::sharedSelf(this);
    auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->checking_ = false;
        self->pinEntryView_->clearWithAnimated(true);
    });
    presentViewController(alert, true);
}

void KidsModeExitViewController::succeed(bool matched) {
    finished_ = true;
    checking_ = false;
    KidsModeExitBackOff::reset();
    if (matched) VLAnalyticsTrackEvent("Family", "Family_ExitWithPIN", std::nullopt, std::nullopt);
    ProfileManager::setActiveProfile(ProfileType::Adult);
    auto self = fnd::sharedSelf(this);
    if (auto delegate = finishedDelegate_.lock()) delegate->didSucceedWithViewController(self);
}

void KidsModeExitViewController::wrongPIN() {
    checking_ = false;
    KidsModeExitBackOff::recordFailure(now());
    pinEntryView_->clearWithAnimated(true);
    updateBackOff();
}

void KidsModeExitViewController::updateBackOff() {
    if (!isViewLoaded()) return;
    const double left = backOffRemaining();
    if (left <= 0) {
        if (backOffTimer_) backOffTimer_->invalidate();
        backOffTimer_.reset();
        backOffLabel_->setText("");
        setPINEntryEnabled(true);
        return;
    }
    std::string text = localized("Too many wrong PINs. Try again in %@.");
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, KidsModeExitBackOff::formatWait(left));
    backOffLabel_->setText(text);
    setPINEntryEnabled(false);
    if (!backOffTimer_)
        backOffTimer_ = fnd::Timer::scheduled(
            1, true, fnd::weakSelf(this),
            [](KidsModeExitViewController& self, fnd::Timer&) { self.updateBackOff(); });
}

// A keypad that takes no touches during the wait looks it: dimmed, as a disabled control is.
void KidsModeExitViewController::setPINEntryEnabled(bool enabled) {
    if (!pinEntryView_) return;
    pinEntryView_->setUserInteractionEnabled(enabled);
    pinEntryView_->setAlpha(enabled ? 1.0 : kDisabledAlpha);
}

void KidsModeExitViewController::cancelButtonPressed() {
    auto self = fnd::sharedSelf(this);
    if (auto delegate = finishedDelegate_.lock()) delegate->didCancelWithViewController(self);
}

void KidsModeExitViewController::forgotPINButtonPressed() {
    auto navigation = navigationController();
    if (!navigation) return;
    auto forgot = KidsModeForgotPINViewController::buildWithTheme(theme_, finishedDelegate_.lock());
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
    navigation->pushViewController(forgot, true);
}
