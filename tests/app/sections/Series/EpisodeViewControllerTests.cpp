// The episode and movie screen without a back end: its title, the one key art and panel in their
// cells, sizes and insets by idiom and orientation, the key art's parallax and stretch, play, and the
// watch-list action in the Family profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "API/VLAnalytics.h"
#include "EpisodeTestSupport.h"
#include "GoogleCast/VLCastBar.h"
#include "Model/ProfileManager.h"
#include "Series/VLEpisodeDetailView.h"
#include "Series/VLEpisodeThumbnail.h"
#include "Series/VLEpisodeViewCollectionViewLayout.h"
#include "Views/VLNavigationTitleView.h"
#include "services/Analytics.h"
#include "services/CrashReporter.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Render.h"

namespace {

using namespace episodetest;

// The suite adds nothing of its own: window_ and the set-up come from Fixture.
class EpisodeScreenTest : public Fixture {};

// The season alone decides: an empty one counts as none, even when the item names a series.
TEST_F(EpisodeScreenTest, TheTitleIsMovieUnlessTheItemHasASeason) {
    struct Case {
        const char* name;
        fnd::Dictionary attributes;
        const char* title;
    };
    const Case cases[] = {
        {"no season", {}, "Movie"},
        {"an empty season", {{"season", ""}, {"series", "Harbour Lights"}}, "Movie"},
        {"a season", {{"season", "1"}}, "Episode"},
        {"a season and a series", {{"season", "2"}, {"series", "Harbour Lights"}}, "Episode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = show(item(c.attributes));
        EXPECT_EQ(screen->titleView()->titleLabel()->text(), c.title);
        // The navigation item holds the very view whose text was just checked, so that text is
        // what the bar shows.
        EXPECT_EQ(screen->navigationItem()->titleView(), screen->titleView());
    }
}

// Index path {0, 0} holds the key art and {1, 0} the panel. The screen keeps one view for each,
// and the test follows both through a reload.
TEST_F(EpisodeScreenTest, OneKeyArtAndOnePanelSitInTheirCellsThePanelAbove) {
    auto shown = item({{"itemDescription", "A town that waits."}, {"groupData", hlsGroup(7020)}});
    auto screen = show(shown);
    auto collection = screen->collectionView();
    ASSERT_TRUE(collection);
    // The cast picks the screen's delegate base, so two pointers of the same type are compared.
    EXPECT_EQ(collection->delegate().get(), static_cast<ui::CollectionViewDelegate*>(screen.get()));
    auto artCell = collection->cellForItemAtIndexPath({0, 0});
    auto panelCell = collection->cellForItemAtIndexPath({1, 0});
    ASSERT_TRUE(artCell && panelCell);
    EXPECT_EQ(screen->episodeThumbnail()->superview(), artCell->contentView());
    EXPECT_EQ(screen->episodeDetailView()->superview(), panelCell->contentView());
    // The key art leaves its cell when the page is pulled down or scrolled (see the scrolling
    // test, where its top reaches -55), and a clipping cell would cut that part off.
    EXPECT_FALSE(artCell->clipsToBounds());
    // The height comes from a division by the ratio, so it gets a tolerance; the width is compared
    // exactly.
    EXPECT_NEAR(screen->episodeThumbnail()->frame().height(), artCell->frame().height(), 1e-6)
        << "pinned to its cell";
    EXPECT_EQ(screen->episodeThumbnail()->frame().width(), artCell->frame().width());
    // The same cells come back unchanged.
    collection->reloadData();
    // The reload is laid out before the cells are asked for again, so the checks below see the
    // cells that came after it.
    collection->layoutIfNeeded();
    EXPECT_EQ(screen->episodeThumbnail()->superview(),
              collection->cellForItemAtIndexPath({0, 0})->contentView());
    EXPECT_EQ(screen->episodeDetailView()->superview(),
              collection->cellForItemAtIndexPath({1, 0})->contentView());
    EXPECT_EQ(screen->keyArtImageView(), screen->episodeThumbnail()->thumbnail());
    // The transition uses the image view inside the thumbnail, not the thumbnail itself.
    EXPECT_EQ(screen->viewForTransition(), screen->keyArtImageView());

    // Phone sizes: the key art 16:9 across the screen, the panel as tall as its content.
    auto art = collection->layoutAttributesForItemAtIndexPath({0, 0});
    auto panel = collection->layoutAttributesForItemAtIndexPath({1, 0});
    EXPECT_EQ(art->size().width, 375);
    // At 16:9 a width of 375 gives a height of 210.9375, so the value is not rounded to whole
    // points.
    EXPECT_DOUBLE_EQ(art->size().height, 375 / VLEpisodeViewController::kKeyArtRatio);
    EXPECT_EQ(panel->size().width, collection->frame().width());
    // The panel is measured at the screen's width with 9999 as a height that leaves it room to
    // grow; the cell must take exactly the height that comes back.
    EXPECT_EQ(panel->size().height,
              screen->episodeDetailView()->systemLayoutSizeFittingSize({375, 9999}).height);
    // Guards the comparison above, which would also hold if both heights were zero.
    EXPECT_GT(panel->size().height, 100);
    EXPECT_EQ(screen->detailsWidthConstraint()->constant(), 375);
    // Scrolling up by 100 pushes the key art 50 points down, past its cell's bottom edge. The
    // higher panel then covers it instead of being covered.
    EXPECT_LT(art->zIndex(), panel->zIndex());
}

// Landscape gives a panel of 890 and a key art inset of 15, portrait 725 and 0. The rotation
// happens on a live screen, so constraint and layout must both follow it.
TEST_F(EpisodeScreenTest, ATabletWidensThePanelAndInsetsTheKeyArtInLandscape) {
    useTablet(fnd::InterfaceOrientation::LandscapeLeft);
    auto screen = show(item());
    auto collection = screen->collectionView();
    EXPECT_EQ(screen->detailsWidthConstraint()->constant(), 890);
    // Both sizes can be read in either orientation; the constraint's constant shows which one is
    // in use.
    EXPECT_EQ(screen->detailViewSize().width, 725);
    EXPECT_EQ(screen->detailViewLandscapeSize().width, 890);
    EXPECT_EQ(screen->episodeDetailView()->frame().width(), 890);
    EXPECT_EQ(collection->layoutAttributesForItemAtIndexPath({0, 0})->frame().minY(), 15);

    ui::Driver driver;
    // The driver rotates the screen already on show. The run loop and a layout pass must follow
    // before frames are read, or they would still be those of landscape.
    ASSERT_TRUE(driver.rotate(fnd::InterfaceOrientation::Portrait));
    runUntilIdle();
    collection->layoutIfNeeded();
    EXPECT_EQ(screen->detailsWidthConstraint()->constant(), 725);
    EXPECT_EQ(collection->layoutAttributesForItemAtIndexPath({0, 0})->frame().minY(), 0);
    EXPECT_EQ(screen->episodeDetailView()->frame().width(), 725);
    // A panel left at its cell's leading edge would have its middle at 362.5, half of 725.
    EXPECT_EQ(screen->episodeDetailView()->frame().midX(), collection->frame().width() / 2) << "centred";
}

// The player's Done builds the episode page while the phone's screen is still sideways under the
// player; the page shows once the player has gone and the screen is upright again, and its panel spans
// that upright screen, centred, as on a page made upright.
TEST_F(EpisodeScreenTest, APhonePageMadeWhileTheScreenWasSidewaysShowsItsPanelAcrossTheUprightScreen) {
    // The size is given upright, 375 by 667, together with a landscape orientation, which makes
    // the width in use 667. It has to be set before the screen is created.
    fnd::Device::current().setScreen(
        {fnd::UserInterfaceIdiom::Phone, 375, 667, 2, 20, fnd::InterfaceOrientation::LandscapeLeft});
    auto screen = ui::ViewController::create<VLEpisodeViewController>();
    screen->setTheme(AdultModeTheme::singleton());
    screen->setAssetItem(item({{"itemDescription", "A town that waits."}}));
    // Asking for the view loads it now, while the device is sideways and no window exists. Loaded
    // later, the constraint would start at 375 and the test would prove nothing.
    screen->view();
    EXPECT_EQ(screen->detailsWidthConstraint()->constant(), 667) << "made sideways";

    // The device turns upright without the driver's rotation, so the page has to correct its width
    // as it is put on show.
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    auto navigation = ui::NavigationController::create(screen);
    window_ = ui::Window::create();
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    runUntilIdle();
    auto collection = screen->collectionView();
    collection->layoutIfNeeded();
    EXPECT_EQ(screen->detailsWidthConstraint()->constant(), 375);
    // Width and centre are checked together: a panel still 667 wide but centred would have the
    // right middle, 187.5, and pass the next line alone.
    EXPECT_EQ(screen->episodeDetailView()->frame().width(), 375);
    EXPECT_EQ(screen->episodeDetailView()->frame().midX(), collection->frame().width() / 2) << "centred";
}

// Sets an offset and reads the four constraint constants that place the key art in its cell, then
// its frame.
TEST_F(EpisodeScreenTest, ScrollingMovesTheKeyArtAtHalfSpeedAndPullingStretchesIt) {
    struct Case {
        const char* name;
        bool pad;
        double y;
        // Constants, not distances: a negative top or left and a positive right move that edge
        // outwards. Scrolling by 100 moves top and bottom by 50, so the art keeps its size. A
        // phone pull of -30 moves the top alone, by -30. On a tablet the sides follow the pull,
        // and the top goes further than it: -10 gives -20, -40 gives -55.
        double top, bottom, left, right;
    };
    // The bottom keeps its last value when a tablet pulls down: each case starts from rest.
    const Case cases[] = {
        {"scroll up", false, 100, 50, 50, 0, 0},      {"scroll up, tablet", true, 100, 50, 50, 0, 0},
        {"pull, phone", false, -30, -30, 0, 0, 0},    {"small pull, tablet", true, -10, -20, 0, -10, 10},
        {"pull, tablet", true, -40, -55, 0, -40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is set in both branches because it outlasts the case: the phone pull comes
        // after a tablet case and would otherwise run on the tablet.
        if (c.pad)
            useTablet(fnd::InterfaceOrientation::Portrait);
        else
            fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        // The 600 characters give the panel several lines, so the page has content to scroll
        // through.
        auto screen = show(item({{"itemDescription", std::string(600, 'x')}}));
        auto collection = screen->collectionView();
        // No run loop turn follows, so the screen must have changed the constants by the time this
        // call returns.
        collection->setContentOffset({0, c.y});
        EXPECT_EQ(screen->thumbnailTopConstraint()->constant(), c.top);
        EXPECT_EQ(screen->thumbnailBottomConstraint()->constant(), c.bottom);
        EXPECT_EQ(screen->thumbnailLeftConstraint()->constant(), c.left);
        EXPECT_EQ(screen->thumbnailRightConstraint()->constant(), c.right);
        auto cell = collection->cellForItemAtIndexPath({0, 0});
        // A new constant moves a view only when layout runs, and the test asks for none, so the
        // frame shows that the scrolling itself brought one about.
        EXPECT_EQ(screen->episodeThumbnail()->frame().minY(), c.top) << "the cell laid itself out";
    }
}

// Play works before the key art has arrived and then hands over a null image; the player's opening
// does not wait for it.
TEST_F(EpisodeScreenTest, PlayHandsOverTheKeyArtImageOnceItHasLoaded) {
    auto shown = item();
    auto screen = show(shown);
    std::vector<gfx::ImagePtr> splashes;
    // Stands in for whatever opens the player, and records the image from each call in order.
    screen->playCatalogItemAction =
        [&](const std::shared_ptr<VLItem>& played,
            const std::shared_ptr<ui::ViewControllerTransitioningDelegate>& delegate, gfx::ImagePtr splash) {
            EXPECT_EQ(played, shown);
            // This page asks for no custom transition.
            EXPECT_FALSE(delegate);
            splashes.push_back(splash);
        };
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::id("playButton")));
    auto art = gfx::Image::withColor(gfx::Color::blue(), {16, 9});
    // Setting the image by hand takes the place of a finished download.
    screen->keyArtImageView()->setImage(art);
    ASSERT_TRUE(driver.tap(ui::Query::id("playButton")));
    // Two taps must give exactly two calls: a missing or doubled one would change the list's
    // length.
    EXPECT_EQ(splashes, (std::vector<gfx::ImagePtr>{nullptr, art}));
}

// In the Kids profile the action ends in a crash-reporter entry: no event, no request, and a
// button that stays usable.
TEST_F(EpisodeScreenTest, TheFamilyProfileOnlyReportsAWatchlistTap) {
    // The reporter is started before the recorder is attached and the screen is made, so it is
    // running when the action reports.
    svc::CrashReporter::sharedInstance()->startWithAPIKey("test-key");
    svc::CrashRecorder crashes;
    auto analytics = svc::Analytics::sharedInstance();
    // The analytics object is shared by the whole process, so hits left by an earlier test are
    // dropped before the recorder listens.
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder hits(analytics);
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto screen = show(item({{"analyticsLabel", "The Amber Harbour"}}));
    // With a source set, a missing event can't be put down to a missing source, which suppresses
    // the event by itself.
    screen->setNavigationSource(std::string("Home_Movies"));
    // Sends what showing the screen had queued, and then forgets it, so whatever is recorded later
    // comes from the action.
    analytics->dispatch();
    hits.clear();

    // Calls the action directly, so the check does not depend on whether the button can be tapped
    // in this profile.
    screen->onAddToWatchlist();
    settle();
    // A wrongly sent event could still be waiting in the queue; without this dispatch the empty
    // list below would prove little.
    analytics->dispatch();
    ASSERT_EQ(crashes.reports().size(), 1u);
    EXPECT_EQ(crashes.reports()[0]["name"].stringValue(), "Called addToWatchList when in kids mode");
    EXPECT_EQ(crashes.reports()[0]["reason"].stringValue(), "??");
    EXPECT_TRUE(hits.hits().empty()) << "no event";
    EXPECT_FALSE(screen->isWatchlistRequestRunning());
    EXPECT_TRUE(screen->episodeDetailView()->addToWatchlist()->isEnabled());
    // Both singletons outlive the test, so their state is cleared for the tests after it.
    analytics->resetForTesting();
    svc::CrashReporter::sharedInstance()->resetForTesting();
}

}  // namespace

