// The video layer over a stand-in source: the captions drawn on the part of the picture that shows
// (never on the bars beside it), and a new drawing asked for whenever the source says its picture
// changed. The real player behind it is tested in tests/platform/media and the player screen's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "RenderReference.h"
#include "graphics/DrawingContext.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/Toolbar.h"
#include "ui/VideoLayer.h"
#include "ui/View.h"
#include "ui/Window.h"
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

// A region's cue, `start` seconds into the title.
gfx::Caption regionCue(const gfx::CaptionRegion& region, const char* text, double start) {
    gfx::Caption caption;
    caption.spans = {{text, {}}};
    caption.region = region;
    caption.start = start;
    return caption;
}

// How many pixels of two pictures of one size differ.
int differingPixels(const gfx::Image& a, const gfx::Image& b) {
    int count = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) count += !(a.pixel(x, y) == b.pixel(x, y));
    return count;
}

// A region that scrolls up, drawn by the layer: when a new cue comes in its lines move on the run
// loop's clock, each drawing asking for the next frame while they move and none once they rest.
TEST_F(VideoLayerTest, ARegionRollsUpOnTheRunLoopsClock) {
    auto source = std::make_shared<StillPicture>();
    gfx::CaptionRegion region;
    region.id = "captions";
    region.lines = 2;
    region.scrollUp = true;
    source->captions = {regionCue(region, "One", 0), regionCue(region, "Two", 1)};
    auto view = ui::View::create(gfx::Rect{0, 0, 320, 180});
    auto video = ui::VideoLayer::create();
    video->setFrame(view->bounds());
    video->setSource(source);
    view->layer()->addSublayer(video);
    // A drawing, and whether it asked for the next frame.
    auto draw = [&view] {
        const auto before = ui::screenChangeCount();
        auto image = ui::render(*view, 2);
        return std::make_pair(image, ui::screenChangeCount() != before);
    };
    const auto [resting, restingAsks] = draw();
    ASSERT_TRUE(resting);
    EXPECT_FALSE(restingAsks);

    source->captions.push_back(regionCue(region, "Three", 2));
    source->changed();
    const auto [starting, startingAsks] = draw();
    EXPECT_TRUE(startingAsks);
    EXPECT_EQ(differingPixels(*starting, *resting), 0) << "the new line comes in from below the region";
    advance(0.2);
    const auto [moving, movingAsks] = draw();
    EXPECT_TRUE(movingAsks);
    EXPECT_GT(differingPixels(*moving, *starting), 100);
    advance(0.25);
    const auto [rolled, rolledAsks] = draw();
    EXPECT_FALSE(rolledAsks);
    EXPECT_GT(differingPixels(*rolled, *moving), 100);
    advance(1);
    EXPECT_EQ(differingPixels(*draw().first, *rolled), 0);
}

// A cue placed by its line and position, one narrowed by its size and broken over lines, and a region of
// two lines that scrolls up, a quarter of the way through rolling up and at rest (RenderReference.h).
TEST_F(VideoLayerTest, PlacedNarrowedAndRolledUpCaptionsLookAsTheyShould) {
    auto source = std::make_shared<StillPicture>();
    gfx::Caption placed;
    placed.spans = {{"Placed on line 1 at 10%", {}}};
    placed.line = 1;
    placed.position = 10;
    placed.align = gfx::CaptionAlign::Left;
    gfx::Caption narrowed;
    narrowed.spans = {{"Narrowed to 35% of the width, ", {}}, {"broken over lines", {.italic = true}}};
    narrowed.position = 80;
    narrowed.size = 35;
    gfx::CaptionRegion region;
    region.id = "captions";
    region.width = 45;
    region.lines = 2;
    region.viewportAnchor = {2, 95};
    region.scrollUp = true;
    source->captions = {placed, narrowed, regionCue(region, "The first line rolls out", 0),
                        regionCue(region, "as the second moves up", 1)};
    auto view = ui::View::create(gfx::Rect{0, 0, 480, 270});
    auto video = ui::VideoLayer::create();
    video->setFrame(view->bounds());
    video->setSource(source);
    view->layer()->addSublayer(video);
    ASSERT_TRUE(ui::render(*view, 2));
    source->captions.push_back(regionCue(region, "and the third comes in", 2));
    source->changed();
    ASSERT_TRUE(ui::render(*view, 2));
    advance(gfx::CaptionDisplay::kRollUpSeconds / 4);
    EXPECT_EQ(vtest::compareWithReference("captions-rolling-up", ui::render(*view, 2)), "");
    advance(gfx::CaptionDisplay::kRollUpSeconds);
    EXPECT_EQ(vtest::compareWithReference("captions-placed", ui::render(*view, 2)), "");
}

