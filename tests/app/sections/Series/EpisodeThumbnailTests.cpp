// The key art of a playable item: its look by idiom, the casting overlay while exactly this item is
// cast (through a recording cast manager), the 0.5 s position observer on the clock, and the episode
// layout that keeps the key art under the panel.

#include <gtest/gtest.h>

#include <memory>

#include "EpisodeTestSupport.h"
#include "Series/VLEpisodeThumbnail.h"
#include "Series/VLEpisodeViewCollectionViewLayout.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLPlayProgressBar.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NibLoading.h"

namespace {

using namespace episodetest;
using State = VLCastMediaPlayerState;

// Tests the key art view alone against the recording cast manager, which the base fixture installs
// before the view is created. The tests act as the receiver through cast, report and stop, and
// then check the overlay, the play button and the list of time observers, which must hold an entry
// only while this item is cast.
class EpisodeThumbnailTest : public CastingFixture {
  protected:
    // The view is neither put in a window nor laid out, so the tests read alphas, images and
    // constraint constants, not frames.
    std::shared_ptr<VLEpisodeThumbnail> artFor(const std::shared_ptr<VLItem>& shown) {
        auto art = ui::loadInstanceFromNib<VLEpisodeThumbnail>();
        EXPECT_TRUE(art);
        art->configureWithAssetItem(shown);
        return art;
    }
    // Both parts must be in place, so a false result means at least one of them is off, not
    // necessarily both.
    static bool overlayShown(const VLEpisodeThumbnail& art) {
        return art.darkenBackgroundView()->alpha() == 0.5 && art.chromecastLabel()->alpha() == 1;
    }
};

TEST_F(EpisodeThumbnailTest, AnotherItemOnTheReceiverLeavesTheKeyArtIdle) {
    auto shown = item();
    auto art = artFor(shown);
    // item() numbers its guids, so the receiver plays a different title from the one shown.
    cast_->cast(item(), "Living Room", State::Playing);
    EXPECT_FALSE(art->isBeingCast());
    EXPECT_FALSE(overlayShown(*art));
    EXPECT_EQ(art->playButton()->imageForState(ui::ControlState::Normal),
              gfx::Image::named("btn_play_blue_ipad"));
    EXPECT_FALSE(art->periodicObserver());
    EXPECT_TRUE(cast_->timeObservers().empty());
}

TEST_F(EpisodeThumbnailTest, CastingThisItemDarkensLabelsAndFollowsTheReceiverEveryHalfSecond) {
    auto shown = item({{"groupData", hlsGroup(2700)}});
    auto art = artFor(shown);
    ASSERT_TRUE(art->playProgressBar()->isHidden()) << "not started";
    // Starts in the buffering state because that is when the loading view runs. The item and
    // device are set before the cast state changes, so the label can name the device at once.
    cast_->cast(shown, "Living Room", State::Buffering);

    EXPECT_TRUE(overlayShown(*art));
    EXPECT_EQ(art->chromecastLabel()->text(), "Casting to Living Room");
    EXPECT_FALSE(art->playButton()->imageForState(ui::ControlState::Normal)) << "no play icon while cast";
    EXPECT_EQ(art->loadingView()->alpha(), 1);
    EXPECT_TRUE(art->loadingView()->isAnimating());
    // While the loading view takes 50 points the centre constant is -34. Both must return to 0
    // once playback starts, as checked further down.
    EXPECT_EQ(art->loadingViewHeightConstraint()->constant(), 50);
    EXPECT_EQ(art->centerLayoutConstraint()->constant(), -34);
    ASSERT_TRUE(art->periodicObserver());
    ASSERT_EQ(cast_->timeObservers().size(), 1u);
    EXPECT_EQ(cast_->timeObservers().front()->interval(), 0.5);

    // The new position is seen only when the observer's timer fires, so the clock has to move by
    // one 0.5 s interval. 12.9 becomes 12: the fraction is cut off, since rounding would give 13.
    cast_->position = 12.9;
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(art->playProgressBar()->playPosition(), 12) << "whole seconds";
    EXPECT_TRUE(art->playProgressBar()->isHidden()) << "the update sets only the position";
    cast_->position = 14.2;
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(art->playProgressBar()->playPosition(), 14);

    // Only the player state changes here; item and device stay. The overlay must therefore remain,
    // and the status notice must not add a second observer.
    cast_->report(State::Playing);
    EXPECT_EQ(art->loadingView()->alpha(), 0);
    EXPECT_FALSE(art->loadingView()->isAnimating());
    EXPECT_EQ(art->loadingViewHeightConstraint()->constant(), 0);
    EXPECT_EQ(art->centerLayoutConstraint()->constant(), 0);
    EXPECT_TRUE(overlayShown(*art));
    EXPECT_EQ(cast_->timeObservers().size(), 1u) << "one observer while cast";
}

TEST_F(EpisodeThumbnailTest, StoppingReleasesTheObserverAndCastingAgainMakesANewOne) {
    auto shown = item();
    auto art = artFor(shown);
    cast_->cast(shown, "Living Room", State::Paused);
    // Keeping a reference lets the test ask after the stop whether the observer was invalidated.
    // It also keeps the object alive, so the new observer cannot reuse its address and pass for
    // the old one in the comparison below.
    auto first = art->periodicObserver();
    ASSERT_TRUE(first);
    cast_->stop();
    EXPECT_FALSE(overlayShown(*art));
    EXPECT_FALSE(art->periodicObserver());
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(cast_->timeObservers().empty());
    EXPECT_EQ(art->playButton()->imageForState(ui::ControlState::Normal),
              gfx::Image::named("btn_play_blue_ipad"));

    cast_->cast(shown, "Living Room", State::Playing);
    ASSERT_TRUE(art->periodicObserver());
    EXPECT_NE(art->periodicObserver(), first);
    EXPECT_EQ(cast_->timeObservers().size(), 1u);

    // An idle receiver does not count as casting this item.
    cast_->report(State::Idle);
    EXPECT_FALSE(overlayShown(*art));
    EXPECT_TRUE(cast_->timeObservers().empty());

    // A key art that goes away takes its observer with it.
    cast_->report(State::Playing);
    ASSERT_EQ(cast_->timeObservers().size(), 1u);
    // Held here so that it outlives the view: the empty list shows that it was unregistered,
    // isValid that it was also stopped.
    auto observer = cast_->timeObservers().front();
    art.reset();
    EXPECT_TRUE(cast_->timeObservers().empty());
    EXPECT_FALSE(observer->isValid());
}

TEST_F(EpisodeThumbnailTest, TheProgressBarAndBorderFollowTheIdiom) {
    auto phone = artFor(item());
    EXPECT_EQ(phone->playProgressHeightConstraint()->constant(), 5);
    EXPECT_EQ(phone->layer()->borderWidth(), 0);
    // The nibs are registered again for the tablet, so only a view loaded after this call takes
    // the tablet's measures.
    useTablet(fnd::InterfaceOrientation::Portrait);
    auto pad = artFor(item());
    EXPECT_EQ(pad->playProgressHeightConstraint()->constant(), 11);
    EXPECT_EQ(pad->layer()->borderWidth(), 2);
    EXPECT_TRUE(pad->logoImage()->image()) << "the theme's placeholder logo";
}

TEST_F(EpisodeThumbnailTest, TheLayoutDrawsTheKeyArtSectionUnderEveryOther) {
    auto layout = ui::CollectionViewFlowLayout::create<VLEpisodeViewCollectionViewLayout>();
    // Three sections with one 180-high item each come to 540, which fits the 600-high collection,
    // so the query below reaches every section.
    layout->setItemSize({320, 180});
    auto collection = ui::CollectionView::create({0, 0, 320, 600}, layout);
    struct Source : ui::CollectionViewDataSource {
        std::size_t numberOfSectionsInCollectionView(ui::CollectionView&) override { return 3; }
        std::size_t numberOfItemsInSection(ui::CollectionView&, std::size_t) override { return 1; }
        std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                       const ui::IndexPath& path) override {
            return view.dequeueReusableCellWithReuseIdentifier("Cell", path);
        }
    };
    auto source = std::make_shared<Source>();
    // The class must be registered before layoutIfNeeded, which asks the data source for cells and
    // so dequeues by this identifier.
    collection->registerClass<ui::CollectionViewCell>("Cell");
    collection->setDataSource(source);
    collection->layoutIfNeeded();
    // Section 0 gets 0, sections 1 and 2 get 2. The query by rectangle and the one by item are
    // separate paths in a layout and must agree, or the stacking would depend on which one was
    // asked.
    for (const auto& attributes : layout->layoutAttributesForElementsInRect({0, 0, 320, 600}))
        EXPECT_EQ(attributes->zIndex(), attributes->indexPath().section == 0 ? 0 : 2);
    EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({0, 0})->zIndex(), 0);
    EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({1, 0})->zIndex(), 2);
}

}  // namespace
