#pragma once
// The table view: one column of rows in sections, with section headers and footers, a table header
// and footer, real cell reuse, selection, swipe-to-delete and checked batch updates.
//
//   auto table = ui::TableView::create({0, 0, 320, 480}, ui::TableViewStyle::Plain);
//   table->registerClass<ThumbnailCell>("Cell");
//   table->setDataSource(screen);                    // held weakly
//   table->setDelegate(screen);                      // held weakly; also the scroll delegate
//   table->reloadData();
//   table->layoutIfNeeded();                         // or the window's next layout pass
//   auto rows = table->indexPathsForVisibleRows();
//
// Visibility. The table asks its data source for the cells of the rows that its bounds (the content
// offset and size) show, and no others; a row that scrolls out of the bounds leaves the view (the
// delegate hears didEndDisplayingCell) and its cell waits in the reuse queue of its identifier. The
// visible cells are brought up to date at every layout pass and whenever they are asked for
// (visibleCells, indexPathsForVisibleRows, cellForRowAtIndexPath), so a scroll delegate sees the
// rows of the new offset.
//
// Counts. numberOfSections and numberOfRowsInSection answer what the table shows, read from the data
// source at reloadData (and on first use) and changed only by updates; the data source's newer
// answers show from the next reload or update.
//
// Geometry. Row heights come from the delegate's heightForRowAtIndexPath, else rowHeight (44; with
// kTableViewAutomaticDimension the estimated row height, else 44). Section headers and footers take
// the delegate's height, else sectionHeaderHeight / sectionFooterHeight (28 plain, 18 grouped) when
// the section has a title (always in a grouped table), else none. The delegate's view for a header
// (or a plain header showing the data source's title) fills that height across the table's width.
// In a plain table the headers and footers float: a header stays at the top of the visible area
// (below the top content inset) while its section scrolls under it, until the section's end pushes
// it up.
//
// Updates. insert/delete/reload/move of rows and sections, alone or between beginUpdates and
// endUpdates (or in performBatchUpdates), take index paths the platform's way: deletes, reloads and
// move sources refer to the content before the batch, inserts and move destinations to the content
// after it (the fetched-results controller reports in exactly that form). At the end of a batch the
// platform's consistency check runs: the rows shown before, plus the inserts and moves in, minus the
// deletes and moves out, must equal the data source's new count for every section, and the sections
// likewise. A batch that fails the check is reported (logged as an error, with the counts) and the
// table reloads all its data instead; nothing crashes. A batch that passes keeps the visible cells of
// the rows that stay, moves the selection with them (a reloaded row is deselected), asks the data
// source for the new and reloaded rows only, and animates: leaving cells fade out and are queued for
// reuse once the animation (kUpdateAnimationDuration on the clock) is over, unless the animation kind
// is None or animations are disabled.
//
// Selection. selectRowAtIndexPath and deselectRowAtIndexPath change the selection quietly (no delegate
// calls), as on the platform. A user's tap (a touch on a row, or tapRowAtIndexPath for the automation
// driver) asks shouldHighlightRowAtIndexPath, then willSelectRowAtIndexPath (which answers the row to
// select, or nothing to refuse), deselects the previous row in single selection (didDeselect), selects
// and calls didSelectRowAtIndexPath; in multiple selection a tap on a selected row deselects it
// (willDeselect, didDeselect). reloadData clears the selection.
//
// Swipe to delete. swipeToDeleteRowAtIndexPath is the user's swipe (a touch that moves at least 50
// points left along a row does the same): when the data source answers
// canEditRowAtIndexPath true and the delegate's editing style is Delete, the delegate hears
// willBeginEditingRowAtIndexPath, the table enters editing and the row's cell shows its delete button
// titled by the delegate's titleForDeleteConfirmationButtonForRowAtIndexPath ("Delete" when it does
// not answer). tapDeleteConfirmationButton (or a touch on that button) commits the delete through the
// data source's commitEditingStyle and ends the editing; setEditing(false) or a touch elsewhere ends
// it without a commit. Either end calls didEndEditingRowAtIndexPath.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewHeaderFooterView.h"

namespace ui {

class TableView;
class TableViewHeaderFooterView;

namespace detail {
struct ListChange;
template <class V>
class ReusePool;
}  // namespace detail

// The platform's raw values.
enum class TableViewStyle : int { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation : int {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100,
};
enum class TableViewScrollPosition : int { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewCellSeparatorStyle : int { None = 0, SingleLine = 1, SingleLineEtched = 2 };

inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual std::size_t numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual std::size_t numberOfRowsInSection(TableView& tableView, std::size_t section) = 0;
    // Answer a dequeued cell; nothing is reported as an error and shows an empty cell.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, std::size_t section) {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForFooterInSection(TableView& tableView, std::size_t section) {
        return std::nullopt;
    }
    // Whether the row may be swiped to delete; a data source that does not answer edits nothing.
    virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return false; }
    virtual void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle editingStyle,
                                    const IndexPath& indexPath) {}
};

