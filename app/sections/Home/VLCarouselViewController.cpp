/*
 * Runs an endless, self-advancing pager over the items of one channel. A fetch supplies n items,
 * and the collection shows n + 2 pages, with a copy of the last item in front and a copy of the
 * first behind, so that a scroll onto a copy can jump to the real page unseen. An appearance asks
 * for content, refreshContent rebuilds the pages and queues their artwork, and scroll callbacks
 * keep the page control current, which alignment and selection then read. A repeating timer moves
 * on by one page and is stopped by drags, disappearance and loss of the active state. Rotation
 * saves the page first, covers the pager with a snapshot and restores the page afterwards.
 */
#include "Home/VLCarouselViewController.h"

#include <algorithm>
#include <cmath>

#include "API/VLAnalytics.h"
#include "API/VLHTTPClient.h"
#include "Home/VLCarouselFullImageCell.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLRootViewController.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLImageCache.h"
#include "Utilities/VLImageDownloadHelper.h"
#include "foundation/Date.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "net/Request.h"
#include "store/Predicate.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/PageControl.h"
#include "ui/Transitioning.h"
#include "ui/Window.h"

namespace {

constexpr const char* kCarouselSource = "Home_Carousel";
// How far a page's artwork moves across its page (phone, pad).
constexpr double kParallaxPhone = 100;
constexpr double kParallaxPad = 200;

// Both the download queue in refreshContent and the cache lookup in cellForItemAtIndexPath build
// their request here, so the lookup asks for the same URL and header that the download used. An
// item without a carousel image gives nullopt, and both callers then skip it.
std::optional<net::Request> carouselImageRequest(const VLItem& item) {
    auto url = VLItemClassification::imageURLForType(item, VLImageType::MovieCarousel);
    if (!url) return std::nullopt;
    net::Request request;
    request.url = url->absoluteString();
    request.setValue("image/*", "Accept");
    return request;
}

}  // namespace

// Does the clean-up of tearDown for a controller destroyed without that call. It works on the
// members directly, because shared ownership has already ended here and self() can no longer be
// used. The collection is held weakly and may be gone or may outlive the controller, hence the
// lock before its delegate is cleared.
VLCarouselViewController::~VLCarouselViewController() {
    if (autoAnimationTimer_) autoAnimationTimer_->invalidate();
    if (imageDownloadHelper_) imageDownloadHelper_->cancelAllOperations();
    observers_.clear();
    if (auto collection = collectionView_.lock()) collection->setDelegate(nullptr);
}

std::shared_ptr<VLCarouselViewController> VLCarouselViewController::self() {
    return fnd::sharedSelf(this);
}

void VLCarouselViewController::tearDown() {
    invalidateIdleTimer();
    if (imageDownloadHelper_) imageDownloadHelper_->cancelAllOperations();
    observers_.clear();
    if (auto collection = collectionView()) collection->setDelegate(nullptr);
}

// ---- The nib ----

void VLCarouselViewController::loadView() {
    // Registration happens on the first load only; later carousels find the nib under its name.
    if (!ui::Nib::exists(kNibName)) registerNib();
    ui::ViewController::loadView();
}

