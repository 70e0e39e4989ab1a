// The maintenance and geo-block screens of the full-screen error window, per idiom: the tablet's
// bordered panel over a black blur, the phone's full-screen grey, the logos, the texts and their faces,
// a message changed while shown, and the link to the provider page.
#include <gtest/gtest.h>

#include "API/VLDiscriminator.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenErrorViewController.h"
#include "Root/VLGeoBlockViewController.h"
#include "TestSupport.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/ApplicationHarness.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Window.h"

namespace {

// Puts one screen at a time in a visible window on a simulated device, so the tests read laid-out
// frames, loaded images and on-screen text rather than bare controller properties. The device, the
// tenant discriminator and the application are shared by the whole process. A test therefore sets
// the device and tenant before a screen goes up, and the teardown puts them back for the next
// test.
class ErrorScreensTest : public vtest::Fixture {
  protected:
    // The window goes first, while the device and application it was shown on are still in place,
    // and the base fixture goes last. Clearing the discriminator matters after the logo test,
    // whose last row leaves a tenant set.
    void TearDown() override {
        window_.reset();
        VLAppEnvironment::current().setDiscriminator(nullptr);
        fnd::Device::current().resetForTesting();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }

    // The screen as the application delegate shows it: the root of a visible window.
    template <class Screen>
    std::shared_ptr<Screen> show(fnd::ScreenEnvironment screen) {
        // Set before the controller exists, so a phone or tablet choice made at construction or at
        // view loading sees this screen.
        fnd::Device::current().setScreen(screen);
        auto controller = ui::ViewController::create<Screen>();
        // A second call replaces the window of the first, so callers finish checking one screen
        // before they show the next.
        window_ = ui::Window::create();
        window_->setWindowLevel(ui::kWindowLevelAlert + 1.0);
        window_->setRootViewController(controller);
        window_->setHidden(false);
        // Lets pending work finish, so the caller can read final frames straight away.
        runUntilIdle();
        return controller;
    }

    // A missing view or image gives an empty name, so a lost logo fails as a name mismatch instead
    // of a null dereference.
    static std::string imageName(const std::shared_ptr<ui::ImageView>& view) {
        return view && view->image() ? view->image()->name() : std::string();
    }

