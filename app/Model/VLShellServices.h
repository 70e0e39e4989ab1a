#pragma once
// What the screens and the cast and search parts ask of the running application without naming its
// delegate, which sits above them: the cast manager, the root menu's search item, the search cache and
// the landscape permission, and the root menu's special folder items. The application's delegate serves it;
// without one (a test of a lower layer alone) current() is null and the callers act as with a fresh delegate.
//
//   auto cast = VLShellServices::currentCastManager();   // null without a delegate or a manager

#include <functional>
#include <memory>

class VLCastManager;
class VLItem;
class VLSharedSearchCache;

class VLShellServices {
  public:
    virtual ~VLShellServices() = default;

    virtual const std::shared_ptr<VLCastManager>& castManager() const = 0;
    virtual const std::shared_ptr<VLItem>& searchItem() const = 0;
    virtual const std::shared_ptr<VLSharedSearchCache>& searchCache() const = 0;
    virtual void setAllowLandscape(bool allow) = 0;
    // The root menu's watch-list and recently-watched folder items; null before the menu loaded.
    virtual const std::shared_ptr<VLItem>& watchlistItem() const = 0;
    virtual const std::shared_ptr<VLItem>& recentlyWatched() const = 0;

    // The serving object, asked for at each call (the delegate may be replaced); null without one.
    static VLShellServices* current();
    // Installed by the application's delegate when its code is part of the program.
    static void setProvider(std::function<VLShellServices*()> provider);

    // The current object's values, null (or nothing done) without one.
    static std::shared_ptr<VLCastManager> currentCastManager();
    static std::shared_ptr<VLItem> currentSearchItem();
    static std::shared_ptr<VLSharedSearchCache> currentSearchCache();
    static std::shared_ptr<VLItem> currentWatchlistItem();
    static std::shared_ptr<VLItem> currentRecentlyWatched();
    static void setCurrentAllowLandscape(bool allow);
};
