#pragma once
// The tab container of the series screen: first the series overview titled "Overview", then one page
// per season titled by the data source, built once at creation. The series screen makes a new one at
// every change of its season rows instead of changing one in place.
//
//   auto tabs = ScrollingSeasonsViewController::createWithSource(seriesScreen);
//   tabs->scrollToPage(2, false);   // before its view loads: opens on the second season

#include <cstdint>
#include <memory>
#include <string>

#include "Views/ScrollTabBar/ScrollingTabController.h"

class ScrollingSeasonsViewControllerDataSource {
  public:
    virtual ~ScrollingSeasonsViewControllerDataSource() = default;
    virtual std::int64_t numberOfSeasons() = 0;
    virtual ui::ViewControllerPtr seasonViewControllerForSeason(std::int64_t season) = 0;
    virtual std::optional<std::string> titleForSeason(std::int64_t season) = 0;
    virtual ui::ViewControllerPtr seriesOverview() = 0;
};

class ScrollingSeasonsViewController : public ScrollingTabController {
  public:
    std::string className() const override { return "ScrollingSeasonsViewController"; }

    // The only way to make one: the container cannot exist without its data source.
    static std::shared_ptr<ScrollingSeasonsViewController> createWithSource(
        const std::shared_ptr<ScrollingSeasonsViewControllerDataSource>& source);
    void initWithSource(const std::shared_ptr<ScrollingSeasonsViewControllerDataSource>& source);
    void buildViewControllers();
    // The page at currentPage, or nothing.
    ui::ViewControllerPtr currentPageController() const;

    // Held weakly: the series screen owns the container.
    std::shared_ptr<ScrollingSeasonsViewControllerDataSource> seasonDataSource() const {
        return seasonDataSource_.lock();
    }
    void setSeasonDataSource(const std::shared_ptr<ScrollingSeasonsViewControllerDataSource>& source) {
        seasonDataSource_ = source;
    }

  private:
    std::weak_ptr<ScrollingSeasonsViewControllerDataSource> seasonDataSource_;
};
