/*
 * Lays out items in rows sized from the collection view's width and can pin a background behind
 * them. prepareLayout settles insets, spacing, item size and the sticky background's size, then
 * runs the flow layout's own pass. The attribute queries start from the flow layout's answers and
 * correct them: with a sticky background, elements move down by its height and the content grows
 * by as much. The background's own attributes are worked out afresh from the scroll position,
 * which is why the sticky mode invalidates on each bounds change. A subclass that skips the size
 * step has to supply the background size itself, because the shift is read from it.
 */
#include "Home/VLFeaturedCollectionViewLayout.h"

#include <algorithm>

#include "Utilities/VLAppEnvironment.h"
#include "Views/VLCustomBlurImageView.h"
#include "foundation/Device.h"
#include "ui/CollectionView.h"

namespace {

bool isCell(const ui::LayoutAttributes& attributes) {
    return attributes.representedElementCategory() == ui::CollectionElementCategory::Cell;
}

void shiftDown(ui::LayoutAttributes& attributes, double offset) {
    gfx::Point center = attributes.center();
    center.y += offset;
    attributes.setCenter(center);
}

}  // namespace

// Clamping first lets callers pass any scroll ratio: a negative one gives 0 and one past the
// growth distance gives 1. For t = 0.5 the factors are 0.125 and 0.5 * (3 - 15) + 10 = 4, so the
// result is 0.5.
double VLFeaturedCollectionViewLayout::smootherstep(double t) {
    float x = static_cast<float>(std::clamp(t, 0.0, 1.0));
    return static_cast<double>(x * x * x * (x * (6.0f * x - 15.0f) + 10.0f));
}

void VLFeaturedCollectionViewLayout::prepareLayout() {
    prepareLayoutAdjustingSizes(true);
}

void VLFeaturedCollectionViewLayout::prepareLayoutAdjustingSizes(bool adjustSizes) {
    auto collection = collectionView();
    // Without a collection view there is no width to measure, so sizes stay as they were and only
    // the base pass runs.
    if (adjustSizes && collection) {
        // The flow layout's setters invalidate the layout: only changes are set, so a pass does not
        // ask for another.
        auto setInset = [this](const gfx::EdgeInsets& inset) {
            if (sectionInset() != inset) setSectionInset(inset);
        };
        auto setSpacing = [this](double spacing) {
            if (minimumLineSpacing() != spacing) setMinimumLineSpacing(spacing);
            if (minimumInteritemSpacing() != spacing) setMinimumInteritemSpacing(spacing);
        };
        const double frameWidth = collection->frame().width();
        double width = 0;
        if (!isPad()) {  // a phone, or a device that cannot tell its idiom
            if (stickyTopSectionBackground_)
                blurBackgroundSize_ = {fnd::Device::current().mainScreenBounds().width, 128};
            setSpacing(0);
            setInset({});
            width = frameWidth;
        } else {
            if (stickyTopSectionBackground_) {
                blurBackgroundSize_ = {742, 160};
                // The top inset is kept as it stands, so a value set from outside survives each
                // pass; only the other three sides are fixed.
                setInset({sectionInset().top, 14, 14, 14});
            } else {
                setInset({14, 14, 14, 14});
            }
            setSpacing(20);
            // Read back after the setters above, so the width is computed from the insets and
            // spacing of this pass. A frame 1024 wide without content insets gives (1024 - 14 - 14
            // - 20) * 0.5 = 488 per item, and a height of about 196.2.
            const gfx::EdgeInsets inset = sectionInset();
            const gfx::EdgeInsets content = collection->contentInset();
            width = (frameWidth - inset.left - inset.right - content.left - content.right -
                     minimumInteritemSpacing()) *
                    0.5;
        }
        const gfx::Size size{width, width / kItemAspectRatio};
        if (itemSize() != size) setItemSize(size);
    }
    // The base pass comes last because it places the items with the sizes set above.
    ui::CollectionViewFlowLayout::prepareLayout();
}

// Returns the height whether or not the background is sticky; callers test the flag before they
// apply it.
double VLFeaturedCollectionViewLayout::layoutAttributeOffsetForHeader() {
    return blurBackgroundSize_.height;
}

gfx::Size VLFeaturedCollectionViewLayout::collectionViewContentSize() {
    gfx::Size size = ui::CollectionViewFlowLayout::collectionViewContentSize();
    // Makes room for the shifted elements, so the last row can still be scrolled into view. The
    // height is taken from the background size and not from layoutAttributeOffsetForHeader, so a
    // subclass that changes the shift has to adjust the content size too.
    if (stickyTopSectionBackground_) size.height += blurBackgroundSize_.height;
    return size;
}

bool VLFeaturedCollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) {
    // A sticky background follows every scroll step.
    if (stickyTopSectionBackground_) return true;
    auto collection = collectionView();
    if (!collection) return false;
    // Otherwise plain scrolling, which moves only the origin of the bounds, keeps the layout; a
    // new width or height discards it.
    const gfx::Size current = collection->bounds().size;
    return newBounds.width() != current.width || newBounds.height() != current.height;
}

