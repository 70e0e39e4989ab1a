/*
 * Drives a season page with two sections: a title row and a description row, then the fetched
 * episodes. The nib factory builds the grid and hands it to the page, viewDidLoad registers the
 * cells and runs the fetch, and the collection callbacks read counts, cells and sizes from that
 * state. One description view and one off-screen title cell live as long as the page and serve
 * both measuring and theming. A tap in the first section expands or collapses the description in a
 * batch update, while a tap on an episode navigates to it.
 */
#include "Series/VLSeriesSeasonViewController.h"

#include <algorithm>

#include "API/VLAnalytics.h"
#include "API/VLDiscriminator.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaRating.h"
#include "Series/VLSeriesCollectionViewLayout.h"
#include "Series/VLSeriesDescriptionView.h"
#include "Series/VLSeriesEpisodeCell.h"
#include "Series/VLSeriesExpandingCell.h"
#include "Series/VLSeriesLayout.h"
#include "Theme/Theme.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/BlurredBackgroundView.h"
#include "Views/UIView+NibLoading.h"
#include "Views/VLCustomBlurImageView.h"
#include "Views/VLErrorLabelCell.h"
#include "Views/VLLoadingView.h"
#include "Views/VLPlayProgressBar.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "shared/VLRatingHelper.h"
#include "shared/VLRatingView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Transitioning.h"

namespace {

// Missing and empty text count alike.
bool seriesSeasonViewControllerIsEmptyText(const std::optional<std::string>& text) {
    return !text || text->empty();
}

}  // namespace

void VLSeriesSeasonViewController::registerNibs() {
    VLSeriesEpisodeCell::registerNib();
    VLSeriesExpandingCell::registerNib();
    VLSeriesDescriptionView::registerNib();
    // These two nibs are registered only when absent, so an existing registration under the same
    // name is kept.
    if (!ui::Nib::exists(VLErrorLabelCell::kNibName)) VLErrorLabelCell::registerNib();
    if (!ui::Nib::exists(VLCustomBlurImageView::kNibName)) VLCustomBlurImageView::registerNib();
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        return makeCollectionRoot(owner,
                                  ui::CollectionViewFlowLayout::create<VLSeriesCollectionViewLayout>());
    });
}

// Builds the root view and wires it to its owner. With an owner of another type, or none, the view
// is still complete but no page receives the grid or the layout.
std::shared_ptr<ui::View> VLSeriesSeasonViewController::makeCollectionRoot(
    const std::shared_ptr<fnd::Object>& owner, const std::shared_ptr<VLSeriesCollectionViewLayout>& layout) {
    auto root = ui::View::createFromNib<ui::View>();
    root->setFrame({0, 0, 320, 568});
    root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    auto grid = ui::CollectionView::create(root->bounds(), layout);
    grid->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    grid->setAccessibilityIdentifier("seasonCollection");
    root->addSubview(grid);
    // The grid and its layout are handed over together, since the sizing and scrolling code below
    // reads both from the page.
    if (auto page = std::dynamic_pointer_cast<VLSeriesSeasonViewController>(owner)) {
        page->setCollectionView(grid);
        page->setSeriesLayout(layout);
    }
    root->awakeFromNib();
    return root;
}

// ---- Lifecycle ----

