/*
 * Fills a collection view with thumbnail tiles, taking its items and sections from the base
 * class's fetched results controller. Loads and store batches pass through loadSuccess,
 * controllerWillChangeContent and didShowContent, which keep the header size, the paging flag and
 * the marked index path in step with the content. Deletion is a mode shared by two recognizers: a
 * long press marks a tile, and a tap then removes it or just ends the mode, while scrolling or
 * leaving the screen cancels it. For a rotation, the first tile in sight is noted beforehand and
 * scrolled back to the top afterwards.
 */
#include "Home/VLThumbnailCollectionViewController.h"

#include <algorithm>

#include "Home/VLItemPlayProgress.h"
#include "Home/VLThumbnailCell.h"
#include "Home/VLWatchlistRemoval.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Theme/Theme.h"
#include "Utilities/NSString+Search.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Views/VLCollectionViewPagingIndicator.h"
#include "Views/VLCollectionViewSectionHeader.h"
#include "foundation/Log.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"

namespace {

// In a grid 1024 points wide, four tiles take 900 points and a fifth would need 1125, so a line
// holds four at most.
const gfx::Size kItemSize{225, 200};
// scrollItemToTop reads the top value back from the layout, so a change here carries over to its
// offsets.
const gfx::EdgeInsets kSectionInset{15, 12, 0, 12};
const gfx::Size kHeaderSize{1024, 22};

}  // namespace

void VLThumbnailCollectionViewController::registerNibs() {
    VLThumbnailCell::registerNib();
    VLCollectionViewSectionHeader::registerNib();
    VLCollectionViewPagingIndicator::registerNib();
    // The builder runs when the nib is instantiated, not at registration. The owner passed in is
    // the object that loads the nib.
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::View>();
        root->setFrame({0, 0, 1024, 768});
        auto layout = ui::CollectionViewFlowLayout::create<VLCollectionViewFlowLayout>();
        auto grid = ui::CollectionView::create(root->bounds(), layout);
        // The grid follows its root view when that is resized from the 1024 x 768 it is built
        // with, for example to portrait.
        grid->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        grid->setAccessibilityIdentifier("thumbnailGrid");
        root->addSubview(grid);
        // This is how the controller gets its grid. With an owner of another class the view is
        // still built, but no controller learns of the grid.
        if (auto screen = std::dynamic_pointer_cast<VLCollectionViewController>(owner))
            screen->setCollectionView(grid);
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
}

void VLThumbnailCollectionViewController::initWithNibName(std::optional<std::string> nibName,
                                                          const std::shared_ptr<fnd::Bundle>& bundle) {
    VLCollectionViewController::initWithNibName(std::move(nibName), bundle);
    // The screen acts as its own overscroll delegate. A shared pointer to itself isn't available
    // inside a constructor, so this belongs in the init step.
    setOverscrollDelegate(fnd::sharedSelf(this));
}

void VLThumbnailCollectionViewController::viewDidLoad() {
    VLCollectionViewController::viewDidLoad();
    auto grid = collectionView();
    if (!grid) return;
    grid->registerNib(VLThumbnailCell::kNibName, kCellIdentifier);
    grid->registerNibForSupplementaryViewOfKind(VLCollectionViewSectionHeader::kNibName,
                                                ui::kCollectionElementKindSectionHeader, kHeaderIdentifier);
    // Another kind of layout keeps its own inset and item size; updateHeaderSize and
    // scrollItemToTop make the same check.
    if (auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid->collectionViewLayout())) {
        flow->setSectionInset(kSectionInset);
        flow->setItemSize(kItemSize);
    }
    displayPagingView_ = false;
    // The baseline for viewWillAppear, which lays out again only when the orientation differs from
    // this one.
    lastOrientation_ = fnd::Device::current().statusBarOrientation();

    // The flag is read once for the recognizers: switching it on after the view has loaded creates
    // none.
    if (enableSwipeToDelete_) {
        // The target is weak because this screen holds both recognizers; a strong pointer back
        // would form a cycle and keep the screen alive.
        std::weak_ptr<VLThumbnailCollectionViewController> weak = fnd::sharedSelf(this);
        longPress_ = ui::GestureRecognizer::create<ui::LongPressGestureRecognizer>();
        longPress_->addTarget(weak, &VLThumbnailCollectionViewController::activateDeletionMode);
        tap_ = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
        tap_->addTarget(weak, &VLThumbnailCollectionViewController::deactivateDeletionMode);
        // Stays off until activateDeletionMode turns it on, so that ordinary taps on tiles aren't
        // taken for the end of a deletion.
        tap_->setEnabled(false);
        // While the mode is on, a short touch is settled as a tap first. A longer hold makes the
        // tap fail, and the long press can then mark another tile.
        longPress_->requireGestureRecognizerToFail(tap_);
        ui::addGestureRecognizer(grid, longPress_);
        ui::addGestureRecognizer(grid, tap_);
    }
}

