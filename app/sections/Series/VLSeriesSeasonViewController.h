#pragma once
// One season's tab of the series screen: the series title, the expandable season description and the
// season's episodes under a blurred key-art band pinned to the top. A collection browsing screen over
// the season's channel; tapping an episode opens it through the router, tapping the title or the
// description expands or collapses the description. Also the base of the overview tabs.
//
//   auto page = ui::ViewController::create<VLSeriesSeasonViewController>();
//   page->setNavigationParentItem(season);  page->setBrowsePath(season->link());
//   page->setSeriesTitle(series->title());  page->setSeriesDescription(season->itemDescription());
//   page->setSeasonTitle(season->title());  page->setHeroImagePath(url);
//
// Collection: section 0 holds the title cell and the description cell; section 1 one cell per episode
// row, or one empty cell once a load completed with no rows. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ScreenKit/VLCollectionViewController.h"

class VLSeriesCollectionViewLayout;
class VLSeriesDescriptionView;
class VLSeriesExpandingCell;

class VLSeriesSeasonViewController : public VLCollectionViewController {
  public:
    static constexpr const char* kNibName = "VLSeriesSeasonViewController";
    static constexpr const char* kEpisodeCellIdentifier = "VLSeriesEpisodeCell";
    static constexpr const char* kExpandingCellIdentifier = "VLSeriesExpandingCell";
    static constexpr const char* kErrorCellIdentifier = "VLErrorLabelCell";
    static constexpr const char* kDescriptionCellIdentifier = "DescriptionView";
    static constexpr const char* kBlurViewIdentifier = "BlurView";
    static constexpr int kDescriptionViewTag = 99;
    // The page's nib and those of its cells, band and description view.
    static void registerNibs();
    // The root view of the page nibs: a collection view on the given layout filling it, connected to
    // the owner's collectionView and seriesLayout.
    static std::shared_ptr<ui::View> makeCollectionRoot(
        const std::shared_ptr<fnd::Object>& owner,
        const std::shared_ptr<VLSeriesCollectionViewLayout>& layout);

    std::string className() const override { return "VLSeriesSeasonViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;
    void applyTheming() override;
    std::shared_ptr<ui::ScrollView> castAdjustScrollView() override;

    // ---- Fields set by the series screen ----
    const std::string& seriesTitle() const { return seriesTitle_; }
    void setSeriesTitle(std::string title) { seriesTitle_ = std::move(title); }
    const std::optional<std::string>& seriesDescription() const { return seriesDescription_; }
    void setSeriesDescription(std::optional<std::string> text) { seriesDescription_ = std::move(text); }
    const std::string& seasonTitle() const { return seasonTitle_; }
    void setSeasonTitle(std::string title) { seasonTitle_ = std::move(title); }

    // ---- Own fields ----
    const std::optional<std::string>& rating() const { return rating_; }
    const std::shared_ptr<VLSeriesDescriptionView>& descriptionView() const { return descriptionView_; }
    std::shared_ptr<VLSeriesCollectionViewLayout> seriesLayout() const { return seriesLayout_.lock(); }
    void setSeriesLayout(const std::shared_ptr<VLSeriesCollectionViewLayout>& layout) {
        seriesLayout_ = layout;
    }

    // ---- Fetched results ----
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

    // ---- Collection ----
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    // An episode that scrolled away stops its picture's download.
    void didEndDisplayingCell(ui::CollectionView& collectionView,
                              const std::shared_ptr<ui::CollectionViewCell>& cell,
                              const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                    ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                          ui::CollectionViewLayout& layout,
                                                          std::size_t section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   std::size_t section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout,
                                                              std::size_t section) override;

    // The blurred key-art band, kept as heroImageBlurView.
    virtual std::shared_ptr<ui::CollectionReusableView> heroImageViewAtIndexPath(
        ui::CollectionView& collectionView, const ui::IndexPath& indexPath);
    virtual void toggleDescriptionExpanded();

    // The fetched episode for a collection item, or nothing when the index is past the fetched rows.
    std::shared_ptr<VLItem> episodeAtIndex(std::size_t index) const;
    // The first fetched row, or nothing.
    std::shared_ptr<VLItem> firstEpisode() const { return episodeAtIndex(0); }

  protected:
    // The rating supplement of the title row (Family profile only), shared with the overview tabs.
    // allowEmpty: an empty rating text still gives a supplement.
    static std::optional<std::string> familyRatingText(const std::optional<std::string>& rating,
                                                       bool allowEmpty);
    // Configures a title cell with the Family rating (a text, or the southern tenant's icon).
    static void configureTitleCell(VLSeriesExpandingCell& cell, const std::optional<std::string>& rating,
                                   bool allowEmptyRating, const std::string& title, bool expandable,
                                   double width);
    static bool isUnrated(const std::string& value);
    void refreshVisibleProgressBars();
    // Room for the cast bar the series screen shows over its pages (they show none of their own): the
    // bottom insets, set at every appearance and whenever casting starts or stops while the page shows.
    virtual void leaveRoomForCastBar();

  private:
    std::string seriesTitle_;
    std::optional<std::string> seriesDescription_;
    std::string seasonTitle_;
    std::optional<std::string> rating_;
    std::shared_ptr<VLSeriesDescriptionView> descriptionView_;
    std::shared_ptr<VLSeriesExpandingCell> sizingSeriesExpandingCell_;
    std::weak_ptr<VLSeriesCollectionViewLayout> seriesLayout_;
    // The title row measured last, for its width and arrow.
    gfx::Size titleRowSize_;
    bool titleRowExpandable_ = false;
};