void VLSeriesSeasonViewController::viewDidLoad() {
    VLCollectionViewController::viewDidLoad();
    // The observer gets the page weakly, so the notification center does not keep a closed page
    // alive.
    std::weak_ptr<VLSeriesSeasonViewController> weak = fnd::sharedSelf(this);
    keepUntilTearDown(fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMCastStateChanged, nullptr, weak,
        [](VLSeriesSeasonViewController& self, const fnd::Notification&) { self.leaveRoomForCastBar(); }));
    setNoDataText("");
    if (auto loading = std::dynamic_pointer_cast<VLLoadingView>(loadingView())) {
        if (auto constraint = loading->yAlignmentConstraint()) constraint->setConstant(-100);
    }
    setNoDataVerticalOffset(100);

    if (auto grid = collectionView()) {
        // The identifiers must be registered before the first dequeue in cellForItemAtIndexPath.
        // The description cell is a plain cell, because it only hosts the page's own description
        // view.
        grid->registerNib(VLSeriesEpisodeCell::kNibName, kEpisodeCellIdentifier);
        grid->registerNib(VLSeriesExpandingCell::kNibName, kExpandingCellIdentifier);
        grid->registerNib(VLErrorLabelCell::kNibName, kErrorCellIdentifier);
        grid->registerClass<ui::CollectionViewCell>(kDescriptionCellIdentifier);
        grid->registerNibForSupplementaryViewOfKind(
            VLCustomBlurImageView::kNibName, kVLCollectionElementKindBlurBackground, kBlurViewIdentifier);
    }
    // There is one description view for the whole page. The tag lets cellForItemAtIndexPath tell
    // whether a cell already holds it.
    descriptionView_ = NibLoading::loadInstanceFromNib<VLSeriesDescriptionView>();
    if (descriptionView_) {
        descriptionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
        descriptionView_->setTag(kDescriptionViewTag);
        descriptionView_->configureWithDescription(seriesDescription_, false);
    }
    if (auto layout = seriesLayout()) layout->setStickyTopSectionBackground(true);
    // The cast drops the result of the fetch, so a failure is not reported at this point.
    if (const auto& frc = fetchedResultsController()) (void)VLFetchedListAdapter::refetch(*frc);

    // The rating of the first stored episode, once.
    if (auto first = firstEpisode()) {
        // Only the first rating counts. If there is none, it is null or it is an unrated value,
        // rating_ keeps what it had and the later ratings are not tried.
        auto ratings = first->ratings();
        if (!ratings.empty() && ratings.front() && !isUnrated(ratings.front()->ratingValue()))
            rating_ = ratings.front()->ratingValue();
    }
}

void VLSeriesSeasonViewController::viewWillAppear(bool animated) {
    VLCollectionViewController::viewWillAppear(animated);
    leaveRoomForCastBar();
    auto grid = collectionView();
    if (!grid) return;
    // Reselecting with no scroll position and no animation leaves the grid where the user left it.
    auto selected = grid->indexPathsForSelectedItems();
    if (!selected.empty())
        grid->selectItemAtIndexPath(selected.front(), false, ui::CollectionViewScrollPosition::None);
    refreshVisibleProgressBars();
}

// Runs on each appearance and each change of the cast state, so it sets the insets outright
// instead of adding to them, and repeated calls do no harm. It writes all four sides, which means
// any other inset on this grid would be lost here.
void VLSeriesSeasonViewController::leaveRoomForCastBar() {
    auto grid = collectionView();
    if (!grid) return;
    const auto& cast = VLAppEnvironment::current().castManager();
    const double bottom = cast && cast->isCasting() ? VLCastBar::kHeight : 0;
    grid->setContentInset({0, 0, bottom, 0});
    grid->setScrollIndicatorInsets({0, 0, bottom, 0});
}

void VLSeriesSeasonViewController::refreshVisibleProgressBars() {
    auto grid = collectionView();
    if (!grid) return;
    for (const auto& path : grid->indexPathsForVisibleItems()) {
        auto cell = std::dynamic_pointer_cast<VLSeriesEpisodeCell>(grid->cellForItemAtIndexPath(path));
        // The cast drops the title, description and empty cells, leaving just the episode rows.
        // Only their bars are updated, so images are not requested again.
        if (!cell || !cell->playProgressBar()) continue;
        // A visible cell past the fetched rows (the empty cell) has no episode to show.
        if (auto item = episodeAtIndex(path.item())) cell->playProgressBar()->configureWithAssetItem(*item);
    }
}

void VLSeriesSeasonViewController::viewDidAppear(bool animated) {
    // The base clears the selection; the last tapped episode stays selected here (the series screen's
    // zoom back into its key art needs it).
    auto grid = collectionView();
    auto selected = grid ? grid->indexPathsForSelectedItems() : std::vector<ui::IndexPath>{};
    VLCollectionViewController::viewDidAppear(animated);
    if (!grid) return;
    if (!selected.empty())
        grid->selectItemAtIndexPath(selected.front(), false, ui::CollectionViewScrollPosition::None);
    // Discards the computed layout, so the rows are sized again with the geometry the page has
    // once it is on screen.
    grid->collectionViewLayout()->invalidateLayout();
}

