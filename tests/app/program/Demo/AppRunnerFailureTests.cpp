// `vantor app` meeting failures, on the manual clock: the screens and alerts a failure of the service
// brings up end the run with 1, a refused sign-in with 3 and a refused playback with 5, each saying what
// the screen or alert says; and the screen is shown once it has settled, never half in.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Demo/AppRun.h"
#include "Demo/AppRunner.h"
#include "LoopbackHttpsServer.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLLoginViewController.h"
#include "Root/VLStackViewController.h"
#include "Views/VLDefaultTextField.h"
#include "app/program/Demo/AppRunnerTestSupport.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "platform/net/LoopbackListener.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

// Named, not anonymous: the binary's test files share unity units.
namespace failuretest {

using namespace shelltest;
using vantor::backend::FaultMode;
using vantor::backend::Server;

// A case's name, as its test's.
const auto byName = [](const auto& info) { return std::string(info.param.name); };

const std::string kGenericMessage = "A problem has occurred and the service may be temporarily unavailable.";
const std::string kGeoBlockScreen =
    "\"Vantor is only available in Sweden, Finland, Denmark, Norway, and Spain.\" \"Having problems?\" "
    "\"If you use a VPN or a proxy service, turn it off and try again.\" \"More information about your "
    "local Vantor provider.\"";

// The run submitted the sign-in screen and then showed the sign-in window as `heading` says ("sign-in",
// or "error" for one whose alert is a service error).
::testing::AssertionResult submittedThenShown(const std::string& output, const std::string& heading) {
    return demotest::printedInOrder(
        output, {demotest::kSubmittedSignIn,
                 "== " + heading + ": VLFullScreenLoadingViewController + VLLoginViewController =="});
}

class AppRunnerFailureTest : public ShellFixture {
  protected:
    void TearDown() override {
        server_->setServiceErrorCode("TS9001");
        server_->setSessionReply(std::nullopt);
        ShellFixture::TearDown();
    }

    struct Run {
        int status = -1;
        std::string out, err;
    };

