// The home carousel over stored channels, on the manual clock: the endless pages and their wrap
// through the driver's drags, the auto-advance, the host's offset, taps and the cells' placement.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "API/VLAnalytics.h"
#include "CarouselTestSupport.h"
#include "Model/VLTagline.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLImageDownloadHelper.h"
#include "app/model/Model/ModelTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "services/Analytics.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/NibLoading.h"

namespace {

using carouseltest::kPageWidth;

// The strings go into the feed as they are, without escaping, so each must already be valid XML
// text; extra holds whole elements.
struct FeedItem {
    std::string guid;
    std::string title;
    std::string extra;  // more elements of the item (type, series, tagline, thumbnails)
};

// The guid serves both as the item's identity and as the last part of its link, so item c0 links
// to browse/c0. The index is written as the item's place in the channel.
std::string itemXML(const FeedItem& item, int index) {
    return "<item><guid>" + item.guid + "</guid><title>" + item.title + "</title><description>About " +
           item.title + "</description><link>browse/" + item.guid + "</link><tessaro:indexInChannel>" +
           std::to_string(index) + "</tessaro:indexInChannel>" + item.extra + "</item>";
}

// Guids and titles count from zero, so the first three entries of titled(4) equal titled(3) and
// entry 3, guid c3, is new to a channel that was filled from titled(3). The tests that change the
// store under a carousel rely on this.
std::vector<FeedItem> titled(int count) {
    std::vector<FeedItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back({"c" + std::to_string(i), "Title " + std::to_string(i),
                         "<tessaro:itemType>leaf</tessaro:itemType>"});
    return items;
}

// Puts a carousel screen on top of the store fixture. The screen is made after the store and
// dropped before it, because the carousel shows items that live in the store.
class CarouselTest : public modeltest::StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        screen_ = std::make_unique<carouseltest::CarouselScreen>();
    }
    void TearDown() override {
        // Goes first: the screen's destructor still tears down a carousel that holds stored items.
        screen_.reset();
        StoreFixture::TearDown();
    }

    // The home folder with the carousel item, and the carousel's channel with `items`.
    std::shared_ptr<VLItem> importCarousel(const std::vector<FeedItem>& items,
                                           const std::string& channel = "highlights") {
        // The home item and the channel share one guid, which is how the folder item leads to the
        // channel's items.
        importFeed(modeltest::feed("<guid>home</guid><title>Home</title><ttl>15</ttl><item><guid>" + channel +
                                   "</guid><title>Highlights</title><link>browse/" + channel +
                                   "</link><media:keywords>carousel</media:keywords>"
                                   "<tessaro:itemType>folder</tessaro:itemType></item>"));
        std::string body = "<guid>" + channel + "</guid><title>Highlights</title><ttl>15</ttl>";
        for (std::size_t i = 0; i < items.size(); ++i) body += itemXML(items[i], static_cast<int>(i));
        // With no items the channel's own feed is not imported at all, so the carousel starts from
        // the home item alone.
        if (!items.empty()) importFeed(modeltest::feed(body));
        return item("home", channel);
    }
    // On return the first item is on show at offset 375, page 1, and the clock is already half a
    // second into the first auto-advance interval.
    void showCarousel(int count) {
        screen_->show(importCarousel(titled(count)));
        settle();
    }
    // Runs the pending work first, then moves the clock by 0.5 s for animations. Tests that time
    // the auto-advance must count this half second: 0.5 + 6.9 is 7.4 s, just short of 7.5.
    void settle() {
        runUntilIdle();
        advance(0.5);
    }

    // Valid only while screen_ is set, so not between a reset and the next make_unique in the
    // tests that build several screens.
    carouseltest::CarouselScreen& s() { return *screen_; }
    std::unique_ptr<carouseltest::CarouselScreen> screen_;
};

// Three items give five pages in the order 2, 0, 1, 2, 0. The copies at the two ends let a drag
// leave the first or last item and still find a neighbour; the page control counts the three real
// items only.
TEST_F(CarouselTest, NItemsMakeNPlusTwoPagesWithTheLastItemFirstAndTheFirstItemLast) {
    showCarousel(3);
    auto collection = s().collection();
    ASSERT_EQ(collection->numberOfItemsInSection(0), 5u);
    collection->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(collection->contentSize().width, 5 * kPageWidth) << "pages side by side, no gaps";
    EXPECT_DOUBLE_EQ(s().offset(), kPageWidth) << "the first item is on show";
    EXPECT_EQ(s().carousel->pageControl()->numberOfPages(), 3);
    EXPECT_TRUE(s().carousel->pageControl()->isHidden());
    const std::vector<std::string> expected{"Title 2", "Title 0", "Title 1", "Title 2", "Title 0"};
    for (std::size_t page = 0; page < expected.size(); ++page)
        EXPECT_EQ(s().carousel->itemForPage(static_cast<std::int64_t>(page))->title(), expected[page])
            << page;
    EXPECT_EQ(s().titleOnPage(1), "Title 0");
}

