/*
 * Runs the sign-in screen: an opening animation, the checks that enable the sign-in button,
 * scrolling around the keyboard, the sign-in request and the forgot-password screen. A builder
 * registered as a nib makes the views and passes them over as outlets, which the rest of the code
 * uses unchecked once the view has loaded. A sign-in goes from login through handleLoginReply to
 * finishSignIn, which tells the delegate, or to showLoginFailure, which shows an alert and leaves
 * the form usable. The flag respondToKeyboardNotification_ is shared state: it is off while the
 * forgot-password screen is open, so that screen's keyboard does not move this form.
 */
#include "Root/VLLoginViewController.h"

#include "API/VLAnalytics.h"
#include "API/VLDiscriminator.h"
#include "API/VLErrorResponse.h"
#include "API/VLHTTPClient.h"
#include "Model/ProfileManager.h"
#include "QA/DebugMenu.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLLoginView.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLKeyboardTransition.h"
#include "Views/MTTextFieldValidator.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLDefaultTextField.h"
#include "Views/VLEmailValidator.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "net/Reachability.h"
#include "ui/AlertController.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/ScrollView.h"
#include "xml/Document.h"

namespace {

constexpr const char* kLoginViewControllerNibName = "VLLoginViewController";
constexpr const char* kHasFinishedProfileSelectionKey = "VTLMHasFinishedProfileSelection";
constexpr const char* kGenericFailureText =
    "A problem has occured and the service may be temporarily unavailable.";
constexpr const char* kOfflineText = "Sorry, No network connection is available at the moment.";

double mainScreenHeight() {
    return fnd::Device::current().mainScreenBounds().height;
}

// The touch is converted into the view's own coordinates, hence the test against bounds and not
// frame. A missing view counts as not touched.
bool loginViewControllerIsInside(const ui::Touch& touch, const std::shared_ptr<ui::View>& view) {
    return view && view->bounds().contains(touch.locationInView(view));
}

}  // namespace

VLLoginViewController::~VLLoginViewController() {
    // Tear-down: the notification tokens go with the screen; the fields lose their targets.
    stopObservingNotifications();
    // The fields are null if the view was never loaded. The raw `this` is used because no shared
    // pointer to the screen can be obtained during destruction.
    if (usernameField_) usernameField_->removeTarget(this, ui::ControlEvents::EditingChanged);
    if (password_) password_->removeTarget(this, ui::ControlEvents::EditingChanged);
}

// Gives the shared pointer that targets, delegates and weak captures are made from. It works once
// a shared_ptr owns the screen, so not in the constructor or destructor.
std::shared_ptr<VLLoginViewController> VLLoginViewController::self() {
    return fnd::sharedSelf(this);
}

double VLLoginViewController::initialLogoTopDistance() {
    // Where the logo stands before the opening animation. On a tablet it depends on the
    // orientation at the moment of the call: 322 in landscape, 450 in portrait.
    if (isPad()) return fnd::isLandscape(ui::Application::shared().statusBarOrientation()) ? 322 : 450;
    return mainScreenHeight() == 568 ? 208 : 200;
}

double VLLoginViewController::finalLogoTopDistance() {
    // Where the animation leaves the logo. On a phone it follows the screen height: 568 / 2 - 200
    // = 84.
    return isPad() ? 220 : mainScreenHeight() / 2 - 200;
}

// ---- The nib ----

void VLLoginViewController::registerNib() {
    // The builder captures nothing and makes a fresh set of views on each run, so several screens
    // can share the one registration. The logo distance is also worked out per run and so follows
    // the current orientation.
    ui::Nib::registerNib(kLoginViewControllerNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        Outlets o;
        auto root = VLLoginView::build(o, initialLogoTopDistance());
        // An owner of another type still gets the finished view tree, but no actions and no
        // outlets.
        if (auto owner_ = std::dynamic_pointer_cast<VLLoginViewController>(owner)) {
            std::weak_ptr<VLLoginViewController> weak = owner_;
            o.signInButton->addTarget(owner_, &VLLoginViewController::login,
                                      ui::ControlEvents::TouchUpInside);
            o.forgotPasswordButton->addTarget(owner_, &VLLoginViewController::forgotPasswordTapped,
                                              ui::ControlEvents::TouchUpInside);
            o.tapGestureRecognizer->addTarget(weak, &VLLoginViewController::tapGestureTriggered);
            // Passed as a copy on purpose: the loop below still uses these pointers, and moving
            // `o` here would leave them null.
            owner_->setOutlets(o);
        }
        // The controls wake before the root, and after the outlets are set, so the screen is
        // already wired by then.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
                 o.usernameField, o.password, o.signInButton, o.forgotPasswordButton, o.activityIndicator})
            view->awakeFromNib();
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
}

