/*
 * Gives tests a known application state to start from and a record of the order in which calls
 * arrive. The fixtures reset the process-wide device and application objects before and after each
 * test, so a derived fixture calls its parent's SetUp first and its parent's TearDown last.
 * Controllers, touch views and notification recorders append strings to a journal, a vector held
 * through a shared pointer. Handing the same journal to several of them puts their entries into
 * one sequence, which a test can compare as a whole.
 */
#pragma once
// Fixtures of the window, application, alert, gesture and driver tests: a fixture that resets the
// application around each test (and one that adds a window with a navigation controller), controllers that
// journal their life-cycle calls, and small views that show a text or record their touches.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Event.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace wintest {

using JournalPtr = std::shared_ptr<std::vector<std::string>>;

inline JournalPtr makeJournal() {
    return std::make_shared<std::vector<std::string>>();
}

// googletest calls only the most derived SetUp and TearDown, so each override here has to call its
// parent's itself.
class UiFixture : public vtest::Fixture {
  protected:
    void SetUp() override {
        vtest::Fixture::SetUp();
        fnd::Device::current().resetForTesting();
        // Set after the device's reset, so that the reset cannot undo it: each test starts as a
        // phone unless it chooses another idiom.
        fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
        ui::Application::shared().resetForTesting();
    }
    void TearDown() override {
        // The reverse of SetUp: the application goes first, while the device and the base fixture
        // are still in place.
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        vtest::Fixture::TearDown();
    }
    ui::Application& app() { return ui::Application::shared(); }
};

// A key window whose root is a navigation controller over a plain screen, made for each test.
class NavigationWindowFixture : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        root_ = ui::ViewController::create();
        navigation_ = ui::NavigationController::create(root_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        // Work queued by showing the window runs here, before the test's body begins.
        runUntilIdle();
    }
    void TearDown() override {
        // The fixture's hold on the window ends before the application is reset; root_ and
        // navigation_ are held until the fixture object itself is destroyed, after TearDown.
        window_.reset();
        UiFixture::TearDown();
    }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

// A controller that writes "name.event" for its life-cycle calls.
class JournalController : public ui::ViewController {
  public:
    std::string name;
    JournalPtr journal;
    std::string className() const override { return "JournalController"; }
    // Without a journal the event is dropped, so a controller can be used before one is assigned.
    void note(const std::string& event) {
        if (journal) journal->push_back(name + "." + event);
    }
    // Only this entry keeps the "view" prefix: a controller named "a" writes "a.viewDidLoad", but
    // then "a.willAppear". The animated flag is not recorded.
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void viewWillTransitionToSize(
        gfx::Size size,
        const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override {
        // Fractions are cut off, not rounded: 320.7 by 480 is written as
        // "willTransitionToSize(320x480)". The entry is made before the base class runs, so
        // whatever the base call journals follows it.
        note("willTransitionToSize(" + std::to_string(static_cast<int>(size.width)) + "x" +
             std::to_string(static_cast<int>(size.height)) + ")");
        ViewController::viewWillTransitionToSize(size, coordinator);
    }
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation o, double duration) override {
        // Orientations are written as the enum's integer value, so expected strings depend on the
        // enumerators' numbering.
        note("willRotate(" + std::to_string(static_cast<int>(o)) + ")");
    }
    void willAnimateRotationToInterfaceOrientation(fnd::InterfaceOrientation o, double duration) override {
        note("willAnimateRotation(" + std::to_string(static_cast<int>(o)) + ")");
    }
    void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation from) override {
        // The number here is the orientation being left, whereas the two entries before it carry
        // the one being turned to.
        note("didRotate(" + std::to_string(static_cast<int>(from)) + ")");
    }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override { return mask; }
    bool shouldAutorotate() const override { return autorotates; }
    // Read at each query, so a test may change the mask or autorotates at any time after creation.
    ui::InterfaceOrientationMask mask = ui::InterfaceOrientationMask::All;
    bool autorotates = true;
};

inline std::shared_ptr<JournalController> journalController(const std::string& name,
                                                            const JournalPtr& journal,
                                                            const std::string& title = {}) {
    // The journal is assigned after creation, so calls made while the controller is being created
    // leave no entry.
    auto vc = ui::ViewController::create<JournalController>();
    vc->name = name;
    vc->journal = journal;
    // An empty title means setTitle is not called at all.
    if (!title.empty()) vc->setTitle(title);
    return vc;
}

// A view that shows a text, as a label would.
class TextView : public ui::View {
  public:
    std::string text;
    std::string state;
    std::string className() const override { return "TextView"; }
    // An empty text is still returned as a present value, never as nullopt.
    std::optional<std::string> descriptionText() const override { return text; }
    std::string descriptionState() const override { return state; }
};

inline std::shared_ptr<TextView> textView(const std::string& text, gfx::Rect frame) {
    auto view = ui::View::create<TextView>(frame);
    view->text = text;
    return view;
}

// A view that writes "name.began" ... for the touches it receives (and does not pass them on).
class TouchView : public ui::View {
  public:
    std::string name;
    JournalPtr journal;
    std::string className() const override { return "TouchView"; }
    void touchesBegan(const ui::TouchList& touches, const ui::Event*) override { note("began", touches); }
    void touchesMoved(const ui::TouchList& touches, const ui::Event*) override { note("moved", touches); }
    void touchesEnded(const ui::TouchList& touches, const ui::Event*) override { note("ended", touches); }
    void touchesCancelled(const ui::TouchList& touches, const ui::Event*) override {
        note("cancelled", touches);
    }

  private:
    // One entry for each call, however many touches it carries: two fingers landing in one
    // touchesBegan give a single "name.began".
    void note(const std::string& what, const ui::TouchList& touches) {
        if (journal) journal->push_back(name + "." + what);
    }
};

inline std::shared_ptr<TouchView> touchView(const std::string& name, const JournalPtr& journal,
                                            gfx::Rect frame) {
    auto view = ui::View::create<TouchView>(frame);
    view->name = name;
    view->journal = journal;
    return view;
}

// Records the names of the notifications it observes, in order.
class NotificationRecorder {
  public:
    // The journal must not be null, since the handlers write to it unchecked. They capture the
    // pointer and the name by copy: the names vector is gone once the constructor returns, and the
    // journal stays alive as long as a handler does. Entries read "notification " and the name,
    // with a space instead of a dot, which sets them apart from controller and touch entries in
    // the same journal.
    NotificationRecorder(const JournalPtr& journal, std::vector<std::string> names) {
        for (auto& name : names) {
            tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, nullptr,
                [journal, name](const fnd::Notification&) { journal->push_back("notification " + name); }));
        }
    }

  private:
    // Keeps the subscriptions for the recorder's lifetime, so the recorder has to outlive the
    // notifications a test wants to see.
    std::vector<fnd::Subscription> tokens_;
};

}  // namespace wintest
