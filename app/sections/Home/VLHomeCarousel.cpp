/*
 * Builds the carousel through the registered factory; the cast turns a null or unsuitable result
 * into null.
 */
#include "Home/VLHomeCarousel.h"

#include "Utilities/VLAppEnvironment.h"

ui::ViewControllerPtr VLHomeCarousel::create() {
    const auto& make = VLAppEnvironment::current().factories().homeCarousel;
    if (!make) return nullptr;
    auto carousel = make();
    return std::dynamic_pointer_cast<VLHomeCarousel>(carousel) ? carousel : nullptr;
}
