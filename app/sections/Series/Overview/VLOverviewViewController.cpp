/*
 * Fills the series overview grid from one VLOverviewDataSource, which is recomputed from the first
 * episode and then answers how many rows each section has and what kind each one is. Loading the
 * view registers the cells and fetches the list; a first episode reveals the grid and sets the
 * rows, and later list changes take the same path. Cells and sizes are produced by parallel
 * methods that must take the same branches, since a row is measured on a separate sizing cell. The
 * description is the exception: its height comes from the cell on screen, which also holds the
 * expanded state.
 */
#include "Series/Overview/VLOverviewViewController.h"

#include "API/VLAnalytics.h"
#include "API/VLDiscriminator.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "Series/Overview/VLOverviewCells.h"
#include "Series/VLSeriesCollectionViewLayout.h"
#include "Series/VLSeriesExpandingCell.h"
#include "Series/VLSeriesLayout.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+NibLoading.h"
#include "Views/VLCustomBlurImageView.h"
#include "Views/VLLoadingView.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

// The process-wide sizing cells, made on first use.
template <class T>
std::shared_ptr<T>& sharedSizingCell(int slot) {
    // A static inside a template exists once for each T, so each cell type gets its own pair and
    // slot must be 0 or 1. The pair starts out null.
    static std::shared_ptr<T> cells[2];
    auto& cell = cells[slot];
    // A load that yields null is not remembered as a result: the slot stays empty, the next call
    // tries again, and callers must check the reference they get.
    if (!cell) cell = NibLoading::loadInstanceFromNib<T>(T::kNibName);
    return cell;
}

std::shared_ptr<VLSeriesExpandingCell>& titleSizingCell() {
    static std::shared_ptr<VLSeriesExpandingCell> cell;
    if (!cell) cell = VLSeriesExpandingCell::loadFromNib();
    return cell;
}

}  // namespace

// Loading kNibName runs this factory instead of reading a layout from elsewhere: it builds the
// root for the given owner around a flow layout of type VLSeriesCollectionViewLayout. It has to be
// registered before a controller with this nib name loads its view.
void VLOverviewViewController::registerNibs() {
    VLOverviewCells::registerNibs();
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        return makeCollectionRoot(owner,
                                  ui::CollectionViewFlowLayout::create<VLSeriesCollectionViewLayout>());
    });
}

void VLOverviewViewController::initWithNibName(std::optional<std::string> nibName,
                                               const std::shared_ptr<fnd::Bundle>& bundle) {
    VLSeriesSeasonViewController::initWithNibName(std::move(nibName), bundle);
    // Cells are themed, and metadata rows filled at all, only while theme() is set, so the active
    // profile's theme is put in place here, ahead of viewDidLoad.
    setTheme(VLRootViewController::themeForActiveProfile());
}

void VLOverviewViewController::viewDidLoad() {
    VLSeriesSeasonViewController::viewDidLoad();
    setNoDataText("");
    if (auto loading = std::dynamic_pointer_cast<VLLoadingView>(loadingView())) {
        loading->setBackgroundColor(gfx::Color::clear());
        if (auto constraint = loading->yAlignmentConstraint()) constraint->setConstant(-100);
    }
    setNoDataVerticalOffset(100);
    view()->setBackgroundColor(gfx::Color::clear());
    auto grid = collectionView();
    // The grid stays hidden until setupCastAndCrewForItem has an episode to show, so no empty rows
    // appear while the list is still loading.
    if (grid) grid->setHidden(true);
    setupCollectionView();
    if (auto layout = seriesLayout()) layout->setStickyTopSectionBackground(true);
    // The outcome of the fetch is dropped on purpose of the next line: what counts is whether a
    // first episode is there now. If not, controllerDidChangeContent fills the rows once the list
    // changes.
    if (const auto& frc = fetchedResultsController()) (void)VLFetchedListAdapter::refetch(*frc);
    if (auto first = firstEpisode()) setupCastAndCrewForItem(*first);
}