// Controls over the bottom of the picture keep the captions above them, at the same size; over the
// black bar below a letterboxed picture they move nothing; gone, the captions come back down.
TEST_F(VideoLayerTest, CaptionsKeepClearOfControlsOverThePicture) {
    auto source = std::make_shared<StillPicture>();
    source->gravity = gfx::VideoGravity::AspectFill;
    gfx::Caption caption;
    caption.spans = {{"Hello", {}}};
    source->captions = {caption};
    auto view = ui::View::create(gfx::Rect{0, 0, 200, 300});
    auto video = ui::VideoLayer::create();
    video->setFrame(view->bounds());
    video->setSource(source);
    view->layer()->addSublayer(video);
    const auto [top, bottom] = captionRows(*ui::render(*view, kVideoScale));
    ASSERT_GT(bottom, 280);

    video->setCaptionBottomInset(60);
    EXPECT_TRUE(video->needsDisplay());
    const auto [raisedTop, raisedBottom] = captionRows(*ui::render(*view, kVideoScale));
    EXPECT_LT(raisedBottom, 240);
    EXPECT_GT(raisedBottom, 225);
    EXPECT_NEAR(raisedBottom - raisedTop, bottom - top, 0.5) << "the same size";

    // Letterboxed, the picture ends at 206.25, above controls 60 high: nothing moves.
    source->gravity = gfx::VideoGravity::Aspect;
    const auto [boxedTop, boxedBottom] = captionRows(*ui::render(*view, kVideoScale));
    video->setCaptionBottomInset(0);
    EXPECT_EQ(captionRows(*ui::render(*view, kVideoScale)), std::make_pair(boxedTop, boxedBottom));

    source->gravity = gfx::VideoGravity::AspectFill;
    EXPECT_EQ(captionRows(*ui::render(*view, kVideoScale)), std::make_pair(top, bottom));
}

// A source that converts at the size asked for: a 16:9 picture, red with a green right half.
class ScalingPicture : public gfx::VideoFrameSource {
  public:
    gfx::ImagePtr currentVideoFrame() override { return at({160, 90}); }
    gfx::ImagePtr currentVideoFrameScaledTo(gfx::Size pixels) override {
        asked.push_back(pixels);
        return at(pixels);
    }
    gfx::Size videoFrameSize() override { return {160, 90}; }
    gfx::VideoGravity videoFrameGravity() const override { return gravity; }

    gfx::VideoGravity gravity = gfx::VideoGravity::Aspect;
    std::vector<gfx::Size> asked;

  private:
    static gfx::ImagePtr at(gfx::Size pixels) {
        auto context = gfx::DrawingContext::beginImage(pixels, true, 1);
        context->setFillColor(gfx::Color(1, 0, 0, 1));
        context->fillRect({0, 0, pixels.width / 2, pixels.height});
        context->setFillColor(gfx::Color(0, 1, 0, 1));
        context->fillRect({pixels.width / 2, 0, pixels.width / 2, pixels.height});
        return context->makeImage();
    }
};

