#pragma once
// The shelf page: one folder of the catalogue as a vertical table of rows read from the store: a hero
// row (the home carousel when the folder has a carousel item, else the folder's own picture), one
// horizontal shelf per shelf item, and last the recommended shelves under their tagline header. The
// browsing base loads the folder's channel; the page re-reads the store after each load and change.
//
//   auto page = ui::ViewController::create<HorizontalScrollingShelvesTableViewController>(
//       std::string(HorizontalScrollingShelvesTableViewController::kNibName));
//   page->setTheme(AdultModeTheme::singleton());
//   page->setNavigationParentItem(item);
//   page->setBrowsePath(item->link());
//
// Subclasses (the landing page) replace sections() and keep everything else: rows, heights, headers,
// selection, the remembered strip offsets, the hero's scrolling, the carousel's auto-advance and the
// way out of the Family section. Main thread only.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Home/HorizontalScrollingShelfTableViewCell.h"
#include "ScreenKit/VLBrowsingViewController.h"
#include "Views/FinishedDelegate.h"
#include "Views/PopUpPresentationController.h"
#include "foundation/Device.h"
#include "store/FetchedResultsController.h"
#include "ui/DrawerController.h"
#include "ui/TableView.h"

class FullImageHeaderView;
class HeroContainerCell;
class KidsModeConfiguration;
class SimpleTransitioningDelegate;
class VLHomeCarousel;
class VLItem;

class HorizontalScrollingShelvesTableViewController : public VLBrowsingViewController,
                                                      public ui::TableViewDataSource,
                                                      public ui::TableViewDelegate,
                                                      public store::FetchedResultsControllerDelegate,
                                                      public HorizontalScrollingShelfTableViewCellDelegate,
                                                      public FinishedDelegate,
                                                      public PopUpPresentationControllerDismissDelegate,
                                                      public ui::DrawerControllerChild {
  public:
    using Sections = std::vector<std::vector<std::shared_ptr<VLItem>>>;
    // The shelf page's sections.
    enum Section : std::size_t { Hero = 0, Other = 1, Recommended = 2, Count = 3 };

    // The nib of the shelf page and of the landing page.
    static constexpr const char* kNibName = "HorizontalScrollingShelvesTableViewController";
    static constexpr const char* kPlainFooterIdentifier = "UITableViewHeaderFooterView";
    // A table pulled down further than this leaves the carousel still when the drag ends.
    static constexpr double kCarouselRestartOffsetLimit = -64.0;
    // The hero's height over the table's width, and the full-image rows' height.
    static constexpr double kHeroAspect = 0.41;
    static double fullImageRowHeight(double tableWidth) { return tableWidth * 0.5 - 60; }
    static const ui::IndexPath& heroIndexPath();

    // Registers the nib (a table filling the page: the `tableView` outlet) and the rows' nibs.
    static void registerNib();

    std::string className() const override { return "HorizontalScrollingShelvesTableViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    ~HorizontalScrollingShelvesTableViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    void applyTheming() override;
    // The table: its last shelf scrolls above the cast bar while the bar shows.
    std::shared_ptr<ui::ScrollView> castAdjustScrollView() override;

    // ---- Hooks, in order ----
    // The rows, one list per table section; built from the folder's fetch when not cached.
    virtual const Sections& sections();
    virtual void setup();
    virtual void setupFullImageHeaderView();
    virtual void setupTableView();
    void setupFetchedResultsController() override;
    // Forgets the cached sections; the next table question builds them again.
    void clearSections() { sections_.reset(); }
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;
    virtual void onLoginSuccess();

    // ---- Properties ----
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    // The page's one carousel screen (nothing when no carousel is installed).
    const ui::ViewControllerPtr& carouselViewController() const { return carouselViewController_; }
    const std::shared_ptr<FullImageHeaderView>& fullImageHeaderView() const { return fullImageHeaderView_; }
    std::shared_ptr<HeroContainerCell> heroContainerCell() const { return heroContainerCell_.lock(); }
    const std::shared_ptr<SimpleTransitioningDelegate>& popupSimpleTransitioningDelegate() const {
        return popupSimpleTransitioningDelegate_;
    }
    std::optional<fnd::InterfaceOrientation> newOrientation() const { return newOrientation_; }
    bool kidsMode() const { return kidsMode_; }
    void setKidsMode(bool value) { kidsMode_ = value; }
    // The remembered strip offset of each shelf, by the shelf's guid: a shelf gets its own back
    // wherever the rows stand after the sections change.
    const std::map<std::string, std::optional<double>>& shelfScrollOffsetDict() const {
        return shelfScrollOffsetDict_;
    }
    // Reloads the table, keeping the strip offsets of the shelves it shows.
    void reloadTable();

    // Plain push, and no edge-pan pop back to the page.
    VLTransitionType transitionType() const override { return VLTransitionType::PlatformSlide; }
    bool customTransitionIsInteractive() const override { return false; }

    // A tile or row was chosen: opened with the page's navigation source, or "Home" without one.
    void itemSelected(const std::shared_ptr<VLItem>& item) override;
    // Binds the carousel to a carousel item and makes it a child of the page, once: later carousel
    // items change nothing.
    void hostCarouselWithItem(const std::shared_ptr<VLItem>& item);

    // ---- The table ----
    std::size_t numberOfSectionsInTableView(ui::TableView& tableView) override;
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, std::size_t section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& tableView, std::size_t section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, std::size_t section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool shouldHighlightRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didEndDisplayingCell(ui::TableView& tableView, const std::shared_ptr<ui::TableViewCell>& cell,
                              const ui::IndexPath& indexPath) override;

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

    // ---- Leaving the Family section ----
    // The never-ask flag leaves at once; a stored PIN opens the exit screen; else the primer.
    void handleGetKidsModeConfiguration(const KidsModeConfiguration& configuration);
    void handleGetKidsModeConfigurationError(const fnd::ErrorPtr& error);
    void presentPINExitViewController();
    void presentSetPINViewController();
    void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void didCancelWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void popUpPresentationControllerDismissButtonPressed(PopUpPresentationController& controller) override;

    // Stops the carousel and lets it go, then the base's tear-down.
    void tearDown() override;

  protected:
    VLHomeCarousel* carousel() const;
    // The shelf page's placement of one folder item.
    static void addItemToSections(const std::shared_ptr<VLItem>& item, Sections& sections);
    // The item of a row; nothing outside the sections.
    std::shared_ptr<VLItem> itemAtIndexPath(const ui::IndexPath& indexPath);
    void setCachedSections(Sections sections) { sections_ = std::move(sections); }
    bool hasCachedSections() const { return sections_.has_value(); }
    // Presents a Family screen (on a tablet as a pop-up over a dimming view) on the next turn.
    void presentFamilyScreen(const std::shared_ptr<ui::NavigationController>& navigation);

  private:
    // Restarts the auto-advance unless the table is pulled down beyond the limit.
    void restartCarouselUnlessPulledDown();
    void finishRotation();
    void endCasting();

    std::shared_ptr<ui::TableView> tableView_;
    ui::ViewControllerPtr carouselViewController_;
    std::shared_ptr<FullImageHeaderView> fullImageHeaderView_;
    std::weak_ptr<HeroContainerCell> heroContainerCell_;
    std::shared_ptr<SimpleTransitioningDelegate> popupSimpleTransitioningDelegate_;
    std::optional<fnd::InterfaceOrientation> newOrientation_;
    bool kidsMode_ = false;
    std::map<std::string, std::optional<double>> shelfScrollOffsetDict_;
    std::optional<Sections> sections_;
    fnd::Subscription loginObserver_;
};