void VLSeriesSeasonViewController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    VLCollectionViewController::viewWillTransitionToSize(size, coordinator);
    if (!coordinator) return;
    // The block runs during the transition and may outlive the page, hence the weak pointer.
    // Invalidating there lets the rows take their new sizes along with the rotation. Without a
    // coordinator the method stops after the base call.
    std::weak_ptr<VLSeriesSeasonViewController> weak = fnd::sharedSelf(this);
    coordinator->animateAlongsideTransition(
        [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
            auto self = weak.lock();
            auto grid = self ? self->collectionView() : nullptr;
            if (grid) grid->collectionViewLayout()->invalidateLayout();
        },
        nullptr);
}

void VLSeriesSeasonViewController::applyTheming() {
    VLCollectionViewController::applyTheming();
    if (!theme()) return;
    // The page keeps these two views itself, and the sizing cell is never on screen, so they are
    // themed here. The sizing cell needs the same fonts as the visible title cell to measure the
    // right height.
    if (descriptionView_) descriptionView_->apply(*theme());
    if (sizingSeriesExpandingCell_) sizingSeriesExpandingCell_->apply(*theme());
}

std::shared_ptr<ui::ScrollView> VLSeriesSeasonViewController::castAdjustScrollView() {
    return collectionView();
}

void VLSeriesSeasonViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    if (auto grid = collectionView()) grid->reloadData();
    didShowContent();
}

// ---- Rows ----

std::shared_ptr<VLItem> VLSeriesSeasonViewController::episodeAtIndex(std::size_t index) const {
    // Turns an item index of the grid's section 1 into an object of the fetch's section 0. It
    // returns null for a missing fetch, no sections, an index past the end or an object of another
    // type, and callers use that null to recognise the empty cell. The section check comes first
    // because the count below asks about section 0.
    const auto& frc = fetchedResultsController();
    if (!frc || frc->sections().empty()) return nullptr;
    if (index >= VLFetchedListAdapter::numberOfObjects(frc.get(), 0)) return nullptr;
    return std::dynamic_pointer_cast<VLItem>(frc->objectAtIndexPath({0, index}).valueOr(nullptr));
}

bool VLSeriesSeasonViewController::isUnrated(const std::string& value) {
    const auto& unrated = VLMediaRating::unratedValues();
    return std::find(unrated.begin(), unrated.end(), value) != unrated.end();
}

std::optional<std::string> VLSeriesSeasonViewController::familyRatingText(
    const std::optional<std::string>& rating, bool allowEmpty) {
    // Ratings are shown in the kids profile only. An empty rating passes only with allowEmpty, and
    // an unrated value does not pass even then.
    if (ProfileManager::activeProfile() != ProfileType::Kids || !rating) return std::nullopt;
    if ((!allowEmpty && rating->empty()) || isUnrated(*rating)) return std::nullopt;
    // Upper-casing comes before the replacement, so it changes the words but not the rating; the
    // placeholder has no letters and survives it. With the English text, PG gives RATING: PG. A
    // translation without the placeholder is returned as it is.
    std::string format = fnd::uppercase(localized("Rating: %@"));
    auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, *rating);
    return format;
}

void VLSeriesSeasonViewController::configureTitleCell(VLSeriesExpandingCell& cell,
                                                      const std::optional<std::string>& rating,
                                                      bool allowEmptyRating, const std::string& title,
                                                      bool expandable, double width) {
    auto supplement = familyRatingText(rating, allowEmptyRating);
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    // In this branch the text only answers whether a rating may be shown; the badge is built from
    // the raw rating. Other tenants, or a missing discriminator, get the text pill, and without a
    // supplement the cell hides it.
    if (supplement && discriminator && discriminator->currentTenant() == VLRegionTenant::Solara) {
        auto badge = ui::View::create<VLRatingView>();
        VLRatingHelper::configureRatingViewWithRating(VLRatingHelper::from(rating), *badge);
        // The same title is passed for both states, so expanding the row turns the arrow without
        // changing the words.
        cell.configureWithTitleText(title, title, std::nullopt, std::static_pointer_cast<ui::View>(badge),
                                    expandable, width);
    } else {
        cell.configureWithTitleText(title, title, std::nullopt, supplement, expandable, width);
    }
}

// ---- Collection ----

std::size_t VLSeriesSeasonViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return 2;
}

std::size_t VLSeriesSeasonViewController::numberOfItemsInSection(ui::CollectionView&, std::size_t section) {
    // Section 0 has two rows even without a description; that row is then only 1 point high.
    // Section 1 has one row per episode. With no episodes it has a single error row after loading
    // has finished, and none before that, so the message does not appear too early.
    if (section == 0) return 2;
    if (section != 1) return 0;
    const auto count = fetchedObjectCount();
    if (count > 0) return count;
    return loadingStatus() == MTLoadingStatus::Loaded ? 1 : 0;
}