// Takes the struct by value and moves the pointers out of that copy, leaving the caller's own
// struct intact. An outlet added to the struct needs a line here too, or its member stays null.
void VLLoginViewController::setOutlets(Outlets o) {
    blurredBackground_ = std::move(o.blurredBackground);
    scrollView_ = std::move(o.scrollView);
    containingView_ = std::move(o.containingView);
    logoView_ = std::move(o.logoView);
    topLayoutConstraint_ = std::move(o.topLayoutConstraint);
    directionLabel_ = std::move(o.directionLabel);
    usernameField_ = std::move(o.usernameField);
    password_ = std::move(o.password);
    signInButton_ = std::move(o.signInButton);
    forgotPasswordButton_ = std::move(o.forgotPasswordButton);
    activityIndicator_ = std::move(o.activityIndicator);
    versionLabel_ = std::move(o.versionLabel);
    serverLabel_ = std::move(o.serverLabel);
    chromecastAppIDLabel_ = std::move(o.chromecastAppIDLabel);
    tapGestureRecognizer_ = std::move(o.tapGestureRecognizer);
}

void VLLoginViewController::loadView() {
    // Registers once per name; a nib already present under that name is kept. This must come
    // before the base class loads the view, since the outlets are filled by the builder.
    if (!ui::Nib::exists(kLoginViewControllerNibName)) registerNib();
    ui::ViewController::loadView();
}

// ---- Life cycle ----

void VLLoginViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto me = self();

    auto theme = AdultModeTheme::singleton();
    theme_ = theme;
    theme->applyToView(*view(), ThemeViewType::Default);
    blurredBackground_->setHidden(true);
    logoView_->setImage(VLDiscriminator::logoImageForCurrentTenant());

    // The back-end client's reachability monitor (one per process).
    net::ReachabilityManager::shared().startMonitoring();
    respondToKeyboardNotification_ = true;
    topLayoutConstraint_->setConstant(initialLogoTopDistance());

    // The keyboard handlers set the scroll view's insets themselves, top included, so automatic
    // adjustment would interfere with them.
    setAutomaticallyAdjustsScrollViewInsets(false);
    // These views start transparent, and revealForm in viewDidAppear fades the same list in. Keep
    // the two lists equal: a view missing there would stay invisible, one missing here would show
    // before the animation.
    for (const std::shared_ptr<ui::View>& view : std::vector<std::shared_ptr<ui::View>>{
             directionLabel_, usernameField_, password_, signInButton_, forgotPasswordButton_, versionLabel_,
             serverLabel_, chromecastAppIDLabel_})
        view->setAlpha(0);

    directionLabel_->setText(localized("Please sign in."));
    usernameField_->setPlaceholder(localized("Email"));
    password_->setPlaceholder(localized("Password"));
    signInButton_->setTitle(localized("Sign In"), ui::ControlState::Normal);
    forgotPasswordButton_->setTitle(localized("Forgot your password?"), ui::ControlState::Normal);

    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setHidesBackButton(true);

    usernameField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(me));
    // This validator stands behind the address checks that gate the sign-in button and decide
    // whether the address is passed on to the forgot-password screen.
    usernameField_->setValidator(std::make_shared<VLEmailValidator>());
    usernameField_->addTarget(me, &VLLoginViewController::validate, ui::ControlEvents::EditingChanged);
    password_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(me));
    password_->setValidator(std::make_shared<MTTextFieldValidator>());
    password_->addTarget(me, &VLLoginViewController::validate, ui::ControlEvents::EditingChanged);
    // Routes touches through shouldReceiveTouch, which keeps the recognizer away from the fields
    // and buttons.
    tapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(me));

    Theme::forActiveProfile()->applyToButton(*signInButton_, ThemeButtonType::Primary);
    forgotPasswordButton_->setTitleColor(LumenoTheme::defaultTintColor(), ui::ControlState::Normal);

    popupSimpleTransitioningDelegate_ = std::make_shared<SimpleTransitioningDelegate>();

    // Off until validate or a text field callback finds a valid address and a password.
    signInButton_->setEnabled(false);
    // Hidden as well as transparent: the fade-in raises the alpha of these three labels but does
    // not unhide them.
    versionLabel_->setHidden(true);
    serverLabel_->setHidden(true);
    chromecastAppIDLabel_->setHidden(true);

    // The testers' debug screen, only with VANTOR_DEBUG_MENU=1.
    DebugMenu::installIn(shared_from_this());
}

void VLLoginViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);

    // Drops earlier registrations first, so appearing twice in a row does not make one keyboard
    // notification run its handler twice.
    stopObservingNotifications();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observers hold the screen weakly; a strong capture would keep it alive for as long as it
    // is registered.
    std::weak_ptr<VLLoginViewController> weak = self();
    auto observe = [&](const char* name, void (VLLoginViewController::*handler)(const fnd::Notification&)) {
        keyboardObservers_.push_back(
            center.addObserver(name, nullptr, [weak, handler](const fnd::Notification& n) {
                if (auto screen = weak.lock()) ((*screen).*handler)(n);
            }));
    };
    observe(ui::kKeyboardWillHideNotification, &VLLoginViewController::onKeyboardHide);
    observe(ui::kKeyboardWillShowNotification, &VLLoginViewController::onKeyboardShow);
    // A change of keyboard size runs the same handler as its appearance, so the insets are set
    // anew while it is up.
    observe(ui::kKeyboardWillChangeFrameNotification, &VLLoginViewController::onKeyboardShow);
}

void VLLoginViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The form fills the scroll view; the keyboard's inset is what makes it scroll.
    scrollView_->setContentSize(containingView_->frame().size);
}

void VLLoginViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    stopObservingNotifications();
}

void VLLoginViewController::stopObservingNotifications() {
    // Dropping the tokens ends the observation. Clearing an empty list does nothing, so the calls
    // from appearing, disappearing and destruction may come in any order.
    keyboardObservers_.clear();
}

void VLLoginViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    respondToKeyboardNotification_ = true;

    // The logo rises to its place, holds still for a moment, then the form fades in.
    std::weak_ptr<VLLoginViewController> weak = self();
    // Setting the constant alone would not animate. The layout pass inside the animation block is
    // what turns it into visible movement.
    auto placeLogo = [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        screen->topLayoutConstraint_->setConstant(finalLogoTopDistance());
        screen->view()->layoutIfNeeded();
    };
    auto revealForm = [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        screen->blurredBackground_->setHidden(false);
        for (const std::shared_ptr<ui::View>& view : std::vector<std::shared_ptr<ui::View>>{
                 screen->directionLabel_, screen->usernameField_, screen->password_, screen->signInButton_,
                 screen->forgotPasswordButton_, screen->versionLabel_, screen->serverLabel_,
                 screen->chromecastAppIDLabel_})
            view->setAlpha(1);
    };
    // The first number is the duration, the second the delay: 0.3 s wait, 0.3 s rise, then 0.3 s
    // wait and 0.4 s in which placeLogo sets the distance already reached, so nothing moves. The
    // fade thus starts after 1.3 s and ends at 1.6 s. The completion flag is ignored, so an
    // interrupted animation still leads on to the form.
    ui::View::animate(0.3, 0.3, ui::AnimationOptions::None, placeLogo, [placeLogo, revealForm](bool) {
        ui::View::animate(0.4, 0.3, ui::AnimationOptions::None, placeLogo,
                          [revealForm](bool) { ui::View::animate(0.3, revealForm); });
    });
}

// ---- Orientation ----

bool VLLoginViewController::shouldAutorotate() const {
    // Tablets turn freely; phones stay in portrait. The three orientation answers have to agree
    // with one another.
    return isPad();
}

ui::InterfaceOrientationMask VLLoginViewController::supportedInterfaceOrientations() const {
    return isPad() ? ui::InterfaceOrientationMask::All : ui::InterfaceOrientationMask::Portrait;
}

fnd::InterfaceOrientation VLLoginViewController::preferredInterfaceOrientationForPresentation() const {
    return isPad() ? fnd::InterfaceOrientation::LandscapeRight : fnd::InterfaceOrientation::Portrait;
}

// ---- Input ----

void VLLoginViewController::validate() {
    // Reads the texts as they stand now, so it must run after a change has been applied. For the
    // password, being non-empty is enough here.
    signInButton_->setEnabled(usernameField_->isValid() && !password_->text().empty());
}

void VLLoginViewController::textFieldDidBeginEditing(const std::shared_ptr<ui::TextField>& textField) {
    tapGestureRecognizer_->setEnabled(true);
    editingTextField_ = textField;
    // Such a field is emptied as editing starts, so the form cannot be complete at that moment.
    if (textField->clearsOnBeginEditing()) signInButton_->setEnabled(false);
}

