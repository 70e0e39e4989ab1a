/*
 * Builds equal-edge and aspect-ratio constraints; the functions that return constraints leave
 * installing them to the caller, the others install them too.
 */
#include "Views/UIView+AutoLayoutHelpers.h"

#include "ui/View.h"

namespace AutoLayoutHelpers {

ui::LayoutConstraints constraintsSettingViewToSuperviewBounds(const std::shared_ptr<ui::View>& view) {
    auto superview = view->superview();
    if (!superview) return {};
    ui::LayoutConstraints constraints;
    for (auto attribute : {ui::LayoutAttribute::Right, ui::LayoutAttribute::Bottom, ui::LayoutAttribute::Left,
                           ui::LayoutAttribute::Top}) {
        // Multiplier 1 and constant 0 make each edge coincide with the superview's same edge, with
        // no margin.
        constraints.push_back(ui::LayoutConstraint::constraintWithItem(
            view, attribute, ui::LayoutRelation::Equal, superview, attribute, 1, 0));
    }
    return constraints;
}

void constrainToSuperviewbounds(const std::shared_ptr<ui::View>& view) {
    auto superview = view->superview();
    if (!superview) return;
    // The constraints go on the superview because they relate the view to it, and a constraint
    // must sit on a common ancestor of its items.
    superview->addConstraints(constraintsSettingViewToSuperviewBounds(view));
}

void addSubviewAndConstrainToBounds(ui::View& container, const std::shared_ptr<ui::View>& subview) {
    // Adding comes first: the pinning looks up the superview and would do nothing without one.
    container.addSubview(subview);
    // Constraints derived from the autoresizing mask would compete with the four pins.
    subview->setTranslatesAutoresizingMaskIntoConstraints(false);
    constrainToSuperviewbounds(subview);
}

ui::LayoutConstraintPtr aspectConstraint(const std::shared_ptr<ui::View>& view, double ratio) {
    // With ratio 16/9, a height of 90 gives a width of 160.
    return ui::LayoutConstraint::constraintWithItem(view, ui::LayoutAttribute::Width,
                                                    ui::LayoutRelation::Equal, view,
                                                    ui::LayoutAttribute::Height, ratio, 0);
}

void constrainAspectRatio(const std::shared_ptr<ui::View>& view, double ratio) {
    view->addConstraint(aspectConstraint(view, ratio));
}

}  // namespace AutoLayoutHelpers
