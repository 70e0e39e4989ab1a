// The series card transition on the manual clock: the tile's image flying into the episode screen's
// key art over the frozen grid, the pop back, a cancelled pop, participants without a view to fly, and
// the navigation controller running it for a push and a pop with nothing left behind.

#include <gtest/gtest.h>

#include <memory>

#include "EpisodeTestSupport.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLSeriesViewTransition_iPad.h"
#include "ScreenKit/VLTransitionView.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Transitioning.h"

namespace {

using namespace episodetest;

// The tablet grid as the transition sees it: type 2 and the chosen tile's image.
class GridScreen : public VLRootViewController, public VLTransitionView {
  public:
    std::string className() const override { return "GridScreen"; }
    // Cleared by a test to make this screen answer null when asked for its view.
    bool hasTile = true;
    // Null until the view loads, since viewDidLoad creates it.
    std::shared_ptr<ui::ImageView> tile;

    void viewDidLoad() override {
        VLRootViewController::viewDidLoad();
        // Covers x 40 to 265 and y 200 to 327. The push test samples a pixel inside this area, so
        // moving the tile means moving that point too.
        tile = ui::View::create<ui::ImageView>({{40, 200}, {225, 127}});
        tile->setImage(gfx::Image::withColor(gfx::Color::white(), {225, 127}));
        view()->addSubview(tile);
    }
    VLTransitionType transitionType() const override { return VLTransitionType::TabletSeries; }
    std::shared_ptr<ui::View> viewForTransition() override {
        // Loads the view first. Some tests hand this screen to the transition without having
        // touched its view, and the tile would still be null.
        view();
        return hasTile ? tile : nullptr;
    }
};

class SeriesCardTransitionTest : public Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        useTablet(fnd::InterfaceOrientation::Portrait);
        // Stands in for the container a navigation controller would supply. The tests that drive
        // the transition directly read its subviews; the navigation test uses a window instead.
        container_ = ui::View::create({0, 0, 768, 1024});
        grid_ = ui::ViewController::create<GridScreen>();
        grid_->setTheme(AdultModeTheme::singleton());
        episode_ = ui::ViewController::create<VLEpisodeViewController>();
        episode_->setTheme(AdultModeTheme::singleton());
        episode_->setAssetItem(item({{"keywords", "Series, Drama"}}));
        episode_->view()->setFrame(container_->bounds());
        // Kept so that the tests can check that the very same image flies, not merely a similar
        // one.
        keyArt_ = gfx::Image::withColor(gfx::Color::blue(), {16, 9});
        episode_->keyArtImageView()->setImage(keyArt_);
    }
    // The temporary views in the container, above the screen shown: cover, flying and arriving image.
    std::vector<std::shared_ptr<ui::View>> subviews() const { return container_->subviews(); }

    std::shared_ptr<ui::View> container_;
    std::shared_ptr<GridScreen> grid_;
    std::shared_ptr<VLEpisodeViewController> episode_;
    gfx::ImagePtr keyArt_;
};

