#pragma once
// The flow layout: items flow in lines across the collection view and the lines stack along the
// scroll direction, section after section, with optional section headers and footers.
//
//   auto layout = ui::CollectionViewFlowLayout::create();
//   layout->setItemSize({225, 200});
//   layout->setSectionInset({15, 12, 0, 12});
//   layout->setMinimumInteritemSpacing(10);
//   layout->setMinimumLineSpacing(10);
//   auto grid = ui::CollectionView::create({0, 0, 1024, 768}, layout);
//
// Sizes. Each value comes from the collection view's delegate when it is a
// CollectionViewDelegateFlowLayout and answers (sizeForItemAtIndexPath, insetForSectionAtIndex,
// minimumLineSpacingForSectionAtIndex, minimumInteritemSpacingForSectionAtIndex,
// referenceSizeForHeaderInSection, referenceSizeForFooterInSection), else from the layout's own
// property. Vertical scrolling is described here; horizontal scrolling is the same with the axes
// swapped (lines are columns filled from top to bottom, headers and footers are columns as wide as
// their reference width).
//
// Packing, as the platform packs lines. The width available to a line is the collection view's
// width less its left and right content insets and the section's left and right insets. Items join
// the current line while they fit with the minimum inter-item spacing between them; an item wider
// than the line gets a line of its own. Then:
//   - a line of one item centres it across the available width (an item wider than the line starts
//     at the section's left inset);
//   - every other line but the section's last spreads its items across the full width with equal
//     gaps (the first at the left inset, the last ending at the right inset);
//   - the section's last line, when it holds several items, is aligned to the leading edge with the
//     minimum inter-item spacing;
//   - each item is centred vertically in its line, whose height is its tallest item's.
// The centring of a lone item is what lets a layout give its items a width a little under the full
// width to get equal margins; the vertical centring is what a top-aligning subclass corrects.
// Lines are separated by the minimum line spacing. A section is: its header (the collection view's
// full width, the reference height; none when the height is 0), the section's top inset, the lines,
// the bottom inset, the footer. The content size is the available width by the end of the last
// section.
//
// Attributes handed out are copies: a subclass may change them freely. A subclass sets its
// properties in its prepareLayout override and then calls this one.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/CollectionView.h"
#include "ui/CollectionViewLayout.h"

namespace ui {

// The platform's raw values.
enum class CollectionViewScrollDirection : int { Vertical = 0, Horizontal = 1 };

class CollectionViewDelegateFlowLayout : public virtual CollectionViewDelegate {
  public:
    virtual std::optional<gfx::Size> sizeForItemAtIndexPath(CollectionView& collectionView,
                                                            CollectionViewLayout& layout,
                                                            const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<gfx::EdgeInsets> insetForSectionAtIndex(CollectionView& collectionView,
                                                                  CollectionViewLayout& layout,
                                                                  std::size_t section) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& collectionView,
                                                                      CollectionViewLayout& layout,
                                                                      std::size_t section) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView& collectionView,
                                                                           CollectionViewLayout& layout,
                                                                           std::size_t section) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForHeaderInSection(CollectionView& collectionView,
                                                                     CollectionViewLayout& layout,
                                                                     std::size_t section) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForFooterInSection(CollectionView& collectionView,
                                                                     CollectionViewLayout& layout,
                                                                     std::size_t section) {
        return std::nullopt;
    }
};

class CollectionViewFlowLayout : public CollectionViewLayout {
  public:
    CollectionViewFlowLayout();
    ~CollectionViewFlowLayout() override;
    std::string className() const override { return "CollectionViewFlowLayout"; }

    template <class T = CollectionViewFlowLayout>
    static std::shared_ptr<T> create() {
        return std::make_shared<T>();
    }

    // ---- Properties (setting one invalidates the layout) ----
    CollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    gfx::Size itemSize() const { return itemSize_; }
    void setItemSize(gfx::Size size);
    // Kept for callers; sizes are not estimated here.
    gfx::Size estimatedItemSize() const { return estimatedItemSize_; }
    void setEstimatedItemSize(gfx::Size size) { estimatedItemSize_ = size; }
    double minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    gfx::Size headerReferenceSize() const { return headerReferenceSize_; }
    void setHeaderReferenceSize(gfx::Size size);
    gfx::Size footerReferenceSize() const { return footerReferenceSize_; }
    void setFooterReferenceSize(gfx::Size size);
    gfx::EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const gfx::EdgeInsets& insets);
    // Headers stay at the top of the visible area while their section scrolls under them.
    bool sectionHeadersPinToVisibleBounds() const { return pinHeaders_; }
    void setSectionHeadersPinToVisibleBounds(bool pin);

    // ---- The layout pass ----
    void prepareLayout() override;
    gfx::Size collectionViewContentSize() override;
    LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) override;
    // Section headers and footers (item 0 of their section); nothing for a section without one.
    LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                   const IndexPath& indexPath) override;
    // True when the size changes (a scroll step keeps it), and on every bounds change while headers
    // are pinned. Both sides count: the lines break across the scroll direction, and the delegate's
    // sizes and insets may follow the length along it (pages as wide as a horizontal strip).
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override;

  private:
    // A line of items: its first item and its extent along the scroll direction.
    struct Line {
        std::size_t first = 0;
        double start = 0, end = 0;
    };
    struct Section {
        LayoutAttributesPtr header;
        LayoutAttributesPtr footer;
        // Items' frames only: a shelf may hold thousands, and attributes are made for the few asked for.
        std::vector<gfx::Rect> items;
        std::vector<Line> lines;
        bool linesInOrder = true;  // starts and ends never go back (no negative line spacing)
        double start = 0;          // along the scroll direction, header included
        double end = 0;            // footer included
        double itemsEnd = 0;
    };
    bool vertical() const { return scrollDirection_ == CollectionViewScrollDirection::Vertical; }
    LayoutAttributesPtr pinnedHeader(std::size_t section) const;
    LayoutAttributesPtr itemAttributes(std::size_t section, std::size_t item) const;

    CollectionViewScrollDirection scrollDirection_ = CollectionViewScrollDirection::Vertical;
    gfx::Size itemSize_{50, 50};
    gfx::Size estimatedItemSize_;
    double minimumLineSpacing_ = 10;
    double minimumInteritemSpacing_ = 10;
    gfx::Size headerReferenceSize_;
    gfx::Size footerReferenceSize_;
    gfx::EdgeInsets sectionInset_;
    bool pinHeaders_ = false;

    std::vector<Section> sections_;
    gfx::Size contentSize_;
    double boundsAcross_ = 0;  // the collection view's cross-axis length at the last pass
};

}  // namespace ui
