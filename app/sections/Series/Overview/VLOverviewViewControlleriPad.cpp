/*
 * Shows the title, the first episode and the description at fixed positions: item 0 of section 0,
 * then items 0 and 1 of section 1. Unlike the compact parent, it picks cells and sizes by item
 * index and not by the data source's kinds. Fetching, filling the data source and revealing the
 * grid are inherited. columnWidth, the section insets and the item spacing together make up the
 * grid's width, so a change to one needs a matching change to the others.
 */
#include "Series/Overview/VLOverviewViewControlleriPad.h"

#include "Model/VLItem.h"
#include "Series/Overview/OverviewDescriptionCollectionViewCell.h"
#include "Series/Overview/VLOverviewCells.h"
#include "Series/Overview/VLOverviewLayout.h"
#include "Series/VLSeriesExpandingCell.h"
#include "Series/VLSeriesLayout.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+NibLoading.h"
#include "foundation/Strings.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Transitioning.h"

namespace {

template <class T>
std::shared_ptr<T>& sizingCell(const char* nib) {
    // One cell for each type T, whatever name is passed: nib matters only until the first
    // successful load. Two nibs of the same type would therefore end up sharing the first one's
    // cell.
    static std::shared_ptr<T> cell;
    if (!cell) cell = NibLoading::loadInstanceFromNib<T>(nib);
    return cell;
}

}  // namespace

void VLOverviewViewControlleriPad::registerNibs() {
    OverviewDescriptionCollectionViewCell::registerNib();
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        // The difference from the parent's factory is the layout: VLOverviewLayout instead of
        // VLSeriesCollectionViewLayout.
        return makeCollectionRoot(owner, ui::CollectionViewFlowLayout::create<VLOverviewLayout>());
    });
}

void VLOverviewViewControlleriPad::initWithNibName(std::optional<std::string> nibName,
                                                   const std::shared_ptr<fnd::Bundle>& bundle) {
    // Replaces the whole data source with one of the regular form, which also drops whatever the
    // old one held. It therefore has to happen here, before any episode has been shown.
    overviewData() = VLOverviewDataSource(VLOverviewDataSource::Form::Regular);
    VLOverviewViewController::initWithNibName(std::move(nibName), bundle);
}

void VLOverviewViewControlleriPad::viewDidLoad() {
    VLOverviewViewController::viewDidLoad();
    // The parent's viewDidLoad has already registered the title and episode cells through
    // setupCollectionView, so only the description cell used by this class is left to add.
    registerCells();
}

void VLOverviewViewControlleriPad::registerCells() {
    if (auto grid = collectionView())
        grid->registerNib(OverviewDescriptionCollectionViewCell::kNibName, kDescriptionCellIdentifier);
}

double VLOverviewViewControlleriPad::edgeInset() const {
    return SeriesLayout::isPortraitStatusBar() ? 15 : 50;
}

double VLOverviewViewControlleriPad::columnWidth() const {
    auto grid = collectionView();
    // Half the grid less the outer margin and half of the 30-point gap between the columns. In
    // landscape a grid of 1024 points gives 512 - 50 - 15 = 447, and 2 * 447 + 30 + 2 * 50 is 1024
    // again. In portrait 768 points give 384 - 15 - 15 = 354.
    return (grid ? grid->frame().width() : 0) * 0.5 - edgeInset() - 15;
}

// The title is configured as not expandable, since the description has its own cell here and opens
// by itself. Widths passed to the cells must equal those in sizeForItemAtIndexPath, or text would
// wrap differently from how it was measured. Positions other than the three known ones give null.
std::shared_ptr<ui::CollectionViewCell> VLOverviewViewControlleriPad::cellForItemAtIndexPath(
    ui::CollectionView& grid, const ui::IndexPath& indexPath) {
    const double e = edgeInset();
    if (indexPath.section == 0 && indexPath.item() == 0) {
        auto cell =
            grid.dequeueReusableCell<VLSeriesExpandingCell>(VLSeriesExpandingCell::kNibName, indexPath);
        // An empty rating text counts as no rating, as in the compact tab.
        if (cell) configureTitleRow(*cell, false, false, grid.bounds().width() - 2 * e);
        return cell;
    }
    if (indexPath.section != 1) return nullptr;
    auto first = firstEpisode();
    if (indexPath.item() == 0) {
        auto cell = grid.dequeueReusableCell<VLSeriesOverviewEpisodeThumbnail>(
            VLSeriesOverviewEpisodeThumbnail::kNibName, indexPath);
        if (cell) VLOverviewDataSource::configureEpisodeCell(*cell, first, columnWidth(), theme().get());
        return cell;
    }
    if (indexPath.item() != 1) return nullptr;
    auto cell = grid.dequeueReusableCell<OverviewDescriptionCollectionViewCell>(kDescriptionCellIdentifier,
                                                                                indexPath);
    if (!cell) return nullptr;
    // The text needs an episode to go with it. Without one the cell is only themed, and its row
    // has height 0 anyway.
    if (first) cell->configureWithAssetItem(*first, seriesDescription(), columnWidth());
    if (theme()) cell->apply(*theme());
    return cell;
}