TEST_F(CarouselTest, DraggingPastEitherEndWrapsAtAQuarterPageWithoutAVisibleChange) {
    showCarousel(3);
    auto collection = s().collection();
    std::vector<double> offsets;
    // The observer records offsets during the drag and the settling after it, since a wrap cannot
    // be seen from the resting offset alone. It writes to offsets by reference, so that vector is
    // declared before it and outlives it.
    auto watch = collection->observeContentOffset([&offsets](ui::ScrollView& view, gfx::Point) {
        offsets.push_back(view.contentOffset().x);
    });  // capture: test
    ui::Driver driver;

    // Back from the first item (the finger moves right): page 0 shows the last item, and within a
    // quarter page of the start the window jumps by three pages, to page 3, the same item.
    ASSERT_TRUE(driver.drag(collection, {300, 0})) << driver.lastError();
    advance(1);
    bool jumped = false;
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        // A wrap moves three pages, 1125 points, at once, so a step above two pages, 750 points,
        // tells it from the finger's own small moves.
        if (offsets[i] - offsets[i - 1] > 2 * kPageWidth) {
            jumped = true;
            // A quarter page is 93.75 points; the offset recorded just before the jump must
            // already be below that.
            EXPECT_LT(offsets[i - 1], 0.25 * kPageWidth) << "no jump before a quarter page";
            EXPECT_NEAR(offsets[i] - offsets[i - 1], 3 * kPageWidth, 1e-6) << "by n pages";
        }
    }
    EXPECT_TRUE(jumped);
    // The drag moves in steps, so the last one may overshoot the quarter-page mark. The check
    // grants 60 points, which puts the floor at 33.75, still clear of the hard start at 0.
    for (double x : offsets) EXPECT_GE(x, 0.25 * kPageWidth - 60) << "never stopped at the start";
    // The finger takes 375 back by 300 to 75; three pages further on that is 1200, and the pager
    // comes to rest on the nearest page, 1125.
    EXPECT_DOUBLE_EQ(s().offset(), 3 * kPageWidth);
    EXPECT_EQ(s().carousel->pageControl()->currentPage(), 2);
    EXPECT_EQ(s().titleOnPage(3), "Title 2");

    // On from the last item (the finger moves left): continues on the first item without a stop.
    offsets.clear();
    ASSERT_TRUE(driver.drag(collection, {-300, 0})) << driver.lastError();
    advance(1);
    // The mirror case: 1125 plus 300 is 1425, three pages back is 300, and the nearest page is
    // 375, the real first item rather than its copy on page 4.
    EXPECT_DOUBLE_EQ(s().offset(), kPageWidth);
    EXPECT_EQ(s().carousel->pageControl()->currentPage(), 0);
    // Four pages, 1500 points, is the largest offset that five pages of content allow.
    for (double x : offsets) EXPECT_LE(x, 4 * kPageWidth) << "never reached the end";
    EXPECT_EQ(collection->inconsistentUpdateCount(), 0u);
}

