/*
 * Drives a navigation controller through pushes, pops, replaced stacks, back swipes, bar changes
 * and rotations, and checks what reaches the outside: the stack, the frames and the exact order of
 * callbacks. The recording controllers and the recording delegate write into one shared journal,
 * so a single list shows how appearance, containment and delegate calls interleave. Taking the
 * journal also empties it, which is why tests take once to drop the setup's events and again to
 * read those of the step under test. Time moves by hand: advancing it runs animations, and running
 * until idle delivers what an immediate change leaves for the next turn.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <ostream>

#include "foundation/Log.h"
#include "ui/BarButtonItem.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "uitest/ControllerTestSupport.h"

using namespace ctltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Gives each test a navigation controller with a as its root and b and c ready to be pushed.
// Nothing is in a window yet, so a test that needs appearance calls or animations has to show it
// first.
class NavigationControllerTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        delegate = std::make_shared<RecordingNavigationDelegate>(journal);
        a = recording("a", journal);
        b = recording("b", journal);
        c = recording("c", journal);
        // The root goes in before the delegate is set, so the journal starts with a's two
        // containment events and no delegate call.
        nav = ui::NavigationController::create(a);
        nav->setDelegate(delegate);
    }

    // Puts the navigation on screen, lets its first appearance finish and drops what that
    // recorded, so the next take holds only what the test itself causes. Events recorded before
    // this call are lost too.
    void showNav() {
        showInWindow(nav);
        runUntilIdle();
        take();
    }

    // Kept by its concrete type so that tests can change the animator and the interaction it hands
    // out between transitions.
    std::shared_ptr<RecordingNavigationDelegate> delegate;
    std::shared_ptr<RecordingController> a, b, c;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(NavigationControllerTest, RootIsSetWithoutDelegateCallsAndAnnouncedWhenTheNavigationFirstAppears) {
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
    EXPECT_EQ(a->parentViewController(), nav);
    // These two come from the fixture's setup: containment is reported as soon as the root goes
    // in, while its view is not even loaded.
    EXPECT_THAT(take(), ElementsAre("a.willMove(NavigationController)", "a.didMove(NavigationController)"));
    // A delegate set after the root went in (a pop-up presentation's) still hears about it: willShow
    // before the root appears, didShow after.
    showInWindow(nav);
    EXPECT_THAT(take(), ElementsAre("a.loadView", "a.viewDidLoad", "nav.willShow(a)", "a.willAppear",
                                    "a.didAppear", "nav.didShow(a)"));
    EXPECT_EQ(a->view()->superview(), nav->transitionContainerView());
    // Only once: a push announces its own top, and the root is not announced again on the way back.
    nav->pushViewController(b, false);
    // The did-calls of a push that is not animated come on the next turn; without this the pop
    // would start on an unfinished push.
    runUntilIdle();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    // The earlier take already removed the first announcement of a, so the one counted here
    // belongs to the pop.
    auto events = take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "nav.willShow(a)"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "nav.willShow(b)"), 1);
}

struct DelegateOrderCase {
    const char* name;
    bool animated;
    double customDuration;  // 0: no custom animator
    double completesAfter;  // when the did-calls come (0: the next turn)
};
// Named in test output by its case name rather than its bytes.
void PrintTo(const DelegateOrderCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the navigation fixture with a parameter, so one test body checks the same event order for
// an immediate change, the built-in slide and a custom animator.
class NavigationDelegateOrder : public NavigationControllerTest,
                                public ::testing::WithParamInterface<DelegateOrderCase> {};

// Builds the expected events from the parameter and compares them in two parts, those sent within
// the call and those sent when the transition ends. The push and the pop that follows it go
// through the same steps, so the pop also shows that the push left nothing behind.
TEST_P(NavigationDelegateOrder, PushAndPopDeliverWillShowThenDidShowWhenTheTransitionEnds) {
    const auto& param = GetParam();
    std::shared_ptr<FadeAnimator> animator;
    if (param.customDuration > 0) {
        animator = std::make_shared<FadeAnimator>(param.customDuration);
        delegate->animator = animator;
    }
    showNav();

    nav->pushViewController(b, param.animated);
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b}));  // the stack changes at once
    EXPECT_EQ(nav->topViewController(), b);
    std::string an = param.animated ? "(animated)" : "";
    // This also closes the bracket left open where it is appended: "nav.willShow(b" becomes
    // "nav.willShow(b,animated)" or "nav.willShow(b)".
    std::string showArgs = param.animated ? ",animated)" : ")";
    // The delegate is asked for an animator even when the change is not animated. The journal
    // writes the operation first, 1 for a push and 2 for a pop, then the controller left and the
    // one shown.
    std::vector<std::string> start{"b.willMove(NavigationController)", "nav.willShow(b" + showArgs,
                                   "nav.animationController(1,a,b)"};
    // An interaction controller is asked for only once the delegate has supplied an animator.
    if (animator) start.push_back("nav.interactionController");
    start.push_back("a.willDisappear" + an);
    // b is on screen for the first time, so its view loads between a's willDisappear and its own
    // willAppear. The pop below has no such events, because a's view is loaded already.
    for (const auto* e : {"b.loadView", "b.viewDidLoad"}) start.push_back(e);
    start.push_back("b.willAppear" + an);
    EXPECT_EQ(take(), start);

    if (param.completesAfter > 0) {
        // Stops just short of the end, at 0.49 of the custom animator's 0.5 seconds, to show that
        // nothing is reported early; the last 0.01 then completes the transition.
        advance(param.completesAfter - 0.01);
        EXPECT_THAT(take(), IsEmpty());
        EXPECT_TRUE(nav->isTransitioning());
        advance(0.01);
    } else {
        // An immediate push has b's view in the container before the call returns; only the
        // did-calls wait for the next turn.
        EXPECT_EQ(b->view()->superview(), nav->transitionContainerView());  // immediate
        runUntilIdle();
    }
    // On a push the containment call didMove comes after didAppear, and didShow closes the
    // sequence.
    EXPECT_THAT(take(), ElementsAre("a.didDisappear" + an, "b.didAppear" + an,
                                    "b.didMove(NavigationController)", "nav.didShow(b" + showArgs));
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->superview(), nav->transitionContainerView());

    EXPECT_EQ(nav->popViewControllerAnimated(param.animated), b);
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
    // A popped controller hears willMove(nil) at the start and didMove(nil) only after the
    // transition, so it keeps its parent while it slides out.
    std::vector<std::string> popStart{"b.willMove(nil)", "nav.willShow(a" + showArgs,
                                      "nav.animationController(2,b,a)"};
    if (animator) popStart.push_back("nav.interactionController");
    popStart.push_back("b.willDisappear" + an);
    popStart.push_back("a.willAppear" + an);
    EXPECT_EQ(take(), popStart);
    if (param.completesAfter > 0) advance(param.completesAfter);
    runUntilIdle();
    EXPECT_THAT(take(), ElementsAre("b.didDisappear" + an, "a.didAppear" + an, "b.didMove(nil)",
                                    "nav.didShow(a" + showArgs));
    EXPECT_EQ(b->parentViewController(), nullptr);
    if (animator) {
        // One run for the push and one for the pop, each ended as completed.
        EXPECT_EQ(animator->runs, 2);
        EXPECT_THAT(animator->ended, ElementsAre(true, true));
    }
}

INSTANTIATE_TEST_SUITE_P(Animators, NavigationDelegateOrder,
                         ::testing::Values(DelegateOrderCase{"Immediate", false, 0, 0},
                                           DelegateOrderCase{"BuiltInSlide", true, 0,
                                                             ui::kNavigationTransitionDuration},
                                           DelegateOrderCase{"CustomAnimator", true, 0.5, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs without a window, so it looks at the stack and the parents alone, and each step starts from
// the stack the one before it left.
TEST_F(NavigationControllerTest, StackOperationsAnswerWhatTheyPopAndKeepContainment) {
    auto d = recording("d", journal);
    nav->setViewControllers({a, b, c, d}, false);
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b, c, d}));
    for (const auto& vc : {a, b, c, d}) EXPECT_EQ(vc->parentViewController(), nav);
    EXPECT_EQ(nav->childViewControllers(), (ui::ViewControllers{a, b, c, d}));

    // The answer lists the removed controllers from the bottom up, and the target itself stays on
    // the stack.
    EXPECT_EQ(nav->popToViewController(b, false), (ui::ViewControllers{c, d}));
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b}));
    EXPECT_EQ(c->parentViewController(), nullptr);
    EXPECT_EQ(d->parentViewController(), nullptr);

    nav->pushViewController(c, false);
    // No turn runs between the push and this pop, yet c is among the popped: the push has already
    // changed the stack.
    EXPECT_EQ(nav->popToRootViewControllerAnimated(false), (ui::ViewControllers{b, c}));  // after the push
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(false).empty());

    fnd::LogCapture log;
    // A controller may be on the stack once. Pushing a again is logged and leaves the stack as it
    // was.
    nav->pushViewController(a, false);
    EXPECT_TRUE(log.contains("more than once"));
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
}

TEST_F(NavigationControllerTest, ChangesAskedForDuringAnAnimatedTransitionWaitForIt) {
    showNav();
    nav->pushViewController(b, true);
    // Asked for while b slides in, this push is held back, so the stack still ends at b on the
    // next line.
    nav->pushViewController(c, true);
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b}));
    advance(ui::kNavigationTransitionDuration);
    // The end of b's slide starts c's push, and the stack changes at the start of a transition, so
    // c is listed although its own slide still needs a full duration.
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b, c}));
    advance(ui::kNavigationTransitionDuration);
    std::vector<std::string> shows;
    for (const auto& e : take()) {
        // A match of rfind at position 0 tests for a prefix. It keeps the delegate's show calls
        // and drops the appearance and containment events between them.
        if (e.rfind("nav.didShow", 0) == 0 || e.rfind("nav.willShow", 0) == 0) shows.push_back(e);
    }
    EXPECT_THAT(shows, ElementsAre("nav.willShow(b,animated)", "nav.didShow(b,animated)",
                                   "nav.willShow(c,animated)", "nav.didShow(c,animated)"));
}

// Unlike an animated change, an immediate one does not make the next one wait: the second push
// finishes the first on the spot, so both are on the stack before a turn has run.
TEST_F(NavigationControllerTest, ImmediateChangesInOneTurnEachCompleteInOrder) {
    showNav();
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);  // completes b's push first
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b, c}));
    runUntilIdle();
    std::vector<std::string> shows;
    for (const auto& e : take()) {
        // The search for "Show" leaves out the delegate's animator questions, which begin with
        // "nav." as well.
        if (e.rfind("nav.", 0) == 0 && e.find("Show") != std::string::npos) shows.push_back(e);
    }
    EXPECT_THAT(shows, ElementsAre("nav.willShow(b)", "nav.didShow(b)", "nav.willShow(c)", "nav.didShow(c)"));
    EXPECT_EQ(c->appearanceState(), ui::ViewController::AppearanceState::Appeared);
    EXPECT_EQ(b->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
}

// Without a window an animated push needs no time to pass: running until idle is enough to
// complete it. The delegate still hears of it as animated, but b gets no appearance calls and its
// view is not loaded.
TEST_F(NavigationControllerTest, OffScreenNavigationStillReportsButSendsNoAppearance) {
    take();
    nav->pushViewController(b, true);
    runUntilIdle();
    EXPECT_THAT(take(), ElementsAre("b.willMove(NavigationController)", "nav.willShow(b,animated)",
                                    "nav.animationController(1,a,b)", "b.didMove(NavigationController)",
                                    "nav.didShow(b,animated)"));
}

// The interactive pop of the back swipe, let go to the end or back.
TEST_F(NavigationControllerTest, InteractivePopFinishedLeavesTheShorterStackAndReportsDidShow) {
    // Pushed before the navigation is shown, so a has never been on screen. That is why a's view
    // loads only when the swipe begins to uncover it.
    nav->pushViewController(b, false);
    showNav();

    ASSERT_TRUE(nav->beginInteractivePop());
    EXPECT_TRUE(nav->isInteractivePopRunning());
    EXPECT_FALSE(nav->beginInteractivePop());  // one at a time
    // An interactive pop starts with the events of an ordinary animated pop; what differs is that
    // its progress now follows the updates instead of the clock.
    EXPECT_THAT(take(), ElementsAre("b.willMove(nil)", "nav.willShow(a,animated)",
                                    "nav.animationController(2,b,a)", "b.willDisappear(animated)",
                                    "a.loadView", "a.viewDidLoad", "a.willAppear(animated)"));
    EXPECT_EQ(nav->transitionCoordinator()->isInteractive(), true);
    nav->updateInteractivePop(0.4);
    EXPECT_DOUBLE_EQ(nav->transitionCoordinator()->percentComplete(), 0.4);
    advance(5);  // the finger rests: nothing completes by itself
    EXPECT_THAT(take(), IsEmpty());

    nav->finishInteractivePop();
    // The finger left the pop at 0.4, and one full duration is enough for the rest of the way.
    advance(ui::kNavigationTransitionDuration);
    EXPECT_THAT(take(), ElementsAre("b.didDisappear(animated)", "a.didAppear(animated)", "b.didMove(nil)",
                                    "nav.didShow(a,animated)"));
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
    EXPECT_EQ(a->view()->superview(), nav->transitionContainerView());
    EXPECT_EQ(b->view()->superview(), nullptr);
}

// The stack is shortened when the swipe begins, so a cancel has to put b back, both on the stack
// and as a child with its view in the container.
TEST_F(NavigationControllerTest, InteractivePopCancelledRestoresTheStackWithoutDidShow) {
    nav->pushViewController(b, false);
    showNav();

    ASSERT_TRUE(nav->beginInteractivePop());
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
    nav->updateInteractivePop(0.2);
    take();
    nav->cancelInteractivePop();
    advance(ui::kNavigationTransitionDuration);
    // The appearance calls run in reverse for both screens, without the animated mark. The last
    // event gives b its parent again, answering the willMove(nil) it got at the start. The
    // delegate was told that a will show but never that it did.
    EXPECT_THAT(take(), ElementsAre("a.willDisappear", "a.didDisappear", "b.willAppear", "b.didAppear",
                                    "b.didMove(NavigationController)"));
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b}));
    EXPECT_EQ(b->parentViewController(), nav);
    EXPECT_EQ(b->view()->superview(), nav->transitionContainerView());
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_FALSE(nav->isTransitioning());

    // The stack works on as before.
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
}

// The navigation controller of the design drives a custom animator with its own percent-driven
// transition from an edge pan.
TEST_F(NavigationControllerTest, DelegateInteractionControllerDrivesACustomAnimator) {
    struct Case {
        bool finish;
        ui::ViewControllers stack;
        bool didShow;
    };
    // Both rows use the same navigation. Finishing the first leaves a alone on the stack, so each
    // row sets the stack of two again before it pops.
    for (const auto& test : {Case{true, {a}, true}, Case{false, {a, b}, false}}) {
        SCOPED_TRACE(test.finish ? "finished" : "cancelled");
        nav->setViewControllers({a, b}, false);
        // In the first row nothing has been on screen yet, and an interactive pop needs its
        // screens in a window.
        if (a->appearanceState() == ui::ViewController::AppearanceState::Disappeared) showNav();
        // Lets the new stack settle before the delegate gets this row's animator, so that the
        // animator's run count covers the pop alone.
        runUntilIdle();
        auto animator = std::make_shared<FadeAnimator>(0.5, journal);
        auto interaction = ui::PercentDrivenInteractiveTransition::create();
        delegate->animator = animator;
        delegate->interaction = interaction;
        take();

        nav->popViewControllerAnimated(true);
        EXPECT_EQ(animator->runs, 1);  // at once: the finger drives what it animates
        interaction->updateInteractiveTransition(0.3);
        if (test.finish) {
            interaction->finishInteractiveTransition();
        } else {
            interaction->cancelInteractiveTransition();
        }
        // Letting go does not start the animator a second time; the run already begun is carried
        // on to its end or back.
        EXPECT_EQ(animator->runs, 1);
        advance(0.5);
        EXPECT_EQ(nav->viewControllers(), test.stack);
        // For the finished row this reads false and the next line true; for the cancelled row the
        // two are the other way round.
        EXPECT_THAT(animator->cancelledSeen, ElementsAre(!test.finish));
        EXPECT_THAT(animator->ended, ElementsAre(test.finish));
        auto events = take();
        // Looks for didShow alone, because willShow(a) is sent in both rows when the pop starts.
        bool sawDidShow = std::find(events.begin(), events.end(), "nav.didShow(a,animated)") != events.end();
        EXPECT_EQ(sawDidShow, test.didShow);
        // Cleared so that the next row's change of stack does not run with this row's animator and
        // interaction.
        delegate->animator = nullptr;
        delegate->interaction = nullptr;
    }
}

TEST_F(NavigationControllerTest, NavigationBarShowsTheTopItemAndItsBackButtonPops) {
    a->setTitle("Home");
    b->setTitle("Detail");
    auto share = ui::BarButtonItem::createWithTitle("Share");
    b->navigationItem()->setRightBarButtonItem(share);
    nav->pushViewController(b, false);
    showNav();

    auto bar = nav->navigationBar();
    // The title comes from b's item and the back title from the item beneath it, a's, which is why
    // the back button is changed through a and hidden through b.
    EXPECT_EQ(bar->displayedTitle(), "Detail");
    EXPECT_EQ(bar->displayedBackTitle(), "Home");
    a->navigationItem()->setBackBarButtonItem(ui::BarButtonItem::createWithTitle("Films"));
    EXPECT_EQ(bar->displayedBackTitle(), "Films");
    b->navigationItem()->setHidesBackButton(true);
    EXPECT_EQ(bar->displayedBackTitle(), std::nullopt);
    b->navigationItem()->setHidesBackButton(false);

    std::vector<std::string> texts;
    std::shared_ptr<ui::View> backButton;
    // The texts are gathered in the order of the bar's subviews: back button, title, right item.
    // The back button is picked out by its identifier, since its text follows the screen beneath.
    for (const auto& sub : bar->subviews()) {
        if (auto text = sub->descriptionText()) texts.push_back(*text);
        if (sub->accessibilityIdentifier() == "Back") backButton = sub;
    }
    EXPECT_THAT(texts, ElementsAre("Films", "Detail", "Share"));
    ASSERT_NE(backButton, nullptr);
    // The touch belongs to the window, so the middle of the button is converted into the window's
    // coordinates. It begins and ends there, which makes it a tap.
    auto touch = ui::Touch::create(
        window,
        backButton->convertPointToView({backButton->bounds().midX(), backButton->bounds().midY()}, nullptr),
        0);
    backButton->touchesBegan({touch}, nullptr);
    backButton->touchesEnded({touch}, nullptr);
    // The back button pops with an animation, so the bar and the stack are checked after a full
    // transition.
    advance(ui::kNavigationTransitionDuration);
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
    EXPECT_EQ(bar->displayedTitle(), "Home");
    EXPECT_EQ(bar->displayedBackTitle(), std::nullopt);
}

// A fixed space moves the items after it by its width: a negative one towards the bar's edge (never
// past it), as the tablet's menu button uses; spaces show nothing themselves.
TEST_F(NavigationControllerTest, FixedSpacesMoveTheBarItemsAfterThem) {
    showNav();
    auto bar = nav->navigationBar();
    struct Case {
        double space;  // NAN: no space
        double x;
    };
    // The first item stands 8 points in when there is no space. A space of -4 brings it to 8 - 4 =
    // 4 and one of 20 to 28, while -16 would give -8 and is held at 0.
    const Case cases[] = {{NAN, 8}, {-16, 0}, {-4, 4}, {20, 28}};
    for (const auto& c : cases) {
        auto button = ui::View::create<ui::View>({0, 0, 44, 44});
        std::vector<std::shared_ptr<ui::BarButtonItem>> items;
        // NAN compares unequal to everything, itself included, so the missing space has to be
        // found with isnan.
        if (!std::isnan(c.space)) items.push_back(ui::BarButtonItem::createFixedSpace(c.space));
        items.push_back(ui::BarButtonItem::createWithCustomView(button));
        a->navigationItem()->setLeftBarButtonItems(items);
        bar->layoutIfNeeded();
        EXPECT_EQ(button->frame().minX(), c.x) << "space " << c.space;
        EXPECT_EQ(button->frame().width(), 44);
        // The count stays at two with or without a space, and also shows that the button of the
        // row before has left the bar.
        EXPECT_EQ(bar->subviews().size(), 2u) << "the button and the title";
    }
    auto right = ui::View::create<ui::View>({0, 0, 30, 44});
    a->navigationItem()->setRightBarButtonItems(
        {ui::BarButtonItem::createFixedSpace(-16), ui::BarButtonItem::createWithCustomView(right)});
    bar->layoutIfNeeded();
    // The same rule mirrored: 8 points in less 16 would lie outside, so the item stops at the
    // edge.
    EXPECT_EQ(right->frame().maxX(), bar->bounds().width()) << "at the right edge";
}

// The right items run from the bar's right edge inwards: the first is the rightmost (a cast button put
// first on a tablet lies right of the search box, one put second on a phone left of the search button).
TEST_F(NavigationControllerTest, TheFirstRightItemIsTheRightmost) {
    showNav();
    auto bar = nav->navigationBar();
    const double width = bar->bounds().width();
    auto first = ui::View::create<ui::View>({0, 0, 44, 44});
    auto second = ui::View::create<ui::View>({0, 0, 120, 44});
    auto third = ui::BarButtonItem::createWithTitle("Third");
    a->navigationItem()->setRightBarButtonItems({ui::BarButtonItem::createWithCustomView(first),
                                                 ui::BarButtonItem::createWithCustomView(second), third});
    bar->layoutIfNeeded();
    // On a bar 375 wide the first item ends at 367 and starts at 323, the second runs from 195 to
    // 315, and the third ends at 187.
    EXPECT_EQ(first->frame().maxX(), width - 8);
    EXPECT_EQ(second->frame().maxX(), first->frame().minX() - 8);
    std::shared_ptr<ui::View> thirdView;
    // The third item was made from a title, so the bar makes its view; the test holds no pointer
    // to it and finds it by its text.
    for (const auto& sub : bar->subviews())
        if (sub->descriptionText() == std::optional<std::string>("Third")) thirdView = sub;
    ASSERT_TRUE(thirdView);
    EXPECT_EQ(thirdView->frame().maxX(), second->frame().minX() - 8);
}

// A title view wider than the room between the bar's items is narrowed to that room (a screen-wide
// search field beside a Cancel button); one that fits stays centred on the bar.
TEST_F(NavigationControllerTest, ATitleViewKeepsClearOfTheBarItems) {
    showNav();
    auto bar = nav->navigationBar();
    const double width = bar->bounds().width();
    auto left = ui::View::create<ui::View>({0, 0, 44, 44});
    auto right = ui::View::create<ui::View>({0, 0, 70, 44});
    // NAN in both edges expects a centred title. NAN in minX alone expects one moved aside at its
    // full width, with only its right edge given.
    struct Case {
        double titleWidth;
        bool leftItem, rightItem;
        double minX, maxX;  // NAN: centred
    };
    // On a bar 375 wide the first three rows leave 8 to 289, 60 to 289 and 60 to 367. The last
    // title is 375 - 172 + 20 = 223 wide: centred it would run from 76 to 299, past 289, so it
    // moves left to 66, still clear of 60.
    const Case cases[] = {
        {width, false, true, 8, width - 8 - 70 - 8},
        {width, true, true, 8 + 44 + 8, width - 8 - 70 - 8},
        {width, true, false, 8 + 44 + 8, width - 8},
        {100, true, true, NAN, NAN},
        // Fits between the items, but not centred: moved clear of the wider side.
        {width - 2 * (8 + 70 + 8) + 20, true, true, NAN, width - 8 - 70 - 8},
    };
    for (const auto& c : cases) {
        auto title = ui::View::create<ui::View>({0, 0, c.titleWidth, 38});
        a->navigationItem()->setTitleView(title);
        // The views are shared by all rows, so a row without an item sets an empty list to take
        // away the one before. The empty vector spells out its type because both branches must
        // have the same one.
        a->navigationItem()->setLeftBarButtonItems(
            c.leftItem ? std::vector{ui::BarButtonItem::createWithCustomView(left)}
                       : std::vector<std::shared_ptr<ui::BarButtonItem>>{});
        a->navigationItem()->setRightBarButtonItems(
            c.rightItem ? std::vector{ui::BarButtonItem::createWithCustomView(right)}
                        : std::vector<std::shared_ptr<ui::BarButtonItem>>{});
        bar->layoutIfNeeded();
        const gfx::Rect frame = title->frame();
        // Compared only when the row uses the item; otherwise the view would still hold the frame
        // of an earlier row.
        if (c.leftItem) {
            EXPECT_GE(frame.minX(), left->frame().maxX()) << c.titleWidth;
        }
        if (c.rightItem) {
            EXPECT_LE(frame.maxX(), right->frame().minX()) << c.titleWidth;
        }
        if (!std::isnan(c.minX)) {
            EXPECT_EQ(frame.minX(), c.minX) << c.titleWidth;
        }
        if (!std::isnan(c.maxX)) {
            EXPECT_EQ(frame.maxX(), c.maxX) << c.titleWidth;
        }
        if (std::isnan(c.minX) && std::isnan(c.maxX)) {
            EXPECT_EQ(frame.midX(), width / 2) << c.titleWidth;
        }
        if (std::isnan(c.minX) && !std::isnan(c.maxX)) {
            EXPECT_EQ(frame.width(), c.titleWidth) << "not narrowed when it fits";
        }
    }
}

TEST_F(NavigationControllerTest, HidingTheBarAnimatesAndMovesTheTopLayoutGuide) {
    showNav();
    auto guide = a->topLayoutGuide();
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(guide->length(), 64);  // status bar and navigation bar
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->frame(), gfx::Rect(0, 20, 375, 44));

    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(bar->isHidden());  // still sliding away
    // The guide drops from 64 to 20 at once, while the bar is still sliding, so content is laid
    // out for where the bar will be.
    EXPECT_EQ(guide->length(), 20);
    advance(0.2);
    EXPECT_TRUE(bar->isHidden());

    nav->setNavigationBarHidden(false, false);
    // Without animation the bar and the guide are back before any time passes.
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(guide->length(), 64);
}

// A screen that hides the opaque bar as it appears (or shows it) slides in at the size it keeps: its
// frame does not change when the slide ends, where what is on it would jump. Pushed while its navigation
// controller is itself being presented, it appears only when the presentation ends, mid-slide.
TEST_F(NavigationControllerTest, AScreenThatHidesOrShowsTheBarAsItAppearsSlidesInAtItsLastSize) {
    // Changes the bar from within viewWillAppear, with the animation flag it was given, so the bar
    // starts to move just as the screen's own slide does.
    struct BarSetter : ui::ViewController {
        bool barHidden = false;
        void viewWillAppear(bool animated) override {
            ui::ViewController::viewWillAppear(animated);
            navigationController()->setNavigationBarHidden(barHidden, animated);
        }
    };
    struct Row {
        bool hides;
        bool duringPresentation;
    };
    auto root = ui::ViewController::create();
    showInWindow(root);
    // Each row gets its own navigation, whose bar starts in the opposite state, so that the screen
    // really changes it as it appears.
    for (Row row : {Row{true, false}, Row{false, false}, Row{true, true}, Row{false, true}}) {
        SCOPED_TRACE(std::string(row.hides ? "hides the bar" : "shows the bar") +
                     (row.duringPresentation ? ", pushed while presented" : ""));
        auto navigation = ui::NavigationController::create(ui::ViewController::create());
        navigation->navigationBar()->setTranslucent(false);
        navigation->setNavigationBarHidden(!row.hides, false);
        root->presentViewController(navigation, true);
        // Pushed after the presentation, or halfway through it: it ends while the screen slides in.
        advance(row.duringPresentation ? 0.2 : 1.0);
        auto screen = ui::ViewController::create<BarSetter>();
        screen->barHidden = row.hides;
        navigation->pushViewController(screen, true);
        int checked = 0;
        // Samples the frame every 0.05 seconds for 1.5 seconds, which covers the slide and some
        // time after it.
        for (int step = 0; step < 30; ++step) {
            advance(0.05);
            // Until viewWillAppear has run, the bar still has its starting state. A screen pushed
            // during the presentation stays like that for some steps, and those samples say
            // nothing about the slide.
            if (navigation->isNavigationBarHidden() != row.hides || !screen->view()->window()) continue;
            const gfx::Rect full = navigation->view()->bounds();
            // 64 is the status bar's 20 and the navigation bar's 44; under an opaque bar the
            // screen starts below both and loses that height.
            const gfx::Rect underTheBar{0, 64, full.width(), full.height() - 64};
            EXPECT_EQ(screen->view()->frame(), row.hides ? full : underTheBar) << "at step " << step;
            ++checked;
        }
        // Skipped samples check nothing, so this keeps the loop from passing without having looked
        // at the frame often enough.
        EXPECT_GT(checked, 10);
        EXPECT_EQ(navigation->topViewController(), screen);
        // The root can present the next row's navigation only once this one is gone; the second
        // that follows lets the dismissal settle.
        root->dismissViewControllerAnimated(false);
        advance(1.0);
    }
}

// A page a container holds measures its top guide from the container's: nothing under an opaque bar,
// what of the bars lies over it under a translucent one, the status bar at the window's top.
TEST_F(NavigationControllerTest, AContainersChildMeasuresItsTopGuideFromTheContainers) {
    auto page = ui::ViewController::create<ui::ViewController>();
    a->addChildViewController(page);
    a->view()->addSubview(page->view());
    page->view()->setFrame({0, 30, 375, 500});
    page->didMoveToParentViewController(a);
    auto guide = page->topLayoutGuide();
    struct Case {
        bool translucent;
        double expected;
    };
    // Under an opaque bar a's view begins below the bars, so nothing covers the page. Under a
    // translucent one it begins at the window's top, and of the 64 points of bars 34 reach into a
    // page placed 30 down.
    for (const Case& c : {Case{false, 0}, Case{true, 64 - 30}}) {
        nav->navigationBar()->setTranslucent(c.translucent);
        showNav();
        nav->view()->setNeedsLayout();
        nav->view()->layoutIfNeeded();
        EXPECT_EQ(guide->length(), c.expected) << "translucent " << c.translucent;
    }

    // A child that made its guide before it had a parent (a pager builds its constraints on load).
    auto early = ui::ViewController::create<ui::ViewController>();
    auto earlyGuide = early->topLayoutGuide();
    // Without a parent the guide answers with the status bar alone.
    EXPECT_EQ(earlyGuide->length(), 20);
    a->addChildViewController(early);
    a->view()->addSubview(early->view());
    early->view()->setFrame({0, 0, 375, 500});
    early->didMoveToParentViewController(a);
    nav->view()->layoutIfNeeded();
    // The guide made earlier follows its controller into the container. The bar is still
    // translucent from the last case and this child sits at the top, so the whole 64 counts.
    EXPECT_EQ(earlyGuide->length(), 64);

    auto holder = ui::ViewController::create<ui::ViewController>();
    auto top = ui::ViewController::create<ui::ViewController>();
    holder->addChildViewController(top);
    holder->view()->addSubview(top->view());
    top->didMoveToParentViewController(holder);
    auto topGuide = top->topLayoutGuide();
    showInWindow(holder);
    top->view()->setFrame(holder->view()->bounds());
    holder->view()->layoutIfNeeded();
    EXPECT_EQ(topGuide->length(), 20);  // the status bar
}

// The navigation passes these questions to its top controller, and the answers change as soon as
// the push is made, before a turn has run.
TEST_F(NavigationControllerTest, OrientationsComeFromTheTopController) {
    class PortraitOnly : public RecordingController {
      public:
        bool shouldAutorotate() const override { return false; }
        ui::InterfaceOrientationMask supportedInterfaceOrientations() const override {
            return ui::InterfaceOrientationMask::Portrait;
        }
    };
    auto portrait = recording<PortraitOnly>("portrait", journal);
    nav->pushViewController(portrait, false);
    EXPECT_FALSE(nav->shouldAutorotate());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::Portrait);
    EXPECT_EQ(nav->childViewControllerForStatusBarStyle(), portrait);
}

}  // namespace

namespace {

// Sets the recognizer's state by hand instead of sending touches. Beginning starts the interactive
// pop, which shortens the stack at once; ending with no movement brings b back.
TEST_F(NavigationControllerTest, BackSwipeRecognizerDrivesTheInteractivePop) {
    nav->pushViewController(b, false);
    showNav();
    auto recognizer = nav->interactivePopGestureRecognizer();
    ASSERT_NE(recognizer, nullptr);
    EXPECT_EQ(recognizer->className(), "ScreenEdgePanGestureRecognizer");
    EXPECT_EQ(recognizer->view(), nav->view());

    // Let go where it started: the pop is cancelled.
    recognizer->setState(ui::GestureRecognizerState::Began);
    EXPECT_TRUE(nav->isInteractivePopRunning());
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a}));
    recognizer->setState(ui::GestureRecognizerState::Ended);
    advance(ui::kNavigationTransitionDuration);
    EXPECT_EQ(nav->viewControllers(), (ui::ViewControllers{a, b}));
    auto events = take();
    // A completed pop would report didShow for a, so its absence tells a cancelled swipe from one
    // that finished and was undone.
    EXPECT_EQ(std::count(events.begin(), events.end(), "nav.didShow(a,animated)"), 0);
}

}  // namespace

namespace {

// Does without the navigation fixture, since its controllers have to record rotations as well.
class RotationNavigationTest : public ControllerTest {};

TEST_F(RotationNavigationTest, OnlyTheTopControllerHearsARotation) {
    class Rotating : public RecordingController {
      public:
        void willRotateToInterfaceOrientation(fnd::InterfaceOrientation o, double duration) override {
            // Notes the orientation as its number before passing the call on; the expected events
            // show 3 for LandscapeRight and 1 for Portrait.
            note("willRotate(" + std::to_string(static_cast<int>(o)) + ")");
            RecordingController::willRotateToInterfaceOrientation(o, duration);
        }
        void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation o) override {
            note("didRotate(" + std::to_string(static_cast<int>(o)) + ")");
            RecordingController::didRotateFromInterfaceOrientation(o);
        }
    };
    auto below = recording<Rotating>("below", journal);
    auto top = recording<Rotating>("top", journal);
    auto nav = ui::NavigationController::create(below);
    nav->pushViewController(top, false);
    showInWindow(nav);
    runUntilIdle();
    take();
    // The navigation is told of the rotation directly, without turning the device, so what the
    // journal holds is just what it forwards. Both controllers would record a call, so a missing
    // entry from below means it got none.
    nav->willRotateToInterfaceOrientation(fnd::InterfaceOrientation::LandscapeRight, 0.3);
    nav->didRotateFromInterfaceOrientation(fnd::InterfaceOrientation::Portrait);
    EXPECT_THAT(take(), ElementsAre("top.willRotate(3)", "top.didRotate(1)"));
}

}  // namespace
