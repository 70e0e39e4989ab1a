#pragma once
// The home carousel: the full-width pager at the top of the landing page. It shows the items of the
// channel its carousel item names, as pages that scroll sideways without end and advance by
// themselves every 7.5 seconds; it downloads the feed when the store has no rows, prefetches the
// large artwork one image at a time, stretches and fades the visible page with the host's vertical
// scroll position, and opens the tapped item through the host.
//
//   auto carousel = ui::ViewController::create<VLCarouselViewController>();
//   carousel->setCarouselItem(item);                                 // link: the feed path
//   carousel->setHorizontalScrollingShelvesTableViewController(host);   // held weakly
//   host->addChildViewController(carousel); ...
//   carousel->updateVisibleCellsForOffset(table->contentOffset().y + table->contentInset().top);
//   carousel->invalidateIdleTimer();   // the host's own drags, drawer pans, rotations
//   carousel->startIdleTimer();
//
// Pages: with n items there are n + 2 pages, each as large as the collection view. Page 0 shows the
// last item, pages 1 ... n the items in order and page n + 1 the first item again; when the offset
// comes within a quarter page of either end it jumps by n pages to the twin page, so the jump does
// not show. With no items there are no pages; with one item the pager does not scroll and the timer
// never starts. The page control (always hidden) holds the index of the item on show. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Home/VLHomeCarousel.h"
#include "Theme/Theme.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "store/FetchedResultsController.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ViewController.h"

namespace fnd {
class Timer;
}
namespace ui {
class ImageView;
class PageControl;
}  // namespace ui
class VLCarouselFullImageCell;
class VLImageDownloadHelper;
class VLItem;
class VLRootViewController;

class VLCarouselViewController : public ui::ViewController,
                                 public ui::CollectionViewDataSource,
                                 public ui::CollectionViewDelegateFlowLayout,
                                 public store::FetchedResultsControllerDelegate,
                                 public Themeable,
                                 public VLHomeCarousel {
  public:
    static constexpr const char* kNibName = "VLCarouselViewController";
    static constexpr const char* kCellIdentifier = "VLCarouselFullImageCell";
    static constexpr double kAutoAnimationIdleInterval = 7.5;
    static constexpr int kDownloadRetries = 3;
    static constexpr double kDownloadRetryDelay = 1.0;
    // A host offset of this many points fades the texts out completely.
    static constexpr double kTextFadeDistance = 124;

    ~VLCarouselViewController() override;
    std::string className() const override { return "VLCarouselViewController"; }
    // Registers the nib when it is not yet registered, then loads it.
    void loadView() override;
    static void registerNib();

    // ---- Set by the host ----
    std::shared_ptr<VLItem> carouselItem() const override { return carouselItem_; }
    void setCarouselItem(std::shared_ptr<VLItem> item) override { carouselItem_ = std::move(item); }
    // The hosting page: taps navigate through it.
    std::shared_ptr<VLRootViewController> horizontalScrollingShelvesTableViewController() const {
        return host_.lock();
    }
    void setHorizontalScrollingShelvesTableViewController(
        const std::weak_ptr<VLRootViewController>& host) override {
        host_ = host;
    }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) override { theme_ = std::move(theme); }

    // ---- Outlets ----
    std::shared_ptr<ui::CollectionView> collectionView() const override { return collectionView_.lock(); }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& layout() const { return layout_; }
    const std::shared_ptr<ui::View>& placeholderImageContainer() const { return placeholderImageContainer_; }
    const std::shared_ptr<ui::ImageView>& placeholderImageView() const { return placeholderImageView_; }

    // ---- State ----
    const std::shared_ptr<store::FetchedResultsController>& fetchedResultsController() const {
        return fetchedResultsController_;
    }
    const std::shared_ptr<VLImageDownloadHelper>& imageDownloadHelper() const { return imageDownloadHelper_; }
    const std::shared_ptr<fnd::Timer>& autoAnimationTimer() const { return autoAnimationTimer_; }
    double autoAnimationIdleInterval() const { return autoAnimationIdleInterval_; }
    int downloadRetryCount() const { return downloadRetryCount_; }
    double parentContentOffset() const { return parentContentOffset_; }
    // The number of items on show.
    std::size_t numberOfItems() const;
    // The item a page shows (page 0 the last, n + 1 the first); nothing without items.
    std::shared_ptr<VLItem> itemForPage(std::int64_t page) const;

    // ---- Host operations ----
    void startIdleTimer() override;
    void invalidateIdleTimer() override;
    void updateVisibleCellsForOffset(double offset) override;
    // Themes the placeholder; the theme is not kept.
    void apply(const Theme& theme) override;

    // ---- Life cycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation) override;
    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;

    // ---- Content ----
    void createFetchedResultsController();
    void downloadCarouselItems(const std::string& path);
    void refreshContent();
    void alignScrollOffset();
    void performAutoAnimation();
    void updateCell(const std::shared_ptr<VLCarouselFullImageCell>& cell, double parentContentOffset);
    // Stops the timer and the image downloads, drops the observers and leaves the collection view.
    void tearDown();

    // ---- Collection view ----
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                    ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

  private:
    // Says whether it moved the offset (the nested scroll report then did the rest).
    bool updatePageAndContentOffsets();
    void updateParallax();
    void prepareForRotation();
    void finishRotation();
    std::shared_ptr<VLCarouselViewController> self();

    std::shared_ptr<VLItem> carouselItem_;
    std::weak_ptr<VLRootViewController> host_;
    std::shared_ptr<Theme> theme_;

    std::weak_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::CollectionViewFlowLayout> layout_;
    std::shared_ptr<ui::View> placeholderImageContainer_;
    std::shared_ptr<ui::ImageView> placeholderImageView_;

    std::shared_ptr<store::FetchedResultsController> fetchedResultsController_;
    std::shared_ptr<VLImageDownloadHelper> imageDownloadHelper_;
    std::shared_ptr<fnd::Timer> autoAnimationTimer_;
    double autoAnimationIdleInterval_ = kAutoAnimationIdleInterval;
    int downloadRetryCount_ = 0;
    double parentContentOffset_ = 0;
    std::int64_t indexBeforeRotation_ = 0;
    std::shared_ptr<ui::View> rotationSnapshot_;
    bool rotating_ = false;
    std::vector<fnd::Subscription> observers_;
};
