#pragma once
// The forgot-PIN screen: leaving the Family section with the account password instead of the PIN. The
// password is proved by signing the device in again as the last subscriber; then the Family settings
// are stored with no PIN (so the next exit offers to set a new one) and success goes straight to the
// finished delegate the exit screen handed over (the page that opened it).
//
//   auto forgot = KidsModeForgotPINViewController::buildWithTheme(theme, exitScreen->finishedDelegate());
//   navigation->pushViewController(forgot, true);
//
// The password field is secure entry, never logged, and emptied once the PIN has been reset. While a
// request runs the screen takes no touches, its Back button hides and ableToDismiss answers NO. Main
// thread only.

#include <memory>
#include <optional>
#include <string>

#include "KidsMode/PINConfigurationDelegate.h"
#include "Views/FinishedDelegate.h"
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

class KidsModeForgotPINViewController : public ui::ViewController,
                                        public ui::TextFieldDelegate,
                                        public FinishedDelegate,
                                        public PINConfigurationDelegate {
  public:
    static constexpr gfx::Size kPreferredContentSize{375, 253};

    std::string className() const override { return "KidsModeForgotPINViewController"; }

    // `finishedDelegate` (may be empty) is held weakly.
    static std::shared_ptr<KidsModeForgotPINViewController> buildWithTheme(
        std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void initWithCoder() override;
    virtual void setupPreferredContentSize();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void submitButtonPressed();
    void forgotPasswordButtonPressed();
    // Stores {ignore NO, PIN ""} after the password was accepted.
    void resetPIN();

    // ui::TextFieldDelegate
    std::optional<bool> textFieldShouldChangeCharactersInRange(
        const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range,
        const std::string& replacement) override;
    std::optional<bool> textFieldShouldReturn(const std::shared_ptr<ui::TextField>& textField) override;

    // FinishedDelegate, answering the forgot-password form.
    void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void didCancelWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;

    // PINConfigurationDelegate
    void handleSetConfiguration() override;
    void handleSetConfigurationError(const fnd::ErrorPtr& error) override;
    std::shared_ptr<VLActivityDisplayable> activityIndicator() override;
    const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }

    // ---- Outlets and properties ----
    const std::shared_ptr<ui::Label>& instructionsLabel() const { return instructionsLabel_; }
    const std::shared_ptr<ThemeableTextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& submitButton() const { return submitButton_; }
    const std::shared_ptr<ui::Button>& forgotPasswordButton() const { return forgotPasswordButton_; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }
    std::shared_ptr<FinishedDelegate> finishedDelegate() const { return finishedDelegate_.lock(); }
    void setFinishedDelegate(const std::shared_ptr<FinishedDelegate>& delegate) {
        finishedDelegate_ = delegate;
    }

  private:
    void setupOutlets();
    void handleLoginError(const fnd::ErrorPtr& error);

    std::shared_ptr<KidsModeFormView> form_;
    std::shared_ptr<ui::Label> instructionsLabel_;
    std::shared_ptr<ThemeableTextField> passwordTextField_;
    std::shared_ptr<ui::Button> submitButton_;
    std::shared_ptr<ui::Button> forgotPasswordButton_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<Theme> theme_;
    std::weak_ptr<FinishedDelegate> finishedDelegate_;
    // From Submit until the sign-in has failed or the save has ended.
    bool busy_ = false;
    bool finished_ = false;
};
