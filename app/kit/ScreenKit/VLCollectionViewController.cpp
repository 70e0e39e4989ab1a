/*
 * Presents the browsing base's fetch as a grid, acting as data source and delegate of the
 * collection view and as delegate of the fetch. Store changes go to adapter_ between
 * controllerWillChangeContent and controllerDidChangeContent, and reach the grid together at the
 * end of the batch. didShowContent then settles the paging footer and the empty-list label. Where
 * the fetch is run again by hand, the grid is reloaded in full instead.
 */
#include "ScreenKit/VLCollectionViewController.h"

#include <algorithm>
#include <cmath>

#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "Theme/Theme.h"
#include "Views/VLCustomBlurImageView.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"

VLCollectionViewController::~VLCollectionViewController() {
    if (const auto& frc = fetchedResultsController()) frc->setDelegate({});
}

void VLCollectionViewController::initWithNibName(std::optional<std::string> nibName,
                                                 const std::shared_ptr<fnd::Bundle>& bundle) {
    VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
    setCanShowCastBar(true);
}

void VLCollectionViewController::viewDidLoad() {
    VLBrowsingViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    // Comes after the base's viewDidLoad, which builds the fetch; from here on its changes arrive
    // as batches.
    if (const auto& frc = fetchedResultsController()) frc->setDelegate(self);
    if (auto grid = collectionView()) {
        grid->setBackgroundColor(gfx::Color::clear());
        grid->setDataSource(self);
        grid->setDelegate(self);
    }
    // Only a screen placed directly in a navigation controller gets the button; one embedded in
    // another container does not.
    if (std::dynamic_pointer_cast<ui::NavigationController>(parentViewController())) showSearchButton();
}

void VLCollectionViewController::viewWillAppear(bool animated) {
    VLBrowsingViewController::viewWillAppear(animated);
    // Makes the next loadSuccess fetch again and reload the whole grid, so a grid that appeared
    // empty does not depend on change batches for its first rows.
    if (fetchedObjectCount() == 0) shouldReloadCollectionView_ = true;
}

void VLCollectionViewController::viewDidAppear(bool animated) {
    VLBrowsingViewController::viewDidAppear(animated);
    if (auto grid = collectionView()) {
        // Clears, without animation, the selection left from opening an item when the user comes
        // back.
        for (const auto& path : grid->indexPathsForSelectedItems())
            grid->deselectItemAtIndexPath(path, false);
    }
    // This runs on each return to the screen; the isInstalled check prevents a second logo.
    auto delegate = overscrollDelegate();
    if (delegate && delegate->shouldShowLogoOverscroll() && !overscrollLogo_.isInstalled())
        setUpOverscrollLogo();
}

void VLCollectionViewController::setUpOverscrollLogo() {
    auto grid = collectionView();
    if (!grid) return;
    // A grid whose rows do not fill the screen would otherwise not bounce, and the logo could not
    // be pulled into view.
    grid->setAlwaysBounceVertical(true);
    // The logo lives in the room a pull opens above the first row. The design gives a grid without a
    // top inset one of 64 points, which clears a translucent bar over the grid; here the screen's view
    // starts under the bar (as the table form's does), and the offset, kept within its range, rested
    // 64 points down: an empty band above the first row.
    const double inset = grid->contentInset().top;
    overscrollLogo_.installBelow(grid, view(), inset);
}

void VLCollectionViewController::setupFetchedResultsController() {
    VLBrowsingViewController::setupFetchedResultsController();
    // No delegate is attached yet, so the first fetch reports nothing. Ending a batch by hand
    // settles the footer and the empty-list label for the rows already stored.
    if (const auto& frc = fetchedResultsController()) controllerDidChangeContent(*frc);
}

bool VLCollectionViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    const bool usable = VLBrowsingViewController::loadSuccess(result);
    if (shouldReloadCollectionView_) {
        // Taken down before the reload, so it works once per empty appearance and later loads rely
        // on the change batches.
        shouldReloadCollectionView_ = false;
        // Logged; the grid shows what the fetch holds.
        if (const auto& frc = fetchedResultsController()) (void)VLFetchedListAdapter::refetch(*frc);
        if (auto grid = collectionView()) grid->reloadData();
    }
    // Decided again because the base judged the label before the refetch above, and not at all for
    // a reply that is not a channel.
    if (fetchedObjectCount() > 0)
        hideNoDataMessage();
    else
        showNoDataMessage();
    return usable;
}

void VLCollectionViewController::refreshDataInView() {
    const auto& frc = fetchedResultsController();
    if (!frc) return;
    // Detached during the refetch so that no change batch updates the grid as well; reloadData
    // already covers everything. The delegate has to be put back last, or later store changes
    // would not reach the grid.
    frc->setDelegate({});
    (void)VLFetchedListAdapter::refetch(*frc);  // logged; the grid shows what the fetch holds
    if (auto grid = collectionView()) grid->reloadData();
    frc->setDelegate(fnd::sharedSelf(this));
}

