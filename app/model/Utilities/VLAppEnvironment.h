#pragma once
// The application environment: what a screen needs from the process, in one object. The application
// delegate fills it at launch and everything it makes reads it; the design's shared accessors
// (VLHTTPClient::sharedClient(), VLAppDelegate::castManager(), JInjector::defaultInjector(), ...) are
// thin shims over it, and the test fixture resets it between tests.
//
//   auto& env = VLAppEnvironment::current();
//   if (env.isPad()) ...;
//   label->setText(env.localized("Retry"));
//   env.setRouter(router);                  // the shell, at launch
//   auto screen = env.router()->viewControllerForCatalogItem(item, false);
//
// It lives below every layer that reads it, so the services of upper layers (the cast manager, the
// router, the screen factories) are named here only through forward declarations and small
// interfaces that the upper layers implement. The object is made once per process and never
// replaced, so a background queue that reads the back-end client or the injector always reads a live
// object; resetForTesting() empties it in place.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {
class Bundle;
class Clock;
class Device;
}  // namespace fnd
namespace gfx {
class Image;
}  // namespace gfx
namespace ui {
class NavigationController;
class ViewControllerAnimatedTransitioning;
class ApplicationDelegate;
class ViewController;
}  // namespace ui
class FinishedDelegate;
class JInjector;
class Theme;
class VLAppDelegate;
class VLCastDeviceScanner;
class VLCastManager;
class VLDiscriminator;
class VLHTTPClient;
class VLItem;
class VLSharedSearchCache;
enum class ProfileType : int;

// The catalogue's routing table as the content screens use it; the shell implements it.
class VLCatalogItemRouter {
  public:
    virtual ~VLCatalogItemRouter() = default;
    // The screen of a catalogue item (atTopLevel: installed from the main menu), or nothing.
    virtual std::shared_ptr<ui::ViewController> viewControllerForCatalogItem(
        const std::shared_ptr<VLItem>& item, bool atTopLevel) = 0;

    using Function = std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<VLItem>& item,
                                                                       bool atTopLevel)>;
    // A router that asks a function (the shell's table, a test's recorder).
    static std::shared_ptr<VLCatalogItemRouter> withFunction(Function function);
};

// The pieces the lower layers make without knowing their classes; registered by the shell at launch.
struct VLScreenFactories {
    using ModalAnimator = std::function<std::shared_ptr<ui::ViewControllerAnimatedTransitioning>(
        const std::shared_ptr<Theme>&)>;
    // The home carousel of the shelf pages; without it a page hosts no carousel.
    std::function<std::shared_ptr<ui::ViewController>()> homeCarousel;
    // The animators of the cast introduction (transparent fade) and of the phone's search modal
    // (drop-in, made with the screen's theme); the platform's default without them.
    ModalAnimator transparentTransition;
    ModalAnimator searchDropInTransition;
    // The sheet animator of the cast device sheet (theme unused); the platform's default without it.
    ModalAnimator transparentModalTransition;
    // The player screen the content screens present, in the navigation controller that wraps it:
    // configured with the item and its splash image, returning to `parent`; without it nothing plays.
    std::function<std::shared_ptr<ui::NavigationController>(
        const std::shared_ptr<VLItem>& item, std::shared_ptr<gfx::Image> splashImage,
        const std::shared_ptr<ui::NavigationController>& parent)>
        playerScreen;
    // The receiver scanner of a cast application id; a scanner that knows only what it is told without it.
    std::function<std::shared_ptr<VLCastDeviceScanner>(const std::string& applicationId)> castDeviceScanner;
    // The shell's forgot-password form, prefilled with the address and reporting to `delegate` (held
    // weakly); without it the Family screens' "Forgot Password?" shows nothing.
    std::function<std::shared_ptr<ui::ViewController>(const std::string& prefillEmail,
                                                      const std::shared_ptr<Theme>& theme,
                                                      const std::shared_ptr<FinishedDelegate>& delegate)>
        forgotPasswordForm;
};

class VLAppEnvironment {
  public:
    // The process's environment, made at first use.
    static VLAppEnvironment& current();

    // ---- Idiom, screen, words and time ----
    fnd::Device& device() const;
    bool isPad() const;
    bool isPhone() const;
    // The text of a key in the main bundle's string table, in the preferred language.
    std::string localized(std::string_view key) const;
    fnd::Clock& clock() const;

    // ---- Services (any thread) ----
    std::shared_ptr<VLHTTPClient> httpClient() const;
    // Installs a client and answers the one it replaces.
    std::shared_ptr<VLHTTPClient> exchangeHTTPClient(std::shared_ptr<VLHTTPClient> client);
    std::shared_ptr<VLDiscriminator> discriminator() const;
    void setDiscriminator(std::shared_ptr<VLDiscriminator> discriminator);
    // The service locator (the store service is registered there).
    std::shared_ptr<JInjector> injector() const;
    // The profile chosen at launch (read once from the store, then set by the profile screens).
    std::optional<ProfileType> launchProfile() const;
    void setLaunchProfile(std::optional<ProfileType> profile);

