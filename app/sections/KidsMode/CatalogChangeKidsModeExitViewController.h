#pragma once
// The account-password gate of the start-up chain: shown when the Family profile was the launch
// profile but the catalogue now in use has no Family section. The password is proved by signing the
// device in again as the last signed-in subscriber; only then is the delegate told.
//
//   auto gate = CatalogChangeKidsModeExitViewController::buildWithTheme(AdultModeTheme::singleton());
//   gate->setDelegate(self);
//
// The gate changes no profile and no setting, and has no cancel. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "KidsMode/PINConfigurationDelegate.h"
#include "Views/FinishedDelegate.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class KidsModeFormView;
class Theme;
class ThemeableTextField;
class VLActivityIndicatorView;
class CatalogChangeKidsModeExitViewController;

class CatalogChangeKidsModeExitViewControllerDelegate {
  public:
    virtual ~CatalogChangeKidsModeExitViewControllerDelegate() = default;
    virtual void catalogChangeKidsModeExitViewControllerDidFinish(
        const std::shared_ptr<CatalogChangeKidsModeExitViewController>& gate) = 0;
};

class CatalogChangeKidsModeExitViewController : public ui::ViewController,
                                                public ui::TextFieldDelegate,
                                                public FinishedDelegate,
                                                public PINFlowScreen {
  public:
    std::string className() const override { return "CatalogChangeKidsModeExitViewController"; }

    static std::shared_ptr<CatalogChangeKidsModeExitViewController> buildWithTheme(
        std::shared_ptr<Theme> theme);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    virtual void setupTitle();
    virtual void setupBodyLabel();

    // Signs in again with the field's password; the delegate hears of a success, an error is shown.
    // While the sign-in runs, and once the password has been accepted, presses do nothing.
    void continueButtonPressed();
    // The continue button follows whether the field holds text.
    void passwordTextFieldChanged(const fnd::Notification& notification);
    // Return on the keyboard is the continue button.
    std::optional<bool> textFieldShouldReturn(const std::shared_ptr<ui::TextField>& textField) override;
    // The "Error" alert with the error's text; "OK" empties and focuses the field.
    void handleLoginError(const fnd::ErrorPtr& error);
    // Pushes the shell's forgot-password form, which reports back here.
    void forgotPasswordButtonPressed();
    // FinishedDelegate, answering the forgot-password form: success pops it, cancel does nothing.
    void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void didCancelWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;

    const std::shared_ptr<ui::Label>& bodyLabel() const { return bodyLabel_; }
    const std::shared_ptr<ThemeableTextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& continueButton() const { return continueButton_; }
    const std::shared_ptr<ui::Button>& forgotPasswordButton() const { return forgotPasswordButton_; }
    std::shared_ptr<CatalogChangeKidsModeExitViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::shared_ptr<CatalogChangeKidsModeExitViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    // The spinner of the sign-in; the gate takes no touches while it shows.
    std::shared_ptr<VLActivityDisplayable> activityIndicator() override;
    const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }

  private:
    std::shared_ptr<KidsModeFormView> form_;
    std::shared_ptr<ui::Label> bodyLabel_;
    std::shared_ptr<ThemeableTextField> passwordTextField_;
    std::shared_ptr<ui::Button> continueButton_;
    std::shared_ptr<ui::Button> forgotPasswordButton_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::weak_ptr<CatalogChangeKidsModeExitViewControllerDelegate> delegate_;
    std::shared_ptr<Theme> theme_;
    fnd::Subscription textObserver_;
};
