#pragma once
// The sign-in screen: the root of the sign-in window's navigation controller, which it hides. The
// subscriber types an e-mail address and a password; the device sign-in request of the back-end
// client runs with them, and on success the screen resets the profile state, learns the account's
// home tenant and tells its owner (the application delegate) loginComplete. It also opens the
// forgot-password screen.
//
//   auto screen = ui::ViewController::create<VLLoginViewController>();
//   screen->setDelegate(appDelegate);                     // held weakly
//   window->setRootViewController(VLNavigationController::create(screen));
//
// "Sign In" is enabled while the address is valid and the password is not empty. The keyboard moves
// the form (its scroll view's insets) except while the forgot-password screen is open. A failed
// sign-in shows an "Error" alert, enables the buttons again and keeps what was typed. Built by the
// nib "VLLoginViewController". Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "QA/DebugSettingsConfigurable.h"
#include "Root/VLForgotPasswordViewController.h"
#include "Root/VLLoginView.h"
#include "Views/PopUpPresentationController.h"
#include "foundation/NotificationCenter.h"
#include "ui/GestureRecognizer.h"
#include "ui/TextField.h"
#include "ui/Transitioning.h"
#include "ui/ViewController.h"

class SimpleTransitioningDelegate;
class Theme;
class VLLoginViewController;

class VLLoginViewControllerDelegate {
  public:
    virtual ~VLLoginViewControllerDelegate() = default;
    virtual void loginComplete(const std::shared_ptr<VLLoginViewController>& controller) = 0;
};

class VLLoginViewController : public ui::ViewController,
                              public FinishedDelegate,
                              public PopUpPresentationControllerDismissDelegate,
                              public DebugSettingsConfigurable,
                              public ui::TextFieldDelegate,
                              public ui::GestureRecognizerDelegate,
                              public ui::ViewControllerTransitioningDelegate {
  public:
    // Registers the nib: the views VLLoginView builds, wired to the screen that owns them.
    static void registerNib();

    ~VLLoginViewController() override;
    std::string className() const override { return "VLLoginViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;

    std::shared_ptr<VLLoginViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VLLoginViewControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<Theme> theme() const { return theme_.lock(); }

    // ---- Outlets ----
    const std::shared_ptr<VLDefaultTextField>& usernameField() const { return usernameField_; }
    const std::shared_ptr<VLDefaultTextField>& password() const { return password_; }
    const std::shared_ptr<ui::ImageView>& logoView() const { return logoView_; }
    const std::shared_ptr<VLActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<ui::Label>& directionLabel() const { return directionLabel_; }
    const std::shared_ptr<ui::Button>& signInButton() const { return signInButton_; }
    const std::shared_ptr<ui::Button>& forgotPasswordButton() const { return forgotPasswordButton_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::View>& containingView() const { return containingView_; }
    const std::shared_ptr<ui::Label>& versionLabel() const { return versionLabel_; }
    const std::shared_ptr<ui::Label>& serverLabel() const { return serverLabel_; }
    const std::shared_ptr<ui::Label>& chromecastAppIDLabel() const { return chromecastAppIDLabel_; }
    const std::shared_ptr<ui::LayoutConstraint>& topLayoutConstraint() const { return topLayoutConstraint_; }
    const std::shared_ptr<ui::ImageView>& blurredBackground() const { return blurredBackground_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const {
        return tapGestureRecognizer_;
    }
    const std::shared_ptr<VLForgotPasswordViewController>& forgotPasswordViewController() const {
        return forgotPasswordViewController_;
    }
    const std::shared_ptr<SimpleTransitioningDelegate>& popupSimpleTransitioningDelegate() const {
        return popupSimpleTransitioningDelegate_;
    }
    bool respondToKeyboardNotification() const { return respondToKeyboardNotification_; }

    using Outlets = VLLoginViewOutlets;
    void setOutlets(Outlets outlets);

    // ---- Actions ----
    void login();
    void forgotPasswordTapped();
    void tapGestureTriggered();
    // Editing changed in either field.
    void validate();

    // ---- Keyboard ----
    void onKeyboardShow(const fnd::Notification& notification);
    void onKeyboardHide(const fnd::Notification& notification);

    // ---- FinishedDelegate, the pop-up's backdrop, the debug screen ----
    void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void didCancelWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    // The backdrop closes the pop-up only when the forgot-password screen allows it.
    void popUpPresentationControllerDismissButtonPressed(PopUpPresentationController& controller) override;
    void configurationDidFinish() override;

    // ---- Text field and gesture delegates ----
    void textFieldDidBeginEditing(const std::shared_ptr<ui::TextField>& textField) override;
    std::optional<bool> textFieldShouldChangeCharactersInRange(
        const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range,
        const std::string& replacement) override;
    std::optional<bool> textFieldShouldReturn(const std::shared_ptr<ui::TextField>& textField) override;
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    // Phone: portrait only, no autorotation. Tablet: all four orientations, landscape right first.
    bool shouldAutorotate() const override;
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
    fnd::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    // The logo's distance from the top before the intro animation, and after it.
    static double initialLogoTopDistance();
    static double finalLogoTopDistance();

  private:
    std::shared_ptr<VLLoginViewController> self();
    void handleLoginReply(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& result);
    void finishSignIn();
    void showLoginFailure(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& result);
    void setButtonsEnabled(bool enabled);
    void resetScrollInsets();
    void closeForgotPassword();
    void stopObservingNotifications();

    std::weak_ptr<VLLoginViewControllerDelegate> delegate_;
    std::weak_ptr<Theme> theme_;

    std::shared_ptr<VLDefaultTextField> usernameField_;
    std::shared_ptr<VLDefaultTextField> password_;
    std::shared_ptr<ui::ImageView> logoView_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::Label> directionLabel_;
    std::shared_ptr<ui::Button> signInButton_;
    std::shared_ptr<ui::Button> forgotPasswordButton_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> containingView_;
    std::shared_ptr<ui::Label> versionLabel_;
    std::shared_ptr<ui::Label> serverLabel_;
    std::shared_ptr<ui::Label> chromecastAppIDLabel_;
    std::shared_ptr<ui::LayoutConstraint> topLayoutConstraint_;

    std::shared_ptr<ui::ImageView> blurredBackground_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    std::shared_ptr<VLForgotPasswordViewController> forgotPasswordViewController_;
    std::shared_ptr<SimpleTransitioningDelegate> popupSimpleTransitioningDelegate_;

    std::weak_ptr<ui::TextField> editingTextField_;
    bool respondToKeyboardNotification_ = false;
    std::vector<fnd::Subscription> keyboardObservers_;
};
