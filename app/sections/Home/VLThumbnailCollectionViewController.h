#pragma once
// The tablet screen that shows one folder's channel as a grid of thumbnail tiles (the watch list, the
// recently-watched list, sub-folders): 225 x 200 point tiles on the grid flow layout, watched-progress
// bars from the bookmark cache, pinned alphabetic section headers, a paging indicator below the
// items while further pages load, removal from the watch list by a long press and a tap on the tile's
// delete overlay, and the top tile kept in place across a rotation.
//
//   auto grid = ui::ViewController::create<VLThumbnailCollectionViewController>();
//   grid->setTitle(item->title());
//   grid->setBrowsePath(item->link());
//   grid->setShowProgressIndicators(true);
//   grid->setEnableSwipeToDelete(true);            // before the view loads
//   navigation->pushViewController(grid, true);
//
// Its nib "VLThumbnailCollectionViewController" (see registerNibs) is a full-size collection view on
// the grid flow layout. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Home/VLThumbnailViewControllerConfigurationDelegate.h"
#include "ScreenKit/VLCollectionViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "Views/VLCollectionViewFlowLayout.h"
#include "foundation/Device.h"

namespace ui {
class GestureRecognizer;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui
class VLThumbnailCell;

class VLThumbnailCollectionViewController : public VLCollectionViewController,
                                            public VLCollectionViewControllerOverscrollDelegate,
                                            public VLCollectionViewFlowLayoutDelegate,
                                            public VLTransitionView,
                                            public VLThumbnailViewControllerConfigurationDelegate {
  public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr const char* kNibName = "VLThumbnailCollectionViewController";

    std::string className() const override { return "VLThumbnailCollectionViewController"; }

    // The screen's own nib and those of its tiles, header and paging indicator.
    static void registerNibs();

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation) override;

    // ---- Configuration ----
    void setTitle(std::string title) override;
    void setBrowsePath(std::optional<std::string> path) override;
    bool showProgressIndicators() const { return showProgressIndicators_; }
    void setShowProgressIndicators(bool show) override { showProgressIndicators_ = show; }
    void setShowLogoInTitle(bool show) override;
    void showSearchButton() override;
    bool enableSwipeToDelete() const { return enableSwipeToDelete_; }
    void setEnableSwipeToDelete(bool enable) override { enableSwipeToDelete_ = enable; }

    // ---- State ----
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
        return longPress_;
    }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return tap_; }
    bool isDeleteActive() const { return isDeleteActive_; }
    const std::optional<ui::IndexPath>& deleteIndexPath() const { return deleteIndexPath_; }
    const std::optional<ui::IndexPath>& topVisibleIndexPath() const { return topVisibleIndexPath_; }
    fnd::InterfaceOrientation lastOrientation() const { return lastOrientation_; }
    bool displayPagingView() const { return displayPagingView_; }

    // ---- For the bases and hosts ----
    std::shared_ptr<ui::View> viewForTransition() override;
    bool customTransitionIsInteractive() const override { return true; }
    // 2 (series card) when the first selected item is a series, else 1 (zoom).
    VLTransitionType transitionType() const override;
    bool shouldShowLogoOverscroll() override;
    std::optional<bool> shouldShowPagingIndicator() override { return displayPagingView_; }
    void showPagingView() override;
    void hidePagingView() override;
    void applyTheming() override;
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;

    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    // A tile that scrolled away stops its picture's download.
    void didEndDisplayingCell(ui::CollectionView& collectionView,
                              const std::shared_ptr<ui::CollectionViewCell>& cell,
                              const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ---- Own operations ----
    void updateProgressForCell(VLThumbnailCell& cell, const VLItem& item);
    void activateDeletionMode(ui::GestureRecognizer& recognizer);
    void deactivateDeletionMode(ui::GestureRecognizer& recognizer);
    void cancelDeleteMode();

    void controllerWillChangeContent(store::FetchedResultsController& controller) override;

  protected:
    void didShowContent() override;

  private:
    std::shared_ptr<VLThumbnailCell> cellAt(const std::optional<ui::IndexPath>& indexPath);
    void updateHeaderSize();
    // The item at the top of the grid, in sight below its section's pinned header.
    void scrollItemToTop(const ui::IndexPath& indexPath);
    void invalidateLayout();
    void removeFromWatchlist(const ui::IndexPath& indexPath);
    // Where the marked item is now: store changes move it, or take it away, while its overlay shows.
    std::optional<ui::IndexPath> markedIndexPath() const;

    bool showProgressIndicators_ = false;
    bool enableSwipeToDelete_ = false;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    bool isDeleteActive_ = false;
    std::optional<ui::IndexPath> deleteIndexPath_;
    std::weak_ptr<VLItem> deleteItem_;
    std::optional<ui::IndexPath> topVisibleIndexPath_;
    fnd::InterfaceOrientation lastOrientation_ = fnd::InterfaceOrientation::Unknown;
    bool displayPagingView_ = false;
    // The indicator showed when the running change batch began.
    bool pagingBeforeBatch_ = false;
};
