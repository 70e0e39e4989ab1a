// The player zoom on the manual clock: where the image starts and ends, the two stages of fades, what
// is left in the container afterwards, the masked snapshot, and the episode screen handing out the
// animator for a player screen coming and going.
#include <gtest/gtest.h>

#include <cmath>

#include "MoviePlayer/VLVideoPlayerController.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLMoviePlayerTransition.h"
#include "ScreenKit/VLTransitionView.h"
#include "Series/VLEpisodeViewController.h"
#include "TestSupport.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Window.h"

namespace {

// A screen that names its moving view and, when asked to, the rectangle it starts from.
class SourceScreen : public ui::ViewController, public VLTransitionView {
  public:
    std::string className() const override { return "SourceScreen"; }
    // While this is null, the transition has no image to move and zooms an empty image view from
    // the whole screen instead. sourceScreen() fills it in; the presented top screen in the
    // end-rectangle test leaves it null.
    std::shared_ptr<ui::View> source;
    // Used at both ends of a run. On the screen being left, an empty value makes the zoom start
    // from the source's own frame grown by its border. On the screen coming in, it makes the zoom
    // end at the frame of the screen left.
    std::optional<gfx::Rect> target;
    std::shared_ptr<ui::View> viewForTransition() override { return source; }
    std::optional<gfx::Rect> targetRectForTransitionView() override { return target; }
};

// Reads the value in flight at the current point of the manual clock, where frame() gives the
// value set on the view. std::get throws if the presentation value is not a rectangle.
gfx::Rect shownFrame(const ui::View& view) {
    return std::get<gfx::Rect>(view.presentationValue("frame"));
}
double shownAlpha(const ui::View& view) {
    return ui::doubleValue(view.presentationValue("alpha"));
}
// Compares each of the four numbers within a thousandth of a point, since a frame caught in
// mid-animation comes out of floating-point interpolation. Frames at rest are compared exactly in
// the tests.
bool nearRect(const gfx::Rect& a, const gfx::Rect& b) {
    return std::abs(a.origin.x - b.origin.x) < 1e-3 && std::abs(a.origin.y - b.origin.y) < 1e-3 &&
           std::abs(a.size.width - b.size.width) < 1e-3 && std::abs(a.size.height - b.size.height) < 1e-3;
}

// Gives each test a window with one full-size container, in which a TransitionContext can run the
// animator directly, without presenting anything. Time moves when a test calls settle(), so the
// stages can be examined at exact moments.
class PlayerZoomTransitionTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        // Set before the window is created, because the window's bounds, and through them the
        // container's, must be 375 by 667. The expected rectangles and the snapshot's pixel sizes
        // rest on these numbers.
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        window_ = ui::Window::create();
        container_ = ui::View::create(window_->bounds());
        window_->addSubview(container_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window goes before the application and device state it was built on are reset.
        window_.reset();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
    // The source screen in the container, its tile an image view at `tile`.
    std::shared_ptr<SourceScreen> sourceScreen(gfx::Rect tile, double border = 0) {
        auto from = ui::ViewController::create<SourceScreen>();
        from->view()->setFrame(container_->bounds());
        from->view()->setBackgroundColor(gfx::Color::white());
        auto image = ui::View::create<ui::ImageView>(tile);
        image->setImage(gfx::Image::withColor(gfx::Color::red(), {16, 9}));
        // The border belongs to the layer and leaves the tile's frame as it is. The transition has
        // to add it to the starting rectangle itself.
        image->layer()->setBorderWidth(border);
        from->view()->addSubview(image);
        from->source = image;
        container_->addSubview(from->view());
        return from;
    }
    // The moving image: the one image view inside the topmost (backdrop) view of the container.
    std::shared_ptr<ui::ImageView> zoomImage() const {
        // Holds once animateTransition() has put the backdrop on top, and until the run removes
        // it. The container must not be empty, as back() on an empty list is undefined. A top view
        // with no child or several gives null, which the callers catch with ASSERT_TRUE.
        auto backdrop = container_->subviews().back();
        if (backdrop->subviews().size() != 1) return nullptr;
        return std::dynamic_pointer_cast<ui::ImageView>(backdrop->subviews().front());
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> container_;
};

// Follows one run through its timeline: 0 to 0.33 s the image grows while the snapshot of the old
// screen fades out, then 0.33 to 0.53 s the backdrop fades out while the new screen fades in.
// Completion comes at the end of the second stage.
TEST_F(PlayerZoomTransitionTest, TheImageZoomsInAThirdOfASecondThenTheNewScreenFadesIn) {
    auto from = sourceScreen({{20, 100}, {160, 90}});
    auto to = ui::ViewController::create();
    auto context = ui::TransitionContext::create(container_, from, to);
    int completions = 0;
    bool completedWith = false;
    context->setCompletion([&](bool done) {
        ++completions;
        completedWith = done;
    });
    VLMoviePlayerTransition transition;
    // The duration reported covers the zoom alone. The 0.2 s fade comes on top of it, so code that
    // waits for the whole run must allow 0.53 s.
    EXPECT_DOUBLE_EQ(transition.transitionDuration(context), 0.33);
    transition.animateTransition(context);

    // Start: the tile is lifted out, the screen behind it gone, the new screen not yet shown.
    auto zoom = zoomImage();
    ASSERT_TRUE(zoom);
    auto backdrop = zoom->superview();
    EXPECT_EQ(shownFrame(*zoom), (gfx::Rect{{20, 100}, {160, 90}}));
    EXPECT_EQ(zoom->image(), std::static_pointer_cast<ui::ImageView>(from->source)->image());
    EXPECT_EQ(zoom->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_TRUE(zoom->clipsToBounds());
    EXPECT_TRUE(from->source->isHidden());
    // The old screen is already transparent at the start; what is seen of it from here on is the
    // snapshot, which does the fading.
    EXPECT_EQ(from->view()->alpha(), 0);
    EXPECT_EQ(container_->backgroundColor(), gfx::Color::black());
    EXPECT_EQ(to->view()->superview(), container_);
    EXPECT_EQ(to->view()->frame(), from->view()->frame());
    EXPECT_DOUBLE_EQ(shownAlpha(*to->view()), 0);
    const auto& views = container_->subviews();
    ASSERT_GE(views.size(), 3u);
    // Kept as a shared pointer so the same view can still be examined after the run has taken it
    // out of the container. The backdrop is last in the list, so the snapshot is the one before
    // it.
    auto snapshot = views[views.size() - 2];
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::ImageView>(snapshot))
        << "the snapshot sits just below the backdrop";
    EXPECT_DOUBLE_EQ(shownAlpha(*snapshot), 1);

    // Halfway through the zoom.
    settle(0.165);
    // Halfway between the tile {20, 100, 160, 90} and the full screen {0, 0, 375, 667}: x is (20 +
    // 0) / 2 = 10, y is 50, the width (160 + 375) / 2 = 267.5 and the height (90 + 667) / 2 =
    // 378.5.
    EXPECT_TRUE(nearRect(shownFrame(*zoom), {{10, 50}, {267.5, 378.5}})) << ui::toString(shownFrame(*zoom));
    EXPECT_NEAR(shownAlpha(*snapshot), 0.5, 1e-6);
    EXPECT_TRUE(from->source->isHidden());

    // The zoom is over: the image fills the screen being left, the new screen is still hidden.
    settle(0.165);
    EXPECT_EQ(shownFrame(*zoom), from->view()->frame());
    EXPECT_NEAR(shownAlpha(*snapshot), 0, 1e-6);
    EXPECT_NEAR(shownAlpha(*to->view()), 0, 1e-6);
    EXPECT_EQ(completions, 0);

    // The middle of the 0.2 s fade, where the backdrop going out and the new screen coming in are
    // both at one half.
    settle(0.1);
    EXPECT_NEAR(shownAlpha(*to->view()), 0.5, 1e-6);
    EXPECT_NEAR(shownAlpha(*backdrop), 0.5, 1e-6);
    EXPECT_TRUE(from->source->isHidden()) << "hidden for the whole run";

    // The extra microsecond carries the clock past the end even if the summed steps (0.165 + 0.165
    // + 0.1 + 0.1) round to slightly less than 0.53.
    settle(0.1 + 1e-6);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(completedWith);
    EXPECT_FALSE(from->source->isHidden());
    EXPECT_FALSE(from->view()->isHidden());
    EXPECT_EQ(from->view()->alpha(), 0) << "the screen left stays faded until the way back";
    EXPECT_EQ(to->view()->alpha(), 1);
    EXPECT_FALSE(zoom->superview());
    EXPECT_FALSE(backdrop->superview());
    EXPECT_FALSE(snapshot->superview()) << "no screen-sized picture is left behind";
    // The comparison covers order as well as content: the new screen must end above the old one.
    EXPECT_EQ(container_->subviews(), (std::vector<std::shared_ptr<ui::View>>{from->view(), to->view()}));
    EXPECT_EQ(container_->backgroundColor(), gfx::Color::black());
}

TEST_F(PlayerZoomTransitionTest, TheZoomStartsFromTheAnsweredRectOrTheSourceGrownByItsBorder) {
    struct Case {
        const char* name;
        double border;
        std::optional<gfx::Rect> target;
        bool adoptsProtocol;
        gfx::Rect expected;
        bool hasImage;
    };
    // The first row has a border of 2 as well as an answered rectangle, which shows that the
    // border is not added to an answer. In the second, a border of 1 moves the origin from 20, 100
    // to 19, 99 and adds 2 to each side length, giving 162 by 92.
    const Case cases[] = {
        {"the answered rectangle, unchanged", 2, gfx::Rect{{5, 6}, {70, 80}}, true, {{5, 6}, {70, 80}}, true},
        {"a 1-point border grows it on every side", 1, std::nullopt, true, {{19, 99}, {162, 92}}, true},
        {"no border: the tile's frame", 0, std::nullopt, true, {{20, 100}, {160, 90}}, true},
        {"no view for the transition: the whole screen, no image",
         0,
         std::nullopt,
         false,
         {{0, 0}, {375, 667}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Walks a copy of the list, since removing a view changes the container's own. A finished
        // run leaves both screens behind, so they are cleared before the next case.
        for (auto view : std::vector(container_->subviews())) view->removeFromSuperview();
        auto from = sourceScreen({{20, 100}, {160, 90}}, c.border);
        from->target = c.target;
        // The screen still implements VLTransitionView here; it merely answers null for the moving
        // view.
        if (!c.adoptsProtocol) from->source.reset();
        auto to = ui::ViewController::create();
        auto context = ui::TransitionContext::create(container_, from, to);
        VLMoviePlayerTransition transition;
        transition.animateTransition(context);
        auto zoom = zoomImage();
        ASSERT_TRUE(zoom);
        EXPECT_EQ(shownFrame(*zoom), c.expected);
        EXPECT_EQ(zoom->image() != nullptr, c.hasImage);
        // With no moving view it is the whole screen's view that gets hidden during the run, so
        // the check after the run that it is visible again matters most in this case.
        EXPECT_TRUE((c.adoptsProtocol ? from->source : from->view())->isHidden());
        settle(0.53);
        EXPECT_TRUE(context->isCompleted());
        EXPECT_FALSE(from->view()->isHidden());
    }
}

TEST_F(PlayerZoomTransitionTest, TheImageEndsAtThePresentedTopScreensRectOrTheFrameOfTheScreenLeft) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the top screen answers a rectangle" : "it answers none");
        for (auto view : std::vector(container_->subviews())) view->removeFromSuperview();
        auto from = sourceScreen({{20, 100}, {160, 90}});
        // Differs from the container's bounds, so an end at {0, 10, 375, 600} can come from the
        // frame of the screen left and not from the container.
        from->view()->setFrame({{0, 10}, {375, 600}});
        auto top = ui::ViewController::create<SourceScreen>();
        if (answers) top->target = gfx::Rect{{30, 40}, {300, 169}};
        // The answering screen is wrapped, so the transition has to look through the navigation
        // controller to its top screen for the rectangle.
        auto navigation = ui::NavigationController::create(top);
        auto context = ui::TransitionContext::create(container_, from, navigation);
        VLMoviePlayerTransition transition;
        transition.animateTransition(context);
        auto zoom = zoomImage();
        ASSERT_TRUE(zoom);
        // Stops exactly at the end of the zoom, while the image still exists; after the fade it is
        // gone from the container.
        settle(0.33);
        const gfx::Rect expected = answers ? gfx::Rect{{30, 40}, {300, 169}} : gfx::Rect{{0, 10}, {375, 600}};
        EXPECT_EQ(shownFrame(*zoom), expected);
        settle(0.2);
    }
}

TEST_F(PlayerZoomTransitionTest, TheSnapshotIsOpaqueAtTheScreensScaleWithTheZoomRectInObsidian) {
    auto from = sourceScreen({{20, 100}, {160, 90}});
    from->view()->setBackgroundColor(gfx::Color::white());
    auto snapshot = VLMoviePlayerTransition::snapshotOfFromController(*from, {{20, 100}, {160, 90}});
    auto image = snapshot->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelWidth(), 750);
    EXPECT_EQ(image->pixelHeight(), 1334);
    EXPECT_FALSE(image->hasAlpha());
    const gfx::Color obsidian = LumenoTheme::obsidianColor();
    // Pixel positions are points times the scale of 2. Point 100, 145 is the middle of the tile
    // (20 + 160 / 2, 100 + 90 / 2), while point 300, 500 below lies well outside it and keeps the
    // white background.
    auto inside = image->pixel(2 * 100, 2 * 145);
    EXPECT_EQ(inside, (gfx::RGBA8{std::uint8_t(std::lround(obsidian.r * 255)),
                                  std::uint8_t(std::lround(obsidian.g * 255)),
                                  std::uint8_t(std::lround(obsidian.b * 255)), 255}))
        << "the tile's place is filled, so the moving image has no double";
    EXPECT_EQ(image->pixel(2 * 300, 2 * 500), (gfx::RGBA8{255, 255, 255, 255}));

    // A turned view is drawn at its untransformed size.
    from->view()->setTransform(gfx::AffineTransform::makeScale(0.5, 0.5));
    auto turned = VLMoviePlayerTransition::snapshotOfFromController(*from, {{0, 0}, {1, 1}})->image();
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), (gfx::Size{375, 667}));
}