std::optional<bool> VLLoginViewController::textFieldShouldChangeCharactersInRange(
    const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range, const std::string& replacement) {
    if (textField == usernameField_) {
        // The validated field applies an accepted edit itself (no editing-changed event follows).
        const bool answer = usernameField_->shouldChangeCharactersInRange(range, replacement, true);
        validate();
        return answer;
    }
    // The field has not applied this edit yet, so validate would judge the old text. Deleting the
    // single character of "a" gives an empty `next` and turns the button off, while the field
    // still holds "a".
    if (textField == password_) {
        // The button follows the password as it will be once this edit is applied.
        const auto pending =
            fnd::replacingUTF16Range(password_->text(), range.location, range.length, replacement);
        // The range counts UTF-16 units, so it cannot index the string's bytes directly. If the
        // replacement yields no result, the current text decides.
        const std::string next = pending.value_or(password_->text());
        signInButton_->setEnabled(usernameField_->isValid() && !next.empty());
        return true;
    }
    return std::nullopt;
}

std::optional<bool> VLLoginViewController::textFieldShouldReturn(
    const std::shared_ptr<ui::TextField>& textField) {
    if (textField == usernameField_) {
        password_->becomeFirstResponder();
        return true;
    }
    // Return signs in just when both fields pass, and the address is checked first: if it fails,
    // the password check is not run. For a field that is neither of the two, the empty result
    // gives no answer.
    if (textField == password_) {
        if (usernameField_->validate() && password_->validate()) {
            login();
            return true;
        }
        return false;
    }
    return std::nullopt;
}

void VLLoginViewController::tapGestureTriggered() {
    scrollView_->endEditing(true);
    // The recognizer rests until textFieldDidBeginEditing switches it on again.
    tapGestureRecognizer_->setEnabled(false);
}

bool VLLoginViewController::shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    // The buttons' own taps win over the form's (forgotPasswordTapped ends editing itself).
    return !loginViewControllerIsInside(touch, usernameField_) &&
           !loginViewControllerIsInside(touch, password_) &&
           !loginViewControllerIsInside(touch, signInButton_) &&
           !loginViewControllerIsInside(touch, forgotPasswordButton_);
}

// ---- Keyboard ----

void VLLoginViewController::onKeyboardShow(const fnd::Notification& notification) {
    // The observers accept any sender, so the keyboard of the forgot-password screen arrives here
    // too. The flag keeps it from moving the form underneath.
    if (!respondToKeyboardNotification_) return;
    const auto move = VLKeyboardTransition::read(notification);
    // A notification without a begin frame counts as height 0 and adds no room at the bottom.
    const double keyboardHeight = move.beginFrame ? move.beginFrame->size.height : 0;
    const double top = topLayoutGuide()->length();
    std::weak_ptr<VLLoginViewController> weak = self();
    ui::View::animate(
        move.durationOr(ui::Keyboard::kAnimationDuration), 0, move.curveOptions(),
        [weak, top, keyboardHeight] {
            auto screen = weak.lock();
            if (!screen) return;
            // The bottom inset adds scroll room as high as the keyboard: a top guide of 20 and a
            // keyboard of 216 give {20, 0, 216, 0}. The indicators get the same insets so that
            // they stay within the visible part.
            const gfx::EdgeInsets insets{top, 0, keyboardHeight, 0};
            screen->scrollView_->setContentInset(insets);
            screen->scrollView_->setScrollIndicatorInsets(insets);
            screen->scrollView_->setScrollEnabled(true);
        },
        [weak](bool) {
            // Scrolling waits for the animation to end, when the insets that make room for it are
            // in place. The screen may be gone by then, hence the second lock.
            auto screen = weak.lock();
            if (!screen) return;
            // The sign-in button, and a little below it, comes into sight above the keyboard.
            gfx::Rect target = screen->scrollView_->convertRectFromView(screen->signInButton_->frame(),
                                                                        screen->signInButton_->superview());
            // Moves the rectangle down without enlarging it, so 10 points below the button come
            // into view with it.
            target.origin.y += 10;
            screen->scrollView_->scrollRectToVisible(target, true);
        });
}

