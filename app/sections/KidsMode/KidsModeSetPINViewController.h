#pragma once
// The set-PIN screen: the user chooses the four-digit Family PIN, entered once. The fourth digit
// stores {never ask: NO, PIN: the digits} on the server; on success the "Family_SetPIN" event goes
// out and the finished delegate (the primer's) is told. A failed save shows the error alert and
// clears the entry.
//
//   auto setPIN = KidsModeSetPINViewController::buildWithTheme(theme, primer->finishedDelegate());
//   primer->navigationController()->pushViewController(setPIN, true);   // 375 x 421 pop-up
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "KidsMode/PINConfigurationDelegate.h"
#include "KidsMode/PINEntryView.h"
#include "Views/FinishedDelegate.h"
#include "ui/ViewController.h"

class Theme;
class VLActivityIndicatorView;

class KidsModeSetPINViewController : public ui::ViewController,
                                     public PINEntryViewDelegate,
                                     public PINConfigurationDelegate {
  public:
    static constexpr gfx::Size kPreferredContentSize{375, 421};

    std::string className() const override { return "KidsModeSetPINViewController"; }

    // `finishedDelegate` (may be empty) is held weakly.
    static std::shared_ptr<KidsModeSetPINViewController> buildWithTheme(
        std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void initWithCoder() override;
    virtual void setupPreferredContentSize();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Saves the PIN (ignored while a save runs or once one has succeeded).
    void pinFilledWithText(const std::string& text) override;

    // PINConfigurationDelegate
    void handleSetConfiguration() override;
    void handleSetConfigurationError(const fnd::ErrorPtr& error) override;
    std::shared_ptr<VLActivityDisplayable> activityIndicator() override;
    const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }

    // ---- Outlets and properties ----
    const std::shared_ptr<ui::View>& pinEntryViewContainerView() const { return pinEntryViewContainerView_; }
    const std::shared_ptr<PINEntryView>& pinEntryView() const { return pinEntryView_; }
    void setPinEntryView(std::shared_ptr<PINEntryView> view) { pinEntryView_ = std::move(view); }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }
    std::shared_ptr<FinishedDelegate> finishedDelegate() const { return finishedDelegate_.lock(); }
    void setFinishedDelegate(const std::shared_ptr<FinishedDelegate>& delegate) {
        finishedDelegate_ = delegate;
    }

  private:
    std::shared_ptr<ui::View> pinEntryViewContainerView_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<PINEntryView> pinEntryView_;
    std::shared_ptr<Theme> theme_;
    std::weak_ptr<FinishedDelegate> finishedDelegate_;
    bool saving_ = false;
    bool saved_ = false;
};
