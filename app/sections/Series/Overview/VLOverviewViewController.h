#pragma once
// The "Overview" tab of the series screen at compact width: a season page over the first season whose
// rows are the series title and the expandable series description, then START WATCHING for the first
// episode and the metadata rows Rating, Genre, Cast, Creator and Year, each only when it has a value.
// All metadata comes from the first episode, recomputed from scratch at every change of the list. A tap
// in the details plays the first episode; a tap on the title expands or collapses the description.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Series/VLSeriesSeasonViewController.h"

class SimpleExpandingCollectionViewCell;

enum class VLOverviewHeaderRow : int { Title = 0, Description = 1 };
enum class VLOverviewDetailRow : int { Episode = 0, Rating = 1, Genre = 2, Cast = 3, Creator = 4, Year = 5 };

class VLOverviewViewController : public VLSeriesSeasonViewController {
  public:
    static constexpr const char* kNibName = "VLOverviewViewController";
    static void registerNibs();

    std::string className() const override { return "VLOverviewViewController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<ui::ScrollView> castAdjustScrollView() override { return nullptr; }

    const std::optional<std::vector<std::vector<int>>>& collectionViewSections() const {
        return collectionViewSections_;
    }
    const std::string& overviewRating() const { return rating_; }
    const std::string& genre() const { return genre_; }
    const std::string& cast() const { return cast_; }
    const std::string& creator() const { return creator_; }
    const std::string& year() const { return year_; }
    std::shared_ptr<SimpleExpandingCollectionViewCell> descriptionCell() const {
        return descriptionCell_.lock();
    }
    const std::shared_ptr<SimpleExpandingCollectionViewCell>& descriptionSizingCell() const {
        return descriptionSizingCell_;
    }

    void setupCastAndCrewForItem(const VLItem& item);
    void setupCollectionView();
    void setupDescriptionSizingCell();
    gfx::Size sizeForCell(ui::CollectionViewCell& cell);

    void controllerDidChangeContent(store::FetchedResultsController& controller) override;
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;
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
    void toggleDescriptionExpanded() override;
    // Plays the first episode through the router's play entry point; nothing without one.
    void playFirstEpisode();

  protected:
    std::string rating_;
    // The bottom inset that follows the description's extra height; this nib has none.
    double bottomConstraintConstant() const { return 0; }

  private:
    int kindAt(const ui::IndexPath& indexPath) const;
    void configureMetaDataCell(class VLOverviewMetaDataCollectionViewCell& cell,
                               const ui::IndexPath& indexPath);

    std::optional<std::vector<std::vector<int>>> collectionViewSections_;
    std::string genre_;
    std::string cast_;
    std::string creator_;
    std::string year_;
    std::weak_ptr<SimpleExpandingCollectionViewCell> descriptionCell_;
    std::shared_ptr<SimpleExpandingCollectionViewCell> descriptionSizingCell_;
    // The description row got the 1-point size for want of a cell to measure.
    bool descriptionRowAwaitsCell_ = false;
};
