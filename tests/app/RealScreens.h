#pragma once
// For a test of the layers below the shell that wants the screens the program registers at launch
// (the real player screen, carousel, animators and router) in place of none. The application fixture's
// tear-down empties the environment again.

#include "Root/VLShellScreens.h"
#include "Utilities/VLAppEnvironment.h"

namespace vtest {

inline void useRealScreens() {
    registerShellScreens(VLAppEnvironment::current());
}

}  // namespace vtest
