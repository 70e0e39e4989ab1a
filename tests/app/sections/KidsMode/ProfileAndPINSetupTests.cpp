// The profile choice, the Family primer and the set-PIN screen against the back end, and the whole
// road: the adult card, the primer, a new PIN, the Family section, and out again with that PIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "KidsMode/KidsModeExitViewController.h"
#include "KidsMode/KidsModePrimerViewController.h"
#include "KidsMode/KidsModeSetPINViewController.h"
#include "KidsMode/PINEntryView.h"
#include "KidsMode/PINScreenNavigationController.h"
#include "KidsMode/PINView.h"
#include "KidsMode/ProfileSelectionCollectionViewCell.h"
#include "KidsMode/ProfileSelectionViewController.h"
#include "KidsModeTestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "foundation/UserDefaults.h"
#include "ui/Label.h"
#include "ui/Render.h"

namespace {

using kidstest::KidsModeFixture;

struct Choices : ProfileSelectorDelegate {
    std::vector<int> types;
    void didSelectProfileWithViewController(const std::shared_ptr<ui::ViewController>&, int type) override {
        types.push_back(type);
    }
};

class ProfileAndPINSetupTest : public KidsModeFixture {
  protected:
    void SetUp() override {
        KidsModeFixture::SetUp();
        ProfileManager::setActiveProfile(ProfileType::None);
        choices_ = std::make_shared<Choices>();
    }
    std::shared_ptr<ProfileSelectionViewController> showChooser() {
        chooser_ = ProfileSelectionViewController::buildWithTheme(AdultModeTheme::singleton(), choices_);
        navigation_ = ui::NavigationController::create(chooser_);
        present(navigation_);
        return chooser_;
    }
    std::shared_ptr<KidsModePrimerViewController> showPrimer() {
        auto primer = KidsModePrimerViewController::buildWithTheme(KidsModeTheme::singleton(), finished_);
        navigation_ = ui::NavigationController::create(primer);
        present(navigation_);
        return primer;
    }
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(navigation_->topViewController());
    }
    void tap(const std::string& identifier) {
        ASSERT_TRUE(driver_.tap(ui::Query::id(identifier))) << driver_.lastError();
    }
    void enter(const std::string& pin) {
        for (char digit : pin) tap(std::string("number") + digit);
    }
    void snapshot(const std::string& name) {
        const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
        const std::filesystem::path path = std::filesystem::path(dir ? dir : home()) / (name + ".png");
        EXPECT_TRUE(ui::writeKeyWindowPNG(path.string())) << path;
    }

    std::shared_ptr<Choices> choices_;
    std::shared_ptr<ProfileSelectionViewController> chooser_;
    std::shared_ptr<ui::NavigationController> navigation_;
};

// The Family card reports 2 at once and reads nothing; the adult card reads the settings and reports 1
// when the PIN is set up or declined; the choice is stored before anything is read.
TEST_F(ProfileAndPINSetupTest, TheCardsReportTheChoiceAndTheAdultCardReadsTheSettings) {
    showChooser();
    EXPECT_EQ(chooser_->title(), "Choose Profile");
    tap("familyProfileCard");
    EXPECT_EQ(choices_->types, (std::vector<int>{2}));
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(kVTLMHasFinishedProfileSelection));
    EXPECT_EQ(settingsReads(), 0u);

    struct Row {
        std::optional<std::string> ignore, pin;
    };
    for (const Row& row : {Row{"true", ""}, Row{"false", "1234"}}) {
        setSettings(row.ignore, row.pin);
        choices_->types.clear();
        tap("adultProfileCard");
        ASSERT_TRUE(quiet());
        EXPECT_EQ(choices_->types, (std::vector<int>{1}));
        EXPECT_EQ(navigation_->topViewController(), chooser_) << "no primer";
    }
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
}

// A failed read shows the error alert; the choice already stored stays and nothing is reported.
TEST_F(ProfileAndPINSetupTest, AFailedReadShowsTheAlertAndKeepsTheStoredChoice) {
    server_->setFaultMode(vantor::backend::FaultMode::MalformedXml);
    showChooser();
    tap("adultProfileCard");
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertTitle(), "Error");
    EXPECT_TRUE(choices_->types.empty());
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(kVTLMHasFinishedProfileSelection));
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    server_->setFaultMode(vantor::backend::FaultMode::None);
}