void VLCarouselViewController::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::View>();
        // The starting frame follows the artwork's ratio: 320 wide gives about 134 high. The
        // flexible masks below let the subviews follow the real size.
        root->setFrame({0, 0, 320, 320 / VLCarouselFullImageCell::kAspectRatio});
        const auto flexible = ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight;

        auto placeholder = ui::View::create(root->bounds());
        placeholder->setAutoresizingMask(flexible);
        placeholder->setAccessibilityIdentifier("carouselPlaceholder");
        root->addSubview(placeholder);
        auto placeholderImage = ui::View::create<ui::ImageView>(placeholder->bounds());
        placeholderImage->setAutoresizingMask(flexible);
        placeholderImage->setContentMode(ui::ContentMode::Center);
        placeholder->addSubview(placeholderImage);

        // Pages side by side with no gaps: the content is (n + 2) page widths.
        auto layout = ui::CollectionViewFlowLayout::create();
        layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        layout->setSectionInset({});
        auto collection = ui::CollectionView::create(root->bounds(), layout);
        collection->setAutoresizingMask(flexible);
        collection->setPagingEnabled(true);
        collection->setShowsHorizontalScrollIndicator(false);
        collection->setShowsVerticalScrollIndicator(false);
        // The collection lies above the placeholder, so a clear background lets the placeholder
        // show until pages cover it.
        collection->setBackgroundColor(gfx::Color::clear());
        collection->setAccessibilityIdentifier("carouselCollection");
        root->addSubview(collection);

        auto pages = ui::View::create<ui::PageControl>({0, root->bounds().height() - ui::PageControl::kHeight,
                                                        root->bounds().width(), ui::PageControl::kHeight});
        pages->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleTopMargin);
        // The page control stays hidden, here and in refreshContent, yet it must exist: its
        // current page is the record of which item is on show, read by alignScrollOffset and
        // didSelectItemAtIndexPath.
        pages->setHidden(true);
        root->addSubview(pages);

        // An owner of another type still gets the view tree, but no outlets and no data source.
        // The delegate is not set here; viewDidLoad does that once the cell nib is registered.
        if (auto carousel = std::dynamic_pointer_cast<VLCarouselViewController>(owner)) {
            collection->setDataSource(carousel);
            carousel->collectionView_ = collection;
            carousel->layout_ = layout;
            carousel->pageControl_ = pages;
            carousel->placeholderImageContainer_ = placeholder;
            carousel->placeholderImageView_ = placeholderImage;
        }
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
}

// ---- Life cycle ----

void VLCarouselViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto collection = collectionView();
    if (collection) collection->setScrollsToTop(false);
    parentContentOffset_ = 0;
    imageDownloadHelper_ = VLImageDownloadHelper::create();
    // Items already in the store from an earlier download are fetched now, so the first appearance
    // can show them without a request.
    createFetchedResultsController();
    if (!ui::Nib::exists(VLCarouselFullImageCell::kNibName)) VLCarouselFullImageCell::registerNib();
    if (collection) {
        collection->registerNib(VLCarouselFullImageCell::kNibName, kCellIdentifier);
        collection->setDelegate(self());
    }
    autoAnimationIdleInterval_ = kAutoAnimationIdleInterval;
}

void VLCarouselViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (layout_) layout_->invalidateLayout();
    // Each appearance gets the full number of retries again, however many the last one used up.
    downloadRetryCount_ = kDownloadRetries;
    if (carouselItem_) downloadCarouselItems(carouselItem_->link());
    alignScrollOffset();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Dropping the old registrations first keeps a second appearance without a disappearance in
    // between from handling each notification twice.
    observers_.clear();
    observers_.push_back(center.addObserver(
        ui::kApplicationDidBecomeActiveNotification, nullptr, weak_from_this(),
        [](const std::shared_ptr<ui::ViewController>& controller, const fnd::Notification&) {
            auto carousel = std::static_pointer_cast<VLCarouselViewController>(controller);
            carousel->alignScrollOffset();
            carousel->startIdleTimer();
        }));
    observers_.push_back(center.addObserver(
        ui::kApplicationWillResignActiveNotification, nullptr, weak_from_this(),
        [](const std::shared_ptr<ui::ViewController>& controller, const fnd::Notification&) {
            std::static_pointer_cast<VLCarouselViewController>(controller)->invalidateIdleTimer();
        }));
}

void VLCarouselViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    startIdleTimer();
}

void VLCarouselViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    invalidateIdleTimer();
    if (auto collection = collectionView()) {
        double width = view()->bounds().width();
        if (width > 0) {
            // A pager caught between two pages is settled on the left one: at width 320 an offset
            // of 500 gives 1.56, so page 1 at 320. Page 0, the leading copy, is left out by the
            // lower bound below. Without a width there is nothing to divide by.
            auto index = static_cast<std::int64_t>(std::floor(collection->contentOffset().x / width));
            auto pages = static_cast<std::int64_t>(collection->numberOfItemsInSection(0));
            if (index >= 1 && index < pages)
                collection->scrollToItemAtIndexPath({0, static_cast<std::size_t>(index)},
                                                    ui::CollectionViewScrollPosition::CenteredHorizontally,
                                                    false);
        }
    }
    observers_.clear();
}

void VLCarouselViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The offset is in points while the page is a count, so a new width makes the old offset point
    // between pages until it is worked out again.
    alignScrollOffset();
}

// ---- Rotation ----

void VLCarouselViewController::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                                double duration) {
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    prepareForRotation();
}

void VLCarouselViewController::didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation) {
    ui::ViewController::didRotateFromInterfaceOrientation(fromOrientation);
    finishRotation();
}

void VLCarouselViewController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    prepareForRotation();
    auto after = [weak = std::weak_ptr<VLCarouselViewController>(self())](
                     const ui::ViewControllerTransitionCoordinatorContext&) {
        if (auto carousel = weak.lock()) carousel->finishRotation();
    };
    // Without a coordinator, or when it does not take the animation, no completion will come. The
    // rotation must then end at once, or rotating_ would stay set and prepareForRotation would
    // ignore later turns.
    if (!coordinator || !coordinator->animateAlongsideTransition({}, after)) finishRotation();
}

// The platform may announce one turn both ways: the steps run once per turn.
void VLCarouselViewController::prepareForRotation() {
    if (rotating_ || !isViewLoaded()) return;
    rotating_ = true;
    auto collection = collectionView();
    if (!collection) return;
    double width = view()->bounds().width();
    // The page must be read while the old width still applies. At width 320 an offset of 640 is
    // page 2; divided by a turned width of 568 the same offset would give page 1.
    indexBeforeRotation_ =
        width > 0 ? static_cast<std::int64_t>(std::floor(collection->contentOffset().x / width)) : 0;
    if (layout_) layout_->invalidateLayout();
    auto cells = collection->visibleCells();
    if (cells.empty()) return;
    auto cell = std::dynamic_pointer_cast<VLCarouselFullImageCell>(cells.front());
    auto artwork = cell ? cell->imageView() : nullptr;
    if (!artwork) return;
    // The picture of the front visible page lies over the collection while its cells are laid out
    // again and reloaded beneath it. Without a visible cell or artwork the turn goes on uncovered.
    auto snapshot = ui::snapshotView(*artwork, false);
    snapshot->setFrame(collection->frame());
    snapshot->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    snapshot->setContentMode(ui::ContentMode::ScaleAspectFit);
    view()->insertSubviewAboveSubview(snapshot, collection);
    rotationSnapshot_ = snapshot;
}

void VLCarouselViewController::finishRotation() {
    if (!rotating_) return;
    rotating_ = false;
    auto collection = collectionView();
    if (collection) {
        // The reload comes before the scroll so that the pages exist at their new size when the
        // saved one is looked up. The index is checked against the new page count, as the content
        // may have changed during the turn.
        collection->reloadData();
        auto pages = static_cast<std::int64_t>(collection->numberOfItemsInSection(0));
        if (indexBeforeRotation_ >= 1 && indexBeforeRotation_ < pages)
            collection->scrollToItemAtIndexPath({0, static_cast<std::size_t>(indexBeforeRotation_)},
                                                ui::CollectionViewScrollPosition::CenteredHorizontally,
                                                false);
    }
    alignScrollOffset();
    // Moving the pointer out empties the member, so the next turn starts without a snapshot. The
    // two closures keep the view alive until the fade has ended and it is removed.
    if (auto snapshot = std::move(rotationSnapshot_)) {
        ui::View::animate(
            0.2, [snapshot] { snapshot->setAlpha(0); },
            [snapshot](bool) { snapshot->removeFromSuperview(); });
    }
}

