#pragma once
// The Family primer: invites the user to protect the Family section with a PIN. "Set PIN" pushes the
// set-PIN screen (which reports straight to the primer's finished delegate), "Maybe Later" reports
// success at once, "Don't Ask Again" stores {never ask, no PIN} on the server and then reports success.
//
//   auto primer = KidsModePrimerViewController::buildWithTheme(KidsModeTheme::singleton(), self);
//   presentViewController(ui::NavigationController::create(primer), true);   // 375 x 549 pop-up
//
// Unlike the PIN screens the primer holds its finished delegate strongly. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "KidsMode/PINConfigurationDelegate.h"
#include "Views/FinishedDelegate.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class Theme;
class VLActivityIndicatorView;

class KidsModePrimerViewController : public ui::ViewController, public PINConfigurationDelegate {
  public:
    static constexpr gfx::Size kPreferredContentSize{375, 549};

    std::string className() const override { return "KidsModePrimerViewController"; }

    // `finishedDelegate` (may be empty) is held strongly.
    static std::shared_ptr<KidsModePrimerViewController> buildWithTheme(
        std::shared_ptr<Theme> theme, std::shared_ptr<FinishedDelegate> finishedDelegate);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void initWithCoder() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    virtual void setupPreferredContentSize();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void setPINButtonPressed();
    void skipPINSetupButtonPressed();
    void ignorePINSetupButtonPressed();

    // PINConfigurationDelegate
    void handleSetConfiguration() override;
    void handleSetConfigurationError(const fnd::ErrorPtr& error) override;
    std::shared_ptr<VLActivityDisplayable> activityIndicator() override;
    const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }

    // ---- Outlets and properties ----
    const std::shared_ptr<ui::Label>& instructionsLabel() const { return instructionsLabel_; }
    const std::shared_ptr<ui::Button>& setPINButton() const { return setPINButton_; }
    const std::shared_ptr<ui::Button>& skipPINSetupButton() const { return skipPINSetupButton_; }
    const std::shared_ptr<ui::Button>& ignorePINSetupButton() const { return ignorePINSetupButton_; }
    const std::shared_ptr<ui::Label>& reminderLabel() const { return reminderLabel_; }
    const std::shared_ptr<FinishedDelegate>& finishedDelegate() const { return finishedDelegate_; }
    void setFinishedDelegate(std::shared_ptr<FinishedDelegate> delegate) {
        finishedDelegate_ = std::move(delegate);
    }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }

  private:
    void setupOutlets();

    std::shared_ptr<ui::Label> instructionsLabel_;
    std::shared_ptr<ui::Button> setPINButton_;
    std::shared_ptr<ui::Button> skipPINSetupButton_;
    std::shared_ptr<ui::Button> ignorePINSetupButton_;
    std::shared_ptr<ui::Label> reminderLabel_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<FinishedDelegate> finishedDelegate_;
    std::shared_ptr<Theme> theme_;
    bool saving_ = false;
};
