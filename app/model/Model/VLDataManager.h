#pragma once
// The root menu, from the store when a fresh copy with items is there, else from the back end.
//
//   VLDataManager::loadRootMenuItemsWithCompletion([](fnd::ErrorPtr error, std::shared_ptr<VLChannel> root) {
//       if (root) showMenu(root); else if (error) showError(error);
//   });
//
// A stored root menu is delivered at once, before the call returns. Otherwise the root of the
// catalogue is browsed (ignore cache, clear existing items) and the completion runs on the main queue
// with the channel when it has items, else with the request's error (nil for a reply that carried no
// usable channel). A nil completion is never called.

#include <functional>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Value.h"

class VLChannel;

class VLDataManager {
  public:
    using Completion = std::function<void(fnd::ErrorPtr error, std::shared_ptr<VLChannel> channel)>;
    // The back-end client's completion: (error, result) where result is the stored channel, an XML
    // document or nothing.
    using BrowseCompletion = std::function<void(fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result)>;
    // Browses the root of the catalogue (no path, ignore cache, clear existing items).
    using RootBrowser = std::function<void(BrowseCompletion completion)>;

    static void loadRootMenuItemsWithCompletion(Completion completion);

    // The back-end client installs how the root is browsed (VLHTTPClient's browse with no path).
    // Without one, a load that needs the back end completes with a not-connected error.
    static void setRootMenuBrowser(RootBrowser browser);
    // The one installed (tests that stand in for the client put it back).
    static RootBrowser rootMenuBrowser();
};
