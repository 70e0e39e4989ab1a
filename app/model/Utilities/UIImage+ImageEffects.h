#pragma once
// Softened artwork: a box-filter approximation of a Gaussian blur with an optional saturation change
// and tint, on real pixels, and the shared concurrent queue views blur on.
//
//   ImageEffects::imageBlurProcessingQueue().async([image] {
//       auto blurred = ImageEffects::applyBlurWithRadius(image, 15, blurTint, 0.75, nullptr);
//       fnd::dispatchMain([blurred] { ... });
//   });
//
// A pure function of its arguments; callable on any thread.

#include <array>
#include <cstdint>
#include <optional>

#include "foundation/Queues.h"
#include "graphics/Color.h"
#include "graphics/Image.h"

namespace ImageEffects {

// A new image of the same size in points at the main screen's scale; nothing (with an error logged)
// for an image below one point in either dimension, an image without pixels, or a mask without pixels.
// Without a blur (radius not above single-precision epsilon) the saturation factor has no effect; the
// tint, when given, is laid over the result.
gfx::ImagePtr applyBlurWithRadius(const gfx::ImagePtr& image, double blurRadius,
                                  std::optional<gfx::Color> tintColor, double saturationDeltaFactor,
                                  const gfx::ImagePtr& maskImage);

// The integer saturation matrix (divisor 256) for factor s, rows and columns in the pixels' channel
// order blue, green, red, alpha: each colour becomes s × itself + (1 − s) × its Rec. 709 luminance.
std::array<std::int16_t, 16> saturationMatrix(double saturationDeltaFactor);

// "com.vantorlumeno.image_blur_processing_queue": concurrent, made once on first use.
fnd::DispatchQueue& imageBlurProcessingQueue();

}  // namespace ImageEffects
