#pragma once
// The flow layout of collection screens with a hero background. With a sticky background it pins the
// background (supplementary kind "VLCollectionElementKindBlurBackground", item 0 of section 0) to the
// top of the visible area behind everything, pushes every other element down by the background's
// height and grows the background smoothly up to 115 % over the first 150 points scrolled up.
// Without one it is a plain flow layout with its own spacing and item sizes for phone and pad (one
// item a row on a phone, two on a pad). Either way the last item of an odd-numbered last section is
// centred, and the first cell lies below the others.
//
//   auto layout = ui::CollectionViewFlowLayout::create<VLFeaturedCollectionViewLayout>();
//   layout->setStickyTopSectionBackground(true);
//   collection->registerClassForSupplementaryViewOfKind<Backdrop>(kVLCollectionElementKindBlurBackground,
//   "bg");
//   // (the kind's constant lives with the hero header, Views/VLCustomBlurImageView.h)
//
// Subclasses set their own sizes in prepareLayout and call prepareLayoutAdjustingSizes(false); every
// step below is overridable.

#include <memory>
#include <string>

#include "ui/CollectionViewFlowLayout.h"

class VLFeaturedCollectionViewLayout : public ui::CollectionViewFlowLayout {
  public:
    // Width to height of an item.
    static constexpr double kItemAspectRatio = 2.4870467;
    // The background grows over this many points of upward scrolling, by up to this share.
    static constexpr double kGrowthDistance = 150;
    static constexpr double kGrowth = 0.15;
    static constexpr long kElementZIndex = 3;
    static constexpr long kFirstCellZIndex = -1;
    static constexpr long kBackgroundZIndex = -10;

    std::string className() const override { return "VLFeaturedCollectionViewLayout"; }

    bool stickyTopSectionBackground() const { return stickyTopSectionBackground_; }
    void setStickyTopSectionBackground(bool sticky) { stickyTopSectionBackground_ = sticky; }
    // Subtracted once from the content offset at the next supplementary query, then 0.
    double collapsingUpdateYOffset() const { return collapsingUpdateYOffset_; }
    void setCollapsingUpdateYOffset(double offset) { collapsingUpdateYOffset_ = offset; }
    gfx::Point stickyTopSectionBackgroundOffset() const { return stickyTopSectionBackgroundOffset_; }
    void setStickyTopSectionBackgroundOffset(gfx::Point offset) {
        stickyTopSectionBackgroundOffset_ = offset;
    }
    gfx::Size blurBackgroundSize() const { return blurBackgroundSize_; }
    void setBlurBackgroundSize(gfx::Size size) { blurBackgroundSize_ = size; }

    // The smootherstep of t clamped to [0, 1], in single precision: t³ (t (6t − 15) + 10).
    static double smootherstep(double t);

    // ---- Overridable steps ----
    void prepareLayout() override;
    // With true: spacing, insets, item size and (sticky) the background size; then the flow layout.
    virtual void prepareLayoutAdjustingSizes(bool adjustSizes);
    // The shift of every element but the background.
    virtual double layoutAttributeOffsetForHeader();
    // Raises and shifts every element and adds the background's attributes.
    virtual void modifyLayoutAttributesForHeaderInRect(ui::LayoutAttributesList& attributes,
                                                       const gfx::Rect& rect);
    // The cell of item 0 in section 0 goes below the other cells.
    virtual void modifyFirstCellBelow(ui::LayoutAttributesList& attributes);

    gfx::Size collectionViewContentSize() override;
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    ui::LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) override;
    ui::LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const ui::IndexPath& indexPath) override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override;

  private:
    bool stickyTopSectionBackground_ = false;
    double collapsingUpdateYOffset_ = 0;
    gfx::Point stickyTopSectionBackgroundOffset_;
    gfx::Size blurBackgroundSize_;
};
