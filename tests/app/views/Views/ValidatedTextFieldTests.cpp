// Validated, default and themed text fields as a user meets them: typing and pasting through the
// automation driver into a field whose form delegate hands every edit to the field's validator.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Views/MTEmailValidator.h"
#include "Views/MTTextFieldValidator.h"
#include "Views/MTValidatedTextField.h"
#include "Views/SearchThemeableTextField.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLDefaultTextField.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Strings.h"
#include "graphics/DrawingContext.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/Window.h"
#include "uitest/ControlTestSupport.h"

namespace {

using gfx::Color;
using CS = ui::ControlState;

// The e-mail filter with a stand-in validity test (the sign-in form supplies the real one).
class AtSignEmailValidator : public MTEmailValidator {
  public:
    // Judges only whether an '@' is present, so empty text is invalid. Which characters may be
    // entered is still decided by the base class.
    bool validateText(const std::string& text) override { return text.find('@') != std::string::npos; }
};

// What a form does: every edit goes to the field's entry point, validation on.
class FormDelegate : public ui::TextFieldDelegate {
  public:
    // Works only with fields derived from `MTValidatedTextField`; the result of the cast is used
    // without a null check.
    std::optional<bool> textFieldShouldChangeCharactersInRange(
        const std::shared_ptr<ui::TextField>& textField, gfx::TextRange range,
        const std::string& replacement) override {
        ++asked;
        auto field = std::dynamic_pointer_cast<MTValidatedTextField>(textField);
        return field->shouldChangeCharactersInRange(range, replacement, validate);
    }
    // Passed on with every edit. When false, the validator's filter still applies, but the field's
    // validity is not judged.
    bool validate = true;
    int asked = 0;
};

// Places a field in the window with the form as its delegate, drives it like a user and counts
// validity notifications. Tests compare counts before and after a step, or from zero in a new
// fixture.
class TextFieldTest : public ctltest::ControlFixture {
  protected:
    // Keeps the concrete field type, so callers can use subclass methods without casting.
    template <class Field>
    std::shared_ptr<Field> place(std::shared_ptr<Field> field) {
        field->setFrame({20, 100, 300, 44});
        field->setAccessibilityIdentifier("field");
        field->setDelegate(form_);
        window()->addSubview(field);
        return field;
    }
    // Installing a validator makes the field invalid at once without a notification, so tests that
    // use this start invalid with a count of zero.
    std::shared_ptr<MTValidatedTextField> validatedField(std::shared_ptr<MTTextValidator> validator) {
        auto field = place(ui::View::create<MTValidatedTextField>());
        field->setValidator(std::move(validator));
        return field;
    }
    // Counts "MTTextFieldValidationChanged" posts.
    int validationNotices() const { return *notices_; }

    void SetUp() override {
        ctltest::ControlFixture::SetUp();
        // The counter is shared with the handler, so it stays alive for as long as the handler
        // does.
        notices_ = std::make_shared<int>(0);
        // No sender is given, so posts from any field are counted.
        token_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kMTTextFieldValidationChangedNotification, nullptr,
            [counter = notices_](const fnd::Notification&) { ++*counter; });
    }
    void TearDown() override {
        // Drops the observer before the base fixture tears down, so nothing posted during teardown
        // is counted.
        token_ = {};
        ctltest::ControlFixture::TearDown();
    }

    // The fixture owns the form, because a field takes its delegate as a weak pointer and would
    // not keep it alive.
    std::shared_ptr<FormDelegate> form_ = std::make_shared<FormDelegate>();
    ui::Driver driver_{ui::Application::shared()};

  private:
    std::shared_ptr<int> notices_;
    // The observer lives as long as this token, so it must be a member and not a local in `SetUp`.
    fnd::Subscription token_;
};

// ---- The e-mail edit filter ----

