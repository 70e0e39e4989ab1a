#pragma once
// The content screen's search component: connects the screen's search entry to the screen's own
// search screen, and takes the search screen's delegate calls for it.
//
//   auto presenter = VLSearchPresenter::attach(contentScreen);   // kept by the screen
//   presenter->navigateAction = [weak](const std::shared_ptr<VLItem>& item) { ... "Search" ... };
//
// One search screen per content screen, made at attach with the root menu's search item, the
// content screen's theme and this presenter as delegate; nothing is attached when the root menu has
// no search item. On a phone the entry presents it as the root of a new navigation controller with
// the custom presentation style (the content screen, when it is a transitioning delegate, animates
// it); Cancel dismisses it, and a chosen item is handed to navigateAction once the dismissal is
// over. On a pad the screen closes itself and a chosen item is handed on at once. Main thread only.

#include <functional>
#include <memory>

#include "Search/VLSearchViewController.h"

class VLRootViewController;
class VLItem;

class VLSearchPresenter : public VLSearchViewControllerDelegate,
                          public std::enable_shared_from_this<VLSearchPresenter> {
  public:
    static std::shared_ptr<VLSearchPresenter> attach(
        const std::shared_ptr<VLRootViewController>& contentScreen);

    const std::shared_ptr<VLSearchViewController>& searchController() const { return searchController_; }
    // Opens the item (the router's entry with the source "Search"); nothing opens without it.
    std::function<void(const std::shared_ptr<VLItem>&)> navigateAction;

    // The content screen's search entry (phone).
    void searchButtonPressed();

    void searchCancelled() override;
    void selectedSearchItem(const std::shared_ptr<VLItem>& item) override;
    double searchBoxVerticalOffsetForIpad() const override;

  private:
    std::weak_ptr<VLRootViewController> contentScreen_;
    std::shared_ptr<VLSearchViewController> searchController_;
};
