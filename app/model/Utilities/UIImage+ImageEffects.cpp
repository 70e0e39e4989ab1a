/*
 * Blurs an image by passing a box filter back and forth between two bitmaps, can shift its
 * saturation with an integer matrix, and composes the result over the original. Input that fails
 * the checks, or a context that can't be made, ends the call with a null image. A mask limits only
 * the blurred layer, while the tint covers the whole picture. The queue is the one thing kept
 * between calls, and callers put the work on it themselves.
 */
#include "Utilities/UIImage+ImageEffects.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "graphics/DrawingContext.h"
#include "graphics/PixelOps.h"

namespace ImageEffects {

namespace {

constexpr double kFloatEpsilon = 1.1920928955078125e-07;  // 2^-23

std::string describe(const gfx::ImagePtr& image) {
    return image ? image->description() : "(null)";
}

}  // namespace

// Rows are source channels and columns are results. At s = 1 the diagonal is 256 and the other
// colour entries 0, so nothing changes; at s = 0 the three colour columns are equal, so every
// pixel turns grey.
std::array<std::int16_t, 16> saturationMatrix(double s) {
    const double weights[3] = {gfx::kLuminanceBlue, gfx::kLuminanceGreen, gfx::kLuminanceRed};
    std::array<std::int16_t, 16> matrix{};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            const double value = (k == c) ? weights[k] + (1 - weights[k]) * s : weights[k] - weights[k] * s;
            matrix[k * 4 + c] = static_cast<std::int16_t>(std::lround(static_cast<float>(value * 256)));
        }
    }
    // Alpha maps to itself (256/256), and the zeros around it keep it out of the colours.
    matrix[15] = 256;
    return matrix;
}

gfx::ImagePtr applyBlurWithRadius(const gfx::ImagePtr& image, double blurRadius,
                                  std::optional<gfx::Color> tintColor, double saturationDeltaFactor,
                                  const gfx::ImagePtr& maskImage) {
    // A null image gets the zero size, so the check below rejects it before the pointer is used.
    const gfx::Size size = image ? image->size() : gfx::Size{};
    if (size.width < 1 || size.height < 1) {
        char text[96];
        std::snprintf(text, sizeof text, "*** error: invalid size: (%.2f x %.2f). ", size.width, size.height);
        VLOG_ERROR(text, "Both dimensions must be >= 1: ", describe(image));
        return nullptr;
    }
    if (!image->bitmap()) {
        VLOG_ERROR("*** error: image must be backed by a CGImage: ", describe(image));
        return nullptr;
    }
    if (maskImage && !maskImage->bitmap()) {
        VLOG_ERROR("*** error: maskImage must be backed by a CGImage: ", describe(maskImage));
        return nullptr;
    }

    const double scale = fnd::Device::current().mainScreenScale();
    const gfx::Rect imageRect{0, 0, size.width, size.height};
    const bool hasBlur = blurRadius > kFloatEpsilon;
    const bool hasSaturationChange = std::fabs(saturationDeltaFactor - 1.0) > kFloatEpsilon;

    gfx::ImagePtr effectImage;
    if (hasBlur) {
        auto inContext = gfx::DrawingContext::beginImage(size, false, scale);
        auto outContext = gfx::DrawingContext::beginImage(size, false, scale);
        if (!inContext || !outContext) return nullptr;
        inContext->drawImage(*image, imageRect);
        const gfx::PixelBuffer a = inContext->pixelBuffer();
        const gfx::PixelBuffer b = outContext->pixelBuffer();

        // Three passes of one odd box approximate the Gaussian.
        const int box = gfx::boxKernelSize(blurRadius, scale);
        gfx::boxConvolve(a, b, box, box);
        gfx::boxConvolve(b, a, box, box);
        gfx::boxConvolve(a, b, box, box);

        // After three passes the result is in b. The saturation step reads b and writes a, so its
        // image comes from the input context instead.
        if (hasSaturationChange) {
            const auto matrix = saturationMatrix(saturationDeltaFactor);
            gfx::matrixMultiply(b, a, matrix.data(), 256);
            effectImage = inContext->makeImage();
        } else {
            effectImage = outContext->makeImage();
        }
    }

    auto output = gfx::DrawingContext::beginImage(size, false, scale);
    if (!output) return nullptr;
    // The original lies underneath and shows wherever the mask holds the effect back.
    output->drawImage(*image, imageRect);
    if (effectImage) {
        output->save();
        if (maskImage) output->clipToMask(imageRect, *maskImage);
        output->drawImage(*effectImage, imageRect);
        // Drops the mask clip, so the tint below fills the whole rectangle.
        output->restore();
    }
    if (tintColor) {
        output->save();
        output->setFillColor(*tintColor);
        output->fillRect(imageRect);
        output->restore();
    } else {
        VLOG_INFO("Tint color is (null)");
    }
    return output->makeImage();
}

fnd::DispatchQueue& imageBlurProcessingQueue() {
    static fnd::ConcurrentQueue queue("com.vantorlumeno.image_blur_processing_queue");
    return queue;
}

}  // namespace ImageEffects
