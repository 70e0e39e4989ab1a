#pragma once
// Collection view layouts and the layout attributes they hand out.
//
// A layout places the elements of a collection view: cells (one per item), supplementary views (a
// kind and an index path, such as section headers) and decoration views (a kind registered on the
// layout, shown without the data source). The collection view asks for the attributes of the
// elements in its visible rect and shows exactly those.
//
//   class DividerLayout : public ui::CollectionViewFlowLayout {
//       ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override {
//           ui::LayoutAttributesList result;
//           for (const auto& a : CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect)) {
//               result.push_back(a->copy());
//               if (a->representedElementCategory() == ui::CollectionElementCategory::Cell)
//                   result.push_back(layoutAttributesForDecorationViewOfKind("VerticalDivider",
//                   a->indexPath()));
//           }
//           return result;
//       }
//   };
//   layout->registerClassForDecorationViewOfKind<Divider>("VerticalDivider");
//
// The cycle. invalidateLayout marks the layout for a new pass; at the collection view's next layout
// (or when it needs attributes) prepareLayout runs, then collectionViewContentSize gives the content
// size and layoutAttributesForElementsInRect the visible elements. A bounds change of the collection
// view (a scroll step included) invalidates the layout when shouldInvalidateLayoutForBoundsChange
// answers true for the new bounds; it is asked before the bounds change, so the collection view's
// bounds are still the old ones.
//
// Updates. Around a batch of updates the layout hears prepareForCollectionViewUpdates (with the
// changes) and finalizeCollectionViewUpdates. An inserted item starts from
// initialLayoutAttributesForAppearingItemAtIndexPath and a deleted one ends at
// finalLayoutAttributesForDisappearingItemAtIndexPath (likewise for supplementary and decoration
// views of inserted and deleted sections); nothing from them means a fade from or to the item's own
// attributes.
//
// Overrides answer fresh attribute objects; the flow layout hands out copies of its own, so a
// subclass may change what it gets from the base.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/CollectionViewCell.h"
#include "ui/IndexPath.h"

namespace ui {

class CollectionView;

// Whether an element's frame shows in `rect`, as the layouts and lists test it; an element of zero
// length on an axis shows when its edge lies inside the rect's span.
bool showsIn(const gfx::Rect& frame, const gfx::Rect& rect);

// The platform's raw values.
enum class CollectionElementCategory : int { Cell = 0, SupplementaryView = 1, DecorationView = 2 };

// The kinds of the flow layout's section headers and footers.
inline constexpr const char* kCollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

class LayoutAttributes {
  public:
    LayoutAttributes() = default;
    LayoutAttributes(const LayoutAttributes&) = default;
    LayoutAttributes& operator=(const LayoutAttributes&) = default;
    virtual ~LayoutAttributes() = default;

    static std::shared_ptr<LayoutAttributes> forCellWithIndexPath(const IndexPath& indexPath);
    static std::shared_ptr<LayoutAttributes> forSupplementaryViewOfKind(const std::string& kind,
                                                                        const IndexPath& indexPath);
    static std::shared_ptr<LayoutAttributes> forDecorationViewOfKind(const std::string& kind,
                                                                     const IndexPath& indexPath);