// Each nib name doubles as the reuse identifier, and cellForItemAtIndexPath dequeues by the same
// constants, so a new kind of row needs its nib registered here first. The blur background is a
// supplementary view and has its own kind and identifier.
void VLOverviewViewController::setupCollectionView() {
    auto grid = collectionView();
    if (!grid) return;
    grid->registerNib(VLSeriesExpandingCell::kNibName, VLSeriesExpandingCell::kNibName);
    grid->registerNib(SimpleExpandingCollectionViewCell::kNibName,
                      SimpleExpandingCollectionViewCell::kNibName);
    grid->registerNib(VLSeriesOverviewEpisodeThumbnail::kNibName, VLSeriesOverviewEpisodeThumbnail::kNibName);
    grid->registerNib(VLSeriesOverviewRatingCell::kNibName, VLSeriesOverviewRatingCell::kNibName);
    grid->registerNib(VLOverviewMetaDataCollectionViewCell::kNibName,
                      VLOverviewMetaDataCollectionViewCell::kNibName);
    grid->registerNibForSupplementaryViewOfKind(VLCustomBlurImageView::kNibName,
                                                kVLCollectionElementKindBlurBackground, kBlurViewIdentifier);
}

void VLOverviewViewController::viewWillAppear(bool animated) {
    VLSeriesSeasonViewController::viewWillAppear(animated);
    setupDescriptionSizingCell();
    leaveRoomForCastBar();
    auto grid = collectionView();
    if (!grid) return;
    // Selects the first selected item again without animation or scrolling, so the grid keeps its
    // position when the view comes back.
    auto selected = grid->indexPathsForSelectedItems();
    if (!selected.empty())
        grid->selectItemAtIndexPath(selected.front(), false, ui::CollectionViewScrollPosition::None);
}

void VLOverviewViewController::leaveRoomForCastBar() {
    // The season page's room (the bar's height while casting) on a tablet too: the bar covers its
    // last lines there as well.
    VLSeriesSeasonViewController::leaveRoomForCastBar();
    auto grid = collectionView();
    // A tablet keeps the inset the base class has just set; the rest applies to phones alone.
    if (!grid || SeriesLayout::isPad()) return;
    const auto& manager = VLAppEnvironment::current().castManager();
    const bool casting = manager && manager->isCasting();
    auto inset = grid->contentInset();
    // The inset is computed from scratch instead of added to, so repeated calls do not pile up.
    // With the bottom constraint at 0 it is 20 points without casting and 20 plus the bar's height
    // with it. The other three edges keep their values.
    inset.bottom = 20 - bottomConstraintConstant() + (casting ? VLCastBar::kHeight : 0);
    grid->setContentInset(inset);
}

void VLOverviewViewController::viewDidAppear(bool animated) {
    VLSeriesSeasonViewController::viewDidAppear(animated);
    if (auto grid = collectionView()) {
        // The reload builds the cells anew, and the invalidation then has the rows measured again.
        // The description row needs this second step, as it can only be measured once its cell
        // exists.
        grid->reloadData();
        grid->collectionViewLayout()->invalidateLayout();
    }
}

void VLOverviewViewController::viewDidLayoutSubviews() {
    VLSeriesSeasonViewController::viewDidLayoutSubviews();
    setupDescriptionSizingCell();
    if (!descriptionSizingCell_) return;
    // Whether the title row shows an arrow: three lines against all lines at the view's full width.
    auto body = descriptionSizingCell_->bodyLabel();
    const double width = view()->frame().width();
    // Layout passes come often, so the label is touched only when its width, text or line count
    // differs. The text comparison also picks up a description that arrived or changed after the
    // sizing cell was made.
    if (body->preferredMaxLayoutWidth() == width && body->text() == seriesDescription().value_or("") &&
        body->numberOfLines() == 0)
        return;
    body->setPreferredMaxLayoutWidth(width);
    body->setText(seriesDescription().value_or(""));
    body->setNumberOfLines(0);
}

