#pragma once
// The flow layout of the grid screens: section headers stay pinned to the top of the visible area
// while their section scrolls past (the next section's header pushes them out), and while the
// collection view's delegate asks for it a paging indicator sits below the last item and the content
// grows by 100 points to make room for it.
//
//   VLCollectionViewPagingIndicator::registerNib();        // once, before the layout makes one
//   auto layout = VLCollectionViewFlowLayout::create<VLCollectionViewFlowLayout>();
//   auto grid = ui::CollectionView::create(frame, layout);
//   grid->setDelegate(screen);    // a VLCollectionViewFlowLayoutDelegate answering while it pages
//   layout->invalidateLayout();   // after the answer changed
//
// The layout keeps no state: the delegate is asked at every layout pass.

#include <memory>
#include <optional>
#include <string>

#include "ui/CollectionViewFlowLayout.h"

// Adopted by the collection view's delegate.
class VLCollectionViewFlowLayoutDelegate {
  public:
    virtual ~VLCollectionViewFlowLayoutDelegate() = default;
    // Optional: nothing means the delegate does not answer (no indicator).
    virtual std::optional<bool> shouldShowPagingIndicator() { return std::nullopt; }
};

class VLCollectionViewFlowLayout : public ui::CollectionViewFlowLayout {
  public:
    // The decoration kind of the paging indicator, backed by the nib "VLCollectionViewPagingIndicator".
    static constexpr const char* kPagingIndicatorKind = "PagingIndicator";
    static constexpr long kPinnedHeaderZIndex = 1024;
    static constexpr double kPagingIndicatorGap = 20;
    static constexpr double kPagingIndicatorHeight = 40;
    static constexpr double kPagingContentGrowth = 100;

    // Registers the indicator's nib for its decoration kind.
    VLCollectionViewFlowLayout();
    std::string className() const override { return "VLCollectionViewFlowLayout"; }

    // Pinned headers for the sections with a cell in the rect, and the paging indicator when the
    // last item is in the rect.
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    // Section headers pinned; other kinds as the flow layout places them.
    ui::LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const ui::IndexPath& indexPath) override;
    // Fresh attributes without a frame.
    ui::LayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                    const ui::IndexPath& indexPath) override;
    // Headers neither slide nor fade as sections come and go: they start and end where they are.
    ui::LayoutAttributesPtr initialLayoutAttributesForAppearingSupplementaryElementOfKind(
        const std::string& kind, const ui::IndexPath& indexPath) override;
    ui::LayoutAttributesPtr finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
        const std::string& kind, const ui::IndexPath& indexPath) override;
    gfx::Size collectionViewContentSize() override;
    // Always: pinned headers follow every scroll step.
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override { return true; }

  private:
    bool showsPagingIndicator() const;
};