// Walks through 0, 1, 2 and 3 items. No items means no pages, while a single item still gets its
// two copies, three pages, but neither scrolls nor advances.
TEST_F(CarouselTest, AutoAdvanceEverySevenAndAHalfSecondsOnlyWithTwoOrMoreItems) {
    struct Case {
        int items;
        std::size_t pages;
        bool timer;
        bool scrolls;
    };
    for (const auto& c : {Case{0, 0, false, false}, Case{1, 3, false, false}, Case{2, 4, true, true},
                          Case{3, 5, true, true}}) {
        SCOPED_TRACE(c.items);
        // The old screen must be gone before the new one is built. Its destructor resets the
        // application and device and unregisters the nibs, and a plain assignment would run that
        // after the new constructor and undo its set-up.
        screen_.reset();
        screen_ = std::make_unique<carouseltest::CarouselScreen>();
        std::vector<FeedItem> items;
        for (int i = 0; i < c.items; ++i)
            items.push_back({"t" + std::to_string(i), "Item " + std::to_string(i), ""});
        // A channel guid of its own for each case, as the store lives on through the loop and
        // items of an earlier case would otherwise be counted too.
        s().show(importCarousel(items, "carousel-" + std::to_string(c.items)));
        settle();
        EXPECT_EQ(s().collection()->numberOfItemsInSection(0), c.pages);
        EXPECT_EQ(s().carousel->autoAnimationTimer() != nullptr, c.timer);
        if (c.items > 0) {
            EXPECT_EQ(s().collection()->isScrollEnabled(), c.scrolls);
        }
        const double start = s().offset();
        advance(6.9);  // 7.4 s after the refresh started the timer
        EXPECT_DOUBLE_EQ(s().offset(), start) << "not before 7.5 s";
        // The first 0.1 s brings the timer to 7.5 s and makes it fire; the other 0.35 s lets the
        // page animation finish.
        advance(0.1 + 0.35);
        EXPECT_DOUBLE_EQ(s().offset(), c.timer ? start + kPageWidth : start);
        // With two items the first advance ends on 750, the last item. The second goes on to 1125,
        // the copy of the first item, and the wrap takes off two pages, which leaves 375.
        if (c.items == 2) {
            advance(7.5);
            EXPECT_NEAR(s().offset(), kPageWidth, 1e-6) << "past the last item the window wraps to the first";
            EXPECT_EQ(s().carousel->pageControl()->currentPage(), 0);
        }
    }
}

// Checks the timer around a drag and, at the end, the single analytics hit that the swipe leaves.
TEST_F(CarouselTest, ADragStopsTheTimerAndItsEndRestartsAFullInterval) {
    auto analytics = svc::Analytics::sharedInstance();
    // The analytics instance is shared by the whole process, so it is cleared before the recorder
    // listens and again at the end of the test.
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder recorder(analytics);
    showCarousel(3);
    auto collection = s().collection();
    advance(5);
    collection->beginDragging();
    EXPECT_EQ(s().carousel->autoAnimationTimer(), nullptr) << "stopped as soon as a finger drags";
    collection->dragBy({-10, 0});
    // The timer had run 5.5 s when the drag began; had it kept going, these five seconds would
    // have taken it past 7.5 and moved the page.
    advance(5);
    // Released without speed only 10 points off the page, so the pager returns to 375 instead of
    // going on.
    collection->endDragging({0, 0});
    advance(0.5);
    EXPECT_DOUBLE_EQ(s().offset(), kPageWidth) << "snapped back, nothing advanced while dragging";
    ASSERT_NE(s().carousel->autoAnimationTimer(), nullptr);
    advance(6.9);
    EXPECT_DOUBLE_EQ(s().offset(), kPageWidth) << "a full 7.5 s from the end of the drag";
    // Reaches 7.9 s after the release: the timer fires at 7.5 and the remaining 0.4 s covers the
    // animation.
    advance(0.5);
    EXPECT_DOUBLE_EQ(s().offset(), 2 * kPageWidth);

    analytics->dispatch();
    auto hits = recorder.hits();
    // One hit in all: the swipe counts although the page snapped back, and the timer's own advance
    // adds none.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].field("&ec"), "Home");
    EXPECT_EQ(hits[0].field("&ea"), "Home_CarouselSwipe");
    analytics->resetForTesting();
}

TEST_F(CarouselTest, TheHostStopsAndStartsTheTimerAndTheApplicationDoesToo) {
    showCarousel(2);
    s().carousel->invalidateIdleTimer();
    // Longer than a whole interval, so a timer that was still running would show as a changed
    // offset.
    advance(10);
    EXPECT_DOUBLE_EQ(s().offset(), kPageWidth);
    s().carousel->startIdleTimer();
    s().carousel->startIdleTimer();  // a second start keeps the running timer
    // The interval counts anew from the start call, whatever had passed before the stop; 0.35 s
    // more finishes the animation.
    advance(7.5 + 0.35);
    EXPECT_DOUBLE_EQ(s().offset(), 2 * kPageWidth);

    // The notifications are posted directly, so this tests the carousel's own observers and not a
    // real change of the application's state.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
    EXPECT_EQ(s().carousel->autoAnimationTimer(), nullptr);
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationDidBecomeActiveNotification);
    EXPECT_NE(s().carousel->autoAnimationTimer(), nullptr);
}

