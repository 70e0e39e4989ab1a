/*
 * Adjusts the flow layout's answers in three places: the elements of a rect, the place of a
 * section header and the content size. For a rect, the flow layout's own headers are dropped and
 * asked for again through the pinning override, and the paging indicator is appended if wanted.
 * Pinning is worked out from the collection view's current scroll offset, so it holds only if the
 * layout is invalidated as the view scrolls. The delegate's answer governs both the indicator and
 * the extra height.
 */
#include "Views/VLCollectionViewFlowLayout.h"

#include <algorithm>
#include <limits>
#include <set>

#include "Views/VLCollectionViewPagingIndicator.h"

namespace {

bool isSectionHeader(const ui::LayoutAttributes& attributes) {
    return attributes.representedElementCategory() == ui::CollectionElementCategory::SupplementaryView &&
           attributes.representedElementKind() == ui::kCollectionElementKindSectionHeader;
}

}  // namespace

VLCollectionViewFlowLayout::VLCollectionViewFlowLayout() {
    registerNibForDecorationViewOfKind(VLCollectionViewPagingIndicator::kNibName, kPagingIndicatorKind);
}

bool VLCollectionViewFlowLayout::showsPagingIndicator() const {
    auto cv = collectionView();
    if (!cv) return false;
    // A delegate that does not adopt the protocol counts as one that answers no.
    auto delegate = std::dynamic_pointer_cast<VLCollectionViewFlowLayoutDelegate>(cv->delegate());
    return delegate && delegate->shouldShowPagingIndicator().value_or(false);
}

ui::LayoutAttributesList VLCollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const gfx::Rect& rect) {
    ui::LayoutAttributesList answer;
    std::set<std::size_t> sections;
    for (auto& attributes : CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect)) {
        if (attributes->representedElementCategory() == ui::CollectionElementCategory::Cell)
            sections.insert(attributes->indexPath().section);
        // Dropped because a header's natural place may lie outside the rect while its pinned place
        // is inside; keeping it would also duplicate the one added below.
        if (isSectionHeader(*attributes)) continue;
        answer.push_back(std::move(attributes));
    }
    // Every section shown in the rect gets its header, wherever the header's own place is.
    for (std::size_t section : sections) {
        // The virtual call returns the pinned frame. A section with no cell in the rect gets no
        // header here.
        if (auto header = layoutAttributesForSupplementaryViewOfKind(ui::kCollectionElementKindSectionHeader,
                                                                     {section, 0}))
            answer.push_back(std::move(header));
    }

    auto cv = collectionView();
    if (!cv || !showsPagingIndicator()) return answer;
    const std::size_t sectionCount = cv->numberOfSections();
    // The counts are unsigned, so subtracting 1 from zero would wrap; the item count below is
    // guarded likewise.
    if (sectionCount == 0) return answer;
    const std::size_t lastSection = sectionCount - 1;
    const std::size_t itemCount = cv->numberOfItemsInSection(lastSection);
    if (itemCount == 0) return answer;
    const ui::IndexPath last{lastSection, itemCount - 1};
    const bool lastItemShown = std::any_of(answer.begin(), answer.end(), [&](const auto& attributes) {
        return attributes->representedElementCategory() == ui::CollectionElementCategory::Cell &&
               attributes->indexPath() == last;
    });
    if (!lastItemShown) return answer;
    auto item = layoutAttributesForItemAtIndexPath(last);
    if (!item) return answer;
    auto indicator = layoutAttributesForDecorationViewOfKind(kPagingIndicatorKind, last);
    // With the last item ending at y 500, the indicator spans 520 to 560 across the full width.
    indicator->setFrame(
        {0, item->frame().maxY() + kPagingIndicatorGap, cv->frame().width(), kPagingIndicatorHeight});
    answer.push_back(std::move(indicator));
    return answer;
}

ui::LayoutAttributesPtr VLCollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const ui::IndexPath& indexPath) {
    auto attributes = CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
    auto cv = collectionView();
    if (!attributes || !cv || kind != ui::kCollectionElementKindSectionHeader) return attributes;

    const gfx::Point offset = cv->contentOffset();
    const double topInset = cv->contentInset().top;
    constexpr double kNone = std::numeric_limits<double>::infinity();
    // Infinity stands for no following header, so the minimum below leaves the header unpushed.
    gfx::Point next{kNone, kNone};
    if (indexPath.section + 1 < cv->numberOfSections()) {
        // A following section without a header of its own pushes nothing out.
        if (auto following = CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
                kind, {indexPath.section + 1, 0}))
            next = following->frame().origin;
    }
    gfx::Rect frame = attributes->frame();
    if (scrollDirection() == ui::CollectionViewScrollDirection::Vertical) {
        // The header takes the lower of its natural place and the visible top, but may not overlap
        // the next header. With offset 300, inset 64, natural y 200, height 30 and the next header
        // at 380, it would pin at 364 but is pushed up to 350.
        frame.origin.y = std::min(std::max(offset.y + topInset, frame.origin.y), next.y - frame.size.height);
    } else {
        frame.origin.x = std::min(std::max(offset.x, frame.origin.x), next.x - frame.size.width);
    }
    // Above the cells, which scroll beneath the pinned header.
    attributes->setZIndex(kPinnedHeaderZIndex);
    attributes->setFrame(frame);
    return attributes;
}

ui::LayoutAttributesPtr VLCollectionViewFlowLayout::layoutAttributesForDecorationViewOfKind(
    const std::string& kind, const ui::IndexPath& indexPath) {
    // The frame is left to the rect pass, which derives it from the last item.
    return ui::LayoutAttributes::forDecorationViewOfKind(kind, indexPath);
}

ui::LayoutAttributesPtr
VLCollectionViewFlowLayout::initialLayoutAttributesForAppearingSupplementaryElementOfKind(
    const std::string& kind, const ui::IndexPath& indexPath) {
    // Starting from the resting attributes leaves nothing to animate; disappearing headers are
    // treated the same way.
    return layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
}

ui::LayoutAttributesPtr
VLCollectionViewFlowLayout::finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
    const std::string& kind, const ui::IndexPath& indexPath) {
    return layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
}

gfx::Size VLCollectionViewFlowLayout::collectionViewContentSize() {
    gfx::Size size = CollectionViewFlowLayout::collectionViewContentSize();
    // The room is added whether or not the last item is in view, so that the user can scroll to
    // the indicator.
    if (showsPagingIndicator()) size.height += kPagingContentGrowth;
    return size;
}
