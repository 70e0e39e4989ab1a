// The `vantor` program's start-up path, in process, against the local back end over TLS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "Demo/DemoRunner.h"
#include "Model/VLCoreDataService.h"
#include "Root/VLAppDelegate.h"
#include "TestSupport.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Locale.h"
#include "net/Reachability.h"

namespace {

using vantor::backend::FaultMode;

// Runs the demo command in process through demo::runDemo and checks its status, its text and the
// requests the back end recorded. One back end serves the whole suite; before each test its fault
// mode and request log are reset and the environment is pointed at it. Most tests call run() or
// runSignedIn(), then read the captured streams and the log. The statuses expected are 0 for
// success, 1 when the service or the network refuses, 2 for bad arguments and 3 when nobody is
// signed in.
constexpr const char* kUser = "demo@example.com";
// Tests search the output for this text to prove it is not echoed, so it must not occur in
// anything the program prints for another reason.
constexpr const char* kPassword = "vantor-demo";

class DemoRunnerTest : public vtest::Fixture {
  protected:
    DemoRunnerTest() : Fixture(vtest::Queues::Threaded) {}

    // Started once for the suite, so whatever one test changes in the back end is still there for
    // the next unless SetUp resets it.
    static void SetUpTestSuite() { server_ = vtest::startBackend("demo", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        Fixture::SetUp();
        // The tests compare whole English sentences, so the machine's own language must not choose
        // the texts.
        fnd::Locale::setPreferredLanguagesForTesting({"en"});
        // The discriminator and the injector's objects belong to the process, not to the test;
        // they are dropped so that a run does not pick up those of an earlier test.
        VLAppEnvironment::current().setDiscriminator(nullptr);
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        ::setenv("VANTOR_DISCRIMINATOR_HOST", server_->hostAndPort().c_str(), 1);
        // Needed because the service refusal test leaves its last fault switched on.
        server_->setFaultMode(FaultMode::None);
        // Request counts in the tests are absolute and would otherwise include those of earlier
        // tests.
        server_->clearRequests();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
    }
    void TearDown() override {
        VLHTTPClient::initSharedClientWithHost(std::nullopt);
        auto injector = JInjector::defaultInjector();
        if (injector->hasObjectForClass<VLCoreDataService>())
            injector->objectForClass<VLCoreDataService>()->invalidate();
        // Must follow the invalidation, which reaches the service through the injector: once
        // emptied, it has nothing to hand out.
        injector->removeAllObjectsForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        VLAppEnvironment::current().setDiscriminator(nullptr);
        fnd::Locale::setPreferredLanguagesForTesting({});
        ::unsetenv("VANTOR_CA_FILE");
        ::unsetenv("VANTOR_DISCRIMINATOR_HOST");
        Fixture::TearDown();
    }

    // Takes the arguments by value, so the time limit is added to a copy. Both streams are emptied
    // first, so after several runs in one test the checks see the last run alone.
    int run(std::vector<std::string> arguments) {
        out_.str("");
        err_.str("");
        arguments.insert(arguments.end(), {"--timeout", "60"});
        return demo::runDemo(arguments, out_, err_);
    }
    // Extra options go after the credentials: {"--depth", "2"} gives `--user … --password …
    // --depth 2 --timeout 60`.
    int runSignedIn(const std::string& password, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"--user", kUser, "--password", password};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run(arguments);
    }
    std::string output() const { return out_.str(); }
    // A plain substring search; a leading "\n" in the text ties it to the start of a line and so
    // fixes the indentation, which shows the level.
    bool printed(const std::string& text) const { return out_.str().find(text) != std::string::npos; }

    // One "offset/max" entry for each request to exactly this path, in the order of the server's
    // log, with "-" for a parameter that was not sent. A request with offset 30 and max 30 becomes
    // "30/30".
    std::vector<std::string> pageOffsets(const std::string& path) const {
        std::vector<std::string> offsets;
        for (const auto& request : server_->requests())
            if (request.path == path)
                offsets.push_back(request.param("offset").value_or("-") + "/" +
                                  request.param("max").value_or("-"));
        return offsets;
    }