// Makes the sizing cell once and returns at once afterwards, so it can be called from both
// viewWillAppear and viewDidLayoutSubviews. If the nib gives no cell, the member stays null, the
// title row counts as not expandable and the next call tries again. The width set here is the
// view's less 30 points; viewDidLayoutSubviews then replaces it with the full width.
void VLOverviewViewController::setupDescriptionSizingCell() {
    if (descriptionSizingCell_) return;
    descriptionSizingCell_ = NibLoading::loadInstanceFromNib<SimpleExpandingCollectionViewCell>(
        SimpleExpandingCollectionViewCell::kNibName);
    if (!descriptionSizingCell_) return;
    if (theme()) descriptionSizingCell_->apply(*theme());
    descriptionSizingCell_->configureWithTitle(fnd::uppercase(localized("Series Overview")),
                                               seriesDescription(), view()->frame().width() - 30);
}

// ---- Rows ----

void VLOverviewViewController::setupCastAndCrewForItem(const VLItem& item) {
    // An episode is at hand, so the grid hidden by viewDidLoad can be shown. This method is the
    // one place that reveals it.
    if (auto grid = collectionView()) grid->setHidden(false);
    // Every value comes from this episode alone: one without a rating or keywords shows none, never
    // the value of an episode that was first before.
    overview_.showEpisode(item, ProfileManager::activeProfile() == ProfileType::Kids);
    // Row counts and kinds may both have changed with the new episode, so the whole grid is
    // reloaded rather than single rows.
    if (auto grid = collectionView()) grid->reloadData();
}

// Without a first episode the rows are not recomputed, but the grid is still reloaded and
// didShowContent still runs, so the page learns of a change that leaves the list empty too.
void VLOverviewViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    if (auto first = firstEpisode()) setupCastAndCrewForItem(*first);
    if (auto grid = collectionView()) grid->reloadData();
    didShowContent();
}

std::size_t VLOverviewViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return overview_.numberOfSections();
}

std::size_t VLOverviewViewController::numberOfItemsInSection(ui::CollectionView&, std::size_t section) {
    return overview_.numberOfItems(section);
}

// Fills a metadata cell for the screen and for measuring alike, so both wrap the value at the same
// width and the measured height fits. An empty title is passed on as it is, without a lookup in
// the localized strings. Without a theme the cell is left unfilled.
void VLOverviewViewController::configureMetaDataCell(VLOverviewMetaDataCollectionViewCell& cell,
                                                     const ui::IndexPath& indexPath) {
    const auto [title, value] = overview_.metadataRow(overview_.kindAt(indexPath));
    auto grid = collectionView();
    const double width = grid ? grid->bounds().width() - 30 : 0;
    if (theme())
        cell.bindWithTitle(title.empty() ? "" : fnd::uppercase(localized(title)), width, value, *theme(), 14,
                           14);
}