TEST_F(PlayerZoomTransitionTest, TheDrawerContainerLeftBehindAnswersForItsTopScreen) {
    auto episode = ui::ViewController::create<VLEpisodeViewController>();
    auto art = gfx::Image::withColor(gfx::Color::blue(), {16, 9});
    auto stack = ui::ViewController::create<VLStackViewController>();
    // Two containers now lie between the transition and the episode screen: the stack and the
    // navigation controller. The image comes from the innermost screen, but the starting rectangle
    // from the outermost.
    stack->setContentController(ui::NavigationController::create(episode), true, false);
    stack->view()->setFrame(container_->bounds());
    container_->addSubview(stack->view());
    runUntilIdle();
    episode->keyArtImageView()->setImage(art);

    auto to = ui::ViewController::create();
    auto context = ui::TransitionContext::create(container_, stack, to);
    VLMoviePlayerTransition transition;
    transition.animateTransition(context);
    auto zoom = zoomImage();
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->image(), art) << "the top screen's key art moves";
    EXPECT_EQ(shownFrame(*zoom), stack->view()->frame()) << "from the rectangle the container answers";
    // The key art is what gets hidden, not the stack's view, as happens when a screen names no
    // moving view.
    EXPECT_TRUE(episode->keyArtImageView()->isHidden());
    EXPECT_FALSE(stack->view()->isHidden());
    settle(0.53);
    EXPECT_TRUE(context->isCompleted());
    EXPECT_FALSE(episode->keyArtImageView()->isHidden());
}

