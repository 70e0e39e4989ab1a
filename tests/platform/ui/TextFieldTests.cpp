/*
 * Checks text fields in a window: editing through the delegate, focus and the keyboard, overlay
 * views and the printed description. Delegate calls, control events and notifications are written
 * to journals, and comparing whole journals fixes the order as well as the content. Offsets and
 * ranges count UTF-16 units, so an emoji takes two. Keyboard notifications come in two halves,
 * with the test clock moved on in between. A delegate answer left empty lets the field go ahead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "uitest/ControlTestSupport.h"

namespace {

using ctltest::Journal;
using ui::ControlEvents;

class TextFieldTest : public ctltest::ControlFixture {
  protected:
    // The field goes straight into the window because it cannot become first responder outside
    // one. The identifier is what the delegate's journal prints, so it has to differ between
    // fields that share a delegate.
    std::shared_ptr<ui::TextField> field(const std::string& id, double y = 100) {
        auto f = ui::View::create<ui::TextField>(gfx::Rect{20, y, 300, 44});
        f->setAccessibilityIdentifier(id);
        window()->addSubview(f);
        return f;
    }
};

// Writes what the field asks and tells, and answers as set.
class TextFieldRecordingDelegate : public ui::TextFieldDelegate {
  public:
    Journal journal;
    // Three states each: yes, no, or empty for no opinion. Tests that set none of them get the
    // field's default behaviour.
    std::optional<bool> allowChange, allowBegin, allowEnd, allowReturn;

    std::optional<bool> textFieldShouldBeginEditing(const std::shared_ptr<ui::TextField>& f) override {
        journal.push_back("shouldBegin " + f->accessibilityIdentifier());
        return allowBegin;
    }
    void textFieldDidBeginEditing(const std::shared_ptr<ui::TextField>& f) override {
        journal.push_back("didBegin " + f->accessibilityIdentifier());
    }
    std::optional<bool> textFieldShouldEndEditing(const std::shared_ptr<ui::TextField>& f) override {
        journal.push_back("shouldEnd " + f->accessibilityIdentifier());
        return allowEnd;
    }
    void textFieldDidEndEditing(const std::shared_ptr<ui::TextField>& f) override {
        journal.push_back("didEnd " + f->accessibilityIdentifier());
    }
    // The range describes the text before the edit, so an insertion has length 0 and a deletion an
    // empty replacement. The entry is written before answering, so refused edits are recorded too.
    std::optional<bool> textFieldShouldChangeCharactersInRange(const std::shared_ptr<ui::TextField>&,
                                                               gfx::TextRange range,
                                                               const std::string& replacement) override {
        journal.push_back("change {" + std::to_string(range.location) + ", " + std::to_string(range.length) +
                          "} \"" + replacement + "\"");
        return allowChange;
    }
    std::optional<bool> textFieldShouldReturn(const std::shared_ptr<ui::TextField>&) override {
        journal.push_back("shouldReturn");
        return allowReturn;
    }
};

TEST_F(TextFieldTest, EditsCountUtf16UnitsThroughTheDelegate) {
    auto email = field("email");
    auto delegate = std::make_shared<TextFieldRecordingDelegate>();
    email->setDelegate(delegate);
    Journal events;
    // Limited to this field as sender, unlike the keyboard observers further down, which accept
    // any.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, email.get(),
        [&events](const fnd::Notification&) { events.push_back("notification"); });
    email->addAction(
        [&events](const ui::ControlPtr&, const ui::Event*) { events.push_back("editingChanged"); },
        ControlEvents::EditingChanged);

    email->insertText("é");           // one unit, two UTF-8 bytes
    email->insertText("\U0001F600");  // a surrogate pair: two units
    email->insertText("a");
    EXPECT_EQ(email->text(), "é\U0001F600a");
    // 1 + 2 + 1 units, although the text has three characters.
    EXPECT_EQ(email->caretOffset(), 4u);

    email->setSelectedRange({2, 0});  // inside the pair: moves to its start
    EXPECT_EQ(email->selectedRange(), (gfx::TextRange{1, 0}));
    email->setSelectedRange({3, 0});
    // The caret stands behind the pair, and one step back takes both units. The delegate sees this
    // as {1, 2} with an empty replacement.
    email->deleteBackward();  // removes the whole emoji
    EXPECT_EQ(email->text(), "éa");
    EXPECT_EQ(email->caretOffset(), 1u);

    EXPECT_TRUE(email->replaceRange({0, 1}, "ü\U0001F3AC"));  // replaced in the middle, caret after it
    EXPECT_EQ(email->text(), "ü\U0001F3ACa");
    // The replacement is 1 + 2 units long and starts at 0, so the caret lands at 3, before the
    // remaining "a".
    EXPECT_EQ(email->caretOffset(), 3u);

    EXPECT_EQ(delegate->journal,
              (Journal{"change {0, 0} \"é\"", "change {1, 0} \"\U0001F600\"", "change {3, 0} \"a\"",
                       "change {1, 2} \"\"", "change {0, 1} \"ü\U0001F3AC\""}));
    // Five edits with two messages each; moving the selection sends neither.
    EXPECT_EQ(events.size(), 10u);
    // For a text change the notification goes out before the control event.
    EXPECT_EQ(events[0], "notification");
    EXPECT_EQ(events[1], "editingChanged");

    // A refused edit changes nothing and tells nobody.
    delegate->allowChange = false;
    events.clear();
    EXPECT_FALSE(email->replaceRange({0, 3}, "x"));
    // The caret at 3 has the emoji before it, so there is something to delete and it is the
    // refusal that keeps it.
    email->deleteBackward();
    EXPECT_EQ(email->text(), "ü\U0001F3ACa");
    EXPECT_TRUE(events.empty());

    // A program's change asks nobody and tells nobody; the caret goes to the end.
    delegate->journal.clear();
    email->setText("a@b.se");
    EXPECT_EQ(email->caretOffset(), 6u);
    EXPECT_TRUE(delegate->journal.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(TextFieldTest, OneFirstResponderPerWindowAndKeyboardNotificationsInOrder) {
    auto email = field("email", 100);
    // The first field covers 100 to 144, so this one at 160 does not overlap it.
    auto password = field("password", 160);
    auto delegate = std::make_shared<TextFieldRecordingDelegate>();
    email->setDelegate(delegate);
    password->setDelegate(delegate);
    Journal journal;
    // Names are appended in order of arrival to one list, so the sequence across all six kinds can
    // be compared.
    ctltest::NotificationJournal keyboard(
        journal, {ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
                  ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification,
                  ui::kKeyboardWillChangeFrameNotification, ui::kKeyboardDidChangeFrameNotification});
    std::optional<gfx::Rect> endFrame;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardWillShowNotification, nullptr, [&endFrame](const fnd::Notification& n) {
            endFrame = ui::rectFromValue(n.userInfo[ui::kKeyboardFrameEndUserInfoKey]);
            EXPECT_EQ(n.userInfo[ui::kKeyboardAnimationDurationUserInfoKey].doubleValue(), 0.25);
            EXPECT_EQ(n.userInfo[ui::kKeyboardAnimationCurveUserInfoKey].intValue(), 7);
        });

    ASSERT_TRUE(email->becomeFirstResponder());
    EXPECT_EQ(window()->firstResponder(), email);
    // 451 + 216 = 667: this is where the keyboard will come to rest, already known when it starts
    // to move.
    EXPECT_EQ(endFrame, (gfx::Rect{0, 451, 375, 216}));
    EXPECT_EQ(journal,
              (Journal{ui::kKeyboardWillChangeFrameNotification, ui::kKeyboardWillShowNotification}));
    // The duration announced in the notification; the two "did" notifications arrive once it has
    // passed.
    advance(0.25);
    EXPECT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[3], ui::kKeyboardDidShowNotification);

    // Moving to the next field: the first ends editing, the keyboard stays.
    journal.clear();
    delegate->journal.clear();
    ASSERT_TRUE(password->becomeFirstResponder());
    EXPECT_TRUE(password->isFirstResponder());
    EXPECT_FALSE(email->isFirstResponder());
    EXPECT_FALSE(email->isEditing());
    // The new field is asked before the old one has to let go, so a refusal to begin costs the old
    // field nothing.
    EXPECT_EQ(delegate->journal,
              (Journal{"shouldBegin password", "shouldEnd email", "didEnd email", "didBegin password"}));
    // Well past the 0.25 seconds of a keyboard animation, so a hide or show started by the change
    // of field would have left an entry by now.
    advance(1);
    EXPECT_TRUE(journal.empty());

    // A field that refuses to end keeps first responder, except when forced.
    delegate->allowEnd = false;
    // The refusal comes from the password field, which shares the delegate and will not end. The
    // email field itself may begin.
    EXPECT_FALSE(email->becomeFirstResponder());
    EXPECT_FALSE(window()->endEditing(false));
    EXPECT_TRUE(password->isFirstResponder());
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(window()->endEditing(true));
    EXPECT_EQ(window()->firstResponder(), nullptr);
    // Only the first half so far: the keyboard starts to leave at once and reports that it is gone
    // after the animation.
    EXPECT_EQ(journal,
              (Journal{ui::kKeyboardWillChangeFrameNotification, ui::kKeyboardWillHideNotification}));
    advance(0.25);
    EXPECT_EQ(journal.back(), ui::kKeyboardDidHideNotification);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());

    // A field that may not begin stays out; a field outside a window cannot begin.
    delegate->allowBegin = false;
    // No field is first responder any more, so allowEnd, still false, plays no part; this refusal
    // comes from allowBegin.
    EXPECT_FALSE(email->becomeFirstResponder());
    // It has no delegate that could refuse, which leaves the lack of a window as the reason.
    auto loose = ui::View::create<ui::TextField>();
    EXPECT_FALSE(loose->becomeFirstResponder());
}

// As on the device, a tap on a field makes it first responder (a drag that leaves it does not).
TEST_F(TextFieldTest, ATapFocusesTheField) {
    auto email = field("email", 100);
    auto password = field("password", 160);
    auto delegate = std::make_shared<TextFieldRecordingDelegate>();
    email->setDelegate(delegate);
    password->setDelegate(delegate);
    int touchUps = 0;
    email->addAction([&touchUps](const ui::ControlPtr&, const ui::Event*) { ++touchUps; },
                     ControlEvents::TouchUpInside);
    ui::Driver driver;

    ASSERT_TRUE(driver.tap(email)) << driver.lastError();
    EXPECT_TRUE(email->isFirstResponder());
    EXPECT_EQ(window()->firstResponder(), email);
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(delegate->journal, (Journal{"shouldBegin email", "didBegin email"}));
    EXPECT_EQ(touchUps, 1) << "the control's own events still go out";

    // A second tap keeps the editing; a tap on the other field moves it.
    delegate->journal.clear();
    ASSERT_TRUE(driver.tap(email));
    // The field is already editing, so the delegate is not asked again.
    EXPECT_TRUE(delegate->journal.empty());
    ASSERT_TRUE(driver.tap(password));
    EXPECT_TRUE(password->isFirstResponder());
    EXPECT_FALSE(email->isEditing());

    // A finger that slides off before lifting, a disabled field and a refusing delegate: no focus.
    ASSERT_TRUE(driver.drag(email, gfx::Point{0, 300}));
    EXPECT_TRUE(password->isFirstResponder());
    email->setEnabled(false);
    // The driver's result is about the tap being carried out, not about focus: it is true here
    // although the field is disabled.
    ASSERT_TRUE(driver.tap(email));
    EXPECT_TRUE(password->isFirstResponder());
    // Enabled again so that the next refusal can only come from the delegate.
    email->setEnabled(true);
    delegate->allowBegin = false;
    ASSERT_TRUE(driver.tap(email));
    EXPECT_TRUE(password->isFirstResponder());
    EXPECT_FALSE(email->isEditing());
}

TEST_F(TextFieldTest, EditingEventsReturnAndLeavingTheWindow) {
    auto email = field("email");
    auto delegate = std::make_shared<TextFieldRecordingDelegate>();
    email->setDelegate(delegate);
    Journal journal;
    ctltest::NotificationJournal notes(journal, {ui::kTextFieldTextDidBeginEditingNotification,
                                                 ui::kTextFieldTextDidEndEditingNotification});
    // Makes an action that records a fixed name in the same journal as the notifications, so the
    // order between the two can be checked. The name is kept as a pointer, which string literals
    // allow.
    auto note = [&journal](const char* name) {
        return [&journal, name](const ui::ControlPtr&, const ui::Event*) { journal.push_back(name); };
    };
    email->addAction(note("EditingDidBegin"), ControlEvents::EditingDidBegin);
    email->addAction(note("EditingDidEnd"), ControlEvents::EditingDidEnd);
    email->addAction(note("EditingDidEndOnExit"), ControlEvents::EditingDidEndOnExit);

    email->setText("old");
    email->setClearsOnBeginEditing(true);
    ASSERT_TRUE(email->becomeFirstResponder());
    EXPECT_EQ(email->text(), "");
    // Here the control event comes before the notification, the reverse of the order for a text
    // change.
    EXPECT_EQ(journal, (Journal{"EditingDidBegin", ui::kTextFieldTextDidBeginEditingNotification}));

    // Return asks the delegate; "no" sends nothing and inserts nothing.
    journal.clear();
    delegate->allowReturn = false;
    // A line break counts as the return key: it goes through the same question and never reaches
    // the text.
    email->insertText("\n");
    EXPECT_TRUE(journal.empty());
    delegate->allowReturn = std::nullopt;
    email->returnKey();
    // With no answer from the delegate the event is sent, but the field goes on editing:
    // EditingDidEnd is missing here and comes only with the removal below.
    EXPECT_EQ(journal, (Journal{"EditingDidEndOnExit"}));
    EXPECT_EQ(email->text(), "");

    // Removed from its window, the field ends editing even against its delegate.
    journal.clear();
    delegate->allowEnd = false;
    // Without the forced end, the window would be left with a first responder that is no longer in
    // it.
    email->removeFromSuperview();
    EXPECT_FALSE(email->isEditing());
    EXPECT_EQ(journal, (Journal{"EditingDidEnd", ui::kTextFieldTextDidEndEditingNotification}));
    EXPECT_EQ(window()->firstResponder(), nullptr);
}

TEST_F(TextFieldTest, OverlayViewsShowByModeAndShapeTheTextRect) {
    auto search = field("search");
    auto magnifier = ui::View::create({0, 0, 20, 20});
    search->setLeftView(magnifier);
    search->setLeftViewMode(ui::TextFieldViewMode::Always);
    search->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    gfx::Rect bounds = search->bounds();

    // Centred vertically: (44 - 20) / 2 = 12. The text then starts at 20 and has 300 - 20 = 280
    // left.
    EXPECT_EQ(search->leftViewRectForBounds(bounds), (gfx::Rect{0, 12, 20, 20}));
    EXPECT_EQ(search->textRectForBounds(bounds), (gfx::Rect{20, 0, 280, 44}));
    ASSERT_TRUE(search->clearButton());
    // The button exists from the start, but its mode keeps it hidden while the field is not being
    // edited.
    EXPECT_TRUE(search->clearButton()->isHidden());

    ASSERT_TRUE(search->becomeFirstResponder());
    // Editing alone is not enough, the field also needs text; the last check shows the button
    // going away once the text is empty.
    search->insertText("x");
    EXPECT_TRUE(search->isClearButtonShown());
    EXPECT_EQ(search->textRectForBounds(bounds).maxX(), search->clearButtonRectForBounds(bounds).minX());
    // The button's hidden flag is read after a layout pass, whereas isClearButtonShown answers
    // from the field's state without one.
    search->layoutIfNeeded();
    EXPECT_FALSE(search->clearButton()->isHidden());

    // Tapping the clear button empties the field as an edit.
    int changes = 0;
    // Registered after the "x" was inserted, so the one change counted is the clearing.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, search.get(),
        [&changes](const fnd::Notification&) { ++changes; });
    search->clearButton()->simulateTap();
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(search->isClearButtonShown());
}

TEST_F(TextFieldTest, DescriptionShowsBulletsForSecureEntryAndThePlaceholder) {
    auto password = field("password");
    password->setPlaceholder("Password");
    EXPECT_EQ(password->description(),
              "TextField id=\"password\" frame={{20, 100}, {300, 44}} placeholder=\"Password\"");
    password->setSecureTextEntry(true);
    password->setText("p\U0001F600ss");
    // Four bullets for five UTF-16 units: the emoji gets one, so bullets stand for characters, not
    // units.
    EXPECT_EQ(password->descriptionText(), "\u2022\u2022\u2022\u2022");
    // Only the description is masked; the field still returns the real text to code that asks for
    // it.
    EXPECT_EQ(password->currentText(), "p\U0001F600ss");
}

}  // namespace