void VLThumbnailCollectionViewController::viewWillAppear(bool animated) {
    VLCollectionViewController::viewWillAppear(animated);
    const auto orientation = fnd::Device::current().statusBarOrientation();
    // Catches up with an orientation change that didn't come through
    // willRotateToInterfaceOrientation, which records the new value itself.
    if (orientation == lastOrientation_) return;
    auto grid = collectionView();
    if (grid) {
        grid->collectionViewLayout()->invalidateLayout();
        // Invalidating only marks the layout as stale. Laying out at once makes the visible index
        // paths and the scroll positions below come from the new geometry.
        grid->layoutIfNeeded();
        for (const auto& path : grid->indexPathsForVisibleItems()) {
            auto cell = std::dynamic_pointer_cast<VLThumbnailCell>(grid->cellForItemAtIndexPath(path));
            auto item = itemAtIndexPath(path);
            if (cell && item) updateProgressForCell(*cell, *item);
        }
        // Keeps the selected tile in sight under the new layout. Each call sets the offset afresh,
        // so with several selected tiles the last one decides.
        for (const auto& path : grid->indexPathsForSelectedItems()) scrollItemToTop(path);
    }
    lastOrientation_ = orientation;
}

void VLThumbnailCollectionViewController::viewWillDisappear(bool animated) {
    VLCollectionViewController::viewWillDisappear(animated);
    // Without this the overlay and the enabled tap recognizer would still be there when the screen
    // comes back.
    if (enableSwipeToDelete_) cancelDeleteMode();
}

// ---- Configuration ----

void VLThumbnailCollectionViewController::setTitle(std::string title) {
    VLCollectionViewController::setTitle(std::move(title));
}

void VLThumbnailCollectionViewController::setBrowsePath(std::optional<std::string> path) {
    VLCollectionViewController::setBrowsePath(std::move(path));
}

void VLThumbnailCollectionViewController::setShowLogoInTitle(bool show) {
    VLCollectionViewController::setShowLogoInTitle(show);
}

void VLThumbnailCollectionViewController::showSearchButton() {
    VLCollectionViewController::showSearchButton();
}

// ---- For the bases and hosts ----

std::shared_ptr<VLThumbnailCell> VLThumbnailCollectionViewController::cellAt(
    const std::optional<ui::IndexPath>& indexPath) {
    // Gives null without a grid, without a path or for a cell of another class, so callers can
    // pass the result of markedIndexPath or a hit test straight in.
    auto grid = collectionView();
    if (!grid || !indexPath) return nullptr;
    return std::dynamic_pointer_cast<VLThumbnailCell>(grid->cellForItemAtIndexPath(*indexPath));
}

std::shared_ptr<ui::View> VLThumbnailCollectionViewController::viewForTransition() {
    // Uses the first selected tile, the same one transitionType judges, so that the view and the
    // kind of transition belong together. Null means nothing is selected or the tile has no cell
    // at the moment.
    auto grid = collectionView();
    if (!grid) return nullptr;
    auto selected = grid->indexPathsForSelectedItems();
    if (selected.empty()) return nullptr;
    auto cell = cellAt(selected.front());
    return cell ? cell->thumbnailImage() : nullptr;
}

VLTransitionType VLThumbnailCollectionViewController::transitionType() const {
    auto grid = collectionView();
    if (!grid) return VLTransitionType::Zoom;
    auto selected = grid->indexPathsForSelectedItems();
    if (selected.empty()) return VLTransitionType::Zoom;
    // The match ignores case and looks for the text anywhere in the keywords, so "miniseries"
    // counts as well as "Series". A missing item falls back to Zoom.
    auto item = itemAtIndexPath(selected.front());
    return item && Search::containsStringCaseInsensitive(item->keywords(), "Series")
               ? VLTransitionType::TabletSeries
               : VLTransitionType::Zoom;
}

