// Escape in a window over every screen the application presents, each opened as a person opens it, on a
// phone and on a tablet, against the local back end: the key closes exactly the screens that their own
// way back closes (the Cancel in a bar or on the screen, the cast introduction's OK, a tablet pop-up's
// backdrop), and the application then stands as that tap leaves it; the others stay as they are. The
// screens beneath the presentation never hear it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "API/VLDiscriminator.h"
#include "KidsMode/CatalogChangeViewController.h"
#include "Model/ProfileManager.h"
#include "PlayerWalkTestSupport.h"
#include "QA/DebugMenu.h"
#include "ScreenKit/VLRootViewController.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

// Named apart: the unity build puts this file's anonymous namespace beside its neighbours'.
namespace presentedescape {
namespace {

struct Device {
    const char* name;
    fnd::ScreenEnvironment screen;
};

// Read out by name when a case fails.
void PrintTo(const std::tuple<Device, int>& c, std::ostream* os);

// What a person sees: the screens presented in the key window, front last, and beneath them the
// window's own screens, with the profile in use.
struct Shown {
    std::string presented;
    std::string beneath;
    ProfileType profile = ProfileType::None;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "presented {" << shown.presented << "} over {" << shown.beneath << "}, profile "
               << static_cast<int>(shown.profile);
}

// A screen and the screens it holds (a stack's, a container's), by class.
std::string screensOf(const ui::ViewControllerPtr& screen) {
    std::string out = screen->className();
    const auto& children = screen->childViewControllers();
    if (children.empty()) return out;
    out += "[";
    for (std::size_t i = 0; i < children.size(); ++i) out += (i ? ", " : "") + screensOf(children[i]);
    return out + "]";
}

Shown shownNow() {
    Shown shown;
    shown.profile = ProfileManager::activeProfile();
    auto window = ui::Application::shared().keyWindow();
    if (!window || !window->rootViewController()) return shown;
    auto root = window->rootViewController();
    shown.beneath = screensOf(root);
    for (auto presented = root->presentedViewController(); presented;
         presented = presented->presentedViewController())
        shown.presented += (shown.presented.empty() ? "" : " > ") + screensOf(presented);
    return shown;
}

class PresentedScreensEscapeTest : public shelltest::PlayerWalkFixture,
                                   public ::testing::WithParamInterface<std::tuple<Device, int>> {
  public:
    void SetUp() override {
        PlayerWalkFixture::SetUp();
        fnd::Device::current().setScreen(std::get<Device>(GetParam()).screen);
    }
    void TearDown() override {
        ::unsetenv("VANTOR_CAST_RECEIVERS");
        ::unsetenv(kDebugMenuSetting);
        PlayerWalkFixture::TearDown();
    }
    bool isPad() const { return std::string(std::get<Device>(GetParam()).name) == "Tablet"; }
    bool launched() const { return harness_ != nullptr; }
    ui::Driver& driver() { return harness_->driver(); }

    // ---- Launches ----
    // A first launch: the sign-in form.
    bool launchToSignIn() {
        fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
        harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
        if (!harness_->launch()) return false;
        auto app = this->app();
        if (!waitForNetwork([&] { return !app->isDiscovering(); })) return false;
        pass(2.0);
        return shown(*app) == shelltest::Shown::SignIn;
    }
    // Signed in, the landing page loaded.
    bool launchToLanding() {
        auto stack = launchSignedIn();
        if (!stack) return false;
        stack_ = stack;
        ProfileManager::setLaunchProfile(ProfileType::Adult);
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
        settleFully();
        return true;
    }
    // Signed in, the start-up chain run as it is owed once the landing page has loaded.
    // The chain runs once, after the landing page has loaded and the cover has faded: what it is owed is
    // in place from the load on, also where the page loads while the launch is still being waited for.
    bool launchToStartUpChain(const std::function<void()>& owed) {
        bool paid = false;
        auto pay = [&] {
            if (!std::exchange(paid, true)) owed();
        };
        const auto loaded = fnd::NotificationCenter::defaultCenter().addObserver(
            kVLNotificationLandingPageLoaded, nullptr, [&pay](const fnd::Notification&) { pay(); });
        auto stack = launchSignedIn();
        if (!stack) return false;
        stack_ = stack;
        pay();
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
        settleFully();
        return true;
    }

    // ---- What a person does ----
    bool tap(const ui::Query& query) {
        if (!passUntil([&] { return driver().exists(query); })) return false;
        if (!driver().tap(query)) return false;
        settleFully();
        return true;
    }
    bool openFromMenu(const char* row) {
        stack_->toggleMainMenu(false);
        pass(1.0);
        return tap(ui::Query::text(row));
    }
    // The phone's search button, in the bar of the page on show.
    bool tapSearchButton() {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(stack_->contentController());
        if (!navigation) return false;
        auto page = navigation->topViewController();
        for (const auto& item : page->navigationItem()->rightBarButtonItems()) {
            if (item->customView()) continue;  // the cast button
            auto button = navigation->navigationBar()->viewForItem(*item);
            if (!button || !driver().tap(button)) return false;
            settleFully();
            return true;
        }
        return false;
    }
    bool tapBackdrop() {
        if (!driver().tapAt(ui::Application::shared().keyWindow(), {10, 10})) return false;
        settleFully();
        return true;
    }
    // The Family settings as an earlier session left them: a PIN, or none ("").
    bool storeFamilyPIN(const std::string& pin) {
        apitest::Outcome saved;
        if (!ProfileManager::setKidsModeConfiguration(KidsModeConfiguration(false, pin), saved.completion()))
            return false;
        return waitForNetwork([&] { return saved.calls > 0; }) && !saved.error;
    }
    bool openPlayer() {
        return openFromMenu("Movies") && tap(ui::Query::text("Northbound Static")) &&
               tap(ui::Query::id("playButton"));
    }
    // Its controls, shown by a tap once the title plays.
    bool showPlayerControls() {
        return passUntil([&] {
            if (driver().exists(ui::Query::id("subtitleButton"))) return true;
            if (driver().exists(ui::Query::id("doneButton"))) return false;  // shown, still loading
            driver().tap(ui::Query::id("playerView"));
            pass(0.5);
            return driver().exists(ui::Query::id("subtitleButton"));
        });
    }

    std::shared_ptr<VLStackViewController> stack_;
};

// How a person opens a screen the application presents, and its own way back.
struct Row {
    const char* name;
    bool onPhone, onPad;  // where the application presents it
    std::function<bool(PresentedScreensEscapeTest&)> open;
    // The way back a person takes, on a phone and on a tablet; none where the screen has none.
    std::function<bool(PresentedScreensEscapeTest&)> phoneWayBack, padWayBack;
    bool opensAgain = true;  // in the same launch, to take the way back after Escape
};

const std::vector<Row>& rows() {
    using T = PresentedScreensEscapeTest;
    const auto cancel = [](T& t) { return t.tap(ui::Query::text("Cancel")); };
    const auto backdrop = [](T& t) { return t.tapBackdrop(); };
    const std::function<bool(T&)> none;
    static const std::vector<Row> all{
        {"Search", true, false,
         [](T& t) { return (t.launched() || t.launchToLanding()) && t.tapSearchButton(); }, cancel, none},
        {"ForgotPassword", true, true,
         [](T& t) { return (t.launched() || t.launchToSignIn()) && t.tap(ui::Query::id("forgotPassword")); },
         cancel, backdrop},
        {"DebugScreen", true, true,
         [](T& t) {
             ::setenv(kDebugMenuSetting, "1", 1);
             return t.launchToSignIn() && t.tap(ui::Query::text("Debug"));
         },
         none, none, false},
        {"ExitFamily", true, true,
         [](T& t) {
             if (!t.launched()) {
                 if (!t.launchToLanding() || !t.storeFamilyPIN("1234") || !t.openFromMenu("Family"))
                     return false;
             }
             return t.tap(ui::Query::id("familyHomeButton"));
         },
         cancel, backdrop},
        {"FamilyPINSetUp", true, true,
         [](T& t) {
             if (!t.launched() &&
                 (!t.launchToLanding() || !t.storeFamilyPIN("") || !t.openFromMenu("Family")))
                 return false;
             return t.tap(ui::Query::id("familyHomeButton"));
         },
         none, backdrop},
        {"PasswordGate", true, true,
         [](T& t) {
             return t.launchToStartUpChain(
                 [] { fnd::UserDefaults::standard().setBool(kVTLMShouldShowPasswordToExitModalKey, true); });
         },
         none, none, false},
        {"CatalogChangeNotice", true, true,
         [](T& t) {
             return t.launchToStartUpChain([] {
                 CatalogChangeViewController::setHasShownTenantChangeAlert(false);
                 auto discriminator = VLDiscriminator::sharedDiscriminator();
                 discriminator->setCurrentTenant(VLRegionTenant::Lumeno);
                 discriminator->setHomeTenant(VLRegionTenant::Solara);
             });
         },
         none, none, false},
        {"ProfileChooser", true, true,
         [](T& t) {
             return t.launchToStartUpChain(
                 [] { fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, false); });
         },
         none, none, false},
        {"CastIntroduction", true, true,
         [](T& t) {
             ::setenv("VANTOR_CAST_RECEIVERS", "127.0.0.1:9", 1);  // listed, never reached
             return t.launchToLanding();
         },
         [](T& t) { return t.tap(ui::Query::text("OK")); }, [](T& t) { return t.tap(ui::Query::text("OK")); },
         false},
        {"CastDeviceSheet", true, false,
         [](T& t) {
             if (!t.launched()) {
                 ::setenv("VANTOR_CAST_RECEIVERS", "127.0.0.1:9", 1);
                 fnd::UserDefaults::standard().setInteger(kVTLMChromecastIntroDisplayed, 1);
                 if (!t.launchToLanding()) return false;
             }
             return t.tap(ui::Query::className("VLCastButton"));
         },
         cancel, none},
        {"Player", true, true, [](T& t) { return t.launchToLanding() && t.openPlayer(); }, none, none, false},
        {"SubtitlesAndAudio", true, true,
         [](T& t) {
             return t.launchToLanding() && t.openPlayer() && t.showPlayerControls() &&
                    t.tap(ui::Query::id("subtitleButton"));
         },
         none, none, false},
    };
    return all;
}

TEST_P(PresentedScreensEscapeTest, EscapeClosesWhatItsOwnWayBackClosesAndNothingBeneathHearsIt) {
    const Row& row = rows().at(static_cast<std::size_t>(std::get<int>(GetParam())));
    const auto& wayBack = isPad() ? row.padWayBack : row.phoneWayBack;
    ui::InputRouter input;  // as the window delivers the keys

    ASSERT_TRUE(row.open(*this)) << driver().dump();
    const Shown opened = shownNow();
    ASSERT_NE(opened.presented, "") << "nothing presented: " << driver().dump();

    const bool pressed = input.key(ui::InputRouter::Key::Escape);
    settleFully();
    const Shown after = shownNow();
    if (!wayBack) {
        EXPECT_FALSE(pressed);
        EXPECT_EQ(after, opened) << "a screen without a way back stays, and nothing beneath moved";
        return;
    }
    EXPECT_TRUE(pressed);
    EXPECT_EQ(after.presented, "") << "still up";
    EXPECT_EQ(after.beneath, opened.beneath) << "the screens beneath heard it";
    EXPECT_EQ(after.profile, opened.profile);
    if (!row.opensAgain) return;
    // The same screen closed by its own way back ends the same.
    ASSERT_TRUE(row.open(*this)) << driver().dump();
    ASSERT_EQ(shownNow(), opened);
    ASSERT_TRUE(wayBack(*this)) << driver().dump();
    EXPECT_EQ(shownNow(), after) << "Escape and the way back end apart";
}

// Each screen on each device that presents it (the tablet shows search and the cast devices without
// presenting a screen).
std::vector<std::tuple<Device, int>> presentedScreens() {
    std::vector<std::tuple<Device, int>> cases;
    for (const Device& device : {Device{"Phone", fnd::ScreenEnvironment::phone375x667()},
                                 Device{"Tablet", fnd::ScreenEnvironment::pad768x1024()}}) {
        for (std::size_t i = 0; i < rows().size(); ++i) {
            const bool pad = device.screen.idiom == fnd::UserInterfaceIdiom::Pad;
            if (pad ? rows()[i].onPad : rows()[i].onPhone) cases.emplace_back(device, static_cast<int>(i));
        }
    }
    return cases;
}

void PrintTo(const std::tuple<Device, int>& c, std::ostream* os) {
    *os << std::get<Device>(c).name << rows().at(static_cast<std::size_t>(std::get<int>(c))).name;
}

INSTANTIATE_TEST_SUITE_P(Screens, PresentedScreensEscapeTest, ::testing::ValuesIn(presentedScreens()),
                         [](const auto& info) {
                             return std::string(std::get<Device>(info.param).name) +
                                    rows().at(static_cast<std::size_t>(std::get<int>(info.param))).name;
                         });

}  // namespace
}  // namespace presentedescape