TEST_F(TextFieldTest, EmailFilterOnTypedAndPastedText) {
    // Each row gives the text entered, how it is entered and what must remain. The same kind of
    // bad character appears typed and pasted, because the filter judges whole edits.
    struct Row {
        const char* name;
        std::string input;
        bool paste;  // one edit of the whole text, else one key press per character
        std::string shown;
    };
    // 10004 characters in a single edit, to show that the filter accepts a valid paste whatever
    // its length.
    const std::string longAddress = std::string(5000, 'a') + "@" + std::string(5000, 'b') + ".se";
    const std::vector<Row> table = {
        {"plain address typed", "anna.berg+tv_1%x-y@example.se", false, "anna.berg+tv_1%x-y@example.se"},
        {"space typed is dropped", "an na@ex.se", false, "anna@ex.se"},
        {"address pasted", "anna@example.se", true, "anna@example.se"},
        {"paste with a space is refused whole", "anna @example.se", true, ""},
        {"accented letters", "Åsa.Öberg@exämple.se", false, "Åsa.Öberg@exämple.se"},
        {"title case and other scripts", "ǅ.Σοφία@例", true, ""},  // 例 is no cased letter
        {"Greek and Cyrillic letters", "Σοφία.Иван@x.se", true, "Σοφία.Иван@x.se"},
        {"Arabic-Indic digits", "a١٢٣@x.se", true, "a١٢٣@x.se"},
        {"emoji typed is dropped", "a😀b@x.se", false, "ab@x.se"},
        {"emoji pasted is refused", "a😀b@x.se", true, ""},
        {"combining mark typed is dropped", "e\xCC\x81@x.se", false, "e@x.se"},
        {"combining mark pasted is refused", "e\xCC\x81@x.se", true, ""},
        {"other symbols", "a!#$&*=?^{}|~'/b", false, "ab"},
        {"long paste", longAddress, true, longAddress},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A new field for each row, so text, caret and validity all start from nothing.
        auto field = validatedField(std::make_shared<AtSignEmailValidator>());
        ASSERT_TRUE(field->becomeFirstResponder());
        // A key press is an edit of one character, so a refused one loses only itself.
        // `insertText` hands over the whole string as one edit, so a single bad character refuses
        // all of it.
        if (row.paste)
            field->insertText(row.input);
        else
            ASSERT_TRUE(driver_.typeText(field, row.input)) << driver_.lastError();
        EXPECT_EQ(field->text(), row.shown);
        // The caret counts UTF-16 units, not bytes: an accented letter is one unit here but two
        // bytes in the string.
        EXPECT_EQ(field->caretOffset(), fnd::utf16Length(row.shown));
        // Validity follows the text that is left, not the input: a refused paste leaves an empty
        // field, which is invalid.
        EXPECT_EQ(field->isValid(), row.shown.find('@') != std::string::npos);
        field->removeFromSuperview();
    }
}

// Deletion replaces a range with nothing, which has to pass even where the text being removed,
// such as the emoji, could not have been entered.
TEST_F(TextFieldTest, DeletionIsAlwaysAcceptedByBothStockValidators) {
    // The pointers are cast to the base type so that one list can hold both validators.
    for (std::shared_ptr<MTTextValidator> validator :
         {std::shared_ptr<MTTextValidator>(std::make_shared<AtSignEmailValidator>()),
          std::shared_ptr<MTTextValidator>(std::make_shared<MTTextFieldValidator>())}) {
        auto field = validatedField(validator);
        field->setText("a😀@b");
        // Typing an empty string leaves the text as it is; the deletion that follows then removes
        // the final "b".
        ASSERT_TRUE(driver_.typeText(field, ""));
        field->deleteBackward();
        EXPECT_EQ(field->text(), "a😀@");
        // Start 1, length 2: the emoji takes two UTF-16 units, so a length of 1 would cut it in
        // half.
        field->setSelectedRange({1, 2});  // the emoji
        field->deleteBackward();
        EXPECT_EQ(field->text(), "a@");
        EXPECT_EQ(field->caretOffset(), 1u);  // where the deleted selection began
        // Puts the caret at the end of "a@" before the field is cleared.
        field->setSelectedRange({2, 0});
        ASSERT_TRUE(driver_.clearText(field));
        EXPECT_EQ(field->text(), "");
        // Empty text is invalid for both validators, even though the edit that led to it was
        // accepted.
        EXPECT_FALSE(field->isValid());
        field->removeFromSuperview();
    }
}

// ---- Edits, caret and validity ----

TEST_F(TextFieldTest, AcceptedEditPutsTheCaretAfterTheInsertedText) {
    // The stock validator is used because the e-mail filter would refuse the emoji.
    auto field = validatedField(std::make_shared<MTTextFieldValidator>());
    field->setText("abcdef");
    ASSERT_TRUE(field->becomeFirstResponder());
    // Starts at offset 2 and covers two units, so the insertion replaces text as well as adding
    // it.
    field->setSelectedRange({2, 2});  // "cd"
    field->insertText("XY😀");
    EXPECT_EQ(field->text(), "abXY😀ef");
    EXPECT_EQ(field->selectedRange(), (gfx::TextRange{6, 0}));  // 2 + "XY" + a surrogate pair
    // Typing goes on where the caret stands.
    ASSERT_TRUE(driver_.typeText(field, "é"));
    EXPECT_EQ(field->text(), "abXY😀éef");
    // "é" is one UTF-16 unit, so the caret moves from 6 to 7 and stands before "ef".
    EXPECT_EQ(field->caretOffset(), 7u);
    EXPECT_TRUE(field->isValid());
}

