/*
 * Drives a scroll view from code, with simulated fingers and with real touches, and checks where
 * the content comes to rest and what the delegate hears. The fixture puts a 320 x 480 view over
 * taller content and attaches a journal that records delegate calls and can redirect a release.
 * Movement runs on the fixture's clock, so a test starts an animation or release, advances time,
 * then compares offset and journal. Two tests let constraints decide the content size, and a
 * parameterised suite covers paging. Finger and offset move in opposite directions: a drag of -100
 * adds 100 to the offset.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "foundation/Log.h"
#include "ui/Driver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/ListTestSupport.h"

namespace {

using listtest::collapsed;
using listtest::Journal;
using listtest::ScrollJournal;

// With 480 of 2000 points visible, vertical offsets from 0 to 1520 lie inside the range. The
// content is exactly as wide as the view, which leaves no room to scroll sideways.
class ScrollViewTest : public listtest::ListFixture {
  protected:
    // The base fixture is set up first because the rest builds on it. The delegate is attached
    // last, so setting the initial content size cannot leave an entry in the journal.
    void SetUp() override {
        ListFixture::SetUp();
        scroll = ui::View::create<ui::ScrollView>({0, 0, 320, 480});
        scroll->setContentSize({320, 2000});
        journal = std::make_shared<ScrollJournal>();
        scroll->setDelegate(journal);
    }
    std::shared_ptr<ui::ScrollView> scroll;
    // Kept by the fixture as well, so a test can read the recorded calls, the last velocity and
    // target, and set retarget to change where a release ends.
    std::shared_ptr<ScrollJournal> journal;
};

TEST_F(ScrollViewTest, ContentSizeIsReportedOnlyWhenItChanges) {
    std::vector<std::pair<gfx::Size, gfx::Size>> reports;
    // The handle keeps the observation going. It is declared after the vector its lambda writes
    // to, so it is destroyed first and no report can reach a dead vector.
    auto watch = scroll->observeContentSize(
        [&](ui::ScrollView& view, gfx::Size old) { reports.emplace_back(old, view.contentSize()); });
    scroll->setContentSize({320, 2000});  // equal: nothing
    scroll->setContentSize({640, 2000});
    scroll->setContentSize({640, 2000});
    scroll->setContentSize({640, 480});
    // Four calls make two reports: 320 x 2000 to 640 x 2000, then to 640 x 480. The pair holds the
    // old size from the callback and the new one read from the view, so the view must already have
    // the new size when it reports.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(gfx::Size{320, 2000}, gfx::Size{640, 2000}));
    EXPECT_EQ(reports[1], std::make_pair(gfx::Size{640, 2000}, gfx::Size{640, 480}));

    // Dropping the handle ends the observation, so the change to 1 x 1 goes unrecorded.
    watch.reset();
    scroll->setContentSize({1, 1});
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(ScrollViewTest, AnimatedOffsetStepsOnTheClockThenEnds) {
    scroll->setContentOffset({0, 300}, true);
    // An animated change moves nothing at the call itself; the offset stays at 0 until the clock
    // advances.
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, 0}));
    EXPECT_TRUE(scroll->isScrollAnimating());
    advance(0.15);
    double halfway = scroll->contentOffset().y;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 300);
    // Together 0.35 on the clock, which must be enough to finish. The offset moved in at least two
    // steps, yet the collapsed journal holds one didScroll, so the check does not depend on the
    // number of steps.
    advance(0.2);
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, 300}));
    EXPECT_FALSE(scroll->isScrollAnimating());
    EXPECT_EQ(collapsed(journal->journal), (Journal{"didScroll", "didEndScrollingAnimation"}));

    // To the same offset: no animation and no end report; interrupted: no end report either.
    journal->journal.clear();
    scroll->setContentOffset({0, 300}, true);
    scroll->setContentOffset({0, 600}, true);
    advance(0.1);
    // An offset set without animation takes effect at once and cancels the running one. Advancing
    // by 1 afterwards proves it: a surviving animation would carry the offset from 50 on to 600.
    scroll->setContentOffset({0, 50});
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, 50}));
    EXPECT_EQ(collapsed(journal->journal), (Journal{"didScroll"}));
}

TEST_F(ScrollViewTest, AFlingRunsTheDelegateSequenceOnTheClock) {
    // The drag is fed in by hand as begin, move and end, so the state flags can be checked between
    // the phases, which simulateDrag would not allow.
    scroll->beginDragging();
    EXPECT_TRUE(scroll->isTracking());
    EXPECT_TRUE(scroll->isDragging());
    scroll->dragBy({0, -100});
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, 100}));
    scroll->endDragging({0, -1000});  // finger moving up fast: the content keeps going down
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_TRUE(scroll->isDecelerating());
    // The delegate gets the velocity of the content, not of the finger, so the sign is turned:
    // -1000 at the finger arrives as 1000.
    EXPECT_EQ(journal->lastVelocity, (gfx::Point{0, 1000}));
    // The target is known at release, before any deceleration step: 100 from the drag plus 499 of
    // coasting gives 599. That is inside the limit of 1520, so no bounce disturbs the sum.
    EXPECT_NEAR(journal->lastTarget.y, 100 + 499, 1e-6);  // 1000 pt/s at the normal rate coasts 499 points

    advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_NEAR(scroll->contentOffset().y, 599, 1e-6);
    // The order is part of the contract. The first didScroll comes from the finger and the second
    // from coasting, and didEndDragging says in advance that deceleration follows.
    EXPECT_EQ(collapsed(journal->journal),
              (Journal{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging(decelerate)",
                       "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
}

TEST_F(ScrollViewTest, AReleaseWithoutSpeedInsideTheRangeDoesNotDecelerate) {
    // Without a velocity argument the release has no speed. Since 120 is inside the range there is
    // nothing to spring back from either, so the sequence ends at didEndDragging.
    scroll->simulateDrag({0, -120});
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, 120}));
    EXPECT_EQ(collapsed(journal->journal),
              (Journal{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging"}));
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, PullingPastTheEdgeStretchesAndSpringsBack) {
    // A top inset of 64 moves the resting position at the top from 0 to -64, so the drag starts
    // exactly at the edge and its whole length counts as stretch.
    scroll->setContentInset({64, 0, 0, 0});
    scroll->setContentOffset({0, -64});
    scroll->beginDragging();
    scroll->dragBy({0, 100});  // pulled down 100 points past the top: the content follows half way
    // 100 points of finger become 50 points of content: -64 - 50 = -114.
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, -114}));
    scroll->endDragging({0, 0});
    // A release without speed still decelerates when it happens outside the range, because the
    // content has to return to -64.
    EXPECT_TRUE(scroll->isDecelerating());
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, -64}));

    // With bouncing off, the same pull is held at the edge instead of stretching past it.
    scroll->setBounces(false);
    scroll->simulateDrag({0, 100});
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, -64}));
    // Content that fits does not move sideways.
    scroll->simulateDrag({-80, 0});
    EXPECT_EQ(scroll->contentOffset().x, 0);
}

TEST_F(ScrollViewTest, TheDelegateMayMoveTheReleaseTarget) {
    // The journal hands this point back as the new target when the finger lifts, so the content
    // must stop at 400 whatever the speed of 300 would have given.
    journal->retarget = gfx::Point{0, 400};
    scroll->simulateDrag({0, -50}, {0, -300});
    advance(5);
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, 400}));
    // A target past the end bounces back to the end.
    journal->retarget = gfx::Point{0, 5000};
    scroll->simulateDrag({0, -10}, {0, -300});
    advance(5);
    // The last reachable offset is content height minus view height: 1520.
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{0, 2000 - 480}));
}

TEST_F(ScrollViewTest, ContentPinnedToTheContentGuideSetsTheContentSize) {
    using ui::LayoutAttribute;
    using ui::LayoutConstraint;
    using ui::LayoutRelation;
    auto root = ui::View::create({0, 0, 320, 480});
    root->addSubview(scroll);
    // Clears the size set by the fixture before the observer is attached, so the reports hold
    // nothing but what layout produces.
    scroll->setContentSize({});
    auto guide = scroll->contentLayoutGuide();
    std::vector<gfx::Size> reports;
    auto watch =
        scroll->observeContentSize([&](ui::ScrollView& v, gfx::Size) { reports.push_back(v.contentSize()); });
    std::shared_ptr<ui::View> previous;
    std::vector<std::shared_ptr<ui::View>> pages;
    for (int i = 0; i < 3; ++i) {
        auto page = ui::View::create();
        // Otherwise the page's own frame would be turned into constraints that compete with those
        // below.
        page->setTranslatesAutoresizingMaskIntoConstraints(false);
        scroll->addSubview(page);
        auto eq = [&](const std::shared_ptr<ui::LayoutItem>& a, LayoutAttribute x,
                      const std::shared_ptr<ui::LayoutItem>& b, LayoutAttribute y) {
            LayoutConstraint::constraintWithItem(a, x, LayoutRelation::Equal, b, y)->setActive(true);
        };
        eq(page, LayoutAttribute::Width, scroll, LayoutAttribute::Width);
        eq(page, LayoutAttribute::Height, scroll, LayoutAttribute::Height);
        eq(page, LayoutAttribute::Top, guide, LayoutAttribute::Top);
        // The first page starts at the guide's left edge and later ones at the right edge of the
        // page before, which makes a chain with lefts at 0, 320 and 640.
        eq(page, LayoutAttribute::Left, previous ? std::shared_ptr<ui::LayoutItem>(previous) : guide,
           previous ? LayoutAttribute::Right : LayoutAttribute::Left);
        previous = page;
        pages.push_back(page);
    }
    // Closing the chain at the guide's right edge is what fixes the content width: three pages of
    // 320 make 960. The bottom constraint does the same for the height of 480.
    LayoutConstraint::constraintWithItem(previous, LayoutAttribute::Right, LayoutRelation::Equal, guide,
                                         LayoutAttribute::Right)
        ->setActive(true);
    LayoutConstraint::constraintWithItem(previous, LayoutAttribute::Bottom, LayoutRelation::Equal, guide,
                                         LayoutAttribute::Bottom)
        ->setActive(true);
    root->layoutIfNeeded();
    EXPECT_EQ(scroll->contentSize(), (gfx::Size{960, 480}));
    EXPECT_EQ(pages[2]->frame(), (gfx::Rect{640, 0, 320, 480}));
    // One report for the whole layout: the size goes from empty straight to its final value, with
    // no intermediate sizes.
    EXPECT_EQ(reports, (std::vector<gfx::Size>{{960, 480}}));

    // The offset does not move the content's layout, and the pages can be dragged through.
    scroll->setPagingEnabled(true);
    // 200 points are more than half of a 320 point page, so paging settles on the second page at
    // 320.
    scroll->simulateDrag({-200, 0});
    advance(1);
    root->layoutIfNeeded();
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{320, 0}));
    EXPECT_EQ(pages[2]->frame(), (gfx::Rect{640, 0, 320, 480}));
    EXPECT_EQ(reports.size(), 1u);
}

// Pages laid side by side, each as wide as the root view, the last one pinned to the scroll view's
// own right edge (and its top to the scroll view's top): the edges attach to the content area, so n
// pages make n widths of content, reported once, with no constraint broken; the right-edge constraint
// moves to each new last page. A wider root makes wider content.
TEST_F(ScrollViewTest, ConstraintsToTheScrollViewsEdgesDefineItsContentSize) {
    using ui::LayoutAttribute;
    using ui::LayoutConstraint;
    using ui::LayoutConstraintPtr;
    using ui::LayoutRelation;
    // Zero pages is the edge case: the content stays empty and nothing is reported. New views are
    // built for each pair of count and width, so no constraint carries over.
    for (int n : {0, 1, 2, 4, 7}) {
        for (double width : {320.0, 414.0}) {
            SCOPED_TRACE(std::to_string(n) + " pages of " + std::to_string(width));
            // Captures from before the views exist, so an error logged while constraints are added
            // or solved is counted by the check below.
            fnd::LogCapture log;
            auto root = ui::View::create({0, 0, width, 480});
            auto pager = ui::View::create<ui::ScrollView>();
            pager->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(pager);
            root->addConstraints(
                ui::LayoutConstraint::constraintsWithVisualFormat("|[pager]|", {}, {}, {{"pager", pager}}));
            root->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-(44)-[pager]|", {},
                                                                                   {}, {{"pager", pager}}));
            std::vector<gfx::Size> reports;
            auto watch = pager->observeContentSize(
                [&](ui::ScrollView& v, gfx::Size) { reports.push_back(v.contentSize()); });
            std::shared_ptr<ui::View> last;
            LayoutConstraintPtr rightEdge;
            for (int i = 0; i < n; ++i) {
                auto page = ui::View::create();
                page->setTranslatesAutoresizingMaskIntoConstraints(false);
                auto eq = [](const std::shared_ptr<ui::LayoutItem>& a, LayoutAttribute x,
                             const std::shared_ptr<ui::LayoutItem>& b, LayoutAttribute y) {
                    return LayoutConstraint::constraintWithItem(a, x, LayoutRelation::Equal, b, y);
                };
                auto right = eq(page, LayoutAttribute::Right, pager, LayoutAttribute::Right);
                // The former last page must let go of the content's right edge before the new one
                // takes it. With both active, the second page would have to fit its full width
                // between two edges at the same place. The new constraint stays inactive until its
                // page is a subview.
                if (rightEdge) rightEdge->setActive(false);
                rightEdge = right;
                pager->addSubview(page);
                LayoutConstraint::activateConstraints(
                    {eq(page, LayoutAttribute::Width, root, LayoutAttribute::Width),
                     eq(page, LayoutAttribute::Height, pager, LayoutAttribute::Height),
                     eq(page, LayoutAttribute::Top, pager, LayoutAttribute::Top),
                     last ? eq(page, LayoutAttribute::Left, last, LayoutAttribute::Right)
                          : eq(page, LayoutAttribute::Left, pager, LayoutAttribute::Left),
                     right});
                last = page;
            }
            root->layoutIfNeeded();
            EXPECT_EQ(pager->frame(), (gfx::Rect{0, 44, width, 436}));
            // Nothing ties a page to the bottom edge, so the content height stays 0 although the
            // pages are 436 high. The width follows the chain: 4 pages of 414 make 1656, with the
            // last page at 1242.
            EXPECT_EQ(pager->contentSize(), (gfx::Size{n * width, 0}));
            if (n > 0) {
                EXPECT_EQ(reports, (std::vector<gfx::Size>{{n * width, 0}}));
                EXPECT_EQ(last->frame(), (gfx::Rect{(n - 1) * width, 0, width, 436}));
            } else {
                EXPECT_TRUE(reports.empty());
            }
            EXPECT_EQ(log.count(fnd::LogLevel::Error), 0u);

            // Scrolling moves the bounds, not the content's layout.
            pager->setContentOffset({width, 0});
            root->layoutIfNeeded();
            if (n > 0) {
                EXPECT_EQ(last->frame().origin.x, (n - 1) * width);
            }
            EXPECT_EQ(reports.size(), n > 0 ? 1u : 0u);
        }
    }
}

struct PagingCase {
    const char* name;
    double startX;
    double dragX;      // finger movement
    double velocityX;  // finger speed at release
    double expectedX;
};
// Named in test output by its case name rather than its bytes.
void PrintTo(const PagingCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the view and journal from ScrollViewTest and adds the case as a parameter.
class PagingSnapTest : public ScrollViewTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PagingSnapTest, SnapsToAPage) {
    const auto& c = GetParam();
    // Four pages of 320, so pages begin at 0, 320, 640 and 960.
    scroll->setContentSize({4 * 320, 480});
    scroll->setPagingEnabled(true);
    scroll->setContentOffset({c.startX, 0});
    // Drops what the starting offset reported, leaving the drag and its outcome.
    journal->journal.clear();
    scroll->simulateDrag({c.dragX, 0}, {c.velocityX, 0});
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{c.expectedX, 0}));
    // If the finger itself had left the content exactly on the page, there would be nothing to
    // settle and no deceleration to expect.
    if (c.expectedX != c.startX - c.dragX) {
        EXPECT_EQ(journal->journal.back(), "didEndDecelerating");
        EXPECT_EQ(journal->lastTarget, (gfx::Point{c.expectedX, 0}));
    }
}

// Without speed the nearer page wins: 100 of 320 goes back, 200 goes on. With speed the direction
// decides, by one page at most: from 320 dragged to 520, a fling onward ends at 640 and a fling
// back at 320, although 520 is nearer to 640.
INSTANTIATE_TEST_SUITE_P(Cases, PagingSnapTest,
                         ::testing::Values(PagingCase{"SlowReleaseBeforeHalfWayStays", 0, -100, 0, 0},
                                           PagingCase{"SlowReleasePastHalfWayTurns", 0, -200, 0, 320},
                                           PagingCase{"FlingTurnsOnePageFromAShortDrag", 0, -30, -900, 320},
                                           PagingCase{"FlingBackTurnsBack", 640, 30, 900, 320},
                                           PagingCase{"FlingPastHalfWayStillOnlyOnePage", 320, -200, -3000,
                                                      640},
                                           PagingCase{"FlingAtTheLastPageStays", 960, -40, -900, 960},
                                           PagingCase{"AgainstTheFlingWinsTheFling", 320, -200, 900, 320}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewTest, RealTouchesDragAndFlingThroughThePanRecognizer) {
    auto window = ui::Window::create();
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    scroll->setFrame(window->bounds());
    root->view()->addSubview(scroll);
    window->layoutIfNeeded();  // the status bar's inset goes in before the finger comes
    journal->journal.clear();

    ui::Driver driver;
    // Here the touches pass through the window and the recognizer, so a failed delivery stops the
    // test before the offsets are judged.
    ASSERT_TRUE(driver.drag(scroll, {0, -200}, 0.5, 10));
    advance(5);
    // The pan begins after its hysteresis; the finger still moves when it lifts, so the list coasts on.
    EXPECT_GT(scroll->contentOffset().y, 150);
    EXPECT_EQ(collapsed(journal->journal).front(), "willBeginDragging");

    // Read after the first drag has had time to settle, so the gain measured below belongs to the
    // fling alone.
    double before = scroll->contentOffset().y;
    ASSERT_TRUE(driver.fling(scroll, ui::SwipeGestureRecognizerDirection::Up));
    EXPECT_TRUE(scroll->isDecelerating());
    advance(5);
    EXPECT_GT(scroll->contentOffset().y, before + 250);  // coasted past the finger's 250 points
    EXPECT_EQ(journal->journal.back(), "didEndDecelerating");

    // Scrolling off: the finger moves nothing.
    scroll->setScrollEnabled(false);
    before = scroll->contentOffset().y;
    driver.drag(scroll, {0, -200}, 0.5, 10);
    advance(5);
    EXPECT_EQ(scroll->contentOffset().y, before);
}

}  // namespace