bool VLThumbnailCollectionViewController::shouldShowLogoOverscroll() {
    const auto& screenTheme = theme();
    return screenTheme && screenTheme->hasTranslucentBarForType(ThemeNavigationBarType::Default) &&
           !isInTabView();
}

void VLThumbnailCollectionViewController::invalidateLayout() {
    if (auto grid = collectionView()) grid->collectionViewLayout()->invalidateLayout();
}

void VLThumbnailCollectionViewController::showPagingView() {
    // The flag changes before the layout is invalidated, so that shouldShowPagingIndicator already
    // gives the new answer during the next layout.
    displayPagingView_ = true;
    invalidateLayout();
}

void VLThumbnailCollectionViewController::hidePagingView() {
    displayPagingView_ = false;
    invalidateLayout();
}

void VLThumbnailCollectionViewController::applyTheming() {
    VLCollectionViewController::applyTheming();
    auto navigation = navigationController();
    if (theme() && navigation)
        theme()->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
}

void VLThumbnailCollectionViewController::updateHeaderSize() {
    auto grid = collectionView();
    const auto& frc = fetchedResultsController();
    if (!grid) return;
    auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid->collectionViewLayout());
    if (!flow) return;
    // One index title alone separates nothing, so headers appear from two on: titles A and B give
    // the full header size, A alone or no results controller gives a zero size.
    const bool sectioned = frc && frc->sectionIndexTitles().size() >= 2;
    const gfx::Size size = sectioned ? kHeaderSize : gfx::Size{};
    // loadSuccess and didShowContent both end up here; the comparison leaves the layout alone when
    // the size hasn't changed.
    if (flow->headerReferenceSize() != size) flow->setHeaderReferenceSize(size);
}

bool VLThumbnailCollectionViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    // The base handles the result first, because the header size is taken from the fetched results
    // as they stand afterwards. Its verdict is returned unchanged, and the layout is refreshed
    // even for an unusable result.
    const bool usable = VLCollectionViewController::loadSuccess(result);
    updateHeaderSize();
    invalidateLayout();
    // The base has asked for the next page when it is paging now: the indicator stays while it loads.
    if (loadingStatus() != MTLoadingStatus::Paging) hidePagingView();
    return usable;
}

void VLThumbnailCollectionViewController::controllerWillChangeContent(
    store::FetchedResultsController& controller) {
    // Saved before the base runs, so that didShowContent can bring the indicator back if it gets
    // hidden during the batch.
    pagingBeforeBatch_ = displayPagingView_;
    VLCollectionViewController::controllerWillChangeContent(controller);
}

void VLThumbnailCollectionViewController::didShowContent() {
    // A page or a store change can bring a second section (or take it away) without a load.
    updateHeaderSize();
    VLCollectionViewController::didShowContent();
    // A page still loading keeps its indicator through a batch (the batch's own page ends paging
    // afterwards, in its completion).
    if (pagingBeforeBatch_ && !displayPagingView_) showPagingView();
    // Cleared so that a later call without a batch of its own doesn't bring back an old indicator.
    pagingBeforeBatch_ = false;
    // Follows the marked item: if it was at row 5 and one item was inserted ahead of it, the path
    // becomes row 6. If it has gone, the path is emptied and the next tap only ends the mode.
    if (deleteIndexPath_) deleteIndexPath_ = markedIndexPath();
}

void VLThumbnailCollectionViewController::didEndDisplayingCell(
    ui::CollectionView&, const std::shared_ptr<ui::CollectionViewCell>& cell, const ui::IndexPath&) {
    if (cell) VLNetworking::cancelImageRequestOperations(*cell);
}

std::shared_ptr<ui::CollectionViewCell> VLThumbnailCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = collectionView.dequeueReusableCell<VLThumbnailCell>(kCellIdentifier, indexPath);
    if (!cell) return nullptr;
    if (theme()) cell->apply(*theme());
    auto item = itemAtIndexPath(indexPath);
    cell->configureWithItem(item);
    // The tile is configured even with a null item, but the progress update takes a reference and
    // needs a real one.
    if (item) updateProgressForCell(*cell, *item);
    return cell;
}

