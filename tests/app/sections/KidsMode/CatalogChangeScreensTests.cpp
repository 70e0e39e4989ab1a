// The start-up chain's password gate and catalogue-change notice on their own: texts by tenant, the
// stored "shown" flag, the gate's button and Return key, its forgot-password form, a sign-in through
// the back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "API/VLDiscriminator.h"
#include "KidsMode/CatalogChangeKidsModeExitViewController.h"
#include "KidsMode/CatalogChangeViewController.h"
#include "KidsModeTestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Views/ThemeableTextField.h"
#include "foundation/UserDefaults.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Render.h"

namespace {

using kidstest::KidsModeFixture;

// Shows the password gate and the notice as the root of a navigation controller, works them
// through driver_ with taps and typing, and counts what they report to their delegates. Counting
// instead of setting a flag lets a test tell one report from two. tenant() has to run before a
// screen is built, since the expected texts depend on the current tenant. navigation_ keeps the
// latest controller, so a test can check which screen is on top after each step.
struct GateDone : CatalogChangeKidsModeExitViewControllerDelegate {
    int count = 0;
    void catalogChangeKidsModeExitViewControllerDidFinish(
        const std::shared_ptr<CatalogChangeKidsModeExitViewController>&) override {
        ++count;
    }
};
struct NoticeDone : CatalogChangeViewControllerDelegate {
    int count = 0;
    void catalogChangeViewControllerDidFinish(const std::shared_ptr<CatalogChangeViewController>&) override {
        ++count;
    }
};

class CatalogChangeScreensTest : public KidsModeFixture {
  protected:
    // The discriminator hangs on the shared app environment and outlives the fixture, so it is
    // removed here to keep one test's tenant out of the next.
    void TearDown() override {
        VLAppEnvironment::current().setDiscriminator(nullptr);
        KidsModeFixture::TearDown();
    }
    static void tenant(VLRegionTenant current) {
        auto discriminator =
            VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", "VTLM"}}));
        discriminator->setCurrentTenant(current);
    }
    // Returns the screen with its concrete type, so callers reach its labels and buttons without a
    // cast. Each call replaces navigation_, so topViewController() speaks only of the screen shown
    // last.
    template <class T>
    std::shared_ptr<T> showInNavigation(std::shared_ptr<T> screen) {
        navigation_ = ui::NavigationController::create(screen);
        present(navigation_);
        return screen;
    }
    std::shared_ptr<ui::NavigationController> navigation_;
};

// Tenants 1 and 2 give the notice its own title and body, and the gate one shared text; "I
// Understand" reports once per press; appearing marks the notice as shown.
TEST_F(CatalogChangeScreensTest, TheTextsFollowTheCurrentTenant) {
    struct Row {
        VLRegionTenant tenant;
        const char* noticeTitle;
        const char* bodyStart;
    };
    // The title names the current tenant and the body opens with the other one: under Solara the
    // title says Solara and the body starts with Lumeno. A mix-up of the two tenants therefore
    // fails in both rows.
    for (const Row& row :
         {Row{VLRegionTenant::Solara, "Welcome to Vantor Solara", "As part of your Vantor Lumeno"},
          Row{VLRegionTenant::Lumeno, "Welcome to Vantor Lumeno", "As part of your Vantor Solara"}}) {
        tenant(row.tenant);
        // Cleared on each pass because the notice of the pass before has set it. Otherwise the
        // check after showing would succeed in the second pass even if appearing stored nothing.
        CatalogChangeViewController::setHasShownTenantChangeAlert(false);
        makeWindow();
        auto notice =
            showInNavigation(CatalogChangeViewController::buildWithTheme(AdultModeTheme::singleton()));
        EXPECT_EQ(notice->title(), row.noticeTitle);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: 0 on a match, npos otherwise. The rest of the body is left open.
        EXPECT_EQ(notice->bodyLabel()->text().rfind(row.bodyStart, 0), 0u) << notice->bodyLabel()->text();
        EXPECT_EQ(notice->understandButton()->titleForState(ui::ControlState::Normal), "I Understand");
        EXPECT_TRUE(CatalogChangeViewController::hasShownTenantChangeAlert()) << "shown from appearing";
        auto done = std::make_shared<NoticeDone>();
        notice->setDelegate(done);
        ASSERT_TRUE(driver_.tap(ui::Query::id("understandButton")));
        // The second tap finds the button only because the notice is still on screen, and the
        // count of 2 shows that the first press doesn't disable it.
        ASSERT_TRUE(driver_.tap(ui::Query::id("understandButton")));
        EXPECT_EQ(done->count, 2);
        EXPECT_EQ(navigation_->topViewController(), notice) << "it neither pops nor dismisses";

        makeWindow();
        auto gate = showInNavigation(
            CatalogChangeKidsModeExitViewController::buildWithTheme(AdultModeTheme::singleton()));
        EXPECT_EQ(gate->title(), "Enter Account Password");
        // Compared with a fixed text, not a column of the table: the gate names Lumeno even when
        // Solara is the current tenant.
        EXPECT_EQ(gate->bodyLabel()->text(),
                  "Vantor Lumeno does not support the Family section, therefore you will need to enter your "
                  "account password to enter.");
    }
    // The last pass left the flag set, so the false below comes from this string replacing it
    // under the same key. "YES" doesn't count as true.
    fnd::UserDefaults::standard().setString(kHasShownTenantChangeAlertKey, "YES");
    EXPECT_FALSE(CatalogChangeViewController::hasShownTenantChangeAlert()) << "not a number";
}

// The gate: Continue follows the field, Return is Continue, the right password tells the delegate
// once; "Forgot Password?" opens the form in the gate's navigation controller, which pops it on success.
TEST_F(CatalogChangeScreensTest, TheGateSignsInAndOffersTheForgotPasswordForm) {
    tenant(VLRegionTenant::Lumeno);
    auto gate = showInNavigation(
        CatalogChangeKidsModeExitViewController::buildWithTheme(AdultModeTheme::singleton()));
    auto done = std::make_shared<GateDone>();
    gate->setDelegate(done);
    const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
    // Without the environment variable the picture goes to the test's home directory. The null
    // test has to come first, as a path can't be built from a null pointer.
    EXPECT_TRUE(
        ui::writeKeyWindowPNG((std::filesystem::path(dir ? dir : home()) / "gate-phone.png").string()));
    EXPECT_TRUE(gate->passwordTextField()->isSecureTextEntry());
    EXPECT_FALSE(gate->continueButton()->isEnabled());
    // A single character enables the button and an empty field disables it again, so no minimum
    // length applies. Clearing also leaves the field empty for the real password typed later.
    ASSERT_TRUE(driver_.typeText(ui::Query::id("passwordTextField"), "v"));
    EXPECT_TRUE(gate->continueButton()->isEnabled());
    ASSERT_TRUE(driver_.clearText(ui::Query::id("passwordTextField")));
    EXPECT_FALSE(gate->continueButton()->isEnabled());

    ASSERT_TRUE(driver_.tap(ui::Query::text("Forgot Password?")));
    pass(1.0);
    auto form = std::dynamic_pointer_cast<VLForgotPasswordViewController>(navigation_->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->finishedDelegate(), gate);
    EXPECT_EQ(form->getFilledEmail(), "");
    EXPECT_EQ(gate->navigationItem()->backBarButtonItem()->title(), "");
    // Calls the gate's delegate method directly in place of the form, so the pop is tested without
    // sending a reset request.
    gate->didSucceedWithViewController(form);
    pass(1.0);
    EXPECT_EQ(navigation_->topViewController(), gate) << "the form is popped after its confirmation";

    ASSERT_TRUE(driver_.typeText(ui::Query::id("passwordTextField"), kidstest::kPassword));
    ASSERT_TRUE(driver_.typeReturn(ui::Query::id("passwordTextField")));
    ASSERT_TRUE(waitFor([&] { return done->count > 0; }));
    // The wait above ends at the first report. Letting the remaining work run out gives a second
    // report the chance to arrive before the count is compared with 1.
    quiet();
    EXPECT_EQ(done->count, 1);
    // After a successful sign-in the gate stays on top, so leaving it is up to the delegate.
    EXPECT_EQ(navigation_->topViewController(), gate);
}

}  // namespace