namespace {

using namespace episodetest;

class EpisodeScreenPictureTest : public Fixture {};

// A tablet held landscape shows the 576-point key art with the panel's first lines under it; the two
// columns of metadata rows come up by scrolling. VANTOR_SNAPSHOT_DIR keeps the pictures.
TEST_F(EpisodeScreenPictureTest, TabletLandscapeScrollsTheTwoColumnsIntoView) {
    useTablet(fnd::InterfaceOrientation::LandscapeLeft);
    // Three kinds of people and a year, so that the metadata rows have something to show in both
    // columns.
    const auto credits = classtest::archived(fnd::Value(fnd::Array{
        credit("actor", "Nils Holt"), credit("actor", "Greer Grieve"), credit("director", "Dorian Holt"),
        credit("creator", "Laurent Okonkwo-Bell"), credit("year", "1948")}));
    auto shown = item({{"series", "Harbour Lights"},
                       {"season", "2"},
                       {"episodeInSeason", "5"},
                       {"itemDescription", "A lighthouse keeper's daughter finds a letter in the lamp room."},
                       {"keywords", "Series, Drama"},
                       {"creditsData", credits},
                       {"groupData", hlsGroup(5025)},
                       {"ratingsData", classtest::archived(fnd::Value(fnd::Array{rating("15")}))}});
    auto screen = show(shown);
    auto collection = screen->collectionView();
    auto panel = screen->episodeDetailView();
    const auto window = window_->bounds();
    // A frame is in its superview's coordinates, so the conversion starts from the superview; a
    // null target means the window.
    auto inWindow = [&](const std::shared_ptr<ui::View>& view) {
        return view->superview()->convertRectToView(view->frame(), nullptr);
    };
    // At 16:9 a height of 576 belongs to a width of 1024. The half point allows for rounding.
    EXPECT_NEAR(collection->layoutAttributesForItemAtIndexPath({0, 0})->frame().height(), 576, 0.5);
    // Shows that the scrolling below is needed: this column ends under the window's lower edge at
    // first.
    EXPECT_GT(inWindow(panel->durationCreatorContainerView()).maxY(), window.maxY()) << "below the fold";
    // Null when the variable is not set; the pictures are then skipped and the checks on positions
    // still run.
    const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
    if (dir) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/episode-tablet-landscape.png"));
    }

