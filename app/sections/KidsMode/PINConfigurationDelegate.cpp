#include "KidsMode/PINConfigurationDelegate.h"

#include "Model/ProfileManager.h"
#include "ui/ViewController.h"

PINScreenFlow& PINFlowScreen::pinFlow() {
    if (!pinFlow_) {
        std::weak_ptr<PINScreenFlowClient> client;
        if (auto* controller = dynamic_cast<ui::ViewController*>(this))
            client = std::dynamic_pointer_cast<PINScreenFlowClient>(controller->shared_from_this());
        pinFlow_ = PINScreenFlow::create(client);
    }
    return *pinFlow_;
}

void PINConfigurationDelegate::saveKidsModeConfiguration(const KidsModeConfiguration& configuration) {
    auto* controller = dynamic_cast<ui::ViewController*>(this);
    if (!controller) return;
    std::weak_ptr<ui::ViewController> weak = controller->weak_from_this();
    pinFlow().save(configuration, [weak](fnd::ErrorPtr error) {
        auto adopter = std::dynamic_pointer_cast<PINConfigurationDelegate>(weak.lock());
        if (!adopter) return;
        if (error)
            adopter->handleSetConfigurationError(error);
        else
            adopter->handleSetConfiguration();
    });
}
