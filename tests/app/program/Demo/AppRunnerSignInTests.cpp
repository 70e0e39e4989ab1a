// `vantor app --user U --password P`: without stored credentials the driver signs in through the
// sign-in screen's form, and the main window follows; on the real run loop and clock as the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>

#include "Demo/AppRun.h"
#include "Demo/AppRunner.h"
#include "Home/VLThumbnailTableViewCell.h"
#include "Model/VLItem.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Series/VLEpisodeViewController.h"
#include "app/program/Demo/AppRunnerTestSupport.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "net/Session.h"
#include "ui/AlertRegistry.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/DrawerController.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

using namespace shelltest;

// On the manual clock, unless a test says otherwise (see AppRunnerTestSupport.h).
class AppRunnerSignInTest : public ShellFixture {};

TEST_F(AppRunnerSignInTest, SignsInThroughTheFormWhenNoCredentialsAreStored) {
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(
        {"--exit-after", "120", "--user", "demo@example.com", "--password", "vantor-demo"}, out, err,
        // Once the main window's route has been printed: it is, once the window has zoomed in.
        [&out] { return out.str().find("== route: VLStackViewController") != std::string::npos; });
    const std::string output = out.str();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), "");
    const auto signIn = output.find("== route: VLFullScreenLoadingViewController + VLLoginViewController ==");
    const auto submitted = output.find(demotest::kSubmittedSignIn);
    const auto main = output.find("== route: VLStackViewController");
    ASSERT_NE(signIn, std::string::npos) << output;
    ASSERT_NE(submitted, std::string::npos) << output;
    ASSERT_NE(main, std::string::npos) << output;
    EXPECT_LT(signIn, submitted);
    EXPECT_LT(submitted, main);
    EXPECT_NE(output.find("== exit: VLStackViewController =="), std::string::npos) << output;
    EXPECT_EQ(output.find("vantor-demo"), std::string::npos) << "the password is never printed";
    EXPECT_TRUE(apitest::keychainItem(kVLKeychainDeviceTokenAccount));
}

// A measured start-up ends by itself once the landing page and its shelves have loaded and no transfer
// is left.
TEST_F(AppRunnerSignInTest, ExitWhenLoadedEndsOnceTheLandingPageIsIn) {
    // On the real clock, as the start-up it measures: the transfers still running when it ends count.
    fnd::setCurrentClock(nullptr);
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status = demo::runApp({"--exit-after", "120", "--exit-when-loaded", "--user",
                                     "demo@example.com", "--password", "vantor-demo"},
                                    out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "ended by --exit-after";
    const auto exit = output.find("== exit: VLStackViewController ==");
    ASSERT_NE(exit, std::string::npos) << output;
    EXPECT_NE(output.find("LandingPageViewController", exit), std::string::npos) << output;
    EXPECT_NE(output.find("#shelvesTable", exit), std::string::npos) << output;
    EXPECT_EQ(net::DataTask::unreportedCount(), 0u) << "a transfer was still running";
}

TEST_F(AppRunnerSignInTest, UserAndPasswordGoTogether) {
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"--user", "a@b.se"}, {"--password", "x"}, {"--user"}, {"--user", "a@b.se", "--password"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(demo::runApp(bad, out, err), 2) << bad.size();
        EXPECT_NE(err.str().find("usage: vantor app"), std::string::npos);
    }
}

}  // namespace

