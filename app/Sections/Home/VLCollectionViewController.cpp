/*
 * Shows the items of a fetched results controller in a collection view and keeps the grid in step
 * with it. Changes arrive as a batch: the will-change call empties two lists, the section and
 * object calls fill them, and the did-change call either replays them as animated edits or reloads
 * the whole grid. Loads and refreshes bypass the batch by fetching again and reloading. The end of
 * a batch or a load also decides whether the no-data message shows. A logo behind the grid fades
 * in and grows as the user pulls down past the top.
 */
#include "Sections/Home/VLCollectionViewController.h"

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

namespace {

ui::IndexPath toUi(const store::IndexPath& path) {
    return {path.section, path.row};
}

}  // namespace

VLCollectionViewController::~VLCollectionViewController() {
    // Detaches the screen, so that a results controller still held elsewhere does not keep a
    // delegate that is being destroyed.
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
    if (const auto& frc = fetchedResultsController()) frc->setDelegate(self);
    if (auto grid = collectionView()) {
        // A clear grid lets the overscroll logo show through, since setUpOverscrollLogo puts it
        // below the grid.
        grid->setBackgroundColor(gfx::Color::clear());
        grid->setDataSource(self);
        grid->setDelegate(self);
    }
    if (std::dynamic_pointer_cast<ui::NavigationController>(parentViewController())) showSearchButton();
}

void VLCollectionViewController::viewWillAppear(bool animated) {
    VLBrowsingViewController::viewWillAppear(animated);
    // Asks the next loadSuccess for a fresh fetch and a full reload. With items already fetched
    // the flag keeps its value, so a request made earlier still stands.
    if (fetchedObjectCount() == 0) shouldReloadCollectionView_ = true;
}

void VLCollectionViewController::viewDidAppear(bool animated) {
    VLBrowsingViewController::viewDidAppear(animated);
    if (auto grid = collectionView()) {
        // Clears the selection left from the item that was opened before the user came back here.
        for (const auto& path : grid->indexPathsForSelectedItems())
            grid->deselectItemAtIndexPath(path, false);
    }
    auto delegate = overscrollDelegate();
    // This runs on each appearance, so the icon test keeps a second logo and a second set of
    // constraints from being added.
    if (delegate && delegate->shouldShowLogoOverscroll() && !overscrollIcon_) setUpOverscrollLogo();
}

void VLCollectionViewController::setUpOverscrollLogo() {
    auto grid = collectionView();
    if (!grid) return;
    grid->setAlwaysBounceVertical(true);
    gfx::EdgeInsets insets = grid->contentInset();
    // A top inset that is already set is kept. scrollViewDidScroll reads the inset back from the
    // grid, so the pull is measured correctly with either value.
    if (insets.top == 0) grid->setContentInset({kOverscrollTop, 0, 0, 0});

    overscrollIcon_ = ui::View::create<ui::ImageView>();
    // The theme is applied before the image size is read below, because the size constraints start
    // from the image the view holds by then. With no image they start at 0.
    ProfileManager::themeForActiveProfile()->applyToPlaceholderImageView(*overscrollIcon_);
    overscrollIcon_->setTranslatesAutoresizingMaskIntoConstraints(false);
    overscrollIcon_->setAlpha(0);
    overscrollIcon_->setContentMode(ui::ContentMode::ScaleAspectFit);
    const auto& root = view();
    root->insertSubviewBelowSubview(overscrollIcon_, grid);
    const gfx::Size image = overscrollIcon_->image() ? overscrollIcon_->image()->size() : gfx::Size{};
    topOverscrollConstraint_ = ui::LayoutConstraint::constraintWithItem(
        overscrollIcon_, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal, root, ui::LayoutAttribute::Top,
        1, kOverscrollTop);
    widthOverscrollConstraint_ = ui::LayoutConstraint::constraintWithItem(
        overscrollIcon_, ui::LayoutAttribute::Width, ui::LayoutRelation::Equal, nullptr,
        ui::LayoutAttribute::NotAnAttribute, 1, image.width);
    heightOverscrollConstraint_ = ui::LayoutConstraint::constraintWithItem(
        overscrollIcon_, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
        ui::LayoutAttribute::NotAnAttribute, 1, image.height);
    auto centre = ui::LayoutConstraint::constraintWithItem(overscrollIcon_, ui::LayoutAttribute::CenterX,
                                                           ui::LayoutRelation::Equal, root,
                                                           ui::LayoutAttribute::CenterX);
    // The top and centre constraints tie the icon to the root view, so they go on the root once
    // the icon is its subview. Width and height concern the icon alone and go on the icon.
    root->addConstraints({topOverscrollConstraint_, centre});
    overscrollIcon_->addConstraints({widthOverscrollConstraint_, heightOverscrollConstraint_});
}