std::shared_ptr<ui::CollectionViewCell> VLSeriesSeasonViewController::cellForItemAtIndexPath(
    ui::CollectionView& grid, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0 && indexPath.item() == 0) {
        auto cell = grid.dequeueReusableCell<VLSeriesExpandingCell>(kExpandingCellIdentifier, indexPath);
        if (!cell) return nullptr;
        if (theme()) cell->apply(*theme());
        // The arrow appears only if the description has more to show than its collapsed form. The
        // screen width goes into a constraint of priority 999, so the cell's real frame can
        // override it.
        configureTitleCell(*cell, rating_, false, seriesTitle_,
                           descriptionView_ && descriptionView_->shouldExpand(),
                           fnd::Device::current().mainScreenBounds().width);
        return cell;
    }
    if (indexPath.section == 0) {
        auto cell = grid.dequeueReusableCellWithReuseIdentifier(kDescriptionCellIdentifier, indexPath);
        // A cell that already holds the view is left alone, which avoids pinning it a second time.
        // When another cell is dequeued, adding the view there takes it out of the earlier one. It
        // must be added before it is pinned to the edges.
        if (cell && descriptionView_ && !cell->viewWithTag(kDescriptionViewTag)) {
            cell->contentView()->addSubview(descriptionView_);
            SeriesLayout::fill(descriptionView_, cell->contentView());
        }
        return cell;
    }
    // With nothing fetched, the only row this section can have is the error row counted in
    // numberOfItemsInSection.
    if (fetchedObjectCount() == 0)
        return grid.dequeueReusableCellWithReuseIdentifier(kErrorCellIdentifier, indexPath);
    auto cell = grid.dequeueReusableCell<VLSeriesEpisodeCell>(kEpisodeCellIdentifier, indexPath);
    auto item = episodeAtIndex(indexPath.item());
    // Off tablets, the bar is hidden for episodes that have not been started; on tablets it stays
    // visible.
    if (cell && item && theme()) cell->configureWithItem(*item, *theme(), !SeriesLayout::isPad());
    return cell;
}

void VLSeriesSeasonViewController::didEndDisplayingCell(ui::CollectionView&,
                                                        const std::shared_ptr<ui::CollectionViewCell>& cell,
                                                        const ui::IndexPath&) {
    // Stops image requests for a row that has scrolled away, so a late picture does not land in
    // the cell after it is reused for another episode.
    if (cell) VLNetworking::cancelImageRequestOperations(*cell);
}

void VLSeriesSeasonViewController::didSelectItemAtIndexPath(ui::CollectionView& grid,
                                                            const ui::IndexPath& indexPath) {
    // Both rows of this section react, so a tap on the text works like one on the title. The title
    // cell may be scrolled off screen, in which case the cast gives null and only the description
    // is toggled.
    if (indexPath.section == 0) {
        if (auto title =
                std::dynamic_pointer_cast<VLSeriesExpandingCell>(grid.cellForItemAtIndexPath({0, 0})))
            title->setIsExpanded(!title->isExpanded());
        toggleDescriptionExpanded();
        return;
    }
    if (indexPath.section != 1) return;
    // The empty cell of a load without episodes stands past the fetched rows: nothing to open.
    auto episode = episodeAtIndex(indexPath.item());
    if (!episode) return;
    // The title is set on the parent's navigation item, and before navigating, so it is in place
    // when the next screen opens.
    if (auto parent = parentViewController()) parent->navigationItem()->setTitle(seasonTitle_);
    navigateToCatalogItem(episode, navigationSource(), nullptr);
}

std::shared_ptr<ui::CollectionReusableView> VLSeriesSeasonViewController::viewForSupplementaryElementOfKind(
    ui::CollectionView& grid, const std::string& kind, const ui::IndexPath& indexPath) {
    // The grid has just this one kind of supplementary view; others get null.
    if (kind != kVLCollectionElementKindBlurBackground) return nullptr;
    return heroImageViewAtIndexPath(grid, indexPath);
}