TEST_F(SeriesCardTransitionTest, PushFliesTheTileIntoTheKeyArtOverTheFrozenGrid) {
    grid_->view()->setFrame(container_->bounds());
    container_->addSubview(grid_->view());
    auto context = ui::TransitionContext::create(container_, grid_, episode_);
    // Tells three states apart: empty while the completion has not run, then true for finished or
    // false for cancelled.
    std::optional<bool> completed;
    context->setCompletion([&](bool done) { completed = done; });
    auto transition = std::make_shared<VLSeriesViewTransition_iPad>();
    EXPECT_EQ(transition->transitionDuration(context), 0.5);
    // Has to exist before the transition starts in order to record its animation.
    ui::AnimationRecorder recorder;
    transition->animateTransition(context);

    // Stacking: the grid (hidden), its picture, the episode screen, the cover, the two images.
    auto views = subviews();
    // Stops the test here on a wrong count, because the indexes below reach up to 5.
    ASSERT_EQ(views.size(), 6u);
    EXPECT_EQ(views[0], grid_->view());
    // The real grid and its tile are both hidden while the picture and the flying image take their
    // places.
    EXPECT_TRUE(grid_->view()->isHidden());
    EXPECT_TRUE(grid_->tile->isHidden());
    auto picture = std::dynamic_pointer_cast<ui::ImageView>(views[1]);
    EXPECT_EQ(views[2], episode_->view());
    auto cover = views[3];
    auto flying = std::dynamic_pointer_cast<ui::ImageView>(views[4]);
    auto arriving = std::dynamic_pointer_cast<ui::ImageView>(views[5]);
    ASSERT_TRUE(picture && flying && arriving);
    EXPECT_FALSE(grid_->view()->isUserInteractionEnabled());
    EXPECT_FALSE(episode_->view()->isUserInteractionEnabled());

    // The tile's place in the picture is the grid's background; the images are the two screens'.
    const auto background = grid_->view()->backgroundColor().value_or(gfx::Color::clear());
    // The point (100, 260) lies inside the tile's area, where the tile itself would give a red of
    // 255. Colour components run from 0 to 1 and pixels from 0 to 255, hence the factor, with 1
    // allowed for rounding.
    const auto hole = picture->image()->pixel(100, 260);
    EXPECT_NEAR(hole.r, background.r * 255, 1) << "not the white tile";
    EXPECT_EQ(flying->image(), grid_->tile->image());
    EXPECT_EQ(arriving->image(), keyArt_);
    EXPECT_EQ(flying->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_TRUE(flying->clipsToBounds());
    auto art = episode_->keyArtImageView();
    // The key art's frame is in its superview's coordinates, while the flying images are placed in
    // the container's.
    const gfx::Rect target = art->superview()->convertRectToView(art->frame(), container_);
    EXPECT_EQ(cover->frame(), target);
    EXPECT_EQ(cover->backgroundColor(), LumenoTheme::defaultBackgroundColor());

    // One keyframe over the whole half second; its end values are the model's at once.
    auto records = recorder.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().kind, ui::AnimationKind::Keyframes);
    EXPECT_EQ(records.back().duration, 0.5);
    EXPECT_EQ(records.back().options, 0x20002u);
    // Both images end on the same rect, so the tile's image fades out exactly where the key art
    // fades in.
    EXPECT_EQ(flying->frame(), target);
    EXPECT_EQ(arriving->frame(), target);
    EXPECT_EQ(flying->alpha(), 0);
    EXPECT_EQ(arriving->alpha(), 1);
    EXPECT_EQ(picture->alpha(), 0);
    EXPECT_EQ(picture->transform(), gfx::AffineTransform::makeScale(0.9, 0.9));
    EXPECT_EQ(episode_->view()->alpha(), 1);

    // Stops 0.01 short of the half second. Running until idle gives a completion that came too
    // early the chance to show itself.
    advance(0.49);
    runUntilIdle();
    // Checks that the completion has not run at all; a reported false would fail here too.
    EXPECT_FALSE(completed);
    advance(0.01);
    runUntilIdle();
    EXPECT_EQ(completed, std::optional<bool>(true));
    // The grid's view is still in the container after a finished push: the transition clears away
    // its own views and leaves both screens' views in place.
    EXPECT_EQ(subviews(), (std::vector<std::shared_ptr<ui::View>>{grid_->view(), episode_->view()}))
        << "the picture, the images and the cover are gone";
    EXPECT_FALSE(grid_->tile->isHidden());
    EXPECT_FALSE(grid_->view()->isHidden());
    EXPECT_TRUE(grid_->view()->isUserInteractionEnabled());
    EXPECT_TRUE(episode_->view()->isUserInteractionEnabled());
    EXPECT_FALSE(art->isHidden()) << "the destination's key art is never hidden";
}

TEST_F(SeriesCardTransitionTest, ACancelledPopRestoresTheEpisodeScreenAndLeavesNothingBehind) {
    container_->addSubview(episode_->view());
    // The roles are swapped for a pop: the episode screen leaves and the grid arrives.
    auto context = ui::TransitionContext::create(container_, episode_, grid_);
    context->setInteractive(true);
    std::optional<bool> completed;
    context->setCompletion([&](bool done) { completed = done; });
    auto transition = std::make_shared<VLSeriesViewTransition_iPad>();
    transition->animateTransition(context);
    // The key art now belongs to the screen being left, so it is hidden during the flight, unlike
    // in the push.
    EXPECT_TRUE(episode_->keyArtImageView()->isHidden()) << "the key art flies back";
    // The stacking is the same as for a push, so the flying image is again at index 4.
    auto flying = std::dynamic_pointer_cast<ui::ImageView>(subviews()[4]);
    ASSERT_TRUE(flying);
    EXPECT_EQ(flying->image(), keyArt_);
    // Read after the transition has started, when the grid's view is loaded and in the container.
    EXPECT_EQ(flying->frame(), grid_->tile->superview()->convertRectToView(grid_->tile->frame(), container_))
        << "into the tile's place";

    context->cancelInteractiveTransition();
    // The cancelled transition reports its end only once the clock has moved on.
    advance(0.5);
    runUntilIdle();
    // The completion did run, with false; an empty value would mean that it never came.
    EXPECT_EQ(completed, std::optional<bool>(false));
    // The grid's view stays in the container after a cancel too, above the episode's. What has to
    // be undone is the hiding and the blocked touches.
    EXPECT_EQ(subviews(), (std::vector<std::shared_ptr<ui::View>>{episode_->view(), grid_->view()}));
    EXPECT_FALSE(episode_->keyArtImageView()->isHidden());
    EXPECT_FALSE(episode_->view()->isHidden());
    EXPECT_TRUE(episode_->view()->isUserInteractionEnabled());
    EXPECT_TRUE(grid_->view()->isUserInteractionEnabled());
}

