#pragma once
// Pinning a view to its superview and fixing its aspect ratio with constraints.
//
//   AutoLayoutHelpers::addSubviewAndConstrainToBounds(*container, backdrop);   // backdrop fills it
//   AutoLayoutHelpers::constrainAspectRatio(poster, 16.0 / 9.0);

#include <memory>

#include "ui/LayoutConstraint.h"

namespace ui {
class View;
}

namespace AutoLayoutHelpers {

// Four new constraints, in this order: right, bottom, left, top of the view equal to its superview's.
// Adds nothing; empty when the view has no superview.
ui::LayoutConstraints constraintsSettingViewToSuperviewBounds(const std::shared_ptr<ui::View>& view);
// Adds those four constraints to the superview; nothing without one. The view's autoresizing-mask
// translation is left as it is.
void constrainToSuperviewbounds(const std::shared_ptr<ui::View>& view);
// Adds the subview, stops it translating its autoresizing mask, and pins it to the container's edges.
void addSubviewAndConstrainToBounds(ui::View& container, const std::shared_ptr<ui::View>& subview);
// width = height × ratio. Adds nothing.
ui::LayoutConstraintPtr aspectConstraint(const std::shared_ptr<ui::View>& view, double ratio);
// Adds aspectConstraint to the view itself.
void constrainAspectRatio(const std::shared_ptr<ui::View>& view, double ratio);

}  // namespace AutoLayoutHelpers
