/*
 * Gives controller tests one ordered record of what happened. Controllers, a navigation delegate
 * and an animator append short strings to a vector they share by pointer, so calls to different
 * objects can be compared in sequence. ControllerTest makes a new journal and window for each
 * test; the test hands the journal to recording() or to a constructor, drives the controllers, and
 * reads the lines with take(), which also empties the journal for the next step.
 */
#pragma once
// Fixtures of the view controller, navigation and presentation tests: controllers that write their
// life-cycle calls into a shared journal, and a stand-in window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Device.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Transitioning.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace ctltest {

using JournalPtr = std::shared_ptr<std::vector<std::string>>;

// The root of a window's hierarchy, until the kit's own windows take over in these tests.
class TestWindow : public ui::View {
  public:
    // Apart from its class name, this answer is all that sets the view apart from a plain one.
    bool isWindow() const override { return true; }
    std::string className() const override { return "TestWindow"; }
};

// Declared early because RecordingController calls it, while its body needs that class to be
// complete.
inline std::string nameOf(const ui::ViewControllerPtr& vc);

// Each override writes its name and the event, as in "a.viewDidLoad". The four appearance
// overrides only write their line and do not call the base class; the others do.
class RecordingController : public ui::ViewController {
  public:
    std::string name;
    // May be null, in which case note() writes nothing.
    JournalPtr journal;

    std::string className() const override { return "RecordingController"; }
    void note(const std::string& event) {
        if (journal) journal->push_back(name + "." + event);
    }
    void loadView() override {
        // Written before the base call, so lines that the base class causes come after it.
        // viewDidLoad does it the other way round.
        note("loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        note("viewDidLoad");
    }
    void viewWillAppear(bool animated) override { note(animated ? "willAppear(animated)" : "willAppear"); }
    void viewDidAppear(bool animated) override { note(animated ? "didAppear(animated)" : "didAppear"); }
    void viewWillDisappear(bool animated) override {
        note(animated ? "willDisappear(animated)" : "willDisappear");
    }
    void viewDidDisappear(bool animated) override {
        note(animated ? "didDisappear(animated)" : "didDisappear");
    }
    void willMoveToParentViewController(const ui::ViewControllerPtr& parent) override {
        // A null parent, as when a controller is removed, reads "willMove(nil)".
        note("willMove(" + nameOf(parent) + ")");
        ViewController::willMoveToParentViewController(parent);
    }
    void didMoveToParentViewController(const ui::ViewControllerPtr& parent) override {
        note("didMove(" + nameOf(parent) + ")");
        ViewController::didMoveToParentViewController(parent);
    }
};

// A container that forwards appearance by hand.
class ManualContainer : public RecordingController {
  public:
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
};

// Classes derived from RecordingController, such as ManualContainer, also give their own name
// here; other controllers give their class name.
inline std::string nameOf(const ui::ViewControllerPtr& vc) {
    if (!vc) return "nil";
    if (auto recording = std::dynamic_pointer_cast<RecordingController>(vc)) return recording->name;
    return vc->className();
}

// T must have the name and journal fields, as RecordingController and its subclasses do. Both are
// set after create(), so a call made during creation leaves no line.
template <class T = RecordingController>
std::shared_ptr<T> recording(const std::string& name, const JournalPtr& journal) {
    auto vc = ui::ViewController::create<T>();
    vc->name = name;
    vc->journal = journal;
    return vc;
}

// Records the navigation delegate's calls into the journal.
class RecordingNavigationDelegate : public ui::NavigationControllerDelegate {
  public:
    // The journal must not be null: unlike the controllers, the delegate writes to it without a
    // check.
    explicit RecordingNavigationDelegate(JournalPtr journal) : journal(std::move(journal)) {}
    JournalPtr journal;
    // This and the next field are the delegate's answers. Both start out null, and a test sets
    // them to supply a custom transition.
    ui::AnimatedTransitioningPtr animator;
    ui::InteractiveTransitioningPtr interaction;