// The episode screen as transitioning delegate of a presented player screen, in a window.
class EpisodePlayerZoomTest : public PlayerZoomTransitionTest {};

TEST_F(EpisodePlayerZoomTest, TheEpisodeScreenAnswersThePlayerZoomOnlyForAPlayerScreen) {
    auto episode = ui::ViewController::create<VLEpisodeViewController>();
    // The null arguments do no harm here, because the player is never shown and the episode
    // screen's answer depends on what kind of controller it is given.
    auto player = VLVideoPlayerController::create(nullptr, nullptr, nullptr, false);
    auto other = ui::ViewController::create();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLMoviePlayerTransition>(
        episode->animationControllerForPresentedController(player, episode, episode)));
    EXPECT_TRUE(std::dynamic_pointer_cast<VLMoviePlayerTransition>(
        episode->animationControllerForDismissedController(player)));
    // Both animators live until the comparison is done, so different addresses really mean two
    // objects and not one address used again.
    EXPECT_NE(episode->animationControllerForPresentedController(player, episode, episode),
              episode->animationControllerForPresentedController(player, episode, episode))
        << "a new animator for every run";
    EXPECT_FALSE(episode->animationControllerForPresentedController(other, episode, episode));
    EXPECT_FALSE(episode->animationControllerForDismissedController(other));
}

