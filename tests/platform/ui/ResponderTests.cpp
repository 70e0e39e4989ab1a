#include <gtest/gtest.h>

#include "ui/Driver.h"
#include "ui/Responder.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;

// A controller that journals the touches it receives and passes them on (or keeps them).
class TouchController : public ui::ViewController {
  public:
    std::string name;
    JournalPtr journal;
    bool passesOn = true;
    bool responds = false;
    std::string className() const override { return "TouchController"; }
    void touchesBegan(const ui::TouchList& touches, const ui::Event* event) override {
        journal->push_back(name + ".began");
        if (passesOn) ViewController::touchesBegan(touches, event);
    }
    void touchesEnded(const ui::TouchList& touches, const ui::Event* event) override {
        journal->push_back(name + ".ended");
        if (passesOn) ViewController::touchesEnded(touches, event);
    }
    bool canBecomeFirstResponder() const override { return responds; }
};

// A view that journals the touches that begin on it and passes them on, as an unhandled touch goes.
class PassingView : public ui::View {
  public:
    std::string name;
    JournalPtr journal;
    void touchesBegan(const ui::TouchList& touches, const ui::Event* event) override {
        journal->push_back(name + ".began");
        View::touchesBegan(touches, event);
    }
};

// A view that becomes first responder the way controls do.
class ClaimingView : public ui::View {
  public:
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return ui::claimFirstResponder(*this); }
};

class ResponderTest : public UiFixture {};

// Where a touch lands → who hears it, in order: a controller hears what its view passed on before the
// superview does; a view that handles the touch keeps it; a controller that keeps it stops it.
TEST_F(ResponderTest, UnhandledTouchesReachTheControllerBeforeTheSuperview) {
    struct Case {
        const char* name;
        gfx::Point point;
        bool childPassesOn;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a plain view in the child's view",
         {50, 150},
         true,
         {"inner.began", "child.began", "container.began", "root.began", "child.ended", "root.ended"}},
        {"the child keeps it", {50, 150}, false, {"inner.began", "child.began", "child.ended"}},
        {"the root's own view, outside the child",
         {300, 600},
         true,
         {"container.began", "root.began", "root.ended"}},
        {"a view that handles touches", {300, 50}, true, {"handler.began", "handler.ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto journal = makeJournal();
        auto root = ui::ViewController::create<TouchController>();
        root->name = "root";
        root->journal = journal;
        auto container = ui::View::create<PassingView>({0, 0, 375, 667});
        container->name = "container";
        container->journal = journal;
        root->view()->addSubview(container);
        auto child = ui::ViewController::create<TouchController>();
        child->name = "child";
        child->journal = journal;
        child->passesOn = c.childPassesOn;
        root->addChildViewController(child);
        child->view()->setFrame({0, 100, 200, 200});
        container->addSubview(child->view());
        child->didMoveToParentViewController(root);
        auto inner = ui::View::create<PassingView>({10, 10, 100, 100});
        inner->name = "inner";
        inner->journal = journal;
        child->view()->addSubview(inner);
        container->addSubview(touchView("handler", journal, {250, 0, 100, 100}));
        EXPECT_EQ(child->view()->viewController(), child);
        EXPECT_EQ(inner->viewController(), nullptr);

        auto window = ui::Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        ui::Driver driver;
        ASSERT_TRUE(driver.tapAt(window, c.point)) << driver.lastError();
        EXPECT_EQ(*journal, c.expected);
        window->setHidden(true);
    }
}

// A controller that asks to be first responder takes the window's record from a view and gives it up
// when another responder takes over; one that does not ask cannot.
TEST_F(ResponderTest, ControllersBecomeFirstResponder) {
    auto journal = makeJournal();
    auto screen = ui::ViewController::create<TouchController>();
    screen->name = "screen";
    screen->journal = journal;
    EXPECT_FALSE(screen->becomeFirstResponder()) << "refuses by default";
    screen->responds = true;
    EXPECT_FALSE(screen->becomeFirstResponder()) << "not in a window";

    auto window = ui::Window::create();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    EXPECT_TRUE(screen->becomeFirstResponder());
    EXPECT_TRUE(screen->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), screen->view());

    auto other = ui::View::create<ClaimingView>(gfx::Rect{0, 0, 10, 10});
    screen->view()->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(screen->isFirstResponder()) << "another responder took over";
    EXPECT_TRUE(screen->becomeFirstResponder());
    EXPECT_TRUE(screen->resignFirstResponder());
    EXPECT_FALSE(screen->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
}

}  // namespace