    // The furthest offset is what the content and its bottom inset have beyond the visible height:
    // 1000 points of content with no inset in a height of 700 would give 300.
    const double bottom =
        collection->contentSize().height + collection->contentInset().bottom - collection->bounds().height();
    // At zero or less the page would have nothing to scroll, and the checks after it would say
    // nothing about scrolling.
    ASSERT_GT(bottom, 0);
    collection->setContentOffset({0, bottom});
    // Positions are measured after layout, once the new offset has taken effect.
    window_->layoutIfNeeded();
    const auto left = inWindow(panel->ratingCastContainerView());
    const auto right = inWindow(panel->durationCreatorContainerView());
    // The columns can differ in height, so the lower of the two ends counts.
    EXPECT_LE(std::max(left.maxY(), right.maxY()), window.maxY()) << "both columns in view";
    EXPECT_GT(right.minX(), left.maxX()) << "side by side";
    // The collection's bounds move with its offset, so converted they give the visible area. The
    // column's top must not have scrolled out above it.
    EXPECT_GE(right.minY(), collection->convertRectToView(collection->bounds(), nullptr).minY());
    if (dir) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/episode-tablet-landscape-scrolled.png"));
    }
}

}  // namespace

namespace {

using EpisodeCastBarTest = CastingFixture;

// While the cast bar shows, the page scrolls its last line above the bar (and its scroll indicator
// stops at the bar); when the bar leaves, the page ends at the screen's bottom again.
TEST_F(EpisodeCastBarTest, ThePageScrollsItsLastLinesAboveTheCastBarWhileItShows) {
    // The phone comes first because only the tablet pass sets a device; the other way round, both
    // would run on the tablet.
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        if (pad) useTablet(fnd::InterfaceOrientation::Portrait);
        // The 2000 characters are there to make the page longer than the screen, so that its end
        // has to be scrolled to.
        auto screen = show(item({{"itemDescription", std::string(2000, 'x')}}));
        auto collection = screen->collectionView();
        // Scrolls to the end anew on each call, as the furthest offset changes with the bar, and
        // returns where the content's lower edge then lies in the screen's view.
        const auto bottomOfContent = [&] {
            collection->setContentOffset(collection->maximumContentOffset());
            screen->view()->layoutIfNeeded();
            return collection->convertRectToView({{0, 0}, collection->contentSize()}, screen->view()).maxY();
        };
        const double pageBottom = screen->view()->bounds().maxY();
        EXPECT_NEAR(bottomOfContent(), collection->frame().maxY(), 0.5);

        // Something is cast while the page is already showing, so the bar has to arrive on a live
        // screen.
        cast_->cast(item(), "Living Room", VLCastMediaPlayerState::Playing);
        runUntilIdle();
        screen->view()->layoutIfNeeded();
        auto bar = screen->castBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->frame().maxY(), pageBottom);
        EXPECT_NEAR(bottomOfContent(), bar->frame().minY(), 0.5) << "the last line just above the bar";
        // The inset is the part of the collection that the bar covers: a bar starting 60 points
        // above the collection's lower edge gives 60.
        EXPECT_EQ(collection->scrollIndicatorInsets().bottom,
                  collection->frame().maxY() - bar->frame().minY());

        // Besides testing the bar's departure, this leaves nothing casting when the tablet pass
        // begins.
        cast_->stop();
        runUntilIdle();
        screen->view()->layoutIfNeeded();
        EXPECT_FALSE(screen->castBar());
        EXPECT_NEAR(bottomOfContent(), collection->frame().maxY(), 0.5);
        // An inset left behind would stop the indicator short of the end although no bar is there.
        EXPECT_EQ(collection->scrollIndicatorInsets().bottom, 0);
    }
}

}  // namespace
