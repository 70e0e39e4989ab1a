#pragma once
// The grid form of the browsing screens: a collection view whose items are the fetched items of the
// folder's channel. The screen kit's fetched-list adapter records the store's changes during one
// fetched-results batch and replays them as one batch of animated collection updates, except where
// the grid reloads instead: a batch with a section change, a batch whose last change is the first item
// into an empty section or the last out of a section, and any batch while the grid is in no window. It also
// moves an optional blurred hero header with the scroll offset and shows the pull-down logo when its
// overscroll delegate wants it.
//
//   class SeasonScreen : public VLCollectionViewController {
//       std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& grid,
//                                                                      const ui::IndexPath& path) override;
//   };
//
// The collection view comes from the screen's nib (setCollectionView). The empty-list label, the
// paging footer and the headers follow what the grid shows after each batch. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScreenKit/VLBrowsingViewController.h"
#include "ScreenKit/VLFetchedListAdapter.h"
#include "ScreenKit/VLOverscrollLogo.h"
#include "store/FetchedResultsController.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"

namespace ui {
class ImageView;
class LayoutConstraint;
}  // namespace ui
class VLCustomBlurImageView;

class VLCollectionViewControllerOverscrollDelegate {
  public:
    virtual ~VLCollectionViewControllerOverscrollDelegate() = default;
    virtual bool shouldShowLogoOverscroll() = 0;
};

class VLCollectionViewController : public VLBrowsingViewController,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegateFlowLayout,
                                   public store::FetchedResultsControllerDelegate {
  public:
    static constexpr double kNoDataDelay = 0.5;
    static constexpr double kOverscrollTop = 64;

    ~VLCollectionViewController() override;
    std::string className() const override { return "VLCollectionViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- Fields ----
    bool shouldReloadCollectionView() const { return shouldReloadCollectionView_; }
    void setShouldReloadCollectionView(bool value) { shouldReloadCollectionView_ = value; }
    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    void setCollectionView(const std::shared_ptr<ui::CollectionView>& view) { collectionView_ = view; }
    const std::shared_ptr<VLCustomBlurImageView>& heroImageBlurView() const { return heroImageBlurView_; }
    void setHeroImageBlurView(std::shared_ptr<VLCustomBlurImageView> view) {
        heroImageBlurView_ = std::move(view);
    }
    const std::optional<std::string>& heroImagePath() const { return heroImagePath_; }
    void setHeroImagePath(std::optional<std::string> path) { heroImagePath_ = std::move(path); }
    std::shared_ptr<VLCollectionViewControllerOverscrollDelegate> overscrollDelegate() const {
        return overscrollDelegate_.lock();
    }
    void setOverscrollDelegate(
        const std::shared_ptr<VLCollectionViewControllerOverscrollDelegate>& delegate) {
        overscrollDelegate_ = delegate;
    }
    const std::vector<VLListObjectChange>& objectChanges() const { return adapter_.objectChanges(); }
    const std::vector<VLListSectionChange>& sectionChanges() const { return adapter_.sectionChanges(); }
    const std::shared_ptr<ui::ImageView>& overscrollIcon() const { return overscrollLogo_.icon(); }

    // ---- Hooks of the browsing base ----
    // The base's fetch, then one empty change batch's end.
    void setupFetchedResultsController() override;
    // Re-reads the store when the grid appeared empty, then the empty-list label.
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    // Re-fetches with the delegate detached and reloads the whole grid.
    void refreshDataInView() override;
    std::shared_ptr<ui::ScrollView> castAdjustScrollView() override;

    // The last recorded change decides: an insert into a section the grid shows empty, or a delete of a
    // section's only item shown, asks for a full reload.
    bool shouldReloadCollectionViewToPreventKnownIssue();

    // ---- Data source and delegate ----
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    // No cell here: the subclasses supply theirs.
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;
    // The hero header and the pull-down logo; overrides call this one.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ---- Fetched-results delegate ----
    void controllerWillChangeContent(store::FetchedResultsController& controller) override;
    void controllerDidChangeObject(store::FetchedResultsController& controller,
                                   const std::shared_ptr<store::Object>& object,
                                   std::optional<store::IndexPath> indexPath, store::ChangeType type,
                                   std::optional<store::IndexPath> newIndexPath) override;
    void controllerDidChangeSection(store::FetchedResultsController& controller,
                                    const store::SectionInfo& section, std::size_t sectionIndex,
                                    store::ChangeType type) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

    // The fetched item at an index path, or nothing.
    std::shared_ptr<VLItem> itemAtIndexPath(const ui::IndexPath& indexPath) const;

  protected:
    // After every batch and reload: what follows the rows the grid shows now (the paging footer while
    // paging, the empty-list label). Subclasses add their own and call this one.
    virtual void didShowContent();

  private:
    void setUpOverscrollLogo();
    void scheduleNoDataCheck();

    bool shouldReloadCollectionView_ = false;
    std::weak_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<VLCustomBlurImageView> heroImageBlurView_;
    std::optional<std::string> heroImagePath_;
    std::weak_ptr<VLCollectionViewControllerOverscrollDelegate> overscrollDelegate_;
    VLFetchedListAdapter adapter_;
    VLOverscrollLogo overscrollLogo_;
};
