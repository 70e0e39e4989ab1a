#pragma once
// The landing page: the first content screen of a signed-in user and the Family section's page. A
// shelf page from the same nib with six sections: the carousel hero (no fallback hero), age-range
// shelves, the continue-watching row, the other shelves, the recommended shelves and the watch-list
// row. The two special rows are the root menu's recently-watched and watch-list folders, each followed
// through a fetch of the page's own and refreshed from the back end when the page loads and when the
// menu or the watch list changes.
//
//   auto landing = ui::ViewController::create<LandingPageViewController>(
//       std::string(HorizontalScrollingShelvesTableViewController::kNibName));
//   landing->setNavigationParentItem(item);   // a Family item makes the Family landing page
//
// A Family landing page makes the Family profile active, takes the Family theme and shows a home button
// in place of the menu button; the home button is the way out of the Family section (the settings
// decide between leaving at once, the PIN exit screen and the primer). It never lets the drawer open.
// Any other landing page makes the adult profile active, unless the Family profile is active: leaving
// the Family section is the home button's alone. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Home/HorizontalScrollingShelvesTableViewController.h"

class LandingPageViewController : public HorizontalScrollingShelvesTableViewController {
  public:
    // The landing page's sections.
    enum LandingSection : std::size_t {
        Carousel = 0,
        AgeRange = 1,
        ContinueWatching = 2,
        LandingOther = 3,
        LandingRecommended = 4,
        Watchlist = 5,
        LandingCount = 6,
    };
    static constexpr const char* kHomeButtonImage = "btn_navbar_home";
    // The language of the special fetches when the device lists none.
    static constexpr const char* kFallbackLanguage = "en-US";

    std::string className() const override { return "LandingPageViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    ~LandingPageViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setup() override;
    const Sections& sections() override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;
    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;
    // The Family landing page keeps the drawer closed.
    bool shouldAllowPanning() override;

    // ---- The special rows ----
    virtual void refreshContinueWatching();
    virtual void setupContinueWatchingFetchedResultsControllerWithItem(const std::shared_ptr<VLItem>& item);
    virtual void refreshWatchlist();
    virtual void setupWatchlistFetchedResultsControllerWithItem(const std::shared_ptr<VLItem>& item);
    virtual void configureForKidsModeIfNeeded();
    void watchlistChanged() override;
    void continueWatchingChanged();
    void handleHomeButtonPressed();

    bool continueWatchingEmpty() const { return continueWatchingEmpty_; }
    bool watchlistEmpty() const { return watchlistEmpty_; }
    const std::shared_ptr<store::FetchedResultsController>& continueWatchingFetchedResultsController() const {
        return continueWatchingFetchedResultsController_;
    }
    const std::shared_ptr<VLItem>& continueWatchingItem() const { return continueWatchingItem_; }
    const std::shared_ptr<store::FetchedResultsController>& watchlistFetchedResultsController() const {
        return watchlistFetchedResultsController_;
    }
    const std::shared_ptr<VLItem>& watchlistItem() const { return watchlistItem_; }

  private:
    enum class SpecialRow { ContinueWatching, Watchlist };
    void refresh(SpecialRow row);
    void setupSpecialFetch(SpecialRow row, const std::shared_ptr<VLItem>& item);
    // The page's placement of one folder item.
    static void addItemToLandingSections(const std::shared_ptr<VLItem>& item, Sections& sections);

    bool continueWatchingEmpty_ = true;
    bool watchlistEmpty_ = true;
    std::shared_ptr<store::FetchedResultsController> continueWatchingFetchedResultsController_;
    std::shared_ptr<VLItem> continueWatchingItem_;
    std::shared_ptr<store::FetchedResultsController> watchlistFetchedResultsController_;
    std::shared_ptr<VLItem> watchlistItem_;
};
