// The navigation controller and the zoom transition in a window, on the manual clock: the push guard,
// the animator chosen by transitionType, interactive edge-pan pops through touches, the zoom's frames.
#include <gtest/gtest.h>

#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLSeriesViewTransition_iPad.h"
#include "ScreenKit/VLTransitionView.h"
#include "ScreenKit/VLWindowedNavigationController.h"
#include "ScreenKit/VLZoomTransition.h"
#include "TestSupport.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "app/kit/ScreenKit/ZoomDestinationScreen.h"
#include "foundation/Clock.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/Window.h"

namespace {

// A list screen whose chosen tile zooms: transitionType and interactivity as configured.
class TileScreen : public VLRootViewController, public VLTransitionView {
  public:
    std::string className() const override { return "TileScreen"; }
    // Tests change these between pushes: the type picks the animator, and clearing hasTile stands
    // for a screen with nothing to zoom.
    VLTransitionType type = VLTransitionType::Zoom;
    bool interactive = true;
    bool hasTile = true;
    std::shared_ptr<ui::ImageView> tile;

    void viewDidLoad() override {
        VLRootViewController::viewDidLoad();
        // The zoom test works out its start frame from this rectangle, so the two must change
        // together.
        tile = ui::View::create<ui::ImageView>({{40, 200}, {100, 60}});
        tile->setImage(gfx::Image::withColor(gfx::Color::white(), {100, 60}));
        view()->addSubview(tile);
    }
    VLTransitionType transitionType() const override { return type; }
    bool customTransitionIsInteractive() const override { return interactive; }
    std::shared_ptr<ui::View> viewForTransition() override {
        // Asking for the view loads it, and viewDidLoad is what makes the tile. Without this call
        // a screen not yet loaded would answer null even with hasTile set.
        view();
        return hasTile ? tile : nullptr;
    }
};

class NavigationTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        source_ = ui::ViewController::create<TileScreen>();
        navigation_ = ui::NavigationController::create<VLNavigationController>(source_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        runUntilIdle();
    }
    void TearDown() override {
        window_.reset();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }

    // Where a zoom lands, as the episode screen is.
    static std::shared_ptr<vtest::ZoomDestinationScreen> destination() {
        return ui::ViewController::create<vtest::ZoomDestinationScreen>();
    }

    // One finger from the left edge: right by `dx`, then back by `back`, released.
    void edgePan(double dx, double back) {
        auto& app = ui::Application::shared();
        // The touch carries its own time, counted here in the same 0.02 s steps as the clock, so
        // that the speed read from the touches agrees with the time that passes.
        double t = fnd::currentClock().now();
        auto touch = ui::Touch::create(window_, {4, 300}, t);
        app.sendTouches(ui::TouchPhase::Began, {touch});
        // Ten equal steps over 0.2 s: with dx = 150 the finger goes from x = 4 to x = 154, 15
        // points a step.
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            touch->moveTo({4 + dx * i / 10, 300}, t += 0.02);
            app.sendTouches(ui::TouchPhase::Moved, {touch});
        }
        // Skipped when back is 0. With dx = 150 and back = 80 the finger returns from 154 to 74 in
        // five steps of 16 points, so it is moving left when it is let go although it is still 70
        // points right of its start.
        for (int i = 1; i <= 5 && back > 0; ++i) {
            advance(0.02);
            touch->moveTo({4 + dx - back * i / 5, 300}, t += 0.02);
            app.sendTouches(ui::TouchPhase::Moved, {touch});
        }
        app.sendTouches(ui::TouchPhase::Ended, {touch});
        advance(1.0);
        runUntilIdle();
    }

    std::shared_ptr<TileScreen> source_;
    std::shared_ptr<VLNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(NavigationTest, TwoQuickPushesPushOneScreenAndTheGuardClearsAfterEveryPush) {
    auto first = destination();
    auto second = destination();
    navigation_->pushViewController(first, true);
    EXPECT_TRUE(navigation_->isPushingViewController());
    // Comes while the first push is still running. It is dropped, not queued: the stack holds
    // first alone above the source once the clock has moved on.
    navigation_->pushViewController(second, true);
    advance(1.0);
    runUntilIdle();
    EXPECT_EQ(navigation_->viewControllers(), (ui::ViewControllers{source_, first}));
    EXPECT_FALSE(navigation_->isPushingViewController());

    // Not animated, and a refused push of a controller already on the stack: no guard left behind.
    navigation_->pushViewController(first, false);
    EXPECT_FALSE(navigation_->isPushingViewController());
    auto third = ui::ViewController::create<TileScreen>();
    navigation_->pushViewController(third, false);
    runUntilIdle();
    EXPECT_EQ(navigation_->topViewController(), third);
    EXPECT_FALSE(navigation_->isPushingViewController());
}

