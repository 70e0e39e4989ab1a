/*
 * Creates the home carousel through an installed factory, returning null if there is none or its
 * product is not a VLHomeCarousel.
 */
#include "Sections/Home/VLHomeCarousel.h"

namespace {

VLHomeCarousel::Factory& factory() {
    static VLHomeCarousel::Factory installed;
    return installed;
}

}  // namespace

ui::ViewControllerPtr VLHomeCarousel::create() {
    auto& make = factory();
    if (!make) return nullptr;
    auto carousel = make();
    return std::dynamic_pointer_cast<VLHomeCarousel>(carousel) ? carousel : nullptr;
}

void VLHomeCarousel::setFactory(Factory factory_) {
    factory() = std::move(factory_);
}