std::shared_ptr<ui::CollectionReusableView> VLSeriesSeasonViewController::heroImageViewAtIndexPath(
    ui::CollectionView& grid, const ui::IndexPath& indexPath) {
    auto band = std::dynamic_pointer_cast<VLCustomBlurImageView>(grid.dequeueReusableSupplementaryViewOfKind(
        kVLCollectionElementKindBlurBackground, kBlurViewIdentifier, indexPath));
    if (!band) return nullptr;
    if (theme()) band->apply(*theme());
    band->setLightenBlur(ProfileManager::activeProfile() == ProfileType::Kids);
    // The sharp image and the blurred one are separate views and each may be null, so each is
    // checked on its own.
    auto blurred = band->blurBackgroundView();
    auto image = band->imageView();
    if (blurred) {
        blurred->setBlurRadius(10.0);
        blurred->setBlurSaturationDeltaFactor(0.75);
        blurred->setBlurTintColor(gfx::Color::fromWhite(0.5, 0));
        blurred->setBlurEdgeInsets({0, 0, 1, 0});
        blurred->setContentMode(ui::ContentMode::ScaleAspectFill);
    }
    band->setClipsToBounds(false);
    if (image) {
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(false);
        if (const auto& path = heroImagePath()) {
            // The response can arrive after the band has been released, so both views are held
            // weakly and each is checked again when it is used.
            std::weak_ptr<ui::ImageView> weakImage = image;
            std::weak_ptr<BlurredBackgroundView> weakBlur = blurred;
            VLNetworking::setImageWithURL(
                image, *path, nullptr,
                [weakImage, weakBlur](const net::Request&, std::shared_ptr<const fnd::HTTPResponse>,
                                      gfx::ImagePtr picture) {
                    // Views may be touched only on the main thread. One picture feeds both, so the
                    // sharp and the blurred image match.
                    fnd::dispatchMain([weakImage, weakBlur, picture] {
                        if (auto view = weakImage.lock()) view->setImage(picture);
                        if (auto blur = weakBlur.lock()) blur->blurFromImage(picture);
                    });
                },
                nullptr);
        } else {
            band->showDefaultImage();
        }
        image->setAlpha(1.0);
    }
    // A band created in the middle of a scroll takes its position from the current offset right
    // away, without waiting for the next scroll event.
    band->updateForOffset(grid.contentOffset(), grid.contentInset());
    setHeroImageBlurView(band);
    return band;
}

std::optional<gfx::Size> VLSeriesSeasonViewController::sizeForItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath& indexPath) {
    auto layout = seriesLayout();
    const gfx::Size itemSize = layout ? layout->itemSize() : gfx::Size{};
    // Rows are 30 points narrower than the layout's item width: 320 gives 290.
    const double w = itemSize.width - 30;
    // Before the collection has a width there is nothing to measure.
    if (w <= 0) return gfx::Size{0, 0};
    if (indexPath.section == 0 && indexPath.item() == 0) {
        // Created on first use and themed at once, because the fonts decide the measured height.
        // If the nib gives no cell, the row gets height 0.
        if (!sizingSeriesExpandingCell_) {
            sizingSeriesExpandingCell_ = VLSeriesExpandingCell::loadFromNib();
            if (sizingSeriesExpandingCell_ && theme()) sizingSeriesExpandingCell_->apply(*theme());
        }
        if (!sizingSeriesExpandingCell_) return gfx::Size{w, 0};
        const bool expandable = descriptionView_ && descriptionView_->shouldExpand();
        // The layout asks for sizes often, and measuring runs a full constraint pass, so the
        // result is kept for the last width and expandable state. A change in either one measures
        // again.
        if (titleRowSize_.width == w && titleRowExpandable_ == expandable) return titleRowSize_;
        titleRowExpandable_ = expandable;
        sizingSeriesExpandingCell_->configureWithTitleText(
            seriesTitle_, seriesTitle_, std::nullopt, descriptionView_ && descriptionView_->shouldExpand(),
            w);
        // Constraints are brought up to date and laid out before measuring. The compressed size is
        // then the smallest height that satisfies them, with the title wrapped to this width.
        auto content = sizingSeriesExpandingCell_->contentView();
        content->updateConstraintsIfNeeded();
        content->layoutIfNeeded();
        titleRowSize_ = {w, content->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height};
        return titleRowSize_;
    }
    if (indexPath.section == 0 && indexPath.item() == 1) {
        // The row remains with a height of 1, so item 1 of the section exists whether or not there
        // is a text.
        if (seriesSeasonViewControllerIsEmptyText(seriesDescription_) || !descriptionView_)
            return gfx::Size{w, 1};
        // Measuring changes the view's constraints, which lays the collection out again: measure only
        // when the width differs, or the layout pass would start over and over.
        if (descriptionView_->width() != w || descriptionView_->expandedSize().width != w) {
            descriptionView_->setWidth(w);
            descriptionView_->configureWithDescription(seriesDescription_, false);
        }
        return descriptionView_->preferredSize();
    }
    if (indexPath.section == 1) return gfx::Size{w, itemSize.height};
    return gfx::Size{0, 0};
}