// The picture is asked for at the pixels it covers in the drawing, by gravity and scale, and drawn
// there as it came: its halves meet in the middle of the shown rectangle.
TEST_F(VideoLayerTest, ThePictureIsAskedForAtTheSizeItIsDrawn) {
    struct Case {
        gfx::VideoGravity gravity;
        double scale;
        gfx::Size pixels;
    };
    for (const Case& c :
         {Case{gfx::VideoGravity::Aspect, kVideoScale, {800, 450}},
          Case{gfx::VideoGravity::Aspect, 2, {400, 225}}, Case{gfx::VideoGravity::AspectFill, 2, {1066, 600}},
          Case{gfx::VideoGravity::Resize, 1, {200, 300}}}) {
        auto source = std::make_shared<ScalingPicture>();
        source->gravity = c.gravity;
        auto view = ui::View::create(gfx::Rect{0, 0, 200, 300});
        auto video = ui::VideoLayer::create();
        video->setFrame(view->bounds());
        video->setSource(source);
        view->layer()->addSublayer(video);
        auto image = ui::render(*view, c.scale);
        ASSERT_TRUE(image);
        ASSERT_EQ(source->asked.size(), 1u);
        EXPECT_EQ(source->asked[0], c.pixels) << c.scale;
        const int middle = image->pixelHeight() / 2, centre = image->pixelWidth() / 2;
        EXPECT_EQ(image->pixel(centre - 1, middle), (gfx::RGBA8{255, 0, 0, 255})) << c.scale;
        EXPECT_EQ(image->pixel(centre + 1, middle), (gfx::RGBA8{0, 255, 0, 255})) << c.scale;
    }
}

// A picture written straight into the drawing's pixels, in blue, noting whether what lay there was
// drawn before it (the red of the window's background).
class StraightPicture : public StillPicture {
  public:
    bool drawCurrentVideoFrame(const gfx::PixelBuffer& target) override {
        ++written;
        sawRedBeneath = sawRedBeneath || reinterpret_cast<const std::uint32_t*>(target.row(0))[0] == kRed;
        for (int y = 0; y < target.height; ++y)
            std::fill_n(reinterpret_cast<std::uint32_t*>(target.row(y)), target.width, kBlue);
        return true;
    }
    static constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    int written = 0;
    bool sawRedBeneath = false;
};

// The screen drawn into a window's pixels (holding whatever the last picture left there): a video that
// covers the screen is written straight into them, with nothing drawn beneath it first; one that
// leaves part of the screen uncovered has the window's background and the black around it drawn there,
// as in a snapshot of the screen.
TEST_F(VideoLayerTest, NothingIsDrawnBeneathAVideoCoveringTheScreen) {
    auto window = ui::Window::create();
    window->setBackgroundColor(gfx::Color(1, 0, 0, 1));
    window->makeKeyAndVisible();
    auto source = std::make_shared<StraightPicture>();
    source->gravity = gfx::VideoGravity::Resize;
    auto video = ui::VideoLayer::create();
    video->setSource(source);
    window->layer()->addSublayer(video);
    const gfx::Size screen = window->bounds().size;
    struct Case {
        gfx::Rect frame;
        bool covers;
        int written;  // straight into the pixels; not when the layer's edges fall between them
    };
    for (const Case& c : {Case{{0, 0, screen.width, screen.height}, true, 1},
                          Case{{0, 0, 200, 300}, false, 1}, Case{{10.25, 20, 200, 300}, false, 0}}) {
        SCOPED_TRACE(toString(c.frame));
        video->setFrame(c.frame);
        std::vector<std::uint32_t> memory(std::size_t(screen.width * 2 * screen.height * 2), 0xFF00FF00);
        const gfx::PixelBuffer pixels{reinterpret_cast<std::uint8_t*>(memory.data()), int(screen.width * 2),
                                      int(screen.height * 2), std::size_t(screen.width * 2) * 4};
        source->written = 0;
        source->sawRedBeneath = false;
        {
            auto context = gfx::DrawingContext::beginOnPixels(pixels, 2);
            ASSERT_TRUE(context);
            ui::renderScreenInContext(*context, gfx::Color::black());
        }
        EXPECT_EQ(source->written, c.written);
        EXPECT_EQ(source->sawRedBeneath, c.written && !c.covers);
        auto drawn = gfx::Image::fromPixels(pixels.data, pixels.width, pixels.height, pixels.bytesPerRow, 2);
        ASSERT_TRUE(drawn);
        // The same pixels as the screen written as a picture, over black.
        auto path = testing::TempDir() + "/video-screen.png";
        ASSERT_TRUE(ui::writeScreenPNG(path, 2).ok());
        auto written = gfx::Image::fromFile(path);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->pixelWidth(), drawn->pixelWidth());
        for (int y = 0; y < drawn->pixelHeight(); ++y)
            for (int x = 0; x < drawn->pixelWidth(); ++x)
                ASSERT_EQ(drawn->pixel(x, y), written->pixel(x, y)) << x << ", " << y;
        const gfx::RGBA8 outside = drawn->pixel(drawn->pixelWidth() - 1, drawn->pixelHeight() - 1);
        EXPECT_EQ(outside, c.covers ? (gfx::RGBA8{0, 0, 255, 255}) : (gfx::RGBA8{255, 0, 0, 255}));
    }
}