void VLCollectionViewController::setupFetchedResultsController() {
    VLBrowsingViewController::setupFetchedResultsController();
    // Runs the end-of-batch step by hand. With both change lists empty it edits nothing in the
    // grid and only brings the paging view and the no-data message in line with the new
    // controller.
    if (const auto& frc = fetchedResultsController()) controllerDidChangeContent(*frc);
}

bool VLCollectionViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    const bool usable = VLBrowsingViewController::loadSuccess(result);
    // The flag is cleared first, so one request gives one reload. A failed fetch is logged and the
    // grid still reloads with what the controller holds.
    if (shouldReloadCollectionView_) {
        shouldReloadCollectionView_ = false;
        if (const auto& frc = fetchedResultsController()) {
            if (auto error = frc->performFetch())
                VLOG_ERROR("Failed to update fetch controller ", error->description());
        }
        if (auto grid = collectionView()) grid->reloadData();
    }
    // Counted after the fetch above, so the message reflects the rows the grid has just been
    // given.
    if (fetchedObjectCount() > 0)
        hideNoDataMessage();
    else
        showNoDataMessage();
    return usable;
}

void VLCollectionViewController::refreshDataInView() {
    const auto& frc = fetchedResultsController();
    if (!frc) return;
    // The delegate is off during the fetch, so no change batch can be replayed on top of the full
    // reload. It goes back on last, when the grid and the controller agree again.
    frc->setDelegate({});
    if (auto error = frc->performFetch())
        VLOG_ERROR("Failed to update fetch controller ", error->description());
    if (auto grid = collectionView()) grid->reloadData();
    frc->setDelegate(fnd::sharedSelf(this));
}

std::shared_ptr<ui::ScrollView> VLCollectionViewController::castAdjustScrollView() {
    return collectionView();
}

// ---- Data source and delegate ----

std::size_t VLCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    const auto& frc = fetchedResultsController();
    return frc ? frc->sections().size() : 0;
}

std::size_t VLCollectionViewController::numberOfItemsInSection(ui::CollectionView&, std::size_t section) {
    const auto& frc = fetchedResultsController();
    // The grid may ask about a section the controller does not have; that section counts as empty
    // instead of being read out of range.
    if (!frc || section >= frc->sections().size()) return 0;
    return frc->sections()[section]->numberOfObjects();
}

std::shared_ptr<ui::CollectionViewCell> VLCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath&) {
    return nullptr;
}

std::shared_ptr<VLItem> VLCollectionViewController::itemAtIndexPath(const ui::IndexPath& indexPath) const {
    const auto& frc = fetchedResultsController();
    if (!frc) return nullptr;
    // An object of another class gives null here, and didSelectItemAtIndexPath then ignores the
    // tap.
    return std::dynamic_pointer_cast<VLItem>(frc->objectAtIndexPath({indexPath.section, indexPath.row}));
}

void VLCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView&,
                                                          const ui::IndexPath& indexPath) {
    if (auto item = itemAtIndexPath(indexPath)) navigateToCatalogItem(item, navigationSource(), nullptr);
}

void VLCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const gfx::Point offset = scrollView.contentOffset();
    const gfx::EdgeInsets insets = scrollView.contentInset();
    if (heroImageBlurView_) {
        heroImageBlurView_->updateForOffset(offset, insets);
        gfx::Rect frame = heroImageBlurView_->frame();
        // The blurred image moves at half the scrolling speed: at an offset of -kOverscrollTop it
        // sits at y 0, and 10 points further up the list it sits at 5.
        frame.origin.y = (offset.y + kOverscrollTop) * 0.5;
        heroImageBlurView_->setFrame(frame);
    }
    auto delegate = overscrollDelegate();
    // The icon test covers the three constraints too, as setUpOverscrollLogo creates them together
    // with the icon.
    if (!delegate || !delegate->shouldShowLogoOverscroll() || !overscrollIcon_) return;
    const gfx::Size image = overscrollIcon_->image() ? overscrollIcon_->image()->size() : gfx::Size{};
    const double w = image.width, h = image.height, inset = insets.top;
    overscrollIcon_->setBackgroundColor(gfx::Color::clear());
    // At rest offset.y is -inset, so the first two terms cancel out and pull is positive. It turns
    // negative once the user has pulled down by more than a quarter of the image height plus 20
    // points. An image 80 high needs 40 points; a pull of 60 gives -60 + 20 + 20 = -20.
    const double pull = offset.y + inset + h * 0.25 + 20;
    if (pull < 0) {
        // With d = 20 and an image of 200 by 80, alpha reaches its ceiling of 0.2, the top stays
        // at inset + 15, the width becomes 70 and the height 40. The top starts to move when d
        // passes 30, and each side stops growing at three quarters of the image's size.
        const double d = std::fabs(pull);
        overscrollIcon_->setAlpha(std::min(d / 100, 0.2));
        topOverscrollConstraint_->setConstant(std::max(inset + 15, inset + d * 0.5));
        widthOverscrollConstraint_->setConstant(std::min(w * 0.75, d + w * 0.25));
        heightOverscrollConstraint_->setConstant(std::min(h * 0.75, d + h * 0.25));
    } else {
        // These are the values the branch above gives at d = 0, so the logo does not jump when the
        // pull crosses the threshold.
        overscrollIcon_->setAlpha(0);
        topOverscrollConstraint_->setConstant(inset + 15);
        widthOverscrollConstraint_->setConstant(w * 0.25);
        heightOverscrollConstraint_->setConstant(h * 0.25);
    }
}

// ---- The change batch ----

void VLCollectionViewController::controllerWillChangeContent(store::FetchedResultsController&) {
    // didShowContent brings the paging view back at the end of the batch if the status is still
    // Paging.
    hidePagingView();
    objectChanges_.clear();
    sectionChanges_.clear();
}

void VLCollectionViewController::controllerDidChangeSection(store::FetchedResultsController&,
                                                            const store::SectionInfo&,
                                                            std::size_t sectionIndex,
                                                            store::ChangeType type) {
    // The entry matters by its presence: controllerDidChangeContent reloads everything as soon as
    // this list is not empty, whatever the type or index.
    VLCollectionSectionChange change;
    change.sectionIndex = sectionIndex;
    if (type == store::ChangeType::Insert || type == store::ChangeType::Delete) change.type = type;
    sectionChanges_.push_back(change);
}