std::optional<gfx::EdgeInsets> VLSeriesSeasonViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&,
                                                                                    std::size_t section) {
    if (section == 0) return gfx::EdgeInsets{};
    // The top inset alone separates the episodes from the description: 20 points on a tablet, 16
    // elsewhere.
    if (section == 1) return gfx::EdgeInsets{SeriesLayout::isPad() ? 20.0 : 16.0, 0, 0, 0};
    auto layout = seriesLayout();
    return layout ? layout->sectionInset() : gfx::EdgeInsets{};
}

std::optional<double> VLSeriesSeasonViewController::minimumInteritemSpacingForSectionAtIndex(
    ui::CollectionView&, ui::CollectionViewLayout&, std::size_t section) {
    if (section == 0) return 0.0;
    auto layout = seriesLayout();
    return layout ? layout->minimumInteritemSpacing() : 0.0;
}

std::optional<double> VLSeriesSeasonViewController::minimumLineSpacingForSectionAtIndex(
    ui::CollectionView&, ui::CollectionViewLayout&, std::size_t section) {
    // The gap between the title row and the description row.
    if (section == 0) return 10.0;
    auto layout = seriesLayout();
    return layout ? layout->minimumInteritemSpacing() : 0.0;
}

// ---- Description ----

void VLSeriesSeasonViewController::toggleDescriptionExpanded() {
    // Collapsing or expanding takes three steps: prepare the scroll offset, toggle and reload the
    // row in a batch update, then finish in the completion. Without a grid or a description view
    // nothing happens.
    auto grid = collectionView();
    if (!grid || !descriptionView_) return;
    // Read before the toggle, so the event names the action about to happen: contract when the
    // text is open, expand when it is closed.
    const bool expanded = descriptionView_->isExpanded();
    VLAnalyticsTrackEvent(
        "Series",
        navigationSource().value_or("") + (expanded ? "_DescriptionContract" : "_DescriptionExpand"),
        std::nullopt, std::nullopt);
    // Touches stay off until the completion below turns them on again, so a second tap cannot
    // start another toggle halfway through this one.
    grid->setUserInteractionEnabled(false);
    if (expanded) {
        // d is the height the page is about to lose and r is the content still below the visible
        // part. If r is smaller, the old offset would lie past the new end. With d = 200, content
        // 1000, a frame of 600 and y = 350, r is 50 and the layout is given 150: the shorter
        // content of 800 allows an offset of at most 200, which is 350 - 150. At y = 0 there is
        // nothing to scroll back.
        const double d = descriptionView_->expandedSize().height - descriptionView_->collapsedSize().height;
        const double y = grid->contentOffset().y;
        const double r = grid->contentSize().height - grid->frame().height() - y;
        auto layout = seriesLayout();
        if (layout && r < d && y != 0) layout->setCollapsingUpdateYOffset(d - r);
    }
    std::weak_ptr<VLSeriesSeasonViewController> weak = fnd::sharedSelf(this);
    grid->performBatchUpdates(
        [weak] {
            auto self = weak.lock();
            if (!self || !self->descriptionView_) return;
            // Toggled inside the batch, before the reload, so the row is sized with the new state
            // and the change is animated. Only the description row is reloaded; the title cell
            // stays and its arrow can finish turning.
            self->descriptionView_->toggleExpanded();
            if (auto g = self->collectionView()) g->reloadItemsAtIndexPaths({ui::IndexPath{0, 1}});
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            // The completion ignores its flag, so an interrupted animation also ends the toggle
            // and gives touches back.
            if (self->descriptionView_) self->descriptionView_->completeExpansionToggle();
            if (auto g = self->collectionView()) g->setUserInteractionEnabled(true);
        });
}
