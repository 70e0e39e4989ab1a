// The pieces that the content screens and the shelf pages make through factories, so that the base
// classes need not know them; installed once the application starts.
#include "Root/VLAppDelegate.h"
#include "Root/VLRootViewController.h"
#include "Root/VLScreenRouter.h"
#include "Root/VLSearchDropInTransition.h"
#include "Root/VLTransparentTransition.h"
#include "Sections/Home/VLCarouselViewController.h"
#include "Sections/Home/VLHomeCarousel.h"
#include "Sections/MoviePlayer/VLPlaybackViewController.h"
#include "Theme/AdultModeTheme.h"
#include "ui/NavigationController.h"

// Only the router is guarded against being set twice; the other four factories are set on every
// call. Each one creates a new object per request, so no screen or transition is shared between
// uses.
void VLAppDelegate::installFactories() {
    // A router already installed (a test's recorder) stays.
    if (!VLRootViewController::hasCatalogItemRouter())
        VLRootViewController::setCatalogItemRouter(&VLScreenRouter::viewControllerForCatalogItem);
    VLHomeCarousel::setFactory([] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::ViewController::create<VLCarouselViewController>());
    });
    // The theme parameter is part of the factory's signature but is not used here, unlike in the
    // search transition below.
    VLRootViewController::setTransparentTransitionFactory(
        [](const std::shared_ptr<Theme>&) -> ui::AnimatedTransitioningPtr {
            return std::make_shared<VLTransparentTransition>();
        });
    // The player gets its theme and its own navigation controller before it is given the item. The
    // result is that wrapper, not the player, so the caller presents the wrapper.
    VLRootViewController::setPlayerScreenFactory([](const std::shared_ptr<VLItem>& item,
                                                    std::shared_ptr<gfx::Image> splashImage,
                                                    const std::shared_ptr<ui::NavigationController>& parent) {
        auto playback = ui::ViewController::create<VLPlaybackViewController>();
        playback->setTheme(AdultModeTheme::singleton());
        auto wrapper = ui::NavigationController::create(playback);
        playback->configureWithItem(item, std::move(splashImage));
        // The player sits inside the wrapper, so the caller's navigation controller has to be
        // passed to it separately.
        playback->setParentNavigationController(parent);
        return wrapper;
    });
    VLRootViewController::setSearchDropInTransitionFactory(
        [](const std::shared_ptr<Theme>& theme) -> ui::AnimatedTransitioningPtr {
            // This transition takes the theme of the request, so it is built with the theme passed
            // in at that time.
            return std::make_shared<VLSearchDropInTransition>(theme);
        });
}
