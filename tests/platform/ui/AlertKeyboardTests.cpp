// The keyboard while an alert is up: Return and Escape press the alert's buttons, typing goes into its
// text fields, and nothing reaches the page beneath it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "foundation/Device.h"
#include "ui/ActivityViewController.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/detail/AlertViews.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using ui::AlertAction;
using ui::AlertActionStyle;
using ui::AlertController;
using ui::AlertControllerStyle;
using Key = ui::InputRouter::Key;

// A navigation stack two screens deep (Escape would go back) whose top screen has a text field being
// edited (typing would go there).
class AlertKeyboardTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = ui::Window::create();
        auto first = ui::ViewController::create();
        top = ui::ViewController::create();
        navigation = ui::NavigationController::create(first);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(top, false);
        field = ui::View::create<ui::TextField>({20, 100, 300, 40});
        top->view()->addSubview(field);
        runUntilIdle();
        ASSERT_TRUE(field->becomeFirstResponder());
    }
    void TearDown() override {
        input.reset();
        UiFixture::TearDown();
    }

    // An alert whose handlers write the title of the button pressed.
    std::shared_ptr<AlertController> alert(
        const std::vector<std::pair<std::string, AlertActionStyle>>& actions,
        AlertControllerStyle style = AlertControllerStyle::Alert) {
        auto made = AlertController::create("Title", "Message", style);
        for (const auto& [title, actionStyle] : actions)
            made->addAction(AlertAction::create(
                title, actionStyle, [this](const auto& action) { pressed.push_back(action->title()); }));
        return made;
    }
    void present(const std::shared_ptr<ui::ViewController>& alert) {
        top->presentViewController(alert, false);
        runUntilIdle();
    }
    // The titles of the alert's buttons drawn bold.
    static std::vector<std::string> boldButtons(const ui::View& view) {
        std::vector<std::string> titles;
        if (auto button = dynamic_cast<const ui::detail::AlertButtonView*>(&view); button && button->isBold())
            titles.push_back(button->title());
        for (const auto& sub : view.subviews()) {
            auto more = boldButtons(*sub);
            titles.insert(titles.end(), more.begin(), more.end());
        }
        return titles;
    }
    bool press(Key key) {
        bool taken = input->key(key);
        runUntilIdle();
        return taken;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::ViewController> top;
    std::shared_ptr<ui::TextField> field;
    std::vector<std::string> pressed;
    std::unique_ptr<ui::InputRouter> input = std::make_unique<ui::InputRouter>();
    ui::Driver driver;
};