    void willShowViewController(ui::NavigationController&, const ui::ViewControllerPtr& vc,
                                bool animated) override {
        journal->push_back("nav.willShow(" + nameOf(vc) + (animated ? ",animated)" : ")"));
    }
    void didShowViewController(ui::NavigationController&, const ui::ViewControllerPtr& vc,
                               bool animated) override {
        journal->push_back("nav.didShow(" + nameOf(vc) + (animated ? ",animated)" : ")"));
    }
    ui::AnimatedTransitioningPtr animationControllerForOperation(ui::NavigationController&,
                                                                 ui::NavigationControllerOperation operation,
                                                                 const ui::ViewControllerPtr& from,
                                                                 const ui::ViewControllerPtr& to) override {
        // The operation is written as the number of its enum value, so a value of 1 from a to b
        // reads "nav.animationController(1,a,b)".
        journal->push_back("nav.animationController(" + std::to_string(static_cast<int>(operation)) + "," +
                           nameOf(from) + "," + nameOf(to) + ")");
        return animator;
    }
    ui::InteractiveTransitioningPtr interactionControllerForAnimationController(
        ui::NavigationController&, const ui::AnimatedTransitioningPtr&) override {
        journal->push_back("nav.interactionController");
        return interaction;
    }
};

// A custom animator: fades the new view in over `duration`, and on a cancel puts things back.
class FadeAnimator : public ui::ViewControllerAnimatedTransitioning {
  public:
    explicit FadeAnimator(double duration, JournalPtr journal = nullptr)
        : duration(duration), journal(std::move(journal)) {}
    double duration;
    JournalPtr journal;
    int runs = 0;
    // The two lists have opposite senses: cancelledSeen gets true for a cancelled run, ended gets
    // true for a completed one.
    std::vector<bool> cancelledSeen;
    std::vector<bool> ended;

    double transitionDuration(const ui::TransitionContextPtr&) override { return duration; }
    void animateTransition(const ui::TransitionContextPtr& context) override {
        ++runs;
        if (journal) journal->push_back("animator.animate");
        auto to = context->viewForKey(ui::TransitionContextKey::To);
        auto container = context->containerView();
        if (to && container) {
            // The new view goes in at its final frame and fully transparent before the animation
            // starts, so only its alpha changes over time.
            container->addSubview(to);
            to->setFrame(context->finalFrameForViewController(
                context->viewControllerForKey(ui::TransitionContextKey::To)));
            to->setAlpha(0);
        }
        // The completion block holds the animator by a raw pointer, so the animator must live
        // until the block has run. The context and the view are captured by copies of their
        // pointers.
        ui::View::animate(
            duration,
            [to] {
                if (to) to->setAlpha(1);
            },
            [this, context, to](bool) {
                bool cancelled = context->transitionWasCancelled();
                cancelledSeen.push_back(cancelled);
                // The animation block has set alpha to 1 even for a cancelled run, so it is put
                // back before the transition is reported as finished.
                if (cancelled && to) to->setAlpha(0);
                context->completeTransition(!cancelled);
            });
    }
    void animationEnded(bool completed) override { ended.push_back(completed); }
};

class ControllerTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        // The device is shared by the whole process, so idiom and orientation are fixed here and
        // do not depend on the test that ran before.
        fnd::Device::current().resetForTesting();
        fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
        fnd::Device::current().setStatusBarOrientation(fnd::InterfaceOrientation::Portrait);
        // A new vector for each test: a controller that outlives its test still writes to the old
        // one.
        journal = std::make_shared<std::vector<std::string>>();
        window = ui::View::create<TestWindow>({0, 0, 375, 667});
    }
    void TearDown() override {
        // Nib and device state go first and the base fixture last, the reverse of SetUp.
        ui::Nib::resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }

    // What a window does for its root controller.
    void showInWindow(const ui::ViewControllerPtr& root) {
        // The view is added and sized between the begin and end calls, so it is in place when the
        // appearance ends. The second argument is false, so the lines carry no "(animated)".
        root->beginAppearanceTransition(true, false);
        window->addSubview(root->view());
        root->view()->setFrame(window->bounds());
        root->endAppearanceTransition();
    }

    std::vector<std::string> take() {
        // Copied and cleared in place because controllers and delegates hold the same vector;
        // putting a new one in the fixture would leave them writing to the old.
        auto out = *journal;
        journal->clear();
        return out;
    }

    JournalPtr journal;
    std::shared_ptr<TestWindow> window;
};

}  // namespace ctltest
