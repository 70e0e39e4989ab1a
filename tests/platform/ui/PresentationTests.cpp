/*
 * Presents and dismisses controllers from a root on show in a window, then checks who presents
 * whom, where the views hang and in what order callbacks and completions come. Recording
 * controllers write their appearance callbacks to a shared journal; take() hands over what has
 * gathered since the previous take(), so the order of those calls decides what a test compares.
 * Unanimated changes settle with runUntilIdle(), animated ones when advance() has moved the clock
 * by the transition's duration. Custom presentations, animators and interactions reach the code
 * under test through a delegate set on the presented controller.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "ui/NavigationController.h"
#include "ui/PresentationController.h"
#include "uitest/ControllerTestSupport.h"

using namespace ctltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Gives each test a root controller already on show. The entries its own appearance wrote are
// taken and dropped in the set-up, so a test's first take() starts with what the test itself
// caused.
class PresentationTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        root = recording("root", journal);
        showInWindow(root);
        take();
    }
    std::shared_ptr<RecordingController> root;
};

// A pop-up in the manner of the design's: a centred box over a backdrop that fades alongside.
class BoxPresentation : public ui::PresentationController {
  public:
    using PresentationController::PresentationController;
    std::shared_ptr<ui::View> backdrop = ui::View::create();
    // Noted while the transition begins, since the presenter's coordinator is gone once the
    // transition has ended and could not be checked then.
    bool hadCoordinator = false;
    int containerLayouts = 0;
    std::vector<std::string> events;

    gfx::Rect frameOfPresentedViewInContainerView() const override { return {50, 100, 200, 300}; }
    bool shouldPresentInFullscreen() const override { return false; }
    void containerViewWillLayoutSubviews() override {
        // The box is placed on every layout pass of the container, not once at the start, so it
        // gets its frame back whenever the container is laid out again. The count lets a test see
        // that the pass came through here.
        ++containerLayouts;
        if (auto view = presentedView()) view->setFrame(frameOfPresentedViewInContainerView());
    }
    void presentationTransitionWillBegin() override {
        events.push_back("presentationWillBegin");
        containerView()->addSubview(backdrop);
        // The backdrop has to start clear, or the change to 1 alongside the transition would have
        // nothing to fade from. Without a coordinator no block is registered and it stays at 0.
        backdrop->setAlpha(0);
        auto coordinator = presentingViewController()->transitionCoordinator();
        hadCoordinator = coordinator != nullptr;
        if (coordinator) {
            coordinator->animateAlongsideTransition([this](const auto&) { backdrop->setAlpha(1); }, nullptr);
        }
    }
    void presentationTransitionDidEnd(bool completed) override {
        // A cancelled end gets a name of its own, so a transition that was turned back cannot pass
        // for a finished one in the list of events.
        events.push_back(completed ? "presentationDidEnd" : "presentationDidEnd(cancelled)");
    }
    void dismissalTransitionWillBegin() override {
        events.push_back("dismissalWillBegin");
        // The backdrop is only faded here, not removed: it is a subview of the container and
        // leaves the window together with it when the dismissal ends.
        if (auto coordinator = presentingViewController()->transitionCoordinator()) {
            coordinator->animateAlongsideTransition([this](const auto&) { backdrop->setAlpha(0); }, nullptr);
        }
    }
    void dismissalTransitionDidEnd(bool completed) override {
        events.push_back(completed ? "dismissalDidEnd" : "dismissalDidEnd(cancelled)");
    }
};

// Hands out one prepared presentation controller, and animators when given.
class PresentationDelegate : public ui::ViewControllerTransitioningDelegate {
  public:
    // The same object is returned for every request, whichever controllers are asked about, so it
    // must have been built for the pair being presented. Left null, as in the test of the custom
    // animators, the presentation still goes ahead.
    std::shared_ptr<ui::PresentationController> presentation;
    // Null animators leave the transition to the stock animation: the box test sets none and waits
    // for ui::kModalTransitionDuration instead of a duration of its own.
    ui::AnimatedTransitioningPtr presentAnimator;
    ui::AnimatedTransitioningPtr dismissAnimator;
    // Read anew when a dismissal asks for it, so a test can put in another interaction between two
    // dismissals and keep the same animators.
    ui::InteractiveTransitioningPtr dismissInteraction;

    std::shared_ptr<ui::PresentationController> presentationControllerForPresentedViewController(
        const ui::ViewControllerPtr&, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) override {
        return presentation;
    }
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr&, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) override {
        return presentAnimator;
    }
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr&) override {
        return dismissAnimator;
    }
    ui::InteractiveTransitioningPtr interactionControllerForDismissal(
        const ui::AnimatedTransitioningPtr&) override {
        return dismissInteraction;
    }
};

TEST_F(PresentationTest, FullScreenWithoutAnimationIsImmediateAndCompletesOnTheNextTurn) {
    auto modal = recording("modal", journal);
    int completions = 0;
    // The links between the two controllers, the view's place in the window and the "will"
    // callbacks are settled before this call returns. The "did" callbacks and the completion wait
    // for the next turn of the loop, so a caller must not expect its completion to have run by the
    // next statement.
    root->presentViewController(modal, false, [&] { ++completions; });
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_EQ(modal->view()->window(), window);  // in place at once
    EXPECT_THAT(take(),
                ElementsAre("modal.loadView", "modal.viewDidLoad", "root.willDisappear", "modal.willAppear"));
    EXPECT_EQ(completions, 0);

    runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(modal->isBeingPresented());
    EXPECT_THAT(take(), ElementsAre("modal.didAppear", "root.didDisappear"));
    EXPECT_EQ(root->view()->superview(), nullptr);  // a full-screen presentation takes the presenter's place

    root->dismissViewControllerAnimated(false, [&] { ++completions; });
    EXPECT_TRUE(modal->isBeingDismissed());
    // The presenter's view is back before the dismissal has ended, so there is something under the
    // modal as it leaves; the "did" callbacks follow on the next turn, as they did on the way in.
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_THAT(take(), ElementsAre("modal.willDisappear", "root.willAppear"));
    runUntilIdle();
    EXPECT_EQ(completions, 2);
    EXPECT_THAT(take(), ElementsAre("modal.didDisappear", "root.didAppear"));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    // The window holds root's view and nothing else, which also shows that no container view of
    // the presentation was left behind.
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{root->view()}));
}

TEST_F(PresentationTest, AnimatedPresentationRunsOnTheClock) {
    auto modal = recording("modal", journal);
    bool done = false;
    root->presentViewController(modal, true, [&] { done = true; });
    // Presenter and presented can both reach the coordinator while the transition runs; at the end
    // it is cleared, so it must be fetched anew for each transition.
    EXPECT_NE(root->transitionCoordinator(), nullptr);
    EXPECT_NE(modal->transitionCoordinator(), nullptr);
    // Stopping 0.01 short shows that the completion follows the clock and does not come early; the
    // next 0.01 makes up the full duration.
    advance(ui::kModalTransitionDuration - 0.01);
    EXPECT_FALSE(done);
    advance(0.01);
    EXPECT_TRUE(done);
    EXPECT_EQ(root->transitionCoordinator(), nullptr);
    EXPECT_EQ(modal->view()->frame(), gfx::Rect(0, 0, 375, 667));
}

TEST_F(PresentationTest, ASecondPresentationFromABusyPresenterIsRefusedAndLogged) {
    auto first = recording("first", journal);
    auto second = recording("second", journal);
    root->presentViewController(first, false);
    runUntilIdle();

    fnd::LogCapture log;
    bool called = false;
    root->presentViewController(second, false, [&] { called = true; });
    runUntilIdle();
    EXPECT_TRUE(log.contains("already presenting"));
    // A refused presentation drops its completion instead of calling it, so a caller that waits
    // for the completion would wait for good.
    EXPECT_FALSE(called);
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);

    // The presented controller may present in turn.
    first->presentViewController(second, false);
    runUntilIdle();
    EXPECT_EQ(first->presentedViewController(), second);
    EXPECT_EQ(second->presentingViewController(), first);
}

TEST_F(PresentationTest, DismissWhenNothingIsPresentedIsHarmless) {
    int completions = 0;
    root->dismissViewControllerAnimated(true, [&] { ++completions; });
    // Even with nothing to dismiss, the completion is put off to the next turn and not called from
    // inside the request. No clock time is needed although animation was asked for, as there is no
    // transition to run.
    EXPECT_EQ(completions, 0);
    runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_EQ(root->view()->superview(), window);
}

TEST_F(PresentationTest, DismissingFromInsideAPresentedHierarchyDismissesThatHierarchy) {
    auto screen = recording("screen", journal);
    auto nav = ui::NavigationController::create(screen);
    auto child = recording("child", journal);
    screen->addChildViewController(child);
    root->presentViewController(nav, false);
    runUntilIdle();
    EXPECT_EQ(screen->presentingViewController(), root);  // through the parent chain
    EXPECT_EQ(child->presentingViewController(), root);
    take();

    // The child presents nothing itself, so the request climbs through screen and nav to root,
    // which presents nav, and the whole of nav goes. The navigation controller is not a recording
    // one and the child's view was never added to screen's, so the journal speaks of screen and
    // root alone.
    child->dismissViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_THAT(take(), ElementsAre("screen.willDisappear", "root.willAppear", "screen.didDisappear",
                                    "root.didAppear"));
}

TEST_F(PresentationTest, DismissingAPresenterTakesEverythingAboveIt) {
    auto first = recording("first", journal);
    auto second = recording("second", journal);
    root->presentViewController(first, false);
    runUntilIdle();
    first->presentViewController(second, false);
    runUntilIdle();
    take();

    // A child of the presenter dismisses what its parent chain presents.
    auto inner = recording("inner", journal);
    root->addChildViewController(inner);
    EXPECT_EQ(inner->presentedViewController(), first);
    take();
    // The request starts at a child of root that has presented nothing, and resolves to what root
    // presents: first, and with it second, which stands on first. One transition's duration covers
    // both levels, because second leaves without animation and only root's return is animated.
    inner->dismissViewControllerAnimated(true);
    advance(ui::kModalTransitionDuration);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_EQ(first->presentingViewController(), nullptr);
    // The top goes at once; the one below it was already off screen under it.
    EXPECT_THAT(take(), ElementsAre("second.willDisappear", "second.didDisappear",
                                    "root.willAppear(animated)", "root.didAppear(animated)"));
    // Second was shown full screen over first, so first had its disappearance callbacks then.
    // Being dismissed must not send them again, which is why the list above has no entry for it.
    EXPECT_EQ(first->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{root->view()}));
}

TEST_F(PresentationTest, OverFullScreenLeavesThePresenterOnScreen) {
    auto overlay = recording("overlay", journal);
    overlay->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    root->presentViewController(overlay, false);
    runUntilIdle();
    // Root has no entries here, whereas the default full-screen style sends it willDisappear and
    // didDisappear: it stays visible beneath the overlay, so its appearance does not change.
    EXPECT_THAT(take(), ElementsAre("overlay.loadView", "overlay.viewDidLoad", "overlay.willAppear",
                                    "overlay.didAppear"));
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_EQ(root->appearanceState(), ui::ViewController::AppearanceState::Appeared);
}

TEST_F(PresentationTest, CustomPresentationUsesTheDelegatesPresentationControllerAndCoordinator) {
    auto modal = recording("modal", journal);
    auto delegate = std::make_shared<PresentationDelegate>();
    // The presented controller comes first and the presenter second. Both must be the pair used in
    // the call below, as the delegate hands this object out without looking at the controllers it
    // is asked about.
    auto box = std::make_shared<BoxPresentation>(modal, root);
    delegate->presentation = box;
    modal->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    modal->setTransitioningDelegate(delegate);

    root->presentViewController(modal, true);
    EXPECT_EQ(modal->presentationController(), box);
    EXPECT_TRUE(box->hadCoordinator);
    ASSERT_NE(box->containerView(), nullptr);
    EXPECT_EQ(box->containerView()->superview(), window);
    EXPECT_EQ(box->backdrop->alpha(), 1);  // the model value at once, animated alongside
    advance(ui::kModalTransitionDuration);
    EXPECT_THAT(box->events, ElementsAre("presentationWillBegin", "presentationDidEnd"));
    EXPECT_EQ(modal->view()->superview(), box->containerView());
    // A layout pass is forced so that the frame checked next has come through
    // containerViewWillLayoutSubviews().
    box->containerView()->setNeedsLayout();
    box->containerView()->layoutIfNeeded();
    EXPECT_GT(box->containerLayouts, 0);
    EXPECT_EQ(modal->view()->frame(), gfx::Rect(50, 100, 200, 300));
    EXPECT_EQ(root->view()->superview(), window);  // custom: the presenter stays
    EXPECT_THAT(take(), ElementsAre("modal.loadView", "modal.viewDidLoad", "modal.willAppear(animated)",
                                    "modal.didAppear(animated)"));

    root->dismissViewControllerAnimated(true);
    advance(ui::kModalTransitionDuration);
    EXPECT_THAT(box->events, ElementsAre("presentationWillBegin", "presentationDidEnd", "dismissalWillBegin",
                                         "dismissalDidEnd"));
    EXPECT_EQ(box->backdrop->alpha(), 0);
    // The test still holds the box, so these checks are about links being cut, not objects dying:
    // the box lets go of its container and the modal of its presentation controller. A later
    // presentation of the modal therefore starts afresh.
    EXPECT_EQ(box->containerView(), nullptr);
    EXPECT_EQ(modal->presentationController(), nullptr);
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{root->view()}));
}

TEST_F(PresentationTest, CustomAnimatorsCompleteOnceAndAnInteractiveDismissalCanBeCancelled) {
    auto modal = recording("modal", journal);
    auto delegate = std::make_shared<PresentationDelegate>();
    // One animator serves both directions, so its cancelledSeen gathers the outcomes in order: the
    // presentation gives false, the dismissal turned back half-way gives true.
    auto animator = std::make_shared<FadeAnimator>(0.33);
    delegate->presentAnimator = animator;
    delegate->dismissAnimator = animator;
    modal->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    modal->setTransitioningDelegate(delegate);
    root->presentViewController(modal, true);
    advance(0.33);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->view()->alpha(), 1);

    auto interaction = ui::PercentDrivenInteractiveTransition::create();
    delegate->dismissInteraction = interaction;
    bool dismissed = false;
    root->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    ASSERT_TRUE(modal->transitionCoordinator());
    EXPECT_TRUE(modal->transitionCoordinator()->isInteractive());
    interaction->updateInteractiveTransition(0.5);
    // Cancelling does not end the transition on the spot. The clock has to run for the animator's
    // 0.33 before the modal counts as appeared again, and the completion of the dismissal is not
    // called, because nothing was dismissed.
    interaction->cancelInteractiveTransition();
    advance(0.33);
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->appearanceState(), ui::ViewController::AppearanceState::Appeared);
    EXPECT_THAT(animator->cancelledSeen, ElementsAre(false, true));

    // The second attempt gets a new interaction, the first having been cancelled. That it goes
    // through shows the cancelled dismissal left nothing behind to block the next.
    auto finishing = ui::PercentDrivenInteractiveTransition::create();
    delegate->dismissInteraction = finishing;
    root->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    finishing->finishInteractiveTransition();
    advance(0.33);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);

    // A context completes once; a second call is ignored and logged.
    fnd::LogCapture log;
    int completions = 0;
    // This context is built by hand and belongs to no running transition, so what is counted comes
    // from the two calls below: the first, with true, reaches the completion and the second, with
    // false, does not.
    auto context = ui::TransitionContext::create(ui::View::create(), root, modal);
    context->setCompletion([&](bool) { ++completions; });
    context->completeTransition(true);
    context->completeTransition(false);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(log.contains("completeTransition"));
}

TEST_F(PresentationTest, ADismissalAskedForDuringThePresentationWaitsForIt) {
    auto modal = recording("modal", journal);
    std::vector<std::string> order;
    root->presentViewController(modal, true, [&] { order.push_back("presented"); });
    // Asked for in the same turn as the presentation, so the modal is still on its way in. The
    // request is kept, neither dropped nor allowed to cut the presentation short.
    root->dismissViewControllerAnimated(true, [&] { order.push_back("dismissed"); });
    EXPECT_EQ(root->presentedViewController(), modal);
    advance(ui::kModalTransitionDuration);
    EXPECT_THAT(order, ElementsAre("presented"));
    // After one duration the presentation has completed and the kept dismissal has already begun
    // by itself. It takes a full duration of its own, so the whole takes two.
    EXPECT_TRUE(modal->isBeingDismissed());
    advance(ui::kModalTransitionDuration);
    EXPECT_THAT(order, ElementsAre("presented", "dismissed"));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A controller on its way out presents nothing, nor does a child of it: what it presented would stay
// on the screen without a presenter, beyond the reach of any dismissal.
TEST_F(PresentationTest, NothingIsPresentedFromAControllerBeingDismissed) {
    for (bool fromChild : {false, true}) {
        SCOPED_TRACE(fromChild ? "from a child" : "from the controller");
        auto sheet = recording("sheet", journal);
        auto child = recording("child", journal);
        sheet->addChildViewController(child);
        auto alert = recording("alert", journal);
        root->presentViewController(sheet, true);
        advance(ui::kModalTransitionDuration);
        sheet->dismissViewControllerAnimated(true);
        ASSERT_TRUE(sheet->isBeingDismissed());

        fnd::LogCapture log;
        bool called = false;
        (fromChild ? child : sheet)->presentViewController(alert, true, [&] { called = true; });
        EXPECT_TRUE(log.contains("is being dismissed; refused"));
        // The first wait lets the sheet finish leaving. The second would be long enough for the
        // alert to come up had its presentation been put off instead of refused, as a dismissal
        // asked for too early is.
        advance(ui::kModalTransitionDuration);
        advance(ui::kModalTransitionDuration);
        EXPECT_FALSE(called);
        EXPECT_EQ(alert->presentingViewController(), nullptr);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{root->view()}));

        // Once it has gone, the screen below presents as before.
        root->presentViewController(alert, false);
        runUntilIdle();
        EXPECT_EQ(root->presentedViewController(), alert);
        root->dismissViewControllerAnimated(false);
        runUntilIdle();
    }
}

// A dismissal asked for again while it runs (a second and third tap on the button that closes the
// screen) ends with it: the next controller presented stays, and every completion comes once.
TEST_F(PresentationTest, ADismissalAskedForAgainWhileItRunsLeavesTheNextPresentedAlone) {
    auto first = recording("first", journal);
    auto second = recording("second", journal);
    root->presentViewController(first, true);
    advance(ui::kModalTransitionDuration);
    int completions = 0;
    // The first request starts the dismissal and the other two arrive while it runs. They join it
    // and are not queued behind it, yet each keeps its completion, hence 3 after a single
    // duration.
    for (int tap = 0; tap < 3; ++tap) first->dismissViewControllerAnimated(true, [&] { ++completions; });
    advance(ui::kModalTransitionDuration);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(completions, 3);

    bool presented = false;
    root->presentViewController(second, true, [&] { presented = true; });
    advance(ui::kModalTransitionDuration);
    // A leftover dismissal would wait for this presentation to end and then start, as one asked
    // for too early does. Only a second wait would bring it to light; after the first, second
    // would still be the presented one.
    advance(ui::kModalTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), second);
    EXPECT_FALSE(second->isBeingDismissed());
    EXPECT_EQ(completions, 3);
}

TEST_F(PresentationTest, FormSheetIsACentredBoxOnAPadAndFullScreenOnAPhone) {
    for (auto idiom : {fnd::UserInterfaceIdiom::Phone, fnd::UserInterfaceIdiom::Pad}) {
        fnd::Device::current().setUserInterfaceIdiom(idiom);
        fnd::Device::current().setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeRight);
        window->setFrame({0, 0, 1024, 768});
        root->view()->setFrame(window->bounds());
        auto sheet = recording("sheet", journal);
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        root->presentViewController(sheet, false);
        runUntilIdle();
        bool pad = idiom == fnd::UserInterfaceIdiom::Pad;
        // The sheet is 540 by 620, centred in 1024 by 768: (1024 - 540) / 2 = 242 and (768 - 620)
        // / 2 = 74. On a phone the same style fills the window.
        EXPECT_EQ(sheet->view()->frame(), pad ? gfx::Rect(242, 74, 540, 620) : gfx::Rect(0, 0, 1024, 768));
        EXPECT_EQ(root->view()->superview() == window, pad);
        // The size class does not follow the width alone: the sheet 540 wide on the pad is
        // regular, while the one filling 1024 on the phone is compact.
        EXPECT_EQ(sheet->traitCollection().horizontalSizeClass,
                  pad ? ui::UserInterfaceSizeClass::Regular : ui::UserInterfaceSizeClass::Compact);
        root->dismissViewControllerAnimated(false);
        runUntilIdle();
    }
}

// A navigation controller in a pop-up lies away from the status bar: its bar starts at the pop-up's top
// edge and its screen right under the bar. Shown full screen, both sit below the status bar.
TEST_F(PresentationTest, APopUpsNavigationBarStartsAtItsTopEdge) {
    for (bool popUp : {false, true}) {
        SCOPED_TRACE(popUp ? "pop-up" : "full screen");
        auto screen = recording("screen", journal);
        auto navigation = ui::NavigationController::create(screen);
        navigation->navigationBar()->setTranslucent(false);
        auto delegate = std::make_shared<PresentationDelegate>();
        if (popUp) {
            // Each round needs a box built for its own navigation controller. In the full-screen
            // round the delegate is never set on the controller and plays no part.
            delegate->presentation = std::make_shared<BoxPresentation>(navigation, root);
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
            navigation->setTransitioningDelegate(delegate);
        }
        root->presentViewController(navigation, false);
        runUntilIdle();
        navigation->view()->layoutIfNeeded();
        // Frames are relative to the parent view, so the box's own offset of 100 in its container
        // does not show in the bar's position: 0 is the pop-up's top edge, wherever the pop-up
        // lies.
        const double top = popUp ? 0 : fnd::Device::current().statusBarHeight();
        EXPECT_EQ(navigation->navigationBar()->frame().minY(), top);
        EXPECT_EQ(screen->view()->frame().minY(), top + ui::NavigationBar::kHeight);
        root->dismissViewControllerAnimated(false);
        runUntilIdle();
        take();
    }
}

}  // namespace

namespace {

TEST_F(PresentationTest, StatusBarPreferencesComeFromWhatCoversTheScreen) {
    // Overrides only the style, so that LightContent read through root can be told to come from
    // this controller.
    class Light : public RecordingController {
      public:
        ui::StatusBarStyle preferredStatusBarStyle() const override {
            return ui::StatusBarStyle::LightContent;
        }
    };
    auto player = recording<Light>("player", journal);
    auto nav = ui::NavigationController::create(player);
    EXPECT_EQ(nav->controllerForStatusBarStyle(), player);  // the top of the stack

    EXPECT_EQ(root->controllerForStatusBarStyle(), root);
    root->presentViewController(nav, false);
    runUntilIdle();
    // Root is asked, but the answer goes on to what covers it: first the presented navigation
    // controller, then the top of that one's stack.
    EXPECT_EQ(root->controllerForStatusBarStyle(), player);
    EXPECT_EQ(root->controllerForStatusBarStyle()->preferredStatusBarStyle(),
              ui::StatusBarStyle::LightContent);
    root->dismissViewControllerAnimated(false);
    runUntilIdle();

    auto sheet = recording("sheet", journal);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    root->presentViewController(sheet, false);
    runUntilIdle();
    EXPECT_EQ(root->controllerForStatusBarHidden(), root);  // a custom presentation leaves it alone
    // The flag is set with the sheet already on show and counts from the next query, so the answer
    // is worked out when asked for and not fixed at presentation.
    sheet->setModalPresentationCapturesStatusBarAppearance(true);
    EXPECT_EQ(root->controllerForStatusBarHidden(), sheet);
}

}  // namespace