TEST_F(TextFieldTest, WithoutValidationTheTextFieldAppliesTheEdit) {
    // The form still asks the field about every edit, but with validation off. The validity then
    // stays as `setValidator` left it.
    form_->validate = false;
    auto field = validatedField(std::make_shared<AtSignEmailValidator>());
    ASSERT_TRUE(driver_.typeText(field, "a b@c"));
    EXPECT_EQ(field->text(), "ab@c");  // the filter still holds
    EXPECT_FALSE(field->isValid());    // but nothing judged the text
    EXPECT_EQ(validationNotices(), 0);
}

TEST_F(TextFieldTest, RefusedEditRevalidatesTheUnchangedText) {
    auto field = validatedField(std::make_shared<AtSignEmailValidator>());
    field->setTextColor(Color::blue());
    ASSERT_TRUE(driver_.typeText(field, "a@b"));
    ASSERT_TRUE(field->isValid());
    // Typing "a@b" has already changed the validity, so only notifications from here on matter.
    const int notices = validationNotices();
    ASSERT_TRUE(driver_.typeText(field, " "));
    EXPECT_EQ(field->text(), "a@b");
    EXPECT_TRUE(field->isValid());
    // The refused edit leads to another check, but the result is still valid, and only a change of
    // validity is announced.
    EXPECT_EQ(validationNotices(), notices);
    EXPECT_EQ(field->textColor(), Color::blue());
}

// One field is taken through all its transitions, so the order of the steps matters. The
// notification total grows only when validity really changes, while the colour is applied again on
// every call.
TEST_F(TextFieldTest, ValidityColoursAndNotificationsFollowTheSteps) {
    auto field = place(ui::View::create<MTValidatedTextField>());
    EXPECT_TRUE(field->isValid());  // made in code
    field->setTextColor(Color::blue());

    // A new validator: invalid at once, silently, colour kept.
    field->setValidator(std::make_shared<MTTextFieldValidator>());
    EXPECT_FALSE(field->isValid());
    EXPECT_EQ(field->textColor(), Color::blue());
    EXPECT_EQ(validationNotices(), 0);

    // Still invalid: red, remembered, no notification (the value did not change).
    EXPECT_FALSE(field->validate());
    EXPECT_EQ(field->textColor(), Color::red());
    EXPECT_EQ(field->validatedFontColor(), Color::blue());
    EXPECT_EQ(validationNotices(), 0);

    // Typing makes it valid: one notification, the remembered colour back.
    ASSERT_TRUE(driver_.typeText(field, "x"));
    EXPECT_TRUE(field->isValid());
    EXPECT_EQ(field->textColor(), Color::blue());
    EXPECT_EQ(validationNotices(), 1);

    // Invalid twice: one notification.
    field->setIsValid(false);
    field->setIsValid(false);
    EXPECT_EQ(validationNotices(), 2);
    EXPECT_EQ(field->textColor(), Color::red());

    // A caller recolours an invalid field: it is remembered and red comes back.
    field->setTextColor(Color::green());
    // Validity does not change here, yet the call has to store the new green and paint red over
    // it, without a notification.
    field->setIsValid(false);
    EXPECT_EQ(field->textColor(), Color::red());
    EXPECT_EQ(field->validatedFontColor(), Color::green());
    EXPECT_EQ(validationNotices(), 2);

    // Restoring does not forget: valid, invalid, valid again gives green both times.
    field->setIsValid(true);
    EXPECT_EQ(field->textColor(), Color::green());
    field->setIsValid(false);
    field->setIsValid(true);
    EXPECT_EQ(field->textColor(), Color::green());
    // Two so far, plus one each for valid, invalid and valid again.
    EXPECT_EQ(validationNotices(), 5);
}

