// The pieces that the content screens and the shelf pages make through factories, so that the base
// classes need not know them; installed once the application starts.
#include "Root/VLAppDelegate.h"
#include "Root/VLRootViewController.h"
#include "Root/VLScreenRouter.h"
#include "Root/VLSearchDropInTransition.h"
#include "Root/VLTransparentTransition.h"
#include "Sections/Home/VLCarouselViewController.h"
#include "Sections/Home/VLHomeCarousel.h"

void VLAppDelegate::installFactories() {
    // A router already installed (a test's recorder) stays.
    if (!VLRootViewController::hasCatalogItemRouter())
        VLRootViewController::setCatalogItemRouter(&VLScreenRouter::viewControllerForCatalogItem);
    VLHomeCarousel::setFactory([] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::ViewController::create<VLCarouselViewController>());
    });
    VLRootViewController::setTransparentTransitionFactory(
        [](const std::shared_ptr<Theme>&) -> ui::AnimatedTransitioningPtr {
            return std::make_shared<VLTransparentTransition>();
        });
    VLRootViewController::setSearchDropInTransitionFactory(
        [](const std::shared_ptr<Theme>& theme) -> ui::AnimatedTransitioningPtr {
            return std::make_shared<VLSearchDropInTransition>(theme);
        });
}
