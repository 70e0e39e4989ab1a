#pragma once
// A container of child screens shown as horizontally paged pages under a 44-point scrolling tab bar,
// one tab per child. Swiping the pages moves the bar's indicator; tapping a tab scrolls to its page.
// Children are attached lazily: at each page change the pages within numToPreload of the current
// page are attached and the pages just outside are detached.
//
//   auto pager = ui::ViewController::create<ScrollingTabController>();
//   pager->setViewControllers({movies, series, kids});   // titled by their tab-bar items
//   parent->addChildViewController(pager); ...
//
// The page view's containers stand side by side and are pinned to its edges, so their constraints
// make its content size; a content-size change (new pages, rotation) keeps the current page in view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Views/ScrollTabBar/ScrollingTabView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

class ScrollingTabCell;

class ScrollingTabController : public ui::ViewController,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegateFlowLayout {
  public:
    using TabSizing = ScrollingTabView::TabSizing;
    // One page: its container in the page view and its controller.
    struct Item {
        std::shared_ptr<ui::View> container;
        ui::ViewControllerPtr controller;
    };
    // A half-open run of page indices.
    struct PageRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        bool contains(std::int64_t index) const { return index >= lower && index < upper; }
        bool operator==(const PageRange&) const = default;
    };
    static constexpr const char* kContentSizeKeyPath = "contentSize";
    static constexpr double kTabBarHeight = 44;

    ScrollingTabController();
    ~ScrollingTabController() override;
    std::string className() const override { return "ScrollingTabController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void initWithCoder() override;

    const std::shared_ptr<ScrollingTabView>& tabView() const { return tabView_; }
    const ui::ViewControllers& viewControllers() const { return viewControllers_; }
    virtual void setViewControllers(ui::ViewControllers controllers);
    const TabSizing& tabSizing() const { return tabSizing_; }
    virtual void setTabSizing(const TabSizing& sizing);
    const std::shared_ptr<ui::ScrollView>& tabControllersView() const { return tabControllersView_; }
    std::int64_t currentPage() const { return currentPage_; }
    bool updatingCurrentPage() const { return updatingCurrentPage_; }
    const PageRange& loadedPages() const { return loadedPages_; }
    std::int64_t numToPreload() const { return numToPreload_; }
    void setNumToPreload(std::int64_t count) { numToPreload_ = count; }
    gfx::Size largestTabSize() const { return largestTabSize_; }
    const std::vector<Item>& items() const { return items_; }
    const std::shared_ptr<ScrollingTabCell>& sizingCell() const { return sizingCell_; }
    // Offset over content width; 0 while the content has no width.
    double scrolledPercentage() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    virtual void setLargestTabSize();
    // Told of a change of the page view's "contentSize".
    virtual void observeValueForKeyPath(const std::string& keyPath);
    virtual void configureViewControllers();
    virtual std::shared_ptr<ui::View> addTabContainer();
    virtual void lazyLoad(std::int64_t index);
    virtual void loadTab(std::int64_t index);
    virtual void unloadTab(std::int64_t index);
    virtual void reloadData();
    virtual void checkAndLoadPages();
    virtual void scrollToPage(std::int64_t page, bool animate);
    virtual bool shouldLoadTab(std::int64_t index);
    virtual bool inRange(std::int64_t index);

    // The bar's data source and delegate.
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override { return 1; }
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                    ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;

    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;

    // The page view's delegate (and the bar's, for the last three).
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

  private:
    void resetFields();
    std::string tabTitle(std::size_t index) const;

    std::shared_ptr<ScrollingTabView> tabView_;
    ui::ViewControllers viewControllers_;
    TabSizing tabSizing_ = TabSizing::fitViewFrameWidth();
    std::shared_ptr<ui::ScrollView> tabControllersView_;
    std::int64_t currentPage_ = 0;
    bool updatingCurrentPage_ = true;
    PageRange loadedPages_;
    std::int64_t numToPreload_ = 1;
    gfx::Size largestTabSize_;
    ui::LayoutConstraintPtr tabControllersViewRightConstraint_;
    std::vector<Item> items_;
    std::shared_ptr<ScrollingTabCell> sizingCell_;
    fnd::Subscription contentSizeObservation_;
};