// The card size: the width shared by the two cards at 1.2 times their height, shrunk to the height,
// and centred.
TEST_F(ProfileAndPINSetupTest, TheCardsShareTheWidthAndAreCentred) {
    showChooser();
    struct Row {
        gfx::Size collection, card;
        double inset;
    };
    for (const Row& row : {Row{{375, 240}, {187.5, 225}, 0}, Row{{600, 240}, {200, 240}, 100}}) {
        auto collection = chooser_->collectionView();
        collection->setFrame({{0, 0}, row.collection});
        auto& layout = *collection->collectionViewLayout();
        EXPECT_EQ(chooser_->sizeForItemAtIndexPath(*collection, layout, {0, 0}), row.card);
        EXPECT_EQ(chooser_->insetForSectionAtIndex(*collection, layout, 0),
                  (gfx::EdgeInsets{0, row.inset, 0, row.inset}));
    }
    auto cell = ui::View::create<ProfileSelectionCollectionViewCell>({{0, 0}, {187, 225}});
    cell->themeForProfile(ProfileType::Adult);
    EXPECT_EQ(cell->titleLabel()->text(), "") << "no cached first name";
    cell->themeForProfile(ProfileType::Kids);
    EXPECT_EQ(cell->titleLabel()->text(), "FAMILY");
}

// The whole road: adult card, primer (no PIN yet), "Set PIN", four digits saved on the server, the
// adult choice reported once; then in the Family section the exit screen takes that PIN.
TEST_F(ProfileAndPINSetupTest, ChoosingAdultSetsAPINThatThenLeavesTheFamilySection) {
    setSettings("false", "");
    showChooser();
    snapshot(isPad() ? "chooser-tablet" : "chooser-phone");
    tap("adultProfileCard");
    ASSERT_TRUE(quiet());
    auto primer = top<KidsModePrimerViewController>();
    ASSERT_TRUE(primer) << "no PIN set up: the primer";
    EXPECT_TRUE(choices_->types.empty());
    EXPECT_TRUE(navigation_->isNavigationBarHidden());
    EXPECT_TRUE(driver_.exists(ui::Query::text("Maybe Later")));
    snapshot("primer-phone");

    tap("setPINButton");
    pass(1.0);
    auto setPIN = top<KidsModeSetPINViewController>();
    ASSERT_TRUE(setPIN);
    EXPECT_EQ(setPIN->finishedDelegate(), chooser_) << "the primer's delegate";
    EXPECT_FALSE(navigation_->isNavigationBarHidden());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    events();
    enter("135");
    pass(1.0);  // the typed digits masked by dots
    snapshot("setpin-phone");
    enter("7");
    setPIN->pinFilledWithText("1357");  // a digit on the full row: no second save
    ASSERT_TRUE(quiet());
    EXPECT_EQ(setting("kidsModePIN"), "1357");
    EXPECT_EQ(setting("kidsModeIgnore"), "false");
    EXPECT_EQ(settingsWrites(), 1u);
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_SetPIN"}));
    EXPECT_EQ(choices_->types, (std::vector<int>{1}));

    // In the Family section, the page presents the exit screen; the new PIN opens it.
    root_->dismissViewControllerAnimated(false);
    pass(1.0);
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto exit = KidsModeExitViewController::buildWithTheme(KidsModeTheme::singleton(), finished_);
    navigation_ = ui::NavigationController::create<PINScreenNavigationController>(exit);
    present(navigation_);
    enter("1357");
    ASSERT_TRUE(quiet());
    EXPECT_EQ(finished_->successes, 1);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_ExitWithPIN"}));
}

// "Maybe Later" reports at once and stores nothing; "Don't Ask Again" stores {true, ""} then reports;
// offline it shows the alert, the primer stays, and a second tap sends its event again.
TEST_F(ProfileAndPINSetupTest, MaybeLaterAndDontAskAgain) {
    auto primer = showPrimer();
    tap("skipPINSetupButton");
    EXPECT_EQ(finished_->successes, 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_PINMaybeLater"}));
    EXPECT_EQ(settingsWrites(), 0u);

    server_->setFaultMode(vantor::backend::FaultMode::HtmlContentType);
    net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::NotReachable);
    tap("ignorePINSetupButton");
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertMessage(), "Sorry, No network connection is available at the moment.");
    EXPECT_EQ(finished_->successes, 1);
    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    pass(1.0);
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_PINDoNotAskAgain"}));

    server_->setFaultMode(vantor::backend::FaultMode::None);
    net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
    tap("ignorePINSetupButton");
    primer->ignorePINSetupButtonPressed();  // a second tap in the same turn, before the spinner blocks
    ASSERT_TRUE(quiet());
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_PINDoNotAskAgain"}));
    EXPECT_EQ(settingsWrites(), 2u) << "the failed save and one more";
    EXPECT_EQ(finished_->successes, 2);
    EXPECT_EQ(setting("kidsModeIgnore"), "true");
    EXPECT_EQ(setting("kidsModePIN"), "");
}

