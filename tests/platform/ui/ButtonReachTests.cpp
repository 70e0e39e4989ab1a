// One rule for every button: a touch that began on it counts as inside up to 70 points beyond its
// edges (a finger is broad, and a layout may move the button under it), whether it is a control, an
// item of the navigation bar or an alert's button; only the button the touch began on can act, but for
// an alert's, whose finger chooses the button it is slid onto, as on the platform.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Driver.h"
#include "ui/Event.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/detail/AlertViews.h"
#include "uitest/WindowTestSupport.h"

namespace {

class ButtonReachTest : public wintest::NavigationWindowFixture {
  public:
    // The rows of the tables below reach the screen's parts.
    using NavigationWindowFixture::navigation_;
    using NavigationWindowFixture::root_;
    using NavigationWindowFixture::window_;

    // A finger down at `from` and lifted at `to`, in the window.
    void touch(gfx::Point from, gfx::Point to) {
        auto& app = ui::Application::shared();
        auto finger = ui::Touch::create(window_, from, 0);
        app.sendTouches(ui::TouchPhase::Began, {finger});
        finger->moveTo(to, 0.1);
        app.sendTouches(ui::TouchPhase::Moved, {finger});
        finger->setPhase(ui::TouchPhase::Ended);
        app.sendTouches(ui::TouchPhase::Ended, {finger});
        runUntilIdle();
    }
    void layOut() { runUntilIdle(); }
    gfx::Rect frameInWindow(const std::shared_ptr<ui::View>& view) {
        return view->convertRectToView(view->bounds(), nullptr);
    }
    // An alert with Cancel and OK side by side; what their handlers did goes to `handled`.
    std::shared_ptr<ui::AlertController> presentAlert(std::vector<std::string>& handled) {
        auto alert = ui::AlertController::create("Remove", "Remove it?", ui::AlertControllerStyle::Alert);
        auto note = [&handled](const std::shared_ptr<ui::AlertAction>& action) {
            handled.push_back(action->title());
        };
        alert->addAction(ui::AlertAction::create("Cancel", ui::AlertActionStyle::Cancel, note));
        alert->addAction(ui::AlertAction::create("OK", ui::AlertActionStyle::Default, note));
        navigation_->presentViewController(alert, false);
        advance(1);
        runUntilIdle();
        return alert;
    }
    std::shared_ptr<ui::View> alertButton(const std::string& title) {
        for (const auto& view : driver_.findAll(ui::Query::text(title)))
            if (view->className() == "AlertButton") return view;
        return nullptr;
    }

    ui::Driver driver_;
};

TEST_F(ButtonReachTest, EveryButtonActsForATouchEndingWithinAFingersReachOfIt) {
    // Puts a button of its kind on screen: answers the button and how often it has acted so far.
    struct Kind {
        const char* name;
        std::function<std::shared_ptr<ui::View>(ButtonReachTest&, std::function<int()>&)> show;
    };
    auto count = std::make_shared<int>(0);
    auto handled = std::make_shared<std::vector<std::string>>();
    const Kind kinds[] = {
        {"a control",
         [count](ButtonReachTest& t, std::function<int()>& acted) {
             auto button = ui::Button::buttonWithType(ui::ButtonType::System);
             button->setTitle("Play", ui::ControlState::Normal);
             button->setFrame({100, 300, 80, 40});
             button->addAction([count](const ui::ControlPtr&, const ui::Event*) { ++*count; },
                               ui::ControlEvents::TouchUpInside);
             t.root_->view()->addSubview(button);
             acted = [count] { return *count; };
             return std::static_pointer_cast<ui::View>(button);
         }},
        {"a navigation bar item",
         [count](ButtonReachTest& t, std::function<int()>& acted) {
             auto item = ui::BarButtonItem::createWithTitle("Edit");
             item->setAction([count](const std::shared_ptr<ui::BarButtonItem>&) { ++*count; });
             t.root_->navigationItem()->setRightBarButtonItem(item);
             t.layOut();
             acted = [count] { return *count; };
             return t.navigation_->navigationBar()->viewForItem(*item);
         }},
        {"an alert's button",
         [handled](ButtonReachTest& t, std::function<int()>& acted) {
             t.presentAlert(*handled);
             acted = [handled] { return static_cast<int>(handled->size()); };
             return t.alertButton("OK");
         }},
    };
    struct Row {
        const char* name;
        std::function<gfx::Point(const gfx::Rect&)> end;  // from the button's frame in the window
        bool acts;
    };
    const Row rows[] = {
        {"inside",
         [](const gfx::Rect& r) {
             return gfx::Point{r.midX(), r.midY()};
         },
         true},
        {"50 points below",
         [](const gfx::Rect& r) {
             return gfx::Point{r.midX(), r.maxY() + 50};
         },
         true},
        {"69 points left",
         [](const gfx::Rect& r) {
             return gfx::Point{r.minX() - 69, r.midY()};
         },
         true},
        {"80 points below",
         [](const gfx::Rect& r) {
             return gfx::Point{r.midX(), r.maxY() + 80};
         },
         false},
        {"150 points left",
         [](const gfx::Rect& r) {
             return gfx::Point{r.minX() - 150, r.midY()};
         },
         false},
    };
    for (const auto& kind : kinds) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(kind.name) + ", ending " + row.name);
            std::function<int()> acted;
            auto button = kind.show(*this, acted);
            ASSERT_TRUE(button) << driver_.dump();
            const int before = acted();
            const gfx::Rect frame = frameInWindow(button);
            touch({frame.midX(), frame.midY()}, row.end(frame));
            EXPECT_EQ(acted() - before, row.acts ? 1 : 0);
            if (navigation_->presentedViewController()) {
                navigation_->dismissViewControllerAnimated(false);
                runUntilIdle();
            }
            button->removeFromSuperview();
        }
    }
}

