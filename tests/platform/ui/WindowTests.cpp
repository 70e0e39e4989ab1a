/*
 * Checks how windows share key status, how they are ordered, and how a window passes its
 * visibility on to its root controller, first responder and snapshots. The application object
 * holds the state common to the windows: which one is key and the ordered lists. Tests change a
 * window and then read that state back, or compare a journal filled by notifications and
 * controller callbacks. Most of the effects are checked straight after the call; the test that
 * presents a sheet runs the main loop first.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Responder.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using ui::Window;

class WindowTest : public UiFixture {};

TEST_F(WindowTest, OneKeyWindowAtATimeAndResigningLeavesNone) {
    auto journal = makeJournal();
    // Created before a window becomes key, so the first notification is caught too. Only the two
    // named notifications are listened for.
    NotificationRecorder recorder(journal,
                                  {ui::kWindowDidBecomeKeyNotification, ui::kWindowDidResignKeyNotification});
    auto main = Window::create();
    auto login = Window::create();
    EXPECT_TRUE(main->isHidden()) << "a new window is hidden";
    EXPECT_EQ(app().keyWindow(), nullptr);

    main->makeKeyAndVisible();
    EXPECT_TRUE(main->isKeyWindow());
    // Taking over key status resigns the old holder first: in the journal main's resign comes
    // before login's become.
    login->makeKeyAndVisible();
    EXPECT_TRUE(login->isKeyWindow());
    EXPECT_FALSE(main->isKeyWindow());
    EXPECT_EQ(app().keyWindow(), login);

    // Resigning hands key status to nobody, even with another visible window around.
    login->resignKeyWindow();
    EXPECT_EQ(app().keyWindow(), nullptr);
    EXPECT_FALSE(main->isKeyWindow());
    login->resignKeyWindow();  // not key: nothing happens

    main->makeKeyWindow();
    EXPECT_TRUE(main->isKeyWindow());
    main->setHidden(true);  // hiding the key window resigns it
    EXPECT_EQ(app().keyWindow(), nullptr);

    // The lines do not say which window they concern, so order alone identifies them. The second
    // resign on login has added none, which leaves six.
    EXPECT_EQ(*journal, (std::vector<std::string>{
                            "notification WindowDidBecomeKeyNotification",  // main
                            "notification WindowDidResignKeyNotification",  // main, for login
                            "notification WindowDidBecomeKeyNotification",  // login
                            "notification WindowDidResignKeyNotification",  // login resigns
                            "notification WindowDidBecomeKeyNotification",  // main again
                            "notification WindowDidResignKeyNotification",  // main hidden
                        }));
}

TEST_F(WindowTest, WindowsAreOrderedByLevelThenByTheOrderShown) {
    auto main = Window::create();
    auto error = Window::create();
    auto login = Window::create();
    auto other = Window::create();
    error->setWindowLevel(ui::kWindowLevelAlert + 1.0);
    // A fraction is enough to form a level of its own: login stays above main and other, whichever
    // was shown last.
    login->setWindowLevel(ui::kWindowLevelNormal + 0.1);
    error->setHidden(false);  // shown first, but its level puts it on top
    main->makeKeyAndVisible();
    login->makeKeyAndVisible();
    other->makeKeyAndVisible();
    // The list runs from back to front. Main and other share the normal level and keep the order
    // they were shown in, followed by login and then error.
    EXPECT_EQ(app().windows(), (std::vector<std::shared_ptr<Window>>{main, other, login, error}));

    // Showing a window again brings it to the front of its level.
    main->setHidden(true);
    main->setHidden(false);
    EXPECT_EQ(app().windows(), (std::vector<std::shared_ptr<Window>>{other, main, login, error}));
    EXPECT_EQ(app().visibleWindows().size(), 4u);

    // Levels change the order at once (login was shown before main came back); a released window
    // leaves the list.
    login->setWindowLevel(ui::kWindowLevelNormal);
    // This handle was the last one, as the application's list does not keep a window alive.
    other.reset();
    EXPECT_EQ(app().windows(), (std::vector<std::shared_ptr<Window>>{login, main, error}));
    error->setHidden(true);
    EXPECT_EQ(app().visibleWindows(), (std::vector<std::shared_ptr<Window>>{login, main}));
}

TEST_F(WindowTest, RootControllerAppearsAndDisappearsWithItsWindow) {
    auto journal = makeJournal();
    auto window = Window::create();
    auto first = journalController("first", journal);
    auto second = journalController("second", journal);

    // Loading the view and appearing are separate steps: the view is in the window and sized to
    // its bounds already, while the appearance callbacks wait until the window is shown.
    window->setRootViewController(first);  // hidden window: the view loads, nothing appears
    EXPECT_EQ(*journal, std::vector<std::string>{"first.viewDidLoad"});
    ASSERT_TRUE(first->isViewLoaded());
    EXPECT_EQ(first->view()->superview(), window);
    EXPECT_EQ(first->view()->frame(), window->bounds());

    journal->clear();
    window->makeKeyAndVisible();
    window->makeKeyAndVisible();  // already visible: no second appearance
    EXPECT_EQ(*journal, (std::vector<std::string>{"first.willAppear", "first.didAppear"}));

    journal->clear();
    // The old controller disappears completely before the new one loads its view, so the two are
    // never both on screen.
    window->setRootViewController(second);  // replaced while visible
    EXPECT_EQ(*journal,
              (std::vector<std::string>{"first.willDisappear", "first.didDisappear", "second.viewDidLoad",
                                        "second.willAppear", "second.didAppear"}));
    EXPECT_EQ(first->view()->superview(), nullptr);

    journal->clear();
    // Hiding and showing again gives second one disappear pair and one appear pair, with no new
    // viewDidLoad. Clearing the root then adds the last disappear pair, which makes six lines.
    window->setHidden(true);
    window->setHidden(false);
    window->setRootViewController(nullptr);
    EXPECT_EQ(*journal,
              (std::vector<std::string>{"second.willDisappear", "second.didDisappear", "second.willAppear",
                                        "second.didAppear", "second.willDisappear", "second.didDisappear"}));
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(WindowTest, ReplacingTheRootTakesAwayWhatItPresented) {
    auto journal = makeJournal();
    auto window = Window::create();
    auto root = journalController("root", journal);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto sheet = journalController("sheet", journal);
    root->presentViewController(sheet, false);
    // The sheet's view is in the window once the loop has gone idle, even without animation.
    runUntilIdle();
    ASSERT_EQ(sheet->view()->window(), window);

    // The sheet's view has to leave along with the root's own, or it would stay in the window with
    // nothing presenting it.
    window->setRootViewController(nullptr);
    EXPECT_EQ(sheet->view()->window(), nullptr);
    EXPECT_TRUE(window->subviews().empty());
}

// A view that becomes first responder the way controls do.
class ResponderView : public ui::View {
  public:
    bool canBecomeFirstResponder() const override { return true; }
    // Passes on the result of the claim, which is false for a view in no window, as with outside
    // below.
    bool becomeFirstResponder() override { return ui::claimFirstResponder(*this); }
    // Gives the status up and agrees whenever asked.
    bool resignFirstResponder() override {
        ui::releaseFirstResponder(*this);
        return true;
    }
};

TEST_F(WindowTest, FirstResponderIsOnePerWindowAndForgottenWhenTheViewLeaves) {
    auto window = Window::create();
    auto other = Window::create();
    auto field = ui::View::create<ResponderView>(gfx::Rect{0, 0, 10, 10});
    auto second = ui::View::create<ResponderView>(gfx::Rect{0, 0, 10, 10});
    auto outside = ui::View::create<ResponderView>(gfx::Rect{0, 0, 10, 10});
    window->addSubview(field);
    window->addSubview(second);
    other->addSubview(ui::View::create());

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(window->firstResponder(), field);
    EXPECT_EQ(other->firstResponder(), nullptr) << "only the view's own window records it";
    ASSERT_TRUE(second->becomeFirstResponder());
    EXPECT_EQ(window->firstResponder(), second) << "one first responder per window";
    EXPECT_FALSE(outside->becomeFirstResponder()) << "a view in no window";

    // Field does not get the status back when second leaves; the window records nobody until the
    // next claim.
    second->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    // Field lost the status to second earlier but is still in the window, so it can claim again.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST_F(WindowTest, SnapshotKeepsTheFrozenPictureAfterTheContentGoes) {
    auto window = Window::create();
    auto root = ui::ViewController::create();
    root->view()->addSubview(textView("Welcome", {10, 10, 100, 20}));
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    // Taken while the root's view is still in the window, so that there is a text to freeze.
    auto snapshot = window->snapshotViewAfterScreenUpdates(false);
    // The snapshot goes into the window itself, not under the root's view, so clearing the root
    // leaves it in place.
    window->addSubview(snapshot);
    window->setRootViewController(nullptr);

    ui::Driver driver;
    // The dump lists the frozen text beneath the snapshot as if it were a child view, although the
    // text view itself has gone with the root.
    EXPECT_EQ(driver.dump(),
              "Window level=0 key\n"
              "  views:\n"
              "    SnapshotView \"snapshot of Window\" noninteractive\n"
              "      TextView \"Welcome\"\n");
    // The same driver prints the picture but does not search it, so a test cannot mistake frozen
    // content for a live view.
    EXPECT_FALSE(driver.exists(ui::Query::text("Welcome"))) << "a picture holds no views to find";
}

}  // namespace
