#pragma once
// The application's delegate: the owner of the state every screen reaches through it (the windows,
// the cast manager, the root-menu items, the search cache) and of the catalogue store's life cycle.
//
//   ui::Application::run(VLAppDelegate::create(), argc, argv);
//   auto app = VLAppDelegate::sharedAppDelegate();
//   app->castManager();                      // replaced at every initial route
//
// Launch: loggers, crash reporter, analytics, caches and store, observers, install check, subtitle migration,
// the loading window, then tenant discovery with routing. Discovery asks the tenant discriminator for
// the tenant and its back-end host, makes the shared back-end client on it and, when routing, takes
// the initial route: the main window (drawer container) with a stored device token and user name,
// the sign-in window otherwise. A return to the foreground repeats discovery without routing unless
// the tenant changed. Errors 1005 and 1009 open one full-screen window above the alert level; the
// error-status check of each activation hides it again. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLAppNotifications.h"
#include "Root/VLLoginViewController.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Geometry.h"
#include "ui/Application.h"

class VLAppEnvironment;
class VLCastManager;
class VLDiscriminatorClient;
class VLItem;
class VLSharedSearchCache;
class VLStackViewController;
namespace fnd {
class Timer;
}
namespace ui {
class AlertController;
class AlertView;
class OnScreenAlert;
class Window;
}  // namespace ui

// User-defaults keys of the install check and of the player's stored subtitle choice.
inline constexpr const char* kVLCurrentInstallKey = "CurrentInstall";
inline constexpr const char* kVLLastSelectedSubtitleKey = "VLLastSelectedSubtitleKey";
// Service error codes that open the full-screen error window.
inline constexpr std::int64_t kVLErrorGeoBlocked = 1005;
inline constexpr std::int64_t kVLErrorMaintenance = 1009;
// The wait after the no-tenant alert before discovery runs again.
inline constexpr double kVLNoTenantRetryDelay = 2.0;

// User-defaults key of the preferred language at the last cache set-up.
inline constexpr const char* kVLLastUserLanguageKey = "VTLMLastUserLanguageKey";
// The caches sub-folder of the catalogue images.
inline constexpr const char* kVLCatalogImagesFolder = "catalog_images";
// The shared URL cache's capacities.
inline constexpr std::size_t kVLURLCacheMemoryCapacity = 4 * 1024 * 1024;
inline constexpr std::size_t kVLURLCacheDiskCapacity = 20 * 1024 * 1024;