TEST_F(TextFieldTest, NotificationNamesTheField) {
    auto field = validatedField(std::make_shared<MTTextFieldValidator>());
    // The handler writes into shared storage, so what it saw can be read after the notification
    // has been delivered.
    auto object = std::make_shared<std::shared_ptr<void>>();
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kMTTextFieldValidationChangedNotification, nullptr,
        [object](const fnd::Notification& n) { *object = n.object; });
    ASSERT_TRUE(driver_.typeText(field, "a"));
    // The sender is compared as the address of its `ui::View` base. With several bases that
    // address can differ from the one of the derived object, so the cast goes through `ui::View`
    // first.
    EXPECT_EQ(object->get(), static_cast<void*>(static_cast<ui::View*>(field.get())));
}

TEST_F(TextFieldTest, WithoutValidatorEveryEditPassesButTextIsInvalid) {
    auto field = place(ui::View::create<MTValidatedTextField>());
    // Without a validator the field answers true, which leaves applying the edit to the text field
    // itself.
    EXPECT_TRUE(field->shouldChangeCharactersInRange({0, 0}, "x y", true));  // the text field applies it
    ASSERT_TRUE(driver_.typeText(field, "any text 😀"));
    EXPECT_EQ(field->text(), "any text 😀");
    EXPECT_TRUE(field->isValid());  // typing alone judges nothing
    // Text set by the program is judged at once, unlike typed text here. Without a validator the
    // verdict is invalid, and the change from valid accounts for the one notification.
    field->setText("set by the program");
    EXPECT_FALSE(field->isValid());
    EXPECT_EQ(field->textColor(), Color::red());
    EXPECT_EQ(validationNotices(), 1);
}

// A field from a nib starts invalid, while one made in code starts valid. It is not painted red
// before something has been judged.
TEST_F(TextFieldTest, DecodedFieldStartsInvalidUntilValidated) {
    auto field = ui::View::createFromNib<MTValidatedTextField>();
    EXPECT_FALSE(field->isValid());
    EXPECT_FALSE(field->textColor() == Color::red());
}

// ---- The sign-in form's field ----

TEST_F(TextFieldTest, DefaultFieldStaysWhiteAndShowsTheTintWhileEditing) {
    auto field = place(ui::View::create<VLDefaultTextField>());
    // `setValidator` makes the field invalid, but this subclass keeps its white text in either
    // state.
    field->setValidator(std::make_shared<MTTextFieldValidator>());
    EXPECT_EQ(field->textColor(), Color::white());
    EXPECT_EQ(field->backgroundColor(), LumenoTheme::defaultBackgroundColor());
    EXPECT_EQ(field->layer()->borderWidth(), 1);
    EXPECT_EQ(field->layer()->cornerRadius(), 3);

    // Setting the text triggers a check, but the field was already invalid, so nothing is
    // announced.
    field->setText("");
    EXPECT_FALSE(field->isValid());
    EXPECT_EQ(field->textColor(), Color::white());  // never red
    EXPECT_EQ(validationNotices(), 0);

    ASSERT_TRUE(driver_.typeText(field, "secret"));
    // The border colour is updated during layout, so a pass is needed after each change of focus
    // before it can be checked.
    field->layoutIfNeeded();
    EXPECT_EQ(field->layer()->borderColor(), LumenoTheme::defaultTintColor());
    EXPECT_TRUE(field->isValid());
    ASSERT_TRUE(field->resignFirstResponder());
    field->layoutIfNeeded();
    EXPECT_EQ(field->layer()->borderColor(), Color::white());

    // 20 points off each side and 10 off top and bottom: 300 - 40 = 260 and 44 - 20 = 24. Text at
    // rest and text being edited use the same rectangle, so it does not jump when editing begins.
    EXPECT_EQ(field->textRectForBounds({0, 0, 300, 44}), (gfx::Rect{20, 10, 260, 24}));
    EXPECT_EQ(field->editingRectForBounds({0, 0, 300, 44}), (gfx::Rect{20, 10, 260, 24}));
    field->setPlaceholder("Password");
    // Reads the attributed text used for drawing, since the placeholder set above is a plain
    // string without colour, offset or font.
    auto placeholder = field->placeholderForDrawing();
    EXPECT_EQ(placeholder.string(), "Password");
    auto attributes = placeholder.attributesAt(0);
    EXPECT_EQ(std::get<Color>(attributes.at(gfx::kForegroundColorAttribute)), LumenoTheme::slabColor());
    EXPECT_EQ(std::get<double>(attributes.at(gfx::kBaselineOffsetAttribute)), -4.0);
    EXPECT_EQ(std::get<gfx::Font>(attributes.at(gfx::kFontAttribute)), field->font());
}