std::shared_ptr<ui::CollectionReusableView>
VLThumbnailCollectionViewController::viewForSupplementaryElementOfKind(ui::CollectionView& collectionView,
                                                                       const std::string& kind,
                                                                       const ui::IndexPath& indexPath) {
    if (kind != ui::kCollectionElementKindSectionHeader) return nullptr;
    auto header = std::dynamic_pointer_cast<VLCollectionViewSectionHeader>(
        collectionView.dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath));
    if (!header) return nullptr;
    header->setHeaderType(0);
    if (theme()) header->apply(*theme());
    // The section's own index title: the list of titles holds each letter once, so a letter whose
    // run comes back later would shift every header after it.
    std::string title;
    // A section beyond the current results keeps the empty title instead of reading past the end
    // of the list.
    if (const auto& frc = fetchedResultsController(); frc && indexPath.section < frc->sections().size())
        title = frc->sections()[indexPath.section]->indexTitle();
    header->setTitleLabelText(title);
    return header;
}

void VLThumbnailCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    VLCollectionViewController::scrollViewDidScroll(scrollView);
    // The flag check spares the walk over all visible cells on scroll steps outside deletion mode.
    if (isDeleteActive_) cancelDeleteMode();
}

// ---- Progress ----

void VLThumbnailCollectionViewController::updateProgressForCell(VLThumbnailCell& cell, const VLItem& item) {
    auto bar = cell.playProgressBar();
    // The flag is passed on instead of returning early, so that the helper also handles a reused
    // tile whose bar was set for another item.
    if (bar) VLShowItemPlayProgress(*bar, item, showProgressIndicators_);
}

// ---- Deletion mode ----

void VLThumbnailCollectionViewController::activateDeletionMode(ui::GestureRecognizer& recognizer) {
    // A long press goes on reporting while the finger moves and lifts. Only its start may mark a
    // tile, or a drag would move the mark along.
    if (recognizer.state() != ui::GestureRecognizerState::Began) return;
    auto grid = collectionView();
    if (!grid) return;
    if (tap_) tap_->setEnabled(true);
    auto pressed = grid->indexPathForItemAtPoint(recognizer.locationInView(grid));
    if (auto cell = cellAt(pressed)) cell->setDeleteOverlayEnabled(true);
    // Has to be worked out before the fields below are overwritten, since it resolves the old
    // item. The comparison keeps the overlay on when the same tile is pressed again.
    const auto previous = markedIndexPath();
    if (previous && previous != pressed) {
        if (auto cell = cellAt(previous)) cell->setDeleteOverlayEnabled(false);
    }
    // Path and item are stored together. A press between tiles clears both but still turns the
    // mode on, and the next tap then ends it without a removal.
    deleteIndexPath_ = pressed;
    deleteItem_ = pressed ? itemAtIndexPath(*pressed) : nullptr;
    isDeleteActive_ = true;
}

std::optional<ui::IndexPath> VLThumbnailCollectionViewController::markedIndexPath() const {
    // The stored path tells only that something is marked; the position is looked up afresh from
    // the item. The pointer is weak, so an item that has been released gives no path, just like
    // one that has left the results.
    auto item = deleteItem_.lock();
    const auto& frc = fetchedResultsController();
    if (!deleteIndexPath_ || !item || !frc) return std::nullopt;
    auto path = frc->indexPathForObject(*item);
    if (!path) return std::nullopt;
    return ui::IndexPath{path->section, path->row};
}

void VLThumbnailCollectionViewController::deactivateDeletionMode(ui::GestureRecognizer& recognizer) {
    // A tap is reported once, as Ended. Outside the mode there is nothing to finish.
    if (recognizer.state() != ui::GestureRecognizerState::Ended || !isDeleteActive_) return;
    if (tap_) tap_->setEnabled(false);
    auto grid = collectionView();
    // The item that was marked, not whatever a change has put in its place since.
    auto marked = markedIndexPath();
    auto cell = cellAt(marked);
    if (cell) cell->setDeleteOverlayEnabled(false);
    // Removal needs the marked tile to have a cell right now, since the hit test runs against that
    // cell's button.
    if (grid && cell && marked) {
        const auto tapped = grid->indexPathForItemAtPoint(recognizer.locationInView(grid));
        auto button = cell->deleteButton();
        // The tap must hit the marked tile and lie inside its delete button, measured in the
        // button's own coordinates. A tap elsewhere on the tile just takes the overlay away.
        if (tapped == marked && button && button->bounds().contains(recognizer.locationInView(button)))
            removeFromWatchlist(*marked);
    }
    // Reached on each outcome, removal or not, so the mode lasts for a single tap.
    deleteIndexPath_.reset();
    deleteItem_.reset();
    isDeleteActive_ = false;
}