// Two alert buttons side by side: a finger slid from one onto the other chooses the other, as on the
// platform: the highlight follows it, and the button under it when it lifts acts (the Log Out alert's
// OK, pressed, then slid onto Cancel, logged out). Off both, within the first's reach, the first acts;
// beyond it nothing does, nor does a disabled neighbour.
TEST_F(ButtonReachTest, AFingerSlidOntoTheNeighbouringAlertButtonChoosesIt) {
    struct Row {
        const char* name;
        double endIntoOK;  // where the finger lifts: points right of the buttons' meeting line
        bool okDisabled;
        std::vector<std::string> handled;
    };
    const Row rows[] = {
        {"lifted on Cancel", -10, false, {"Cancel"}},
        {"slid 40 points onto OK", 40, false, {"OK"}},
        {"slid across OK, beyond Cancel's reach", 100, false, {"OK"}},
        {"slid past OK, beyond both", 200, false, {}},
        {"slid onto a disabled OK", 40, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> handled;
        auto alert = presentAlert(handled);
        if (row.okDisabled) {
            alert->actions().back()->setEnabled(false);
            runUntilIdle();
        }
        auto cancel = std::dynamic_pointer_cast<ui::detail::AlertButtonView>(alertButton("Cancel"));
        auto ok = std::dynamic_pointer_cast<ui::detail::AlertButtonView>(alertButton("OK"));
        ASSERT_TRUE(cancel && ok);
        const gfx::Rect left = frameInWindow(cancel), right = frameInWindow(ok);
        ASSERT_EQ(left.maxX(), right.minX()) << "side by side";
        ASSERT_EQ(left.midY(), right.midY());

        auto& app = ui::Application::shared();
        auto finger = ui::Touch::create(window_, {left.maxX() - 20, left.midY()}, 0);
        app.sendTouches(ui::TouchPhase::Began, {finger});
        EXPECT_TRUE(cancel->isHighlighted());
        finger->moveTo({left.maxX() + row.endIntoOK, left.midY()}, 0.1);
        app.sendTouches(ui::TouchPhase::Moved, {finger});
        EXPECT_EQ(cancel->isHighlighted(), row.handled == std::vector<std::string>{"Cancel"});
        EXPECT_EQ(ok->isHighlighted(), row.handled == std::vector<std::string>{"OK"});
        finger->setPhase(ui::TouchPhase::Ended);
        app.sendTouches(ui::TouchPhase::Ended, {finger});
        runUntilIdle();
        EXPECT_EQ(handled, row.handled);
        EXPECT_FALSE(cancel->isHighlighted() || ok->isHighlighted());
        if (navigation_->presentedViewController()) {
            navigation_->dismissViewControllerAnimated(false);
            runUntilIdle();
        }
    }
}

}  // namespace
