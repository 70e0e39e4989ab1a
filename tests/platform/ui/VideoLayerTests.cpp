// The video layer over a stand-in source: the captions drawn on the part of the picture that shows
// (never on the bars beside it), and a new drawing asked for whenever the source says its picture
// changed. The real player behind it is tested in tests/platform/media and the player screen's tests.
#include <gtest/gtest.h>

#include "graphics/DrawingContext.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/VideoLayer.h"
#include "ui/View.h"
#include "uitest/WindowTestSupport.h"

namespace {

class VideoLayerTest : public wintest::UiFixture {};

// A mid-grey 16:9 picture and the captions the test gives it.
class StillPicture : public gfx::VideoFrameSource {
  public:
    StillPicture() {
        auto context = gfx::DrawingContext::beginImage({160, 90}, true, 1);
        context->setFillColor(gfx::Color::fromWhite(0.5));
        context->fillRect({0, 0, 160, 90});
        frame_ = context->makeImage();
    }
    gfx::ImagePtr currentVideoFrame() override { return frame_; }
    gfx::VideoGravity videoFrameGravity() const override { return gravity; }
    std::vector<gfx::Caption> currentCaptions() override { return captions; }
    void changed() { displayChanged(); }

    gfx::VideoGravity gravity = gfx::VideoGravity::Aspect;
    std::vector<gfx::Caption> captions;

  private:
    gfx::ImagePtr frame_;
};

constexpr double kVideoScale = 4;

// The first and last rows, in points, of the picture holding white (caption text); -1 without.
std::pair<double, double> captionRows(const gfx::Image& image) {
    int first = -1, last = -1;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const auto p = image.pixel(x, y);
            if (p.r > 240 && p.g > 240 && p.b > 240) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    return {first < 0 ? -1 : first / kVideoScale, last < 0 ? -1 : last / kVideoScale};
}

TEST_F(VideoLayerTest, CaptionsSitOnThePictureThatShows) {
    auto source = std::make_shared<StillPicture>();
    auto view = ui::View::create(gfx::Rect{0, 0, 200, 300});
    auto video = ui::VideoLayer::create();
    video->setFrame(view->bounds());
    video->setSource(source);
    view->layer()->addSublayer(video);

    auto image = ui::render(*view, kVideoScale);
    ASSERT_TRUE(image);
    EXPECT_EQ(captionRows(*image).first, -1) << "no caption, nothing white";

    gfx::Caption caption;
    caption.spans = {{"Hello", {}}};
    source->captions = {caption};
    // Letterboxed: the picture is 200 x 112.5 in the middle; the caption ends near its bottom, above the
    // bar, at a size taken from the picture's height.
    image = ui::render(*view, kVideoScale);
    const auto [top, bottom] = captionRows(*image);
    ASSERT_GE(top, 0);
    EXPECT_GT(top, 150 + 56.25 - 2 * 112.5 * 0.05 * 1.5);
    EXPECT_LT(bottom, 150 + 56.25);
    EXPECT_EQ(image->pixel(int(100 * kVideoScale), int(290 * kVideoScale)), (gfx::RGBA8{0, 0, 0, 255}))
        << "the bar stays black";

    // Filling the view, the picture reaches its bottom and so does the caption, larger.
    source->gravity = gfx::VideoGravity::AspectFill;
    image = ui::render(*view, kVideoScale);
    const auto [fillTop, fillBottom] = captionRows(*image);
    EXPECT_GT(fillBottom, 280);
    EXPECT_GT(fillBottom - fillTop, bottom - top);
}

TEST_F(VideoLayerTest, TheSourceAsksForANewDrawingUntilTheLayerIsGone) {
    auto source = std::make_shared<StillPicture>();
    auto video = ui::VideoLayer::create();
    video->setSource(source);
    auto count = ui::screenChangeCount();
    source->changed();
    EXPECT_NE(ui::screenChangeCount(), count);
    EXPECT_TRUE(video->needsDisplay());

    // Another source takes over: the first one's changes no longer count.
    auto other = std::make_shared<StillPicture>();
    video->setSource(other);
    count = ui::screenChangeCount();
    source->changed();
    EXPECT_EQ(ui::screenChangeCount(), count);
    video.reset();
    other->changed();
    EXPECT_EQ(ui::screenChangeCount(), count);
}

}  // namespace