void VLThumbnailCollectionViewController::cancelDeleteMode() {
    if (auto grid = collectionView()) {
        // Clears every visible tile and not just the marked one, whose position may no longer be
        // known after a store change.
        for (const auto& cell : grid->visibleCells()) {
            if (auto tile = std::dynamic_pointer_cast<VLThumbnailCell>(cell))
                tile->setDeleteOverlayEnabled(false);
        }
    }
    if (tap_) tap_->setEnabled(false);
    deleteIndexPath_.reset();
    deleteItem_.reset();
    isDeleteActive_ = false;
}

// ---- Removal from the watch list ----

void VLThumbnailCollectionViewController::removeFromWatchlist(const ui::IndexPath& indexPath) {
    // The request, the store step that takes the entry off the watch-list channel, then the cache
    // update; an alert over this screen when it fails.
    VLWatchlistRemoval::removeItem(itemAtIndexPath(indexPath), weak_from_this());
}

// ---- Rotation ----

void VLThumbnailCollectionViewController::willRotateToInterfaceOrientation(
    fnd::InterfaceOrientation orientation, double duration) {
    VLCollectionViewController::willRotateToInterfaceOrientation(orientation, duration);
    // If no tile qualifies below, the empty path makes didRotateFromInterfaceOrientation leave the
    // offset alone.
    topVisibleIndexPath_.reset();
    if (auto grid = collectionView()) {
        auto paths = grid->indexPathsForVisibleItems();
        // The visible paths come in no promised order; sorted, the first match is the earliest
        // item.
        std::sort(paths.begin(), paths.end());
        const double top = grid->contentInset().top;
        auto container = grid->superview();
        for (const auto& path : paths) {
            auto cell = grid->cellForItemAtIndexPath(path);
            if (!cell) continue;
            const gfx::Rect frame = grid->convertRectToView(cell->frame(), container);
            // A tile counts when its middle is at or below the top inset. With an inset of 64, a
            // 200-point tile starting at -50 has its middle at 50 and is passed over; one starting
            // at -30 has it at 70 and is taken.
            if (frame.midY() >= top) {
                topVisibleIndexPath_ = path;
                break;
            }
        }
    }
    // Recorded here so that viewWillAppear doesn't treat this rotation as a missed one.
    lastOrientation_ = orientation;
}

void VLThumbnailCollectionViewController::didRotateFromInterfaceOrientation(
    fnd::InterfaceOrientation fromOrientation) {
    VLCollectionViewController::didRotateFromInterfaceOrientation(fromOrientation);
    if (topVisibleIndexPath_) scrollItemToTop(*topVisibleIndexPath_);
}

void VLThumbnailCollectionViewController::scrollItemToTop(const ui::IndexPath& indexPath) {
    auto grid = collectionView();
    if (!grid) return;
    auto item = grid->layoutAttributesForItemAtIndexPath(indexPath);
    // The section's first item shows where its first line ends, which decides below whether the
    // top inset is taken off too.
    auto first = grid->layoutAttributesForItemAtIndexPath({indexPath.section, 0});
    auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid->collectionViewLayout());
    if (!item || !first || !flow) {
        grid->scrollToItemAtIndexPath(indexPath, ui::CollectionViewScrollPosition::Top, false);
        return;
    }
    // The collection view scrolls an item to the top edge, where the layout pins its section's header
    // over it: the item goes right below the header instead. On its section's first line the section
    // shows from its start, so a grid at its top stays there.
    auto header = grid->layoutAttributesForSupplementaryElementOfKind(ui::kCollectionElementKindSectionHeader,
                                                                      {indexPath.section, 0});
    // With a 22-point header at 0 and a 15-point inset, a first-line tile starts at 37: 37 - 22 -
    // 15 gives 0, the section's start. A tile on the next line, say at 247, gives 225, so the
    // pinned header covers 225 to 247 and the tile follows directly.
    double y = item->frame().minY() - (header ? header->frame().height() : 0);
    if (item->frame().minY() < first->frame().maxY()) y -= flow->sectionInset().top;
    // Tiles near the end can't reach the top, so the offset stops at the grid's limit. std::clamp
    // requires each minimum not to exceed its maximum.
    const gfx::Point min = grid->minimumContentOffset(), max = grid->maximumContentOffset();
    const gfx::Point offset{std::clamp(grid->contentOffset().x, min.x, max.x),
                            std::clamp(y - grid->contentInset().top, min.y, max.y)};
    grid->setContentOffset(offset, false);
}
