// The keyboard's Tab and Shift-Tab in a window's form: the caret moves between the fields a person could
// type into, in reading order and round, and no field ever takes a tab.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/GestureRecognizer.h"
#include "ui/InputRouter.h"
#include "ui/OutsideTapGestureRecognizer.h"
#include "ui/Responder.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using Key = ui::InputRouter::Key;

// A field's delegate that keeps it editing.
class KeepEditing : public ui::TextFieldDelegate {
  public:
    std::optional<bool> textFieldShouldEndEditing(const std::shared_ptr<ui::TextField>&) override {
        return false;
    }
};

// Three fields one below the other, "first", "second" and "third", added in that order.
class TabKeyTest : public wintest::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        showForm();
    }
    // A new key window with the three fields.
    void showForm() {
        fields_.clear();
        root_ = ui::ViewController::create();
        window_ = ui::Window::create();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        for (const char* name : {"first", "second", "third"}) {
            auto field = ui::View::create<ui::TextField>({20, 100 + 60.0 * fields_.size(), 300, 40});
            field->setAccessibilityIdentifier(name);
            root_->view()->addSubview(field);
            fields_[name] = field;
        }
        runUntilIdle();
    }
    void TearDown() override {
        input_.reset();
        window_.reset();
        UiFixture::TearDown();
    }

    // The name of the field being edited, "none" without one.
    std::string focused() const {
        auto responder = window_->firstResponder();
        return responder ? responder->accessibilityIdentifier() : "none";
    }
    std::string texts() const {
        std::string all;
        for (const auto& [name, field] : fields_) all += name + "=" + field->text() + " ";
        return all;
    }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> window_;
    std::map<std::string, std::shared_ptr<ui::TextField>> fields_;
    std::unique_ptr<ui::InputRouter> input_ = std::make_unique<ui::InputRouter>();
};