// ---- Content ----

std::size_t VLCarouselViewController::numberOfItems() const {
    return fetchedResultsController_ ? fetchedResultsController_->fetchedObjects().size() : 0;
}

// Maps a page to its item, wrapping at both ends; null when there are no items.
std::shared_ptr<VLItem> VLCarouselViewController::itemForPage(std::int64_t page) const {
    auto n = static_cast<std::int64_t>(numberOfItems());
    if (n == 0) return nullptr;
    // Page 1 is the first item. With n = 3, page 0 gives -1 % 3 = -1, then 2, the last item; page
    // 4 gives 3 % 3 = 0, the first. Adding n before the second remainder is needed because % keeps
    // the sign of a negative left side in C++.
    std::int64_t index = ((page - 1) % n + n) % n;
    return std::dynamic_pointer_cast<VLItem>(
        fetchedResultsController_->fetchedObjects()[static_cast<std::size_t>(index)]);
}

void VLCarouselViewController::createFetchedResultsController() {
    // The old controller is detached and dropped before the checks below, so a missing service or
    // carousel item leaves an empty carousel rather than the previous channel's items.
    if (fetchedResultsController_) fetchedResultsController_->setDelegate({});
    fetchedResultsController_.reset();
    auto service = VLCoreDataService::registeredService();
    if (!service || !carouselItem_) return;
    using store::Key;
    // The predicate takes the time and the language as they are now. A later change of either
    // counts only once this method runs again.
    auto predicate = Key("SELF.channel.guid") == carouselItem_->navigationalGUID() &&
                     Key("SELF.channel.ttlExpiration") > fnd::Date::now() &&
                     Key("SELF.channel.userLanguage") == VTLM::system_preferredLanguageString();
    auto controller = store::FetchedResultsController::create(
        VLItem::entityName(), service->mainContext(), {}, predicate, VLItemAttributes::indexInChannel, true);
    controller->setDelegate(std::static_pointer_cast<store::FetchedResultsControllerDelegate>(self()));
    // A failed fetch is logged and the controller is kept all the same, with its delegate in
    // place.
    if (auto fetched = controller->performFetch(); !fetched)
        VLOG_ERROR("Carousel fetch failed: ", fetched.error()->description());
    fetchedResultsController_ = std::move(controller);
}

void VLCarouselViewController::downloadCarouselItems(const std::string& path) {
    // Items at hand make a request needless. This also ends a pending retry when items have turned
    // up during its delay.
    if (numberOfItems() > 0) {
        refreshContent();
        return;
    }
    auto client = VLHTTPClient::sharedClient();
    if (!client) return;
    // The callback holds the controller weakly, so a request still under way does not keep a
    // closed carousel alive.
    client->browseToPath(path, false, true,
                         [weak = std::weak_ptr<VLCarouselViewController>(self()), path](
                             fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                             auto carousel = weak.lock();
                             if (!carousel) return;
                             // Only a channel counts as success. An answer of another type without
                             // an error is logged and retried like a failure.
                             if (!error && std::dynamic_pointer_cast<VLChannel>(result)) {
                                 carousel->createFetchedResultsController();
                                 carousel->refreshContent();
                                 return;
                             }
                             VLOG_ERROR("Failed to refresh carousel ",
                                        error ? error->description() : std::string("(null)"), " ",
                                        result ? result->className() : std::string("(null)"));
                             // With two retries left, a first failure leaves one, a second leaves
                             // none, and a third ends the attempts until the next appearance.
                             if (carousel->downloadRetryCount_ >= 1) {
                                 --carousel->downloadRetryCount_;
                                 fnd::dispatchMainAfter(kDownloadRetryDelay, [weak, path] {
                                     if (auto again = weak.lock()) again->downloadCarouselItems(path);
                                 });
                             }
                         });
}

