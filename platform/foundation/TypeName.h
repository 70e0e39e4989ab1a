#pragma once
// The name of a dynamic type without its namespaces: ui::NavigationController -> "NavigationController".
// Used where a class name picks something by name (a view controller's nib), so that a subclass that
// forgets to override className() still gets its own name, never its base's.

#include <string>
#include <typeinfo>

namespace fnd {

std::string unqualifiedTypeName(const std::type_info& type);

}  // namespace fnd