// The nib route must not leave out the styling that creation in code applies.
TEST_F(TextFieldTest, DefaultFieldFromNibRunsTheSameSetUp) {
    auto field = ui::View::createFromNib<VLDefaultTextField>();
    EXPECT_EQ(field->textColor(), Color::white());
    EXPECT_EQ(field->layer()->borderColor(), Color::white());
    EXPECT_EQ(field->layer()->borderWidth(), 1);
}

// ---- Themed fields: per-state colours and the errored state ----

TEST_F(TextFieldTest, DecodedThemeableFieldDefaults) {
    auto field = place(ui::View::createFromNib<ThemeableTextField>());
    EXPECT_EQ(field->layer()->borderColor(), Color::gray());
    EXPECT_EQ(field->placeholderTextColor(), Color::black());
    EXPECT_EQ(field->customState(), CS::Normal);
    EXPECT_FALSE(field->textColor().has_value());  // the table applies at the first validity change
    field->setValidator(std::make_shared<MTTextFieldValidator>());
    // The field goes from invalid to valid here, and that change brings the normal entry of the
    // colour table into use.
    ASSERT_TRUE(driver_.typeText(field, "a"));
    EXPECT_EQ(field->textColor(), Color::black());
    // 12 points off each side and 9 off top and bottom: 300 - 24 = 276 and 44 - 18 = 26.
    EXPECT_EQ(field->textRectForBounds({0, 0, 300, 44}), (gfx::Rect{12, 9, 276, 26}));
    field->setPlaceholder("E-mail");
    auto attributes = field->placeholderForDrawing().attributesAt(0);
    EXPECT_EQ(std::get<Color>(attributes.at(gfx::kForegroundColorAttribute)), Color::black());
    EXPECT_EQ(std::get<double>(attributes.at(gfx::kBaselineOffsetAttribute)), -5.0);
}

// The placeholder is drawn in the field's own colour when the view tree is rendered.
TEST_F(TextFieldTest, PlaceholderIsRenderedInItsColour) {
    // Draws the view into an image at scale 1, so one point is one pixel, and counts the pixels
    // that pass the test.
    auto countPixels = [](ui::View& view, auto&& test) {
        auto context = gfx::DrawingContext::beginImage(view.bounds().size, false, 1);
        view.drawViewHierarchyInRect(view.bounds());
        auto image = context->makeImage();
        int count = 0;
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x)
                if (test(image->pixel(x, y))) ++count;
        return count;
    };
    auto field = ui::View::createFromNib<ThemeableTextField>();
    field->setFrame({0, 0, 200, 44});
    field->setPlaceholder("MMMM");
    field->setPlaceholderTextColor(Color::red());
    // Loose limits, so softened glyph edges may miss while the solid parts of the letters still
    // count.
    auto reddish = [](gfx::RGBA8 p) { return p.a > 128 && p.r > 200 && p.g < 60 && p.b < 60; };
    EXPECT_GT(countPixels(*field, reddish), 20);
    field->setPlaceholderTextColor(Color::blue());
    // The same letters in blue must leave no reddish pixel, which shows that the count above came
    // from the placeholder and not from the field itself.
    EXPECT_EQ(countPixels(*field, reddish), 0);

    auto plain = ui::View::create<VLDefaultTextField>(gfx::Rect{0, 0, 200, 44});
    plain->setPlaceholder("MMMM");
    // Light grey glyph pixels, against an empty placeholder (the white border alone).
    auto slabGrey = [](gfx::RGBA8 p) { return p.r >= 190 && p.r <= 210 && p.r == p.g && p.g == p.b; };
    // Counted with the text first and then without it. The difference is what the letters add,
    // with a margin of 10 pixels.
    const int withText = countPixels(*plain, slabGrey);
    plain->setPlaceholder("");
    EXPECT_GT(withText, countPixels(*plain, slabGrey) + 10);
}