// Shrinks a running carousel of three items to one and then to none. Both must stop the timer,
// which was started when there was still something to advance to.
TEST_F(CarouselTest, AChannelShrinkingBelowTwoItemsStopsTheRunningTimer) {
    for (std::size_t keep : {std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(keep);
        screen_.reset();
        screen_ = std::make_unique<carouseltest::CarouselScreen>();
        s().show(importCarousel(titled(3), "shrinking-" + std::to_string(keep)));
        settle();
        ASSERT_NE(s().carousel->autoAnimationTimer(), nullptr);
        auto stored = s().carousel->fetchedResultsController()->fetchedObjects();
        // Deletes from index keep upwards, so keep = 1 removes the second and third items and keep
        // = 0 removes all three.
        for (std::size_t i = keep; i < stored.size(); ++i) main().deleteObject(stored[i]);
        ASSERT_TRUE(main().save().ok());
        runUntilIdle();
        ASSERT_EQ(s().carousel->numberOfItems(), keep);
        EXPECT_EQ(s().carousel->autoAnimationTimer(), nullptr);
        const double start = s().offset();
        // Two full intervals and a little more, to catch a timer that was restarted by the refresh
        // as well as one that was never stopped.
        advance(2 * 7.5 + 0.5);
        EXPECT_DOUBLE_EQ(s().offset(), start) << "nothing to advance to";
    }
}

// A refresh normally starts the timer, but during a drag it must not; otherwise the page would
// move away under the finger.
TEST_F(CarouselTest, AStoreChangeDuringADragLeavesTheTimerToTheDragsEnd) {
    showCarousel(3);
    auto collection = s().collection();
    collection->beginDragging();
    collection->dragBy({-40, 0});
    ASSERT_EQ(s().carousel->autoAnimationTimer(), nullptr);
    // The channel's rows change under the finger: the carousel refreshes.
    auto items = titled(4);
    // The feed names only the new item c3, and the import adds it to the stored three, which makes
    // four.
    importFeed(modeltest::feed("<guid>highlights</guid><title>Highlights</title><ttl>15</ttl>" +
                               itemXML(items[3], 3)));
    ASSERT_EQ(s().carousel->numberOfItems(), 4u);
    EXPECT_EQ(s().carousel->autoAnimationTimer(), nullptr) << "nobody drags while the timer runs";
    // Read after the refresh, so that only movement during the following wait counts.
    const double held = s().offset();
    advance(7.5 + 0.5);
    EXPECT_DOUBLE_EQ(s().offset(), held) << "the finger keeps the page";
    collection->endDragging({0, 0});
    EXPECT_NE(s().carousel->autoAnimationTimer(), nullptr) << "the drag's end starts it";
    advance(0.5);
    // The resting page is taken as found instead of being computed, because the refresh and the
    // release together decide where the pager stops.
    const double rest = s().offset();
    advance(6.9);
    EXPECT_DOUBLE_EQ(s().offset(), rest) << "a full 7.5 s from the end of the drag";
    advance(0.5);
    EXPECT_DOUBLE_EQ(s().offset(), rest + kPageWidth);
}

// The refresh must not start the timer while another screen covers the carousel; showing the
// carousel again does.
TEST_F(CarouselTest, AStoreChangeWhileCoveredStartsNoTimerUntilTheCarouselShowsAgain) {
    showCarousel(3);
    // Pushed without animation on the same navigation controller, which makes the carousel
    // disappear while it stays loaded and keeps following the store.
    s().navigation->pushViewController(ui::ViewController::create<VLEpisodeViewController>(), false);
    advance(1);
    ASSERT_FALSE(s().carousel->isVisible());
    ASSERT_EQ(s().carousel->autoAnimationTimer(), nullptr);
    auto items = titled(4);
    importFeed(modeltest::feed("<guid>highlights</guid><title>Highlights</title><ttl>15</ttl>" +
                               itemXML(items[3], 3)));
    ASSERT_EQ(s().carousel->numberOfItems(), 4u);
    EXPECT_EQ(s().carousel->autoAnimationTimer(), nullptr) << "nothing advances out of sight";
    advance(2 * 7.5 + 0.5);
    EXPECT_DOUBLE_EQ(s().offset(), kPageWidth);

    s().navigation->popViewControllerAnimated(false);
    advance(0.5);
    EXPECT_NE(s().carousel->autoAnimationTimer(), nullptr);
    // Eight seconds after the pop: one advance at 7.5 and its animation, well before a second one
    // at 15.
    advance(7.5);
    EXPECT_DOUBLE_EQ(s().offset(), 2 * kPageWidth);
}

// The page number and the wrap both depend on the page width, so a carousel laid out at width 0
// must leave every offset as it was set and report page 0.
TEST_F(CarouselTest, AZeroPageWidthNeverDividesAndNeverJumps) {
    s().show(importCarousel(titled(3)), 0);
    settle();
    auto collection = s().collection();
    ASSERT_DOUBLE_EQ(collection->bounds().width(), 0);
    // Zero, a small offset, one before the start and one far beyond any content: with a page width
    // the outer ones would call for a wrap.
    for (double x : {0.0, 10.0, -5.0, 1e6}) {
        collection->setContentOffset({x, 0});
        EXPECT_DOUBLE_EQ(s().offset(), x) << "no wrap without a page width";
        EXPECT_EQ(s().carousel->pageControl()->currentPage(), 0);
    }
    // Calls the advance directly, then lets the clock pass a whole interval; neither may fail
    // while the width is 0.
    s().carousel->performAutoAnimation();
    advance(8);
    // Given a width later, the pager pages normally.
    s().carousel->view()->setFrame({0, carouseltest::kTop, kPageWidth, carouseltest::kPageHeight});
    // 750 is now page 2, and as page 0 is the copy of the last item, page 2 shows item 1.
    collection->setContentOffset({2 * kPageWidth, 0});
    EXPECT_EQ(s().carousel->pageControl()->currentPage(), 1);
}

TEST_F(CarouselTest, ATapOpensTheItemOnShowAndABillboardOpensNothing) {
    std::vector<FeedItem> items = titled(3);
    // Only the second item becomes a billboard, so the same carousel can test both a tap that
    // opens and one that does not.
    items[1].extra = "<tessaro:itemType>billboard</tessaro:itemType>";
    s().show(importCarousel(items));
    settle();
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(s().collection())) << driver.lastError();
    advance(1);
    ASSERT_EQ(s().host->navigations.size(), 1u);
    EXPECT_EQ(s().host->navigations[0].item->title(), "Title 0");
    EXPECT_EQ(s().host->navigations[0].source, "Home_Carousel");
    auto pushed = std::dynamic_pointer_cast<VLEpisodeViewController>(s().navigation->topViewController());
    ASSERT_NE(pushed, nullptr) << "the item's screen is open";
    EXPECT_EQ(pushed->assetItem()->guid(), "c0");

    // Back to the carousel, still on its first item, since a tap can only reach it when it is on
    // top.
    s().navigation->popViewControllerAnimated(false);
    settle();
    // Steps to the billboard at once instead of waiting for the timer.
    s().carousel->performAutoAnimation();
    advance(0.5);
    ASSERT_EQ(s().carousel->pageControl()->currentPage(), 1);
    ASSERT_TRUE(driver.tap(s().collection())) << driver.lastError();
    advance(1);
    // The count still stands at the one navigation of the first tap.
    EXPECT_EQ(s().host->navigations.size(), 1u) << "a billboard does nothing";
}