void VLLoginViewController::onKeyboardHide(const fnd::Notification& notification) {
    if (!respondToKeyboardNotification_) return;
    const auto move = VLKeyboardTransition::read(notification);
    std::weak_ptr<VLLoginViewController> weak = self();
    ui::View::animate(
        move.durationOr(ui::Keyboard::kAnimationDuration), 0, move.curveOptions(),
        [weak] {
            if (auto screen = weak.lock()) screen->resetScrollInsets();
        },
        nullptr);
}

// Undoes what onKeyboardShow set: no bottom room, and no scrolling while the keyboard is away. It
// does not animate by itself; onKeyboardHide wraps it in the keyboard's timing,
// forgotPasswordTapped calls it directly.
void VLLoginViewController::resetScrollInsets() {
    const gfx::EdgeInsets insets{topLayoutGuide()->length(), 0, 0, 0};
    scrollView_->setContentInset(insets);
    scrollView_->setScrollIndicatorInsets(insets);
    scrollView_->setScrollEnabled(false);
}

// ---- Sign-in ----

void VLLoginViewController::setButtonsEnabled(bool enabled) {
    signInButton_->setEnabled(enabled);
    forgotPasswordButton_->setEnabled(enabled);
}

void VLLoginViewController::login() {
    activityIndicator_->startAnimating();
    // Keeps a second tap from sending another request or opening the forgot-password screen. The
    // failure path of handleLoginReply enables both buttons again.
    setButtonsEnabled(false);
    view()->endEditing(true);
    // Cleared before the request goes out, so a failed sign-in leaves it cleared as well.
    fnd::UserDefaults::standard().setBool(kHasFinishedProfileSelectionKey, false);

    std::weak_ptr<VLLoginViewController> weak = self();
    auto completion = [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
        if (auto screen = weak.lock()) screen->handleLoginReply(error, result);
    };
    auto client = VLHTTPClient::sharedClient();
    // The missing client is reported through the same completion as a real reply, and through the
    // main queue, so the failure is handled after login has returned and not in the middle of it.
    if (!client) {
        // Before discovery has made a client there is no back end to ask.
        fnd::dispatchMain([completion] { completion(VLHTTPClient::notConnected("device/login"), nullptr); });
        return;
    }
    client->loginSubscriberWithUserName(usernameField_->text(), password_->text(), completion);
}

void VLLoginViewController::handleLoginReply(const fnd::ErrorPtr& error,
                                             const std::shared_ptr<fnd::Object>& result) {
    // Holds the screen until this method returns, even if something called from here drops the
    // last other reference.
    auto protector = self();
    activityIndicator_->stopAnimating();
    // A missing delegate counts as a failure even when the request succeeded, because nobody would
    // be there to take over after the sign-in.
    if (error || !delegate()) {
        // A failed sign-in leaves the store alone: the screens of a kept main window still read it.
        VLAnalyticsTrackEvent("SignIn", "SignIn_Failure", std::nullopt, std::nullopt);
        showLoginFailure(error, result);
        setButtonsEnabled(true);
        return;
    }
    // The new account starts from an empty catalogue store; the same account signing in again after a
    // loss of authentication keeps its store and gets its kept main window back.
    VLAppDelegate::sharedAppDelegate()->prepareStoreForSignIn();
    view()->endEditing(true);
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogIn);
    // Both profiles are reset, in line with the profile-selection flag that login cleared.
    ProfileManager::setActiveProfile(ProfileType::None);
    ProfileManager::setLaunchProfile(ProfileType::None);

    std::weak_ptr<VLLoginViewController> weak = protector;
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    if (!discriminator) {
        // Without a discriminator there is no account request to wait for; the sign-in still completes.
        finishSignIn();
        return;
    }
    // Both outcomes complete the sign-in: a failed tenant set-up does not undo it. The weak
    // captures let the screen go away while the request is running.
    discriminator->setupHomeTenantWithSuccess(
        [weak] {
            if (auto screen = weak.lock()) screen->finishSignIn();
        },
        [weak](fnd::ErrorPtr) {
            if (auto screen = weak.lock()) screen->finishSignIn();
        });
}

void VLLoginViewController::finishSignIn() {
    VLAnalyticsTrackSessionStartEvent("SignIn", "SignIn_Success", std::nullopt, std::nullopt);
    // Asked for again, since the delegate seen in handleLoginReply may have gone while the tenant
    // request was running.
    if (auto delegate = this->delegate()) delegate->loginComplete(self());
}