// An entry for the exact combination of states wins. Otherwise the single states are tried in the
// order errored, selected, disabled, highlighted, and normal comes last.
TEST_F(TextFieldTest, LookupOrderOfStates) {
    const Color n = Color::white(), h = Color::blue(), d = Color::green(), s = Color::yellow(),
                e = Color::red();
    struct Row {
        const char* name;
        std::vector<std::pair<CS, Color>> entries;
        CS state;
        // Empty when none of the row's own entries answers; the test then expects the defaults
        // that came from the nib.
        std::optional<Color> found;
    };
    const CS E = ControlStateErrored;
    const std::vector<Row> table = {
        {"exact", {{CS::Normal, n}, {CS::Highlighted, h}}, CS::Highlighted, h},
        {"highlighted and disabled, highlighted only",
         {{CS::Normal, n}, {CS::Highlighted, h}},
         CS::Highlighted | CS::Disabled,
         h},
        {"disabled outranks highlighted",
         {{CS::Normal, n}, {CS::Highlighted, h}, {CS::Disabled, d}},
         CS::Highlighted | CS::Disabled,
         d},
        {"selected outranks disabled",
         {{CS::Normal, n}, {CS::Disabled, d}, {CS::Selected, s}},
         CS::Selected | CS::Disabled,
         s},
        {"errored outranks selected",
         {{CS::Normal, n}, {CS::Selected, s}, {E, e}},
         E | CS::Selected | CS::Highlighted,
         e},
        {"a combined entry wins",
         {{CS::Normal, n}, {E, e}, {E | CS::Highlighted, d}},
         E | CS::Highlighted,
         d},
        {"normal last", {{CS::Normal, n}, {CS::Selected, s}}, E | CS::Highlighted, n},
        {"nothing at all", {{CS::Highlighted, h}}, CS::Disabled, std::nullopt},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto field = ui::View::createFromNib<ThemeableTextField>();
        // Start from the tables the rows give (the decoded normal entries are replaced or kept).
        for (const auto& [state, color] : row.entries) {
            // Border and text have separate tables. Both get the same entries, so the lookup order
            // is checked for each.
            field->setBorderColor(color, state);
            field->setTextColor(color, state);
        }
        // The expectations start out equal and part only where the defaults answer, since those
        // are black for text and grey for the border.
        std::optional<Color> expectedText = row.found;
        std::optional<Color> expectedBorder = row.found;
        if (!row.found) {
            // The decoded defaults still answer normal.
            expectedText = Color::black();
            expectedBorder = Color::gray();
        }
        EXPECT_EQ(field->getBorderColorForState(row.state), expectedBorder);
        EXPECT_EQ(field->getTextColorForState(row.state), expectedText);
    }
}

// The border follows the state at once, while the text colour waits for a change of validity.
// Errored and invalid are separate: the field can be valid and still errored.
TEST_F(TextFieldTest, ErroredChangesTheBorderNowAndTheTextAtTheNextValidityChange) {
    auto field = place(ui::View::createFromNib<ThemeableTextField>());
    field->setTextColor(Color::white(), CS::Normal);
    field->setTextColor(Color::red(), ControlStateErrored);
    field->setBorderColor(Color::blue(), CS::Normal);
    field->setBorderColor(Color::magenta(), ControlStateErrored);
    // The field is in its normal state, so setting the normal entries recolours it straight away.
    EXPECT_EQ(field->textColor(), Color::white());
    EXPECT_EQ(field->layer()->borderColor(), Color::blue());

    field->setErrored(true);
    EXPECT_TRUE(field->errored());
    EXPECT_EQ(field->state(), ControlStateErrored);
    // The errored bit is combined with the platform's own state bits, so its value must not
    // collide with theirs.
    EXPECT_EQ(static_cast<unsigned>(field->state()), 0x10000u);
    EXPECT_EQ(field->layer()->borderColor(), Color::magenta());
    EXPECT_EQ(field->textColor(), Color::white());

    // A validity change (typing) recolours the text from the errored entry; the bit stays.
    field->setValidator(std::make_shared<MTTextFieldValidator>());
    ASSERT_TRUE(driver_.typeText(field, "ok"));
    EXPECT_TRUE(field->isValid());
    EXPECT_EQ(field->textColor(), Color::red());
    EXPECT_TRUE(field->errored());

    // Invalid text is never left red by the base: the state's entry is applied after it.
    field->setErrored(false);
    EXPECT_EQ(field->layer()->borderColor(), Color::blue());
    ASSERT_TRUE(driver_.clearText(field));
    EXPECT_FALSE(field->isValid());
    EXPECT_EQ(field->textColor(), Color::white());
    // One for becoming valid by typing and one for becoming invalid by clearing. Setting the
    // validator or the errored state posts nothing.
    EXPECT_EQ(validationNotices(), 2);
}

