// The PIN digit row, the number pad and the PIN entry view built from their nibs: digits in and out,
// the cell states, the container order by tag, the delete key, the full-row report and the shake.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "KidsMode/NumberPadView.h"
#include "KidsMode/PINDigitView.h"
#include "KidsMode/PINEntryView.h"
#include "KidsMode/PINEntryViewDeleteButton.h"
#include "KidsMode/PINView.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace {

using State = PINDigitView::State;

struct Reports : PINEntryViewDelegate {
    std::vector<std::string> texts;
    void pinFilledWithText(const std::string& text) override { texts.push_back(text); }
};

class PINEntryViewTest : public vtest::AppFixture {
  protected:
    std::vector<State> states(const PINView& row) {
        std::vector<State> out;
        for (const auto& cell : row.pinDigitViews()) out.push_back(cell->state());
        return out;
    }
    std::vector<std::string> digits(const PINView& row) {
        std::vector<std::string> out;
        for (const auto& cell : row.pinDigitViews()) out.push_back(cell->digitLabel()->text());
        return out;
    }
    void press(PINEntryView& entry, int digit) {
        for (const auto& button : entry.numberPadView()->numberPadButtons())
            if (button->tag() == digit) button->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    }
};

// Each state sets the alpha of the digit, the dot and the underline, and leaves the texts.
TEST_F(PINEntryViewTest, TheThreeCellStatesShowTheDigitTheDotOrTheUnderline) {
    auto cell = PINDigitView::build();
    EXPECT_EQ(cell->state(), State::Unset);
    cell->setCharacter('7');
    struct Row {
        State state;
        double digit, dot, underline;
    };
    for (const Row& row : {Row{State::Unset, 0, 0, 1}, Row{State::SetAndVisible, 1, 0, 1},
                           Row{State::SetAndInvisible, 0, 1, 0}}) {
        cell->setState(row.state);
        EXPECT_EQ(cell->digitLabel()->alpha(), row.digit);
        EXPECT_EQ(cell->dotLabel()->alpha(), row.dot);
        EXPECT_EQ(cell->underlineView()->alpha(), row.underline);
        EXPECT_EQ(cell->digitLabel()->text(), "7");
    }
    cell->setCharacter(std::nullopt);
    EXPECT_EQ(cell->digitLabel()->text(), "");
    EXPECT_EQ(cell->underlineView()->backgroundColor(), LumenoTheme::dezodiBlueColor());
}

// Push shows the digit, then masks it within half a second; the text is there at once. A full row
// and an empty row ignore push and pop; clear empties at once.
TEST_F(PINEntryViewTest, TheRowPushesPopsAndClears) {
    auto row = PINView::build(KidsModeTheme::singleton());
    ASSERT_EQ(row->maxPINLength(), 4u);
    ui::AnimationRecorder animations;
    row->pushCharacter('1');
    row->pushCharacter('2');
    EXPECT_EQ(row->pinText(), "12");
    ASSERT_EQ(animations.count(), 2u);
    const auto push = animations.records().at(0);
    EXPECT_EQ(push.kind, ui::AnimationKind::Keyframes);
    EXPECT_EQ(push.duration, PINView::pushAnimationDuration);
    ASSERT_EQ(push.keyframes.size(), 2u);
    EXPECT_EQ(push.keyframes[1].relativeStartTime, 0.8);
    EXPECT_EQ(states(*row), (std::vector<State>{State::SetAndInvisible, State::SetAndInvisible, State::Unset,
                                                State::Unset}));
    EXPECT_EQ(digits(*row), (std::vector<std::string>{"1", "2", "", ""}));

    row->pushCharacter('3');
    row->pushCharacter('4');
    animations.clear();
    row->pushCharacter('5');
    EXPECT_EQ(row->pinText(), "1234") << "a full row ignores a fifth digit";
    EXPECT_EQ(animations.count(), 0u);

    row->popCharacter();
    EXPECT_EQ(row->pinText(), "123");
    EXPECT_EQ(animations.last().duration, PINView::popAnimationDuration);
    EXPECT_EQ(states(*row).back(), State::Unset);
    EXPECT_EQ(digits(*row).back(), "");

    row->clearWithAnimated(false);
    EXPECT_EQ(row->pinText(), "");
    EXPECT_EQ(states(*row), std::vector<State>(4, State::Unset));
    animations.clear();
    row->popCharacter();
    EXPECT_EQ(animations.count(), 0u) << "pop on an empty row does nothing";
    settle();
}

