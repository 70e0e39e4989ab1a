#pragma once
// The list form of the browsing base: a table whose rows are the fetched items of the folder's
// channel, kept in step with the store by the screen kit's fetched-list adapter (one animated batch
// update a batch), alphabetic section headers when the folder has two or more sections, and an
// optional pull-down logo behind the transparent table. Subclasses supply the cells.
//
//   class MyList : public VLTableViewController {
//       std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t,
//                                                                const ui::IndexPath& p) override;
//   };
//
// Without a nib of the screen's name the view is a plain view holding the table, full size.

#include <memory>
#include <optional>
#include <string>

#include "ScreenKit/VLBrowsingViewController.h"
#include "ScreenKit/VLFetchedListAdapter.h"
#include "ScreenKit/VLOverscrollLogo.h"
#include "store/FetchedResultsController.h"
#include "ui/TableView.h"

namespace ui {
class ImageView;
class LayoutConstraint;
}  // namespace ui

class VLTableViewControllerOverscrollDelegate {
  public:
    virtual ~VLTableViewControllerOverscrollDelegate() = default;
    virtual bool shouldShowLogoOverscroll() = 0;
};

class VLTableViewController : public VLBrowsingViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public store::FetchedResultsControllerDelegate {
  public:
    static constexpr double kSectionHeaderHeight = 22;
    // The empty-list label waits this long after a batch that emptied the list.
    static constexpr double kNoDataDelay = 0.5;

    std::string className() const override { return "VLTableViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<VLTableViewControllerOverscrollDelegate> overscrollDelegate() const {
        return overscrollDelegate_.lock();
    }
    void setOverscrollDelegate(std::weak_ptr<VLTableViewControllerOverscrollDelegate> delegate) {
        overscrollDelegate_ = std::move(delegate);
    }
    const std::optional<ui::IndexPath>& selectedPath() const { return adapter_.selectedPath(); }
    const std::shared_ptr<ui::ImageView>& overscrollIcon() const { return overscrollLogo_.icon(); }
    const std::shared_ptr<ui::LayoutConstraint>& topOverscrollConstraint() const {
        return overscrollLogo_.topConstraint();
    }
    const std::shared_ptr<ui::LayoutConstraint>& widthOverscrollConstraint() const {
        return overscrollLogo_.widthConstraint();
    }
    const std::shared_ptr<ui::LayoutConstraint>& heightOverscrollConstraint() const {
        return overscrollLogo_.heightConstraint();
    }

    // The fetched item of a row, or nothing.
    std::shared_ptr<VLItem> itemAtIndexPath(const ui::IndexPath& indexPath) const;

    // ---- Hooks of the browsing base ----
    void setupFetchedResultsController() override;
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    void refreshDataInView() override;
    std::shared_ptr<ui::ScrollView> castAdjustScrollView() override { return tableView_; }

    // ---- Table data source and delegate ----
    std::size_t numberOfSectionsInTableView(ui::TableView& tableView) override;
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    // No cell: the subclasses supply them.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, std::size_t section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, std::size_t section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ---- Fetch changes: one batch update of the table ----
    void controllerWillChangeContent(store::FetchedResultsController& controller) override;
    void controllerDidChangeObject(store::FetchedResultsController& controller,
                                   const std::shared_ptr<store::Object>& object,
                                   std::optional<store::IndexPath> indexPath, store::ChangeType type,
                                   std::optional<store::IndexPath> newIndexPath) override;
    void controllerDidChangeSection(store::FetchedResultsController& controller,
                                    const store::SectionInfo& section, std::size_t sectionIndex,
                                    store::ChangeType type) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

  protected:
    // The view without a nib: `root` with the table over its whole bounds, wired to the screen.
    void loadTableViewInto(const std::shared_ptr<ui::View>& root);

  private:
    void setUpOverscrollLogo();

    std::shared_ptr<ui::TableView> tableView_;
    std::weak_ptr<VLTableViewControllerOverscrollDelegate> overscrollDelegate_;
    VLFetchedListAdapter adapter_;
    VLOverscrollLogo overscrollLogo_;
    bool inBatch_ = false;
};
