#pragma once
// Short forms of the constraints the cast views are laid out with.

#include <memory>

#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace VLCastLayout {

// a.attrA == b.attrB + constant
inline ui::LayoutConstraintPtr pin(const std::shared_ptr<ui::View>& a, ui::LayoutAttribute attrA,
                                   const std::shared_ptr<ui::View>& b, ui::LayoutAttribute attrB,
                                   double constant = 0) {
    return ui::LayoutConstraint::constraintWithItem(a, attrA, ui::LayoutRelation::Equal, b, attrB, 1,
                                                    constant);
}

// a.attr == constant
inline ui::LayoutConstraintPtr fixed(const std::shared_ptr<ui::View>& a, ui::LayoutAttribute attr,
                                     double constant) {
    return ui::LayoutConstraint::constraintWithItem(a, attr, ui::LayoutRelation::Equal, nullptr,
                                                    ui::LayoutAttribute::NotAnAttribute, 1, constant);
}

// Adds the views to `parent`, laid out by constraints.
inline void addAll(const std::shared_ptr<ui::View>& parent,
                   std::initializer_list<std::shared_ptr<ui::View>> views) {
    for (const auto& view : views) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        parent->addSubview(view);
    }
}

}  // namespace VLCastLayout
