#pragma once
// The age-range tab page: a folder whose children are folders, one scrolling tab per child with the
// child's own screen as its page. This is the part the tab container needs: the page is the data source
// of a ScrollingTabViewController built at every content change of its fetch, because the container
// reads its data source only once.
//
//   auto page = ui::ViewController::create<TabbedFeatureViewController>();
//   page->setFetchedResultsController(children);     // the folder's child items, fetched
//   page->setScreenForItem(router);                  // the screen router's answer for an item
//   page->controllerDidChangeContent(*children);     // builds and shows the tabs

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Views/ScrollTabBar/ScrollingTabViewController.h"
#include "store/FetchedResultsController.h"
#include "ui/ViewController.h"

class VLItem;

class TabbedFeatureViewController : public ui::ViewController,
                                    public ScrollingTabViewControllerDataSource,
                                    public store::FetchedResultsControllerDelegate {
  public:
    // The screen for a child item, as the screen router gives it; nothing when it has none.
    using ScreenForItem = std::function<ui::ViewControllerPtr(const std::shared_ptr<VLItem>& item)>;

    std::string className() const override { return "TabbedFeatureViewController"; }

    const std::shared_ptr<store::FetchedResultsController>& fetchedResultsController() const {
        return fetchedResultsController_;
    }
    void setFetchedResultsController(std::shared_ptr<store::FetchedResultsController> controller) {
        fetchedResultsController_ = std::move(controller);
    }
    void setScreenForItem(ScreenForItem screenForItem) { screenForItem_ = std::move(screenForItem); }
    const std::shared_ptr<ScrollingTabViewController>& currentContentViewController() const {
        return currentContentViewController_;
    }

    // ---- ScrollingTabViewControllerDataSource ----
    // The number of fetched child items; 0 without a fetch or without objects.
    std::int64_t numberOfTabs() override;
    // The child item's screen; a plain screen when there is no such item or no screen for it.
    ui::ViewControllerPtr viewControllerForTabAtIndex(std::int64_t index) override;
    // The child item's title; empty without a fetched item.
    std::string titleForTabAtIndex(std::int64_t index) override;

    // Builds a new tab container for the fetched children (when there is at least one) and shows it.
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;
    // Swaps the shown tab container for another.
    virtual void transitionViewControllers(const std::shared_ptr<ScrollingTabViewController>& from,
                                           const std::shared_ptr<ScrollingTabViewController>& to);

  private:
    std::shared_ptr<VLItem> childItem(std::int64_t index) const;

    std::shared_ptr<store::FetchedResultsController> fetchedResultsController_;
    ScreenForItem screenForItem_;
    std::shared_ptr<ScrollingTabViewController> currentContentViewController_;
};
