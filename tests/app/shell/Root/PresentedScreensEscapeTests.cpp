// Escape in a window over every screen the application presents, each opened as a person opens it, on a
// phone and on a tablet, against the local back end: the key closes exactly the screens that their own
// way back closes (the Cancel in a bar or on the screen, the cast introduction's OK, a tablet pop-up's
// backdrop), and the application then stands as that tap leaves it; the others stay as they are. The
// screens beneath the presentation never hear it.

#include <gtest/gtest.h>

#include <chrono>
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
#include "graphics/Geometry.h"
#include "ui/AlertRegistry.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/Window.h"

// Named apart: the unity build puts this file's anonymous namespace beside its neighbours'.
namespace presentedescape {
namespace {

struct Device {
    const char* name;
    fnd::ScreenEnvironment screen;
};

// A busy screen's case, told apart from the Escape table's by its type.
struct BusyIndex {
    std::size_t index;
};

// Read out by name when a case fails.
void PrintTo(const std::tuple<Device, int>& c, std::ostream* os);
void PrintTo(const std::tuple<Device, BusyIndex>& c, std::ostream* os);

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

// A launch on one device, and what a person does in it.
class PresentedScreensFixture : public shelltest::PlayerWalkFixture {
  public:
    explicit PresentedScreensFixture(Device device) : device_(device) {}
    void SetUp() override {
        PlayerWalkFixture::SetUp();
        fnd::Device::current().setScreen(device_.screen);
    }
    void TearDown() override {
        ::unsetenv("VANTOR_CAST_RECEIVERS");
        ::unsetenv(kDebugMenuSetting);
        PlayerWalkFixture::TearDown();
    }
    const Device& device() const { return device_; }
    bool isPad() const { return device_.screen.idiom == fnd::UserInterfaceIdiom::Pad; }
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

