#pragma once
// The detail page of every playable catalogue item (a movie, an episode): its key art with the play
// button (VLEpisodeThumbnail) above one detail panel with its texts, metadata rows and watch-list
// button (VLEpisodeDetailView), as the two one-item sections of a collection view. Scrolling moves the
// key art at half speed under the panel; pulling down stretches it.
//
//   auto screen = ui::ViewController::create<VLEpisodeViewController>();   // the nib of its name
//   screen->setTheme(VLRootViewController::themeForActiveProfile());
//   screen->setAssetItem(item);                                           // before the view loads
//   navigation->pushViewController(screen, true);
//
// Play hands the item and the key art's current image to the base's playCatalogItem. The watch-list
// button adds or removes the item on the back end, then marks the stored rows and flips the panel.
// Main thread only.

#include <functional>
#include <memory>

#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransitionView.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "ui/CollectionViewFlowLayout.h"

namespace ui {
class Button;
class CollectionView;
class ImageView;
}  // namespace ui
class VLEpisodeDetailView;
class VLEpisodeThumbnail;
class VLEpisodeViewCollectionViewLayout;
class VLItem;

class VLEpisodeViewController : public VLRootViewController,
                                public VLTransitionView,
                                public ui::CollectionViewDataSource,
                                public ui::CollectionViewDelegateFlowLayout {
  public:
    static constexpr const char* kNibName = "VLEpisodeViewController";
    static constexpr const char* kThumbnailCellIdentifier = "ThumbnailCell";
    static constexpr const char* kDetailCellIdentifier = "DetailCell";
    // Panel widths on a tablet; a phone uses the screen's width.
    static constexpr double kPadPortraitDetailWidth = 725;
    static constexpr double kPadLandscapeDetailWidth = 890;
    // The key art's ratio (16:9, as the platform holds it in single precision).
    static constexpr double kKeyArtRatio = 1.7777777910232544;
    static constexpr double kPadLandscapeKeyArtInset = 15;
    // The watch-list icon's animation: delay, fade and spring back.
    static constexpr double kWatchlistFadeDelay = 0.1;
    static constexpr double kWatchlistFadeDuration = 0.2;
    static constexpr double kWatchlistSpringDuration = 0.5;
    static constexpr const char* kAddFailedMessage = "Could not add to watch list. Please try again later.";
    static constexpr const char* kRemoveFailedMessage =
        "Could not remove from watch list. Please try again later.";

    // The screen's nib and those of its key art and panel.
    static void registerNibs();

    std::string className() const override { return "VLEpisodeViewController"; }
    bool isCustomTransitionDestination() const override { return true; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;
    ~VLEpisodeViewController() override;

    const std::shared_ptr<VLItem>& assetItem() const { return assetItem_; }
    void setAssetItem(std::shared_ptr<VLItem> item) { assetItem_ = std::move(item); }
    const std::shared_ptr<VLEpisodeThumbnail>& episodeThumbnail() const { return episodeThumbnail_; }
    const std::shared_ptr<VLEpisodeDetailView>& episodeDetailView() const { return episodeDetailView_; }
    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    std::shared_ptr<VLEpisodeViewCollectionViewLayout> flowLayout() const { return flowLayout_.lock(); }
    void setCollectionView(const std::shared_ptr<ui::CollectionView>& collectionView);
    const ui::LayoutConstraintPtr& thumbnailTopConstraint() const { return thumbnailTopConstraint_; }
    const ui::LayoutConstraintPtr& thumbnailBottomConstraint() const { return thumbnailBottomConstraint_; }
    const ui::LayoutConstraintPtr& thumbnailLeftConstraint() const { return thumbnailLeftConstraint_; }
    const ui::LayoutConstraintPtr& thumbnailRightConstraint() const { return thumbnailRightConstraint_; }
    const ui::LayoutConstraintPtr& detailsWidthConstraint() const { return detailsWidthConstraint_; }
    gfx::Size detailViewSize() const { return detailViewSize_; }
    gfx::Size detailViewLandscapeSize() const { return detailViewLandscapeSize_; }
    // The key art's image view and the play button.
    std::shared_ptr<ui::ImageView> keyArtImageView() const;
    std::shared_ptr<ui::Button> playButton() const;
    // A watch-list request is running (the button is busy).
    bool isWatchlistRequestRunning() const { return watchlistRequestRunning_; }

    // When set, the play button runs this instead of the base's play entry point (the item, no
    // transitioning delegate, the key art as splash image).
    std::function<void(const std::shared_ptr<VLItem>&,
                       const std::shared_ptr<ui::ViewControllerTransitioningDelegate>&, gfx::ImagePtr)>
        playCatalogItemAction;

    // ---- Actions ----
    void onPlayButton();
    void onAddToWatchlist();
    // Flips the panel's flag, reconfigures its button and enables it.
    void toggleWatchlistStatusWithCompletion(std::function<void()> completion);
    // The former name of onPlayButton.
    void playButtonTapped() { onPlayButton(); }

    // ---- Hooks of the base ----
    void applyTheming() override;
    std::shared_ptr<ui::ScrollView> castAdjustScrollView() override;
    // The key-art image view.
    std::shared_ptr<ui::View> viewForTransition() override;
    // The base's animators first; a player screen coming or going zooms from or to the key art.
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override;
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override;

    // ---- Collection view ----
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override { return 2; }
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                    ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                          ui::CollectionViewLayout& layout,
                                                          std::size_t section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout,
                                                              std::size_t section) override {
        return 0.0;
    }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

  private:
    void setupEpisodeDetailView();
    void setupEpisodeThumbnailView();
    void updateDetailWidthForOrientation(fnd::InterfaceOrientation orientation);
    void setDetailWidth(double width);
    void watchlistChanged();
    // The end of the watch-list icon's fade: sends the request decided at the tap, and marks the
    // stored rows when it succeeds, whether or not the screen is still there.
    static void sendWatchlistRequest(const std::shared_ptr<VLItem>& item, bool adding,
                                     const std::weak_ptr<VLEpisodeViewController>& screen);
    void finishWatchlistRequest(bool adding, bool succeeded);

    std::shared_ptr<VLItem> assetItem_;
    std::shared_ptr<VLEpisodeThumbnail> episodeThumbnail_;
    std::shared_ptr<VLEpisodeDetailView> episodeDetailView_;
    std::weak_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<VLEpisodeViewCollectionViewLayout> flowLayout_;
    ui::LayoutConstraintPtr thumbnailTopConstraint_;
    ui::LayoutConstraintPtr thumbnailBottomConstraint_;
    ui::LayoutConstraintPtr thumbnailLeftConstraint_;
    ui::LayoutConstraintPtr thumbnailRightConstraint_;
    ui::LayoutConstraintPtr detailsWidthConstraint_;
    gfx::Size detailViewSize_;
    gfx::Size detailViewLandscapeSize_;
    bool watchlistRequestRunning_ = false;
};