TEST_F(NavigationTest, TheWindowedFormIsStyledAndKeepsPushing) {
    auto windowed = ui::ViewController::create<VLWindowedNavigationController>();
    EXPECT_EQ(windowed->edgeInsetsForModalWindow(), (gfx::EdgeInsets{}));
    auto view = windowed->view();
    EXPECT_EQ(view->backgroundColor(), gfx::Color::clear());
    EXPECT_EQ(view->layer()->borderColor(), LumenoTheme::obsidianColor());
    EXPECT_EQ(view->layer()->borderWidth(), 1.0);
    EXPECT_EQ(view->layer()->cornerRadius(), 5.0);

    // Made without a root, as from its nib: pushes one after another all take effect.
    window_->setRootViewController(windowed);
    runUntilIdle();
    auto first = ui::ViewController::create<TileScreen>();
    auto second = ui::ViewController::create<TileScreen>();
    windowed->pushViewController(first, true);
    advance(1.0);
    runUntilIdle();
    // The second push goes out after the first has ended; a guard that stayed set would drop it
    // and leave first alone on the stack.
    windowed->pushViewController(second, true);
    advance(1.0);
    runUntilIdle();
    EXPECT_EQ(windowed->viewControllers(), (ui::ViewControllers{first, second}));
    EXPECT_FALSE(windowed->isPushingViewController());
}

// Stands for the playback subsystem's player screen, which the stack knows by class name.
class PlayerScreen : public ui::ViewController {
  public:
    std::string className() const override { return "VLDRMVideoPlayerViewController"; }
};