    // ---- Main-thread state of the shell ----
    const std::shared_ptr<VLCastManager>& castManager() const { return castManager_; }
    void setCastManager(std::shared_ptr<VLCastManager> manager) { castManager_ = std::move(manager); }
    const std::shared_ptr<VLCatalogItemRouter>& router() const { return router_; }
    void setRouter(std::shared_ptr<VLCatalogItemRouter> router) { router_ = std::move(router); }
    VLScreenFactories& factories() { return factories_; }
    const VLScreenFactories& factories() const { return factories_; }
    // The root menu's items the screens look for, set by the main menu: the Family section (the first
    // item whose keywords contain "lockable") and the search item (its link is the search path).
    const std::shared_ptr<VLItem>& lockableItem() const { return lockableItem_; }
    void setLockableItem(std::shared_ptr<VLItem> item) { lockableItem_ = std::move(item); }
    const std::shared_ptr<VLItem>& searchItem() const { return searchItem_; }
    void setSearchItem(std::shared_ptr<VLItem> item) { searchItem_ = std::move(item); }
    // The root menu's watch-list item and its recently-watched (continue-watching) item, which the
    // landing page's special rows show and the player refreshes when a session ends.
    const std::shared_ptr<VLItem>& watchlistItem() const { return watchlistItem_; }
    void setWatchlistItem(std::shared_ptr<VLItem> item) { watchlistItem_ = std::move(item); }
    const std::shared_ptr<VLItem>& recentlyWatchedItem() const { return recentlyWatchedItem_; }
    void setRecentlyWatchedItem(std::shared_ptr<VLItem> item) { recentlyWatchedItem_ = std::move(item); }
    // The search screens' query and lists, so a screen made later opens with them; made anew at launch,
    // at every store restart and at log-out (its rows belong to the store). Null before the launch.
    const std::shared_ptr<VLSharedSearchCache>& searchCache() const { return searchCache_; }
    void setSearchCache(std::shared_ptr<VLSharedSearchCache> cache) { searchCache_ = std::move(cache); }
    // Whether the phone may turn to landscape (while the player is up).
    bool allowLandscape() const { return allowLandscape_; }
    void setAllowLandscape(bool allow) { allowLandscape_ = allow; }
    // Whether the drawer's start-up gate and notice were prepared in this run (shared by every drawer).
    bool startUpGatePrepared = false;
    bool startUpNoticePrepared = false;

    // ---- The application delegates the environment made ----
    // The delegate that serves the data layer while another kind of delegate drives the application.
    const std::shared_ptr<VLAppDelegate>& spareAppDelegate() const { return spareAppDelegate_; }
    void setSpareAppDelegate(std::shared_ptr<VLAppDelegate> delegate) {
        spareAppDelegate_ = std::move(delegate);
    }
    // Remembers a delegate the client made, so a reset can take it off the application again.
    void noteAppDelegate(const std::shared_ptr<ui::ApplicationDelegate>& delegate);
    // Takes the delegates it made off the application and forgets them, the spare one and what they
    // filled in (the cast session, the root-menu items, the search cache, the landscape permission),
    // so the next delegate starts as a new launch does.
    void forgetAppDelegates();

    // Tests: the reset steps run (the client's requests cancelled, the store service invalidated, the
    // caches emptied), then every service, factory, cache and remembered delegate gone; the object
    // itself stays.
    void resetForTesting();
    // A step of resetForTesting() for state that a folder above keeps: this object names none of their
    // classes. Each adds its step once, when it first makes such state (the back-end client, the store
    // service, the account and bookmark caches); steps run in the order added, before the reset of
    // this object's own state.
    void addResetStep(std::function<void()> step);

  private:
    VLAppEnvironment();

    mutable std::mutex mutex_;
    std::shared_ptr<VLHTTPClient> httpClient_;
    std::shared_ptr<VLDiscriminator> discriminator_;
    std::shared_ptr<JInjector> injector_;
    std::optional<ProfileType> launchProfile_;

    std::shared_ptr<VLCastManager> castManager_;
    std::shared_ptr<VLCatalogItemRouter> router_;
    VLScreenFactories factories_;
    std::shared_ptr<VLItem> lockableItem_;
    std::shared_ptr<VLItem> searchItem_;
    std::shared_ptr<VLItem> watchlistItem_;
    std::shared_ptr<VLItem> recentlyWatchedItem_;
    std::shared_ptr<VLSharedSearchCache> searchCache_;
    bool allowLandscape_ = false;
    std::shared_ptr<VLAppDelegate> spareAppDelegate_;
    std::vector<std::weak_ptr<ui::ApplicationDelegate>> madeDelegates_;
    std::vector<std::function<void()>> resetSteps_;
};

// The two questions nearly every screen asks, of the current environment.
bool isPad();
std::string localized(std::string_view key);