  private:
    Device device_;
};

class PresentedScreensEscapeTest : public PresentedScreensFixture,
                                   public ::testing::WithParamInterface<std::tuple<Device, int>> {
  public:
    PresentedScreensEscapeTest() : PresentedScreensFixture(std::get<Device>(GetParam())) {}
};

// How a person opens a screen the application presents, and its own way back.
struct Row {
    const char* name;
    bool onPhone, onPad;  // where the application presents it
    std::function<bool(PresentedScreensFixture&)> open;
    // The way back a person takes, on a phone and on a tablet; none where the screen has none.
    std::function<bool(PresentedScreensFixture&)> phoneWayBack, padWayBack;
    bool opensAgain = true;  // in the same launch, to take the way back after Escape
};

const std::vector<Row>& rows() {
    using T = PresentedScreensFixture;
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
        // Pushed on the chooser's own stack with the bar hidden, for an account with no PIN: no Back,
        // no Cancel.
        {"FamilyPINPrimer", true, true,
         [](T& t) {
             return t.launchToStartUpChain([] {
                 fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, false);
             }) && t.storeFamilyPIN("") &&
                    t.tap(ui::Query::id("adultProfileCard")) &&
                    t.driver().exists(ui::Query::text("Maybe Later"));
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

// A presented screen busy with its own request, and how it got there: opened, then the request made
// while the back end holds its replies.
struct BusyRow {
    const char* name;
    std::function<bool(PresentedScreensFixture&)> open, request;
    // Its Cancel, which cannot act while the request runs; none where it has none.
    std::function<std::shared_ptr<ui::View>(PresentedScreensFixture&)> cancel;
    // The request's outcome, once its reply has come.
    std::function<bool()> answered;
};

const std::vector<BusyRow>& busyRows() {
    using T = PresentedScreensFixture;
    const auto digits = [](T& t, const std::string& pin) {
        for (char digit : pin)
            if (!t.driver().tap(ui::Query::id(std::string("number") + digit))) return false;
        return true;
    };
    const auto exitFamily = [](T& t) {
        return t.launchToLanding() && t.storeFamilyPIN("1234") && t.openFromMenu("Family") &&
               t.tap(ui::Query::id("familyHomeButton"));
    };
    const auto primer = [](T& t) {
        return t.launchToLanding() && t.storeFamilyPIN("") && t.openFromMenu("Family") &&
               t.tap(ui::Query::id("familyHomeButton"));
    };
    const auto forgotPIN = [exitFamily](T& t) {
        return exitFamily(t) && t.tap(ui::Query::text("Forgot PIN?"));
    };
    const auto mailForm = [](T& t) {
        return t.driver().clearText(ui::Query::id("forgotPasswordEmail")) &&
               t.driver().typeText(ui::Query::id("forgotPasswordEmail"), "demo@example.com") &&
               t.driver().tap(ui::Query::id("forgotPasswordSubmit"));
    };
    const std::function<std::shared_ptr<ui::View>(T&)> noCancel;
    const auto leftFamily = [] {
        return ProfileManager::activeProfile() == ProfileType::Adult && shownNow().presented.empty();
    };
    const auto mailSent = [] {
        auto alert = ui::AlertRegistry::shared().topAlert();
        return alert && alert->alertTitle() == "Email Sent";
    };
    static const std::vector<BusyRow> all{
        {"ExitFamilyChecking", exitFamily, [digits](T& t) { return digits(t, "1234"); },
         [](T& t) { return t.driver().find(ui::Query::id("cancelButton")); }, leftFamily},
        {"PrimerSaving", primer, [](T& t) { return t.driver().tap(ui::Query::id("ignorePINSetupButton")); },
         noCancel, leftFamily},
        {"SetPINSaving", [primer](T& t) { return primer(t) && t.tap(ui::Query::id("setPINButton")); },
         [digits](T& t) { return digits(t, "1357"); }, noCancel, leftFamily},
        // The primer pushed on the profile chooser's stack at start-up, its bar hidden.
        {"ChooserSetPINSaving",
         [](T& t) {
             return t.launchToStartUpChain([] {
                 fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, false);
             }) && t.storeFamilyPIN("") &&
                    t.tap(ui::Query::id("adultProfileCard")) && t.tap(ui::Query::id("setPINButton"));
         },
         [digits](T& t) { return digits(t, "1357"); }, noCancel, leftFamily},
        {"ForgotPINSigningIn", forgotPIN,
         [](T& t) {
             return t.driver().typeText(ui::Query::id("passwordTextField"), "vantor-demo") &&
                    t.driver().tap(ui::Query::id("submitButton"));
         },
         noCancel, leftFamily},
        {"FamilyForgotPasswordSending",
         [forgotPIN](T& t) { return forgotPIN(t) && t.tap(ui::Query::id("forgotPasswordButton")); }, mailForm,
         noCancel, mailSent},
        {"ForgotPasswordSending",
         [](T& t) { return t.launchToSignIn() && t.tap(ui::Query::id("forgotPassword")); }, mailForm,
         [](T& t) {
             auto cancels = t.driver().findAll(ui::Query::text("Cancel"));
             return cancels.empty() ? nullptr : cancels.front();
         },
         mailSent},
    };
    return all;
}

class BusyPresentedScreenTest : public PresentedScreensFixture,
                                public ::testing::WithParamInterface<std::tuple<Device, BusyIndex>> {
  public:
    BusyPresentedScreenTest() : PresentedScreensFixture(std::get<Device>(GetParam())) {}
};

// The ways a person tries to leave a screen, and whether a phone has it.
struct WayOut {
    const char* name;
    bool onPhone;
    std::function<void(PresentedScreensFixture&)> take;
};

const std::vector<WayOut>& waysOut() {
    using T = PresentedScreensFixture;
    static const std::vector<WayOut> all{
        {"Escape", true, [](T&) { ui::InputRouter().key(ui::InputRouter::Key::Escape); }},
        // A finger from the window's left edge, 300 points right.
        {"the edge swipe", true,
         [](T& t) {
             std::vector<gfx::Point> path;
             for (int i = 0; i <= 10; ++i) path.push_back({2.0 + 30 * i, 300});
             EXPECT_TRUE(t.driver().dragAlong(ui::Application::shared().keyWindow(), path))
                 << t.driver().lastError();
         }},
        {"a tap on the backdrop", false,
         [](T& t) {
             EXPECT_TRUE(t.driver().tapAt(ui::Application::shared().keyWindow(), {10, 10}));
         }},
    };
    return all;
}

// While a presented screen's request is on its way, nothing takes the screen away, so the outcome is
// not lost: Escape, the edge swipe, a tap on a tablet's backdrop, its Back (hidden meanwhile); its Cancel
// cannot act and is drawn disabled. Once the reply comes the outcome is there (Family left, the mail
// sent).
TEST_P(BusyPresentedScreenTest, ItStaysUntilItsReplyHasComeAndItsCancelLooksDisabled) {
    const BusyRow& row = busyRows().at(std::get<BusyIndex>(GetParam()).index);
    ASSERT_TRUE(row.open(*this)) << driver().dump();
    struct HeldReplies {
        vantor::backend::Server& server;
        ~HeldReplies() { server.setReplyDelay(std::chrono::milliseconds(0)); }
    } held{*server_};
    // Held until the screen has been tried: however long that takes on a loaded machine.
    server_->setReplyDelay(std::chrono::seconds(120));
    ASSERT_TRUE(row.request(*this)) << driver().lastError();
    pass(1.0);
    const Shown busy = shownNow();
    ASSERT_NE(busy.presented, "");
    snapshot(std::string("busy-") + device().name + row.name);
    if (row.cancel) {
        auto cancel = row.cancel(*this);
        ASSERT_TRUE(cancel) << driver().dump();
        EXPECT_NE(cancel->descriptionState().find("disabled"), std::string::npos)
            << "drawn as if it could act: " << driver().dump();
    }
    EXPECT_FALSE(driver().exists(ui::Query::text("Back"))) << "a way back while busy";

    for (const WayOut& way : waysOut()) {
        if (!way.onPhone && !isPad()) continue;
        way.take(*this);
        pass(1.0);
        EXPECT_EQ(shownNow(), busy) << way.name << " took it";
    }
    snapshot(std::string("busy-tried-") + device().name + row.name);

    server_->setReplyDelay(std::chrono::milliseconds(0));
    EXPECT_TRUE(passUntil(row.answered)) << "the outcome lost: " << driver().dump();
    if (auto cancel = row.cancel ? row.cancel(*this) : nullptr) {
        EXPECT_EQ(cancel->descriptionState().find("disabled"), std::string::npos) << "enabled again";
    }
}

// The keys on a tablet's page: with the menu dropped down Tab leaves the search field alone, where the
// search overlay would open under the menu still open, its results behind it. Once Escape has closed
// the menu, Tab goes to the field.
class TabletKeysTest : public PresentedScreensFixture {
  public:
    TabletKeysTest() : PresentedScreensFixture(Device{"Tablet", fnd::ScreenEnvironment::pad768x1024()}) {}
};

TEST_F(TabletKeysTest, TabWithTheMenuDroppedDownOpensNoSearchUnderIt) {
    ASSERT_TRUE(launchToLanding());
    auto field = driver().find<ui::TextField>(ui::Query::id("searchTextField"));
    ASSERT_TRUE(field) << driver().dump();
    stack_->toggleMainMenu(false);
    pass(1.0);
    ASSERT_TRUE(stack_->isDropMenuVisible());
    ui::InputRouter input;

    EXPECT_FALSE(input.key(ui::InputRouter::Key::Tab));
    pass(1.0);
    EXPECT_FALSE(field->isFirstResponder()) << "the search opened under the menu";
    EXPECT_TRUE(stack_->isDropMenuVisible());

    EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
    pass(1.0);
    ASSERT_FALSE(stack_->isDropMenuVisible());
    EXPECT_TRUE(input.key(ui::InputRouter::Key::Tab));
    pass(1.0);
    EXPECT_TRUE(field->isFirstResponder());
}

// The Family PIN primer that the profile choice pushes with its bar hidden shows no way back: the edge
// swipe leaves it, as Escape does (it went back to the choice, the profile already chosen).
class PhoneChoiceTest : public PresentedScreensFixture {
  public:
    PhoneChoiceTest() : PresentedScreensFixture(Device{"Phone", fnd::ScreenEnvironment::phone375x667()}) {}
};

TEST_F(PhoneChoiceTest, TheProfileChoicesPrimerStaysUnderTheEdgeSwipe) {
    ASSERT_TRUE(launchToStartUpChain(
        [] { fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, false); }));
    ASSERT_TRUE(storeFamilyPIN(""));
    ASSERT_TRUE(tap(ui::Query::id("adultProfileCard")));
    const Shown primer = shownNow();
    ASSERT_NE(primer.presented.find("KidsModePrimerViewController"), std::string::npos) << primer;
    for (const WayOut& way : waysOut()) {
        if (!way.onPhone) continue;
        way.take(*this);
        pass(1.0);
        EXPECT_EQ(shownNow(), primer) << way.name << " took it";
    }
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

// Each busy screen on a phone and on a tablet.
std::vector<std::tuple<Device, BusyIndex>> busyScreens() {
    std::vector<std::tuple<Device, BusyIndex>> cases;
    for (const Device& device : {Device{"Phone", fnd::ScreenEnvironment::phone375x667()},
                                 Device{"Tablet", fnd::ScreenEnvironment::pad768x1024()}})
        for (std::size_t i = 0; i < busyRows().size(); ++i) cases.emplace_back(device, BusyIndex{i});
    return cases;
}

void PrintTo(const std::tuple<Device, BusyIndex>& c, std::ostream* os) {
    *os << std::get<Device>(c).name << busyRows().at(std::get<BusyIndex>(c).index).name;
}

INSTANTIATE_TEST_SUITE_P(Screens, BusyPresentedScreenTest, ::testing::ValuesIn(busyScreens()),
                         [](const auto& info) {
                             return std::string(std::get<Device>(info.param).name) +
                                    busyRows().at(std::get<BusyIndex>(info.param).index).name;
                         });

}  // namespace
}  // namespace presentedescape
