/*
 * Fills the environment with the functions that build the shell's screens and animators, so that
 * callers reach them without including their headers. The router is set only if none is there,
 * while the factories are assigned on each call. Nothing is built here: each function makes a new
 * object when it is called.
 */
#include "Root/VLShellScreens.h"

#include "Home/VLCarouselViewController.h"
#include "Home/VLHomeCarousel.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "Root/VLForgotPasswordViewController.h"
#include "Root/VLScreenRouter.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransparentModalTransition.h"
#include "ScreenKit/VLTransparentTransition.h"
#include "Search/VLSearchDropInTransition.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "ui/NavigationController.h"

void registerShellScreens(VLAppEnvironment& environment) {
    // A router already registered (a test's recorder) stays.
    if (!environment.router())
        environment.setRouter(
            VLCatalogItemRouter::withFunction(&VLScreenRouter::viewControllerForCatalogItem));
    auto& factories = environment.factories();
    factories.homeCarousel = [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::ViewController::create<VLCarouselViewController>());
    };
    // This animator and the modal one below take no theme, so the argument stays unnamed; the
    // search animator further down is the one that uses it.
    factories.transparentTransition = [](const std::shared_ptr<Theme>&) -> ui::AnimatedTransitioningPtr {
        return std::make_shared<VLTransparentTransition>();
    };
    factories.transparentModalTransition = [](const std::shared_ptr<Theme>&) -> ui::AnimatedTransitioningPtr {
        return std::make_shared<VLTransparentModalTransition>();
    };
    factories.playerScreen = [](const std::shared_ptr<VLItem>& item, std::shared_ptr<gfx::Image> splashImage,
                                const std::shared_ptr<ui::NavigationController>& parent) {
        // The theme is set before the wrapper is made and the item configured, and it is the adult
        // one for each item. The caller receives the navigation wrapper, not the player, and the
        // parent controller is handed to the player separately.
        auto playback = ui::ViewController::create<VLPlaybackViewController>();
        playback->setTheme(AdultModeTheme::singleton());
        auto wrapper = ui::NavigationController::create(playback);
        playback->configureWithItem(item, std::move(splashImage));
        playback->setParentNavigationController(parent);
        return wrapper;
    };
    factories.searchDropInTransition =
        [](const std::shared_ptr<Theme>& theme) -> ui::AnimatedTransitioningPtr {
        return std::make_shared<VLSearchDropInTransition>(theme);
    };
    factories.forgotPasswordForm = [](const std::string& prefillEmail, const std::shared_ptr<Theme>& theme,
                                      const std::shared_ptr<FinishedDelegate>& delegate) {
        // The form reports its end to the caller's delegate; the cast returns it under the base
        // type, so callers need not know the class.
        auto form = VLForgotPasswordViewController::makeWithPrefillEmail(prefillEmail, theme);
        form->setFinishedDelegate(delegate);
        return std::static_pointer_cast<ui::ViewController>(form);
    };
}
