#pragma once
// The Family screens that write the account's Family settings (set-PIN, primer, forgot-PIN): the save
// runs behind the screen's spinner and its outcome comes back on the main thread, only while the
// screen exists.
//
//   class Primer : public ui::ViewController, public PINConfigurationDelegate { ... };
//   primer->saveKidsModeConfiguration(KidsModeConfiguration(true, ""));
//   // later: handleSetConfiguration() or handleSetConfigurationError(error)
//
// A PIN refused before sending (not four decimal digits) stops the spinner and writes one console
// line; neither handler runs.

#include "foundation/Error.h"
#include "shared/ViewControllerActivityDelegate.h"

class KidsModeConfiguration;

class PINConfigurationDelegate : public ViewControllerActivityDelegate {
  public:
    // The adopter must be a ui::ViewController. Main thread.
    virtual void saveKidsModeConfiguration(const KidsModeConfiguration& configuration);
    virtual void handleSetConfiguration() = 0;
    virtual void handleSetConfigurationError(const fnd::ErrorPtr& error) = 0;
};