void VLLoginViewController::showLoginFailure(const fnd::ErrorPtr& error,
                                             const std::shared_ptr<fnd::Object>& result) {
    std::string message;
    // Picks the text by source. An error of the HTTP client's own domain brings its description;
    // otherwise a reachable network gives the generic text or the server's, and an unreachable one
    // the offline text. The error can be null here, when the failure was a missing delegate.
    if (error && error->domain() == kVLHTTPClientErrorDomain) {
        message = error->localizedDescription();
    } else if (net::ReachabilityManager::shared().isReachable()) {
        message = localized(kGenericFailureText);
        // A null result or one that is not an XML document makes the cast yield null, and the
        // generic text stays.
        if (auto document = std::dynamic_pointer_cast<xml::Document>(result)) {
            auto reply = VLErrorResponse::fromXMLNode(document->documentNode());
            // Both the parse result and the object in it may be absent; either case yields an
            // empty string, which does not replace the generic text.
            const std::string userMessage = reply && *reply ? (*reply)->userMessage().value_or("") : "";
            if (!userMessage.empty()) message = userMessage;
        }
    } else {
        message = localized(kOfflineText);
    }
    auto alert = ui::AlertController::create(localized("Error"), message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default));
    presentViewController(alert, true);
}

// ---- Forgot password ----

void VLLoginViewController::forgotPasswordTapped() {
    // Must precede the endEditing calls: they send the keyboard away, and onKeyboardHide is meant
    // to ignore that. The insets are therefore reset by hand below. Closing the forgot-password
    // screen or appearing again turns the flag back on.
    respondToKeyboardNotification_ = false;
    usernameField_->endEditing(true);
    password_->endEditing(true);
    resetScrollInsets();
    VLAnalyticsTrackEvent("SignIn", "SignIn_ForgotPassword", std::nullopt, std::nullopt);

    // An address that does not pass the validator is not carried over; the other screen then
    // starts with an empty field.
    const std::string prefill = usernameField_->isValid() ? usernameField_->text() : std::string();
    auto me = self();
    // Made anew on each tap and kept in a member, because the success callback reads the address
    // back from it.
    forgotPasswordViewController_ = VLForgotPasswordViewController::makeWithPrefillEmail(prefill, theme());
    forgotPasswordViewController_->setFinishedDelegate(std::static_pointer_cast<FinishedDelegate>(me));
    auto navigation = ui::NavigationController::create(forgotPasswordViewController_);
    // On a tablet the screen opens as a pop-up over a blur, so the transitioning delegate and its
    // presentation controller have to be in place before presenting. A phone uses the ordinary
    // presentation.
    if (isPad()) {
        navigation->setTransitioningDelegate(popupSimpleTransitioningDelegate_);
        auto popUp = PopUpPresentationController::create(navigation, me, ObscuringEffect::Blur);
        navigation->setDelegate(popUp);
        popupSimpleTransitioningDelegate_->setPresentationController(popUp);
        popUp->setDismissDelegate(std::static_pointer_cast<PopUpPresentationControllerDismissDelegate>(me));
    }
    presentViewController(navigation, true);
}

void VLLoginViewController::closeForgotPassword() {
    // The common end of success, cancel and the pop-up's dismiss button. It releases the
    // forgot-password screen, so anything needed from that screen has to be read before this call.
    respondToKeyboardNotification_ = true;
    dismissViewControllerAnimated(true);
    forgotPasswordViewController_.reset();
}

void VLLoginViewController::didSucceedWithViewController(const std::shared_ptr<ui::ViewController>&) {
    // Reads the address before closeForgotPassword resets the pointer. If the pointer is already
    // null, the field keeps its text.
    if (forgotPasswordViewController_) {
        usernameField_->setText(forgotPasswordViewController_->getFilledEmail());
        // A program's change sends no editing event: "Sign In" follows the new address here.
        validate();
    }
    closeForgotPassword();
}

void VLLoginViewController::didCancelWithViewController(const std::shared_ptr<ui::ViewController>&) {
    closeForgotPassword();
}

void VLLoginViewController::popUpPresentationControllerDismissButtonPressed(PopUpPresentationController&) {
    // A request in flight keeps the pop-up: its outcome alert still has somewhere to report to.
    if (forgotPasswordViewController_ && !forgotPasswordViewController_->ableToDismiss()) return;
    // Otherwise dismissing counts as a cancel, and the address field is left as it was. A null
    // pointer does no harm here, as the callee ignores its argument.
    didCancelWithViewController(forgotPasswordViewController_);
}

void VLLoginViewController::configurationDidFinish() {
    // Does nothing when no screen is presented over this one.
    if (presentedViewController()) dismissViewControllerAnimated(true);
}