// A negative offset means the host's content is pulled down, a positive one that it is scrolled
// up. The first stretches the artwork, the second fades the three texts.
TEST_F(CarouselTest, TheHostOffsetStretchesThePulledPageAndFadesTheTextsWhenScrolledUp) {
    showCarousel(3);
    auto cell = s().cellForPage(1);
    ASSERT_NE(cell, nullptr);
    struct Case {
        double offset;
        double top;
        double side;
        double alpha;
        bool clips;
    };
    const double ratio = VLCarouselFullImageCell::kAspectRatio;
    // Pulling by 40 adds 40 to the height, so the width must grow by 40 times the ratio, half on
    // each side, hence -20 times the ratio. Scrolling up fades over 124 points: 62 gives 0.5, 124
    // gives 0, and 300 stays at 0. Clipping is off only while pulled, or the part of the artwork
    // above the cell would be cut off.
    for (const auto& c : {Case{-40, -40, -20 * ratio, 1, false}, Case{0, 0, 0, 1, true},
                          Case{62, 0, 0, 0.5, true}, Case{124, 0, 0, 0, true}, Case{300, 0, 0, 0, true}}) {
        SCOPED_TRACE(c.offset);
        s().carousel->updateVisibleCellsForOffset(c.offset);
        EXPECT_DOUBLE_EQ(s().carousel->parentContentOffset(), c.offset);
        EXPECT_DOUBLE_EQ(cell->imageViewTopLayoutConstraint()->constant(), c.top);
        EXPECT_NEAR(cell->imageViewLeftLayoutConstraint()->constant(), c.side, 1e-9);
        EXPECT_NEAR(cell->imageViewRightLayoutConstraint()->constant(), c.side, 1e-9);
        for (const auto& label : {cell->titleLabel(), cell->titleDescriptionLabel(), cell->line3Label()})
            EXPECT_NEAR(label->alpha(), c.alpha, 1e-9);
        EXPECT_EQ(cell->contentView()->clipsToBounds(), c.clips);
    }
    // Pulled down, the artwork grows upwards and sideways about its bottom edge, keeping its ratio.
    s().carousel->updateVisibleCellsForOffset(-40);
    // The update changes only the constraints' constants; the frame follows once the layout has
    // run.
    cell->layoutIfNeeded();
    auto artwork = cell->imageView()->frame();
    EXPECT_NEAR(artwork.origin.y, -40, 1e-6);
    EXPECT_NEAR(artwork.size.width / artwork.size.height, ratio, 1e-6);
    EXPECT_NEAR(artwork.size.width, kPageWidth + 40 * ratio, 1e-6);
}

