#pragma once
// Loading views from nibs by class, and the conventions nib builders (Nib.h) follow.
//
//   auto failed = ui::loadInstanceFromNib<VLFailedView>();          // the nib "VLFailedView"
//   auto panel = ui::loadInstanceFromNib<VLAirplayInformationView>("VLAirplayInformationView");
//
// Top-level objects. A builder usually answers one root view. A nib with several top-level objects
// answers a NibObjects holder listing them in nib order; loadInstanceFromNib and nibTopLevelObjects
// unwrap it. A missing nib, or one without an object of the class, gives nothing.
//
// Conventions of a builder, beside what Nib.h shows:
//   - outlets: plain members of the owner set by the builder (weak where the design says weak);
//   - outlet collections: a std::vector of the views, in nib order (OutletCollection<T>);
//   - actions: control->addTarget(owner, &Owner::action, events) (Control.h), so targets stay weak;
//   - named constraints: the builder keeps the constraint in the owner's member and also gives it
//     that name as its identifier, so constraintWithIdentifier finds it in the view tree;
//   - finally awakeFromNib on each built view that needs it, children first, then on the root.

#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace ui {

template <class T>
using OutletCollection = std::vector<std::shared_ptr<T>>;

// The top-level objects of a nib that has more than one.
class NibObjects : public View {
  public:
    std::string className() const override { return "NibObjects"; }
    const std::vector<std::shared_ptr<fnd::Object>>& objects() const { return objects_; }
    void addObject(std::shared_ptr<fnd::Object> object) { objects_.push_back(std::move(object)); }

  private:
    std::vector<std::shared_ptr<fnd::Object>> objects_;
};

// The nib's top-level objects, built for `owner` (may be empty); nothing when there is no such nib.
std::vector<std::shared_ptr<fnd::Object>> nibTopLevelObjects(
    const std::string& nibName, const std::shared_ptr<fnd::Object>& owner = nullptr);

// The first top-level object of the nib that is a T (or a subclass), built with no owner.
template <class T>
std::shared_ptr<T> loadInstanceFromNib(const std::string& nibName) {
    for (const auto& object : nibTopLevelObjects(nibName)) {
        if (auto instance = std::dynamic_pointer_cast<T>(object)) return instance;
    }
    return nullptr;
}

// The same from the nib named after T's className().
template <class T>
std::shared_ptr<T> loadInstanceFromNib() {
    // The class name is a virtual of the instance: ask a bare object (constructed, not initialised).
    std::string name = std::make_shared<T>()->className();
    return loadInstanceFromNib<T>(name);
}

// The first constraint with this identifier installed on `root` or a view under it.
LayoutConstraintPtr constraintWithIdentifier(const View& root, const std::string& identifier);

}  // namespace ui
