/*
 * Tests the serializer that turns an image reply into an image cut to a fixed size. The
 * parameterised cases check the geometry alone: where the source must be drawn so that it fills
 * the target and is centred. The fixture tests then check the pixels of a redraw, the whole path
 * from reply body through the installed decoder to the redrawn image, and the scale at which
 * replies are decoded.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ImagesTestSupport.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLConstrainImageResponseSerializer.h"
#include "ui/ImageView.h"

namespace {

using gfx::Rect;
using gfx::Size;

// An empty `drawn` means that no redraw takes place, either because the image already has the
// target size or because a target side is zero or negative.
struct RedrawCase {
    const char* name;
    Size image;
    Size target;
    std::optional<Rect> drawn;
};

class ConstrainedRedrawTest : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(ConstrainedRedrawTest, DrawsIntoTheRectangleThatFillsAndCentres) {
    const RedrawCase& c = GetParam();
    auto rect = VLConstrainImageResponseSerializer::drawingRect(c.image, c.target);
    // Must be an ASSERT: the lines below dereference c.drawn whenever rect has a value.
    ASSERT_EQ(rect.has_value(), c.drawn.has_value());
    if (rect) {
        EXPECT_DOUBLE_EQ(rect->origin.x, c.drawn->origin.x);
        EXPECT_DOUBLE_EQ(rect->origin.y, c.drawn->origin.y);
        EXPECT_DOUBLE_EQ(rect->size.width, c.drawn->size.width);
        EXPECT_DOUBLE_EQ(rect->size.height, c.drawn->size.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConstrainedRedrawTest,
    ::testing::Values(RedrawCase{"Wider", {400, 200}, {100, 100}, Rect(-50, 0, 200, 100)},
                      RedrawCase{"Taller", {200, 400}, {100, 100}, Rect(0, -50, 100, 200)},
                      RedrawCase{"SameSize", {100, 100}, {100, 100}, std::nullopt},
                      RedrawCase{"SameAspect", {640, 360}, {320, 180}, Rect(0, 0, 320, 180)},
                      RedrawCase{"Upscaled", {50, 50}, {100, 100}, Rect(0, 0, 100, 100)},
                      RedrawCase{"ZeroWidth", {400, 200}, {0, 100}, std::nullopt},
                      RedrawCase{"NegativeHeight", {400, 200}, {100, -5}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class ConstrainImageTest : public imagestest::ImagesFixture {};

TEST_F(ConstrainImageTest, TheRedrawHasTheTargetSizeAtTheScreenScaleAndKeepsTheCentre) {
    // 400 x 200 points: red left half, blue right half; cut to 100 x 100 the centre column splits them.
    auto image = imagestest::splitImage({400, 200}, gfx::Color::red(), gfx::Color::blue(), 1);
    auto constrained = VLConstrainImageResponseSerializer::constrainImage(image, {100, 100});
    ASSERT_NE(constrained, nullptr);
    EXPECT_EQ(constrained->size(), (Size{100, 100}));
    EXPECT_EQ(constrained->scale(), 2);
    // pixel() takes pixels, not points: at scale 2 the result is 200 pixels wide, so the colours
    // meet at x = 100, and 10 and 190 lie well inside each half.
    EXPECT_EQ(constrained->pixel(10, 100), (gfx::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(constrained->pixel(190, 100), (gfx::RGBA8{0, 0, 255, 255}));

    auto same = imagestest::solidImage(gfx::Color::green(), {100, 100});
    // Compares pointers: an image that already fits is handed back itself, not as a copy.
    EXPECT_EQ(VLConstrainImageResponseSerializer::constrainImage(same, {100, 100}), same) << "unchanged";
}

TEST_F(ConstrainImageTest, TheParserDecodesThenRedraws) {
    auto image = imagestest::splitImage({64, 36}, gfx::Color::red(), gfx::Color::blue(), 1);
    auto png = image->pngData();
    ASSERT_TRUE(png);
    fnd::HTTPResponse response;
    response.statusCode = 200;
    response.headers = {{"Content-Type", "image/png"}};
    net::ImageResponseSerializer::setImageDecoder(
        [](const std::string& data, double scale) -> std::shared_ptr<fnd::Object> {
            return gfx::Image::fromData(std::string_view(data), scale);
        });
    // 64 x 36 into 16 x 16 takes the ratio 16 / 36, so the source is drawn about 28.4 wide and 16
    // high, and the sides are cut off.
    auto parser = VLConstrainImageResponseSerializer::create({16, 16});
    auto result = parser->responseObject(response, std::string(png->begin(), png->end()));
    EXPECT_EQ(result.error, nullptr);
    auto redrawn = result.object.object<gfx::Image>();
    ASSERT_NE(redrawn, nullptr);
    EXPECT_EQ(redrawn->size(), (Size{16, 16}));

    // A body that does not decode must give an empty result rather than reach the redraw, even
    // with status 200 and an image content type.
    auto nothing = parser->responseObject(response, "not an image");
    EXPECT_EQ(nothing.object.object<gfx::Image>(), nullptr);
}

TEST_F(ConstrainImageTest, RepliesAreDecodedAtTheMainScreensScale) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone414x736());  // scale 3
    VLNetworking::installImageDecoder();
    // 300 x 150 pixels: 100 x 50 points on this screen.
    auto png = imagestest::splitImage({300, 150}, gfx::Color::red(), gfx::Color::blue(), 1)->pngData();
    ASSERT_TRUE(png);
    const std::string body(png->begin(), png->end());
    fnd::HTTPResponse response;
    response.statusCode = 200;
    response.headers = {{"Content-Type", "image/png"}};

    auto view = ui::View::create<ui::ImageView>();
    auto plain = VLNetworking::imageResponseSerializer(view)->responseObject(response, body);
    auto decoded = plain.object.object<gfx::Image>();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->scale(), 3);
    EXPECT_EQ(decoded->size(), (Size{100, 50}));

    // The constraining serializer takes up the screen's scale when it is created, without being
    // told it.
    EXPECT_EQ(VLConstrainImageResponseSerializer::create({100, 50})->imageScale(), 3);
}

}  // namespace