TEST_F(CarouselTest, ARotationKeepsThePageBehindAFadingSnapshot) {
    // Replaces the phone screen that the fixture's constructor set, and must come before the
    // carousel is shown; the fixture resets the device afterwards.
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());  // a pad turns
    showCarousel(3);
    s().carousel->performAutoAnimation();
    advance(0.5);
    ASSERT_EQ(s().carousel->pageControl()->currentPage(), 1);
    // Finds the snapshot by its class name among the carousel's direct subviews; each match adds
    // one.
    auto snapshots = [&] {
        std::size_t count = 0;
        for (const auto& view : s().carousel->view()->subviews())
            count += view->className() == "SnapshotView";
        return count;
    };
    ui::Driver driver;
    ASSERT_TRUE(driver.rotate(fnd::InterfaceOrientation::LandscapeLeft)) << driver.lastError();
    // The clock has not moved since the rotation, so the fade is still at its beginning and the
    // snapshot is in place.
    EXPECT_EQ(snapshots(), 1u) << "the page's picture covers the re-layout";
    EXPECT_DOUBLE_EQ(s().offset(), 2 * kPageWidth) << "the same page after the turn";
    EXPECT_EQ(s().titleOnPage(2), "Title 1");
    advance(0.25);
    EXPECT_EQ(snapshots(), 0u) << "faded out over 0.2 s, then removed";
    EXPECT_NE(s().carousel->autoAnimationTimer(), nullptr);
}