TEST_F(SeriesCardTransitionTest, ParticipantsWithoutAViewFlyTheirWholeScreenOrToNothing) {
    // A screen that names no view flies from its whole view; one that answers nothing gets an empty
    // image arriving at the window's origin.
    auto plain = ui::ViewController::create();
    plain->view()->setFrame(container_->bounds());
    container_->addSubview(plain->view());
    grid_->hasTile = false;
    auto context = ui::TransitionContext::create(container_, plain, grid_);
    auto transition = std::make_shared<VLSeriesViewTransition_iPad>();
    transition->animateTransition(context);
    auto views = subviews();
    // All six views are made even when there is no image to fly, so the clean-up has the same work
    // to do.
    ASSERT_EQ(views.size(), 6u);
    auto flying = std::dynamic_pointer_cast<ui::ImageView>(views[4]);
    auto arriving = std::dynamic_pointer_cast<ui::ImageView>(views[5]);
    EXPECT_FALSE(flying->image()) << "the whole view is no image view";
    EXPECT_FALSE(arriving->image());
    // An empty rect converted from no view, which means from window coordinates.
    EXPECT_EQ(views[3]->frame(), container_->convertRectFromView({}, nullptr));
    advance(0.5);
    runUntilIdle();
    // No completion is set in this test, so the context's own state shows the end.
    EXPECT_TRUE(context->isCompleted());
    EXPECT_EQ(subviews().size(), 2u);
    EXPECT_FALSE(plain->view()->isHidden());
}

TEST_F(SeriesCardTransitionTest, TheNavigationControllerPushesAndPopsWithItLeavingNoTemporaryView) {
    auto navigation = ui::NavigationController::create<VLNavigationController>(grid_);
    window_ = ui::Window::create();
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    runUntilIdle();
    auto episode = ui::ViewController::create<VLEpisodeViewController>();
    episode->setTheme(AdultModeTheme::singleton());
    episode->setAssetItem(item({{"keywords", "Series, Drama"}}));

    navigation->pushViewController(episode, true);
    // Checked while the push is still running, before the clock moves.
    EXPECT_TRUE(std::dynamic_pointer_cast<VLSeriesViewTransition_iPad>(
        navigation->currentAnimatedTransitionDelegate()));
    EXPECT_TRUE(grid_->tile->isHidden());
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), episode);
    // Searches the siblings of the episode's view, because the container here belongs to the
    // navigation controller. The picture and both flying images are image views, so each one left
    // behind would count.
    auto imagesLeft = [&] {
        std::size_t count = 0;
        for (const auto& view : episode->view()->superview()->subviews())
            if (std::dynamic_pointer_cast<ui::ImageView>(view)) ++count;
        return count;
    };
    EXPECT_EQ(imagesLeft(), 0u);
    EXPECT_FALSE(grid_->tile->isHidden());

    navigation->popViewControllerAnimated(true);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLSeriesViewTransition_iPad>(
        navigation->currentAnimatedTransitionDelegate()));
    // The test's own pointer keeps the episode screen alive after the pop, so its key art can be
    // checked again at the end.
    EXPECT_TRUE(episode->keyArtImageView()->isHidden());
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), grid_);
    EXPECT_FALSE(grid_->view()->isHidden());
    EXPECT_FALSE(episode->keyArtImageView()->isHidden());
    // Searches from the grid's side this time, since the episode screen has left the stack.
    for (const auto& view : grid_->view()->superview()->subviews())
        EXPECT_FALSE(std::dynamic_pointer_cast<ui::ImageView>(view)) << "no picture or image left";
}

}  // namespace
