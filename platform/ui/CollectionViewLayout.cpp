/*
 * Holds the placement values of one element, and the base behaviour that layouts share. Attributes
 * are made by one factory per element category and store a centre and a size, from which the frame
 * is derived. The layout base passes invalidation on to its collection view and keeps a table of
 * decoration factories by kind; nib registration goes through the same table by wrapping the nib
 * in a factory.
 */
#include "ui/CollectionViewLayout.h"

#include "foundation/Log.h"
#include "ui/CollectionView.h"
#include "ui/Nib.h"

namespace ui {

// ---- Layout attributes ----

std::shared_ptr<LayoutAttributes> LayoutAttributes::forCellWithIndexPath(const IndexPath& indexPath) {
    auto attributes = std::make_shared<LayoutAttributes>();
    attributes->indexPath_ = indexPath;
    return attributes;
}

std::shared_ptr<LayoutAttributes> LayoutAttributes::forSupplementaryViewOfKind(const std::string& kind,
                                                                               const IndexPath& indexPath) {
    auto attributes = std::make_shared<LayoutAttributes>();
    attributes->indexPath_ = indexPath;
    attributes->setElement(CollectionElementCategory::SupplementaryView, kind);
    return attributes;
}

std::shared_ptr<LayoutAttributes> LayoutAttributes::forDecorationViewOfKind(const std::string& kind,
                                                                            const IndexPath& indexPath) {
    auto attributes = std::make_shared<LayoutAttributes>();
    attributes->indexPath_ = indexPath;
    attributes->setElement(CollectionElementCategory::DecorationView, kind);
    return attributes;
}

gfx::Rect LayoutAttributes::frame() const {
    // A centre of (60, 45) with size 100 by 50 gives an origin of (10, 20). The transform plays no
    // part, so this is the untransformed frame.
    return {center_.x - size_.width / 2, center_.y - size_.height / 2, size_.width, size_.height};
}

void LayoutAttributes::setFrame(const gfx::Rect& frame) {
    // Standardized first, so the centre and the size are taken from the same normalised rectangle.
    gfx::Rect f = frame.standardized();
    center_ = {f.midX(), f.midY()};
    size_ = f.size;
}

bool LayoutAttributes::isEqual(const LayoutAttributes& other) const {
    // Numbers are compared exactly, so a rounding difference counts as a change. A field added to
    // the attributes must be added here too, or changes to it go unnoticed.
    return center_ == other.center_ && size_ == other.size_ && transform_ == other.transform_ &&
           alpha_ == other.alpha_ && zIndex_ == other.zIndex_ && hidden_ == other.hidden_ &&
           indexPath_ == other.indexPath_ && category_ == other.category_ && kind_ == other.kind_;
}

// ---- The layout ----

CollectionViewLayout::CollectionViewLayout() = default;
CollectionViewLayout::~CollectionViewLayout() = default;

void CollectionViewLayout::invalidateLayout() {
    // Does nothing while the layout has no collection view.
    if (auto cv = collectionView()) cv->layoutInvalidated();
}

void CollectionViewLayout::registerClassForDecorationViewOfKind(DecorationFactory factory,
                                                                const std::string& kind) {
    // An empty factory removes the registration, and a second one for the same kind replaces the
    // first.
    if (factory)
        decorations_[kind] = std::move(factory);
    else
        decorations_.erase(kind);
    invalidateLayout();
}

void CollectionViewLayout::registerNibForDecorationViewOfKind(const std::string& nibName,
                                                              const std::string& kind) {
    registerClassForDecorationViewOfKind(
        [nibName]() -> std::shared_ptr<CollectionReusableView> {
            // The nib is loaded each time a view is made, not at registration, so a wrong name
            // shows up only then, as a logged error and a null view. The name is captured by value
            // because the factory outlives this call.
            auto view = std::dynamic_pointer_cast<CollectionReusableView>(Nib::instantiate(nibName, nullptr));
            if (!view) VLOG_ERROR("the nib \"", nibName, "\" does not make a collection reusable view");
            return view;
        },
        kind);
}

std::shared_ptr<CollectionReusableView> CollectionViewLayout::makeDecorationViewOfKind(
    const std::string& kind) const {
    auto it = decorations_.find(kind);
    // Callers must expect null, both for an unregistered kind and from a factory that fails.
    if (it == decorations_.end()) return nullptr;
    return it->second();
}

}  // namespace ui
