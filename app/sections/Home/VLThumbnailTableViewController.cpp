/*
 * Shows one folder's items in a table and answers its questions about heights, cells and deletion.
 * A height request runs the item through a single sizing cell that is never displayed, and the
 * result is kept by object ID and by the row's texts. Shown cells get the same configure and theme
 * calls as the sizing cell, which is what makes a stored height fit the row on screen. Selection
 * outlives a visit to another screen: the row's cell is refreshed on the way back and deselected
 * once the list has appeared. Store changes drop an item's height before the base class reacts to
 * them.
 */
#include "Home/VLThumbnailTableViewController.h"

#include "Home/VLItemPlayProgress.h"
#include "Home/VLTablePagingView.h"
#include "Home/VLThumbnailTableViewCell.h"
#include "Home/VLWatchlistRemoval.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Theme/Theme.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Views/VLPlayProgressBar.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {

// Registers the nib itself when needed, because the controller calls this from initWithNibName,
// before viewDidLoad gets to its own registration. The result may be null; heightForRowAtIndexPath
// then answers kRowHeight for every row.
std::shared_ptr<VLThumbnailTableViewCell> makeSizingCell() {
    if (!ui::Nib::exists(VLThumbnailTableViewCell::kNibName)) VLThumbnailTableViewCell::registerNib();
    auto cell = ui::loadInstanceFromNib<VLThumbnailTableViewCell>(VLThumbnailTableViewCell::kNibName);
    if (cell) cell->makeSizingCell();
    return cell;
}

}  // namespace

// The table may be held elsewhere and outlive this controller, so both of its links back are cut
// here.
VLThumbnailTableViewController::~VLThumbnailTableViewController() {
    if (const auto& table = tableView()) {
        table->setDelegate(nullptr);
        table->setDataSource(nullptr);
    }
}

void VLThumbnailTableViewController::initWithNibName(std::optional<std::string> nibName,
                                                     const std::shared_ptr<fnd::Bundle>& bundle) {
    VLTableViewController::initWithNibName(std::move(nibName), bundle);
    isEditingRow_ = false;
    setOverscrollDelegate(fnd::sharedSelf(this));
    sizingCell_ = makeSizingCell();
}

void VLThumbnailTableViewController::viewDidLoad() {
    VLTableViewController::viewDidLoad();
    const auto& table = tableView();
    if (!ui::Nib::exists(VLThumbnailTableViewCell::kNibName)) VLThumbnailTableViewCell::registerNib();
    table->registerNib(VLThumbnailTableViewCell::kNibName, VLThumbnailTableViewCell::kReuseIdentifier);
    // 78 is the thumbnail's 56 plus the margin of 11 above and below, the height of a row whose
    // texts are no taller than its picture. Keep it in step with the constants in
    // VLThumbnailTableViewCell.
    table->setRowHeight(kRowHeight);
    auto self = fnd::sharedSelf(this);
    table->setDelegate(self);
    table->setDataSource(self);
    if (!ui::Nib::exists(VLTablePagingView::kNibName)) VLTablePagingView::registerNib();
    pagingView_ = ui::loadInstanceFromNib<VLTablePagingView>(VLTablePagingView::kNibName);
    // Only the height is changed; the width stays as the nib gave it. The footer is prepared here
    // but attached by showPagingView, so the list starts without it.
    if (pagingView_) {
        auto frame = pagingView_->frame();
        frame.size.height = kPagingViewHeight;
        pagingView_->setFrame(frame);
    }
}

// Coming back from a screen opened by a row, that row's progress bar is drawn again, since its
// item may have been watched meanwhile. With no selection, or no cell for it, there is nothing to
// refresh.
void VLThumbnailTableViewController::viewWillAppear(bool animated) {
    VLTableViewController::viewWillAppear(animated);
    const auto& table = tableView();
    auto selected = table ? table->indexPathForSelectedRow() : std::nullopt;
    if (!selected) return;
    auto cell = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(table->cellForRowAtIndexPath(*selected));
    if (!cell) return;
    // Changes the cell's look, not the table's selection. viewForTransition still needs
    // indexPathForSelectedRow while the transition runs, so the table is told to deselect only in
    // viewDidAppear.
    cell->setSelected(false, false);
    if (auto item = itemAtIndexPath(*selected)) updateCellPlayProgress(*cell, *item);
}

void VLThumbnailTableViewController::viewDidAppear(bool animated) {
    VLTableViewController::viewDidAppear(animated);
    const auto& table = tableView();
    if (!table) return;
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
}

void VLThumbnailTableViewController::viewWillDisappear(bool animated) {
    VLTableViewController::viewWillDisappear(animated);
    // Leaving with a delete button open would otherwise keep isEditingRow_ set, and
    // shouldAllowPanning would go on refusing the drawer's pan.
    if (enableSwipeToDelete_) cancelDeleteMode();
}

// The picture of the selected row is the view the zoom works with. Null is a normal answer when
// nothing is selected or the row has no cell at the moment.
std::shared_ptr<ui::View> VLThumbnailTableViewController::viewForTransition() {
    const auto& table = tableView();
    auto selected = table ? table->indexPathForSelectedRow() : std::nullopt;
    if (!selected) return nullptr;
    auto cell = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(table->cellForRowAtIndexPath(*selected));
    return cell ? cell->thumbnailImage() : nullptr;
}