ui::LayoutAttributesList VLFeaturedCollectionViewLayout::layoutAttributesForElementsInRect(
    const gfx::Rect& rect) {
    // The base class knows only unshifted positions. With a shift of 160, a rect covering y 200 to
    // 700 is asked for as 40 to 540, and the results land back in 200 to 700.
    gfx::Rect query = rect;
    // Elements that the shift moves into the rect are asked for too.
    if (stickyTopSectionBackground_) query.origin.y -= layoutAttributeOffsetForHeader();
    ui::LayoutAttributesList attributes =
        ui::CollectionViewFlowLayout::layoutAttributesForElementsInRect(query);
    if (stickyTopSectionBackground_) modifyLayoutAttributesForHeaderInRect(attributes, rect);
    // Has to follow the header step, which gives every element the same z-index and would
    // overwrite the first cell's lower one.
    modifyFirstCellBelow(attributes);

    auto collection = collectionView();
    if (!collection) return attributes;
    const std::size_t sections = collection->numberOfSections();
    if (sections == 0) return attributes;
    const std::size_t last = sections - 1;
    const std::size_t items = collection->numberOfItemsInSection(last);
    // The odd test also rules out an empty section, so items - 1 cannot wrap around. With five
    // items in two columns, item 4 stands alone in its row; at a frame width of 1024 and an item
    // width of 488 its x becomes 512 - 244 = 268.
    if (items % 2 == 1) {
        const ui::IndexPath lastItem{last, items - 1};
        for (const auto& a : attributes) {
            // The category is checked as well because a supplementary view can carry the same
            // index path as a cell.
            if (!isCell(*a) || a->indexPath() != lastItem) continue;
            gfx::Rect frame = a->frame();
            frame.origin.x = collection->frame().width() * 0.5 - frame.width() * 0.5;
            a->setFrame(frame);
        }
    }
    return attributes;
}

void VLFeaturedCollectionViewLayout::modifyLayoutAttributesForHeaderInRect(
    ui::LayoutAttributesList& attributes, const gfx::Rect&) {
    const double offset = layoutAttributeOffsetForHeader();
    for (const auto& a : attributes) {
        a->setZIndex(kElementZIndex);
        shiftDown(*a, offset);
    }
    // The background joins after the loop, so it is neither shifted nor raised with the others.
    // Its index path lies in section 0, hence the check that a section exists.
    auto collection = collectionView();
    if (collection && collection->numberOfSections() > 0) {
        if (auto background =
                layoutAttributesForSupplementaryViewOfKind(kVLCollectionElementKindBlurBackground, {0, 0}))
            attributes.push_back(background);
    }
}

void VLFeaturedCollectionViewLayout::modifyFirstCellBelow(ui::LayoutAttributesList& attributes) {
    for (const auto& a : attributes) {
        // At -1 the cell is below the elements raised to 3 but still above the background at -10.
        if (isCell(*a) && a->indexPath() == ui::IndexPath{0, 0}) a->setZIndex(kFirstCellZIndex);
    }
}

ui::LayoutAttributesPtr VLFeaturedCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) {
    auto attributes = ui::CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) return nullptr;
    attributes->setZIndex(kElementZIndex);
    // The same shift as in the rect query, so a cell asked for on its own gets the same vertical
    // position.
    if (stickyTopSectionBackground_) shiftDown(*attributes, layoutAttributeOffsetForHeader());
    return attributes;
}

ui::LayoutAttributesPtr VLFeaturedCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const ui::IndexPath& indexPath) {
    auto collection = collectionView();
    if (!collection) return nullptr;
    double oy = collection->contentOffset().y;
    const double top = collection->contentInset().top;
    // The correction serves a single query: with 40 pending and an offset of 100, this call works
    // with 60 and the next with the real offset. An offset of exactly 0 is left alone, yet the
    // pending value is still cleared.
    if (collapsingUpdateYOffset_ != 0) {
        if (oy != 0) oy -= collapsingUpdateYOffset_;
        collapsingUpdateYOffset_ = 0;
    }
    if (kind != kVLCollectionElementKindBlurBackground)
        return ui::CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(kind, indexPath);

    auto attributes = ui::LayoutAttributes::forSupplementaryViewOfKind(kind, indexPath);
    // top + oy is the content coordinate of the visible area's upper edge. With a top inset of 64
    // the offset at rest is -64, giving y = 0; after scrolling 100 points it is 36, giving y =
    // 100, so the background stays put on screen.
    attributes->setFrame({collection->frame().width() * 0.5 - blurBackgroundSize_.width * 0.5 +
                              stickyTopSectionBackgroundOffset_.x,
                          top + oy + stickyTopSectionBackgroundOffset_.y, blurBackgroundSize_.width,
                          blurBackgroundSize_.height});
    // Half way, at 75 points, the scale is 1 + 0.15 * 0.5 = 1.075. Pulling the content down makes
    // the ratio negative, which clamps to a scale of 1.
    const double scale = 1 + kGrowth * smootherstep((top + oy) / kGrowthDistance);
    attributes->setTransform(gfx::AffineTransform::makeScale(scale, scale));
    attributes->setZIndex(kBackgroundZIndex);
    return attributes;
}