namespace {

using namespace shelltest;

// The walks run on the manual clock, unless a test says otherwise: their waits for slides, fades and
// loads pass as soon as nothing is on its way.
class AppRunnerOpenTest : public ShellFixture {};

TEST_F(AppRunnerOpenTest, OpensTheMenuRowThenTheTabAndEndsWhenThePathIsShown) {
    std::ostringstream out, err;
    const int status =
        demotest::runAppOnTheManualClock({"--exit-after", "120", "--user", "demo@example.com", "--password",
                                          "vantor-demo", "--open", "Series/Drama"},
                                         out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "");
    const auto series = output.find("== opened Series: VLStackViewController ==");
    const auto drama = output.find("== opened Drama: VLStackViewController ==");
    ASSERT_NE(series, std::string::npos) << output;
    ASSERT_NE(drama, std::string::npos) << output;
    EXPECT_LT(series, drama);
    // The Drama tab is the chosen one and its page is on show.
    const std::string dramaScreen = output.substr(drama, output.find("== exit", drama) - drama);
    EXPECT_NE(dramaScreen.find("ScrollingTabCell selected\n              Label \"Drama\""), std::string::npos)
        << dramaScreen;
    EXPECT_NE(dramaScreen.find("TabbedFeatureViewController \"Series\""), std::string::npos) << dramaScreen;
}

// --play presses the title's play button and says how long its first picture took, then that it plays.
TEST_F(AppRunnerOpenTest, PlayPressesPlayAndTimesTheFirstPicture) {
    // On the real clock, as the program: the engine decodes on a thread of its own, which no count
    // covers, while the player's timers run.
    fnd::setCurrentClock(nullptr);
    std::ostringstream out, err;
    const int status =
        demo::runApp({"--exit-after", "120", "--user", "demo@example.com", "--password", "vantor-demo",
                      "--open", "Movies/Film Archive/The Amber Harbour", "--play"},
                     out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    const auto pressed = output.find("== pressing play ==");
    const auto first = output.find("== first picture ");
    const auto playing = output.find("== playing from ");
    ASSERT_NE(pressed, std::string::npos) << output;
    ASSERT_NE(first, std::string::npos) << output;
    ASSERT_NE(playing, std::string::npos) << output;
    EXPECT_LT(pressed, first);
    EXPECT_LT(first, playing);
    // From the start: the position is read once the picture has been up a while, and on a slow machine
    // (a sanitizer's build) the title has played on a few seconds by then.
    const long long from = std::stoll(output.substr(playing + std::string("== playing from ").size()));
    EXPECT_LT(from, 10) << output;
    EXPECT_NE(output.find(" ms after the press ==", first), std::string::npos) << output;
}

// The portrait rule on a phone held sideways: the pages stay upright, the player turns to fill the
// screen across, and closing it (Done) brings the pages back upright, the phone still sideways.
TEST_F(AppRunnerOpenTest, OnAPhoneHeldSidewaysOnlyThePlayerTurnsAndItsPagesComeBackUpright) {
    // On the real clock, as the program: the engine decodes on a thread of its own.
    fnd::setCurrentClock(nullptr);
    struct Seen {
        std::optional<gfx::Size> page, player;
        fnd::InterfaceOrientation pageOrientation{}, playerOrientation{};
    } seen;
    std::ostringstream out, err;
    auto watch = fnd::Timer::scheduled(0.05, true, [&seen, &out](fnd::Timer&) {
        auto& application = ui::Application::shared();
        auto key = application.keyWindow();
        if (!key) return;
        const std::string output = out.str();
        if (!seen.page && output.find("== opened The Amber Harbour") != std::string::npos) {
            seen.page = key->bounds().size;
            seen.pageOrientation = application.statusBarOrientation();
        }
        auto player = demo::shownPlayer();
        if (!seen.player && player && output.find("== playing from ") != std::string::npos) {
            seen.player = player->view()->bounds().size;
            seen.playerOrientation = application.statusBarOrientation();
        }
    });
    const int status = demo::runApp(
        {"--exit-after", "150", "--orientation", "landscape", "--user", "demo@example.com", "--password",
         "vantor-demo", "--open", "Movies/Film Archive/The Amber Harbour", "--play-for", "2"},
        out, err);
    watch->invalidate();
    const std::string output = out.str();
    ASSERT_EQ(status, 0) << err.str() << output;
    ASSERT_NE(output.find("== Done at "), std::string::npos) << output;
    ASSERT_TRUE(seen.page && seen.player) << output;
    EXPECT_EQ(*seen.page, (gfx::Size{375, 667}));
    EXPECT_EQ(seen.pageOrientation, fnd::InterfaceOrientation::Portrait);
    EXPECT_EQ(*seen.player, (gfx::Size{667, 375}));
    EXPECT_EQ(seen.playerOrientation, fnd::InterfaceOrientation::LandscapeLeft);

    // Closed: upright again, the page after the player laid out so.
    auto& application = ui::Application::shared();
    EXPECT_EQ(application.statusBarOrientation(), fnd::InterfaceOrientation::Portrait);
    EXPECT_EQ(fnd::Device::current().orientation(), fnd::InterfaceOrientation::LandscapeLeft);
    auto key = application.keyWindow();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->bounds().size, (gfx::Size{375, 667}));
    auto stack = std::dynamic_pointer_cast<ui::DrawerController>(key->rootViewController());
    ASSERT_TRUE(stack);
    EXPECT_FALSE(stack->presentedViewController());
    auto page = stack->topContentController();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->view()->bounds().width(), 375) << "the page is as wide as the upright screen";
    // The title's page after the player, made while the player was still sideways, spans it too.
    auto title = std::dynamic_pointer_cast<VLEpisodeViewController>(page);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->detailsWidthConstraint()->constant(), 375);
}