std::shared_ptr<ui::CollectionViewCell> VLOverviewViewController::cellForItemAtIndexPath(
    ui::CollectionView& grid, const ui::IndexPath& indexPath) {
    // Rows without a value are left out, so an item's index does not tell what it shows. The kind
    // has to come from the data source, and sizeForItemAtIndexPath asks it in the same way.
    const int kind = overview_.kindAt(indexPath);
    const double frameWidth = grid.frame().width() - 30;
    if (indexPath.section == 0 && kind == 0) {
        auto cell =
            grid.dequeueReusableCell<VLSeriesExpandingCell>(VLSeriesExpandingCell::kNibName, indexPath);
        if (!cell) return nullptr;
        // The title offers expanding only if the description sizing cell reports that it has more
        // text to show. Without that cell the answer is false.
        configureTitleRow(*cell, false, descriptionSizingCell_ && descriptionSizingCell_->isExpandable(),
                          view()->frame().width() - 30);
        return cell;
    }
    if (indexPath.section == 0) {
        // The expanded state lives in the cell, not in the controller. It is read from the current
        // description cell before dequeuing, because the dequeued cell may be another one, and is
        // then carried over; otherwise a reload could collapse an open description.
        auto current = descriptionCell();
        const bool expanded = current && current->isExpanded();
        auto cell = grid.dequeueReusableCell<SimpleExpandingCollectionViewCell>(
            SimpleExpandingCollectionViewCell::kNibName, indexPath);
        if (!cell) return nullptr;
        cell->setIsExpanded(expanded);
        if (theme()) cell->apply(*theme());
        if (seriesDescription())
            cell->configureWithTitle(fnd::uppercase(localized("Series Overview")), seriesDescription(),
                                     view()->frame().width() - 30);
        // Remembered weakly, since the grid owns its cells. From here on sizeForItemAtIndexPath
        // and toggleDescriptionExpanded work on this cell, and descriptionCell() gives null once
        // it is gone.
        descriptionCell_ = cell;
        if (descriptionRowAwaitsCell_) {
            // The row was laid out 1 point high before any description cell existed: content that
            // arrived after the tab appeared gets no reload of viewDidAppear, so measure it again now.
            descriptionRowAwaitsCell_ = false;
            std::weak_ptr<VLOverviewViewController> weak = fnd::sharedSelf(this);
            // Handed to the main loop instead of run on the spot, because the grid is still in the
            // middle of asking for this cell. The weak reference lets the controller go away
            // before the block runs. The flag is cleared beforehand, so one placeholder size leads
            // to one new measurement.
            fnd::dispatchMain([weak] {
                auto self = weak.lock();
                auto g = self ? self->collectionView() : nullptr;
                if (g) g->collectionViewLayout()->invalidateLayout();
            });
        }
        return cell;
    }
    if (indexPath.section != 1) return nullptr;
    if (kind == static_cast<int>(VLOverviewDetailRow::Episode)) {
        auto cell = grid.dequeueReusableCell<VLSeriesOverviewEpisodeThumbnail>(
            VLSeriesOverviewEpisodeThumbnail::kNibName, indexPath);
        if (cell)
            VLOverviewDataSource::configureEpisodeCell(*cell, firstEpisode(), frameWidth, theme().get());
        return cell;
    }
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    // Only the Solara tenant gets the dedicated rating cell. For other tenants, or without a
    // discriminator, Rating falls through to the plain metadata cell below. The test in
    // sizeForItemAtIndexPath must stay the same, or the row would be measured on a different type
    // of cell than the one shown.
    if (kind == static_cast<int>(VLOverviewDetailRow::Rating) && discriminator &&
        discriminator->currentTenant() == VLRegionTenant::Solara) {
        auto cell = grid.dequeueReusableCell<VLSeriesOverviewRatingCell>(VLSeriesOverviewRatingCell::kNibName,
                                                                         indexPath);
        if (cell && theme())
            cell->configureWithRatingValue(overview_.details().rating, *theme(), 14,
                                           fnd::uppercase(localized("Rating")));
        return cell;
    }
    auto cell = grid.dequeueReusableCell<VLOverviewMetaDataCollectionViewCell>(
        VLOverviewMetaDataCollectionViewCell::kNibName, indexPath);
    if (cell) configureMetaDataCell(*cell, indexPath);
    return cell;
}

// Shared by the cell on screen and the sizing cell, so theme, margin, title and width agree in
// both and only the rating differs.
void VLOverviewViewController::configureTitleRow(VLSeriesExpandingCell& cell, bool measuring, bool expandable,
                                                 double width) const {
    if (theme()) cell.apply(*theme());
    cell.setHorizontalMargin(0);
    if (measuring)
        cell.configureWithTitleText(seriesTitle(), seriesTitle(), std::nullopt, expandable, width);
    else
        configureTitleCell(cell, overview_.details().rating, false, seriesTitle(), expandable, width);
}