class VLAppDelegate : public ui::ApplicationDelegate,
                      public VLLoginViewControllerDelegate,
                      public std::enable_shared_from_this<VLAppDelegate> {
  public:
    // The application's delegate. Before the application has one, a new VLAppDelegate becomes it;
    // while another kind of delegate drives the application (tests of the kit), one spare instance
    // serves the data layer.
    static std::shared_ptr<VLAppDelegate> sharedAppDelegate();
    // The back end's language value.
    static std::optional<std::string> preferredLanguageString();

    static std::shared_ptr<VLAppDelegate> create();
    ~VLAppDelegate() override;

    // What the delegate fills at launch and every screen reads: the process's one environment.
    VLAppEnvironment& environment() const;

    // ---- Application life cycle ----
    // The launch sequence, in its fixed order; answers true.
    bool didFinishLaunchingWithOptions(ui::Application& application, const fnd::Dictionary& options) override;
    // Receiver discovery stops.
    void applicationWillResignActive(ui::Application& application) override;
    // The launch profile follows the active profile; discovery without routing.
    void applicationWillEnterForeground(ui::Application& application) override;
    // The error-status check, then receiver discovery on the current cast manager.
    void applicationDidBecomeActive(ui::Application& application) override;
    // Invalidates the registered store service.
    void applicationWillTerminate(ui::Application& application) override;
    // Discovery with routing, as at launch.
    bool openURL(ui::Application& application, const fnd::URL& url, const std::string& sourceApplication,
                 const fnd::Value& annotation) override;
    // Tablet: all four; phone: all but upside down while allowLandscape, else portrait.
    std::optional<ui::InterfaceOrientationMask> supportedInterfaceOrientationsForWindow(
        ui::Application& application, const std::shared_ptr<ui::Window>& window) override;

    // ---- Windows and the cast session ----
    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<ui::Window>& loginWindow() const { return loginWindow_; }
    const std::shared_ptr<ui::Window>& fullScreenErrorWindow() const { return fullScreenErrorWindow_; }
    // The cast session of the environment.
    const std::shared_ptr<VLCastManager>& castManager() const;
    bool loggingOut() const { return loggingOut_; }

    // ---- Root-menu items, set by the main menu ----
    // The Family section and the search item live in the environment; these are its shims.
    const std::shared_ptr<VLItem>& lockableItem() const;
    void setLockableItem(std::shared_ptr<VLItem> item);
    const std::shared_ptr<VLItem>& searchItem() const;
    void setSearchItem(std::shared_ptr<VLItem> item);
    const std::shared_ptr<VLItem>& watchlistItem() const;
    void setWatchlistItem(std::shared_ptr<VLItem> item);
    const std::shared_ptr<VLItem>& recentlyWatched() const;
    void setRecentlyWatched(std::shared_ptr<VLItem> item);

    // The environment's landscape permission.
    bool allowLandscape() const;
    void setAllowLandscape(bool allow);

    // Registers the nibs of the application's views and screens (the bundle's resources, in place
    // before anything of the launch runs). Registering again replaces them with the same.
    static void registerNibs();

    // ---- Launch steps (in the order the launch runs them) ----
    // The system log, then the console, as the logging facility's loggers.
    virtual void addLoggers();
    // Starts the crash and error reporter with its built-in key.
    virtual void startCrashReporter();
    // Starts usage and video analytics.
    virtual void setupAnalytics();
    // Start-up (NO) and tenant change (YES): empties the store when forced or when the preferred
    // language changed, remembers the language, sets the store up, configures the URL cache and
    // installs a new search cache. An emptied store is closed and its file deleted before the new
    // stack opens, so the new stack never sees the old rows.
    virtual void setupCacheAndForceClear(bool force);
    // Observes "VLNotificationLogOut", "VLNotificationAuthenticationRequired", "VLNotificationSignInNotKept"
    // and the active-profile change.
    virtual void setupNotifications();
    // First start after an installation: the stored device token goes. Marked done once the store
    // removed it (a keyring's refusal leaves it for the next start).
    virtual void checkForCurrentInstall();
    // An old-form stored subtitle choice (a language name) becomes its code; a code of either tenant stays.
    virtual void checkAndMigrateSavedSubtitle();
    // "Suomi" -> "fi_vtlm", "Norsk" -> "nb_vtlm", "Svenska" -> "sv_vtlm", "Dansk" -> "da_vtlm"; else "".
    static std::string languageCodeForLanguageName(const std::string& name);
    // The loading window: the main window with the loading screen, key and visible.
    virtual void setupFullScreenLoadingView();
    // Discovery with routing; the URL is not read.
    virtual void handleLaunchURL(const std::optional<fnd::URL>& url);
    void handleActiveProfileChanged();

    // ---- Catalogue store ----
    // Creates a store service with the default configuration of "VantorLumeno" and registers it in
    // the default injector, replacing any earlier one.
    void setupCoreDataStack();
    // Cancels the back-end client's running requests, lets the saves already queued finish, then
    // invalidates the registered service (its rows answer "invalid"), deletes its store files and
    // sets the stack up again, with a new search cache. The next sign-in completion installs a fresh
    // drawer container.
    void restartCoreDataStack();
    // What the sign-in screen calls after a successful sign-in: the store restarts, unless the main
    // window kept from a loss of authentication belongs to the account now signed in; its screens and
    // rows stay valid then, and it comes back as it was.
    void prepareStoreForSignIn();
    // Counts the restarts, so screens built on an older store can be told apart.
    std::uint64_t storeGeneration() const { return storeGeneration_; }

    // The environment's search cache.
    const std::shared_ptr<VLSharedSearchCache>& searchCache() const;
    void setSearchCache(std::shared_ptr<VLSharedSearchCache> cache);

    // ---- Tenant discovery and the initial route ----
    void setupDiscriminatorForceHandleInitialRoute(bool force);
    // One discovery exchange: against `host`, else the configured discriminator. The route is taken
    // at the end when forced or when the tenant changed.
    void setupDiscriminatorWithHost(const std::optional<std::string>& host, bool force);
    // The main window with stored credentials, else the sign-in window; then a new cast manager
    // (the old one stopped first) that starts scanning.
    void handleInitialRoute();
    // A new drawer container in the main window (made when there is none); "VLNotificationLogIn"
    // when its 0.5 s transition ends.
    void setInitialWindow();
    // Whether an initial route has been taken since launch.
    bool hasTakenInitialRoute() const { return routeTaken_; }
    // Whether a discovery exchange (with its home-tenant request) has not yet come to its end.
    bool isDiscovering() const { return pendingDiscoveries_ > 0; }

    // ---- Log-out, loss of authentication and the full-screen error window ----
    // Without "error": the user's log-out. With one: the error is shown (the window for 1005 and
    // 1009, else the generic alert, which a sign-in window up by the next turn of the main queue
    // replaces; nothing for a cancelled request) and the sign-in stays, so the drawer container's
    // loading screen keeps retrying.
    void handleLogoutWithError(const fnd::Notification& notification);
    // Cancels the running requests, sends the device log-out, resets the caches, deletes the device
    // token (the device id stays) and zooms the sign-in window in over a picture of the main window,
    // which is released at the end.
    void showLoginView();
    // HTTP 401: one alert and one sign-in window over the live main window; nothing while a sign-in
    // window exists or a log-out runs.
    void showAuthenticationView();
    // The kept main window zooms back in; after a log-out, at a launch that chose the sign-in window,
    // or when the store was restarted since the main window's drawer container was made, a new one.
    void loginComplete(const std::shared_ptr<VLLoginViewController>& controller) override;
    // 1009: the maintenance window; 1005: the geo-block window; any other code: the generic alert.
    // Nothing while the error window is shown.
    void showFullScreenErrorForCode(std::int64_t code);
    // Slides the error window away, then gives the sign-in window (when there is one, else the main
    // window) key status again when no window has it; when no route has been taken yet (a signed-in
    // launch stopped by the home-tenant request), discovery with routing runs again. A second call while
    // the window slides adds nothing.
    void hideFullScreenErrorMessage();
    // The alert the delegate shows for a failure of the service (the generic error alert, the alert of
    // a discovery reply that names no tenant) while it is on screen; else nothing.
    std::shared_ptr<ui::OnScreenAlert> serviceErrorAlert() const;
    gfx::AffineTransform slideOverTransform() const;
    // Asks the back end for the error status (nothing while logging out or without a usable client).
    void checkErrorStatus();

  protected:
    VLAppDelegate() = default;

  private:
    void discoveryFailed(const fnd::ErrorPtr& error, bool routing);
    void discoveryNamedNoTenant(bool force);
    void showGenericErrorAlert();
    // The password store kept nothing this run (a keyring that stayed locked): said once a run at the
    // sign-in window, and after every sign-in it did not keep.
    void showSignInNotKeptAlert();
    void showSignInUnreadAlert();
    std::shared_ptr<ui::Window> makeLoginWindow(bool navigationBarHidden);
    // The main window's drawer container, when it has one.
    std::shared_ptr<VLStackViewController> mainStack() const;
    void restoreKeyWindow();

    bool loggingOut_ = false;
    bool routeTaken_ = false;
    bool signInUnreadSaid_ = false;
    int pendingDiscoveries_ = 0;
    std::uint64_t storeGeneration_ = 0;
    // The store generation the main window's drawer container was made on.
    std::uint64_t mainWindowStoreGeneration_ = 0;
    // The account (user name and account guid) the main window's drawer container was made for.
    std::string mainWindowAccount_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::Window> loginWindow_;
    std::shared_ptr<ui::Window> fullScreenErrorWindow_;
    // The generic error alert while it is up; the alert of a reply that named no tenant.
    std::weak_ptr<ui::AlertView> genericErrorAlert_;
    std::weak_ptr<ui::AlertController> noTenantAlert_;
    std::vector<std::shared_ptr<VLDiscriminatorClient>> discriminatorClients_;
    std::shared_ptr<fnd::Timer> retryTimer_;
    fnd::Subscription profileObserver_;
    fnd::Subscription logoutObserver_;
    fnd::Subscription authenticationObserver_;
    fnd::Subscription signInNotKeptObserver_;
};