TEST_F(TextFieldTest, ColourForAnotherStateIsStoredNotApplied) {
    auto field = ui::View::createFromNib<ThemeableTextField>();
    // Together with the next line the current state is highlighted and errored, so an entry for
    // highlighted alone is not an exact match.
    field->setHighlighted(true);
    field->setErrored(true);
    field->setTextColor(Color::green(), CS::Highlighted);
    field->setBorderColor(Color::green(), CS::Highlighted);
    EXPECT_NE(field->textColor(), Color::green());
    EXPECT_NE(field->layer()->borderColor(), Color::green());
    EXPECT_EQ(field->getTextColorForState(CS::Highlighted), Color::green());
    // The exact state applies at once.
    field->setBorderColor(Color::cyan(), CS::Highlighted | ControlStateErrored);
    EXPECT_EQ(field->layer()->borderColor(), Color::cyan());
}

TEST_F(TextFieldTest, EnabledSelectedAndHighlightedRecolourOnlyTheBorder) {
    auto field = ui::View::createFromNib<ThemeableTextField>();
    field->setBorderColor(Color::white(), CS::Normal);
    field->setBorderColor(Color::green(), CS::Disabled);
    field->setBorderColor(Color::yellow(), CS::Selected);
    // A text colour is stored for disabled only to show that disabling the field does not apply
    // it.
    field->setTextColor(Color::magenta(), CS::Disabled);
    field->setEnabled(false);
    EXPECT_EQ(field->layer()->borderColor(), Color::green());
    EXPECT_FALSE(field->textColor() == Color::magenta());
    // The field is now disabled and selected, and selected comes first in the lookup, so yellow
    // replaces green.
    field->setSelected(true);
    EXPECT_EQ(field->layer()->borderColor(), Color::yellow());
    field->setSelected(false);
    // Both states are now cleared, so the normal entry answers again.
    field->setEnabled(true);
    EXPECT_EQ(field->layer()->borderColor(), Color::white());
}

// ---- The search field ----

class SearchFieldTest : public TextFieldTest {
  protected:
    // Decoded from a nib and themed as in the adult app. It ends up without a delegate, so typing
    // applies edits directly and judges nothing.
    std::shared_ptr<SearchThemeableTextField> searchField() {
        auto field = place(ui::View::createFromNib<SearchThemeableTextField>());
        AdultModeTheme::singleton()->applyToThemeableTextField(*field, ThemeTextFieldType::Search);
        field->setDelegate(
            std::weak_ptr<ui::TextFieldDelegate>());  // the search bar's own delegate is not ours
        return field;
    }
};

TEST_F(SearchFieldTest, OverlaysAndGeometry) {
    auto field = searchField();
    auto magnifier = std::dynamic_pointer_cast<ui::ImageView>(field->leftView());
    ASSERT_TRUE(magnifier && magnifier->image());
    EXPECT_EQ(magnifier->image()->name(), "btn_search_searchbar");
    EXPECT_TRUE(magnifier->image()->isTemplate());
    EXPECT_EQ(magnifier->contentMode(), ui::ContentMode::Left);
    EXPECT_EQ(field->leftViewMode(), ui::TextFieldViewMode::Always);

    auto clear = std::dynamic_pointer_cast<ui::Button>(field->rightView());
    ASSERT_TRUE(clear);
    auto x = clear->imageForState(CS::Normal);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->name(), "btn_search_x");
    EXPECT_TRUE(x->isTemplate());
    EXPECT_EQ(clear->frame().size, x->size());
    // The clear button takes its place at all times, since its view mode is always on, and is
    // hidden only by its alpha.
    EXPECT_EQ(clear->alpha(), 0);
    EXPECT_EQ(field->rightViewMode(), ui::TextFieldViewMode::Always);
    EXPECT_EQ(field->clearButtonMode(), ui::TextFieldViewMode::Never);
    EXPECT_EQ(clear->tintColor(), Color::gray());  // the adult theme's tint of the right view

    const gfx::Rect bounds{0, 0, 300, 44};
    const gfx::Rect left = field->leftViewRectForBounds(bounds);
    EXPECT_EQ(left.origin.x, 8);
    EXPECT_EQ(left.size.width, 20);
    // The qualified call skips the override and gives the base position, so only the extra 8-point
    // shift to the left is checked.
    EXPECT_EQ(field->rightViewRectForBounds(bounds).origin.x,
              field->ThemeableTextField::rightViewRectForBounds(bounds).origin.x - 8);
    // 30 points are kept free on each side, 300 - 60 = 240. The magnifier ends at 8 + 20 = 28, so
    // the text starts just past it.
    EXPECT_EQ(field->textRectForBounds(bounds), (gfx::Rect{30, 0, 240, 44}));
    EXPECT_EQ(field->editingRectForBounds(bounds), (gfx::Rect{30, 0, 240, 44}));
}

