#pragma once
// The tab container that takes its pages from a data source, read once when its view loads.
//
//   auto pager = ScrollingTabViewController::createWithSource(page);   // page adopts the data source
//   pager->setDataSource(page);

#include <cstdint>
#include <memory>
#include <string>

#include "Views/ScrollTabBar/ScrollingTabController.h"

class ScrollingTabViewControllerDataSource {
  public:
    virtual ~ScrollingTabViewControllerDataSource() = default;
    virtual std::int64_t numberOfTabs() = 0;
    virtual ui::ViewControllerPtr viewControllerForTabAtIndex(std::int64_t index) = 0;
    virtual std::string titleForTabAtIndex(std::int64_t index) = 0;
};

class ScrollingTabViewController : public ScrollingTabController {
  public:
    std::string className() const override { return "ScrollingTabViewController"; }

    static std::shared_ptr<ScrollingTabViewController> createWithSource(
        const std::shared_ptr<ScrollingTabViewControllerDataSource>& source);
    // The base designated initialiser without nib or bundle, then the source as data source.
    void initWithSource(const std::shared_ptr<ScrollingTabViewControllerDataSource>& source);
    void initWithCoder() override;

    // Held weakly.
    std::shared_ptr<ScrollingTabViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<ScrollingTabViewControllerDataSource>& source) {
        dataSource_ = source;
    }

    void viewDidLoad() override;

  private:
    std::weak_ptr<ScrollingTabViewControllerDataSource> dataSource_;
};