// --subtitles chooses the language in the player's picker once the picture is up, as a person does, and
// shows the player once a subtitle is on the picture; the picture is written with it.
TEST_F(AppRunnerOpenTest, SubtitlesAreChosenInThePickerAndShownOnThePicture) {
    // On the real clock, as the program: the engine decodes on a thread of its own.
    fnd::setCurrentClock(nullptr);
    const auto shots =
        std::filesystem::temp_directory_path() / ("vantor-app-subtitles-" + std::to_string(::getpid()));
    std::ostringstream out, err;
    const int status = demo::runApp(
        {"--exit-after", "150", "--user", "demo@example.com", "--password", "vantor-demo", "--open",
         "Movies/Film Archive/The Amber Harbour", "--subtitles", "en", "--snapshot", shots.string()},
        out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    const auto playing = output.find("== playing from ");
    const auto chosen = output.find("== subtitles \"English\" chosen in the picker ==");
    const auto shown = output.find("== subtitle \"Line ");
    const auto picture = output.find("== playing: ");
    ASSERT_NE(playing, std::string::npos) << output;
    ASSERT_NE(chosen, std::string::npos) << output;
    ASSERT_NE(shown, std::string::npos) << output;
    ASSERT_NE(picture, std::string::npos) << output;
    EXPECT_LT(playing, chosen);
    EXPECT_LT(chosen, shown);
    EXPECT_LT(shown, picture);
    // The picture of the playing player is written after it.
    const auto written = output.find("snapshot ", picture);
    EXPECT_NE(written, std::string::npos) << output;
    std::filesystem::remove_all(shots);
}

// On a tablet the main menu is a drop-down under the bar: the walk opens it with its button, as a
// person would, and goes on from the row to the tab.
TEST_F(AppRunnerOpenTest, OnATabletTheWalkOpensTheDropDownMenuThenTheTab) {
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(
        {"--exit-after", "120", "--idiom", "pad", "--user", "demo@example.com", "--password", "vantor-demo",
         "--open", "Movies/Film Archive"},
        out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "");
    const auto movies = output.find("== opened Movies: VLStackViewController ==");
    const auto archive = output.find("== opened Film Archive: VLStackViewController ==");
    ASSERT_NE(movies, std::string::npos) << output;
    ASSERT_NE(archive, std::string::npos) << output;
    EXPECT_LT(movies, archive);
    const std::string archiveScreen = output.substr(archive, output.find("== exit", archive) - archive);
    EXPECT_NE(archiveScreen.find("ScrollingTabCell selected\n              Label \"Film Archive\""),
              std::string::npos)
        << archiveScreen;
}

// The pictures of a screen's rows come after its feed. The walk's last look (and its snapshot) waits for
// them: the rows of the tab are shown with their thumbnails, not as empty boxes.
TEST_F(AppRunnerOpenTest, TheOpenedScreenIsShownWithItsRowsPictures) {
    // On the real clock, as the program: the late pictures race the walk's own waits.
    fnd::setCurrentClock(nullptr);
    std::ostringstream out, err;
    // From the tab on, every reply comes late: the tab has loaded before its rows' pictures arrive.
    auto delay = fnd::Timer::scheduled(0.05, true, [&out, server = server_](fnd::Timer& timer) {
        if (out.str().find("== opened Movies:") == std::string::npos) return;
        server->setReplyDelay(std::chrono::milliseconds(1500));
        timer.invalidate();
    });
    const int status = demo::runApp({"--exit-after", "120", "--user", "demo@example.com", "--password",
                                     "vantor-demo", "--open", "Movies/Film Archive"},
                                    out, err);
    delay->invalidate();
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_EQ(status, 0) << err.str() << out.str();
    ASSERT_NE(out.str().find("== opened Film Archive:"), std::string::npos) << out.str();

    // The screen as the run left it: its loop has stopped, so nothing arrives after the last look.
    ui::Driver driver;
    auto rows = driver.findAll(ui::Query::className("VLThumbnailTableViewCell"));
    ASSERT_GE(rows.size(), 6u) << driver.dump();
    for (const auto& view : rows) {
        auto row = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(view);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->thumbnailImage()->image()) << row->assetTitleLabel()->text();
    }
}