// Return presses the button drawn bold as the default: the preferred one, else the cancel one (so
// Return on a confirmation without a preferred action is the safe answer). An alert of one button takes
// Return for it; a destructive button only when it is the preferred one.
TEST_F(AlertKeyboardTest, ReturnPressesTheButtonDrawnAsTheDefault) {
    const auto cancel = AlertActionStyle::Cancel, plain = AlertActionStyle::Default,
               destructive = AlertActionStyle::Destructive;
    struct Case {
        std::vector<std::pair<std::string, AlertActionStyle>> actions;
        std::optional<std::size_t> preferred;
        std::optional<std::string> pressed;
    };
    const Case cases[] = {
        {{{"Cancel", cancel}, {"OK", plain}}, std::nullopt, "Cancel"},
        {{{"Cancel", cancel}, {"OK", plain}}, 1, "OK"},
        {{{"OK", plain}}, std::nullopt, "OK"},
        {{{"Log Out", destructive}, {"Cancel", cancel}}, std::nullopt, "Cancel"},
        {{{"Log Out", destructive}, {"Cancel", cancel}}, 0, "Log Out"},
        {{{"Keep", plain}, {"Delete", destructive}, {"Cancel", cancel}}, 1, "Delete"},
        {{{"Keep", plain}, {"Delete", destructive}, {"Cancel", cancel}}, std::nullopt, "Cancel"},
        // An alert with its one button: that one, whatever its style, unless it destroys.
        {{{"OK", cancel}}, std::nullopt, "OK"},
        {{{"Delete", destructive}}, std::nullopt, std::nullopt},
        // Nothing drawn as the default and two buttons that could be meant: neither.
        {{{"Keep", plain}, {"Delete", destructive}}, std::nullopt, std::nullopt},
        {{{"Play", plain}, {"Download", plain}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions.front().first + " " + std::to_string(c.actions.size()) +
                     (c.preferred ? " preferred " + std::to_string(*c.preferred) : ""));
        pressed.clear();
        auto shown = alert(c.actions);
        if (c.preferred) shown->setPreferredAction(shown->actions()[*c.preferred]);
        present(shown);
        const auto bold = boldButtons(*shown->view());
        EXPECT_LE(bold.size(), 1u);
        EXPECT_EQ(press(Key::Return), c.pressed.has_value());
        if (c.pressed) {
            EXPECT_EQ(pressed, std::vector<std::string>{*c.pressed});
            EXPECT_EQ(top->presentedViewController(), nullptr);
            if (c.actions.size() > 1) {
                EXPECT_EQ(bold, std::vector<std::string>{*c.pressed}) << "the bold one";
            }
        } else {
            EXPECT_TRUE(pressed.empty());
            EXPECT_TRUE(bold.empty());
            ASSERT_NE(driver.topAlert(), nullptr) << "still up";
            ASSERT_TRUE(driver.tapAlertButton(c.actions.front().first));
            runUntilIdle();
        }
    }
    EXPECT_TRUE(field->text().empty()) << "the return key never reached the field beneath";
}

// A sign-in alert whose preferred button waits for its fields.
TEST_F(AlertKeyboardTest, ReturnDoesNotPressADisabledButton) {
    auto shown = alert({{"Cancel", AlertActionStyle::Cancel}, {"Sign In", AlertActionStyle::Default}});
    shown->setPreferredAction(shown->actions()[1]);
    shown->actions()[1]->setEnabled(false);
    present(shown);
    EXPECT_FALSE(press(Key::Return));
    EXPECT_TRUE(pressed.empty());
    EXPECT_NE(driver.topAlert(), nullptr);
}

TEST_F(AlertKeyboardTest, EscapePressesTheCancelButtonAndNeverGoesBackBeneath) {
    present(alert({{"OK", AlertActionStyle::Default}, {"Cancel", AlertActionStyle::Cancel}}));
    EXPECT_TRUE(press(Key::Escape));
    EXPECT_EQ(pressed, std::vector<std::string>{"Cancel"});
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    // Without a cancel button Escape does nothing at all.
    pressed.clear();
    present(alert({{"OK", AlertActionStyle::Default}}));
    EXPECT_FALSE(press(Key::Escape));
    EXPECT_TRUE(pressed.empty());
    EXPECT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the screen beneath stays";
    ASSERT_TRUE(driver.tapAlertButton("OK"));
    runUntilIdle();

    // With the alert gone, Escape goes back again.
    EXPECT_TRUE(press(Key::Escape));
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(AlertKeyboardTest, OnATabletEscapeTakesAnActionSheetsPopoverAwayEvenWithoutACancelButton) {
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    present(alert({{"Play", AlertActionStyle::Default}, {"Delete", AlertActionStyle::Destructive}},
                  AlertControllerStyle::ActionSheet));
    EXPECT_TRUE(press(Key::Escape));
    EXPECT_EQ(driver.topAlert(), nullptr);
    EXPECT_EQ(top->presentedViewController(), nullptr);
    EXPECT_TRUE(pressed.empty()) << "no button was pressed";

    // Its cancel button is not drawn in the popover, so nothing there is the default for Return;
    // Escape still cancels, as a tap outside does.
    present(alert({{"Play", AlertActionStyle::Default}, {"Cancel", AlertActionStyle::Cancel}},
                  AlertControllerStyle::ActionSheet));
    EXPECT_FALSE(press(Key::Return));
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(press(Key::Escape));
    EXPECT_EQ(pressed, std::vector<std::string>{"Cancel"});

    // On a phone the sheet shows its buttons: only a cancel button takes Escape.
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
    present(alert({{"Play", AlertActionStyle::Default}}, AlertControllerStyle::ActionSheet));
    EXPECT_FALSE(press(Key::Escape));
    EXPECT_NE(driver.topAlert(), nullptr);
}

// Return presses what a sheet draws bold, whichever kind of sheet it is: on a phone its "Cancel", in a
// tablet's popover (where "Cancel" is not shown) nothing; Escape cancels either. The activity sheet is
// the web screen's share sheet.
TEST_F(AlertKeyboardTest, ReturnOnASheetPressesWhatItDrawsBoldAndEscapeCancels) {
    struct Sheet {
        const char* kind;
        std::function<std::shared_ptr<ui::ViewController>()> make;
    };
    std::optional<std::string> shared;
    const Sheet sheets[] = {
        {"an action sheet",
         [this] {
             return alert({{"Play", AlertActionStyle::Default}, {"Cancel", AlertActionStyle::Cancel}},
                          AlertControllerStyle::ActionSheet);
         }},
        {"the share sheet",
         [this, &shared] {
             auto sheet = ui::ActivityViewController::create({fnd::Value("https://example.com/help")});
             sheet->setPopoverSource(field);
             sheet->setCompletionWithItemsHandler(
                 [this, &shared](const std::optional<std::string>& type, bool) {
                     shared = type;
                     pressed.push_back(type.value_or("Cancel"));
                 });
             return std::static_pointer_cast<ui::ViewController>(sheet);
         }},
    };
    struct Device {
        fnd::UserInterfaceIdiom idiom;
        bool returnCancels;
    } const devices[] = {{fnd::UserInterfaceIdiom::Phone, true}, {fnd::UserInterfaceIdiom::Pad, false}};
    for (const Device& device : devices) {
        fnd::Device::current().setUserInterfaceIdiom(device.idiom);
        for (const Sheet& sheet : sheets) {
            SCOPED_TRACE(std::string(sheet.kind) + (device.returnCancels ? " on a phone" : " on a tablet"));
            pressed.clear();
            shared.reset();
            auto shown = sheet.make();
            present(shown);
            ASSERT_NE(driver.topAlert(), nullptr);
            const auto bold = boldButtons(*shown->view());
            EXPECT_EQ(press(Key::Return), device.returnCancels);
            if (device.returnCancels) {
                EXPECT_EQ(bold, std::vector<std::string>{"Cancel"}) << "drawn bold";
                EXPECT_EQ(pressed, std::vector<std::string>{"Cancel"});
                EXPECT_EQ(top->presentedViewController(), nullptr);
                present(sheet.make());
            } else {
                EXPECT_TRUE(bold.empty()) << "nothing drawn bold";
                EXPECT_TRUE(pressed.empty()) << "nothing pressed";
                EXPECT_NE(top->presentedViewController(), nullptr) << "still up";
            }
            pressed.clear();
            EXPECT_TRUE(press(Key::Escape));
            EXPECT_EQ(pressed, std::vector<std::string>{"Cancel"});
            EXPECT_EQ(top->presentedViewController(), nullptr);
            EXPECT_FALSE(shared.has_value()) << "nothing shared";
        }
    }
    EXPECT_TRUE(field->text().empty()) << "the keys never reached the field beneath";
}

TEST_F(AlertKeyboardTest, TypingGoesIntoTheAlertsFieldNotThePageBeneath) {
    auto shown = alert({{"Cancel", AlertActionStyle::Cancel}, {"Join", AlertActionStyle::Default}});
    shown->addTextFieldWithConfigurationHandler([](ui::AlertTextField& f) { f.setPlaceholder("Name"); });
    shown->addTextFieldWithConfigurationHandler([](ui::AlertTextField& f) { f.setSecureTextEntry(true); });
    shown->addAction(AlertAction::create("Unused", AlertActionStyle::Default));
    shown->setPreferredAction(shown->actions()[1]);
    present(shown);
    auto name = shown->textFields()[0], code = shown->textFields()[1];
    EXPECT_TRUE(name->isFirstResponder()) << "the first field takes the caret as the alert comes up";

    EXPECT_TRUE(input->text("Ann"));
    EXPECT_TRUE(press(Key::Backspace));
    EXPECT_TRUE(input->text("a"));
    EXPECT_EQ(name->text(), "Ana");
    // A click in the second field moves the caret there.
    ASSERT_TRUE(driver.tap(code));
    EXPECT_TRUE(code->isFirstResponder());
    EXPECT_TRUE(input->text("4321"));
    EXPECT_EQ(code->text(), "4321");
    EXPECT_EQ(code->descriptionText(), "\u2022\u2022\u2022\u2022");
    EXPECT_TRUE(field->text().empty()) << "the page's field heard nothing";

    EXPECT_TRUE(press(Key::Return));
    EXPECT_EQ(pressed, std::vector<std::string>{"Join"});
    EXPECT_EQ(driver.topAlert(), nullptr);

    // An alert without fields takes the typing too, into nowhere.
    present(alert({{"OK", AlertActionStyle::Default}}));
    EXPECT_FALSE(input->text("x"));
    EXPECT_FALSE(press(Key::Backspace));
    EXPECT_TRUE(field->text().empty());
    ASSERT_TRUE(driver.tapAlertButton("OK"));
    runUntilIdle();

    // Gone, the page's field has the caret back and takes typing again.
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(input->text("after"));
    EXPECT_EQ(field->text(), "after");
}

// Tab and Shift-Tab move the caret among the alert's fields, round, and never to the page's field
// beneath it; a tab typed is the key, not text. An alert without fields takes the key into nowhere.
TEST_F(AlertKeyboardTest, TabMovesAmongTheAlertsFieldsNotToThePageBeneath) {
    auto shown = alert({{"Cancel", AlertActionStyle::Cancel}, {"Join", AlertActionStyle::Default}});
    shown->addTextFieldWithConfigurationHandler([](ui::AlertTextField& f) { f.setPlaceholder("Name"); });
    shown->addTextFieldWithConfigurationHandler([](ui::AlertTextField& f) { f.setSecureTextEntry(true); });
    present(shown);
    auto name = shown->textFields()[0], code = shown->textFields()[1];
    ASSERT_TRUE(name->isFirstResponder());

    EXPECT_TRUE(press(Key::Tab));
    EXPECT_TRUE(code->isFirstResponder());
    EXPECT_TRUE(press(Key::Tab));
    EXPECT_TRUE(name->isFirstResponder()) << "round to the first";
    EXPECT_TRUE(press(Key::ShiftTab));
    EXPECT_TRUE(code->isFirstResponder()) << "back round to the last";
    EXPECT_TRUE(input->text("12\t"));
    EXPECT_EQ(code->text(), "12");
    EXPECT_TRUE(name->isFirstResponder());
    EXPECT_TRUE(name->text().empty());
    EXPECT_TRUE(field->text().empty()) << "the page's field heard nothing";
    ASSERT_TRUE(driver.tapAlertButton("Cancel"));
    runUntilIdle();

    present(alert({{"OK", AlertActionStyle::Default}}));
    EXPECT_FALSE(press(Key::Tab));
    EXPECT_NE(driver.topAlert(), nullptr);
    ASSERT_TRUE(driver.tapAlertButton("OK"));
    runUntilIdle();
    EXPECT_TRUE(field->isFirstResponder()) << "the page's field has the caret back";
}

// The field that had the caret before an alert with text fields took it has it back once the alert has
// gone, however it went: a click on a button, Return, Escape.
TEST_F(AlertKeyboardTest, TheCaretGoesBackToThePagesFieldWhenAnAlertWithFieldsGoes) {
    struct Case {
        const char* how;
        std::function<bool()> dismiss;
    };
    const Case cases[] = {
        {"a click on Join", [this] { return driver.tapAlertButton("Join"); }},
        {"a click on Cancel", [this] { return driver.tapAlertButton("Cancel"); }},
        {"Return", [this] { return input->key(Key::Return); }},
        {"Escape", [this] { return input->key(Key::Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(field->isFirstResponder());
        auto shown = alert({{"Cancel", AlertActionStyle::Cancel}, {"Join", AlertActionStyle::Default}});
        shown->addTextFieldWithConfigurationHandler();
        shown->setPreferredAction(shown->actions()[1]);
        present(shown);
        ASSERT_TRUE(shown->textFields()[0]->isFirstResponder());
        EXPECT_FALSE(field->isFirstResponder()) << "the alert took the caret";

        ASSERT_TRUE(c.dismiss());
        runUntilIdle();
        ASSERT_EQ(driver.topAlert(), nullptr);
        EXPECT_TRUE(field->isFirstResponder()) << "given back";
        EXPECT_TRUE(input->text("x"));
    }
    EXPECT_EQ(field->text(), "xxxx");

    // A handler that puts the caret elsewhere has the last word.
    auto other = ui::View::create<ui::TextField>({20, 200, 300, 40});
    top->view()->addSubview(other);
    auto shown = AlertController::create("Title", "Message", AlertControllerStyle::Alert);
    shown->addTextFieldWithConfigurationHandler();
    shown->addAction(AlertAction::create("Next", AlertActionStyle::Default,
                                         [other](const auto&) { other->becomeFirstResponder(); }));
    present(shown);
    ASSERT_TRUE(press(Key::Return));
    EXPECT_TRUE(other->isFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
}

// The caret goes back only to a field still shown and able to take it: one hidden or faded out while
// the alert was up (itself or the view it is in), taken off the page or disabled gets nothing, and
// typing reaches it no more; one left as it was, or only half faded, gets it back.
TEST_F(AlertKeyboardTest, TheCaretGoesBackOnlyToAFieldStillShownAndAbleToTakeIt) {
    struct Case {
        const char* change;
        std::function<void(ui::View& box, ui::TextField& pageField)> apply;
        bool givenBack;
    };
    const Case cases[] = {
        {"nothing", [](ui::View&, ui::TextField&) {}, true},
        {"the field hidden", [](ui::View&, ui::TextField& f) { f.setHidden(true); }, false},
        {"the view it is in hidden", [](ui::View& box, ui::TextField&) { box.setHidden(true); }, false},
        {"the field faded out", [](ui::View&, ui::TextField& f) { f.setAlpha(0); }, false},
        {"the view it is in all but faded out", [](ui::View& box, ui::TextField&) { box.setAlpha(0.005); },
         false},
        {"the view it is in half faded", [](ui::View& box, ui::TextField&) { box.setAlpha(0.5); }, true},
        {"the field taken off the page", [](ui::View&, ui::TextField& f) { f.removeFromSuperview(); }, false},
        {"the field disabled", [](ui::View&, ui::TextField& f) { f.setEnabled(false); }, false},
        {"the field made untouchable",
         [](ui::View&, ui::TextField& f) { f.setUserInteractionEnabled(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        auto box = ui::View::create<ui::View>({0, 200, 375, 100});
        auto pageField = ui::View::create<ui::TextField>({20, 20, 300, 40});
        box->addSubview(pageField);
        top->view()->addSubview(box);
        ASSERT_TRUE(pageField->becomeFirstResponder());
        auto shown = alert({{"OK", AlertActionStyle::Default}});
        shown->addTextFieldWithConfigurationHandler();
        present(shown);
        ASSERT_TRUE(shown->textFields()[0]->isFirstResponder());

        c.apply(*box, *pageField);
        ASSERT_TRUE(driver.tapAlertButton("OK"));
        runUntilIdle();
        ASSERT_EQ(driver.topAlert(), nullptr);
        EXPECT_EQ(pageField->isFirstResponder(), c.givenBack);
        EXPECT_EQ(input->text("x"), c.givenBack);
        EXPECT_EQ(pageField->text(), c.givenBack ? "x" : "");
        pageField->resignFirstResponder();
        box->removeFromSuperview();
    }
}

// An alert view has a window of its own that never becomes key; its field still takes the typing.
TEST_F(AlertKeyboardTest, AnAlertViewsFieldTakesTheTypingInItsOwnWindow) {
    auto alertView = ui::AlertView::create("Family PIN", "Enter your PIN.", nullptr, "Cancel", {"OK"});
    alertView->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    alertView->show();
    EXPECT_EQ(app().keyWindow(), window);
    EXPECT_TRUE(input->text("1234"));
    EXPECT_EQ(alertView->textFieldAtIndex(0)->text(), "1234");
    EXPECT_TRUE(field->text().empty());
    EXPECT_TRUE(press(Key::Return)) << "Cancel, drawn bold as the default";
    EXPECT_FALSE(alertView->isVisible());
    EXPECT_TRUE(field->isFirstResponder()) << "the page's field has the caret again";
}

// Keys go where clicks go: to the alert drawn in front, not to the one shown last. An alert view's
// window (at the alert level) is up when an alert is presented in the page's window beneath it.
TEST_F(AlertKeyboardTest, KeysGoToTheAlertDrawnInFrontNotToTheLastShown) {
    auto alertView = ui::AlertView::create("Family PIN", "Enter your PIN.", nullptr, "Cancel", {"OK"});
    alertView->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    alertView->show();
    present(alert({{"Cancel", AlertActionStyle::Cancel}, {"Delete", AlertActionStyle::Destructive}}));
    ASSERT_EQ(driver.topAlert()->alertKind(), "AlertController") << "the last shown, yet beneath";
    EXPECT_EQ(ui::InputRouter::windowAt({375.0 / 2, 667.0 / 2}, nullptr), alertView->alertWindow())
        << "a click in the middle lands on the alert view";

    EXPECT_TRUE(input->text("1234"));
    EXPECT_EQ(alertView->textFieldAtIndex(0)->text(), "1234");
    EXPECT_TRUE(press(Key::Return));
    EXPECT_FALSE(alertView->isVisible()) << "its Cancel pressed";
    EXPECT_TRUE(pressed.empty()) << "Delete, beneath, was not";

    // Gone, the alert beneath is in front and takes the keys.
    EXPECT_TRUE(press(Key::Escape));
    EXPECT_EQ(pressed, std::vector<std::string>{"Cancel"});
    EXPECT_TRUE(field->text().empty());
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

// A higher window without an alert that covers the alert's middle (the full-screen error window above
// the alert level) takes the clicks there: the keys reach neither the alert nor the page beneath. A
// window over a part of the screen away from the alert leaves them to it.
TEST_F(AlertKeyboardTest, AWindowCoveringTheAlertTakesItsKeysAway) {
    auto alertView = ui::AlertView::create("Family PIN", "Enter your PIN.", nullptr, "Cancel", {"OK"});
    alertView->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    alertView->show();
    auto cover = ui::Window::create();
    cover->setWindowLevel(ui::kWindowLevelAlert + 1.0);
    cover->setRootViewController(ui::ViewController::create());
    cover->setHidden(false);
    runUntilIdle();
    ASSERT_EQ(ui::InputRouter::windowAt({375.0 / 2, 667.0 / 2}, nullptr), cover);

    EXPECT_FALSE(input->text("12"));
    EXPECT_FALSE(press(Key::Backspace));
    EXPECT_FALSE(press(Key::Return));
    EXPECT_FALSE(press(Key::Escape));
    EXPECT_TRUE(alertView->isVisible());
    EXPECT_TRUE(alertView->textFieldAtIndex(0)->text().empty());
    EXPECT_TRUE(field->text().empty()) << "nor the page's field beneath both";
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "nor the back gesture";

    cover->setHidden(true);
    auto banner = ui::Window::create(gfx::Rect{0, 0, 375, 64});
    banner->setWindowLevel(ui::kWindowLevelAlert + 1.0);
    banner->setRootViewController(ui::ViewController::create());
    banner->setHidden(false);
    runUntilIdle();
    EXPECT_TRUE(input->text("12"));
    EXPECT_EQ(alertView->textFieldAtIndex(0)->text(), "12");
    EXPECT_TRUE(press(Key::Return));
    EXPECT_FALSE(alertView->isVisible());
    EXPECT_TRUE(field->text().empty());
}

}  // namespace