// A translucent bar over a video that covers the screen (the player's toolbars): in the window's
// pixels, where the picture is written straight and what the last picture left lies beneath, the bar
// shows the picture blurred, as it does in a snapshot of the screen.
TEST_F(VideoLayerTest, ABlurredBarOverAVideoLooksTheSameInTheWindowAsInASnapshot) {
    auto window = ui::Window::create();
    window->makeKeyAndVisible();
    auto source = std::make_shared<ScalingPicture>();
    source->gravity = gfx::VideoGravity::Resize;
    auto video = ui::VideoLayer::create();
    video->setSource(source);
    const gfx::Size screen = window->bounds().size;
    video->setFrame(window->bounds());
    window->layer()->addSublayer(video);
    auto bar = ui::View::create<ui::Toolbar>({0, 300, screen.width, 44});
    bar->setBarStyle(ui::BarStyle::Black);
    window->addSubview(bar);
    window->layoutIfNeeded();

    std::vector<std::uint32_t> memory(std::size_t(screen.width * 2 * screen.height * 2), 0xFF0000FF);
    const gfx::PixelBuffer pixels{reinterpret_cast<std::uint8_t*>(memory.data()), int(screen.width * 2),
                                  int(screen.height * 2), std::size_t(screen.width * 2) * 4};
    {
        auto context = gfx::DrawingContext::beginOnPixels(pixels, 2);
        ASSERT_TRUE(context);
        ui::renderScreenInContext(*context, gfx::Color::black());
    }
    auto drawn = gfx::Image::fromPixels(pixels.data, pixels.width, pixels.height, pixels.bytesPerRow, 2);
    auto snapshot = ui::renderScreen(2);
    ASSERT_TRUE(drawn && snapshot);
    int differ = 0;
    for (int y = 0; y < drawn->pixelHeight(); ++y)
        for (int x = 0; x < drawn->pixelWidth(); ++x) {
            const auto a = drawn->pixel(x, y), b = snapshot->pixel(x, y);
            differ += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2;
        }
    EXPECT_EQ(differ, 0);
    // Under the bar the red and green halves run into each other, and nothing of the blue left behind.
    const int row = int(322 * 2), middle = drawn->pixelWidth() / 2;
    const auto left = drawn->pixel(middle - 6, row), right = drawn->pixel(middle + 6, row);
    // (Tinted alone they would be 89 and 20 apart.)
    EXPECT_GT(left.r, right.r);
    EXPECT_LT(left.r - right.r, 30);
    EXPECT_LT(right.g - left.g, 30);
    EXPECT_LT(drawn->pixel(middle, row).b, 40);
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