class TableViewDelegate : public virtual ScrollViewDelegate {
  public:
    // ---- Geometry (nothing means: use the table's own value) ----
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<double> estimatedHeightForRowAtIndexPath(TableView& tableView,
                                                                   const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& tableView, std::size_t section) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForFooterInSection(TableView& tableView, std::size_t section) {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, std::size_t section) {
        return nullptr;
    }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, std::size_t section) {
        return nullptr;
    }

    // ---- Display ----
    virtual void willDisplayCell(TableView& tableView, const std::shared_ptr<TableViewCell>& cell,
                                 const IndexPath& indexPath) {}
    virtual void didEndDisplayingCell(TableView& tableView, const std::shared_ptr<TableViewCell>& cell,
                                      const IndexPath& indexPath) {}
    virtual void willDisplayHeaderView(TableView& tableView, const std::shared_ptr<View>& view,
                                       std::size_t section) {}
    virtual void willDisplayFooterView(TableView& tableView, const std::shared_ptr<View>& view,
                                       std::size_t section) {}

    // ---- Selection ----
    virtual bool shouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return true;
    }
    virtual void didHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void didUnhighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    // The row to select instead, or nothing to refuse the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView,
                                                              const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& tableView,
                                                                const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}

    // ---- Editing ----
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tableView,
                                                                    const IndexPath& indexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView& tableView, const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual void willBeginEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void didEndEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

class TableView : public ScrollView {
  public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
    using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>()>;

    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kUpdateAnimationDuration = 0.3;
    static constexpr const char* kDefaultDeleteConfirmationTitle = "Delete";

    TableView();
    ~TableView() override;
    std::string className() const override { return "TableView"; }

