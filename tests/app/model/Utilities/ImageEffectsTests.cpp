/*
 * Checks the blur, saturation, tint and mask effects on images, and the view that shows a blurred
 * background, by comparing pixels. A striped test image goes through the effect and, as plain
 * integers, through slow reference versions of the same steps: three box means, then the
 * saturation change. The two results may differ by at most 1 per channel. The reference functions
 * share one channel order, blue first, which pixelsOf sets up. The view tests depend on the order
 * of calls, because the blur is queued and nothing shows until runUntilIdle has run it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ImagesTestSupport.h"
#include "Utilities/UIImage+ImageEffects.h"
#include "Views/BlurredBackgroundView.h"
#include "foundation/Log.h"
#include "graphics/PixelOps.h"

namespace {

using imagestest::solidImage;

// Pixels as channel arrays in the order the effect works in: blue, green, red, alpha.
using Pixels = std::vector<std::array<int, 4>>;

// A sharp pattern of opaque colours: stripes and a block, so blur and saturation both show.
gfx::ImagePtr patternImage(int w, int h) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &data[(static_cast<std::size_t>(y) * w + x) * 4];
            // Stripes are three pixels wide: x of 0 to 2 is a stripe, 3 to 5 is not, 6 to 8 is one
            // again.
            const bool stripe = (x / 3) % 2 == 0;
            const bool block = x > w / 2 && y > h / 2;
            p[0] = block ? 240 : (stripe ? 30 : 200);                          // blue
            p[1] = stripe ? 180 : 20;                                          // green
            // A ramp from 0 at the left edge to 255 at x = w - 1, so w must be above 1. At w = 24,
            // x = 1 gives 255 / 23 = 11 in whole numbers.
            p[2] = block ? 10 : static_cast<std::uint8_t>(x * 255 / (w - 1));  // red
            p[3] = 255;
        }
    // The last argument is the scale: at 2, an image of 24 x 16 pixels measures 12 x 8 points.
    return gfx::Image::fromPixels(data.data(), w, h, static_cast<std::size_t>(w) * 4, 2);
}

Pixels pixelsOf(const gfx::Image& image) {
    Pixels out;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            gfx::RGBA8 p = image.pixel(x, y);
            // RGBA8 is reordered here, since the luminance weights in referenceSaturation go by
            // index, with blue at 0.
            out.push_back({p.b, p.g, p.r, p.a});
        }
    return out;
}

// A naive box mean over the whole k x k box, edges repeated, rounded to the nearest.
Pixels referenceBox(const Pixels& in, int w, int h, int k) {
    Pixels out(in.size());
    // k must be odd to leave a centre pixel: 11 gives r = 5, and -5 to 5 covers all 11 columns. An
    // even k would visit k + 1 of them and still divide by k * k.
    const int r = k / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                long sum = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                        sum += in[static_cast<std::size_t>(sy) * w + sx][c];
                    }
                // Each pass rounds to whole levels before the next one reads it, so three chained
                // passes are not the same as one exact, wider mean.
                out[static_cast<std::size_t>(y) * w + x][c] =
                    static_cast<int>(std::lround(double(sum) / (k * k)));
            }
    return out;
}

// Each colour becomes s x itself + (1 - s) x the Rec. 709 luminance; alpha stays.
Pixels referenceSaturation(const Pixels& in, double s) {
    Pixels out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto& p = in[i];
        const double luminance = 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
        // The cast drops the fraction. With s = 0.75 and blue 30, green 180, red 0, the luminance
        // is 130.9; blue becomes 22.5 + 32.7 = 55.2, stored as 55, and green 167.7, stored as 167.
        // The clamp matters for s above 1, which can push a value out of range.
        for (int c = 0; c < 3; ++c)
            out[i][c] = static_cast<int>(std::clamp(s * p[c] + (1 - s) * luminance, 0.0, 255.0));
        out[i][3] = p[3];
    }
    return out;
}

class ImageEffectsTest : public imagestest::ImagesFixture {};

TEST_F(ImageEffectsTest, TheSaturationMatrixHasTheExactIntegerEntries) {
    // Entries are in 256ths, and each group of four holds what one source channel adds to blue,
    // green, red and alpha. Blue adds 0.25 x 0.0722 x 256 = 4.6, so 5, to the other colours and
    // 192 + 4.6, so 197, to itself. Alpha passes through as 256.
    const std::array<std::int16_t, 16> expected{197, 5, 5, 0, 46, 238, 46, 0, 14, 14, 206, 0, 0, 0, 0, 256};
    EXPECT_EQ(ImageEffects::saturationMatrix(0.75), expected);
    const std::array<std::int16_t, 16> identity{256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256};
    EXPECT_EQ(ImageEffects::saturationMatrix(1.0), identity);
}

TEST_F(ImageEffectsTest, BoxSizesForTheRadiiTheScreensUse) {
    struct Case {
        double radius;
        int box;
    };
    // The sizes agree with floor(r x 3 x sqrt(2 pi) / 4 + 0.5), made odd, where r is the radius in
    // pixels. Radius 10 at scale 2 is r = 20: 37.6 + 0.5 gives 38, then 39. Radius 0 gives 1, a
    // box that changes nothing.
    for (const Case& c : {Case{10, 39}, Case{3, 11}, Case{15, 57}, Case{5, 19}, Case{0, 1}}) {
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(gfx::boxKernelSize(c.radius, 2), c.box);
    }
}

TEST_F(ImageEffectsTest, ABlurredAndDesaturatedImageMatchesTheReference) {
    const int w = 24, h = 16;  // 12 x 8 points at scale 2
    auto input = patternImage(w, h);
    auto output = ImageEffects::applyBlurWithRadius(input, 3, std::nullopt, 0.75, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->size(), input->size());
    EXPECT_EQ(output->scale(), 2);

    const int box = 11;  // radius 3 at scale 2
    Pixels expected =
        referenceBox(referenceBox(referenceBox(pixelsOf(*input), w, h, box), w, h, box), w, h, box);
    // Saturation comes after the three blur passes; because of the rounding in between, the order
    // can change the result.
    expected = referenceSaturation(expected, 0.75);
    const Pixels actual = pixelsOf(*output);
    int worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(actual[i][c] - expected[i][c]));
    EXPECT_LE(worst, 1) << "every channel within 1 of the reference";
}

TEST_F(ImageEffectsTest, ABlurWithoutSaturationChangeSkipsTheMatrix) {
    const int w = 24, h = 16;
    auto input = patternImage(w, h);
    auto output = ImageEffects::applyBlurWithRadius(input, 5, gfx::Color::clear(), 1.0, nullptr);
    ASSERT_NE(output, nullptr);
    const int box = 19;
    // No saturation step here: with a factor of 1.0 and a clear tint the output must be the blur
    // alone. 19 is the box for radius 5 at scale 2.
    Pixels expected =
        referenceBox(referenceBox(referenceBox(pixelsOf(*input), w, h, box), w, h, box), w, h, box);
    const Pixels actual = pixelsOf(*output);
    int worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(actual[i][c] - expected[i][c]));
    EXPECT_LE(worst, 1);
}

TEST_F(ImageEffectsTest, WithoutABlurTheSaturationHasNoEffectButTheTintFills) {
    auto input = patternImage(24, 16);
    auto plain = ImageEffects::applyBlurWithRadius(input, 0, gfx::Color::clear(), 0.5, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(pixelsOf(*plain), pixelsOf(*input)) << "redrawn unchanged; a clear tint leaves it as it is";

    auto tinted = ImageEffects::applyBlurWithRadius(solidImage(gfx::Color::white()), 0,
                                                    gfx::Color::fromWhite(0, 0.5), 1.0, nullptr);
    ASSERT_NE(tinted, nullptr);
    const gfx::RGBA8 p = tinted->pixel(2, 2);
    // Black at half strength over white leaves 255 x 0.5 = 127.5.
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_EQ(p.a, 255);
}

TEST_F(ImageEffectsTest, AMaskLimitsTheBlurToItsCoverage) {
    const int w = 24, h = 16;
    auto input = patternImage(w, h);
    // Opaque on the left half, clear on the right.
    auto context = gfx::DrawingContext::beginImage({12, 8}, false, 2);
    context->setFillColor(gfx::Color::black());
    // Six points at scale 2 cover pixel columns 0 to 11 of 24, so column 22 is outside the mask
    // and column 3 inside. Column 3 borders on a stripe edge, where a blur is sure to show.
    context->fillRect({0, 0, 6, 8});
    auto mask = context->makeImage();
    auto output = ImageEffects::applyBlurWithRadius(input, 3, std::nullopt, 1.0, mask);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->pixel(w - 2, 2), input->pixel(w - 2, 2)) << "outside the mask the sharp image stays";
    EXPECT_NE(output->pixel(3, 2), input->pixel(3, 2)) << "inside it the blur shows";
}

TEST_F(ImageEffectsTest, BadInputGivesNothingAndLogsTheError) {
    fnd::LogCapture log;
    auto thin = gfx::Image::withColor(gfx::Color::red(), {0.5, 100}, 2);
    // At scale 2 this is one pixel wide, yet it is refused: the limit applies to points. The check
    // for null makes sure that the refusal comes from the effect and not from making the image.
    ASSERT_NE(thin, nullptr);
    EXPECT_EQ(ImageEffects::applyBlurWithRadius(thin, 5, std::nullopt, 1.0, nullptr), nullptr);
    EXPECT_TRUE(log.contains("*** error: invalid size: (0.50 x 100.00). Both dimensions must be >= 1: "));
    EXPECT_EQ(ImageEffects::applyBlurWithRadius(nullptr, 5, std::nullopt, 1.0, nullptr), nullptr);

    // The calls above also had no tint, so their lines must go before the next check can prove
    // anything.
    log.clear();
    ImageEffects::applyBlurWithRadius(solidImage(gfx::Color::red()), 0, std::nullopt, 1.0, nullptr);
    EXPECT_TRUE(log.contains("Tint color is (null)")) << "an absent tint is reported";
}

TEST_F(ImageEffectsTest, TheSharedQueueIsOneConcurrentQueueWithItsName) {
    EXPECT_EQ(&ImageEffects::imageBlurProcessingQueue(), &ImageEffects::imageBlurProcessingQueue());
    EXPECT_EQ(ImageEffects::imageBlurProcessingQueue().label(),
              "com.vantorlumeno.image_blur_processing_queue");
}

TEST_F(ImageEffectsTest, ABlurredBackgroundShowsTheBlurOnTheMainQueueWithTheParametersReadAtTheStart) {
    auto view = ui::View::create<BlurredBackgroundView>({0, 0, 12, 8});
    EXPECT_EQ(view->blurRadius(), 5.0);
    EXPECT_EQ(view->blurSaturationDeltaFactor(), 1.0);
    EXPECT_FALSE(view->blurTintColor());

    auto input = patternImage(24, 16);
    view->setBlurRadius(3);
    view->setBlurSaturationDeltaFactor(0.75);
    view->blurFromImage(input);
    EXPECT_EQ(view->image(), nullptr) << "nothing shows before the queue has run";
    // With radius 3 the pixels would have changed, so finding them unchanged below proves that 0
    // was the value used. The saturation of 0.75 has no effect without a blur.
    view->setBlurRadius(0);  // read when the blur starts on the queue, not at the call
    runUntilIdle();
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(pixelsOf(*view->image()), pixelsOf(*input)) << "radius 0: no blur at all";

    // The view still shows the previous result, so a null image afterwards means that it was
    // cleared, not merely left unset.
    view->blurFromImage(gfx::Image::withColor(gfx::Color::red(), {0.5, 4}, 2));
    runUntilIdle();
    EXPECT_EQ(view->image(), nullptr) << "a failed blur clears the image";

    auto parent = ui::View::create({0, 0, 50, 50});
    parent->addSubview(view);
    EXPECT_EQ(view->blurBackgroundView(), parent);
}

TEST_F(ImageEffectsTest, ABlurForAViewThatIsGoneIsDropped) {
    auto view = ui::View::create<BlurredBackgroundView>({0, 0, 12, 8});
    std::weak_ptr<BlurredBackgroundView> weak = view;
    view->blurFromImage(patternImage(24, 16));
    view.reset();
    EXPECT_TRUE(weak.expired()) << "the queued blur does not hold the view";
    // Runs the queued blur with its view already gone, which must pass without touching it.
    runUntilIdle();
}

}  // namespace