    // The run on the manual clock, bounded by --exit-after: a run that misses the failure ends there.
    Run run(const std::vector<std::string>& options, std::ostream* out = nullptr) {
        std::vector<std::string> arguments{"--exit-after", "120"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::ostringstream printed, err;
        Run result;
        result.status = demotest::runAppOnTheManualClock(arguments, out ? *out : printed, err);
        result.out = out ? std::string() : printed.str();
        result.err = err.str();
        return result;
    }

    // As the application ends: a background task that keeps the loop turning for 1 s (its identifier in
    // `task`), and the maintenance screen meanwhile.
    [[nodiscard]] fnd::Subscription errorScreenWhileEnding(ui::BackgroundTaskIdentifier& task) {
        return fnd::NotificationCenter::defaultCenter().addObserver(
            ui::kApplicationWillTerminateNotification, nullptr, [&task](const fnd::Notification&) {
                task = ui::Application::shared().beginBackgroundTask();
                VLAppDelegate::sharedAppDelegate()->showFullScreenErrorForCode(kVLErrorMaintenance);
                fnd::dispatchMainAfter(1, [id = task] { ui::Application::shared().endBackgroundTask(id); });
            });
    }
};

// ---- The service's error screens and alerts ----

struct ServiceErrorCase {
    const char* name;
    std::function<void(Server&)> fault;
    std::vector<std::string> options;
    // The error screen's heading, and what the run says.
    const char* screens;
    std::string says;
    // The screen its picture is named after: the one in front, as a person looks for it (the error
    // window is never key).
    const char* picture;
};

void PrintTo(const ServiceErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerServiceErrorTest : public AppRunnerFailureTest,
                                  public ::testing::WithParamInterface<ServiceErrorCase> {};

TEST_P(AppRunnerServiceErrorTest, TheRunEndsAtTheErrorSayingWhatItShowsAndNeverActsBeneathIt) {
    const auto& c = GetParam();
    c.fault(*server_);
    const auto shots = std::filesystem::path(::testing::TempDir()) /
                       ("vantor-error-shots-" + std::to_string(::getpid()) + "-" + c.name);
    std::filesystem::remove_all(shots);
    std::vector<std::string> options{"--user",      "demo@example.com", "--password",
                                     "vantor-demo", "--snapshot",       shots.string()};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const Run run = this->run(options);
    std::filesystem::remove_all(shots);
    EXPECT_EQ(run.status, 1) << run.err << run.out;
    EXPECT_EQ(run.err, "vantor app: " + c.says + "\n");
    const auto error = run.out.find(std::string("== error: ") + c.screens + " ==\n");
    ASSERT_NE(error, std::string::npos) << run.out;
    // Its picture, named after the screen in front.
    const auto picture = run.out.find("\nsnapshot ", error);
    ASSERT_NE(picture, std::string::npos) << run.out;
    const std::string path = run.out.substr(picture + 10, run.out.find('\n', picture + 1) - picture - 10);
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(3), std::string(c.picture) + ".png")
        << path;
    EXPECT_EQ(run.out.find("== signing in as"), std::string::npos) << "it signed in beneath the error";
    EXPECT_EQ(run.out.find("== opened "), std::string::npos) << "it walked on beneath the error";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AppRunnerServiceErrorTest,
    ::testing::Values(
        ServiceErrorCase{
            "MaintenanceOnAWalk",
            [](Server& s) { s.setFaultMode(FaultMode::Maintenance); },
            {"--open", "Series/Harbour Lights"},
            "VLFullScreenLoadingViewController + VLFullScreenErrorViewController",
            "the service answered with an error screen: \"Vantor is currently down for maintenance.\"",
            "VLFullScreenErrorViewController"},
        ServiceErrorCase{"GeoBlockOnAWalk",
                         [](Server& s) { s.setFaultMode(FaultMode::GeoBlock); },
                         {"--open", "Series"},
                         "VLFullScreenLoadingViewController + VLGeoBlockViewController",
                         "the service answered with an error screen: " + kGeoBlockScreen,
                         "VLGeoBlockViewController"},
        // An alert view has a window of its own but no screen: the picture is named after the screen
        // beneath it.
        ServiceErrorCase{"ServiceErrorBeforePlaying",
                         [](Server& s) { s.setFaultMode(FaultMode::ServiceError); },
                         {"--open", "Movies/Film Archive/The Amber Harbour", "--play"},
                         "VLFullScreenLoadingViewController + AlertView",
                         "the service answered with an error: alert \"Error\": \"" + kGenericMessage + "\"",
                         "VLFullScreenLoadingViewController"},
        ServiceErrorCase{"GeoBlockCodeWhileLoading",
                         [](Server& s) {
                             s.setServiceErrorCode("TS1005");
                             s.setFaultMode(FaultMode::ServiceError);
                         },
                         {"--exit-when-loaded"},
                         "VLFullScreenLoadingViewController + VLGeoBlockViewController",
                         "the service answered with an error screen: " + kGeoBlockScreen,
                         "VLGeoBlockViewController"},
        ServiceErrorCase{"NoKnownTenantWhileLoading",
                         [](Server& s) { s.setTenant("VTXX", {"SE"}); },
                         {"--exit-when-loaded"},
                         "VLFullScreenLoadingViewController",
                         "the service answered with an error: alert \"Error\": \"" + kGenericMessage + "\"",
                         "VLFullScreenLoadingViewController"},
        ServiceErrorCase{
            "MaintenanceWhenOnlySigningIn",
            [](Server& s) { s.setFaultMode(FaultMode::Maintenance); },
            {},
            "VLFullScreenLoadingViewController + VLFullScreenErrorViewController",
            "the service answered with an error screen: \"Vantor is currently down for maintenance.\"",
            "VLFullScreenErrorViewController"}),
    byName);

// Signed in, a device the service refuses at discovery takes its route to the main window all the
// same, which is made key beneath the error window: the picture is named after the error window's
// screen, in front.
TEST_F(AppRunnerFailureTest, TheErrorWindowOverTheMainWindowNamesItsPicture) {
    storeCredentials(*server_);
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    server_->setFaultMode(FaultMode::GeoBlock);
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = this->app();
    ASSERT_TRUE(waitForNetwork([&] { return !app->isDiscovering(); })) << "no discovery reply";
    pass(1);
    ASSERT_EQ(demo::run::keyScreenName(), "VLStackViewController");
    ASSERT_EQ(demo::currentRouteDescription(), "VLStackViewController + VLGeoBlockViewController");

    const auto shots = std::filesystem::path(::testing::TempDir()) /
                       ("vantor-error-window-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(shots);
    demo::AppOptions options;
    options.snapshotDirectory = shots.string();
    std::ostringstream out, err;
    auto run = std::make_shared<demo::run::RunState>(out, err, options);
    run->show("error");
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("snapshot " + (shots / "01-VLGeoBlockViewController.png").string() + "\n"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(std::filesystem::exists(shots / "01-VLGeoBlockViewController.png"));
    std::filesystem::remove_all(shots);
}

// ---- A refused sign-in ----

struct RefusalCase {
    const char* name;
    std::function<void(Server&)> fault;
    const char* password;
    std::vector<std::string> options;
    std::string says;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerRefusalTest : public AppRunnerFailureTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AppRunnerRefusalTest, ARefusedSignInEndsTheRunWithTheAlertsTitleAndText) {
    const auto& c = GetParam();
    c.fault(*server_);
    std::vector<std::string> options{"--user", "demo@example.com", "--password", c.password};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const Run run = this->run(options);
    EXPECT_EQ(run.status, 3) << run.err << run.out;
    EXPECT_EQ(run.err, "vantor app: sign-in refused: " + c.says + "\n");
    EXPECT_TRUE(submittedThenShown(run.out, "sign-in"));
    EXPECT_EQ((run.out + run.err).find(c.password), std::string::npos) << "the password is never printed";
}

const std::string kWrongPassword =
    "alert \"Error\": \"Incorrect Email or Password. Please try again. Note that passwords are case "
    "sensitive.\"";

const auto kNoFault = [](Server&) {};

INSTANTIATE_TEST_SUITE_P(
    Refusals, AppRunnerRefusalTest,
    ::testing::Values(RefusalCase{"WrongPassword", kNoFault, "nope", {}, kWrongPassword},
                      RefusalCase{
                          "WrongPasswordOnAWalk", kNoFault, "nope", {"--open", "Series"}, kWrongPassword},
                      RefusalCase{"UnusableReplyWhileLoading",
                                  [](Server& s) { s.setFaultMode(FaultMode::MalformedXml); },
                                  "vantor-demo",
                                  {"--exit-when-loaded"},
                                  "alert \"Error\": \"Failed to parse xml response\""},
                      RefusalCase{"PageForAReply",
                                  [](Server& s) { s.setFaultMode(FaultMode::HtmlContentType); },
                                  "vantor-demo",
                                  {"--open", "Series"},
                                  "alert \"Error\": \"" + kGenericMessage + "\""},
                      RefusalCase{"UnauthorizedReply",
                                  [](Server& s) { s.failNextRequestWithUnauthorized(); },
                                  "vantor-demo",
                                  {},
                                  "alert \"Error\": \"Please sign in again.\""}),
    byName);

// ---- A sign-in the service does not answer ----

// A run that signs in, named by its options.
struct SignInRun {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const SignInRun& c, std::ostream* out) {
    *out << c.name;
}

// Signing in only, on a walk, and while loading.
const std::vector<SignInRun> kSignInRuns{
    {"SigningIn", {}}, {"OnAWalk", {"--open", "Series"}}, {"WhileLoading", {"--exit-when-loaded"}}};

// A back end of the test's own, which it may stop or send elsewhere, leaving the suite's alone.
class AppRunnerOwnBackEndTest : public AppRunnerFailureTest {
  protected:
    void SetUp() override {
        AppRunnerFailureTest::SetUp();
        own_ = vtest::startBackend("app-own", ownState_);
        ASSERT_TRUE(own_);
        own_->setTenant("VTLM", {"SE"});
        ::setenv("VANTOR_DISCRIMINATOR_HOST", own_->hostAndPort().c_str(), 1);
        ::setenv("VANTOR_CA_FILE", own_->caFile().c_str(), 1);
    }
    void TearDown() override {
        AppRunnerFailureTest::TearDown();
        vtest::stopBackend(own_, ownState_);
    }

    // The run with the account given and `options`, on the manual clock; `look` is called at every look
    // (every 50 ms of the clock), told whether the sign-in window has just become key for the first
    // time; the clock moves on while `movesOn` holds (see runAppOnTheManualClock).
    Run runSigningIn(const std::vector<std::string>& options, std::function<void(bool signInKey)> look,
                     std::function<bool()> movesOn = {}) {
        std::vector<std::string> arguments{"--exit-after",     "120",        "--user",
                                           "demo@example.com", "--password", "vantor-demo"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::ostringstream out, err;
        bool signInKey = false;
        Run result;
        result.status = demotest::runAppOnTheManualClock(
            arguments, out, err,
            [&] {
                // The window is key before its form has faded in, which the run's sign-in waits for.
                const bool first = !signInKey && demo::run::keyScreenName() == "VLLoginViewController";
                signInKey = signInKey || first;
                look(first);
                return false;
            },
            std::move(movesOn));
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    vantor::backend::Server* own_ = nullptr;
    std::filesystem::path ownState_;
};

// A back end of the test's own, stopped once the sign-in window has come: the run's sign-in then gets
// no reply, which is a failure of the service (1), not a refusal (3); the sign-in screen's alert is
// what the run says.
class AppRunnerSignInUnansweredTest : public AppRunnerOwnBackEndTest,
                                      public ::testing::WithParamInterface<SignInRun> {};

TEST_P(AppRunnerSignInUnansweredTest, ASignInWithNoReplyEndsTheRunAsAServiceErrorWithTheScreensAlert) {
    const Run run = runSigningIn(GetParam().options, [&](bool signInKey) {
        if (signInKey) own_->stop();
    });
    EXPECT_EQ(run.status, 1) << run.err << run.out;
    EXPECT_EQ(run.err, "vantor app: the service did not answer the sign-in: alert \"Error\": \"" +
                           kGenericMessage + "\"\n");
    EXPECT_TRUE(submittedThenShown(run.out, "error"));
}

INSTANTIATE_TEST_SUITE_P(Runs, AppRunnerSignInUnansweredTest, ::testing::ValuesIn(kSignInRuns), byName);

// A service that takes the sign-in's connection and stays silent: a loopback port that listens and
// never accepts, as a stopped process's does. Closed, it resets what it held, unanswered.
class SilentPort {
  public:
    SilentPort() : fd_(nettest::listenOnLoopback(4, port_)) {}
    ~SilentPort() { close(); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // A connection waits in its queue.
    bool holding() const {
        pollfd waiting{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&waiting, 1, 0) == 1;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int port_ = 0;
    int fd_;
};

// The run's sign-in held unanswered for longer than a walk or the wait for the first screen may take:
// those limits do not end the run while it waits; the request's own end does, here with no reply (1).
// The back end sends the sign-in on to the silent port.
class AppRunnerSignInHeldTest : public AppRunnerOwnBackEndTest,
                                public ::testing::WithParamInterface<SignInRun> {};

TEST_P(AppRunnerSignInHeldTest, ItsOwnEndDecidesNotTheStepsLimits) {
    SilentPort silent;
    std::optional<double> heldSince;
    bool released = false;
    const Run run = runSigningIn(
        GetParam().options,
        [&](bool signInKey) {
            if (signInKey) own_->redirectNextRequestTo(silent.origin() + "/tsoffice/client/device/login");
            const double now = fnd::currentClock().now();
            if (!heldSince && silent.holding()) heldSince = now;
            if (heldSince && !released && now - *heldSince > 45) {
                silent.close();
                released = true;
            }
        },
        [&] { return silent.holding(); });
    EXPECT_TRUE(released) << run.err << run.out;
    EXPECT_EQ(run.status, 1) << run.err << run.out;
    EXPECT_EQ(run.err, "vantor app: the service did not answer the sign-in: alert \"Error\": \"" +
                           kGenericMessage + "\"\n");
    EXPECT_NE(run.out.find(demotest::kSubmittedSignIn), std::string::npos) << run.out;
    const auto login = own_->requests();
    EXPECT_TRUE(std::any_of(login.begin(), login.end(), [](const auto& request) {
        return request.path == "/tsoffice/client/device/login" && request.status == 302;
    })) << "the sign-in was not the request sent on";
}

INSTANTIATE_TEST_SUITE_P(Runs, AppRunnerSignInHeldTest,
                         ::testing::Values(SignInRun{"OnAWalk", {"--open", "Series"}},
                                           SignInRun{"WhileLoading", {"--exit-when-loaded"}}),
                         byName);

// ---- An error reply to the sign-in ----

// HTTPS on loopback with the test CA's certificate, answering every request with one reply.
class OneReplyServer : public vtest::LoopbackHttpsServer {
  public:
    OneReplyServer(const std::filesystem::path& stateDir, int status, std::string body, std::string type)
        : LoopbackHttpsServer(stateDir, "127.0.0.1",
                              [status, body, type](const httplib::Request&, httplib::Response& res) {
                                  res.status = status;
                                  res.set_content(body, type);
                              }) {}
};

// The reply's status decides what a failed sign-in was: an error of the service (a status other than
// 401, from 400 up) is a service error (1); a reply from 200 to 399 that the sign-in screen fails is a
// refusal (3), like a 401, an HTML page or a document that does not parse (AppRunnerRefusalTest). The
// back end sends the sign-in on to a server that answers so. (Its own service-error fault answers the
// sign-in with the document below and 200.)
struct SignInReplyCase {
    const char* name;
    int status;
    std::string body;
    std::string type;
    int runStatus;
    std::string says;
};

void PrintTo(const SignInReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerSignInReplyTest : public AppRunnerOwnBackEndTest,
                                 public ::testing::WithParamInterface<SignInReplyCase> {};

TEST_P(AppRunnerSignInReplyTest, TheRepliesStatusDecidesBetweenAServiceErrorAndARefusal) {
    const auto& c = GetParam();
    OneReplyServer replier(ownState_, c.status, c.body, c.type);
    const Run run = runSigningIn({"--open", "Series"}, [&](bool signInKey) {
        if (signInKey) own_->redirectNextRequestTo(replier.origin() + "/tsoffice/client/device/login");
    });
    EXPECT_EQ(run.status, c.runStatus) << run.err << run.out;
    EXPECT_EQ(run.err, "vantor app: " + c.says + "\n");
    EXPECT_TRUE(submittedThenShown(run.out, c.runStatus == 1 ? "error" : "sign-in"));
}

const std::string kFailureDocument =
    "<result><status>failure</status><errorCode>TS9001</errorCode><userMessage>The service could not "
    "complete the request.</userMessage></result>";

std::string errorReply(int status) {
    return "the service answered the sign-in with an error (HTTP " + std::to_string(status) +
           "): alert \"Error\": \"" + kGenericMessage + "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AppRunnerSignInReplyTest,
    ::testing::Values(
        SignInReplyCase{"Unavailable", 503, "Service Unavailable\n", "text/plain", 1, errorReply(503)},
        SignInReplyCase{"InternalError", 500, kFailureDocument, "application/xml", 1, errorReply(500)},
        SignInReplyCase{"BadRequest", 400, kFailureDocument, "application/xml", 1, errorReply(400)},
        SignInReplyCase{"FailureDocument", 200, kFailureDocument, "application/xml", 3,
                        "sign-in refused: alert \"Error\": \"The service could not complete the request.\""}),
    byName);

// ---- A sign-in form that does not submit ----

// The run's tap on Sign In starts no sign-in (the form takes no such address, its button stays
// disabled): the run ends at once with 3, saying why, instead of waiting for an answer that never comes.
class AppRunnerFormNotSubmittedTest : public AppRunnerFailureTest,
                                      public ::testing::WithParamInterface<SignInRun> {};

TEST_P(AppRunnerFormNotSubmittedTest, EndsAtOnceWithThreeSayingWhy) {
    std::vector<std::string> options{"--user", "demo", "--password", "vantor-demo"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    const double start = fnd::currentClock().now();
    const Run run = this->run(options);
    EXPECT_EQ(run.status, 3) << run.err << run.out;
    EXPECT_EQ(run.err,
              "vantor app: the sign-in form did not submit: its \"Sign In\" button stays disabled (the "
              "e-mail address \"demo\" is not accepted)\n");
    EXPECT_EQ(run.out.find("== signing in as"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("== sign-in: VLFullScreenLoadingViewController + VLLoginViewController =="),
              std::string::npos)
        << run.out;
    EXPECT_LT(fnd::currentClock().now() - start, 15) << "it waited";
}

INSTANTIATE_TEST_SUITE_P(Runs, AppRunnerFormNotSubmittedTest, ::testing::ValuesIn(kSignInRuns), byName);

// ---- A sign-in form the run cannot fill in ----

// Something stands in the way of the form as it comes in: a view laid over it, a field hidden or not
// editable. The run ends there at once with 3, naming the part of the form and what stood in the way,
// whichever way it would have ended (--exit-after, a walk, the wait for the first screen); it never
// goes on as if it had signed in.
struct ObstacleCase {
    const char* name;
    std::vector<std::string> options;
    // Done to the sign-in screen once its form is on its way in, before the run can touch it.
    std::function<void(VLLoginViewController&)> obstruct;
    std::string says;
};

void PrintTo(const ObstacleCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerFormNotFilledTest : public AppRunnerFailureTest,
                                   public ::testing::WithParamInterface<ObstacleCase> {};

// The sign-in screen of the sign-in window, once it is in a window.
std::shared_ptr<VLLoginViewController> signInScreenShown() {
    auto window = VLAppDelegate::sharedAppDelegate()->loginWindow();
    auto navigation =
        window ? std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()) : nullptr;
    auto screen = navigation
                      ? std::dynamic_pointer_cast<VLLoginViewController>(navigation->topViewController())
                      : nullptr;
    return screen && screen->isViewLoaded() && screen->view()->window() ? screen : nullptr;
}

TEST_P(AppRunnerFormNotFilledTest, EndsAtOnceWithThreeNamingWhatStoodInTheWay) {
    const auto& c = GetParam();
    std::vector<std::string> arguments{"--exit-after",     "120",        "--user",
                                       "demo@example.com", "--password", "vantor-demo"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The form fades in a second after its screen has come; the run fills it in once it has.
    bool obstructed = false;
    std::ostringstream out, err;
    const double start = fnd::currentClock().now();
    const int status = demotest::runAppOnTheManualClock(arguments, out, err, [&] {
        auto screen = obstructed ? nullptr : signInScreenShown();
        if (screen && screen->usernameField()->alpha() < 1) {
            c.obstruct(*screen);
            obstructed = true;
        }
        return false;
    });
    const std::string output = out.str();
    ASSERT_TRUE(obstructed) << output;
    EXPECT_EQ(status, 3) << err.str() << output;
    EXPECT_EQ(err.str(), "vantor app: the sign-in form could not be filled: " + c.says + "\n") << output;
    EXPECT_LT(fnd::currentClock().now() - start, 15) << "it waited";
    EXPECT_EQ(output.find("== signing in as"), std::string::npos) << output;
    EXPECT_NE(output.find("== sign-in: VLFullScreenLoadingViewController + VLLoginViewController =="),
              std::string::npos)
        << output;
    const auto requests = server_->requests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](const auto& request) { return request.path.ends_with("/device/login"); }));
}

// A view over the whole sign-in window, as another window's content or a stray overlay would lie.
void coverTheForm(VLLoginViewController& screen) {
    auto window = screen.view()->window();
    auto cover = ui::View::create();
    cover->setFrame(window->bounds());
    window->addSubview(cover);
}

const std::string kEmailCovered = "its e-mail field is covered by View";

INSTANTIATE_TEST_SUITE_P(
    Obstacles, AppRunnerFormNotFilledTest,
    ::testing::Values(
        ObstacleCase{"CoveredWhenOnlySigningIn", {}, coverTheForm, kEmailCovered},
        ObstacleCase{"CoveredOnAWalk", {"--open", "Series"}, coverTheForm, kEmailCovered},
        ObstacleCase{"CoveredWhileLoading", {"--exit-when-loaded"}, coverTheForm, kEmailCovered},
        ObstacleCase{"PasswordHidden",
                     {"--open", "Series"},
                     [](VLLoginViewController& screen) { screen.password()->setHidden(true); },
                     "its password field is hidden"},
        ObstacleCase{"EmailNotEditable",
                     {"--exit-when-loaded"},
                     [](VLLoginViewController& screen) { screen.usernameField()->setEnabled(false); },
                     "its e-mail field is not editable (the tap gave it no keyboard)"},
        ObstacleCase{"EmailHidden",
                     {"--exit-when-loaded"},
                     [](VLLoginViewController& screen) { screen.usernameField()->setHidden(true); },
                     "its e-mail field is hidden"}),
    byName);

// ---- After a walk's end ----

// A walk that has ended well keeps its 0 while the application ends: its background work (the bookmark
// save after --play) keeps the loop turning for a while, and an error screen that comes meanwhile is no
// longer the walk's.
TEST_F(AppRunnerFailureTest, AWalksSuccessStaysWhileTheApplicationEnds) {
    ui::BackgroundTaskIdentifier task = ui::kBackgroundTaskInvalid;
    auto ending = errorScreenWhileEnding(task);
    const Run run =
        this->run({"--user", "demo@example.com", "--password", "vantor-demo", "--open", "Series"});
    EXPECT_NE(task, ui::kBackgroundTaskInvalid) << "the application did not end";
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("== opened Series: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("== error: "), std::string::npos) << run.out;
}

// The ends from outside the walk keep their 0 the same way: --exit-after, a signal, and the window
// closed (which ends the application: terminate()), all while the walk still looks for a title that is
// not there. The walk stops with them, so the error screen that comes while the application ends is no
// longer its failure.
struct OutsideEndCase {
    const char* name;
    const char* exitAfter;
    // Once the walk has opened its first title (nothing: the run ends by --exit-after).
    std::function<bool()> end;
    const char* printed;
};

void PrintTo(const OutsideEndCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerOutsideEndTest : public AppRunnerFailureTest,
                                public ::testing::WithParamInterface<OutsideEndCase> {};

TEST_P(AppRunnerOutsideEndTest, KeepsItsZeroWhileTheApplicationEnds) {
    const auto& c = GetParam();
    ui::BackgroundTaskIdentifier task = ui::kBackgroundTaskInvalid;
    auto ending = errorScreenWhileEnding(task);
    // An end that comes from outside the loop (the signal, through its watcher thread) holds the clock
    // until the application hears it: else the walk's 30 s could pass first on a loaded machine.
    bool awaited = false, terminating = false;
    auto heard = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationWillTerminateNotification, nullptr,
        [&terminating](const fnd::Notification&) { terminating = true; });
    std::ostringstream out, err;
    bool ended = false;
    const int status = demotest::runAppOnTheManualClock(
        {"--exit-after", c.exitAfter, "--user", "demo@example.com", "--password", "vantor-demo", "--open",
         "Series/No Such Title"},
        out, err,
        [&] {
            if (!c.end || ended || out.str().find("== opened Series: ") == std::string::npos) return false;
            ended = true;
            const bool done = c.end();
            awaited = !done;
            return done;
        },
        {}, [&] { return awaited && !terminating; });
    EXPECT_NE(task, ui::kBackgroundTaskInvalid) << "the application did not end";
    EXPECT_EQ(status, 0) << err.str() << out.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("== opened Series: "), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("== error: "), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("could not find"), std::string::npos) << out.str();
    if (c.printed) {
        EXPECT_NE(out.str().find(c.printed), std::string::npos) << out.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, AppRunnerOutsideEndTest,
                         ::testing::Values(OutsideEndCase{"ExitAfter", "20", nullptr, nullptr},
                                           OutsideEndCase{"Signal", "120",
                                                          [] {
                                                              ::kill(::getpid(), SIGTERM);
                                                              return false;
                                                          },
                                                          "ended by signal 15"},
                                           OutsideEndCase{"WindowClosed", "120", [] { return true; },
                                                          nullptr}),
                         byName);

// ---- After the run's own steps: what the person does ----

// A person at the app the run signed in, on the loop's clock: a step a look (every 50 ms of the clock),
// each waiting for what it needs; the run ends once the last is done. A step's taps run the loop, which
// brings the next look inside it: a look never starts inside another.
class ByHand {
  public:
    void then(std::string name, std::function<bool()> step) {
        steps_.push_back({std::move(name), std::move(step)});
    }
    // The clock passes `seconds` before the next step, the run going on meanwhile.
    void pass(double seconds) {
        auto since = std::make_shared<std::optional<double>>();
        then("pass", [since, seconds] {
            const double now = fnd::currentClock().now();
            if (!*since) *since = now;
            return now - **since >= seconds;
        });
    }
    // Whether every step is done.
    bool look() {
        if (busy_ || next_ == steps_.size()) return next_ == steps_.size();
        busy_ = true;
        if (steps_[next_].second()) ++next_;
        busy_ = false;
        return next_ == steps_.size();
    }
    std::string waitingFor() const { return next_ < steps_.size() ? steps_[next_].first : "nothing"; }

  private:
    std::vector<std::pair<std::string, std::function<bool()>>> steps_;
    std::size_t next_ = 0;
    bool busy_ = false;
};

std::shared_ptr<VLStackViewController> keyStack() {
    auto key = ui::Application::shared().keyWindow();
    return key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController()) : nullptr;
}

// Once the run has signed in and the landing page shows, the app is the person's: the generic alert of
// an activation offline and the maintenance screen of one in maintenance come and go, and after a log
// out the person's own wrong password is refused by the sign-in screen's alert; the run goes on
// throughout (an app that keeps running, a sign-in screen where the person tries again).
TEST_F(AppRunnerFailureTest, AfterTheRunHasSignedInThePersonsRefusalAndTheServicesErrorsComeAndGo) {
    ui::Driver driver(ui::Application::shared());
    ByHand person;
    person.then("the landing page", [] {
        auto stack = keyStack();
        return stack && !stack->isDisplayingFullScreenModal() && !stack->presentedViewController() &&
               !demo::run::stillLoading(stack->topContentController());
    });
    person.pass(1);
    auto activate = [] {
        ui::Application::shared().resignActive();
        ui::Application::shared().becomeActive();
        return true;
    };
    // Offline: nothing listens where the client sends the activation's status check.
    person.then("an activation offline", [activate] {
        VLHTTPClient::initSharedClientWithHost(std::string("127.0.0.1:1"));
        return activate();
    });
    person.then("the generic alert", [] {
        auto shown = demo::run::serviceErrorShown();
        return shown && shown->find("alert \"Error\"") != std::string::npos;
    });
    person.pass(5);
    person.then("OK on the alert", [&driver] { return driver.tapAlertButton("OK"); });
    person.then("the alert gone", [] { return !demo::run::serviceErrorShown(); });
    person.then("an activation online, in maintenance", [activate] {
        VLHTTPClient::initSharedClientWithHost(VLDiscriminator::sharedDiscriminator()->url());
        server_->setFaultMode(FaultMode::Maintenance);
        return activate();
    });
    person.then("the maintenance screen", [] {
        auto shown = demo::run::serviceErrorShown();
        return shown && shown->find("error screen") != std::string::npos;
    });
    person.pass(5);
    person.then("an activation with the service back", [activate] {
        server_->setFaultMode(FaultMode::None);
        return activate();
    });
    person.then("the maintenance screen gone", [] { return !demo::run::serviceErrorShown(); });
    person.then("the main menu", [] {
        auto stack = keyStack();
        if (!stack->isLeftVisible()) stack->toggleMainMenu(false);
        return stack->isLeftVisible();
    });
    person.then("Log Out", [&driver] { return driver.tap(ui::Query::text("Log Out")); });
    person.then("OK, log out", [&driver] { return driver.tapAlertButton("OK"); });
    person.then("the sign-in form", [&driver] {
        auto email = driver.find(ui::Query::id("email"));
        return demo::run::keyScreenName() == "VLLoginViewController" && email && email->alpha() >= 1.0;
    });
    for (const auto& typed : {std::pair{"email", "demo@example.com"}, std::pair{"password", "wrong"}})
        person.then(
            std::string("type into ") + typed.first, [&driver, field = typed.first, text = typed.second] {
                return driver.tap(ui::Query::id(field)) && driver.typeText(ui::Query::id(field), text);
            });
    person.then("Sign In", [&driver] { return driver.tap(ui::Query::id("signIn")); });
    person.then("the refusal", [] { return demo::run::signInRefusalShown().has_value(); });
    person.pass(5);
    person.then("OK on the refusal", [&driver] { return driver.tapAlertButton("OK"); });
    person.pass(1);

    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(
        {"--exit-after", "300", "--user", "demo@example.com", "--password", "vantor-demo"}, out, err,
        [&person] { return person.look(); });
    EXPECT_EQ(person.waitingFor(), "nothing") << out.str();
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("== exit: VLLoginViewController"), std::string::npos)
        << "on the sign-in screen, to try again\n"
        << out.str();
}

// ---- A refused playback, while the player comes in ----

// What the run prints, with a look at the player each time it flushes: a heading's dump and its picture
// are made in the same turn, so the look sees what the picture shows.
class LookingOutput : public std::stringbuf {
  public:
    explicit LookingOutput(std::function<void(const std::string&)> look) : look_(std::move(look)) {}

  protected:
    int sync() override {
        look_(str());
        return 0;
    }

  private:
    std::function<void(const std::string&)> look_;
};

// The player on show, all of it: not on its way in (its screen being presented, or it or a view that
// holds it moving).
bool playerAllIn() {
    auto player = demo::shownPlayer();
    auto key = ui::Application::shared().keyWindow();
    if (!player || !key) return false;
    for (auto shown = key->rootViewController(); shown; shown = shown->presentedViewController())
        if (shown->isBeingPresented()) return false;
    for (auto view = player->view(); view; view = view->superview())
        for (const auto& key : view->animatingKeys())
            if (key == "frame" || key == "center" || key == "transform" || key == "alpha") return false;
    return player->view()->window() == key;
}

struct PlaybackRefusalCase {
    const char* name;
    const char* user;
    std::optional<std::string> sessionReply;
    std::string says;
};

void PrintTo(const PlaybackRefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerPlaybackRefusalTest : public AppRunnerFailureTest,
                                     public ::testing::WithParamInterface<PlaybackRefusalCase> {};

TEST_P(AppRunnerPlaybackRefusalTest, TheRefusalIsShownWithThePlayerAllInAndItsAlertsTitleApartFromItsText) {
    const auto& c = GetParam();
    server_->setSessionReply(c.sessionReply);
    std::optional<bool> inAtFailure, inAtExit;
    LookingOutput printed([&](const std::string& text) {
        if (!inAtFailure && text.find("== playback failed: ") != std::string::npos)
            inAtFailure = playerAllIn();
        if (!inAtExit && text.find("== exit: ") != std::string::npos) inAtExit = playerAllIn();
    });
    std::ostream out(&printed);
    const Run run = this->run({"--user", c.user, "--password", "vantor-demo", "--open",
                               "Movies/Film Archive/The Amber Harbour", "--play"},
                              &out);
    EXPECT_EQ(run.status, 5) << run.err << printed.str();
    EXPECT_EQ(run.err, "vantor app: playback failed: " + c.says + "\n");
    ASSERT_TRUE(inAtFailure && inAtExit) << printed.str();
    EXPECT_TRUE(*inAtFailure) << "the failure's picture shows the player on its way in";
    EXPECT_TRUE(*inAtExit) << "the exit picture shows the player on its way in";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AppRunnerPlaybackRefusalTest,
    ::testing::Values(PlaybackRefusalCase{"PaymentNeeded", "unpaid@example.com", std::nullopt,
                                          "alert: \"Please update your payment information to activate your "
                                          "subscription. Go to your settings on www.vantorlumeno.example.\""},
                      PlaybackRefusalCase{
                          "SessionWithoutAStream", "demo@example.com",
                          "<result><status>success</status></result>",
                          "alert \"Error\": \"We are sorry, but the selected video is currently "
                          "unavailable.\""}),
    byName);

}  // namespace failuretest
