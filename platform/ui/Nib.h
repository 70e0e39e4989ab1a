#pragma once
// The nib registry: nibs are code here. A nib is a function, registered under its name, that builds
// a root view, connects the owner's outlets and actions, and answers the root view.
//
//   ui::Nib::registerNib("VLLoginViewController", [](const std::shared_ptr<fnd::Object>& owner) {
//       auto root = ui::View::createFromNib<ui::View>();
//       auto screen = std::dynamic_pointer_cast<VLLoginViewController>(owner);
//       ... build subviews, set screen's outlets ...
//       root->awakeFromNib();
//       return std::static_pointer_cast<ui::View>(root);
//   });
//
// A controller created without a nib name loads the nib named after its className(). On a pad a nib
// named "<name>~ipad" wins over "<name>", on a phone "<name>~iphone".

#include <functional>
#include <memory>
#include <string>

#include "foundation/Value.h"

namespace ui {

class View;

class Nib {
  public:
    using Loader = std::function<std::shared_ptr<View>(const std::shared_ptr<fnd::Object>& owner)>;

    // Replaces a nib of the same name.
    static void registerNib(const std::string& name, Loader loader);
    static void unregisterNib(const std::string& name);
    // Whether a nib of this name (or its device-specific variant) exists.
    static bool exists(const std::string& name);
    // Builds the nib's root view for the owner; nothing when there is no such nib.
    static std::shared_ptr<View> instantiate(const std::string& name,
                                             const std::shared_ptr<fnd::Object>& owner);
    // Tests: forgets every nib.
    static void resetForTesting();
};

}  // namespace ui
