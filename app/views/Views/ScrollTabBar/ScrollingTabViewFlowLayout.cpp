/*
 * Extends the flow layout's result with one divider per cell. Each divider's frame is derived from
 * its cell's frame and the collection view's height.
 */
#include "Views/ScrollTabBar/ScrollingTabViewFlowLayout.h"

#include "ui/CollectionView.h"

// A virtual call in a constructor runs this class's setup, not a subclass's override.
ScrollingTabViewFlowLayout::ScrollingTabViewFlowLayout() {
    setup();
}

void ScrollingTabViewFlowLayout::setup() {
    setSectionInset({0, 0, 0, 0});
    setMinimumInteritemSpacing(0);
    setMinimumLineSpacing(0);
    setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
}

ui::LayoutAttributesList ScrollingTabViewFlowLayout::layoutAttributesForElementsInRect(
    const gfx::Rect& rect) {
    auto base = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    ui::LayoutAttributesList result;
    result.reserve(base.size() * 2);
    // Copies are returned, so a caller changing them leaves the base layout's objects alone.
    for (const auto& attributes : base) result.push_back(attributes->copy());
    if (!showDivider_) return result;
    for (const auto& attributes : base) {
        // Headers, footers and decorations get no divider.
        if (attributes->representedElementCategory() != ui::CollectionElementCategory::Cell) continue;
        result.push_back(
            layoutAttributesForDecorationViewOfKind(kScrollingTabDividerKind, attributes->indexPath()));
    }
    return result;
}

ui::LayoutAttributesPtr ScrollingTabViewFlowLayout::layoutAttributesForDecorationViewOfKind(
    const std::string&, const ui::IndexPath& indexPath) {
    auto divider = ui::LayoutAttributes::forDecorationViewOfKind(kScrollingTabDividerKind, indexPath);
    auto cell = layoutAttributesForItemAtIndexPath(indexPath);
    auto collection = collectionView();
    if (cell && collection) {
        gfx::Rect frame = cell->frame();
        // A cell from x = 100 to 200 in a strip 44 high gets a divider at x = 200, 1 wide and 44 -
        // 10 - 10 = 24 high.
        divider->setFrame({frame.maxX(), topDividerMargin_, dividerWidth_,
                           collection->bounds().size.height - topDividerMargin_ - bottomDividerMargin_});
    }
    divider->setZIndex(-1);
    return divider;
}