// "Set PIN", back, then "Maybe Later": the phone's status bar turns light again on the way back, the
// primer hides the bar again, nothing is saved and success is reported once with no "Family_SetPIN".
TEST_F(ProfileAndPINSetupTest, SetPINThenBackThenMaybeLater) {
    auto primer = showPrimer();
    events();
    tap("setPINButton");
    pass(1.0);
    ASSERT_TRUE(top<KidsModeSetPINViewController>());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    enter("12");
    tap("Back");
    pass(1.0);
    EXPECT_EQ(top<KidsModePrimerViewController>(), primer);
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_TRUE(navigation_->isNavigationBarHidden());
    tap("skipPINSetupButton");
    pass(1.0);
    EXPECT_EQ(finished_->successes, 1);
    EXPECT_EQ(finished_->last.lock(), primer);
    EXPECT_EQ(events(), (std::vector<std::string>{"Family/Family_PINMaybeLater"}));
    EXPECT_EQ(settingsWrites(), 0u);
}

// A failed save: the alert, no event, the entry empty after "OK", and a new PIN sends a new update.
TEST_F(ProfileAndPINSetupTest, AFailedSaveClearsTheEntryForAnotherTry) {
    auto primer = showPrimer();
    tap("setPINButton");
    pass(1.0);
    auto setPIN = top<KidsModeSetPINViewController>();
    ASSERT_TRUE(setPIN);
    events();
    server_->setFaultMode(vantor::backend::FaultMode::HtmlContentType);
    enter("2468");
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertMessage(),
              "A problem has occurred and the service may be temporarily unavailable.");
    ASSERT_TRUE(driver_.tapAlertButton("OK"));
    pass(1.0);
    EXPECT_EQ(setPIN->pinEntryView()->pinView()->pinText(), "");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(finished_->successes, 0);

    server_->setFaultMode(vantor::backend::FaultMode::None);
    enter("2468");
    ASSERT_TRUE(quiet());
    EXPECT_EQ(settingsWrites(), 2u);
    EXPECT_EQ(setting("kidsModePIN"), "2468");
    EXPECT_EQ(finished_->successes, 1);
}

// On a tablet the pop-up takes the size of the screen on top: the chooser's, then the primer's.
TEST_F(ProfileAndPINSetupTest, OnATabletThePopUpFollowsTheScreenOnTop) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    makeWindow();
    setSettings("false", "");
    showChooser();
    EXPECT_NEAR(navigation_->view()->frame().size.height, 240, 1);
    snapshot("chooser-tablet");
    tap("adultProfileCard");
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(top<KidsModePrimerViewController>());
    EXPECT_NEAR(navigation_->view()->frame().size.height, 549, 1);
    EXPECT_NEAR(navigation_->view()->frame().size.width, 375, 1);
    snapshot("primer-tablet");
}

// A PIN that is not four digits is refused before anything is sent: one console line, the spinner
// stops, neither handler runs.
TEST_F(ProfileAndPINSetupTest, ARefusedPINIsNotSent) {
    auto setPIN = KidsModeSetPINViewController::buildWithTheme(KidsModeTheme::singleton(), finished_);
    navigation_ = ui::NavigationController::create(setPIN);
    present(navigation_);
    for (const char* pin : {"12a4", "123"}) {
        testing::internal::CaptureStdout();
        setPIN->saveKidsModeConfiguration(KidsModeConfiguration(false, std::string(pin)));
        settle();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind("PIN validation error: ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
        EXPECT_TRUE(setPIN->view()->isUserInteractionEnabled()) << "the spinner stopped";
    }
    EXPECT_TRUE(waitUntilQuiet());
    EXPECT_EQ(settingsWrites(), 0u);
    EXPECT_EQ(finished_->successes, 0);
    EXPECT_FALSE(topAlert());
}

}  // namespace
