// The tablet thumbnail grid opening a title's episode screen and coming back, against the back end and
// on the clock: a title with "Series" among its keywords flies its tile into the key art and back with
// the series card transition, any other title zooms; no temporary view outlives either.

#include <gtest/gtest.h>

#include <memory>

#include "Root/VLScreenRouter.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLSeriesViewTransition_iPad.h"
#include "ScreenKit/VLZoomTransition.h"
#include "Series/VLEpisodeViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/sections/Home/GridTestSupport.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"

namespace {

// Runs the real grid inside the content navigation controller and taps its tiles through the
// driver. Each test looks at the transition twice: right after the tap or pop, while the clock
// stands still and the temporary views exist, and again after advancing the clock, when they must
// be gone.
class EpisodeFromGridTest : public gridtest::GridFixture {
  protected:
    // Both are needed before a tile is tapped: the router supplies the screen for the tapped item,
    // and that screen loads its views from the registered nibs.
    void SetUp() override {
        GridFixture::SetUp();
        VLEpisodeViewController::registerNibs();
        VLAppEnvironment::current().setRouter(
            VLCatalogItemRouter::withFunction(&VLScreenRouter::viewControllerForCatalogItem));
    }
    // Undone in reverse order: the router goes before the base fixture takes down what it was set
    // on top of.
    void TearDown() override {
        VLAppEnvironment::current().setRouter(nullptr);
        GridFixture::TearDown();
    }

    // The real grid on a season's episodes, in the content navigation controller.
    std::shared_ptr<VLThumbnailCollectionViewController> showSeason() {
        auto grid = ui::ViewController::create<VLThumbnailCollectionViewController>(
            std::string(VLThumbnailCollectionViewController::kNibName));
        grid->setTheme(AdultModeTheme::singleton());
        grid->setTitle("The Glass Orchard – Season 1");
        grid->setBrowsePath(std::string("browse/glass-orchard-s1"));
        grid->setNavigationGuid(std::string("glass-orchard-s1"));
        navigation_ = ui::NavigationController::create<VLNavigationController>(grid);
        window_->setRootViewController(navigation_);
        runUntilIdle();
        // Waits for more than one item because the tests use tiles 0 and 1, and for the loaded
        // status so that a later page of results does not disturb them.
        EXPECT_TRUE(until([&] {
            return grid->fetchedObjectCount() > 1 && grid->loadingStatus() == MTLoadingStatus::Loaded;
        }));
        return grid;
    }
    // Gives null when the grid has no cell at that index or a cell of another type, so callers
    // check it before use.
    std::shared_ptr<VLThumbnailCell> tileAt(VLThumbnailCollectionViewController& grid, std::size_t i) {
        return std::dynamic_pointer_cast<VLThumbnailCell>(
            grid.collectionView()->cellForItemAtIndexPath({0, i}));
    }
    // Image views in the transition's container besides the screens' own views.
    static std::size_t temporaryViews(const std::shared_ptr<ui::View>& screenView) {
        // Counts direct children only, so image views inside the screens do not matter. A view
        // without a superview also gives 0.
        std::size_t count = 0;
        if (auto container = screenView->superview())
            for (const auto& view : container->subviews())
                if (std::dynamic_pointer_cast<ui::ImageView>(view)) ++count;
        return count;
    }
    VLNavigationController& navigation() { return static_cast<VLNavigationController&>(*navigation_); }
};

TEST_F(EpisodeFromGridTest, ASeriesEpisodeFliesFromItsTileIntoTheKeyArtAndBack) {
    auto grid = showSeason();
    auto item = grid->itemAtIndexPath({0, 0});
    ASSERT_TRUE(item);
    // Changed before the tap, because the keywords decide which transition runs the push.
    item->setKeywords(fnd::Value("Series, Mystery"));  // a series' episode as some catalogues tag it
    auto tile = tileAt(*grid, 0);
    ASSERT_TRUE(tile);
    // The picture arrives on its own time. It must be there before the tap, as the flying copy is
    // recognised below by holding this very image.
    ASSERT_TRUE(until([&] { return tile->thumbnailImage()->image() != nullptr; })) << "the tile's image";
    const auto tileImage = tile->thumbnailImage()->image();

    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text(tile->assetTitleLabel()->text()))) << driver.lastError();
    // Read before the clock advances, while the push is still in flight.
    auto card = std::dynamic_pointer_cast<VLSeriesViewTransition_iPad>(
        navigation().currentAnimatedTransitionDelegate());
    ASSERT_TRUE(card) << "the series card transition runs the push";
    auto episode = std::dynamic_pointer_cast<VLEpisodeViewController>(navigation_->topViewController());
    ASSERT_TRUE(episode);
    EXPECT_EQ(episode->assetItem(), item);
    EXPECT_TRUE(tile->thumbnailImage()->isHidden()) << "the tile flies";
    // During the push the episode's view sits in the transition's container, so its superview is
    // where the flying copy has to be.
    auto container = episode->view()->superview();
    ASSERT_TRUE(container);
    bool flyingTile = false;
    for (const auto& view : container->subviews())
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view); image && image->image() == tileImage)
            flyingTile = true;
    EXPECT_TRUE(flyingTile) << "a copy of the tile's picture flies";
    EXPECT_FALSE(episode->view()->isUserInteractionEnabled());

    // Half a second is enough for the transition to end. Its clean-up must then remove the copy,
    // show the tile again and give touches back to the screen.
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(temporaryViews(episode->view()), 0u);
    EXPECT_FALSE(tile->thumbnailImage()->isHidden());
    EXPECT_TRUE(episode->view()->isUserInteractionEnabled());
    EXPECT_EQ(episode->view()->alpha(), 1);

    // Back: the key art flies into the tile, which is still the selected one.
    navigation_->popViewControllerAnimated(true);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLSeriesViewTransition_iPad>(
        navigation().currentAnimatedTransitionDelegate()));
    // The mirror image of the push: the real key art hides while its picture is in flight, so it
    // is not seen twice.
    EXPECT_TRUE(episode->keyArtImageView()->isHidden());
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(navigation_->topViewController(), grid);
    EXPECT_EQ(temporaryViews(grid->view()), 0u);
    EXPECT_FALSE(grid->view()->isHidden());
    EXPECT_FALSE(tile->thumbnailImage()->isHidden());
    EXPECT_TRUE(grid->view()->isUserInteractionEnabled());
}

TEST_F(EpisodeFromGridTest, ATitleWithoutSeriesZoomsInstead) {
    auto grid = showSeason();
    // The keywords are left as the catalogue delivers them, so this title takes the other branch.
    auto item = grid->itemAtIndexPath({0, 1});
    ASSERT_TRUE(item);
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text(tileAt(*grid, 1)->assetTitleLabel()->text())))
        << driver.lastError();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<VLZoomTransition>(navigation().currentAnimatedTransitionDelegate()));
    EXPECT_TRUE(std::dynamic_pointer_cast<VLEpisodeViewController>(navigation_->topViewController()));
    // The push has to finish before the pop, or the second transition would start on top of the
    // first.
    advance(0.5);
    runUntilIdle();
    navigation_->popViewControllerAnimated(true);
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(navigation_->topViewController(), grid);
    EXPECT_FALSE(tileAt(*grid, 1)->thumbnailImage()->isHidden());
}

}  // namespace
