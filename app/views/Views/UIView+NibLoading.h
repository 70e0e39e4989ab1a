#pragma once
// Loading a view from a nib by the view's class.
//
//   auto failed = NibLoading::loadInstanceFromNib<VLFailedView>();           // the nib "VLFailedView"
//   auto header = NibLoading::loadInstanceFromNib<VLBlurSectionHeader>("OtherNib");
//
// The first top-level object of the nib that is a T (or a subclass) is answered, built with no owner;
// nothing when the nib has none or does not exist.

#include <memory>
#include <string>

#include "ui/NibLoading.h"

namespace NibLoading {

template <class T>
std::shared_ptr<T> loadInstanceFromNib(const std::string& nibName) {
    return ui::loadInstanceFromNib<T>(nibName);
}

template <class T>
std::shared_ptr<T> loadInstanceFromNib() {
    return ui::loadInstanceFromNib<T>();
}

}  // namespace NibLoading
