// Image work of the browsing screens: a 1280 x 720 JPEG decoded and redrawn to a 320 x 180 cell image
// (what the constrained reply parser does for every thumbnail), and a 640 x 360 image blurred with the
// player's placeholder parameters (radius 15, saturation 0.75, the blur tint), which is the largest box.
#include <benchmark/benchmark.h>

#include <string>

#include "Utilities/UIImage+ImageEffects.h"
#include "Utilities/VLConstrainImageResponseSerializer.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"

namespace {

// A photo-like picture: a gradient with a grid of blocks, so JPEG has detail to code.
gfx::ImagePtr picture(gfx::Size size, double scale) {
    auto context = gfx::DrawingContext::beginImage(size, true, scale);
    gfx::Gradient gradient{{gfx::Color::fromRGB255(30, 60, 140), gfx::Color::fromRGB255(220, 120, 40)},
                           {0, 1}};
    context->drawLinearGradient(gradient, {0, 0}, {size.width, size.height});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) {
            context->setFillColor(
                gfx::Color::fromRGB255((x * 37) % 255, (y * 53) % 255, ((x + y) * 29) % 255, 0.6));
            context->fillRect(
                {x * size.width / 16 + 4, y * size.height / 9 + 4, size.width / 32, size.height / 18});
        }
    return context->makeImage();
}

void BM_DecodeAndConstrainJPEG(benchmark::State& state) {
    auto jpeg = picture({1280, 720}, 1)->jpegData(0.85);
    const std::string bytes(jpeg->begin(), jpeg->end());
    for (auto _ : state) {
        auto decoded = gfx::Image::fromData(std::string_view(bytes), 2);
        auto cell = VLConstrainImageResponseSerializer::constrainImage(decoded, {320, 180});
        benchmark::DoNotOptimize(cell);
    }
    state.SetLabel(std::to_string(bytes.size() / 1024) + " KiB JPEG -> 320x180 pt @2x");
}
BENCHMARK(BM_DecodeAndConstrainJPEG)->Unit(benchmark::kMillisecond);

void BM_Blur640x360(benchmark::State& state) {
    auto image = picture({320, 180}, 2);  // 640 x 360 pixels
    const double radius = static_cast<double>(state.range(0));
    for (auto _ : state) {
        auto blurred =
            ImageEffects::applyBlurWithRadius(image, radius, gfx::Color::fromWhite(0, 0.7), 0.75, nullptr);
        benchmark::DoNotOptimize(blurred);
    }
    state.SetLabel("640x360 px, radius " + std::to_string(state.range(0)) + ", box " +
                   std::to_string(gfx::boxKernelSize(radius, 2)));
}
BENCHMARK(BM_Blur640x360)->Arg(15)->Arg(10)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
