#pragma once
// The Family PIN screens' requests through one PINScreenFlow, behind the screen's spinner.
//
// PINFlowScreen: a screen that runs its requests (the PIN check, the save, the sign-in) through its
// flow; the spinner follows the flow's busy state. While a request is on its way the screen holds:
// its Back button hides and ableToDismiss answers NO (a pop-up's backdrop leaves it be), so the
// outcome is not lost with the screen.
//
// PINConfigurationDelegate: the screens that write the account's Family settings (set-PIN, primer,
// forgot-PIN): the save's outcome comes back on the main thread, only while the screen exists.
//
//   class Primer : public ui::ViewController, public PINConfigurationDelegate { ... };
//   primer->saveKidsModeConfiguration(KidsModeConfiguration(true, ""));
//   // later: handleSetConfiguration() or handleSetConfigurationError(error)
//
// A PIN refused before sending (not four decimal digits) stops the spinner and writes one console
// line; neither handler runs.

#include <memory>

#include "KidsMode/PINScreenFlow.h"
#include "Views/Dismissible.h"
#include "foundation/Error.h"
#include "shared/ViewControllerActivityDelegate.h"

class KidsModeConfiguration;
class Theme;

class PINFlowScreen : public ViewControllerActivityDelegate, public PINScreenFlowClient, public Dismissible {
  public:
    // The adopter must be a ui::ViewController that lives in a shared_ptr. Main thread.
    PINScreenFlow& pinFlow();
    void pinFlowBusyChanged(bool busy) override;
    // Dismissible: NO while a request is on its way.
    bool ableToDismiss() const override;
    // "Forgot Password?": pushes the shell's form, reporting to this screen (a FinishedDelegate), on
    // the screen's navigation controller; nothing without either.
    void pushForgotPasswordForm(const std::shared_ptr<Theme>& theme);

  private:
    std::shared_ptr<PINScreenFlow> pinFlow_;
};

class PINConfigurationDelegate : public PINFlowScreen {
  public:
    virtual void saveKidsModeConfiguration(const KidsModeConfiguration& configuration);
    virtual void handleSetConfiguration() = 0;
    virtual void handleSetConfigurationError(const fnd::ErrorPtr& error) = 0;
};
