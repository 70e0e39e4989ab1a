#include "KidsMode/PINConfigurationDelegate.h"

#include <cstdio>

#include "Model/ProfileManager.h"
#include "foundation/RunLoop.h"
#include "ui/ViewController.h"

void PINConfigurationDelegate::saveKidsModeConfiguration(const KidsModeConfiguration& configuration) {
    auto* controller = dynamic_cast<ui::ViewController*>(this);
    if (!controller) return;
    std::weak_ptr<ui::ViewController> weak = controller->weak_from_this();
    setActivityVisible(true);
    const auto sent = ProfileManager::setKidsModeConfiguration(
        configuration, [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            fnd::dispatchMain([weak, error] {
                auto adopter = std::dynamic_pointer_cast<PINConfigurationDelegate>(weak.lock());
                if (!adopter) return;
                adopter->setActivityVisible(false);
                if (error)
                    adopter->handleSetConfigurationError(error);
                else
                    adopter->handleSetConfiguration();
            });
        });
    if (!sent) {
        setActivityVisible(false);
        std::printf("PIN validation error: %s\n", sent.error()->description().c_str());
        std::fflush(stdout);
    }
}
