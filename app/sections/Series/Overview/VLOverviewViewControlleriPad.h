#pragma once
// The "Overview" tab at regular width: the series title across the whole width, then START WATCHING
// for the first episode beside the series description, in two top-aligned columns. Margins follow the
// status bar orientation: 15 points in portrait, 50 in landscape. Its rows are the regular form of the
// compact tab's VLOverviewDataSource.

#include <memory>
#include <string>

#include "Series/Overview/VLOverviewViewController.h"

class VLOverviewViewControlleriPad : public VLOverviewViewController {
  public:
    static constexpr const char* kNibName = "VLOverviewViewController-iPad";
    static constexpr const char* kDescriptionCellIdentifier = "OverviewDescriptionCollectionViewCell";
    static void registerNibs();

    std::string className() const override { return "VLOverviewViewControlleriPad"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void registerCells();
    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;

    double edgeInset() const;
    double columnWidth() const;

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
};