std::shared_ptr<ui::ScrollView> VLCollectionViewController::castAdjustScrollView() {
    return collectionView();
}

// ---- Data source and delegate ----

std::size_t VLCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return VLFetchedListAdapter::numberOfSections(fetchedResultsController().get());
}

std::size_t VLCollectionViewController::numberOfItemsInSection(ui::CollectionView&, std::size_t section) {
    return VLFetchedListAdapter::numberOfObjects(fetchedResultsController().get(), section);
}

std::shared_ptr<ui::CollectionViewCell> VLCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath&) {
    // Supplies no cell, so a subclass that shows items has to override this.
    return nullptr;
}

std::shared_ptr<VLItem> VLCollectionViewController::itemAtIndexPath(const ui::IndexPath& indexPath) const {
    // The result is null without a fetch, for a path outside the results and for an object that is
    // not a VLItem; didSelectItemAtIndexPath then does nothing.
    const auto& frc = fetchedResultsController();
    if (!frc) return nullptr;
    // A path outside the results is logged by the controller.
    return std::dynamic_pointer_cast<VLItem>(
        frc->objectAtIndexPath({indexPath.section, indexPath.row}).valueOr(nullptr));
}

void VLCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView&,
                                                          const ui::IndexPath& indexPath) {
    if (auto item = itemAtIndexPath(indexPath)) navigateToCatalogItem(item, navigationSource(), nullptr);
}

void VLCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const gfx::Point offset = scrollView.contentOffset();
    const gfx::EdgeInsets insets = scrollView.contentInset();
    // Handled before the logo check, whose early return would otherwise freeze the image on
    // screens without a logo.
    if (heroImageBlurView_) {
        heroImageBlurView_->updateForOffset(offset, insets);
        gfx::Rect frame = heroImageBlurView_->frame();
        // Half the scrolling distance: when the offset grows by 100 points, the frame's y grows by
        // 50.
        frame.origin.y = (offset.y + kOverscrollTop) * 0.5;
        heroImageBlurView_->setFrame(frame);
    }
    auto delegate = overscrollDelegate();
    if (!delegate || !delegate->shouldShowLogoOverscroll()) return;
    overscrollLogo_.follow(scrollView);
}

// ---- The change batch ----

void VLCollectionViewController::controllerWillChangeContent(store::FetchedResultsController&) {
    // Hidden for the length of the batch; didShowContent brings the footer back if the status is
    // still Paging.
    hidePagingView();
    adapter_.willChangeContent();
}

void VLCollectionViewController::controllerDidChangeSection(store::FetchedResultsController&,
                                                            const store::SectionInfo&,
                                                            std::size_t sectionIndex,
                                                            store::ChangeType type) {
    // The adapter gets no grid here or for object changes, so the grid stays untouched until the
    // batch is complete.
    adapter_.didChangeSection(sectionIndex, type);
}

void VLCollectionViewController::controllerDidChangeObject(store::FetchedResultsController&,
                                                           const std::shared_ptr<store::Object>&,
                                                           std::optional<store::IndexPath> indexPath,
                                                           store::ChangeType type,
                                                           std::optional<store::IndexPath> newIndexPath) {
    adapter_.didChangeObject(indexPath, type, newIndexPath);
}

bool VLCollectionViewController::shouldReloadCollectionViewToPreventKnownIssue() {
    auto grid = collectionView();
    // Without a grid there is nothing to reload, and the answer is false.
    return grid && adapter_.lastChangeNeedsGridReload(*grid);
}

void VLCollectionViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    // Applied first, so the footer and label are settled after the grid has taken in the batch.
    adapter_.applyTo(collectionView().get());
    didShowContent();
}

void VLCollectionViewController::didShowContent() {
    if (loadingStatus() == MTLoadingStatus::Paging) showPagingView();
    // An empty result may be filled moments later, so showing the label waits for a second count,
    // while hiding it happens at once.
    if (fetchedObjectCount() == 0)
        scheduleNoDataCheck();
    else
        hideNoDataMessage();
}

void VLCollectionViewController::scheduleNoDataCheck() {
    // Rows that came in the meantime win: the label never shows over a grid that has items.
    fnd::dispatchMainAfter(
        kNoDataDelay, fnd::weakBind(weak_from_this(), [](const std::shared_ptr<ui::ViewController>& self) {
            // The cast holds because the weak pointer was taken from this very object; if the
            // screen is gone by then, the check is dropped.
            auto screen = std::static_pointer_cast<VLCollectionViewController>(self);
            // showNoDataMessage still builds no label before the first load has ended, so a check
            // that fires during a slow load shows nothing.
            if (screen->fetchedObjectCount() == 0) screen->showNoDataMessage();
        }));
}
