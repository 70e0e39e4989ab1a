#pragma once
// A flow-layout delegate for a collection view that shows shelves as sections: each section's layout
// type, asked of its data source, sizes the section's items and sets its insets. The carousel and the
// full-width items take the proportions of the shelf page's hero and full-image rows.
//
//   auto sizing = std::make_shared<VLShelvesLayoutDelegate>();
//   sizing->setDelegate(source);                      // held weakly
//   auto size = sizing->sizeForItemAtIndexPath(*collection, *layout, {0, 0});
//
// Without a data source (never set, or gone) every item is as wide as the collection view and
// shelfHeight() high, with no insets. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>

#include "ui/CollectionViewFlowLayout.h"

enum class VLShelfLayoutType : int { HalfWidth = 0, Shelf = 1, Carousel = 2, FullWidth = 3 };

class VLShelfLayoutDataSource {
  public:
    virtual ~VLShelfLayoutDataSource() = default;
    virtual VLShelfLayoutType shelfLayoutForSection(std::size_t section) = 0;
};

class VLShelvesLayoutDelegate : public ui::CollectionViewDelegateFlowLayout {
  public:
    static constexpr double kShelfHeight = 110;
    // The carousel's height over its width, as the hero row's.
    static constexpr double kCarouselAspect = 0.41;

    std::shared_ptr<VLShelfLayoutDataSource> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VLShelfLayoutDataSource>& delegate) { delegate_ = delegate; }
    double shelfHeight() const { return shelfHeight_; }

    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                    ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   std::size_t section) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                          ui::CollectionViewLayout& layout,
                                                          std::size_t section) override;
    gfx::Size carouselCellSize(double width) const { return {width, width * kCarouselAspect}; }

  private:
    std::weak_ptr<VLShelfLayoutDataSource> delegate_;
    double shelfHeight_ = kShelfHeight;
};
