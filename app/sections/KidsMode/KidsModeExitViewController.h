#pragma once
// The Family exit screen: leaving the Family profile asks for the four-digit Family PIN that the
// server keeps. When the fourth digit is entered the Family settings are fetched afresh and compared;
// a match (or no PIN stored) makes the adult profile active and reports success, a wrong PIN shakes
// and clears the entry. "Forgot PIN?" pushes the forgot-PIN screen, which reports straight to this
// screen's finished delegate.
//
//   auto exit = KidsModeExitViewController::buildWithTheme(KidsModeTheme::singleton(), self);
//   auto nav = ui::NavigationController::create<PINScreenNavigationController>(exit);
//   presentViewController(nav, true);   // a pop-up of 375 x 507 on a tablet
//
// After five wrong PINs in a row the screen waits before it takes another (30 s, doubling with each
// further failure up to 15 minutes) and says so; the count is kept across restarts. While a check runs
// the screen stays: Cancel is disabled (drawn faded) and a pop-up's backdrop leaves it be
// (ableToDismiss). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "KidsMode/PINConfigurationDelegate.h"
#include "KidsMode/PINEntryView.h"
#include "Views/FinishedDelegate.h"
#include "foundation/Error.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class Theme;
class VLActivityIndicatorView;

class KidsModeExitViewController : public ui::ViewController,
                                   public PINEntryViewDelegate,
                                   public PINFlowScreen {
  public:
    static constexpr gfx::Size kPreferredContentSize{375, 507};

    std::string className() const override { return "KidsModeExitViewController"; }

    // `finishedDelegate` (may be empty) is held weakly.
    static std::shared_ptr<KidsModeExitViewController> buildWithTheme(
        std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void initWithCoder() override;
    virtual void setupPreferredContentSize();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Starts one PIN check (ignored while one runs or while the back-off lasts).
    void pinFilledWithText(const std::string& text) override;
    void cancelButtonPressed();
    void forgotPINButtonPressed();

    // ---- Outlets and properties ----
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& pinEntryViewContainerView() const { return pinEntryViewContainerView_; }
    const std::shared_ptr<ui::Button>& forgotPINButton() const { return forgotPINButton_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    // The back-off notice; empty text while none runs.
    const std::shared_ptr<ui::Label>& backOffLabel() const { return backOffLabel_; }
    const std::shared_ptr<PINEntryView>& pinEntryView() const { return pinEntryView_; }
    void setPinEntryView(std::shared_ptr<PINEntryView> view) { pinEntryView_ = std::move(view); }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }
    std::shared_ptr<FinishedDelegate> finishedDelegate() const { return finishedDelegate_.lock(); }
    void setFinishedDelegate(const std::shared_ptr<FinishedDelegate>& delegate) {
        finishedDelegate_ = delegate;
    }

    // PINFlowScreen
    void pinFlowBusyChanged(bool busy) override;
    void pinFlowWaitChanged(double remaining) override;
    std::shared_ptr<VLActivityDisplayable> activityIndicator() override;
    const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }

    // Seconds left of the wrong-PIN back-off; 0 when a PIN is taken.
    double backOffRemaining() const;

  private:
    void setupOutlets();
    void showError(const fnd::ErrorPtr& error);
    void succeed(bool matched);
    void wrongPIN();
    // The notice and the entry follow the wrong-PIN wait, counted down each second.
    void updateBackOff();
    void setPINEntryEnabled(bool enabled);
    static constexpr double kDisabledAlpha = 0.35;

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> pinEntryViewContainerView_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::Button> forgotPINButton_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Label> backOffLabel_;
    std::shared_ptr<PINEntryView> pinEntryView_;
    std::shared_ptr<Theme> theme_;
    std::weak_ptr<FinishedDelegate> finishedDelegate_;
};
