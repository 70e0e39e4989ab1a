/*
 * Turns a nib into the list of its top-level objects, unwrapping a NibObjects holder, and searches
 * a view tree for a constraint by its identifier.
 */
#include "ui/NibLoading.h"

#include "ui/Nib.h"

namespace ui {

std::vector<std::shared_ptr<fnd::Object>> nibTopLevelObjects(const std::string& nibName,
                                                             const std::shared_ptr<fnd::Object>& owner) {
    auto root = Nib::instantiate(nibName, owner);
    if (!root) return {};
    if (auto holder = std::dynamic_pointer_cast<NibObjects>(root)) return holder->objects();
    return {root};
}

// Depth-first: a view's own constraints are tried before its subviews', and one subview's whole
// subtree before the next subview.
LayoutConstraintPtr constraintWithIdentifier(const View& root, const std::string& identifier) {
    for (const auto& constraint : root.constraints()) {
        if (constraint->identifier() == identifier) return constraint;
    }
    for (const auto& sub : root.subviews()) {
        if (auto found = constraintWithIdentifier(*sub, identifier)) return found;
    }
    return nullptr;
}

}  // namespace ui