void VLCollectionViewController::controllerDidChangeObject(store::FetchedResultsController&,
                                                           const std::shared_ptr<store::Object>&,
                                                           std::optional<store::IndexPath> indexPath,
                                                           store::ChangeType type,
                                                           std::optional<store::IndexPath> newIndexPath) {
    // The change is only recorded here and applied at the end of the batch. A change that lacks an
    // index path its type needs is dropped.
    VLCollectionObjectChange change;
    change.type = type;
    switch (type) {
        case store::ChangeType::Insert:
            if (!newIndexPath) return;
            change.indexPath = toUi(*newIndexPath);
            break;
        case store::ChangeType::Delete:
        case store::ChangeType::Update:
            if (!indexPath) return;
            change.indexPath = toUi(*indexPath);
            break;
        case store::ChangeType::Move:
            // Both paths are required, because the batch replay dereferences newIndexPath for a
            // move without testing it.
            if (!indexPath || !newIndexPath) return;
            change.indexPath = toUi(*indexPath);
            change.newIndexPath = toUi(*newIndexPath);
            break;
    }
    objectChanges_.push_back(change);
}

bool VLCollectionViewController::shouldReloadCollectionViewToPreventKnownIssue() {
    auto grid = collectionView();
    if (!grid) return false;
    bool reload = false;
    for (const auto& change : objectChanges_) {
        const std::size_t section = change.indexPath.section;
        // A section the grid does not show yet counts as having 0 items, which avoids asking the
        // grid about an index beyond its sections.
        const std::size_t shown =
            section < grid->numberOfSections() ? grid->numberOfItemsInSection(section) : 0;
        switch (change.type) {
            case store::ChangeType::Insert:
                reload = shown == 0;
                break;
            case store::ChangeType::Delete:
                reload = shown == 1;
                break;
            case store::ChangeType::Move:
            case store::ChangeType::Update:
                reload = false;
                break;
        }
    }
    return reload;
}

void VLCollectionViewController::reloadAll() {
    if (auto grid = collectionView()) grid->reloadData();
}

void VLCollectionViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    auto grid = collectionView();
    // Section changes take precedence: the full reload also covers the object changes of the same
    // batch, so those are not replayed.
    if (!sectionChanges_.empty()) {
        reloadAll();
    } else if (!objectChanges_.empty() && grid) {
        // A grid that shows nothing from its old counts yet has nothing to animate from.
        if (!grid->countsLoaded() || shouldReloadCollectionViewToPreventKnownIssue() || !grid->window()) {
            reloadAll();
        } else {
            // The block loops over its own copy, so code that the grid calls during the update
            // cannot disturb the loop by touching objectChanges_.
            const auto changes = objectChanges_;
            grid->performBatchUpdates([grid, changes] {  // capture: synchronous (runs inside the call)
                for (const auto& change : changes) {
                    switch (change.type) {
                        case store::ChangeType::Insert:
                            grid->insertItemsAtIndexPaths({change.indexPath});
                            break;
                        case store::ChangeType::Delete:
                            grid->deleteItemsAtIndexPaths({change.indexPath});
                            break;
                        case store::ChangeType::Move:
                            grid->moveItemAtIndexPath(change.indexPath, *change.newIndexPath);
                            break;
                        case store::ChangeType::Update:
                            grid->reloadItemsAtIndexPaths({change.indexPath});
                            break;
                    }
                }
            });
        }
    }
    // Both lists are emptied even when there is no grid, so old index paths cannot leak into a
    // later batch.
    objectChanges_.clear();
    sectionChanges_.clear();
    didShowContent();
}

void VLCollectionViewController::didShowContent() {
    if (loadingStatus() == MTLoadingStatus::Paging) showPagingView();
    // Hiding the message is immediate, but showing it waits for kNoDataDelay, so a list that is
    // empty for a moment does not flash it.
    if (fetchedObjectCount() == 0)
        scheduleNoDataCheck();
    else
        hideNoDataMessage();
}

void VLCollectionViewController::scheduleNoDataCheck() {
    // Rows that came in the meantime win: the label never shows over a grid that has items.
    fnd::dispatchMainAfter(
        kNoDataDelay, fnd::weakBind(weak_from_this(), [](const std::shared_ptr<ui::ViewController>& self) {
            auto screen = std::static_pointer_cast<VLCollectionViewController>(self);
            if (screen->fetchedObjectCount() == 0) screen->showNoDataMessage();
        }));
}
