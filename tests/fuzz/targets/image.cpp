// Image files from bytes through the decoders the image downloads use (PNG and JPEG, sniffed), with
// the decoded-size limit that refuses a small file claiming a huge picture.
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/Image.h"

VANTOR_FUZZ_TARGET(image) {
    fuzz::setUpOnce();
    auto image = gfx::Image::fromData(fuzz::text(data, size), 2.0);
    if (!image) return 0;
    const std::int64_t pixels = std::int64_t(image->pixelWidth()) * image->pixelHeight();
    if (image->pixelWidth() <= 0 || image->pixelHeight() <= 0 || pixels > gfx::Image::kMaxDecodedPixels)
        std::abort();
    (void)image->pngData();
    return 0;
}