// Held sideways, a tablet turns its pages: a season's page shows its picture and few of its episodes,
// or none, and the walk scrolls the list until the episode shows, as a person would, then taps it. A
// phone keeps its pages upright however it is held: the season's episodes show as they do in portrait,
// and the run ends on the episode's screen laid out upright.
struct LandscapeWalk {
    const char* idiom;
    const char* episode;
    bool scrolls;
    gfx::Size screen;
};

void PrintTo(const LandscapeWalk& walk, std::ostream* out) {
    *out << walk.idiom << " to " << walk.episode;
}

class AppRunnerLandscapeTest : public AppRunnerOpenTest,
                               public ::testing::WithParamInterface<LandscapeWalk> {};

TEST_P(AppRunnerLandscapeTest, AWalkOnADeviceHeldSidewaysOpensTheEpisodeOnPagesThatTurnOnlyOnATablet) {
    const auto [idiom, episode, scrolls, screenSize] = GetParam();
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(
        {"--exit-after", "120", "--idiom", idiom, "--orientation", "landscape", "--user", "demo@example.com",
         "--password", "vantor-demo", "--open", std::string("Series/Harbour Lights/Season 1/") + episode},
        out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "");
    const auto season = output.find("== opened Season 1: ");
    const auto opened = output.find(std::string("== opened ") + episode + ": ");
    ASSERT_NE(season, std::string::npos) << output;
    ASSERT_NE(opened, std::string::npos) << output;
    EXPECT_EQ(output.substr(season, opened - season).find(episode) == std::string::npos, scrolls)
        << (scrolls ? "the episode was on view without scrolling:\n" : "the episode was not on view:\n")
        << output.substr(season, opened - season);

    // The run ended on that episode's screen, the device still held sideways.
    EXPECT_EQ(fnd::Device::current().orientation(), fnd::InterfaceOrientation::LandscapeLeft);
    auto key = ui::Application::shared().keyWindow();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->bounds().size, screenSize);
    auto stack = std::dynamic_pointer_cast<ui::DrawerController>(key->rootViewController());
    ASSERT_TRUE(stack);
    auto screen = std::dynamic_pointer_cast<VLEpisodeViewController>(stack->topContentController());
    ASSERT_TRUE(screen) << output.substr(opened);
    ASSERT_TRUE(screen->assetItem());
    EXPECT_EQ(screen->assetItem()->title(), episode);
    EXPECT_EQ(screen->view()->bounds().width(), screenSize.width);
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, AppRunnerLandscapeTest,
                         ::testing::Values(LandscapeWalk{"phone", "The Tide Table", false, {375, 667}},
                                           LandscapeWalk{"pad", "The Keeper's Log", true, {1024, 768}}),
                         [](const auto& info) { return std::string(info.param.idiom); });

