#pragma once
// The application's delegate: the owner of the state every screen reaches through it (the Family
// section's root-menu item, the search cache) and of the catalogue store's life cycle.
//
//   auto app = VLAppDelegate::sharedAppDelegate();
//   app->setupCacheAndForceClear(false);     // start-up: store, URL cache, search cache
//   app->restartCoreDataStack();             // after a sign-in reply: a new, empty store
//
// The rest of the launch sequence (loggers, crash reporter, install check, loading window, tenant
// discovery), the windows and the routes come with the application shell; this class offers what the
// data layer needs of it today. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/Application.h"

class VLItem;
class VLSharedSearchCache;

// Posted when the main window is shown and after a sign-in. No object, no user information.
inline constexpr const char* kVLNotificationLogIn = "VLNotificationLogIn";
// Posted when the user logs out (no object) and when a start-up load fails (user info "error").
inline constexpr const char* kVLNotificationLogOut = "VLNotificationLogOut";

// User-defaults key of the preferred language at the last cache set-up.
inline constexpr const char* kVLLastUserLanguageKey = "VTLMLastUserLanguageKey";
// The caches sub-folder of the catalogue images.
inline constexpr const char* kVLCatalogImagesFolder = "catalog_images";
// The shared URL cache's capacities.
inline constexpr std::size_t kVLURLCacheMemoryCapacity = 4 * 1024 * 1024;
inline constexpr std::size_t kVLURLCacheDiskCapacity = 20 * 1024 * 1024;

class VLAppDelegate : public ui::ApplicationDelegate, public std::enable_shared_from_this<VLAppDelegate> {
  public:
    // The application's delegate. Before the application has one, a new VLAppDelegate becomes it;
    // while another kind of delegate drives the application (tests of the kit), one spare instance
    // serves the data layer.
    static std::shared_ptr<VLAppDelegate> sharedAppDelegate();
    // Tests: forgets the spare instance and a VLAppDelegate installed as the application's delegate.
    static void resetSharedAppDelegateForTesting();
    // The back end's language value.
    static std::optional<std::string> preferredLanguageString();

    static std::shared_ptr<VLAppDelegate> create();
    ~VLAppDelegate() override;

    // ---- Application life cycle ----
    // For now: analytics, the cache set-up and the observers.
    bool didFinishLaunchingWithOptions(ui::Application& application, const fnd::Dictionary& options) override;
    // Invalidates the registered store service.
    void applicationWillTerminate(ui::Application& application) override;

    // ---- Root-menu items, set by the main menu ----
    // The Family section: the first root-menu item whose keywords contain "lockable".
    const std::shared_ptr<VLItem>& lockableItem() const { return lockableItem_; }
    void setLockableItem(std::shared_ptr<VLItem> item) { lockableItem_ = std::move(item); }
    const std::shared_ptr<VLItem>& searchItem() const { return searchItem_; }
    void setSearchItem(std::shared_ptr<VLItem> item) { searchItem_ = std::move(item); }
    const std::shared_ptr<VLItem>& watchlistItem() const { return watchlistItem_; }
    void setWatchlistItem(std::shared_ptr<VLItem> item) { watchlistItem_ = std::move(item); }
    const std::shared_ptr<VLItem>& recentlyWatched() const { return recentlyWatched_; }
    void setRecentlyWatched(std::shared_ptr<VLItem> item) { recentlyWatched_ = std::move(item); }

    bool allowLandscape() const { return allowLandscape_; }
    void setAllowLandscape(bool allow) { allowLandscape_ = allow; }

    // ---- Catalogue store ----
    // Creates a store service with the default configuration of "VantorLumeno" and registers it in
    // the default injector, replacing any earlier one.
    void setupCoreDataStack();
    // Invalidates the registered service, deletes its store files and sets the stack up again.
    void restartCoreDataStack();

    // Start-up (NO) and tenant change (YES): empties the store when forced or when the preferred
    // language changed, remembers the language, sets the store up, configures the URL cache and
    // installs a new search cache.
    void setupCacheAndForceClear(bool force);

    const std::shared_ptr<VLSharedSearchCache>& searchCache() const { return searchCache_; }
    void setSearchCache(std::shared_ptr<VLSharedSearchCache> cache) { searchCache_ = std::move(cache); }

    // Starts usage and video analytics. The analytics clients are not part of this build yet: the
    // hook does nothing.
    void setupAnalytics();
    // Observes the active-profile change (which clears the search cache).
    void setupNotifications();
    void handleActiveProfileChanged();

  private:
    VLAppDelegate() = default;

    std::shared_ptr<VLItem> lockableItem_;
    std::shared_ptr<VLItem> searchItem_;
    std::shared_ptr<VLItem> watchlistItem_;
    std::shared_ptr<VLItem> recentlyWatched_;
    std::shared_ptr<VLSharedSearchCache> searchCache_;
    bool allowLandscape_ = false;
    fnd::ObserverToken profileObserver_;
};