    // The frame without the transform; setting it sets the center and the size.
    gfx::Rect frame() const;
    void setFrame(const gfx::Rect& frame);
    gfx::Point center() const { return center_; }
    void setCenter(gfx::Point center) { center_ = center; }
    gfx::Size size() const { return size_; }
    void setSize(gfx::Size size) { size_ = size; }
    gfx::Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    gfx::AffineTransform transform() const { return transform_; }
    void setTransform(const gfx::AffineTransform& transform) { transform_ = transform; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    // Higher indexes show above lower ones.
    long zIndex() const { return zIndex_; }
    void setZIndex(long zIndex) { zIndex_ = zIndex; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    const IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const IndexPath& indexPath) { indexPath_ = indexPath; }
    CollectionElementCategory representedElementCategory() const { return category_; }
    // The kind of a supplementary or decoration view; empty for a cell.
    const std::string& representedElementKind() const { return kind_; }

    // Subclasses with attributes of their own override both.
    virtual std::shared_ptr<LayoutAttributes> copy() const {
        return std::make_shared<LayoutAttributes>(*this);
    }
    virtual bool isEqual(const LayoutAttributes& other) const;

  protected:
    void setElement(CollectionElementCategory category, std::string kind) {
        category_ = category;
        kind_ = std::move(kind);
    }

  private:
    gfx::Point center_;
    gfx::Size size_;
    gfx::AffineTransform transform_;
    double alpha_ = 1;
    long zIndex_ = 0;
    bool hidden_ = false;
    IndexPath indexPath_;
    CollectionElementCategory category_ = CollectionElementCategory::Cell;
    std::string kind_;
};

using LayoutAttributesPtr = std::shared_ptr<LayoutAttributes>;
using LayoutAttributesList = std::vector<LayoutAttributesPtr>;

// One change of a batch of updates, as the layout hears it. Section changes carry no row.
struct CollectionViewUpdateItem {
    enum class Action : int { Insert = 0, Delete = 1, Reload = 2, Move = 3, None = 4 };
    Action updateAction = Action::None;
    std::optional<IndexPath> indexPathBeforeUpdate;
    std::optional<IndexPath> indexPathAfterUpdate;
    bool isSectionChange = false;
};

class CollectionViewLayout : public std::enable_shared_from_this<CollectionViewLayout> {
  public:
    using DecorationFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    CollectionViewLayout();
    virtual ~CollectionViewLayout();
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;
    virtual std::string className() const { return "CollectionViewLayout"; }

    // The collection view using this layout, if any.
    std::shared_ptr<CollectionView> collectionView() const { return collectionView_.lock(); }

    // ---- The layout pass ----
    virtual void prepareLayout() {}
    virtual gfx::Size collectionViewContentSize() { return {}; }
    virtual LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) { return {}; }
    virtual LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) {
        return nullptr;
    }
    virtual LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                           const IndexPath& indexPath) {
        return nullptr;
    }
    virtual LayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                        const IndexPath& indexPath) {
        return nullptr;
    }
    // Marks the layout for a new pass and the collection view for layout.
    virtual void invalidateLayout();
    virtual bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) { return false; }
    // Where a scroll that would stop at `proposed` stops instead (the collection view asks it for
    // the end of a drag).
    virtual gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point velocity) {
        return proposed;
    }

    // ---- Updates ----
    virtual void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& updateItems) {}
    virtual void finalizeCollectionViewUpdates() {}
    virtual LayoutAttributesPtr initialLayoutAttributesForAppearingItemAtIndexPath(
        const IndexPath& indexPath) {
        return nullptr;
    }
    virtual LayoutAttributesPtr finalLayoutAttributesForDisappearingItemAtIndexPath(
        const IndexPath& indexPath) {
        return nullptr;
    }
    virtual LayoutAttributesPtr initialLayoutAttributesForAppearingSupplementaryElementOfKind(
        const std::string& kind, const IndexPath& indexPath) {
        return nullptr;
    }
    virtual LayoutAttributesPtr finalLayoutAttributesForDisappearingSupplementaryElementOfKind(
        const std::string& kind, const IndexPath& indexPath) {
        return nullptr;
    }
    virtual LayoutAttributesPtr initialLayoutAttributesForAppearingDecorationElementOfKind(
        const std::string& kind, const IndexPath& indexPath) {
        return nullptr;
    }
    virtual LayoutAttributesPtr finalLayoutAttributesForDisappearingDecorationElementOfKind(
        const std::string& kind, const IndexPath& indexPath) {
        return nullptr;
    }

    // ---- Decoration views ----
    template <class T>
    void registerClassForDecorationViewOfKind(const std::string& kind) {
        registerClassForDecorationViewOfKind(
            DecorationFactory(
                [] { return std::static_pointer_cast<CollectionReusableView>(View::create<T>()); }),
            kind);
    }
    // An empty factory removes the registration.
    void registerClassForDecorationViewOfKind(DecorationFactory factory, const std::string& kind);
    // The nib's root view must be a CollectionReusableView.
    void registerNibForDecorationViewOfKind(const std::string& nibName, const std::string& kind);
    bool hasDecorationViewOfKind(const std::string& kind) const { return decorations_.count(kind) != 0; }
    // A new decoration view of the kind, or nothing when the kind is not registered.
    std::shared_ptr<CollectionReusableView> makeDecorationViewOfKind(const std::string& kind) const;

  private:
    friend class CollectionView;
    std::weak_ptr<CollectionView> collectionView_;
    std::map<std::string, DecorationFactory> decorations_;
};

}  // namespace ui