// Brings the pager in line with the fetched items, after a download or a change in the store. It
// may run with no items, with one, or before there is a collection; artwork is queued even in the
// last case.
void VLCarouselViewController::refreshContent() {
    auto collection = collectionView();
    const std::size_t n = numberOfItems();
    if (pageControl_) pageControl_->setNumberOfPages(static_cast<long>(n));
    // Every page's artwork, one download at a time, in item order.
    if (imageDownloadHelper_ && fetchedResultsController_) {
        for (const auto& object : fetchedResultsController_->fetchedObjects()) {
            auto item = std::dynamic_pointer_cast<VLItem>(object);
            if (!item) continue;
            if (auto request = carouselImageRequest(*item))
                imageDownloadHelper_->requestImage(*request, item);
        }
    }
    if (!collection) return;
    collection->reloadData();
    // A single item still has three pages, all showing that item, so scrolling is turned off
    // instead of letting it page onto itself.
    collection->setScrollEnabled(n > 1);
    if (pageControl_) pageControl_->setHidden(true);
    // One page width in is page 1, the first real item; offset 0 would show the copy of the last.
    collection->setContentOffset({collection->bounds().width(), collection->contentOffset().y});
    // A channel that shrank below two items keeps no timer from before.
    if (n < 2) invalidateIdleTimer();
    // A timer that is already running is kept with its current phase, since startIdleTimer returns
    // when there is one.
    startIdleTimer();
}

void VLCarouselViewController::alignScrollOffset() {
    auto collection = collectionView();
    if (!collection || !pageControl_) return;
    // A finger or a running scroll owns the offset.
    if (collection->isTracking() || collection->isDecelerating() || collection->isScrollAnimating()) return;
    // The added 1 skips the leading copy: at width 320, current page 0 belongs at 320 and current
    // page 2 at 960.
    double wanted = collection->bounds().width() * static_cast<double>(pageControl_->currentPage() + 1);
    gfx::Point offset = collection->contentOffset();
    if (offset.x != wanted) collection->setContentOffset({wanted, offset.y});
}

// ---- The timer ----

void VLCarouselViewController::startIdleTimer() {
    // Starting is idempotent, so callers need not know whether a timer runs. Fewer than two items
    // leave nothing to advance to.
    if (autoAnimationTimer_ || numberOfItems() < 2) return;
    // A refresh out of sight leaves the start to the next appearance.
    if (!isVisible()) return;
    // A refresh under the finger leaves the start to the drag's end, a full interval later.
    if (auto collection = collectionView(); collection && collection->isTracking()) return;
    autoAnimationTimer_ = fnd::Timer::scheduled(autoAnimationIdleInterval_, true,
                                                std::weak_ptr<VLCarouselViewController>(self()),
                                                &VLCarouselViewController::performAutoAnimation);
}

void VLCarouselViewController::invalidateIdleTimer() {
    if (autoAnimationTimer_) autoAnimationTimer_->invalidate();
    // The pointer must be cleared too, because startIdleTimer takes a set pointer for a running
    // timer.
    autoAnimationTimer_.reset();
}

void VLCarouselViewController::performAutoAnimation() {
    auto collection = collectionView();
    if (!collection) return;
    gfx::Point offset = collection->contentOffset();
    // The step has no end check. From the last item it heads for the trailing copy of the first,
    // and the scroll callbacks make the jump back to the real page.
    collection->setContentOffset({offset.x + collection->bounds().width(), offset.y}, true);
}

// ---- Scrolling ----