std::optional<gfx::Size> VLOverviewViewControlleriPad::sizeForItemAtIndexPath(
    ui::CollectionView& grid, ui::CollectionViewLayout&, const ui::IndexPath& indexPath) {
    const double w = columnWidth();
    if (indexPath.section == 0 && indexPath.item() == 0) {
        auto& cell = sizingCell<VLSeriesExpandingCell>(VLSeriesExpandingCell::kNibName);
        if (!cell) return gfx::Size{};
        configureTitleRow(*cell, true, false, grid.bounds().width() - 2 * edgeInset());
        // The title takes its width from the fitting size as well, while the two column rows keep
        // the column's width and use only the fitted height.
        return VLOverviewDataSource::fittingSize(*cell);
    }
    if (indexPath.section != 1) return gfx::Size{};
    auto first = firstEpisode();
    if (indexPath.item() == 0) {
        auto& cell = sizingCell<VLSeriesOverviewEpisodeThumbnail>(VLSeriesOverviewEpisodeThumbnail::kNibName);
        if (!cell) return gfx::Size{};
        VLOverviewDataSource::configureEpisodeCell(*cell, first, w, theme().get());
        return gfx::Size{w, VLOverviewDataSource::fittingSize(*cell).height};
    }
    // Without an episode the description keeps its column but takes up no height.
    if (indexPath.item() != 1 || !first) return gfx::Size{w, 0};
    auto& cell =
        sizingCell<OverviewDescriptionCollectionViewCell>(OverviewDescriptionCollectionViewCell::kNibName);
    if (!cell) return gfx::Size{w, 0};
    // The sizing cell is reused, so text and theme are set again each time before it is expanded
    // and measured.
    cell->configureWithAssetItem(*first, seriesDescription(), w);
    if (theme()) cell->apply(*theme());
    // Always room for the whole description, whatever state the cell on screen is in.
    cell->expand(true);
    return gfx::Size{w, VLOverviewDataSource::fittingSize(*cell).height};
}

// Replaces the parent's handling completely: a tap on the title does nothing, and playing leaves
// the parent's navigation title alone.
void VLOverviewViewControlleriPad::didSelectItemAtIndexPath(ui::CollectionView& grid,
                                                            const ui::IndexPath& indexPath) {
    if (indexPath.section != 1) return;
    if (indexPath.item() == 0) {
        playFirstEpisode();
        return;
    }
    if (indexPath.item() == 1) {
        // The cell switches its own state and no new layout is asked for, because the row was
        // measured with the description expanded and already has room for all of it.
        if (auto cell = std::dynamic_pointer_cast<OverviewDescriptionCollectionViewCell>(
                grid.cellForItemAtIndexPath(indexPath)))
            cell->toggleSelected();
    }
}

std::optional<gfx::EdgeInsets> VLOverviewViewControlleriPad::insetForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&,
                                                                                    std::size_t section) {
    const double e = edgeInset();
    // The side margins are the same edgeInset that columnWidth subtracts, in both sections.
    if (section == 0) return gfx::EdgeInsets{0, e, 20, e};
    if (section == 1)
        return SeriesLayout::isPad() ? gfx::EdgeInsets{0, e, 50, e} : gfx::EdgeInsets{13, e, 0, e};
    // Applies to the second section as well on devices that are not tablets, which get 13 points
    // above it and none below, against 0 and 50 on a tablet.
    return gfx::EdgeInsets{};
}

std::optional<double> VLOverviewViewControlleriPad::minimumInteritemSpacingForSectionAtIndex(
    ui::CollectionView&, ui::CollectionViewLayout&, std::size_t section) {
    // The 30 points between the columns are twice the 15 that columnWidth takes off each one. A
    // wider gap would leave too little room for both side by side.
    return section == 1 ? 30.0 : 0.0;
}

std::optional<double> VLOverviewViewControlleriPad::minimumLineSpacingForSectionAtIndex(
    ui::CollectionView&, ui::CollectionViewLayout&, std::size_t section) {
    return section == 0 ? 10.0 : 0.0;
}

void VLOverviewViewControlleriPad::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    VLOverviewViewController::viewWillTransitionToSize(size, coordinator);
    // Margins and column width depend on the orientation and the grid's width, so sizes worked out
    // before the transition no longer hold.
    if (auto layout = seriesLayout()) layout->invalidateLayout();
    if (!coordinator) return;
    std::weak_ptr<VLOverviewViewControlleriPad> weak = fnd::sharedSelf(this);
    // New sizes alone are not enough, because the cells were configured with the old column width.
    // The reload alongside the transition builds them for the new one. The weak reference covers a
    // controller that is gone by then.
    coordinator->animateAlongsideTransition(nullptr,
                                            [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
                                                auto self = weak.lock();
                                                if (auto grid = self ? self->collectionView() : nullptr)
                                                    grid->reloadData();
                                            });
}
