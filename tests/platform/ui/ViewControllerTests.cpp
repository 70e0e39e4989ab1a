/*
 * Checks how view controllers load their views, move between parents, receive appearance, layout,
 * rotation and resize calls, and find titles, traits and their navigation controller. Recording
 * controllers write their callbacks into a shared journal. take() returns the entries so far and
 * empties it, so where a test calls it decides which steps an expectation covers; a bare take()
 * throws away setup entries. Animations and transitions move when a test calls advance(), so a
 * test can stop just short of their end. The usual containment order is addChildViewController,
 * addSubview, then didMoveToParentViewController.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "foundation/Log.h"
#include "ui/BarButtonItem.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/ScrollView.h"
#include "uitest/ControllerTestSupport.h"

using namespace ctltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ViewControllerTest : public ControllerTest {};

// A container whose view loads while it sets up its first child, as the playback container does.
class HostingContainer : public RecordingController {
  public:
    std::shared_ptr<RecordingController> child;
    // Stays false if the view loads before setUpChild() has stored the child and given it this
    // parent, so it records the order of those steps.
    bool childWasChildAtLoad = false;

    void viewDidLoad() override {
        // The base call writes the viewDidLoad journal entry; without it the expected sequence
        // would lack that line.
        RecordingController::viewDidLoad();
        childWasChildAtLoad = child && child->parentViewController().get() == this;
    }
    void setUpChild(std::shared_ptr<RecordingController> newChild) {
        child = std::move(newChild);
        // Sends willMove to the child and sets its parent. It must come before the first view() on
        // this container, or viewDidLoad would find a child without a parent.
        addChildViewController(child);
        // child->view() loads the child's view here, so the player's load entries come ahead of
        // both notes.
        child->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
        note("before first view access");
        view()->addSubview(child->view());  // the first use of this container's view
        note("after first view access");
        child->didMoveToParentViewController(shared_from_this());
    }
};

// isViewLoaded() and viewIfLoaded() look without loading, so the journal is still empty after
// them. view() runs loadView and viewDidLoad before it returns.
TEST_F(ViewControllerTest, ViewLoadsLazilyInsideTheFirstAccess) {
    auto vc = recording("a", journal);
    EXPECT_FALSE(vc->isViewLoaded());
    EXPECT_EQ(vc->viewIfLoaded(), nullptr);
    EXPECT_THAT(take(), IsEmpty());

    auto& view = vc->view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(vc->isViewLoaded());
    EXPECT_THAT(take(), ElementsAre("a.loadView", "a.viewDidLoad"));
    EXPECT_EQ(view->frame(), gfx::Rect(0, 0, 375, 667));  // the screen's bounds

    vc->view();
    EXPECT_THAT(take(), IsEmpty());  // once only

    // The playback container's pattern: its viewDidLoad runs inside the first access, with the
    // child already added.
    auto container = recording<HostingContainer>("container", journal);
    container->setUpChild(recording("player", journal));
    // The container's load entries lie between the two notes, which shows that loading happens
    // within that view() call and not at creation or when the child was added.
    EXPECT_THAT(take(), ElementsAre("player.willMove(container)", "player.loadView", "player.viewDidLoad",
                                    "container.before first view access", "container.loadView",
                                    "container.viewDidLoad", "container.after first view access",
                                    "player.didMove(container)"));
    EXPECT_TRUE(container->childWasChildAtLoad);
}

// The nib name is the one passed to create(), or className() when none is passed. The nib's
// closure receives the controller as its owner.
TEST_F(ViewControllerTest, LoadViewUsesTheNibNamedAfterTheClassOrTheGivenName) {
    int loads = 0;
    // Weak, so that remembering the owner does not prolong the controller's life.
    std::weak_ptr<fnd::Object> owner;
    ui::Nib::registerNib("RecordingController", [&](const std::shared_ptr<fnd::Object>& o) {
        ++loads;
        owner = o;
        auto root = ui::View::create({0, 0, 100, 50});
        root->setAccessibilityIdentifier("by-class");
        return root;
    });
    ui::Nib::registerNib("Other~iphone", [](const std::shared_ptr<fnd::Object>&) {
        auto root = ui::View::create();
        root->setAccessibilityIdentifier("other-phone");
        return root;
    });
    ui::Nib::registerNib("Other", [](const std::shared_ptr<fnd::Object>&) {
        auto root = ui::View::create();
        root->setAccessibilityIdentifier("other");
        return root;
    });

    auto byClass = recording("a", journal);
    EXPECT_EQ(byClass->view()->accessibilityIdentifier(), "by-class");
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(owner.lock(), byClass);

    // A given name takes precedence over the class name: the RecordingController nib is registered
    // as well, yet its view is not the one that comes back.
    auto byName = ui::ViewController::create<RecordingController>(std::string("Other"));
    EXPECT_EQ(byName->view()->accessibilityIdentifier(), "other-phone");  // the device variant wins

    // Opened before the controller is made, so it sees what creation and loading log. An
    // unregistered nib name still yields a view, and the name is left in the log.
    fnd::LogCapture log;
    auto missing = ui::ViewController::create<RecordingController>(std::string("Missing"));
    ASSERT_NE(missing->view(), nullptr);
    EXPECT_TRUE(log.contains("Missing"));
}

// A subclass that does not override className() is named after its own type, so it loads its own nib
// and never its base's.
class UnnamedScreen : public RecordingController {};
namespace inner {
// Sits in a namespace of its own to show the qualifier being dropped: inner::NestedScreen reports
// NestedScreen.
class NestedScreen : public ui::ViewController {};
}  // namespace inner

// The name matters beyond display because it selects the nib. Renaming a controller class changes
// the nib it looks for, unless className() is overridden.
TEST_F(ViewControllerTest, ClassNameComesFromTheType) {
    ui::Nib::registerNib("RecordingController", [](const std::shared_ptr<fnd::Object>&) {
        auto root = ui::View::create();
        root->setAccessibilityIdentifier("base");
        return root;
    });
    ui::Nib::registerNib("NestedScreen", [](const std::shared_ptr<fnd::Object>&) {
        auto root = ui::View::create();
        root->setAccessibilityIdentifier("nested");
        return root;
    });
    EXPECT_EQ(ui::ViewController::create<ui::ViewController>()->className(), "ViewController");
    EXPECT_EQ(ui::ViewController::create<ui::NavigationController>()->className(), "NavigationController");
    auto nested = ui::ViewController::create<inner::NestedScreen>();
    EXPECT_EQ(nested->className(), "NestedScreen");
    EXPECT_EQ(nested->view()->accessibilityIdentifier(), "nested");
    // RecordingController overrides className(); that override is its own and is kept by subclasses.
    EXPECT_EQ(ui::ViewController::create<UnnamedScreen>()->className(), "RecordingController");
}

TEST_F(ViewControllerTest, ViewsAndControllersRefuseOtherThreads) {
    auto controller = ui::ViewController::create<ui::ViewController>();
    auto view = ui::View::create({0, 0, 10, 10});
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // EXPECT_DEATH runs the statement in a child process and matches its error output, so the
    // abort does not end this test run. The join() makes the child wait until the thread has made
    // its call; if that call returned normally, the expectation would fail.
    EXPECT_DEATH(std::thread([&] {
                     view->setFrame({0, 0, 20, 20});
                 }).join(),
                 "wrong thread: ui::View::setFrame");
    // view() reads like a getter but can load the view, and it is held to the same thread rule as
    // a setter.
    EXPECT_DEATH(std::thread([&] { controller->view(); }).join(), "wrong thread: ui::ViewController::view");
}

TEST_F(ViewControllerTest, AppearanceFromTheWindowReachesChildrenInsideTheView) {
    auto parent = recording("parent", journal);
    auto inside = recording("inside", journal);
    auto detached = recording("detached", journal);
    parent->addChildViewController(inside);
    parent->view()->addSubview(inside->view());
    inside->didMoveToParentViewController(parent);
    parent->addChildViewController(detached);  // its view is never added
    detached->didMoveToParentViewController(parent);
    take();

    // showInWindow() takes the controller through a whole appearance, and parent forwards both
    // halves: willAppear reaches parent and inside before either gets didAppear. detached is a
    // child too, but its view is not inside parent's view, so it is passed over.
    showInWindow(parent);
    EXPECT_THAT(take(), ElementsAre("parent.willAppear", "inside.willAppear", "parent.didAppear",
                                    "inside.didAppear"));
    EXPECT_EQ(parent->appearanceState(), ui::ViewController::AppearanceState::Appeared);
    EXPECT_EQ(detached->appearanceState(), ui::ViewController::AppearanceState::Disappeared);

    parent->beginAppearanceTransition(true, false);  // already on screen: ignored
    // The begin above was ignored, so this end has no transition to close and must be silent too.
    parent->endAppearanceTransition();
    EXPECT_THAT(take(), IsEmpty());

    // The view leaves between begin and end, and the removal adds no second disappearance of its
    // own. The did calls repeat the animated flag given to begin, though end takes no argument.
    parent->beginAppearanceTransition(false, true);
    parent->view()->removeFromSuperview();
    parent->endAppearanceTransition();
    EXPECT_THAT(take(), ElementsAre("parent.willDisappear(animated)", "inside.willDisappear(animated)",
                                    "parent.didDisappear(animated)", "inside.didDisappear(animated)"));
}

TEST_F(ViewControllerTest, ContainmentOnScreenDeliversAppearanceAndAllowsRemovalWithoutDidMoveNil) {
    auto parent = recording("parent", journal);
    showInWindow(parent);
    take();

    auto child = recording("child", journal);
    parent->addChildViewController(child);
    // True from addChildViewController until didMoveToParentViewController closes the move.
    EXPECT_TRUE(child->isMovingToParentViewController());
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent);
    EXPECT_FALSE(child->isMovingToParentViewController());
    // With the parent already on screen, the child appears without a begin or end call from the
    // test. Its appearance entries follow didMove, although its view was added before that call.
    EXPECT_THAT(take(), ElementsAre("child.willMove(parent)", "child.loadView", "child.viewDidLoad",
                                    "child.didMove(parent)", "child.willAppear", "child.didAppear"));

    auto second = recording("second", journal);
    // second does not get its view added, so it does not appear, and its removal below brings no
    // disappearance calls.
    parent->addChildViewController(second);
    EXPECT_EQ(parent->childViewControllers(), (ui::ViewControllers{child, second}));
    take();

    // Removal as the playback container does it: willMove(nil), the view leaves, then
    // removeFromParent, which sends didMove(nil) itself.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    // The disappearance entries come before didMove(nil), so a child that is told it has no parent
    // has already been told that it left the screen.
    EXPECT_THAT(take(), ElementsAre("child.willMove(nil)", "child.willDisappear", "child.didDisappear",
                                    "child.didMove(nil)"));
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_EQ(parent->childViewControllers(), (ui::ViewControllers{second}));

    // Without the willMove(nil) it works the same.
    second->removeFromParentViewController();
    // removeFromParentViewController does not make up for a missing willMove(nil); a container
    // whose child relies on that call has to send it.
    EXPECT_THAT(take(), ElementsAre("second.didMove(nil)"));
}

// A child that a container does not forward appearance to (a panel added beside a navigation
// controller's screens, shown with its own appearance calls) outlives that container: added to another,
// it appears afresh, as it does each time it is shown.
TEST_F(ViewControllerTest, AChildWhoseParentWentAwayOnScreenAppearsAfreshUnderItsNextParent) {
    auto panel = recording("panel", journal);
    {
        // nav is held inside this block and panel outside it, so the panel survives its parent.
        auto nav = ui::NavigationController::create(recording("top", journal));
        showInWindow(nav);
        nav->addChildViewController(panel);
        nav->view()->addSubview(panel->view());
        // nav passes no appearance on to the panel, so the test sends it by hand and leaves the
        // panel Appeared.
        panel->beginAppearanceTransition(true, false);
        panel->endAppearanceTransition();
        panel->didMoveToParentViewController(nav);
        nav->view()->removeFromSuperview();  // replaced, as a drawer replaces its content
        // This reaches nav but not the panel, which still counts as Appeared when the block ends.
        nav->beginAppearanceTransition(false, false);
        nav->endAppearanceTransition();
    }
    take();
    auto next = recording("next", journal);
    showInWindow(next);
    take();
    // Adding the panel first makes up the missed disappearance: willDisappear and didDisappear
    // come before willMove(next). Had the old Appeared state been kept, the begin call below would
    // be ignored, as it is for a controller already on screen.
    next->addChildViewController(panel);
    next->view()->addSubview(panel->view());
    panel->beginAppearanceTransition(true, false);
    panel->endAppearanceTransition();
    EXPECT_THAT(take(), ElementsAre("panel.willDisappear", "panel.didDisappear", "panel.willMove(next)",
                                    "panel.willAppear", "panel.didAppear"));
    EXPECT_EQ(panel->appearanceState(), ui::ViewController::AppearanceState::Appeared);
}

TEST_F(ViewControllerTest, ManualForwardingSwapsChildrenAsTheSeriesScreenDoes) {
    auto screen = recording<ManualContainer>("screen", journal);
    auto oldContainer = recording("old", journal);
    auto newContainer = recording("new", journal);
    screen->addChildViewController(oldContainer);
    // The receiver is evaluated before the argument, so screen's view loads ahead of old's, as the
    // expected entries show.
    screen->view()->addSubview(oldContainer->view());
    oldContainer->didMoveToParentViewController(screen);
    showInWindow(screen);
    EXPECT_THAT(take(),
                ElementsAre("old.willMove(screen)", "screen.loadView", "screen.viewDidLoad", "old.loadView",
                            "old.viewDidLoad", "old.didMove(screen)", "screen.willAppear",
                            "screen.didAppear"));  // nothing forwarded by itself

    // Brings old to Appeared by hand, since ManualContainer forwards nothing; the swap below then
    // starts from a child that is on screen.
    oldContainer->beginAppearanceTransition(true, false);
    oldContainer->endAppearanceTransition();
    take();

    oldContainer->willMoveToParentViewController(nullptr);
    oldContainer->beginAppearanceTransition(false, false);
    // Beginning an appearance loads the view: new.loadView and new.viewDidLoad precede
    // new.willAppear, ahead of the view() call on the next line. The new controller is not yet a
    // child of screen; it joins in the completion.
    newContainer->beginAppearanceTransition(true, false);
    screen->view()->addSubview(newContainer->view());
    oldContainer->endAppearanceTransition();
    newContainer->endAppearanceTransition();
    bool done = false;
    // Both appearance transitions are closed before the fade starts, so the completion has only
    // containment left to do. willMove(nil) was sent to old earlier, and its removal here adds
    // didMove(nil).
    ui::View::animate(
        0.5, [&] { oldContainer->view()->setAlpha(0); },
        [&](bool) {
            oldContainer->view()->removeFromSuperview();
            oldContainer->removeFromParentViewController();
            screen->addChildViewController(newContainer);
            newContainer->didMoveToParentViewController(screen);
            done = true;
        });
    advance(0.5);
    ASSERT_TRUE(done);
    EXPECT_THAT(take(), ElementsAre("old.willMove(nil)", "old.willDisappear", "new.loadView",
                                    "new.viewDidLoad", "new.willAppear", "old.didDisappear", "new.didAppear",
                                    "old.didMove(nil)", "new.willMove(screen)", "new.didMove(screen)"));
    EXPECT_EQ(screen->childViewControllers(), (ui::ViewControllers{newContainer}));
}

TEST_F(ViewControllerTest, TransitionBetweenTwoChildrenRunsOnTheClock) {
    auto parent = recording("parent", journal);
    auto a = recording("a", journal);
    auto b = recording("b", journal);
    parent->addChildViewController(a);
    parent->view()->addSubview(a->view());
    a->didMoveToParentViewController(parent);
    // b becomes a child without its view being touched, so the transition has to load it.
    parent->addChildViewController(b);
    showInWindow(parent);
    take();

    // Empty means that the completion has not run, which is different from a completion that ran
    // with false.
    std::optional<bool> finished;
    // Loads b's view, adds it to parent's view and sends the will calls at once. The did calls and
    // the removal of a's view wait for the end of the 0.3 seconds.
    parent->transitionFromViewController(
        a, b, 0.3, 0, [&] { b->view()->setAlpha(1); }, [&](bool f) { finished = f; });
    EXPECT_THAT(take(), ElementsAre("b.loadView", "b.viewDidLoad", "a.willDisappear(animated)",
                                    "b.willAppear(animated)"));
    EXPECT_EQ(b->view()->superview(), parent->view());
    advance(0.29);
    EXPECT_FALSE(finished);
    // 0.29 + 0.02 = 0.31, just past the duration of 0.3.
    advance(0.02);
    EXPECT_EQ(finished, true);
    EXPECT_THAT(take(), ElementsAre("a.didDisappear(animated)", "b.didAppear(animated)"));
    EXPECT_EQ(a->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, TitleItemsAndTheNavigationControllerThroughTheParentChain) {
    auto screen = recording("screen", journal);
    // One call fills the titles of both bar items.
    screen->setTitle("Series");
    EXPECT_EQ(screen->navigationItem()->title(), "Series");
    EXPECT_EQ(screen->tabBarItem()->title(), "Series");

    auto inner = recording("inner", journal);
    screen->addChildViewController(inner);
    // screen has no navigation controller yet, so the walk up from inner ends with null.
    EXPECT_EQ(inner->navigationController(), nullptr);
    auto nav = ui::NavigationController::create(screen);
    EXPECT_EQ(screen->navigationController(), nav);
    EXPECT_EQ(inner->navigationController(), nav);  // found through the parent chain
    // The search covers ancestors and not the controller itself, so nav reports none.
    EXPECT_EQ(nav->navigationController(), nullptr);

    // The item is tied to the editing state: its action turns editing on, and its title follows
    // from Edit to Done.
    auto edit = screen->editButtonItem();
    EXPECT_EQ(edit->title(), "Edit");
    EXPECT_TRUE(edit->sendAction());
    EXPECT_TRUE(screen->isEditing());
    EXPECT_EQ(edit->title(), "Done");
}

// sendAction() returns true when the item has an action and is enabled. The result does not tell
// whether the target was still there to receive it.
TEST_F(ViewControllerTest, BarButtonItemsRunTheirActionOnlyWhenEnabledAndTheTargetLives) {
    struct Target {
        int taps = 0;
        void tapped() { ++taps; }
    };
    auto target = std::make_shared<Target>();
    auto item = ui::BarButtonItem::createWithTitle("Close");
    EXPECT_FALSE(item->sendAction());  // no action yet
    item->setTarget(std::weak_ptr<Target>(target), &Target::tapped);
    EXPECT_TRUE(item->sendAction());
    item->setEnabled(false);
    EXPECT_FALSE(item->sendAction());
    item->setEnabled(true);
    // Three calls so far but one tap: the call before setTarget and the one while disabled did not
    // reach the target.
    EXPECT_EQ(target->taps, 1);
    // Drops the only strong reference, as the item was given a weak_ptr.
    target.reset();
    EXPECT_TRUE(item->sendAction());  // the action runs and finds nobody: nothing happens

    auto space = ui::BarButtonItem::createFixedSpace(12);
    EXPECT_EQ(space->systemItem(), ui::BarButtonSystemItem::FixedSpace);
    EXPECT_EQ(space->width(), 12);
    EXPECT_TRUE(space->isSpace());
    EXPECT_EQ(ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::Cancel)->title(), "Cancel");
}

TEST_F(ViewControllerTest, TraitCollectionFollowsTheHierarchyAndTheIdiom) {
    auto series = recording("series", journal);
    // Not in any hierarchy yet, so there is nothing to derive a size class from.
    EXPECT_EQ(series->traitCollection().horizontalSizeClass, ui::UserInterfaceSizeClass::Unspecified);

    auto nav = ui::NavigationController::create(series);
    showInWindow(nav);
    EXPECT_EQ(series->traitCollection().horizontalSizeClass, ui::UserInterfaceSizeClass::Compact);
    EXPECT_EQ(series->traitCollection().verticalSizeClass, ui::UserInterfaceSizeClass::Regular);

    // The next read already gives Regular, with no new window or layout in between, so callers
    // should read the traits when needed and not keep an old copy.
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    EXPECT_EQ(series->traitCollection().horizontalSizeClass, ui::UserInterfaceSizeClass::Regular);

    ui::TraitCollection compact;
    // Only the horizontal class is set. The vertical one still reads Regular below, so an override
    // replaces just the traits it specifies.
    compact.horizontalSizeClass = ui::UserInterfaceSizeClass::Compact;
    nav->setOverrideTraitCollection(series, compact);
    EXPECT_EQ(series->traitCollection().horizontalSizeClass, ui::UserInterfaceSizeClass::Compact);
    EXPECT_EQ(series->traitCollection().verticalSizeClass, ui::UserInterfaceSizeClass::Regular);
    // nullopt takes the override away, and the value from the hierarchy shows through again.
    nav->setOverrideTraitCollection(series, std::nullopt);
    EXPECT_EQ(series->traitCollection().horizontalSizeClass, ui::UserInterfaceSizeClass::Regular);
}

// The controller hears of each layout pass of its view, whatever the view's class: before the view
// lays out, and after, when the view's subviews have their new frames and have not yet laid out their
// own (a bar's items placed from the bar's width see the width it has for this pass).
TEST_F(ViewControllerTest, LayoutCallsSurroundTheLayoutOfTheControllersViewWhateverItsClass) {
    // Three sources of the controller's view: the default loadView, a nib whose root has its own
    // class, and a loadView that sets a scroll view. The layout calls must be the same for all
    // three.
    enum class Shape { Made, NibRootOfItsOwnClass, LoadViewScrollView };
    class Bar : public ui::View {
      public:
        std::function<void(const std::string&)> note;
        void layoutSubviews() override {
            // The base layout runs first, so the note is written when the bar's own pass is done.
            ui::View::layoutSubviews();
            if (note) note("bar.layout(" + std::to_string(static_cast<int>(bounds().width())) + ")");
        }
    };
    class Root : public ui::View {};
    class LayingOut : public RecordingController {
      public:
        Shape shape = Shape::Made;
        std::shared_ptr<Bar> bar;
        void loadView() override {
            if (shape == Shape::LoadViewScrollView)
                setView(ui::View::create<ui::ScrollView>({0, 0, 375, 667}));
            else
                RecordingController::loadView();
        }
        void viewDidLoad() override {
            RecordingController::viewDidLoad();
            // 611 + 56 = 667, so the bar starts at the bottom edge. Only its width is flexible,
            // which makes that width show whether the new size has arrived.
            bar = ui::View::create<Bar>({0, 611, view()->bounds().width(), 56});
            bar->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
            // The controller owns the bar and the bar owns this closure, so a strong self would
            // form a cycle and neither would be released. The controller's note() adds its own
            // name, which turns the line into vc.bar.layout(667).
            bar->note = [weak = fnd::weakSelf(this)](const std::string& line) {
                if (auto self = weak.lock()) self->note(line);
            };
            view()->addSubview(bar);
        }
        void viewWillLayoutSubviews() override { note("willLayout"); }
        void viewDidLayoutSubviews() override {
            // bar is set by then, because viewDidLoad runs before the view can be laid out.
            note("didLayout(bar " + std::to_string(static_cast<int>(bar->bounds().width())) + ")");
        }
    };
    ui::Nib::registerNib("LayingOutRoot",
                         [](const std::shared_ptr<fnd::Object>&) -> std::shared_ptr<ui::View> {
                             return ui::View::create<Root>({0, 0, 375, 667});
                         });
    for (auto shape : {Shape::Made, Shape::NibRootOfItsOwnClass, Shape::LoadViewScrollView}) {
        SCOPED_TRACE(static_cast<int>(shape));
        auto vc = shape == Shape::NibRootOfItsOwnClass
                      ? ui::ViewController::create<LayingOut>(std::string("LayingOutRoot"))
                      : ui::ViewController::create<LayingOut>();
        vc->name = "vc";
        vc->journal = journal;
        // The shape can be set after creation because loadView does not run until the first view()
        // call below.
        vc->shape = shape;
        // Uses up the first layout pass, so the entries compared later belong to the turn alone.
        vc->view()->layoutIfNeeded();
        EXPECT_EQ(std::dynamic_pointer_cast<Root>(vc->view()) != nullptr,
                  shape == Shape::NibRootOfItsOwnClass);
        take();
        vc->view()->setFrame({0, 0, 667, 375});  // a turn
        vc->view()->layoutIfNeeded();
        // In didLayout the bar already measures 667, but its own layout entry comes afterwards.
        EXPECT_THAT(take(), ElementsAre("vc.willLayout", "vc.didLayout(bar 667)", "vc.bar.layout(667)"));
    }

    // The top layout guide is installed on the view.
    auto vc = recording("vc", journal);
    auto guide = vc->topLayoutGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->owningView(), vc->view());
    EXPECT_EQ(guide->length(), 20);  // the status bar
}

TEST_F(ViewControllerTest, SizeTransitionReachesChildrenAndRunsAlongsideOnTheClock) {
    class Sizing : public RecordingController {
      public:
        void viewWillTransitionToSize(
            gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& c) override {
            note("willTransitionToSize(" + std::to_string(static_cast<int>(size.width)) + ")");
            // Checks that the coordinator can also be looked up through the controller during this
            // call, and is the one passed in.
            hadCoordinator = transitionCoordinator() == c;
            // Registered before the base call below forwards to the children, so the parent's
            // closures run ahead of the child's. The raw this relies on both controllers outliving
            // the transition, which ends within the test.
            c->animateAlongsideTransition(
                [this](const auto&) { note("alongside"); },
                [this](const auto& context) { note(context.isCancelled() ? "cancelled" : "completed"); });
            RecordingController::viewWillTransitionToSize(size, c);
        }
        bool hadCoordinator = false;
    };
    auto parent = recording<Sizing>("parent", journal);
    auto child = recording<Sizing>("child", journal);
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());  // a child on screen
    take();

    // The changes closure runs first, then the alongside closures in the order of registration,
    // all before this call returns. The completions wait for the 0.4 seconds to pass.
    ui::transitionViewControllerToSize(parent, {667, 375}, 0.4, [&] { journal->push_back("changes"); });
    EXPECT_THAT(take(), ElementsAre("parent.willTransitionToSize(667)", "child.willTransitionToSize(667)",
                                    "changes", "parent.alongside", "child.alongside"));
    EXPECT_TRUE(parent->hadCoordinator);
    EXPECT_TRUE(child->hadCoordinator);  // through the parent
    advance(0.39);
    EXPECT_THAT(take(), IsEmpty());
    advance(0.01);
    EXPECT_THAT(take(), ElementsAre("parent.completed", "child.completed"));
    // The coordinator is gone once the transition is over, so it can be used only while one runs.
    EXPECT_EQ(parent->transitionCoordinator(), nullptr);
}

TEST_F(ViewControllerTest, RotationCallsAreForwardedToChildren) {
    class Rotating : public RecordingController {
      public:
        void willRotateToInterfaceOrientation(fnd::InterfaceOrientation o, double duration) override {
            note("willRotate(" + std::to_string(static_cast<int>(o)) + ")");
            // The base call is what carries the rotation to the children. It follows the note, so
            // the parent's entry comes first.
            RecordingController::willRotateToInterfaceOrientation(o, duration);
        }
        void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation o) override {
            note("didRotate(" + std::to_string(static_cast<int>(o)) + ")");
            RecordingController::didRotateFromInterfaceOrientation(o);
        }
    };
    auto parent = recording<Rotating>("parent", journal);
    auto child = recording<Rotating>("child", journal);
    parent->addChildViewController(child);
    take();
    parent->willRotateToInterfaceOrientation(fnd::InterfaceOrientation::LandscapeRight, 0.3);
    parent->didRotateFromInterfaceOrientation(fnd::InterfaceOrientation::Portrait);
    EXPECT_THAT(take(), ElementsAre("parent.willRotate(3)", "child.willRotate(3)", "parent.didRotate(1)",
                                    "child.didRotate(1)"));
    EXPECT_TRUE(
        ui::maskSupports(ui::InterfaceOrientationMask::All, fnd::InterfaceOrientation::PortraitUpsideDown));
    // 30 is 2 + 4 + 8 + 16: bits 1 to 4 are set and bit 0 is clear.
    EXPECT_EQ(static_cast<unsigned>(ui::InterfaceOrientationMask::All), 30u);
}

TEST_F(ViewControllerTest, DeallocHandlersRunAtRelease) {
    // Declared outside the block because the handler writes to it by reference while the
    // controller is being released.
    bool tornDown = false;
    {
        auto vc = recording("vc", journal);
        vc->addDeallocHandler([&] { tornDown = true; });
        EXPECT_FALSE(tornDown);
    }
    EXPECT_TRUE(tornDown);
}

}  // namespace