TEST_F(SearchFieldTest, FocusShowsTheHighlightedBorderAndLeavingRestoresIt) {
    for (auto idiom : {fnd::UserInterfaceIdiom::Phone, fnd::UserInterfaceIdiom::Pad}) {
        // Set before the field is made, because the normal border colour depends on the device
        // when the theme is applied.
        fnd::Device::current().setUserInterfaceIdiom(idiom);
        auto field = searchField();
        const Color normal =
            idiom == fnd::UserInterfaceIdiom::Pad ? LumenoTheme::slabColor() : Color::white();
        EXPECT_EQ(field->layer()->borderColor(), normal);
        // Typing makes the field first responder. That sets the highlighted state, and the border
        // follows it through the colour table.
        ASSERT_TRUE(driver_.typeText(field, "Drama"));
        EXPECT_TRUE(field->isHighlighted());
        EXPECT_EQ(field->layer()->borderColor(), LumenoTheme::dezodiBlueColor());
        ASSERT_TRUE(field->resignFirstResponder());
        EXPECT_FALSE(field->isHighlighted());
        EXPECT_EQ(field->layer()->borderColor(), normal);
        field->removeFromSuperview();
    }
}

// Vetoes the end of editing, so resigning first responder fails.
class RefusesToEnd : public ui::TextFieldDelegate {
  public:
    std::optional<bool> textFieldShouldEndEditing(const std::shared_ptr<ui::TextField>&) override {
        return false;
    }
};

TEST_F(SearchFieldTest, AFieldThatMayNotResignStaysHighlighted) {
    auto field = searchField();
    auto stubborn = std::make_shared<RefusesToEnd>();
    field->setDelegate(stubborn);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The highlight may be dropped only after resigning has succeeded; otherwise a field still
    // being edited would look idle.
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isHighlighted());
    // Resigning when not first responder never highlights.
    field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>());
    field->endEditing(true);
    // The field has already resigned, so this call succeeds with nothing to do and must leave the
    // highlight off.
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isHighlighted());
}

TEST_F(SearchFieldTest, ClearButtonClearsValidatesTellsListenersAndHides) {
    auto field = searchField();
    field->setValidator(std::make_shared<MTTextFieldValidator>());
    ASSERT_TRUE(driver_.typeText(field, "Nordic noir"));
    // With no delegate the typed text was not judged, so the field is made valid here. Clearing it
    // then is a real change to invalid.
    ASSERT_TRUE(field->validate());
    // The button starts at alpha 0 and there is no search bar in this test to show it.
    field->rightView()->setAlpha(1);  // the search bar shows it while there is text

    auto changes = std::make_shared<std::vector<std::string>>();
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, nullptr,
        [changes, weak = std::weak_ptr<ui::View>(field)](const fnd::Notification& n) {
            auto f = weak.lock();
            changes->push_back(n.object.get() == static_cast<void*>(f.get()) ? "field" : "other");
        });
    const int notices = validationNotices();
    ASSERT_TRUE(driver_.tap(field->rightView())) << driver_.lastError();
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isValid());
    // Going from valid to invalid posts exactly one notification.
    EXPECT_EQ(validationNotices(), notices + 1);
    // One entry only: clearing reports a single text change and names this field as the sender.
    EXPECT_EQ(*changes, std::vector<std::string>{"field"});
    EXPECT_EQ(field->rightView()->alpha(), 0);
}

// The kids theme is applied to a fresh field, because `searchField()` would already have set the
// adult colours.
TEST_F(SearchFieldTest, FamilySearchFieldKeepsNoHighlightedColourOfItsOwn) {
    auto field = place(ui::View::createFromNib<SearchThemeableTextField>());
    field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>());
    KidsModeTheme::singleton()->applyToThemeableTextField(*field, ThemeTextFieldType::Search);
    ASSERT_TRUE(driver_.typeText(field, "Pingu"));
    EXPECT_TRUE(field->isHighlighted());
    // The field is highlighted but its border stays white, in contrast to the adult theme, which
    // has its own colour for this state.
    EXPECT_EQ(field->layer()->borderColor(), Color::white());
    EXPECT_EQ(field->placeholderTextColor(), Color::fromWhite(1, 0.5));
    EXPECT_EQ(field->textColor(), Color::white());
}

}  // namespace
