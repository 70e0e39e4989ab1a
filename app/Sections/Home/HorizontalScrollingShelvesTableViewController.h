#pragma once
// The shelf page: one folder of the catalogue as a vertical table of shelves under a hero row that
// hosts the home carousel. This is the part the router, the navigation controller and the carousel
// need: the fields the router sets, the plain push (transitionType 0, no edge-pan pop), taps opened with
// the page's navigation source (or "Home"), and the hosting of the carousel: bound to the folder's
// carousel item once, told the table's scroll position, and its auto-advance stopped and restarted
// around drags, drawer pans, rotations and the tear-down. The rows themselves build on this.
//
//   auto page = ui::ViewController::create<HorizontalScrollingShelvesTableViewController>(
//       std::string(HorizontalScrollingShelvesTableViewController::kNibName));
//   page->setTheme(AdultModeTheme::singleton());
//   page->setNavigationParentItem(item);
//   page->setBrowsePath(item->link());
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Sections/Home/VLBrowsingViewController.h"
#include "ui/DrawerController.h"
#include "ui/TableView.h"

class VLHomeCarousel;
class VLItem;

class HorizontalScrollingShelvesTableViewController : public VLBrowsingViewController,
                                                      public ui::TableViewDelegate,
                                                      public ui::DrawerControllerChild {
  public:
    // The nib of the shelf page and of the landing page.
    static constexpr const char* kNibName = "HorizontalScrollingShelvesTableViewController";
    // A table pulled down further than this leaves the carousel still when the drag ends.
    static constexpr double kCarouselRestartOffsetLimit = -64.0;

    // Registers the nib: a table filling the page (the `tableView` outlet).
    static void registerNib();

    std::string className() const override { return "HorizontalScrollingShelvesTableViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    ~HorizontalScrollingShelvesTableViewController() override;
    void viewDidLoad() override;
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    // The page's one carousel screen (nothing when no carousel is installed).
    const ui::ViewControllerPtr& carouselViewController() const { return carouselViewController_; }

    // Plain push, and no edge-pan pop back to the page.
    VLTransitionType transitionType() const override { return VLTransitionType::PlatformSlide; }
    bool customTransitionIsInteractive() const override { return false; }

    // A tile or row was chosen: opened with the page's navigation source, or "Home" without one.
    void itemSelected(const std::shared_ptr<VLItem>& item);
    // Binds the carousel to the folder's carousel item and makes it a child of the page, once: later
    // carousel items change nothing.
    void hostCarouselWithItem(const std::shared_ptr<VLItem>& item);

    // ---- The table's scrolling ----
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // ---- The drawer and rotations ----
    bool shouldAllowPanning() override { return true; }
    void stackViewControllerWillBeginPanning(ui::DrawerController& drawer) override;
    void stackViewControllerDidEndPanning(ui::DrawerController& drawer) override;
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation) override;
    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;

    // Stops the carousel and lets it go, then the base's tear-down.
    void tearDown() override;

  protected:
    VLHomeCarousel* carousel() const;

  private:
    // Restarts the auto-advance unless the table is pulled down beyond the limit.
    void restartCarouselUnlessPulledDown();

    std::shared_ptr<ui::TableView> tableView_;
    ui::ViewControllerPtr carouselViewController_;
};