    template <class T = TableView>
    static std::shared_ptr<T> create(const gfx::Rect& frame, TableViewStyle style = TableViewStyle::Plain) {
        auto table = std::make_shared<T>();
        static_cast<TableView&>(*table).initWithFrame(frame, style);
        return table;
    }
    virtual void initWithFrame(const gfx::Rect& frame, TableViewStyle style);
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    TableViewStyle style() const { return style_; }
    // For nibs and subclasses, before the table first loads.
    void setStyle(TableViewStyle style);

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate);

    // ---- Geometry settings ----
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style) { separatorStyle_ = style; }
    std::optional<gfx::Color> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<gfx::Color> color) { separatorColor_ = color; }
    gfx::EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const gfx::EdgeInsets& insets) { separatorInset_ = insets; }

    // Views above the first section and below the last; they keep their height and take the table's
    // width.
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);
    // Behind the content, filling the visible area.
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    // ---- Registration and reuse ----
    template <class T>
    void registerClass(const std::string& identifier) {
        registerClass(CellFactory([identifier] {
                          return std::static_pointer_cast<TableViewCell>(
                              TableViewCell::create<T>(TableViewCellStyle::Default, identifier));
                      }),
                      identifier);
    }
    // An empty factory removes the registration.
    void registerClass(CellFactory factory, const std::string& identifier);
    // The nib's root view must be a TableViewCell.
    void registerNib(const std::string& nibName, const std::string& identifier);
    template <class T>
    void registerClassForHeaderFooterView(const std::string& identifier) {
        registerClassForHeaderFooterView(HeaderFooterFactory([identifier] {
                                             return std::static_pointer_cast<TableViewHeaderFooterView>(
                                                 TableViewHeaderFooterView::create<T>(identifier));
                                         }),
                                         identifier);
    }
    void registerClassForHeaderFooterView(HeaderFooterFactory factory, const std::string& identifier);
    void registerNibForHeaderFooterView(const std::string& nibName, const std::string& identifier);

    // A queued cell (after prepareForReuse) or a new one of the registration, sized for the row. An
    // identifier without registration is a programming error: it is logged and a plain cell answers.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                     const IndexPath& indexPath);
    // The optional form: a queued cell, a new one of the registration, or nothing.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    template <class T>
    std::shared_ptr<T> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath) {
        return std::dynamic_pointer_cast<T>(dequeueReusableCellWithIdentifier(identifier, indexPath));
    }
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(
        const std::string& identifier);

    // ---- Data ----
    // Forgets the visible cells (queued for reuse), the selection and any swipe, and reads the counts
    // again; the cells are asked for at the next layout.
    void reloadData();
    // Batch updates that failed the consistency check (see ListUpdateCheck.h).
    std::size_t inconsistentUpdateCount() const { return inconsistentUpdates_; }
    std::size_t numberOfSections();
    std::size_t numberOfRowsInSection(std::size_t section);

    // ---- Places (content coordinates) ----
    gfx::Rect rectForSection(std::size_t section);
    gfx::Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    gfx::Rect rectForHeaderInSection(std::size_t section);
    gfx::Rect rectForFooterInSection(std::size_t section);
    std::optional<IndexPath> indexPathForRowAtPoint(gfx::Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(const gfx::Rect& rect);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // The visible cell of the row, or nothing.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::shared_ptr<View> headerViewForSection(std::size_t section);
    std::shared_ptr<View> footerViewForSection(std::size_t section);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // ---- Updates ----
    void beginUpdates();
    void endUpdates();
    // The changes made by `updates` form one batch; the completion runs once the batch's animation is
    // over (finished is false when the batch failed its check and the table reloaded instead).
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = {});
    void insertSections(const IndexSet& sections, TableViewRowAnimation animation);
    void deleteSections(const IndexSet& sections, TableViewRowAnimation animation);
    void reloadSections(const IndexSet& sections, TableViewRowAnimation animation);
    void moveSection(std::size_t section, std::size_t newSection);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void moveRowAtIndexPath(const IndexPath& indexPath, const IndexPath& newIndexPath);

    // ---- Selection ----
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    // The first selected row, in row order.
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Quiet changes: no delegate calls. Selecting nothing clears the selection.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    // The user's tap on a row, with the delegate calls; says whether a row was selected or deselected.
    bool tapRowAtIndexPath(const IndexPath& indexPath);

    // ---- Editing ----
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // The user's swipe on a row; says whether the delete button came out.
    bool swipeToDeleteRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForRowShowingDeleteConfirmation() const { return swipedRow_; }
    // The title the delete button shows (nothing while no row is swiped).
    std::optional<std::string> deleteConfirmationTitle();
    // The user's tap on the delete button; says whether a delete was committed.
    bool tapDeleteConfirmationButton();

    // ---- View ----
    void layoutSubviews() override;
    // The rows (items) make the content size, not constraints.
    bool sizesContentFromConstraints() const override { return false; }
    void setBounds(const gfx::Rect& bounds) override;
    void touchesBegan(const TouchList& touches, const Event* event) override;
    void touchesMoved(const TouchList& touches, const Event* event) override;
    void touchesEnded(const TouchList& touches, const Event* event) override;
    void touchesCancelled(const TouchList& touches, const Event* event) override;

  private:
    struct Geometry;
    struct Batch;

    void setUpTable();
    std::vector<std::size_t> dataSourceCounts();
    void loadCounts();
    void ensureCounts();
    void ensureGeometry();
    void updateVisibleCellsNow();
    void recycleCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell);
    void recycleSupplementary(std::map<std::size_t, std::shared_ptr<View>>& views, std::size_t section);
    void discardAllVisibleViews();
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& indexPath);
    std::shared_ptr<View> makeHeaderFooter(std::size_t section, bool header);
    gfx::Rect displayedHeaderFrame(std::size_t section) const;
    gfx::Rect displayedFooterFrame(std::size_t section) const;
    void orderManagedSubviews();
    void record(detail::ListChange change, TableViewRowAnimation animation);
    void recordRows(std::vector<detail::ListChange> changes, TableViewRowAnimation animation);
    bool applyBatch(std::vector<detail::ListChange> changes, bool animated);
    std::size_t inconsistentUpdates_ = 0;
    bool isValidRow(const IndexPath& indexPath);
    void setRowSelected(const IndexPath& indexPath, bool selected, bool animated);
    void setRowHighlighted(const IndexPath& indexPath, bool highlighted);
    void endSwipeEditing(bool notify);
    bool finishTap(const IndexPath& indexPath);
    std::optional<IndexPath> releaseTouchedRow();
    bool endUpdatesReportingConsistency();

    TableViewStyle style_ = TableViewStyle::Plain;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;

    double rowHeight_ = kDefaultRowHeight;
    double estimatedRowHeight_ = 0;
    double sectionHeaderHeight_ = 28;
    double sectionFooterHeight_ = 28;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::optional<gfx::Color> separatorColor_;
    gfx::EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    std::shared_ptr<View> backgroundView_;

    std::unique_ptr<detail::ReusePool<TableViewCell>> cellPool_;
    std::unique_ptr<detail::ReusePool<TableViewHeaderFooterView>> headerFooterPool_;

    bool countsLoaded_ = false;
    bool cellsNeedReload_ = false;
    std::vector<std::size_t> counts_;
    std::unique_ptr<Geometry> geometry_;
    bool geometryDirty_ = true;
    bool updatingVisibleCells_ = false;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visibleCells_;
    std::map<std::size_t, std::shared_ptr<View>> visibleHeaders_;
    std::map<std::size_t, std::shared_ptr<View>> visibleFooters_;
    std::set<IndexPath> fadingInRows_;  // rows of the last batch whose cells appear with a fade

    int updateDepth_ = 0;
    std::unique_ptr<Batch> batch_;

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    std::set<IndexPath> selected_;
    bool editing_ = false;
    std::optional<IndexPath> swipedRow_;
    std::optional<IndexPath> touchedRow_;     // highlighted under the finger
    std::optional<IndexPath> touchStartRow_;  // where the finger went down
    gfx::Point touchStart_;
    std::weak_ptr<Touch> trackedTouch_;
};

}  // namespace ui
