#pragma once
// The series screen: a browsing screen over the series' channel, whose rows are its seasons, shown as
// a row of tabs: "Overview" first, then one season page per row. Every change of the stored season
// rows builds a new tab container and cross-fades to it in 0.5 s. It pushes its episodes with the
// zoom (out of the selected episode's key art) and lets an edge pan pop back to it.
//
//   auto series = ui::ViewController::create<VLSeriesViewController>();
//   series->setTheme(theme);
//   series->setThumbnailURL(seasonalHugURL);
//   series->setBrowsePath(item->link());  series->setNavigationParentItem(item);
//
// A season item opens its series' channel (the last path component of its parentURI); a season
// shortcut opens on its season's tab. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScreenKit/VLBrowsingViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "Series/ScrollingSeasonsViewController.h"
#include "store/FetchedResultsController.h"

class VLSeriesSeasonViewController;

class VLSeriesViewController : public VLBrowsingViewController,
                               public ScrollingSeasonsViewControllerDataSource,
                               public VLTransitionView,
                               public store::FetchedResultsControllerDelegate {
  public:
    static constexpr const char* kNibName = "VLSeriesViewController";
    static constexpr double kCrossFadeDuration = 0.5;
    // The nibs of the series screen, its pages, their cells and views.
    static void registerNibs();

    std::string className() const override { return "VLSeriesViewController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;

    const std::optional<std::string>& thumbnailURL() const { return thumbnailURL_; }
    void setThumbnailURL(std::optional<std::string> url) { thumbnailURL_ = std::move(url); }
    const std::vector<std::shared_ptr<VLSeriesSeasonViewController>>& seasonViewControllers() const {
        return seasonViewControllers_;
    }
    const std::shared_ptr<ScrollingSeasonsViewController>& currentContentViewController() const {
        return currentContentViewController_;
    }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    void setContainerView(std::shared_ptr<ui::View> view) { containerView_ = std::move(view); }
    const std::shared_ptr<ui::View>& imageBackgroundView() const { return imageBackgroundView_; }
    void setImageBackgroundView(std::shared_ptr<ui::View> view) { imageBackgroundView_ = std::move(view); }

    VLTransitionType transitionType() const override { return VLTransitionType::Zoom; }
    bool customTransitionIsInteractive() const override { return true; }
    std::shared_ptr<ui::View> viewForTransition() override;

    // ---- Browsing hooks ----
    void setupFetchedResultsController() override;
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

    // ---- Tabs ----
    std::int64_t numberOfTabs();
    std::string titleForTabAtIndex(std::int64_t index);
    std::shared_ptr<VLSeriesSeasonViewController> childViewControllerForSeason(std::int64_t index);
    std::int64_t numberOfSeasons() override { return numberOfTabs(); }
    ui::ViewControllerPtr seasonViewControllerForSeason(std::int64_t season) override;
    std::optional<std::string> titleForSeason(std::int64_t season) override {
        return titleForTabAtIndex(season);
    }
    // A new overview page on every call: the regular-width one when the screen is regular.
    ui::ViewControllerPtr seriesOverview() override;
    void transitionFromViewController(const std::shared_ptr<ScrollingSeasonsViewController>& from,
                                      const std::shared_ptr<ScrollingSeasonsViewController>& to);

  private:
    std::shared_ptr<VLItem> row(std::int64_t index) const;
    std::optional<std::string> heroImageFor(const VLItem& row) const;
    // Ends a cross-fade still running: the old container leaves, the new one becomes the shown one.
    void finishRunningSwap();

    std::optional<std::string> thumbnailURL_;
    std::vector<std::shared_ptr<VLSeriesSeasonViewController>> seasonViewControllers_;
    std::shared_ptr<ScrollingSeasonsViewController> currentContentViewController_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::View> imageBackgroundView_;
    // The containers of the cross-fade that is running, if any; its completion names it by number.
    std::shared_ptr<ScrollingSeasonsViewController> swapFrom_;
    std::shared_ptr<ScrollingSeasonsViewController> swapTo_;
    std::uint64_t swapNumber_ = 0;
};

// The tablet form; the navigation controller recognises it by class as a destination of custom push
// and pop.
class VLSeriesViewController_iPad : public VLSeriesViewController {
  public:
    std::string className() const override { return "VLSeriesViewController_iPad"; }
    bool isCustomTransitionDestination() const override { return true; }
};
