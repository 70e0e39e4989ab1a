#pragma once
// The forgot-password screen: asks the back end to mail password-reset instructions to an address.
// The sign-in screen shows it as the root of its own navigation controller (a pop-up on a tablet, a
// modal screen on a phone); it reports to its FinishedDelegate and never removes itself.
//
//   auto screen = VLForgotPasswordViewController::makeWithPrefillEmail("a@b.se", theme);
//   screen->setFinishedDelegate(self);   // held weakly
//   present(ui::NavigationController::create(screen));
//
// "Submit" is enabled while the address is valid; while the request runs the loading overlay shows,
// "Cancel" and the cast button are disabled (Back hidden where it is pushed; an open cast popover
// closed) and ableToDismiss answers NO. The outcome is an alert; only dismissing "Email Sent" reports
// success. Built by the nib "VLForgotPasswordViewController". Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Root/VLForgotPasswordView.h"
#include "ScreenKit/VLRootViewController.h"
#include "Views/Dismissible.h"
#include "Views/FinishedDelegate.h"
#include "ui/AlertView.h"
#include "ui/GestureRecognizer.h"
#include "ui/TextField.h"

class VLForgotPasswordViewController : public VLRootViewController,
                                       public Dismissible,
                                       public ui::TextFieldDelegate,
                                       public ui::GestureRecognizerDelegate,
                                       public ui::AlertViewDelegate {
  public:
    // The pop-up's size.
    static constexpr gfx::Size kPreferredContentSize{375, 266};
    // The alert tags: only the confirmation's dismissal reports success.
    static constexpr int kSentAlertTag = 0;
    static constexpr int kRefusedAlertTag = 1;

    static std::shared_ptr<VLForgotPasswordViewController> makeWithPrefillEmail(
        std::optional<std::string> prefillEmail, std::shared_ptr<Theme> theme);
    // Builds the nib (the background, the form in a scroll view, the tap recognizer).
    static void registerNib();

    std::string className() const override { return "VLForgotPasswordViewController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void applyTheming() override;
    // A cast button that comes while the request runs is disabled with the bar's other buttons.
    void castDeviceAvailable() override;

    std::shared_ptr<FinishedDelegate> finishedDelegate() const { return finishedDelegate_.lock(); }
    void setFinishedDelegate(const std::shared_ptr<FinishedDelegate>& delegate) {
        finishedDelegate_ = delegate;
    }
    const std::optional<std::string>& prefillEmail() const { return prefillEmail_; }
    void setPrefillEmail(std::optional<std::string> email) { prefillEmail_ = std::move(email); }
    // The field's text now.
    std::string getFilledEmail() const;

    // Dismissible: NO while the request runs.
    bool ableToDismiss() const override;

    // ---- Actions ----
    void resetPassword();
    void cancelTapped();
    void tapGestureTriggered();

    // ---- Outlets ----
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::Label>& directionsLabel() const { return directionsLabel_; }
    const std::shared_ptr<ThemeableTextField>& emailField() const { return emailField_; }
    const std::shared_ptr<ui::Button>& resetButton() const { return resetButton_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tapRecognizer_; }
    void setOutlets(VLForgotPasswordViewOutlets outlets);

    // ---- Text field, gesture and alert delegates ----
    void textFieldDidBeginEditing(const std::shared_ptr<ui::TextField>& textField) override;
    std::optional<bool> textFieldShouldChangeCharactersInRange(
        const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range,
        const std::string& replacement) override;
    std::optional<bool> textFieldShouldReturn(const std::shared_ptr<ui::TextField>& textField) override;
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    void didDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

  private:
    std::shared_ptr<VLForgotPasswordViewController> self();
    void handleReply(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& result);
    void showAlert(const std::string& title, const std::string& message, bool withDelegate, int tag);
    // Cancel (or Back) and the cast button, which rest while the request runs.
    void setBarButtonsEnabled(bool enabled);
    void closeCastPopover();

    std::weak_ptr<FinishedDelegate> finishedDelegate_;
    std::optional<std::string> prefillEmail_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::Label> directionsLabel_;
    std::shared_ptr<ThemeableTextField> emailField_;
    std::shared_ptr<ui::Button> resetButton_;
    std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer_;
    std::weak_ptr<ui::TextField> editingTextField_;
};