// Rows span the grid less its 15-point margins.
gfx::Size VLOverviewViewController::rowSize(ui::CollectionViewCell& cell) {
    const double height = VLOverviewDataSource::fittingSize(cell).height;
    auto grid = collectionView();
    return {grid ? grid->frame().width() - 30 : 0, height};
}

std::optional<gfx::Size> VLOverviewViewController::sizeForItemAtIndexPath(ui::CollectionView& grid,
                                                                          ui::CollectionViewLayout&,
                                                                          const ui::IndexPath& indexPath) {
    const int kind = overview_.kindAt(indexPath);
    const double width = grid.frame().width() - 30;
    if (indexPath.section == 0 && kind == 0) {
        // The measuring cell is shared by every controller of this kind and keeps what the last
        // one put in, so it is configured in full before each measurement.
        auto& cell = titleSizingCell();
        if (!cell) return gfx::Size{};
        configureTitleRow(*cell, true, descriptionSizingCell_ && descriptionSizingCell_->isExpandable(),
                          view()->frame().width() - 30);
        return rowSize(*cell);
    }
    if (indexPath.section == 0) {
        // Measured on the cell on screen and not on descriptionSizingCell_, because only the
        // former knows whether the description is open and carries the container height set by
        // toggleDescriptionExpanded.
        auto cell = descriptionCell();
        const bool described = seriesDescription() && !seriesDescription()->empty();
        if (described && cell) return rowSize(*cell);
        // First pass with a description but no cell: the row gets a height of 1 and the flag is
        // set. cellForItemAtIndexPath then makes the cell, clears the flag and invalidates the
        // layout, and the next pass finds the cell and returns its real height. A missing or empty
        // description also gets 1 point but sets no flag, as there is nothing to measure later.
        if (described) descriptionRowAwaitsCell_ = true;
        return gfx::Size{fnd::Device::current().mainScreenBounds().width, 1.0};
    }
    if (indexPath.section != 1) return gfx::Size{};
    if (kind == static_cast<int>(VLOverviewDetailRow::Episode)) {
        auto& cell = sharedSizingCell<VLSeriesOverviewEpisodeThumbnail>(0);
        if (!cell) return gfx::Size{};
        VLOverviewDataSource::configureEpisodeCell(*cell, firstEpisode(), width, theme().get());
        return rowSize(*cell);
    }
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    if (kind == static_cast<int>(VLOverviewDetailRow::Rating) && discriminator &&
        discriminator->currentTenant() == VLRegionTenant::Solara) {
        auto& cell = sharedSizingCell<VLSeriesOverviewRatingCell>(0);
        if (!cell || !theme()) return gfx::Size{};
        cell->configureWithRatingValue(overview_.details().rating, *theme(), 14,
                                       fnd::uppercase(localized("Rating")));
        return rowSize(*cell);
    }
    // Rating is measured on slot 0 and the other metadata rows share slot 1. The cell is filled
    // again for each row, so sharing does not mix up their heights.
    auto& cell = sharedSizingCell<VLOverviewMetaDataCollectionViewCell>(
        kind == static_cast<int>(VLOverviewDetailRow::Rating) ? 0 : 1);
    if (!cell) return gfx::Size{};
    configureMetaDataCell(*cell, indexPath);
    return rowSize(*cell);
}

std::optional<gfx::EdgeInsets> VLOverviewViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                ui::CollectionViewLayout&,
                                                                                std::size_t section) {
    if (section == 0) return gfx::EdgeInsets{};
    // On a phone 20 points separate the details from the description above; on a tablet there is
    // no gap. Sections after the second take the layout's own inset, or none if there is no series
    // layout.
    if (section == 1) return gfx::EdgeInsets{SeriesLayout::isPad() ? 0.0 : 20.0, 0, 0, 0};
    auto layout = seriesLayout();
    return layout ? layout->sectionInset() : gfx::EdgeInsets{};
}

