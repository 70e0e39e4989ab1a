#pragma once
// The age-range tab page: a folder whose children are folders, one scrolling tab per child with the
// child's own screen as its page, each marked as shown in a tab view. The page is the data source of a
// ScrollingTabViewController built at every content change of its fetch (the container reads its data
// source only once) and swapped in for the old one on the same tab.
//
//   auto page = ui::ViewController::create<TabbedFeatureViewController>(
//       std::string(TabbedFeatureViewController::kNibName));
//   page->setTheme(theme);                            // the router's fields
//   page->setTitle(item->title());
//   page->setBrowsePath(item->link());
//   page->setNavigationParentItem(item);             // the folder: its channel's items are the tabs
//   page->setScreenForItem(router);                  // the screen router's answer for an item
//   navigation->pushViewController(page, true);      // stored tabs show at view load, then each
//                                                    // change of the folder's fetch rebuilds them

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ScreenKit/VLBrowsingViewController.h"
#include "Views/ScrollTabBar/ScrollingTabViewController.h"
#include "store/FetchedResultsController.h"

class VLItem;

class TabbedFeatureViewController : public VLBrowsingViewController,
                                    public ScrollingTabViewControllerDataSource,
                                    public store::FetchedResultsControllerDelegate {
  public:
    static constexpr const char* kNibName = "TabbedFeatureViewController";
    // Registers the nib: the top view over the container of the tab pages (the `topView` and
    // `containerView` outlets).
    static void registerNib();

    // The screen for a child item, as the screen router gives it; nothing when it has none.
    using ScreenForItem = std::function<ui::ViewControllerPtr(const std::shared_ptr<VLItem>& item)>;

    std::string className() const override { return "TabbedFeatureViewController"; }

    // Content does not extend under the bars.
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    // The failed overlay's message below the top view, the title from the folder item, clear
    // backgrounds; then the search entry.
    void viewDidLoad() override;
    // The theme styles the navigation bar.
    void viewWillAppear(bool animated) override;
    // The tablet search panel sits directly under the bar.
    double searchBoxVerticalOffsetForIpad() const override { return 0; }

    const std::shared_ptr<ui::View>& topView() const { return topView_; }
    void setTopView(std::shared_ptr<ui::View> view) { topView_ = std::move(view); }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    void setContainerView(std::shared_ptr<ui::View> view) { containerView_ = std::move(view); }
    // The base's fetch of the folder's channel (a fetch set before the view loads is kept), with the
    // page as its delegate; tabs already stored are shown at once.
    void setupFetchedResultsController() override;
    void setScreenForItem(ScreenForItem screenForItem) { screenForItem_ = std::move(screenForItem); }
    const std::shared_ptr<ScrollingTabViewController>& currentContentViewController() const {
        return currentContentViewController_;
    }

    // ---- ScrollingTabViewControllerDataSource ----
    // The number of fetched child items; 0 without a fetch or without objects.
    std::int64_t numberOfTabs() override;
    // The child item's screen, marked as shown in a tab view; a plain screen when there is no such item
    // or no screen for it.
    ui::ViewControllerPtr viewControllerForTabAtIndex(std::int64_t index) override;
    // The child item's title; empty without a fetched item.
    std::string titleForTabAtIndex(std::int64_t index) override;

    // Builds a new tab container for the fetched children (when there is at least one) and shows it.
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;
    // Swaps the shown tab container for another, keeping the tab the user is on.
    virtual void transitionViewControllers(const std::shared_ptr<ScrollingTabViewController>& from,
                                           const std::shared_ptr<ScrollingTabViewController>& to);

  private:
    std::shared_ptr<VLItem> childItem(std::int64_t index) const;

    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::View> containerView_;
    ScreenForItem screenForItem_;
    std::shared_ptr<ScrollingTabViewController> currentContentViewController_;
};
