/*
 * Shows the seasons of one series as pages of a ScrollingSeasonsViewController, with an overview
 * page in front of them. Each fetched row is one season: setupFetchedResultsController chooses the
 * channel to fetch, and controllerDidChangeContent turns the rows into a new pager once there is
 * at least one. The season pages are built on demand and cached by row index until the rows
 * change, while the overview is built anew at each request. A new pager replaces the shown one
 * through a cross-fade, whose state is held in swapFrom_, swapTo_ and swapNumber_ and settled by
 * finishRunningSwap.
 */
#include "Series/VLSeriesViewController.h"

#include "Model/VLChannel.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Series/Overview/VLOverviewViewController.h"
#include "Series/Overview/VLOverviewViewControlleriPad.h"
#include "Series/VLSeriesEpisodeCell.h"
#include "Series/VLSeriesSeasonViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Log.h"
#include "foundation/URL.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"

namespace {

// The background under the container filling the root.
void addBackgroundAndContainer(ui::View& root, VLSeriesViewController* screen) {
    const auto mask = ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight;
    auto background = ui::View::create(root.bounds());
    background->setAutoresizingMask(mask);
    auto container = ui::View::create(root.bounds());
    container->setAutoresizingMask(mask);
    container->setAccessibilityIdentifier("seasonTabs");
    root.addSubview(background);
    root.addSubview(container);
    // With an owner that is not this screen, the two views are still added but stay unconnected.
    if (screen) {
        screen->setImageBackgroundView(background);
        screen->setContainerView(container);
    }
}

}  // namespace

void VLSeriesViewController::registerNibs() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::View>();
        // Only a starting size: the flexible mask lets the root, and with it both subviews, follow
        // the size it is given later.
        root->setFrame({0, 0, 320, 568});
        root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        addBackgroundAndContainer(*root, dynamic_cast<VLSeriesViewController*>(owner.get()));
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
    VLSeriesSeasonViewController::registerNibs();
    VLOverviewViewController::registerNibs();
    VLOverviewViewControlleriPad::registerNibs();
}

void VLSeriesViewController::initWithNibName(std::optional<std::string> nibName,
                                             const std::shared_ptr<fnd::Bundle>& bundle) {
    VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
    setTitle(localized("Series"));
    // The cast bar belongs to this screen; the season and overview pages it creates get false, so
    // the bar is not shown twice.
    setCanShowCastBar(true);
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void VLSeriesViewController::viewDidLoad() {
    // A view that did not come from the nib lacks the two subviews, so they are built here; the
    // colour calls below dereference both.
    if (!containerView_) addBackgroundAndContainer(*view(), this);
    VLBrowsingViewController::viewDidLoad();
    setAutomaticallySendAnalyticsPageView(false);
    // From here on, changes to the rows arrive in controllerDidChangeContent. The first build does
    // not depend on this, as setupFetchedResultsController calls that method itself.
    if (const auto& frc = fetchedResultsController()) frc->setDelegate(fnd::sharedSelf(this));
    showSearchButton();
    imageBackgroundView_->setBackgroundColor(gfx::Color::clear());
    containerView_->setBackgroundColor(gfx::Color::clear());
}

// ---- Rows ----

std::shared_ptr<VLItem> VLSeriesViewController::row(std::int64_t index) const {
    // Gives nothing for a missing controller, an index outside the rows or an object that is not a
    // VLItem, so callers must check the result. The sign is tested first because the comparison
    // below is unsigned.
    const auto& frc = fetchedResultsController();
    if (!frc || index < 0) return nullptr;
    const auto& objects = frc->fetchedObjects();
    if (static_cast<std::uint64_t>(index) >= objects.size()) return nullptr;
    return std::dynamic_pointer_cast<VLItem>(objects[static_cast<std::size_t>(index)]);
}

std::optional<std::string> VLSeriesViewController::heroImageFor(const VLItem& item) const {
    // A folder uses its own picture and gets none if it has no URL; it does not fall back to
    // thumbnailURL_, which serves the other items.
    if (VLItemClassification::isFolderType(item)) {
        auto url = VLItemClassification::imageURLForType(item, 4u);
        return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
    }
    return thumbnailURL_;
}

std::int64_t VLSeriesViewController::numberOfTabs() {
    // Counts the seasons only. The overview is an extra page in front, so a season's page number
    // is its row plus one.
    return static_cast<std::int64_t>(fetchedObjectCount());
}

std::string VLSeriesViewController::titleForTabAtIndex(std::int64_t index) {
    auto item = row(index);
    return item ? item->title() : std::string();
}

// ---- Browsing hooks ----

void VLSeriesViewController::setupFetchedResultsController() {
    const auto& opened = navigationParentItem();
    if (opened && VLItemClassification::isSeasonItem(*opened)) {
        // A season opens its series: the channel named by the last component of its parent's path.
        const std::string parent = opened->parentURI();
        // The path and guid are replaced before the base class sets up its controller, so that the
        // setup already sees the series instead of the season. A parent path ending in "/abc"
        // gives the guid "abc"; an empty or unparsable path, or one without a last component,
        // clears the guid.
        setBrowsePath(parent);
        std::optional<std::string> guid;
        if (!parent.empty()) {
            if (auto url = fnd::URL::parse(parent)) {
                auto last = url->lastPathComponent();
                if (!last.empty() && last != "/") guid = last;
            }
        }
        setNavigationGuid(guid);
    }
    VLBrowsingViewController::setupFetchedResultsController();
    // Rows that are already there bring no change notice, so the tabs are built from them
    // directly.
    if (const auto& frc = fetchedResultsController()) controllerDidChangeContent(*frc);
}

bool VLSeriesViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    const bool usable = VLBrowsingViewController::loadSuccess(result);
    const auto& frc = fetchedResultsController();
    // If the controller still has no rows after the base class handled the result, it is fetched
    // again by hand. A failed fetch is only logged, and the rebuild then returns early at zero
    // rows. The returned value stays the base class's verdict either way.
    if (frc && frc->fetchedObjects().empty()) {
        if (auto fetched = frc->performFetch(); !fetched)
            VLOG_ERROR("Failed to update fetch controller ", fetched.error()->description());
        controllerDidChangeContent(*frc);
    }
    return usable;
}

void VLSeriesViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    const auto count = numberOfTabs();
    // With no rows the current pager stays on screen and the cached pages are kept.
    if (count <= 0) return;
    // The cache is keyed by row index, and a change may put another season at the same index, so
    // all cached pages are dropped.
    seasonViewControllers_.assign(static_cast<std::size_t>(count), nullptr);
    auto tabs = ScrollingSeasonsViewController::createWithSource(fnd::sharedSelf(this));
    // A season shortcut opens on its season's tab; a series or a plain season on the Overview.
    if (const auto& opened = navigationParentItem(); opened && opened->guid() != opened->navigationalGUID()) {
        for (std::int64_t i = 0; i < count; ++i) {
            auto item = row(i);
            if (item && item->guid() == opened->navigationalGUID()) {
                // Page 0 is the overview: a match in row 2 opens page 3. Without a match no scroll
                // is requested.
                tabs->scrollToPage(i + 1, false);
                break;
            }
        }
    }
    transitionFromViewController(currentContentViewController_, tabs);
}

// ---- Pages ----

std::shared_ptr<VLSeriesSeasonViewController> VLSeriesViewController::childViewControllerForSeason(
    std::int64_t index) {
    if (index < 0) return nullptr;
    const auto slot = static_cast<std::size_t>(index);
    if (slot < seasonViewControllers_.size() && seasonViewControllers_[slot])
        return seasonViewControllers_[slot];
    // A missing row returns before anything is cached, so a later request for the same index can
    // still succeed.
    auto item = row(index);
    if (!item) return nullptr;
    auto page = ui::ViewController::create<VLSeriesSeasonViewController>();
    page->setTheme(theme());
    page->setAutomaticallySendAnalyticsPageView(false);
    page->setNavigationParentItem(item);
    page->setBrowsePath(item->link());
    const auto& opened = navigationParentItem();
    page->setSeriesTitle(opened ? opened->title() : std::string());
    // The season's own description is used here, whereas the overview shows that of the channel.
    page->setSeriesDescription(item->itemDescription());
    page->setSeasonTitle(item->title());
    page->setHeroImagePath(heroImageFor(*item));
    page->setNavigationSource(navigationSource());
    page->setCanShowCastBar(false);
    // Covers a request for a row that the cache was not yet sized for by
    // controllerDidChangeContent.
    if (slot >= seasonViewControllers_.size()) seasonViewControllers_.resize(slot + 1);
    seasonViewControllers_[slot] = page;
    return page;
}

ui::ViewControllerPtr VLSeriesViewController::seasonViewControllerForSeason(std::int64_t season) {
    return childViewControllerForSeason(season);
}

ui::ViewControllerPtr VLSeriesViewController::seriesOverview() {
    auto first = row(0);
    std::shared_ptr<VLOverviewViewController> overview;
    // The size class is read at each call, so an overview built after a change of width gets the
    // matching variant.
    if (traitCollection().horizontalSizeClass == ui::UserInterfaceSizeClass::Regular)
        overview = ui::ViewController::create<VLOverviewViewControlleriPad>(
            std::string(VLOverviewViewControlleriPad::kNibName));
    else
        overview = ui::ViewController::create<VLOverviewViewController>();
    overview->setAutomaticallySendAnalyticsPageView(false);
    const auto& opened = navigationParentItem();
    overview->setSeriesTitle(opened ? opened->title() : std::string());
    // The overview browses the first season's channel. Without rows it still gets the series title
    // and navigation source, but no path, description or picture.
    if (first) {
        overview->setNavigationParentItem(first);
        overview->setBrowsePath(first->link());
        auto channel = first->channel();
        overview->setSeriesDescription(channel ? std::optional<std::string>(channel->channelDescription())
                                               : std::nullopt);
        overview->setSeasonTitle(first->title());
        overview->setHeroImagePath(heroImageFor(*first));
    }
    overview->setNavigationSource(navigationSource());
    overview->setCanShowCastBar(false);
    return overview;
}