TEST_F(EpisodePlayerZoomTest, ThePlayButtonPlaysTheItemWithItsKeyArtAndNoTransitioningDelegate) {
    container_->removeFromSuperview();  // it would take the touch
    auto episode = ui::ViewController::create<VLEpisodeViewController>();
    window_->setRootViewController(episode);
    runUntilIdle();
    auto art = gfx::Image::withColor(gfx::Color::blue(), {16, 9});
    episode->keyArtImageView()->setImage(art);
    int plays = 0;
    episode->playCatalogItemAction =
        [&](const std::shared_ptr<VLItem>& item,
            const std::shared_ptr<ui::ViewControllerTransitioningDelegate>& delegate, gfx::ImagePtr splash) {
            ++plays;
            EXPECT_EQ(item, episode->assetItem());
            EXPECT_FALSE(delegate);
            EXPECT_EQ(splash, art);
        };
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::id("playButton")));
    runUntilIdle();
    // Also proves that the callback ran; without a call, the expectations inside it would never be
    // checked.
    EXPECT_EQ(plays, 1);
}

TEST_F(EpisodePlayerZoomTest, PresentingAndDismissingThePlayerZoomsFromAndBackToTheKeyArt) {
    // The registration outlives the test's objects, so it is undone on the last line to keep it
    // from reaching other tests.
    VLDRMVideoPlayerViewController::registerNib();
    auto episode = ui::ViewController::create<VLEpisodeViewController>();
    window_->setRootViewController(episode);
    runUntilIdle();
    episode->keyArtImageView()->setImage(gfx::Image::withColor(gfx::Color::blue(), {16, 9}));

    auto player = VLVideoPlayerController::create(nullptr, nullptr, nullptr, false);
    player->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    // Makes the episode screen supply the animator for both directions, the presentation and the
    // later dismissal.
    player->setTransitioningDelegate(episode);
    bool presented = false;
    episode->presentViewController(player, true, [&] { presented = true; });
    // Checked before the clock moves: the run begins within the call that presents the player.
    EXPECT_TRUE(episode->keyArtImageView()->isHidden());
    settle(0.33);
    EXPECT_FALSE(presented);
    settle(0.2);
    EXPECT_TRUE(presented);
    EXPECT_FALSE(episode->keyArtImageView()->isHidden());
    EXPECT_EQ(player->view()->alpha(), 1);

    bool dismissed = false;
    player->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    settle(0.53);
    EXPECT_TRUE(dismissed);
    // Presenting left this view at alpha 0. On the way back it is the screen coming in, so the
    // fade of the second stage brings it to 1.
    EXPECT_EQ(episode->view()->alpha(), 1) << "the roles swap: the episode screen fades back in";
    EXPECT_TRUE(episode->view()->window()) << "and stays in its window";
    ui::Nib::unregisterNib(VLDRMVideoPlayerViewController::kNibName);
}

}  // namespace