    static inline vantor::backend::Server* server_ = nullptr;
    static inline std::filesystem::path stateDir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(DemoRunnerTest, PrintsTheTenantAndTheStoredCatalogueOutlinePagedToEveryTotal) {
    ASSERT_EQ(runSignedIn(kPassword, {"--depth", "2"}), 0) << output() << err_.str();

    EXPECT_TRUE(printed("Tenant: Vantor Lumeno\n")) << output();
    EXPECT_TRUE(printed("Country: SE\n"));
    EXPECT_TRUE(printed("Home tenant: Vantor Lumeno\n"));
    EXPECT_TRUE(printed("Family mode: offered\n"));

    // The root menu at the first level, a folder's items one level in, and the folders inside those
    // (depth 2) with their own items below them.
    for (const char* line : {
             "\n  - Search  guid=search  type=search  keywords=\"search\"\n",
             "\n  - Home  guid=home  type=folder  keywords=\"Landing\"  items=5/5\n",
             "\n      - Highlights  guid=home-carousel  type=folder  keywords=\"carousel\"  items=4/4\n",
             "\n  - Family  guid=family  type=folder  keywords=\"lockable, kids_display\"  items=3/3\n",
             "\n  - Movies  guid=movies  type=folder  keywords=\"film\"  items=2/2\n",
             "\n      - Film Archive  guid=movies-archive  type=folder  keywords=\"Movies, Alphabetic\"  "
             "items=75/75\n",
             "\n  - Settings  guid=settings  type=settings  keywords=\"settings\"\n",
         })
        EXPECT_TRUE(printed(line)) << line << "\nin:\n" << output();
    // Titles of the third level are listed, folders of the third level are not loaded.
    EXPECT_TRUE(printed("\n          - ")) << output();
    // Each level is indented four spaces more, 2, 6 and then 10, so a line with 14 would be a
    // fourth level.
    EXPECT_FALSE(printed("\n              - ")) << output();

    // The 75 archive titles came in pages of 30; a folder that fits one page took one request.
    EXPECT_EQ(pageOffsets("/tsoffice/client/ios/browse/movies-archive"),
              (std::vector<std::string>{"0/30", "30/30", "60/30"}));
    // Two items fit in a page of 30, while the archive's 75 took 30 + 30 + 15. Comparing the whole
    // list also catches a needless second request.
    EXPECT_EQ(pageOffsets("/tsoffice/client/ios/browse/movies"), (std::vector<std::string>{"0/30"}));

    EXPECT_FALSE(printed(kPassword));
    EXPECT_EQ(err_.str().find(kPassword), std::string::npos);
}

TEST_F(DemoRunnerTest, TheStoredSignInServesTheNextRunAndNoSignInAtAllIsRefused) {
    // This has to come before the sign-in below, which is stored and would serve this run too.
    ASSERT_EQ(run({}), 3) << output();
    EXPECT_TRUE(printed("Not signed in")) << output();

    ASSERT_EQ(runSignedIn(kPassword), 0) << output();
    ASSERT_EQ(run({}), 0) << output() << err_.str();
    EXPECT_TRUE(printed("Signed in as: demo@example.com (stored sign-in)\n")) << output();
    EXPECT_TRUE(printed("  - Movies  guid=movies  type=folder")) << output();
    // The log is not cleared between the runs, so this counts all three: only the second one
    // logged in.
    EXPECT_EQ(server_->requestCount("POST", "/tsoffice/client/device/login"), 1u);
}

TEST_F(DemoRunnerTest, ServiceRefusalsPrintTheClientsTextsAndFail) {
    struct Case {
        FaultMode mode;
        const char* text;
    };
    for (const Case& c :
         {Case{FaultMode::Maintenance, "Vantor is currently down for maintenance.\n"},
          Case{FaultMode::GeoBlock,
               "Vantor is only available in Sweden, Finland, Denmark, Norway, and Spain.\n"}}) {
        server_->setFaultMode(c.mode);
        // The password is right, so the status can come only from the fault and not from a failed
        // sign-in.
        EXPECT_EQ(runSignedIn(kPassword), 1) << output();
        EXPECT_EQ(output(), c.text) << "nothing else is printed";
        // The count runs on over both cases; zero shows that the refusal comes before any login is
        // sent.
        EXPECT_EQ(server_->requestCount("POST", "/tsoffice/client/device/login"), 0u);
    }
}

TEST_F(DemoRunnerTest, AWrongPasswordPrintsTheSignInTextAndLoadsNothing) {
    EXPECT_EQ(runSignedIn("not-the-password"), 3) << output();
    EXPECT_TRUE(
        printed("Incorrect Email or Password. Please try again. Note that passwords are case sensitive.\n"))
        << output();
    EXPECT_FALSE(printed("not-the-password"));
    EXPECT_FALSE(printed("Catalogue"));
    // The menu is not even asked for, which the missing text alone would not prove.
    EXPECT_EQ(server_->requestCount("GET", "/tsoffice/client/ios/browse"), 0u);
}

TEST_F(DemoRunnerTest, NoNetworkPrintsTheNoNetworkText) {
    // No route anywhere, not even to the back end on this machine.
    net::ReachabilityManager::shared().setRouteTableForTesting(net::RouteTable());
    EXPECT_EQ(runSignedIn(kPassword), 1) << output();
    EXPECT_EQ(output(), "Sorry, No network connection is available at the moment.\n");
    EXPECT_TRUE(server_->requests().empty()) << "nothing sent";
    // Put back here because neither SetUp nor TearDown of this class touches the route table, and
    // later tests would find no network. The checks above do not stop the test when they fail, so
    // this line is still reached.
    net::ReachabilityManager::shared().setRouteTableForTesting(std::nullopt);
}

TEST_F(DemoRunnerTest, BadArgumentsAreRefusedWithoutEchoingValues) {
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    };
    // The newline after "unknown option --password" makes sure the name is printed without the
    // "=secret-value" that came with it.
    for (const Case& c : std::vector<Case>{
             {{"--user", kUser}, "--user and --password go together"},
             {{"--password=secret-value"}, "unknown option --password\n"},
             {{"secret-value"}, "unexpected argument"},
             {{"--depth", "0"}, "--depth needs a number"},
             {{"--password"}, "--password needs a value"},
         }) {
        // Called directly because run() adds `--timeout 60` at the end, where a lone `--password`
        // could take `--timeout` as its value.
        EXPECT_EQ(demo::runDemo(c.arguments, out_, err_), 2);
        EXPECT_NE(err_.str().find(c.problem), std::string::npos) << err_.str();
        EXPECT_EQ(err_.str().find("secret-value"), std::string::npos) << err_.str();
        // Without run() nothing empties the stream, and an earlier case's message could satisfy a
        // later check.
        err_.str("");
    }
    // Bad arguments are refused before anything is sent to the back end.
    EXPECT_EQ(server_->requests().size(), 0u);
}

}  // namespace
