#pragma once
// Small helpers the series views share: constraints between two views, subviews laid out by
// constraints, and the device questions the series screens ask (tablet idiom, landscape).

#include <memory>

#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace SeriesLayout {

// a.attribute == b.attribute + constant (or against nothing for a size), active at once.
inline ui::LayoutConstraintPtr pin(const std::shared_ptr<ui::View>& a, ui::LayoutAttribute attributeA,
                                   const std::shared_ptr<ui::View>& b, ui::LayoutAttribute attributeB,
                                   double constant = 0,
                                   ui::LayoutRelation relation = ui::LayoutRelation::Equal,
                                   ui::LayoutPriority priority = ui::LayoutPriorities::required) {
    auto constraint =
        ui::LayoutConstraint::constraintWithItem(a, attributeA, relation, b, attributeB, 1, constant);
    if (!constraint) return constraint;
    constraint->setPriority(priority);
    constraint->setActive(true);
    return constraint;
}

// A size constraint of its own.
inline ui::LayoutConstraintPtr size(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute attribute,
                                    double constant,
                                    ui::LayoutPriority priority = ui::LayoutPriorities::required) {
    return pin(view, attribute, nullptr, ui::LayoutAttribute::NotAnAttribute, constant,
               ui::LayoutRelation::Equal, priority);
}

// A new view of type T added to the parent, placed by constraints.
template <class T = ui::View>
std::shared_ptr<T> add(const std::shared_ptr<ui::View>& parent) {
    auto view = ui::View::create<T>();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(view);
    return view;
}

// Pinned to all four edges of its superview.
inline void fill(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& parent) {
    using A = ui::LayoutAttribute;
    for (auto attribute : {A::Top, A::Leading, A::Bottom, A::Trailing})
        pin(view, attribute, parent, attribute);
}

// The environment's idiom question, under the name the series layout code uses.
using ::isPad;
inline bool isPortraitStatusBar() {
    auto o = fnd::Device::current().statusBarOrientation();
    return o == fnd::InterfaceOrientation::Portrait || o == fnd::InterfaceOrientation::PortraitUpsideDown;
}

}  // namespace SeriesLayout