// Tab goes to the next field a person could type into, Shift-Tab to the previous, round from the last
// to the first; by where the fields stand (top to bottom, then left to right), not by the order they
// were added in; past a field hidden, disabled, transparent, in a view that takes no touches or covered
// by a view in front that takes them (a busy screen's loading overlay). With
// no field editing, Tab starts at the first and Shift-Tab at the last. A field alone keeps the caret,
// and one whose delegate keeps it editing does too.
TEST_F(TabKeyTest, TabAndShiftTabMoveTheCaretInReadingOrderAndRound) {
    using Fields = std::map<std::string, std::shared_ptr<ui::TextField>>;
    // A field wrapped in a container made by `make`, where it stood.
    auto wrap = [](const std::shared_ptr<ui::TextField>& field, const std::function<void(ui::View&)>& make) {
        auto container = ui::View::create<ui::View>(field->frame());
        field->superview()->addSubview(container);
        field->setFrame({0, 0, field->frame().width(), field->frame().height()});
        container->addSubview(field);
        make(*container);
    };
    auto keeper = std::make_shared<KeepEditing>();
    struct Case {
        const char* what;
        std::function<void(Fields&)> change;
        const char* from;  // nothing: no field editing
        Key key;
        const char* to;
    } const cases[] = {
        {"Tab goes down", nullptr, "first", Key::Tab, "second"},
        {"Shift-Tab goes up", nullptr, "second", Key::ShiftTab, "first"},
        {"Tab at the last goes round to the first", nullptr, "third", Key::Tab, "first"},
        {"Shift-Tab at the first goes round to the last", nullptr, "first", Key::ShiftTab, "third"},
        {"no field editing: Tab starts at the first", nullptr, nullptr, Key::Tab, "first"},
        {"no field editing: Shift-Tab starts at the last", nullptr, nullptr, Key::ShiftTab, "third"},
        {"a field added last but standing highest comes first",
         [](Fields& f) {
             f["third"]->setFrame({20, 40, 300, 40});
         },
         "third", Key::Tab, "first"},
        {"fields side by side read left to right, whatever their view order",
         [](Fields& f) {
             f["first"]->setFrame({20, 100, 140, 40});
             f["second"]->setFrame({180, 100, 140, 40});
             f["first"]->superview()->bringSubviewToFront(f["first"]);
         },
         "first", Key::Tab, "second"},
        {"a hidden field is skipped", [](Fields& f) { f["second"]->setHidden(true); }, "first", Key::Tab,
         "third"},
        {"a disabled field is skipped", [](Fields& f) { f["second"]->setEnabled(false); }, "first", Key::Tab,
         "third"},
        {"a field that takes no touches is skipped",
         [](Fields& f) { f["second"]->setUserInteractionEnabled(false); }, "third", Key::ShiftTab, "first"},
        {"a field in a hidden view is skipped",
         [wrap](Fields& f) { wrap(f["second"], [](ui::View& v) { v.setHidden(true); }); }, "first", Key::Tab,
         "third"},
        {"a field in a transparent view is skipped",
         [wrap](Fields& f) { wrap(f["second"], [](ui::View& v) { v.setAlpha(0); }); }, "first", Key::Tab,
         "third"},
        {"a field in a view that takes no touches is skipped",
         [wrap](Fields& f) { wrap(f["second"], [](ui::View& v) { v.setUserInteractionEnabled(false); }); },
         "third", Key::ShiftTab, "first"},
        // A busy screen's loading overlay drawn over its field: a tap would not reach the field.
        {"a field covered by a view in front is skipped",
         [](Fields& f) {
             f["second"]->superview()->addSubview(ui::View::create<ui::View>(f["second"]->frame()));
         },
         "first", Key::Tab, "third"},
        {"a field under a view in front that takes no touches is in the order",
         [](Fields& f) {
             auto glass = ui::View::create<ui::View>(f["second"]->frame());
             glass->setUserInteractionEnabled(false);
             f["second"]->superview()->addSubview(glass);
         },
         "first", Key::Tab, "second"},
        {"a field scrolled out of its clipping view is in the order",
         [wrap](Fields& f) {
             wrap(f["second"], [](ui::View& v) { v.setClipsToBounds(true); });
             f["second"]->setFrame({320, 0, 300, 40});  // beside its view, out of sight
         },
         "first", Key::Tab, "second"},
        {"a field in a view of its own is in the order",
         [wrap](Fields& f) { wrap(f["second"], [](ui::View&) {}); }, "first", Key::Tab, "second"},
        {"a field alone keeps the caret",
         [](Fields& f) {
             f["second"]->removeFromSuperview();
             f["third"]->removeFromSuperview();
         },
         "first", Key::Tab, "first"},
        {"a field whose delegate keeps it editing keeps the caret",
         [keeper](Fields& f) { f["first"]->setDelegate(keeper); }, "first", Key::Tab, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showForm();
        if (c.change) c.change(fields_);
        runUntilIdle();
        if (c.from) {
            ASSERT_TRUE(fields_[c.from]->becomeFirstResponder());
        }
        const std::string before = c.from ? c.from : "none";
        EXPECT_EQ(input_->key(c.key), before != c.to) << "whether the caret moved";
        EXPECT_EQ(focused(), c.to);
        EXPECT_EQ(texts(), "first= second= third= ") << "no field took a tab";
    }
}

// A tab in typed text is the Tab key: what follows it goes into the next field, and no field takes it.
TEST_F(TabKeyTest, ATabInTypedTextMovesOnAndIsNeverTyped) {
    ASSERT_TRUE(fields_["first"]->becomeFirstResponder());
    EXPECT_TRUE(input_->text("ann@example.se\tsecret\t"));
    EXPECT_EQ(fields_["first"]->text(), "ann@example.se");
    EXPECT_EQ(fields_["second"]->text(), "secret");
    EXPECT_EQ(focused(), "third");
    EXPECT_TRUE(input_->text("\t\t"));
    EXPECT_EQ(focused(), "second") << "round, past the first";
    EXPECT_EQ(fields_["third"]->text(), "");
}

// Over a presented screen Tab moves among its fields only: the screen beneath, still drawn behind it,
// never takes the caret. Once the presented screen has gone, Tab reaches the screen's fields again.
TEST_F(TabKeyTest, OverAPresentedScreenTabStaysWithinIt) {
    auto sheet = ui::ViewController::create();
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    std::vector<std::shared_ptr<ui::TextField>> own;
    for (double y : {300.0, 360.0}) {
        own.push_back(ui::View::create<ui::TextField>({40, y, 240, 40}));
        sheet->view()->addSubview(own.back());
    }
    root_->presentViewController(sheet, false);
    runUntilIdle();
    ASSERT_EQ(fields_["first"]->window(), window_) << "the screen beneath stays in the window";

    EXPECT_TRUE(input_->key(Key::Tab));
    EXPECT_TRUE(own[0]->isFirstResponder()) << "the presented screen's first field";
    EXPECT_TRUE(input_->key(Key::Tab));
    EXPECT_TRUE(own[1]->isFirstResponder());
    EXPECT_TRUE(input_->key(Key::Tab));
    EXPECT_TRUE(own[0]->isFirstResponder()) << "round within it";
    EXPECT_TRUE(input_->key(Key::ShiftTab));
    EXPECT_TRUE(own[1]->isFirstResponder());

    root_->dismissViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_TRUE(input_->key(Key::Tab));
    EXPECT_EQ(focused(), "first");
}

// While an overlay that a tap outside closes is on show (the tablet's drop-down menu, a popover), Tab
// leaves the caret where it is: a field beside the overlay would open what it brings up (the search
// overlay) under the menu still open. Once the overlay is gone, Tab moves on again.
TEST_F(TabKeyTest, WhileAnOverlayIsOnShowTabLeavesTheCaret) {
    for (const char* from : {"none", "first"}) {
        SCOPED_TRACE(from);
        showForm();
        auto menu = ui::View::create<ui::View>({0, 400, 200, 100});
        root_->view()->addSubview(menu);
        auto outside = ui::GestureRecognizer::create<ui::OutsideTapGestureRecognizer>();
        outside->setOverlayView(menu);
        ui::addGestureRecognizer(root_->view(), outside);
        runUntilIdle();
        if (std::string(from) != "none") {
            ASSERT_TRUE(fields_[from]->becomeFirstResponder());
        }

        EXPECT_FALSE(input_->key(Key::Tab));
        EXPECT_FALSE(input_->key(Key::ShiftTab));
        EXPECT_EQ(focused(), from);

        menu->setHidden(true);
        EXPECT_TRUE(input_->key(Key::Tab));
        EXPECT_EQ(focused(), std::string(from) == "none" ? "first" : "second");
    }
}

}  // namespace
