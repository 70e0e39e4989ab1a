/*
 * Shows alerts, action sheets, alert views and activity sheets in a simulated app and checks who
 * gets the tap, when callbacks run and what is released. The fixture puts up a key window with one
 * text view, and each test then shows something on top and acts on it by button title, by touch or
 * from code. A tap takes the alert off the shared on-screen stack at once, while handlers and
 * delegate calls wait for the main loop. Most checks therefore come in two rounds, one before
 * runUntilIdle() and one after it.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "ui/ActivityViewController.h"
#include "ui/AlertController.h"
#include "ui/AlertRegistry.h"
#include "ui/AlertView.h"
#include "ui/Driver.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;

// Turns each delegate call into one line such as "clicked(1) tag 1" in a journal shared with the
// test, so a single comparison covers which calls came, their order, the button index and the
// alert's tag.
class AlertDelegate : public ui::AlertViewDelegate {
  public:
    explicit AlertDelegate(JournalPtr journal) : journal_(std::move(journal)) {}
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override { note("clicked", alert, index); }
    void willDismissWithButtonIndex(ui::AlertView& alert, int index) override {
        note("willDismiss", alert, index);
    }
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override {
        note("didDismiss", alert, index);
        visibleAtDidDismiss = alert.isVisible();
    }
    // Starts as true, so a false value later proves both that didDismiss ran and that the alert
    // was already hidden by then.
    bool visibleAtDidDismiss = true;

  private:
    void note(const std::string& what, ui::AlertView& alert, int index) {
        journal_->push_back(what + "(" + std::to_string(index) + ") tag " + std::to_string(alert.tag()));
    }
    JournalPtr journal_;
};

class AlertTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = ui::Window::create();
        root = ui::ViewController::create();
        root->view()->addSubview(textView("Behind", {20, 100, 200, 40}));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // With settling off, a driver tap returns before the main loop has run, which lets a test
        // look at the state between the tap and its handlers.
        driver.setSettlesAfterActions(false);
    }
    ui::AlertRegistry& registry() { return ui::AlertRegistry::shared(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    ui::Driver driver;
};

TEST_F(AlertTest, AlertControllerLeavesAtOnceAndItsHandlerRunsOnTheMainLoop) {
    std::vector<std::string> handled;
    auto alert =
        ui::AlertController::create("Error", "A problem has occurred.", ui::AlertControllerStyle::Alert);
    // All the actions share this handler, so the recorded title tells which button ran. It
    // captures by reference, so the loop must be run while handled is still in scope.
    auto note = [&](const std::shared_ptr<ui::AlertAction>& action) { handled.push_back(action->title()); };
    alert->addAction(ui::AlertAction::create("Retry", ui::AlertActionStyle::Default, note));
    alert->addAction(ui::AlertAction::create("Cancel", ui::AlertActionStyle::Cancel, note));
    {
        fnd::LogCapture log;
        // A second cancel action is refused with a log message rather than an exception. The
        // capture covers just this call, and the action count stays at two.
        alert->addAction(ui::AlertAction::create("Close", ui::AlertActionStyle::Cancel, note));
        EXPECT_TRUE(log.contains("only one cancel action"));
    }
    ASSERT_EQ(alert->actions().size(), 2u);

    root->presentViewController(alert, true);
    // The registry deals in OnScreenAlert pointers, so the controller is cast to that base before
    // the addresses are compared.
    ASSERT_EQ(registry().topAlert().get(), static_cast<ui::OnScreenAlert*>(alert.get()));
    advance(1);
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Retry", "Cancel"}));

    ASSERT_TRUE(driver.tapAlertButton("Retry"));
    EXPECT_TRUE(handled.empty()) << "handlers wait for the main loop";
    EXPECT_EQ(driver.topAlert(), nullptr) << "off the stack at once";
    // Index 1 is Cancel, a different button from the one tapped, and it is refused too. A quick
    // second tap therefore cannot queue another handler.
    EXPECT_FALSE(alert->tapButton(1)) << "one tap per alert";
    runUntilIdle();
    EXPECT_EQ(handled, std::vector<std::string>{"Retry"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(driver.tapAlertButton("Retry"));
    EXPECT_EQ(driver.lastError(), "no alert on screen");
}

TEST_F(AlertTest, AlertButtonsTakeTouchesAndCoverWhatIsBehind) {
    std::vector<std::string> handled;
    auto alert = ui::AlertController::create("Log Out", std::nullopt, ui::AlertControllerStyle::ActionSheet);
    alert->addAction(
        ui::AlertAction::create("Log Out", ui::AlertActionStyle::Destructive,
                                [&](const auto& action) { handled.push_back(action->title()); }));
    alert->addAction(ui::AlertAction::create("Cancel", ui::AlertActionStyle::Cancel, {}));
    root->presentViewController(alert, false);
    runUntilIdle();

    // The driver goes by what a touch would reach, so a view under the sheet refuses the tap even
    // though it is still in the hierarchy.
    EXPECT_FALSE(driver.tap(ui::Query::text("Behind")));
    EXPECT_EQ(driver.lastError(), "TextView is covered by View");
    // Two views read "Log Out" (the sheet's title and its button): the button is the one a finger reaches.
    auto button = driver.find(ui::Query::text("Log Out"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->className(), "AlertButton");
    // With settling back on, the tap runs the loop itself. The handler has run and the sheet is
    // gone by the next lines, without a call to runUntilIdle().
    driver.setSettlesAfterActions(true);
    ASSERT_TRUE(driver.tap(button));
    EXPECT_EQ(handled, std::vector<std::string>{"Log Out"});
    EXPECT_TRUE(driver.tap(ui::Query::text("Behind")));
}

TEST_F(AlertTest, AlertViewShowsAboveEverythingWithoutTakingKeyAndTellsItsDelegateLater) {
    auto journal = makeJournal();
    auto delegate = std::make_shared<AlertDelegate>(journal);
    std::weak_ptr<ui::AlertView> watch;
    {
        // The cancel title takes index 0 and the others follow, so "OK" is 1 and the later
        // addition is 2. The inner scope drops the test's only strong pointer, which leaves the
        // weak one to show who else owns the alert.
        auto alert =
            ui::AlertView::create("Log Out", "Are you sure you want to log out?", delegate, "Cancel", {"OK"});
        alert->setTag(1);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        EXPECT_EQ(alert->addButtonWithTitle("Later"), 2);
        alert->show();
        watch = alert;
        ASSERT_TRUE(alert->alertWindow());
        EXPECT_EQ(alert->alertWindow()->windowLevel(), ui::kWindowLevelAlert);
        EXPECT_EQ(app().windows().back(), alert->alertWindow());
    }
    ASSERT_FALSE(watch.expired()) << "the on-screen stack keeps a shown alert view";
    // The alert's window is topmost, but the app's own window stays key.
    EXPECT_EQ(app().keyWindow(), window);
    EXPECT_TRUE(driver.exists(ui::Query::text("Are you sure you want to log out?")))
        << "windows above the key one";

    ASSERT_TRUE(driver.tapAlertButton("OK"));
    EXPECT_TRUE(journal->empty());
    EXPECT_EQ(app().windows(), std::vector<std::shared_ptr<ui::Window>>{window}) << "its window goes at once";
    runUntilIdle();
    // All three calls arrive in one run of the loop, in this order, and carry the index of "OK".
    EXPECT_EQ(*journal,
              (std::vector<std::string>{"clicked(1) tag 1", "willDismiss(1) tag 1", "didDismiss(1) tag 1"}));
    EXPECT_FALSE(delegate->visibleAtDidDismiss);
    EXPECT_TRUE(watch.expired()) << "released once dismissed";
}

TEST_F(AlertTest, DismissingAnAlertViewFromCodeClicksNothing) {
    auto journal = makeJournal();
    auto delegate = std::make_shared<AlertDelegate>(journal);
    auto alert = ui::AlertView::create("Error", "Something", delegate, "OK");
    alert->show();
    // Unlike a tap, this reports to the delegate before it returns, so no loop run is needed.
    // There is no "clicked" entry, and the tag is 0 because none was set.
    alert->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(*journal, (std::vector<std::string>{"willDismiss(0) tag 0", "didDismiss(0) tag 0"}));
    EXPECT_EQ(registry().topAlert(), nullptr);
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertTest, TheStackListsAlertsInTheOrderShownAndTheTopOneTakesTheTap) {
    auto first = ui::AlertView::create("First", "", nullptr, "OK");
    auto second = ui::AlertView::create("Second", "", nullptr, "OK");
    first->show();
    auto sheet = ui::AlertController::create("Third", "", ui::AlertControllerStyle::Alert);
    sheet->addAction(ui::AlertAction::create("Done", ui::AlertActionStyle::Default));
    root->presentViewController(sheet, false);
    // Created before the sheet but shown after it, so it lands on top: the stack follows the order
    // of showing, not of creation.
    second->show();
    std::vector<std::string> titles;
    for (const auto& alert : registry().alerts())
        titles.push_back(alert->alertKind() + " " + alert->alertTitle());
    EXPECT_EQ(titles,
              (std::vector<std::string>{"AlertView First", "AlertController Third", "AlertView Second"}));

    EXPECT_FALSE(registry().tapButton("Done")) << "only the top alert takes taps";
    EXPECT_TRUE(registry().tapButton("OK"));
    // The next alert down becomes the top one as soon as the tap returns, before the loop runs.
    EXPECT_EQ(registry().topAlert()->alertTitle(), "Third");
    runUntilIdle();
}

TEST_F(AlertTest, ActivitySheetRecordsItsItemsAndTheChoice) {
    struct Case {
        std::string button;
        std::optional<std::string> type;
        bool completed;
    };
    // The buttons say the platform's titles; the completion names the type.
    for (const Case& c : {Case{"Mail", std::string(ui::kActivityTypeMail), true},
                          Case{"Copy", std::string(ui::kActivityTypeCopyToPasteboard), true},
                          Case{"Open in Browser", std::string("Open in Browser"), true},
                          Case{"Cancel", std::nullopt, false}}) {
        auto sheet =
            ui::ActivityViewController::create({fnd::Value("http://example.org/page")}, {"Open in Browser"});
        sheet->setExcludedActivityTypes({ui::kActivityTypePrint});
        // The outer optional says whether the handler ran and the inner one holds the type. After
        // Cancel the outer is set and the inner is empty, which a single optional could not tell
        // from a handler that never ran.
        std::optional<std::optional<std::string>> reported;
        bool completed = false;
        sheet->setCompletionWithItemsHandler([&](const std::optional<std::string>& type, bool done) {
            reported = type;
            completed = done;
        });
        root->presentViewController(sheet, false);
        runUntilIdle();
        ASSERT_EQ(sheet->activityItems().size(), 1u);
        EXPECT_EQ(driver.topAlert()->alertMessage(), "http://example.org/page");
        EXPECT_EQ(driver.topAlert()->buttonTitles(),
                  (std::vector<std::string>{"Mail", "Message", "Copy", "Open in Browser", "Cancel"}));
        auto copy = driver.find(ui::Query::text("Copy"));
        EXPECT_TRUE(copy && copy->className() == "AlertButton") << "the button says it";
        ASSERT_TRUE(driver.tapAlertButton(c.button));
        EXPECT_FALSE(reported.has_value());
        runUntilIdle();
        ASSERT_TRUE(reported.has_value()) << c.button;
        EXPECT_EQ(*reported, c.type);
        EXPECT_EQ(completed, c.completed);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

}  // namespace