TEST_F(NavigationTest, OnlyATabletOrThePlayerTurnsTheStack) {
    struct Case {
        const char* name;
        fnd::UserInterfaceIdiom idiom;
        bool playerFirst;
        bool autorotates;
        ui::InterfaceOrientationMask mask;
        fnd::InterfaceOrientation preferred;
    };
    using Mask = ui::InterfaceOrientationMask;
    using Idiom = fnd::UserInterfaceIdiom;
    // The player widens what a phone allows, but the preferred orientation stays portrait. An
    // idiom that is neither phone nor pad gets the same answers as the pad.
    const Case cases[] = {
        {"phone", Idiom::Phone, false, false, Mask::Portrait, fnd::InterfaceOrientation::Portrait},
        {"phone, player", Idiom::Phone, true, true, Mask::AllButUpsideDown,
         fnd::InterfaceOrientation::Portrait},
        {"pad", Idiom::Pad, false, true, Mask::All, fnd::InterfaceOrientation::LandscapeRight},
        {"other idiom", Idiom::Unspecified, false, true, Mask::All,
         fnd::InterfaceOrientation::LandscapeRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Device::current().setUserInterfaceIdiom(c.idiom);
        ui::ViewControllerPtr root = ui::ViewController::create<PlayerScreen>();
        if (!c.playerFirst) root = ui::ViewController::create<TileScreen>();
        auto navigation = ui::NavigationController::create<VLNavigationController>(root);
        EXPECT_EQ(navigation->shouldAutorotate(), c.autorotates);
        EXPECT_EQ(navigation->supportedInterfaceOrientations(), c.mask);
        EXPECT_EQ(navigation->preferredInterfaceOrientationForPresentation(), c.preferred);
    }
}

TEST_F(NavigationTest, TheAnimatorFollowsTheDecidingScreensTransitionType) {
    struct Case {
        const char* name;
        VLTransitionType type;
        bool hasTile;
        bool destinationIsCustom;
        const char* expected;  // "zoom", "series", "none"
    };
    const Case cases[] = {
        {"zoom", VLTransitionType::Zoom, true, true, "zoom"},
        {"tablet series", VLTransitionType::TabletSeries, true, true, "series"},
        {"platform slide", VLTransitionType::PlatformSlide, true, true, "none"},
        {"no view for the transition", VLTransitionType::Zoom, false, true, "none"},
        {"not a custom destination", VLTransitionType::Zoom, true, false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source_->type = c.type;
        source_->hasTile = c.hasTile;
        // A ZoomDestinationScreen counts as a custom destination; a TileScreen does not, even
        // though its own type is Zoom.
        ui::ViewControllerPtr to = c.destinationIsCustom ? ui::ViewControllerPtr(destination())
                                                         : ui::ViewController::create<TileScreen>();
        // The choice is asked for directly, with no real push, so the stack does not change and
        // the rows differ just in what is set above.
        auto push = navigation_->animationControllerForOperation(
            *navigation_, ui::NavigationControllerOperation::Push, source_, to);
        // The pop swaps the two screens, yet the answer must be the same kind: the source's type
        // decides in both directions.
        auto pop = navigation_->animationControllerForOperation(
            *navigation_, ui::NavigationControllerOperation::Pop, to, source_);
        for (const auto& animator : {push, pop}) {
            // The zoom animator is compared by identity, since the controller keeps one and hands
            // it out again; a series animator is checked by its type. The expected names are
            // turned into std::string so that == compares text and not pointers.
            if (std::string(c.expected) == "zoom")
                EXPECT_EQ(animator, navigation_->zoomTransition());
            else if (std::string(c.expected) == "series")
                EXPECT_TRUE(std::dynamic_pointer_cast<VLSeriesViewTransition_iPad>(animator));
            else
                EXPECT_FALSE(animator);
        }
        // The pop was asked last, so its answer is the one remembered, null included.
        EXPECT_EQ(navigation_->currentAnimatedTransitionDelegate(), pop);
    }
}

TEST_F(NavigationTest, AnEdgePanPopsInteractivelyFinishingRightAndCancellingLeft) {
    auto detail = destination();
    navigation_->pushViewController(detail, true);
    advance(1.0);
    runUntilIdle();
    ASSERT_EQ(navigation_->topViewController(), detail);
    // Makes sure the push was a zoom, so that the pan below tries the custom interactive pop and
    // not the platform's swipe.
    ASSERT_EQ(navigation_->currentAnimatedTransitionDelegate(), navigation_->zoomTransition());

    edgePan(150, 80);  // the finger moves left at release
    EXPECT_EQ(navigation_->topViewController(), detail) << "cancelled";
    EXPECT_FALSE(navigation_->currentInteractiveTransition());
    // The zoom hides the tile while its image moves, so a cancelled pop has to undo that too,
    // along with the detail view's alpha.
    EXPECT_FALSE(source_->tile->isHidden()) << "the source tile is shown again";
    EXPECT_EQ(detail->view()->alpha(), 1.0);

    ui::Driver driver;
    // A strip at the left edge for the driver to drag. Its centre is (4, 300), the point where
    // edgePan puts its finger down.
    auto edge = ui::View::create({{0, 290}, {8, 20}});
    detail->view()->addSubview(edge);
    ASSERT_TRUE(driver.drag(edge, {200, 0}));
    advance(1.0);
    runUntilIdle();
    EXPECT_EQ(navigation_->topViewController(), source_) << "finished";
    EXPECT_FALSE(navigation_->currentInteractiveTransition());
    EXPECT_FALSE(source_->tile->isHidden());
}

TEST_F(NavigationTest, ThePlatformSlideLeavesTheEdgePanOff) {
    source_->type = VLTransitionType::PlatformSlide;
    source_->interactive = false;
    navigation_->pushViewController(destination(), true);
    advance(1.0);
    runUntilIdle();
    EXPECT_FALSE(navigation_->currentAnimatedTransitionDelegate());
    // The same edge touch is offered to both recognizers: the custom one refuses it and the
    // platform's accepts, so the two do not compete for one pan.
    EXPECT_FALSE(navigation_->shouldReceiveTouch(*navigation_->customInteractivePopGestureRecognizer(),
                                                 *ui::Touch::create(window_, {4, 300}, 0)));
    EXPECT_TRUE(navigation_->shouldReceiveTouch(*navigation_->interactivePopGestureRecognizer(),
                                                *ui::Touch::create(window_, {4, 300}, 0)));
}

// A screen that hides its Back (busy with a request) is popped by neither pan: the custom one of a
// zoomed screen nor the platform's back swipe of a slid one.
TEST_F(NavigationTest, AScreenThatHidesItsBackIsPoppedByNeitherEdgePan) {
    struct Row {
        const char* name;
        VLTransitionType type;
        bool hidesBack;
        bool popped;
    };
    const Row rows[] = {
        {"zoomed, showing Back", VLTransitionType::Zoom, false, true},
        {"zoomed, hiding Back", VLTransitionType::Zoom, true, false},
        {"slid, showing Back", VLTransitionType::PlatformSlide, false, true},
        {"slid, hiding Back", VLTransitionType::PlatformSlide, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the push, because the source's type picks the animator, and with it which of
        // the two pans applies.
        source_->type = row.type;
        auto detail = destination();
        navigation_->pushViewController(detail, true);
        advance(1.0);
        runUntilIdle();
        ASSERT_EQ(navigation_->topViewController(), detail);
        // Changed after the push has ended, so the pans must look at the item when the touch comes
        // and not at the time of the push.
        detail->navigationItem()->setHidesBackButton(row.hidesBack);
        if (row.hidesBack) {
            auto touch = ui::Touch::create(window_, {4, 300}, 0);
            EXPECT_FALSE(navigation_->shouldReceiveTouch(
                *navigation_->customInteractivePopGestureRecognizer(), *touch));
            EXPECT_FALSE(
                navigation_->shouldReceiveTouch(*navigation_->interactivePopGestureRecognizer(), *touch));
        }

        // The finger ends at x = 304 and is still moving right, which would finish a pop, so a
        // screen that stays shows that the pan was refused.
        edgePan(300, 0);
        EXPECT_EQ(navigation_->topViewController()->className(),
                  row.popped ? "TileScreen" : "ZoomDestinationScreen");
        EXPECT_FALSE(navigation_->currentInteractiveTransition());
        EXPECT_FALSE(navigation_->isTransitioning());
        // Brings the stack back to the source for the next row; a popped row is there already.
        if (!row.popped) {
            navigation_->popViewControllerAnimated(false);
            runUntilIdle();
        }
    }
}

TEST_F(NavigationTest, ZoomStartsAtTheBorderedTileAndEndsOnTheKeyArt) {
    source_->tile->layer()->setBorderWidth(2);
    auto detail = destination();
    auto container = ui::View::create({{0, 0}, {375, 667}});
    container->addSubview(source_->view());
    // Content screens lay out below the bar; here the source fills the transition's container.
    source_->view()->setFrame(container->bounds());
    // The context is built by hand, so the animator runs without a navigation controller and the
    // test can compare frames in a container of known size.
    auto context = ui::TransitionContext::create(container, source_, detail);
    bool completed = false;
    context->setCompletion([&](bool done) { completed = done; });
    auto zoom = std::make_shared<VLZoomTransition>();
    EXPECT_EQ(zoom->transitionDuration(context), 0.5);
    zoom->animateTransition(context);

    // Start: the tile's rectangle, 5 points wider, grown by its border on every side.
    EXPECT_EQ(zoom->startZoomFrame(), (gfx::Rect{{38, 198}, {109, 64}}));
    EXPECT_TRUE(source_->tile->isHidden());
    ASSERT_TRUE(zoom->viewToZoom());
    EXPECT_EQ(zoom->snapshotView()->frame().size, (gfx::Size{375, 667}));
    EXPECT_EQ(zoom->endZoomView(), detail->keyArtImageView());
    auto keyArt = detail->keyArtImageView();
    // The key art's frame is in its superview's coordinates, so it is converted to the
    // container's, where the moving image lives.
    EXPECT_EQ(zoom->endZoomFrame(), keyArt->superview()->convertRectToView(keyArt->frame(), container));

    // Kept here because the transition drops its own pointer at the end, and the final frame is
    // checked after that.
    auto moving = zoom->viewToZoom();
    advance(0.5);
    runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(moving->frame(), zoom->endZoomFrame()) << "the image ends on the key art";
    EXPECT_FALSE(moving->superview());
    EXPECT_FALSE(zoom->viewToZoom());
    EXPECT_FALSE(source_->tile->isHidden());
    EXPECT_TRUE(detail->keyArtImageView()->image()) << "the key art without an image takes the tile's";
    EXPECT_EQ(detail->keyArtImageView()->alpha(), 1.0);
}

}  // namespace
