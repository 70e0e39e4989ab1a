#pragma once
// The "Overview" tab of the series screen at compact width: a season page over the first season whose
// rows are the series title and the expandable series description, then START WATCHING for the first
// episode and the metadata rows Rating, Genre, Cast, Creator and Year, each only when it has a value.
// All metadata comes from the first episode, recomputed from scratch at every change of the list (the
// rows are its VLOverviewDataSource's, shared with the regular-width tab). A tap in the details plays
// the first episode; a tap on the title expands or collapses the description.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Series/Overview/VLOverviewDataSource.h"
#include "Series/VLSeriesSeasonViewController.h"

class SimpleExpandingCollectionViewCell;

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
        return overview_.sections();
    }
    const std::string& overviewRating() const { return overview_.details().rating; }
    const std::string& genre() const { return overview_.details().genre; }
    const std::string& cast() const { return overview_.details().cast; }
    const std::string& creator() const { return overview_.details().creator; }
    const std::string& year() const { return overview_.details().year; }
    std::shared_ptr<SimpleExpandingCollectionViewCell> descriptionCell() const {
        return descriptionCell_.lock();
    }
    const std::shared_ptr<SimpleExpandingCollectionViewCell>& descriptionSizingCell() const {
        return descriptionSizingCell_;
    }

    void setupCastAndCrewForItem(const VLItem& item);
    void setupCollectionView();
    void setupDescriptionSizingCell();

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
    VLOverviewDataSource& overviewData() { return overview_; }
    const VLOverviewDataSource& overviewData() const { return overview_; }
    // The title row, on screen and as a measuring copy (which leaves out the Family rating): the rows
    // are inset already, so the title lines up with them.
    void configureTitleRow(VLSeriesExpandingCell& cell, bool measuring, bool expandable, double width) const;
    // The bottom inset that follows the description's extra height; this nib has none.
    double bottomConstraintConstant() const { return 0; }
    // On a phone 20 points below the content besides the bar's room.
    void leaveRoomForCastBar() override;

  private:
    void configureMetaDataCell(class VLOverviewMetaDataCollectionViewCell& cell,
                               const ui::IndexPath& indexPath);
    gfx::Size rowSize(ui::CollectionViewCell& cell);

    VLOverviewDataSource overview_;
    std::weak_ptr<SimpleExpandingCollectionViewCell> descriptionCell_;
    std::shared_ptr<SimpleExpandingCollectionViewCell> descriptionSizingCell_;
    // The description row got the 1-point size for want of a cell to measure.
    bool descriptionRowAwaitsCell_ = false;
};