    // Keeps the window alive after show returns, since the caller receives only the controller.
    std::shared_ptr<ui::Window> window_;
};

// The expected idiom is written out beside the screen, so the expectations do not depend on the
// device's own answer.
struct IdiomCase {
    const char* name;
    fnd::ScreenEnvironment screen;
    bool pad;
};

const IdiomCase kIdioms[] = {
    {"phone", fnd::ScreenEnvironment::phone375x667(), false},
    {"pad", fnd::ScreenEnvironment::pad768x1024(), true},
};

// Tablet: a bordered panel with corners of 4 over a clear, black-blurred backdrop; phone: a
// full-screen grey. The panel lies inside the screen either way.
TEST_F(ErrorScreensTest, BothScreensShowAPanelOnTheTabletAndAGreyScreenOnThePhone) {
    for (const IdiomCase& idiom : kIdioms) {
        SCOPED_TRACE(idiom.name);
        // Takes the parts rather than the controller, so one set of checks serves both classes. An
        // ASSERT in here leaves only the lambda: if the maintenance screen fails, the geo-block
        // screen is still checked.
        auto check = [&](const std::shared_ptr<ui::View>& root, const std::shared_ptr<VLBlurView>& blur,
                         const std::shared_ptr<ui::View>& container,
                         const std::shared_ptr<ui::Layer>& border) {
            ASSERT_TRUE(container);
            EXPECT_TRUE(root->bounds().contains(container->frame()));
            if (idiom.pad) {
                EXPECT_EQ(root->backgroundColor(), gfx::Color::clear());
                ASSERT_TRUE(blur);
                EXPECT_EQ(blur->toolBar()->barStyle(), ui::BarStyle::Black);
                EXPECT_EQ(container->backgroundColor(), LumenoTheme::defaultBackgroundColor());
                EXPECT_EQ(container->layer()->cornerRadius(), 4);
                ASSERT_TRUE(border);
                EXPECT_EQ(border->borderWidth(), 2);
                EXPECT_EQ(border->cornerRadius(), 4);
                EXPECT_EQ(border->borderColor(), LumenoTheme::borderColor());
                // The containment check above also accepts a panel as large as the screen. A panel
                // 768 wide on the 768-wide tablet would pass there and fails here.
                EXPECT_LT(container->frame().size.width, root->bounds().size.width)
                    << "a panel, not the screen";
            } else {
                EXPECT_EQ(root->backgroundColor(), LumenoTheme::defaultBackgroundColor());
                // The phone must have no blur view or border layer at all; a hidden one would
                // fail.
                EXPECT_FALSE(blur);
                EXPECT_FALSE(border);
            }
        };
        auto error = show<VLFullScreenErrorViewController>(idiom.screen);
        check(error->view(), error->backgroundBlurView(), error->containerAlertView(),
              error->containerBorderLayer());
        auto geo = show<VLGeoBlockViewController>(idiom.screen);
        check(geo->view(), geo->backgroundBlurView(), geo->containerAlertView(), geo->containerBorderLayer());
    }
}

// The maintenance screen follows the tenant's logo (the neutral one without a tenant); the geo-block
// screen keeps the neutral geo logo whatever the tenant.
TEST_F(ErrorScreensTest, LogosFollowTheTenantOnlyOnTheMaintenanceScreen) {
    // Only the maintenance logo has columns, because the geo-block names do not vary by tenant and
    // stand as literals in the loop.
    struct Case {
        const char* tenant;  // nullptr: no discovery yet
        const char* errorLogoPhone;
        const char* errorLogoPad;
    };
    const Case cases[] = {
        {nullptr, "logo_geo_iphone", "logo_geo_ipad"},
        {"VTLM", "logo_geo_iphone_lumeno", "logo_geo_ipad_lumeno"},
    };
    for (const Case& c : cases) {
        // Drops the tenant of the row before, so the row without one really runs without a
        // discriminator.
        VLAppEnvironment::current().setDiscriminator(nullptr);
        if (c.tenant)
            VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", c.tenant}}));
        for (const IdiomCase& idiom : kIdioms) {
            // The fallback text also keeps a null pointer out of the std::string constructor.
            SCOPED_TRACE(std::string(c.tenant ? c.tenant : "no tenant") + ", " + idiom.name);
            auto error = show<VLFullScreenErrorViewController>(idiom.screen);
            EXPECT_EQ(imageName(error->logoImageView()), idiom.pad ? c.errorLogoPad : c.errorLogoPhone);
            auto geo = show<VLGeoBlockViewController>(idiom.screen);
            EXPECT_EQ(imageName(geo->logoImageView()), idiom.pad ? "logo_geo_ipad" : "logo_geo_iphone");
        }
    }
}

// The message a person reads: the geo-block text until the caller sets one, a change while shown at
// once, the separator in the brand colour and the text in the slab grey.
TEST_F(ErrorScreensTest, TheMaintenanceScreenShowsItsMessageAndAChangeWhileShown) {
    // Never given a window, so the texts are read from a bare controller.
    auto unset = ui::ViewController::create<VLFullScreenErrorViewController>();
    EXPECT_EQ(unset->errorMessage(),
              "Vantor is only available in Sweden, Finland, Denmark, Norway, and Spain.");
    EXPECT_EQ(unset->maintenanceMessage(), "Vantor is currently down for maintenance.");
    EXPECT_EQ(unset->reachabilityMessage(), "Sorry, No network connection is available at the moment.");
    EXPECT_FALSE(unset->isViewLoaded()) << "setting the message before the view loads does not load it";

    // Built by hand because show creates and displays in one step, which leaves no moment to set
    // the message before the window appears.
    auto screen = ui::ViewController::create<VLFullScreenErrorViewController>();
    screen->setErrorMessage(screen->maintenanceMessage());
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    window_ = ui::Window::create();
    window_->setRootViewController(screen);
    window_->setHidden(false);
    runUntilIdle();
    ui::Driver driver;
    // Searches the displayed text, so a message that was stored but never reached a label would
    // fail.
    EXPECT_TRUE(driver.exists(ui::Query::text("Vantor is currently down for maintenance.")));
    EXPECT_EQ(screen->errorMessageLabel()->textColor(), LumenoTheme::slabColor());
    EXPECT_EQ(screen->separatorBar()->backgroundColor(), LumenoTheme::defaultTintColor());
    // A bar of the right colour but no height would be invisible.
    EXPECT_GT(screen->separatorBar()->frame().size.height, 0);

    // No run loop turn follows, so the label must change within the setter itself.
    screen->setErrorMessage(screen->reachabilityMessage());
    EXPECT_TRUE(driver.exists(ui::Query::text("Sorry, No network connection is available at the moment.")));
    // The old text must be gone, which rules out a second label added beside the first.
    EXPECT_FALSE(driver.exists(ui::Query::text("Vantor is currently down for maintenance.")));
    EXPECT_EQ(screen->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
}

// The geo-block texts in their faces and colours at 14 points (phone) and 16 (tablet), the link's two
// runs, and the link control opening the provider page over https.
TEST_F(ErrorScreensTest, TheGeoBlockScreenStylesItsTextsAndItsLinkOpensTheProviderPageOverHttps) {
    const gfx::Color grey = gfx::Color::fromRGB255(124, 124, 123);
    for (const IdiomCase& idiom : kIdioms) {
        SCOPED_TRACE(idiom.name);
        const double size = idiom.pad ? 16 : 14;
        auto geo = show<VLGeoBlockViewController>(idiom.screen);
        auto location = geo->locationLabel();
        ASSERT_TRUE(location);
        EXPECT_EQ(location->text(),
                  "Vantor is only available in Sweden, Finland, Denmark, Norway, and Spain.");
        EXPECT_EQ(location->font(), LumenoTheme::thinFontWithSize(size));
        EXPECT_EQ(location->textColor(), grey);
        EXPECT_EQ(geo->problemsLabel()->font(), LumenoTheme::regularFontWithSize(size));
        EXPECT_EQ(geo->problemsLabel()->textColor(), gfx::Color::white());
        // Only presence is checked, so the wording of this label and the VPN label can change
        // freely.
        EXPECT_FALSE(geo->problemsLabel()->text().empty());
        EXPECT_EQ(geo->vpnLabel()->font(), LumenoTheme::lightFontWithSize(size));
        EXPECT_EQ(geo->vpnLabel()->textColor(), grey);
        EXPECT_FALSE(geo->vpnLabel()->text().empty());

        const auto link = geo->linkLabel()->attributedText();
        EXPECT_EQ(link.string(), "More information about your local Vantor provider.");
        const auto runs = link.runs();
        // Stops before runs[1] is read from a shorter list. The font is the same in both runs, so
        // the colour tells them apart: "More information " has 17 characters, which puts the start
        // of the grey run at 17.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].text, "More information ");
        EXPECT_EQ(link.fontAt(0), LumenoTheme::lightFontWithSize(size));
        EXPECT_EQ(link.foregroundColorAt(0), LumenoTheme::defaultTintColor());
        EXPECT_EQ(link.fontAt(runs[1].range.location), LumenoTheme::lightFontWithSize(size));
        EXPECT_EQ(link.foregroundColorAt(runs[1].range.location), grey);
        EXPECT_EQ(geo->linkButton()->frame(), geo->linkLabel()->frame()) << "the control lies over the link";

        ui::Driver driver;
        // The list keeps growing across the loop, as the application is reset only in teardown.
        // The tablet round starts with the phone's entry already there, so the count is compared
        // with its value before the tap.
        const auto before = ui::Application::shared().openedURLs().size();
        ASSERT_TRUE(driver.tap(ui::Query::id("linkButton"))) << driver.lastError();
        const auto& opened = ui::Application::shared().openedURLs();
        // Exactly one page per tap, and a guard for back(), which is undefined on an empty list.
        ASSERT_EQ(opened.size(), before + 1);
        // Checked apart from the constant: if the constant itself became http, the comparison
        // below would still pass.
        EXPECT_EQ(opened.back().scheme(), "https");
        EXPECT_EQ(opened.back().absoluteString(), kVLGeoBlockProviderInformationURL);
    }
}

}  // namespace