// The containers are ordered by tag whatever their order; the adult theme greys the digits.
TEST_F(PINEntryViewTest, ContainersFollowTheirTagsAndTheThemeColoursTheCells) {
    auto row = PINView::build(AdultModeTheme::singleton());
    std::vector<std::shared_ptr<ui::View>> containers;
    for (int tag : {3, 1, 2, 0}) {
        auto container = ui::View::create();
        container->setTag(tag);
        containers.push_back(container);
    }
    row->setPinDigitViewContainers(containers);
    std::vector<int> tags;
    for (const auto& container : row->pinDigitViewContainers()) tags.push_back(container->tag());
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(row->pinDigitViews().at(0)->digitLabel()->textColor(), LumenoTheme::slabColor());
    auto family = PINView::build(KidsModeTheme::singleton());
    EXPECT_EQ(family->pinDigitViews().at(0)->dotLabel()->textColor(), LumenoTheme::dezodiBlueColor());
}

// The pad reports the tag of 0 to 9 only, to a delegate that still exists; first focus is the 1 key.
TEST_F(PINEntryViewTest, ThePadReportsDigitsAndFocusesTheOneKey) {
    struct Pressed : NumberPadViewDelegate {
        std::vector<int> numbers;
        void didPressNumber(int number) override { numbers.push_back(number); }
    };
    auto pad = NumberPadView::build(KidsModeTheme::singleton());
    auto delegate = std::make_shared<Pressed>();
    pad->setDelegate(delegate);
    ASSERT_EQ(pad->numberPadButtons().size(), 10u);
    for (int tag : {0, 9, 10, -1}) {
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setTag(tag);
        pad->numberButtonPressed(button);
    }
    EXPECT_EQ(delegate->numbers, (std::vector<int>{0, 9}));
    EXPECT_EQ(pad->preferredFocusedView()->tag(), 1);
    delegate.reset();
    pad->numberButtonPressed(pad->numberPadButtons().front());  // no delegate left: nothing
}

// Four digits report once, a fifth re-reports the same PIN; the delete key shows exactly while there
// is a digit; the animated clear shakes -10, +10, -10, +10, 0 with the PIN still there (digits pressed
// meanwhile are ignored), then empties.
TEST_F(PINEntryViewTest, TheEntryReportsAFullRowAndShakesBeforeItEmpties) {
    auto entry = PINEntryView::build(KidsModeTheme::singleton());
    auto reports = std::make_shared<Reports>();
    entry->setDelegate(reports);
    EXPECT_EQ(entry->deleteButton()->alpha(), 0);
    EXPECT_FALSE(entry->deleteButton()->visible());

    entry->deleteButtonPressed();
    EXPECT_FALSE(entry->deleteButton()->visible()) << "delete on an empty row";
    press(*entry, 5);
    EXPECT_TRUE(entry->deleteButton()->visible());
    entry->deleteButtonPressed();
    EXPECT_FALSE(entry->deleteButton()->visible());
    entry->didPressNumber(10);
    entry->didPressNumber(-1);
    EXPECT_EQ(entry->pinView()->pinText(), "");

    for (int digit : {4, 0, 9, 2}) press(*entry, digit);
    EXPECT_EQ(reports->texts, (std::vector<std::string>{"4092"}));
    press(*entry, 7);
    EXPECT_EQ(reports->texts, (std::vector<std::string>{"4092", "4092"}));

    ui::AnimationRecorder animations;
    entry->clearWithAnimated(true);
    const auto shake = animations.last();
    EXPECT_EQ(shake.kind, ui::AnimationKind::Keyframes);
    EXPECT_EQ(shake.duration, PINEntryView::clearAnimationDuration);
    std::vector<double> offsets;
    for (const auto& change : shake.changesFor(entry->pinViewContainerView().get(), "transform"))
        offsets.push_back(std::get<gfx::AffineTransform>(change.to).tx);
    EXPECT_EQ(offsets, (std::vector<double>{-10, 10, -10, 10, 0}));
    EXPECT_EQ(entry->pinView()->pinText(), "4092") << "the PIN stays while the row shakes";
    press(*entry, 3);
    EXPECT_EQ(reports->texts.size(), 2u) << "a digit during the shake checks the old PIN again";
    settle(0.4);
    EXPECT_EQ(entry->pinView()->pinText(), "4092");
    settle(0.2);
    EXPECT_EQ(entry->pinView()->pinText(), "");
    EXPECT_FALSE(entry->deleteButton()->visible());

    press(*entry, 1);
    entry->clearWithAnimated(false);
    EXPECT_EQ(entry->pinView()->pinText(), "");
    EXPECT_EQ(entry->deleteButton()->alpha(), 0);
    EXPECT_EQ(entry->preferredFocusedView(), entry->numberPadView());
}

}  // namespace
