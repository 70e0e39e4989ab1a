// The entry points through which every catalogue item is opened: the item's screen (the routing table
// is installed at launch), pushing it with its analytics, playing an item and going home.
#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaGroup.h"
#include "ScreenKit/VLContentDrawer.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "graphics/Image.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

// Treats a missing text and an empty one alike: an empty source records no tap, and an empty title
// leaves the pushed screen's own title alone.
bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// An HLS stream to play: the media group has content and the HLS entry has a URL.
bool isPlayable(const VLItem& item) {
    auto group = item.group();
    if (!group || group->content().empty()) return false;
    // Entries of other types do not count: an item whose group holds content but no HLS entry
    // fails here, and playCatalogItem then shows the alert unless a receiver is casting.
    auto content = VLItemClassification::movieMediaContentForType(item, VLMediaContentType::HLSFairPlay);
    return content && !content->url().empty();
}

}  // namespace

ui::ViewControllerPtr VLRootViewController::viewControllerForCatalogItem(const std::shared_ptr<VLItem>& item,
                                                                         bool atTopLevel) {
    const auto& router = VLAppEnvironment::current().router();
    // Null covers both a missing item and a router not yet installed, so callers test the result
    // before they push, as navigateToCatalogItem does.
    if (!item || !router) return nullptr;
    return router->viewControllerForCatalogItem(item, atTopLevel);
}

std::shared_ptr<Theme> VLRootViewController::themeForActiveProfile() {
    return Theme::forActiveProfile();
}

void VLRootViewController::navigateToCatalogItem(const std::shared_ptr<VLItem>& item,
                                                 const std::optional<std::string>& source,
                                                 const std::optional<std::string>& title,
                                                 NavigateCompletion completion) {
    // The completion goes by reference: a navigator that answers true has taken it over, and this
    // method returns without calling it. One that answers false leaves it here for the call at the
    // end.
    if (navigator_ && navigator_->navigateToCatalogItem(item, source, title, completion)) return;
    auto navigation = navigationController();
    auto custom = std::dynamic_pointer_cast<VLNavigationController>(navigation);
    bool pushed = false;
    // A second tap while a push animates is dropped, unrecorded.
    if (item && !(custom && custom->isPushingViewController())) {
        // A folder type without a link is handled as a single item. With the source "Search" it is
        // recorded as "Search_Asset", while a folder with a link is recorded as "Search"; it also
        // takes the theme step below and keeps its own title.
        const bool folder = VLItemClassification::isFolderType(*item) && !item->link().empty();
        const bool hasSource = nonEmpty(source);
        if (hasSource)
            VLAnalyticsTrackEvent("Taps", folder ? *source : *source + "_Asset", item->analyticsLabel(),
                                  std::nullopt);
        // May be null. The casts below then give null as well, nothing is pushed, and the
        // completion hears false although the tap was recorded.
        auto screen = viewControllerForCatalogItem(item, false);
        auto root = std::dynamic_pointer_cast<VLRootViewController>(screen);
        if (!folder) {
            // Whatever the router chose: the search and web screens get the profile's theme here.
            if (root) {
                root->setTheme(themeForActiveProfile());
            } else if (auto search = std::dynamic_pointer_cast<VLSearchViewController>(screen)) {
                search->setTheme(themeForActiveProfile());
            }
        }
        // Set before the push, so that the page view sent from viewDidAppear can carry it: source
        // "Home" and label "Movies" give "Home_Movies".
        if (root && hasSource) root->setNavigationSource(*source + "_" + item->analyticsLabel());
        if (screen && navigation) {
            if (folder && nonEmpty(title)) screen->setTitle(*title);
            navigation->pushViewController(screen, true);
            // The navigation controller may refuse (a screen already shown, another container's
            // child): only a push it took counts.
            pushed = screen->parentViewController().get() == navigation.get() ||
                     (custom && custom->isPushingViewController());
        }
    }
    // Also reached with no item, during another push and with no navigation controller; the answer
    // is then false, so a waiting caller still hears back.
    if (completion) completion(pushed);
}

void VLRootViewController::navigateHome() {
    if (navigator_ && navigator_->navigateHome()) return;
    // The main menu is reached through the drawer at the root of the key window. With no window or
    // another kind of root, the call ends without effect.
    auto window = ui::Application::shared().keyWindow();
    auto drawer = window ? std::dynamic_pointer_cast<VLContentDrawer>(window->rootViewController()) : nullptr;
    if (drawer) drawer->navigateHome();
}

void VLRootViewController::playCatalogItem(
    const std::shared_ptr<VLItem>& item,
    const std::shared_ptr<ui::ViewControllerTransitioningDelegate>& transitioningDelegate,
    std::shared_ptr<gfx::Image> splashImage) {
    if (!item) return;
    auto cast = VLAppEnvironment::current().castManager();
    // While casting the player opens whatever the item carries: it controls the receiver.
    if (!isPlayable(*item) && !(cast && cast->isCasting())) {
        showUnknownPlaybackError();
        return;
    }
    auto navigation = navigationController();
    if (!navigation) {
        VLOG_WARNING("no navigation controller to present the player from");
        return;
    }
    const auto& factory = VLAppEnvironment::current().factories().playerScreen;
    if (!factory) {
        VLOG_WARNING("no player screen installed");
        return;
    }
    // Comes after the early returns, so that a refused playback leaves the orientation setting as
    // it was, and before the player screen is made.
    VLAppEnvironment::current().setAllowLandscape(true);
    auto wrapper = factory(item, std::move(splashImage), navigation);
    if (transitioningDelegate) {
        wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        wrapper->setTransitioningDelegate(transitioningDelegate);
    } else {
        wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        wrapper->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    }
    wrapper->setNavigationBarHidden(true, false);
    navigation->presentViewController(wrapper, true, [] {});
}

void VLRootViewController::showUnknownPlaybackError() {
    auto alert = ui::AlertView::create(
        localized("Error"), localized("We are sorry, but the selected video is currently unavailable."),
        nullptr, localized("OK"));
    alert->show();
}