TEST_F(CarouselTest, TheThemeStylesEveryPageAndThePlaceholder) {
    s().show(importCarousel(titled(2)));
    s().carousel->setTheme(AdultModeTheme::singleton());
    s().carousel->apply(*AdultModeTheme::singleton());
    // Makes the collection ask for its cells again, now that the theme is set.
    s().collection()->reloadData();
    settle();
    auto cell = s().cellForPage(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(cell->titleLabel()->font().pointSize(), 18);
    EXPECT_DOUBLE_EQ(cell->titleDescriptionLabel()->font().pointSize(), 14);
    EXPECT_NE(s().carousel->placeholderImageView()->image(), nullptr) << "the profile's logo";
}

// ---- The page cell ----

class CarouselCellTest : public CarouselTest {
  protected:
    std::shared_ptr<VLCarouselFullImageCell> makeCell() {
        // Registered here because no carousel is shown; the screen fixture's destructor
        // unregisters it.
        VLCarouselFullImageCell::registerNib();
        auto cell = ui::loadInstanceFromNib<VLCarouselFullImageCell>(VLCarouselFullImageCell::kNibName);
        // The frame and a layout pass come first, so that tests measure the texts against a real
        // page of 375 x 157.
        cell->setFrame({0, 0, kPageWidth, carouseltest::kPageHeight});
        cell->layoutIfNeeded();
        return cell;
    }
    // Gives the label's frame in the cell's coordinates, whichever view inside the cell holds the
    // label.
    static gfx::Rect frameIn(const std::shared_ptr<VLCarouselFullImageCell>& cell,
                             const std::shared_ptr<ui::Label>& label) {
        return label->convertRectToView(label->bounds(), cell);
    }
};

// The guid is part of the path, so two items never share an artwork URL, which the download test
// needs to tell them apart.
std::string thumbnail(const std::string& guid) {
    return "<media:thumbnail url=\"https://127.0.0.1/images/" + guid +
           "/VTLM-MOVIE-CAROUSEL-640-268.jpg\" width=\"640\" height=\"268\" "
           "profile=\"VTLM-MOVIE-CAROUSEL-640-268\"/>";
}

// Cells are reused, so a late download for an earlier item must not reach the page. The test posts
// the download notifications itself, and an image is taken only when both the item and the URL
// match.
TEST_F(CarouselCellTest, OnlyTheItemNowOnShowCanSetTheArtwork) {
    importCarousel({{"a", "A", thumbnail("a")}, {"b", "B", thumbnail("b")}});
    auto a = item("highlights", "a");
    auto b = item("highlights", "b");
    auto cell = makeCell();
    // Without an image at hand the cell registers for the item's download; configuring it with b
    // next must replace that registration, not add to it.
    cell->configureWithItem(a, nullptr);
    EXPECT_TRUE(cell->isObservingImageDownloads());
    cell->configureWithItem(b, nullptr);
    ASSERT_TRUE(cell->thumbnailURL());
    auto picture = gfx::Image::withColor(gfx::Color::red(), {64, 27}, 2);
    auto& center = fnd::NotificationCenter::defaultCenter();

    // A's download names B's URL: only a registration for A left behind would take it.
    center.post(kCarouselImageDownloaded, a,
                fnd::Dictionary{{"image", picture}, {"url", cell->thumbnailURL()->absoluteString()}});
    EXPECT_EQ(cell->imageView()->image(), nullptr) << "the reused cell dropped A's registration";
    center.post(
        kCarouselImageDownloaded, b,
        fnd::Dictionary{{"image", picture}, {"url", std::string("https://127.0.0.1/images/other.jpg")}});
    EXPECT_EQ(cell->imageView()->image(), nullptr) << "another URL";
    center.post(kCarouselImageDownloaded, b,
                fnd::Dictionary{{"error", std::make_shared<fnd::Error>("Failed to download", 0)}});
    EXPECT_EQ(cell->imageView()->image(), nullptr);
    EXPECT_EQ(cell->logoImageView()->alpha(), 1) << "the logo stays after an error";
    center.post(kCarouselImageDownloaded, b,
                fnd::Dictionary{{"image", picture}, {"url", cell->thumbnailURL()->absoluteString()}});
    EXPECT_EQ(cell->imageView()->image(), picture);
    EXPECT_EQ(cell->logoImageView()->alpha(), 0);

    // A cached image: shown at once, no registration.
    cell->configureWithItem(a, picture);
    EXPECT_FALSE(cell->isObservingImageDownloads());
    EXPECT_EQ(cell->imageView()->image(), picture);
}

// Each case gives an item's extra elements, the three expected texts, the alignment and the
// vertical rule to check. Without a tagline the texts come from the series and episode, or else
// the title, at the lower right.
TEST_F(CarouselCellTest, TextsArePlacedByTaglineOrAtTheLowerRight) {
    struct Case {
        const char* name;
        std::string extra;
        std::vector<std::string> texts;
        gfx::TextAlignment alignment;
        const char* check;  // "lower", "upper", "middle-title", "middle-description", "none"
    };
    const std::string episode =
        "<tessaro:series>Harbour Lights</tessaro:series><tessaro:episode>The Storm</tessaro:episode>";
    const std::vector<Case> cases{
        {"lower left, empty second line",
         "<tessaro:tagline><position>lower "
         "left</position><color>#FFFFFF</color><line1>One</line1><line3>Three</line3></tessaro:tagline>",
         {"One", "", "Three"},
         gfx::TextAlignment::Left,
         "lower"},
        {"upper right",
         "<tessaro:tagline><position>upper "
         "right</position><line1>One</line1><line2>Two</line2></tessaro:tagline>",
         {"One", "Two", ""},
         gfx::TextAlignment::Right,
         "upper"},
        {"middle without a third line",
         "<tessaro:tagline><position>middle "
         "center</position><line1>One</line1><line2>Two</line2></tessaro:tagline>",
         {"One", "Two", ""},
         gfx::TextAlignment::Center,
         "middle-title"},
        {"middle with a third line",
         "<tessaro:tagline><position>middle "
         "left</position><line1>One</line1><line2>Two</line2><line3>Three</line3></tessaro:tagline>",
         {"One", "Two", "Three"},
         gfx::TextAlignment::Left,
         "middle-description"},
        {"episode without tagline",
         episode,
         {"Harbour Lights", "The Storm", ""},
         gfx::TextAlignment::Right,
         "lower"},
        {"movie without tagline", "", {"Movie", "", ""}, gfx::TextAlignment::Right, "lower"},
    };
    std::vector<FeedItem> items;
    for (std::size_t i = 0; i < cases.size(); ++i)
        items.push_back({"p" + std::to_string(i), "Movie", cases[i].extra});
    importCarousel(items);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A new cell for each case, so that no constraint of an earlier placement takes part in
        // the layout.
        auto cell = makeCell();
        cell->apply(*AdultModeTheme::singleton());
        cell->configureWithItem(item("highlights", "p" + std::to_string(i)), nullptr);
        auto title = cell->titleLabel(), description = cell->titleDescriptionLabel(),
             line3 = cell->line3Label();
        EXPECT_EQ(title->text(), c.texts[0]);
        EXPECT_EQ(description->text(), c.texts[1]);
        EXPECT_EQ(line3->text(), c.texts[2]);
        for (const auto& label : {title, description, line3}) {
            EXPECT_EQ(label->textAlignment(), c.alignment);
            // Every text spans the page less 15 points on both sides, from 15 to 360, so left,
            // centre and right come from the alignment alone and not from the frame.
            EXPECT_NEAR(frameIn(cell, label).minX(), 15, 1e-6);
            EXPECT_NEAR(frameIn(cell, label).maxX(), kPageWidth - 15, 1e-6);
            EXPECT_DOUBLE_EQ(label->preferredMaxLayoutWidth(), kPageWidth - 30);
        }
        const double centre = cell->imageView()->frame().midY();
        // Made a string because comparing the char pointers would compare addresses, not text.
        const std::string check = c.check;
        // The lower rule puts the third line's bottom at 157 - 15 = 142, even when that line is
        // empty; the upper one starts the title at 15. In the middle, two lines meet at the
        // artwork's centre, with the title ending there, while three lines centre the description
        // on it.
        if (check == "lower") {
            EXPECT_NEAR(frameIn(cell, line3).maxY(), carouseltest::kPageHeight - 15, 1e-6);
        } else if (check == "upper") {
            EXPECT_NEAR(frameIn(cell, title).minY(), 15, 1e-6);
        } else if (check == "middle-title") {
            EXPECT_NEAR(frameIn(cell, title).maxY(), centre, 1e-6);
        } else if (check == "middle-description") {
            EXPECT_NEAR(frameIn(cell, description).midY(), centre, 1e-6);
        }
    }
    // A tagline colour wins over the theme's.
    auto cell = makeCell();
    // The theme is applied first and the item after it, so the white must come from the tagline of
    // p0.
    cell->apply(*AdultModeTheme::singleton());
    cell->configureWithItem(item("highlights", "p0"), nullptr);
    EXPECT_EQ(cell->titleLabel()->textColor(), gfx::Color::white());
}

TEST_F(CarouselCellTest, OutOfRangePositionsLeaveAlignmentAndAddNoVerticalPlace) {
    auto cell = makeCell();
    // Set beforehand as a marker: a placement that wrongly handled position 3 would replace it.
    cell->titleLabel()->setTextAlignment(gfx::TextAlignment::Center);
    cell->placeTaglineAtHorizontalPosition(3, 3);
    EXPECT_EQ(cell->titleLabel()->textAlignment(), gfx::TextAlignment::Center);
    int vertical = 0;
    // Counts only the constraints held by the cell itself that start from a top, bottom or
    // vertical centre, the kinds a vertical placement would add.
    for (const auto& constraint : cell->constraints()) {
        auto attribute = constraint->firstAttribute();
        if (attribute == ui::LayoutAttribute::Top || attribute == ui::LayoutAttribute::Bottom ||
            attribute == ui::LayoutAttribute::CenterY)
            ++vertical;
    }
    EXPECT_EQ(vertical, 0);
}

}  // namespace