// ---- Swapping containers ----

void VLSeriesViewController::finishRunningSwap() {
    if (!swapTo_) return;
    // Moving out empties both members, which marks the swap as ended: a second call returns at the
    // check above.
    auto from = std::move(swapFrom_);
    auto to = std::move(swapTo_);
    ++swapNumber_;  // the running completion finds itself replaced and does nothing
    if (from) {
        from->view()->removeFromSuperview();
        // Completes the removal announced by willMoveToParentViewController(nullptr) when the fade
        // began.
        from->removeFromParentViewController();
    }
    // Until this point currentContentViewController_ still names the outgoing pager, so
    // viewForTransition keeps using that one during a fade.
    currentContentViewController_ = to;
    addChildViewController(to);
    to->didMoveToParentViewController(shared_from_this());
}

void VLSeriesViewController::transitionFromViewController(
    const std::shared_ptr<ScrollingSeasonsViewController>& from,
    const std::shared_ptr<ScrollingSeasonsViewController>& to) {
    if (!to) return;
    auto container = containerView_ ? containerView_ : view();
    // A copy is needed: controllerDidChangeContent passes currentContentViewController_ itself by
    // reference, and that member is reassigned further down.
    auto old = from;
    if (swapTo_) {
        // A change during the cross-fade: the running swap ends first, so the container it brought in
        // is the one that fades now and nothing stays stacked under it.
        finishRunningSwap();
        old = currentContentViewController_;
    }
    // The first pager has nothing to fade from, so it is installed at once and no swap is
    // recorded.
    if (!old) {
        currentContentViewController_ = to;
        to->view()->setFrame(container->bounds());
        container->addSubview(to->view());
        addChildViewController(to);
        to->didMoveToParentViewController(shared_from_this());
        return;
    }
    old->willMoveToParentViewController(nullptr);
    old->beginAppearanceTransition(false, false);
    to->beginAppearanceTransition(true, false);
    container->addSubview(to->view());
    old->endAppearanceTransition();
    to->endAppearanceTransition();
    to->view()->setFrame(container->bounds());
    swapFrom_ = old;
    swapTo_ = to;
    // Ties the completion to this fade. If this one takes number 5 and another change arrives
    // midway, finishRunningSwap raises it to 6 and the new fade takes 7; the completion holding 5
    // then returns without ending the newer swap.
    const auto number = ++swapNumber_;
    std::weak_ptr<ScrollingSeasonsViewController> weakOld = old;
    std::weak_ptr<ScrollingSeasonsViewController> weakNew = to;
    // Weak, so that a running animation does not keep the screen alive after it is closed.
    std::weak_ptr<VLSeriesViewController> weak = fnd::sharedSelf(this);
    ui::View::animate(
        kCrossFadeDuration,
        [weakOld, weakNew] {
            if (auto view = weakNew.lock()) view->view()->setAlpha(1.0);
            if (auto view = weakOld.lock()) view->view()->setAlpha(0);
        },
        [weak, number](bool) {
            auto self = weak.lock();
            if (!self || self->swapNumber_ != number) return;
            self->finishRunningSwap();
        });
}

// ---- Zoom transition ----

std::shared_ptr<ui::View> VLSeriesViewController::viewForTransition() {
    // Picks the view for the zoom: the picture of the selected episode's cell, or the background
    // view when nothing is selected. It gives nothing without a pager, when the current page is
    // not a season page, or when the selection yields no episode cell.
    if (!currentContentViewController_) return nullptr;
    auto page = std::dynamic_pointer_cast<VLSeriesSeasonViewController>(
        currentContentViewController_->currentPageController());
    if (!page) return nullptr;
    // A page whose view is not loaded counts as having no selection, and its collection view is
    // not touched.
    auto grid = page->isViewLoaded() ? page->collectionView() : nullptr;
    auto selected = grid ? grid->indexPathsForSelectedItems() : std::vector<ui::IndexPath>{};
    if (selected.empty()) return imageBackgroundView_;
    auto cell =
        std::dynamic_pointer_cast<VLSeriesEpisodeCell>(grid->cellForItemAtIndexPath(selected.front()));
    return cell ? std::static_pointer_cast<ui::View>(cell->imageView()) : nullptr;
}
