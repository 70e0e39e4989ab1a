#pragma once
// The phone's thumbnail list: one folder's channel (the watch list, recently watched, sub-folders) as
// self-sizing rows with watched-progress bars, swipe-to-delete from the watch list and a paging
// footer while a next page loads. The router configures it before its view loads.
//
//   auto list = ui::ViewController::create<VLThumbnailTableViewController>();
//   list->setTitle("Watchlist");
//   list->setBrowsePath("browse/watchlist");
//   list->setNavigationGuid("watchlist");
//   list->setShowProgressIndicators(true);
//   list->setEnableSwipeToDelete(true);
//   navigation->pushViewController(list, true);
//
// Rows are measured with a sizing cell configured exactly like the shown row, without its image;
// heights are kept per item until the item changes or the table's width does, and per shown texts, so
// an item imported again with the same texts is not measured again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Home/VLThumbnailViewControllerConfigurationDelegate.h"
#include "ScreenKit/VLTableViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "ui/DrawerController.h"

class VLTablePagingView;
class VLThumbnailTableViewCell;

class VLThumbnailTableViewController : public VLTableViewController,
                                       public VLTableViewControllerOverscrollDelegate,
                                       public VLTransitionView,
                                       public VLThumbnailViewControllerConfigurationDelegate,
                                       public ui::DrawerControllerChild {
  public:
    static constexpr double kRowHeight = 78;
    static constexpr double kEstimatedRowHeight = 80;
    static constexpr double kPagingViewHeight = 60;

    ~VLThumbnailTableViewController() override;
    std::string className() const override { return "VLThumbnailTableViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Configuration by the router ----
    void setTitle(std::string title) override { VLTableViewController::setTitle(std::move(title)); }
    void setBrowsePath(std::optional<std::string> path) override {
        VLTableViewController::setBrowsePath(std::move(path));
    }
    bool showProgressIndicators() const { return showProgressIndicators_; }
    void setShowProgressIndicators(bool show) override { showProgressIndicators_ = show; }
    void setShowLogoInTitle(bool show) override { VLTableViewController::setShowLogoInTitle(show); }
    void showSearchButton() override { VLTableViewController::showSearchButton(); }
    bool enableSwipeToDelete() const { return enableSwipeToDelete_; }
    void setEnableSwipeToDelete(bool enable) override { enableSwipeToDelete_ = enable; }

    // The design's isEditing: a row shows its delete button (the controller's own isEditing is the
    // platform's editing mode, which this screen does not use).
    bool isEditingRow() const { return isEditingRow_; }
    const std::shared_ptr<VLTablePagingView>& pagingView() const { return pagingView_; }
    const std::shared_ptr<VLThumbnailTableViewCell>& sizingCell() const { return sizingCell_; }

    // ---- Answers for the bases and hosts ----
    std::shared_ptr<ui::View> viewForTransition() override;
    bool customTransitionIsInteractive() const override { return true; }
    VLTransitionType transitionType() const override { return VLTransitionType::Zoom; }
    bool shouldShowLogoOverscroll() override;
    bool shouldAllowPanning() override { return !isEditingRow_; }
    void showPagingView() override;
    void hidePagingView() override;
    void applyTheming() override;

    // ---- Table ----
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> estimatedHeightForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override {
        return kEstimatedRowHeight;
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    // A row that scrolled away stops its picture's download.
    void didEndDisplayingCell(ui::TableView& tableView, const std::shared_ptr<ui::TableViewCell>& cell,
                              const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override {
        return enableSwipeToDelete_;
    }
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle editingStyle,
                            const ui::IndexPath& indexPath) override;
    void willBeginEditingRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override {
        isEditingRow_ = true;
    }
    void didEndEditingRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override {
        isEditingRow_ = false;
    }
    // Changed items are measured again.
    void controllerDidChangeObject(store::FetchedResultsController& controller,
                                   const std::shared_ptr<store::Object>& object,
                                   std::optional<store::IndexPath> indexPath, store::ChangeType type,
                                   std::optional<store::IndexPath> newIndexPath) override;

    // ---- Own operations ----
    void updateCellPlayProgress(VLThumbnailTableViewCell& cell, const VLItem& item);
    void cancelDeleteMode();

  private:
    bool showProgressIndicators_ = false;
    bool enableSwipeToDelete_ = false;
    bool isEditingRow_ = false;
    std::shared_ptr<VLTablePagingView> pagingView_;
    std::shared_ptr<VLThumbnailTableViewCell> sizingCell_;
    // Measured heights by item, for the width they were measured at.
    std::unordered_map<std::int64_t, double> heights_;
    // Measured heights by the row's title and detail texts (the only content that sizes a row).
    std::unordered_map<std::string, double> heightsByText_;
    double measuredWidth_ = -1;
};