TEST_F(AppRunnerOpenTest, APathNeedsTitlesBetweenItsSlashes) {
    for (std::string bad : {"", "/", "Series/", "/Drama", "Series//Drama"}) {
        std::ostringstream out, err;
        EXPECT_EQ(demo::runApp({"--open", bad}, out, err), 2) << bad;
        EXPECT_NE(err.str().find("--open needs titles"), std::string::npos) << bad;
    }
    std::ostringstream out, err;
    EXPECT_EQ(demo::runApp({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("--open TITLE/TITLE/..."), std::string::npos);
}

}  // namespace

// Named, not anonymous: the binary's test files share unity units.
namespace signinagaintest {

using namespace shelltest;

// A sign-in the service does not know (a home that holds one it never issued, or one it forgets during
// a walk): the first request that carries it is answered with 401, and the app asks for a new sign-in
// with its alert over the sign-in window. The run does as a person would: OK on the alert, then the
// sign-in through the form with the account given, and on with the walk; without an account it ends as
// at any sign-in it cannot make.
struct UnknownSignInCase {
    const char* name;
    std::vector<std::string> options;
    // Once the run has printed this, the service forgets the sign-in (its next request is answered
    // with 401); nothing: the home holds a sign-in the service never issued.
    const char* forgottenAfter;
    int status;
    std::string says;
    // What the run prints once it has signed in again, last; nothing where it cannot sign in.
    const char* shown;
};

void PrintTo(const UnknownSignInCase& c, std::ostream* out) {
    *out << c.name;
}

// The alert that asks for a new sign-in, and what the run prints once it has answered it.
const std::string kAskedAgain =
    "Your subscription could not be authenticated for playback. Please sign in again.";
const std::string kAskedAgainAnswered =
    "== the sign-in is asked for again: alert \"Error\": \"" + kAskedAgain + "\" answered with OK ==";

// The suite's fixture, with a way to put in the home a sign-in that the service never issued.
class UnissuedSignInTest : public ShellFixture {
  protected:
    void storeASignInNeverIssued() {
        ASSERT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        apitest::storeSignIn("a-token-the-service-never-issued");
        fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    }
};

class AppRunnerUnknownSignInTest : public UnissuedSignInTest,
                                   public ::testing::WithParamInterface<UnknownSignInCase> {};

TEST_P(AppRunnerUnknownSignInTest, TheRunAnswersTheAlertAndSignsInAgainThroughTheForm) {
    const auto& c = GetParam();
    if (!c.forgottenAfter) {
        ASSERT_NO_FATAL_FAILURE(storeASignInNeverIssued());
    }
    std::vector<std::string> arguments{"--exit-after", "300"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    bool forgotten = false;
    const int status = demotest::runAppOnTheManualClock(arguments, out, err, [&] {
        if (c.forgottenAfter && !forgotten && out.str().find(c.forgottenAfter) != std::string::npos) {
            server_->failNextRequestWithUnauthorized();
            forgotten = true;
        }
        return false;
    });
    const std::string output = out.str();
    EXPECT_EQ(status, c.status) << err.str() << output;
    EXPECT_EQ(err.str(), c.says) << output;
    if (!c.shown) return;
    ASSERT_TRUE(demotest::printedInOrder(output, {kAskedAgainAnswered, demotest::kSubmittedSignIn, c.shown}));
    const auto shown = output.find(c.shown, output.find(kAskedAgainAnswered));
    // No alert left over the screens the run ends on, and no load the lost sign-in refused.
    EXPECT_EQ(output.find("Please sign in again", shown), std::string::npos) << output.substr(shown);
    EXPECT_EQ(output.find("#failedMessage", shown), std::string::npos) << output.substr(shown);
    EXPECT_TRUE(server_->isValidToken(apitest::keychainItem(kVLKeychainDeviceTokenAccount).value_or("")));
}

const std::vector<std::string> kAccount{"--user", "demo@example.com", "--password", "vantor-demo"};

std::vector<std::string> withAccount(std::vector<std::string> options) {
    options.insert(options.begin(), kAccount.begin(), kAccount.end());
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AppRunnerUnknownSignInTest,
    ::testing::Values(UnknownSignInCase{"StoredOnAWalk", withAccount({"--open", "Series/Drama"}), nullptr, 0,
                                        "", "== opened Drama: VLStackViewController =="},
                      UnknownSignInCase{"StoredWhileLoading", withAccount({"--exit-when-loaded"}), nullptr, 0,
                                        "", "== exit: VLStackViewController =="},
                      UnknownSignInCase{"ForgottenOnAWalk", withAccount({"--open", "Series/Drama"}),
                                        "== opened Series: ", 0, "",
                                        "== opened Drama: VLStackViewController =="},
                      UnknownSignInCase{"StoredWithoutAnAccount",
                                        {"--open", "Series"},
                                        nullptr,
                                        3,
                                        "vantor app: sign-in needed (give --user and --password)\n",
                                        nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The notices of a lost sign-in that the run answers, and the alerts it meets on the way.
class AppRunnerLateNoticeTest : public UnissuedSignInTest {};

// Another alert over the one that asks for a new sign-in (a person's, a screen's): the run answers only
// the sign-in's, once the other has gone; it never taps what it does not know.
TEST_F(AppRunnerLateNoticeTest, TheRunAnswersOnlyTheSignInAlertAndWaitsBeneathAnother) {
    ASSERT_NO_FATAL_FAILURE(storeASignInNeverIssued());
    std::shared_ptr<ui::AlertView> other;
    std::optional<double> shownAt;
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(
        withAccount({"--exit-after", "120", "--open", "Series/Drama"}), out, err, [&] {
            const double now = fnd::currentClock().now();
            auto top = ui::AlertRegistry::shared().topAlert();
            if (!shownAt && top && top->alertMessage() == kAskedAgain) {
                other = ui::AlertView::create("Notice", "Something else.", nullptr, std::string("Close"));
                other->show();
                shownAt = now;
            }
            if (shownAt && other && now - *shownAt > 2) {
                // Its owner closes it.
                if (other->isVisible()) other->dismissWithClickedButtonIndex(0, false);
                other.reset();
            }
            return false;
        });
    const std::string output = out.str();
    ASSERT_TRUE(shownAt) << output;
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "") << output;
    EXPECT_EQ(output.find("answered with Close"), std::string::npos) << output;
    EXPECT_TRUE(demotest::printedInOrder(output, {kAskedAgainAnswered, demotest::kSubmittedSignIn}));
    EXPECT_NE(output.find("== opened Drama: VLStackViewController =="), std::string::npos) << output;
}

// A sign-in lost while --play acts: the service refuses the title's playback session (401), and the app
// asks for a new sign-in over the player. The run answers its alert and signs in again (the account it
// signed in with at first), and the player starts again by itself; the playback goes on. Without an
// account (a sign-in stored) the run ends with 3, as where nothing is stored. On the real clock, as the
// program plays.
struct PlaySignInAgainCase {
    const char* name;
    bool account;
    int status;
    std::string says;
};

void PrintTo(const PlaySignInAgainCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerPlaySignInAgainTest : public ShellFixture,
                                     public ::testing::WithParamInterface<PlaySignInAgainCase> {
  protected:
    void TearDown() override {
        server_->setSessionReply(std::nullopt);
        ShellFixture::TearDown();
    }
};

TEST_P(AppRunnerPlaySignInAgainTest, TheRunSignsInAgainAndPlays) {
    const auto& c = GetParam();
    fnd::setCurrentClock(nullptr);
    if (!c.account) {
        storeCredentials(*server_);
        fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    }
    // Refused once: the client has heard of it (and asks for a sign-in) before the session is asked for
    // again.
    server_->setSessionReply(
        "<result><status>authenticate</status><errorCode>TS1001</errorCode><userMessage>Please sign in "
        "again.</userMessage></result>",
        401);
    auto refused = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationAuthenticationRequired, nullptr,
        [](const fnd::Notification&) { server_->setSessionReply(std::nullopt); });
    std::vector<std::string> arguments{"--exit-after", "120"};
    if (c.account) arguments.insert(arguments.end(), kAccount.begin(), kAccount.end());
    for (const char* option : {"--open", "Movies/Film Archive/The Amber Harbour", "--play"})
        arguments.emplace_back(option);
    std::ostringstream out, err;
    const int status = demo::runApp(arguments, out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, c.status) << err.str() << output;
    EXPECT_EQ(err.str(), c.says) << output;
    const auto requests = server_->requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& request) {
                                return request.path.rfind("/tsoffice/client/ios/session/", 0) == 0 &&
                                       request.status == 401;
                            }),
              1)
        << output;
    if (!c.account) return;
    EXPECT_TRUE(demotest::printedInOrder(output, {"== pressing play ==", kAskedAgainAnswered,
                                                  demotest::kSubmittedSignIn, "== playing from "}));
}

INSTANTIATE_TEST_SUITE_P(Runs, AppRunnerPlaySignInAgainTest,
                         ::testing::Values(PlaySignInAgainCase{"WithAnAccount", true, 0, ""},
                                           PlaySignInAgainCase{
                                               "WithoutAnAccount", false, 3,
                                               "vantor app: sign-in needed (give --user and --password)\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Notices of a lost sign-in while the run's own sign-in waits for its reply (late refusals of requests
// sent before it, with nothing stored, come so; two in one turn): the app shows no new sign-in window
// for them, so the run fills in no form again and submits once. The back end holds the replies meanwhile.
TEST_F(AppRunnerLateNoticeTest, NoticesWithoutANewSignInWindowLeaveTheSubmittedFormAlone) {
    auto signInRunning = [] {
        auto client = VLHTTPClient::sharedClient();
        if (!client) return false;
        for (const auto& task : client->runningTasks())
            if (task->originalRequest().url.find("/device/login") != std::string::npos) return true;
        return false;
    };
    bool holding = false;
    std::optional<double> noticedAt;
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(
        withAccount({"--exit-after", "120", "--exit-when-loaded"}), out, err,
        [&] {
            const double now = fnd::currentClock().now();
            if (!holding && !noticedAt && demo::run::keyScreenName() == "VLLoginViewController") {
                server_->setReplyDelay(std::chrono::minutes(10));
                holding = true;
            }
            if (holding && !noticedAt && out.str().find("== signing in as ") != std::string::npos) {
                auto& center = fnd::NotificationCenter::defaultCenter();
                center.post(kVLNotificationAuthenticationRequired);
                center.post(kVLNotificationAuthenticationRequired);
                noticedAt = now;
            }
            if (holding && noticedAt && now - *noticedAt > 2) {
                server_->setReplyDelay(std::chrono::milliseconds(0));
                holding = false;
            }
            return false;
        },
        [&] { return holding && signInRunning(); });
    const std::string output = out.str();
    ASSERT_TRUE(noticedAt) << output;
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "") << output;
    const auto submitted = output.find("== signing in as ");
    ASSERT_NE(submitted, std::string::npos) << output;
    EXPECT_EQ(output.find("== signing in as ", submitted + 1), std::string::npos) << "submitted again:\n"
                                                                                  << output;
    EXPECT_EQ(output.find("== the sign-in is asked for again"), std::string::npos) << output;
    EXPECT_NE(output.find("== exit: VLStackViewController =="), std::string::npos) << output;
}

// The catalogue-change notice of the start-up chain (an account whose home is another tenant's region):
// the run answers it as a person does, and goes on to the profile chooser and its walk.
class AppRunnerCatalogueNoticeTest : public ShellFixture,
                                     public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(AppRunnerCatalogueNoticeTest, TheRunAnswersTheNoticeAndGoesOn) {
    std::vector<std::string> arguments{"--exit-after",       "300",        "--user",
                                       "solara@example.com", "--password", "vantor-demo"};
    arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(arguments, out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "");
    const auto notice = output.find("== the catalogue-change notice: I Understand ==");
    const auto profile = output.find("== choosing the main profile ==");
    const auto exit = output.find("== exit: VLStackViewController ==");
    ASSERT_NE(notice, std::string::npos) << output;
    ASSERT_NE(profile, std::string::npos) << output;
    ASSERT_NE(exit, std::string::npos) << output;
    EXPECT_EQ(output.find("== the catalogue-change notice", notice + 1), std::string::npos)
        << "answered twice";
    EXPECT_LT(notice, profile);
    EXPECT_EQ(output.find("Welcome to", exit), std::string::npos) << output.substr(exit);
}

INSTANTIATE_TEST_SUITE_P(Runs, AppRunnerCatalogueNoticeTest,
                         ::testing::Values(std::vector<std::string>{"--open", "Series/Drama"},
                                           std::vector<std::string>{"--exit-when-loaded"}),
                         [](const auto& info) {
                             return std::string(info.param.front() == "--open" ? "OnAWalk" : "WhileLoading");
                         });

// A home that holds an earlier run's sign-in, catalogue store and settings, whose token the service no
// longer knows (it started again with fresh state): the app asks for a new sign-in over the main window,
// whose landing page comes from the store meanwhile. The run signs in again; the notice comes only for
// an account whose home is the other tenant's region, and once.
struct SignInAgainNoticeCase {
    const char* name;
    const char* user;  // who signs in at the second run; the first is the demo account's
    bool notice;
};

void PrintTo(const SignInAgainNoticeCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerSignInAgainNoticeTest : public ShellFixture,
                                       public ::testing::WithParamInterface<SignInAgainNoticeCase> {};

TEST_P(AppRunnerSignInAgainNoticeTest, TheNoticeComesOnlyForAnAccountOfTheOtherTenant) {
    const auto& c = GetParam();
    auto run = [](const std::string& user, std::ostringstream& out, std::ostringstream& err) {
        return demotest::runAppOnTheManualClock(
            {"--exit-after", "300", "--user", user, "--password", "vantor-demo", "--exit-when-loaded"}, out,
            err);
    };
    std::ostringstream earlier, earlierErr;
    ASSERT_EQ(run("demo@example.com", earlier, earlierErr), 0) << earlierErr.str() << earlier.str();
    ASSERT_EQ(earlier.str().find("catalogue-change notice"), std::string::npos) << earlier.str();

    // The next start, with the same home.
    ui::Application::shared().resetForTesting();
    ASSERT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceTokenAccount,
                                                   "a-token-the-service-forgot"));
    std::ostringstream out, err;
    const int status = run(c.user, out, err);
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "");
    const auto answered = output.find("== the sign-in is asked for again: alert \"Error\"");
    ASSERT_NE(answered, std::string::npos) << output;
    const auto submitted = output.find("== signing in as " + std::string(c.user), answered);
    ASSERT_NE(submitted, std::string::npos) << output;
    const auto notice = output.find("== the catalogue-change notice: I Understand ==");
    if (c.notice) {
        ASSERT_NE(notice, std::string::npos) << output;
        EXPECT_LT(submitted, notice) << "the account that signed in is the one it speaks of";
        EXPECT_EQ(output.find("== the catalogue-change notice", notice + 1), std::string::npos)
            << "answered twice";
    } else {
        EXPECT_EQ(notice, std::string::npos) << output;
    }
    EXPECT_NE(output.find("== choosing the main profile ==", submitted), std::string::npos) << output;
    EXPECT_NE(output.find("== exit: VLStackViewController =="), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Runs, AppRunnerSignInAgainNoticeTest,
                         ::testing::Values(SignInAgainNoticeCase{"TheSameAccount", "demo@example.com", false},
                                           SignInAgainNoticeCase{"AnAccountOfTheOtherTenant",
                                                                 "solara@example.com", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace signinagaintest
