// The ways back out of a pushed screen as a person takes them: the left-edge swipe, Escape and the
// bar's Back. A screen that hides its Back (one busy with a request) is left by none of them, and the
// touch of a swipe over it stays the screen's.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Event.h"
#include "ui/InputRouter.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using wintest::JournalPtr;

class NavigationBackTest : public wintest::NavigationWindowFixture {
  protected:
    void SetUp() override {
        NavigationWindowFixture::SetUp();
        root_->setTitle("Root");
        runUntilIdle();
    }

    // A screen whose whole view notes the touches it gets.
    std::shared_ptr<ui::ViewController> screen(const std::string& name) {
        auto made = ui::ViewController::create();
        made->setTitle(name);
        auto view = made->view();
        view->addSubview(wintest::touchView(name, journal_, view->bounds()));
        return made;
    }

  public:
    // A finger down at the window's left edge, `atDown` run while it is down, then 300 points right
    // and lifted.
    void edgeSwipe(const std::function<void()>& atDown) {
        swipeFromTheLeftEdge(atDown, [] {});
    }
    // The same swipe, with `halfWay` run once the pan has begun and the finger is 150 points in.
    void edgeSwipeBusyHalfWay(const std::function<void()>& halfWay) {
        swipeFromTheLeftEdge([] {}, halfWay);
    }
    void escape(const std::function<void()>& before) {
        before();
        ui::InputRouter().key(ui::InputRouter::Key::Escape);
    }
    void tapBack(const std::function<void()>& before) {
        before();
        if (auto back = navigation_->navigationBar()->backButton()) ui::Driver().tap(back);
    }

    JournalPtr journal_ = wintest::makeJournal();

  private:
    void swipeFromTheLeftEdge(const std::function<void()>& atDown, const std::function<void()>& halfWay) {
        auto& app = ui::Application::shared();
        double t = fnd::currentClock().now();
        auto touch = ui::Touch::create(window_, {2, 300}, t);
        app.sendTouches(ui::TouchPhase::Began, {touch});
        atDown();
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            touch->moveTo({2 + 30.0 * i, 300}, t += 0.02);
            app.sendTouches(ui::TouchPhase::Moved, {touch});
            if (i == 5) halfWay();
        }
        touch->setPhase(ui::TouchPhase::Ended);
        app.sendTouches(ui::TouchPhase::Ended, {touch});
    }
};

TEST_F(NavigationBackTest, AScreenThatHidesItsBackIsLeftByNoWayBackAndKeepsTheSwipesTouch) {
    struct Way {
        const char* name;
        void (NavigationBackTest::*take)(const std::function<void()>&);
    };
    // A screen that turns busy under a swipe already sliding it (Return pressed with the finger down)
    // is not popped when the finger lifts.
    const Way ways[] = {{"edge swipe", &NavigationBackTest::edgeSwipe},
                        {"edge swipe, busy half-way", &NavigationBackTest::edgeSwipeBusyHalfWay},
                        {"Escape", &NavigationBackTest::escape},
                        {"Back", &NavigationBackTest::tapBack}};
    struct Row {
        const char* name;
        bool pushed;
        bool hidesBack;           // before the way is taken
        bool hidesBackWhenTaken;  // as the finger goes down (or half-way), or just before the key or the tap
        bool popped;
        bool barHidden = false;  // the stack's bar, and with it Back (the Family PIN primer's)
    };
    const Row rows[] = {
        {"a pushed screen showing Back", true, false, false, true},
        {"a pushed screen hiding Back", true, true, true, false},
        {"a pushed screen hiding Back as it is taken", true, false, true, false},
        {"the root", false, false, false, false},
        {"a pushed screen under a hidden bar", true, false, false, false, true},
    };
    for (const auto& way : ways) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(way.name) + " over " + row.name);
            auto top = screen("top");
            navigation_->setViewControllers(
                row.pushed ? ui::ViewControllers{root_, top} : ui::ViewControllers{top}, false);
            runUntilIdle();
            top->navigationItem()->setHidesBackButton(row.hidesBack);
            navigation_->setNavigationBarHidden(row.barHidden, false);
            advance(1);
            journal_->clear();

            (this->*way.take)([&] { top->navigationItem()->setHidesBackButton(row.hidesBackWhenTaken); });
            advance(1);
            runUntilIdle();

            EXPECT_EQ(navigation_->topViewController()->title(), row.popped ? "Root" : "top");
            EXPECT_FALSE(navigation_->isTransitioning());
            if (way.take == &NavigationBackTest::edgeSwipe && !row.popped) {
                ASSERT_FALSE(journal_->empty());
                EXPECT_EQ(journal_->back(), "top.ended") << "the swipe took the screen's touch";
            }
        }
    }
}

}  // namespace