bool VLCarouselViewController::updatePageAndContentOffsets() {
    auto collection = collectionView();
    const auto n = static_cast<double>(numberOfItems());
    if (!collection || n == 0) return false;
    gfx::Rect bounds = collection->bounds();
    const double w = bounds.width();
    // Nothing to page through before the pager has a width.
    if (w <= 0) return false;
    const double x = bounds.origin.x;
    const double total = (n + 2) * w;
    // The distance from the right edge of the visible part to the end of the content.
    const double toEnd = total - (w + x);
    const double threshold = 0.25 * w;
    if (toEnd < threshold) {
        // This equals x - n * w, the same picture n pages earlier. With n = 3 and w = 320 the
        // total is 1600; at x = 1250 toEnd is 30, below the threshold of 80, and the new x is 290.
        // Page 4 at 1280 and page 1 at 320 show the same item, so both places lie 30 before it.
        bounds.origin.x = w - toEnd;
        collection->setBounds(bounds);
        return true;
    }
    if (x < threshold) {
        // This equals x + n * w, the mirror case: with n = 3 and w = 320, x = 50 becomes 1600 -
        // 640 + 50 = 1010. That is far enough from the end not to trigger the first branch in
        // turn.
        bounds.origin.x = total - 2 * w + x;
        collection->setBounds(bounds);
        return true;
    }
    // Rounding makes the nearer page current: at width 320, x = 470 is still page 1 and x = 490 is
    // page 2. A copy may be the nearer one before the jump, so the index wraps as in itemForPage.
    auto page = static_cast<std::int64_t>(std::lround(x / w));
    auto count = static_cast<std::int64_t>(n);
    if (pageControl_) pageControl_->setCurrentPage(static_cast<long>(((page - 1) % count + count) % count));
    return false;
}

void VLCarouselViewController::updateParallax() {
    auto collection = collectionView();
    if (!collection || !layout_) return;
    const gfx::Point offset = collection->contentOffset();
    const gfx::Size size = collection->bounds().size;
    // The full travel is spread over the whole way of a page across the pager, from just outside
    // one edge to just outside the other.
    const double travel = isPad() ? kParallaxPad : kParallaxPhone;
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect({offset, size})) {
        const double itemWidth = attributes->size().width;
        const double span = size.width + itemWidth;
        if (span <= 0) continue;
        // t is the position of the page's right edge as a share of that way. For equal widths it
        // is 0 when the page has just left on the left, 0.5 when it fills the pager and 1 when it
        // waits on the right.
        const double t = (attributes->center().x - offset.x + itemWidth / 2) / span;
        auto cell = std::dynamic_pointer_cast<VLCarouselFullImageCell>(
            collection->cellForItemAtIndexPath(attributes->indexPath()));
        auto artwork = cell ? cell->imageView() : nullptr;
        if (!artwork) continue;
        gfx::Rect frame = artwork->frame();
        // With a travel of 100 the artwork stands at 50 for t = 0, at 0 for t = 0.5 and at -50 for
        // t = 1. It shifts against the page's own movement and so seems to lag behind it.
        frame.origin.x = travel * (0.5 - t);
        artwork->setFrame(frame);
    }
}

void VLCarouselViewController::scrollViewDidScroll(ui::ScrollView&) {
    // After a jump the offset read by this call is outdated, so the parallax is left out here.
    if (updatePageAndContentOffsets()) return;
    updateParallax();
}

void VLCarouselViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // The timer must not move the pages under a finger; scrollViewDidEndDragging starts it again
    // with a full interval.
    invalidateIdleTimer();
}

void VLCarouselViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    startIdleTimer();
    VLAnalyticsTrackEvent("Home", "Home_CarouselSwipe", std::nullopt, std::nullopt);
}

// ---- Collection view ----

std::size_t VLCarouselViewController::numberOfItemsInSection(ui::CollectionView&, std::size_t) {
    const std::size_t n = numberOfItems();
    // Three items give five pages: 3, 1, 2, 3, 1. With none there are no copies either, so
    // itemForPage is not asked for an item that cannot exist.
    return n == 0 ? 0 : n + 2;
}

std::shared_ptr<ui::CollectionViewCell> VLCarouselViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = collectionView.dequeueReusableCell<VLCarouselFullImageCell>(kCellIdentifier, indexPath);
    if (!cell) return nullptr;
    cell->contentView()->setClipsToBounds(true);
    if (theme_) cell->apply(*theme_);
    auto item = itemForPage(static_cast<std::int64_t>(indexPath.item()));
    gfx::ImagePtr image;
    if (item) {
        auto cache = VLImageCache::sharedImageCache();
        if (auto request = carouselImageRequest(*item); request && cache)
            image = cache->cachedImageForRequest(*request);
    }
    cell->configureWithItem(item, image);
    // This must follow the configuration, which resets the alphas and the image constraints. The
    // stored offset gives a page that scrolls in the fade or stretch its host's position calls
    // for.
    updateCell(cell, parentContentOffset_);
    return cell;
}

void VLCarouselViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) {
    if (!pageControl_) return;
    // The page on show, not the touched index path.
    auto item = itemForPage(pageControl_->currentPage() + 1);
    // Billboards are for display only and lead nowhere.
    if (!item || item->itemType() == VLItemType::Billboard) return;
    if (auto host = host_.lock()) host->navigateToCatalogItem(item, std::string(kCarouselSource), nullptr);
}

std::optional<gfx::Size> VLCarouselViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                          ui::CollectionViewLayout&,
                                                                          const ui::IndexPath&) {
    // A page is exactly as large as the pager. The offset arithmetic relies on this, since it
    // treats one bounds width as one page.
    return collectionView.frame().size;
}

void VLCarouselViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    refreshContent();
}

// ---- The host's vertical offset ----

void VLCarouselViewController::updateVisibleCellsForOffset(double offset) {
    // The offset is stored even without a collection or visible cells, because
    // cellForItemAtIndexPath applies it to the cells it hands out later.
    parentContentOffset_ = offset;
    auto collection = collectionView();
    if (!collection) return;
    auto cells = collection->visibleCells();
    if (cells.empty()) return;
    updateCell(std::dynamic_pointer_cast<VLCarouselFullImageCell>(cells.front()), offset);
}

// Sets a page's look from the host's vertical offset: zero or more fades the text, below zero
// stretches the artwork. Each branch also undoes what the other one set, so the offset may jump
// between them in any way.
void VLCarouselViewController::updateCell(const std::shared_ptr<VLCarouselFullImageCell>& cell,
                                          double parentContentOffset) {
    if (!cell) return;
    auto top = cell->imageViewTopLayoutConstraint();
    auto left = cell->imageViewLeftLayoutConstraint();
    auto right = cell->imageViewRightLayoutConstraint();
    const auto labels = {cell->titleLabel(), cell->titleDescriptionLabel(), cell->line3Label()};
    if (parentContentOffset >= 0) {
        // At half of kTextFadeDistance the text has alpha 0.5; beyond the full distance the clamp
        // holds it at 0.
        double alpha = std::clamp(1 - std::fabs(parentContentOffset) / kTextFadeDistance, 0.0, 1.0);
        for (const auto& label : labels) {
            if (label) label->setAlpha(alpha);
        }
        for (const auto& constraint : {top, left, right}) {
            if (constraint) constraint->setConstant(0);
        }
        // Clipping keeps artwork shifted by the parallax from spilling over the neighbouring page.
        cell->contentView()->setClipsToBounds(true);
    } else {
        for (const auto& label : labels) {
            if (label) label->setAlpha(1);
        }
        // Pulled down: the artwork grows upwards and to both sides, keeping its ratio.
        if (top) top->setConstant(parentContentOffset);
        // Half of the added width goes to each side. An offset of -36 gives -43 per side: 36 more
        // in height and 86 more in width, which is again 43 : 18.
        const double side = cell->aspectRatio() * 0.5 * parentContentOffset;
        if (left) left->setConstant(side);
        if (right) right->setConstant(side);
        // The enlarged artwork reaches beyond the page and would be cut off at its edge if
        // clipping stayed on.
        cell->contentView()->setClipsToBounds(false);
    }
}

// ---- Theming ----

void VLCarouselViewController::apply(const Theme& theme) {
    if (placeholderImageContainer_) theme.applyToView(*placeholderImageContainer_, ThemeViewType::Asset);
    if (placeholderImageView_) theme.applyToPlaceholderImageView(*placeholderImageView_);
}