bool VLThumbnailTableViewController::shouldShowLogoOverscroll() {
    return theme() && theme()->hasTranslucentBarForType(ThemeNavigationBarType::Default) && !isInTabView();
}

void VLThumbnailTableViewController::showPagingView() {
    if (tableView() && pagingView_) tableView()->setTableFooterView(pagingView_);
}

void VLThumbnailTableViewController::hidePagingView() {
    if (tableView()) tableView()->setTableFooterView(nullptr);
}

void VLThumbnailTableViewController::applyTheming() {
    VLTableViewController::applyTheming();
    auto navigation = navigationController();
    if (theme() && navigation)
        theme()->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
}

// Looks for the height in order of cost: by object ID, which needs no cell work, then by texts,
// which needs the sizing cell filled, and last by measuring. Each later step also stores its
// answer under the object ID, so the next request for that item stops at the first.
std::optional<double> VLThumbnailTableViewController::heightForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto item = itemAtIndexPath(indexPath);
    if (!item || !sizingCell_) return kRowHeight;
    double width = tableView.bounds().size.width;
    // Text wraps differently at another width, so going from 320 to 375 empties both maps.
    // measuredWidth_ starts at -1, which no real width equals, so the first request passes through
    // here too.
    if (width != measuredWidth_) {
        heights_.clear();
        heightsByText_.clear();
        measuredWidth_ = width;
    }
    if (auto known = heights_.find(item->objectID()); known != heights_.end()) return known->second;

    // The one sizing cell serves all rows, so the previous item's content is cleared first. The
    // theme goes on before measuring so that whatever it changes in the labels counts in the
    // height.
    sizingCell_->prepareForReuse();
    sizingCell_->configureWithItem(*item, width, true);
    if (theme()) sizingCell_->apply(*theme());
    // A row whose texts did not change (a page imported again) keeps its height without the solver.
    std::string texts =
        sizingCell_->assetTitleLabel()->text() + '\x1f' + sizingCell_->assetDetailLabel()->text();
    // The \x1f in the key separates title from detail: without it "ab" with "c" and "a" with "bc"
    // would share one key and so one height.
    if (auto known = heightsByText_.find(texts); known != heightsByText_.end()) {
        heights_[item->objectID()] = known->second;
        return known->second;
    }
    double height = sizingCell_->rowHeight(width);
    heights_[item->objectID()] = height;
    heightsByText_[std::move(texts)] = height;
    return height;
}

std::shared_ptr<ui::TableViewCell> VLThumbnailTableViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell<VLThumbnailTableViewCell>(
        VLThumbnailTableViewCell::kReuseIdentifier, indexPath);
    auto item = itemAtIndexPath(indexPath);
    // Without an item the dequeued cell is returned unfilled.
    if (!cell || !item) return cell;
    cell->configureWithItem(*item, tableView.bounds().size.width, false);
    if (theme()) cell->apply(*theme());
    // Progress is set apart from configureWithItem because whether bars show is a setting of this
    // controller, which the cell does not know.
    updateCellPlayProgress(*cell, *item);
    return cell;
}

void VLThumbnailTableViewController::didEndDisplayingCell(ui::TableView&,
                                                          const std::shared_ptr<ui::TableViewCell>& cell,
                                                          const ui::IndexPath&) {
    if (cell) VLNetworking::cancelImageRequestOperations(*cell);
}

void VLThumbnailTableViewController::commitEditingStyle(ui::TableView&,
                                                        ui::TableViewCellEditingStyle editingStyle,
                                                        const ui::IndexPath& indexPath) {
    // The editing style is checked along with the flag, so an insert commit does nothing. An item
    // with an empty guid is dropped silently here, before removeItem could show its alert.
    if (editingStyle != ui::TableViewCellEditingStyle::Delete || !enableSwipeToDelete_) return;
    auto item = itemAtIndexPath(indexPath);
    if (!item || item->guid().empty()) return;
    // The row stays until the store change takes it out of the fetch.
    VLWatchlistRemoval::removeItem(item, std::weak_ptr<ui::ViewController>(shared_from_this()));
}

void VLThumbnailTableViewController::controllerDidChangeObject(store::FetchedResultsController& controller,
                                                               const std::shared_ptr<store::Object>& object,
                                                               std::optional<store::IndexPath> indexPath,
                                                               store::ChangeType type,
                                                               std::optional<store::IndexPath> newIndexPath) {
    // Erased before the base class runs, as its handling may make the table ask for heights again.
    // heightsByText_ needs no such care: changed texts form a different key. An inserted object is
    // skipped because it has no earlier height to drop.
    if (object && type != store::ChangeType::Insert) heights_.erase(object->objectID());
    VLTableViewController::controllerDidChangeObject(controller, object, indexPath, type, newIndexPath);
}

void VLThumbnailTableViewController::updateCellPlayProgress(VLThumbnailTableViewCell& cell,
                                                            const VLItem& item) {
    const auto& bar = cell.playProgressBar();
    if (bar) VLShowItemPlayProgress(*bar, item, showProgressIndicators_);
}

// Closes an open delete button without animation and lays the table out at once. The flag is reset
// directly, so panning is allowed again even if the table sends no didEndEditing call.
void VLThumbnailTableViewController::cancelDeleteMode() {
    const auto& table = tableView();
    if (table) {
        table->setEditing(false, false);
        table->endEditing(true);
        table->layoutIfNeeded();
    }
    isEditingRow_ = false;
}