std::optional<double> VLOverviewViewController::minimumInteritemSpacingForSectionAtIndex(
    ui::CollectionView&, ui::CollectionViewLayout&, std::size_t section) {
    if (section == 0) return 0.0;
    auto layout = seriesLayout();
    return layout ? layout->minimumInteritemSpacing() : 0.0;
}

std::optional<double> VLOverviewViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&,
                                                                                    std::size_t section) {
    return section == 0 ? 10.0 : 20.0;
}

void VLOverviewViewController::playFirstEpisode() {
    auto first = firstEpisode();
    if (!first) return;
    playCatalogItem(first, nullptr, nullptr);
}

void VLOverviewViewController::didSelectItemAtIndexPath(ui::CollectionView& grid,
                                                        const ui::IndexPath& indexPath) {
    // Every row of the details starts playback, the metadata rows included, not just the episode.
    // The parent's title is set to the season before playing.
    if (indexPath.section == 1) {
        if (auto parent = parentViewController()) parent->navigationItem()->setTitle(seasonTitle());
        playFirstEpisode();
        return;
    }
    if (indexPath.section != 0) return;
    // Section 0 is checked without the item, so a tap on the description toggles it as well as a
    // tap on the title. The title cell decides whether there is anything to expand; if it is not
    // on screen the grid has no cell to give and the tap does nothing.
    auto title = std::dynamic_pointer_cast<VLSeriesExpandingCell>(grid.cellForItemAtIndexPath({0, 0}));
    if (!title || !title->isExpandable()) return;
    title->setIsExpanded(!title->isExpanded());
    toggleDescriptionExpanded();
}

void VLOverviewViewController::toggleDescriptionExpanded() {
    auto cell = descriptionCell();
    auto grid = collectionView();
    if (!cell || !grid) return;
    // Sent before the state flips, so the name tells what the tap is about to do: an open cell
    // reports _DescriptionContract, a closed one _DescriptionExpand.
    VLAnalyticsTrackEvent("Series",
                          navigationSource().value_or("") +
                              (cell->isExpanded() ? "_DescriptionContract" : "_DescriptionExpand"),
                          std::nullopt, std::nullopt);
    cell->setIsExpanded(!cell->isExpanded());
    // The label takes the target line limit just long enough to be measured, with 0 meaning no
    // limit. It then goes back to 0, so that during the animation the full text is uncovered or
    // covered by the container's changing height instead of being cut off at once. Collapsing, for
    // instance, measures kCollapsedLines lines, sets that height and keeps all the text until the
    // end.
    const int lines = cell->isExpanded() ? 0 : SimpleExpandingCollectionViewCell::kCollapsedLines;
    cell->bodyLabel()->setNumberOfLines(lines);
    const double height = cell->bodyFittingHeight();
    cell->bodyLabel()->setNumberOfLines(0);
    // Must be set before the batch update: invalidating the layout there makes
    // sizeForItemAtIndexPath measure this same cell, and the constraint gives it the new height.
    cell->bodyLabelContainerHeightConstraint()->setConstant(height);
    cell->layoutIfNeeded();
    std::weak_ptr<VLOverviewViewController> weak = fnd::sharedSelf(this);
    // No rows are inserted or removed; the batch serves to animate the change of height. Laying
    // out inside the block makes the new positions part of that animation.
    grid->performBatchUpdates(
        [weak] {
            auto self = weak.lock();
            auto g = self ? self->collectionView() : nullptr;
            if (!g) return;
            g->collectionViewLayout()->invalidateLayout();
            g->layoutIfNeeded();
        },
        [weak, lines](bool) {
            auto self = weak.lock();
            if (!self) return;
            // Only now does the label get its final limit, so a collapsed text is truncated after
            // the movement has ended. The cell is looked up again, as a reload may have replaced
            // it in the meantime.
            if (auto c = self->descriptionCell()) c->bodyLabel()->setNumberOfLines(lines);
        });
}
