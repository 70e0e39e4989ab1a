// `vantor app` in-process against the back end over TLS, on the real run loop and clock as the program
// runs it: the sign-in window without stored credentials, the main window with them.
#include <gtest/gtest.h>

#include <sstream>

#include "Demo/AppRunner.h"
#include "Root/VLAppDelegate.h"
#include "app/program/Demo/AppRunnerTestSupport.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"

namespace {

using namespace shelltest;

// Runs the app command through demo::runApp and judges it by its exit status and what it prints.
// The window tests go through run(), which hands back the normal output and expects the error
// stream to stay empty. The refusal cases call demo::runApp themselves, since there the usage text
// on the error stream is what counts. Whatever decides the first screen, such as stored
// credentials, has to be in place before run() is called.
class AppRunnerTest : public ShellFixture {
  protected:
    void SetUp() override {
        // The base set-up goes first, so the real clock chosen below is the one in force when the
        // test body starts.
        ShellFixture::SetUp();
        // The program runs on the real clock: --exit-after is real time.
        fnd::setCurrentClock(nullptr);
    }

    // Ends the run once `until` is printed; `--exit-after` in the arguments bounds it.
    std::string run(const std::vector<std::string>& arguments, int* status, const std::string& until = "") {
        // With nothing to wait for, the program has to end by itself, as it does after `--help`.
        std::ostringstream out, err;
        *status = until.empty() ? demo::runApp(arguments, out, err)
                                : demotest::runAppUntilPrinted(arguments, until, out, err);
        // An expectation rather than an assertion, so the output is still returned and the
        // caller's checks can print it.
        EXPECT_EQ(err.str(), "");
        return out.str();
    }
};

TEST_F(AppRunnerTest, ShowsTheSignInWindowWithoutStoredCredentials) {
    int status = -1;
    std::string output = run({"--exit-after", "120"}, &status,
                             "== route: VLFullScreenLoadingViewController + VLLoginViewController ==");
    EXPECT_EQ(status, 0);
    auto route = output.find("== route: VLFullScreenLoadingViewController + VLLoginViewController ==");
    EXPECT_NE(route, std::string::npos) << output;
    auto exit = output.find("== exit: ");
    // Asserted because a missing line gives npos, the largest position: the order check below
    // would then pass for any route found.
    ASSERT_NE(exit, std::string::npos) << output;
    EXPECT_LT(route, exit);
    // The search starts at the exit line, as the route line printed earlier holds the same name
    // and would match.
    EXPECT_NE(output.find("VLLoginViewController", exit), std::string::npos) << "the dump names the screens";
}

TEST_F(AppRunnerTest, ShowsTheMainWindowWithStoredCredentialsAndWritesSnapshots) {
    storeCredentials(*server_);
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    fnd::UserDefaults::standard().synchronize();
    const std::string shots = home() + "/shots";
    int status = -1;
    // Waits for the picture's file name and not for the route line, so the run is not ended before
    // the snapshot is reported.
    std::string output = run({"--exit-after", "120", "--snapshot", shots, "--idiom", "pad"}, &status,
                             "VLStackViewController.png");
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("== route: VLStackViewController =="), std::string::npos) << output;
    // Searched in the whole output: the sign-in screen may not show up even briefly before the
    // main window.
    EXPECT_EQ(output.find("VLLoginViewController"), std::string::npos) << output;
    EXPECT_NE(output.find("snapshot " + shots), std::string::npos) << output;
    EXPECT_NE(output.find("VLStackViewController.png"), std::string::npos) << output;
    EXPECT_EQ(fnd::Device::current().userInterfaceIdiom(), fnd::UserInterfaceIdiom::Pad);
}

TEST_F(AppRunnerTest, HelpListsEveryOptionAndBadOptionsAreRefused) {
    int status = -1;
    std::string help = run({"--help"}, &status);
    EXPECT_EQ(status, 0);
    for (const char* option :
         {"--exit-after", "--snapshot", "--idiom", "--orientation", "--open-url", "--exit-when-loaded",
          "--play", "--play-for", "--subtitles", "--cast", "--scale", "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Each inner list is one command line: values missing, out of range or not numbers, and
    // options that clash or lack another they need, such as `--scale` without `--window`.
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{"--exit-after"},
                                               {"--exit-after", "0"},
                                               {"--exit-after", "x"},
                                               {"--idiom", "watch"},
                                               {"--orientation", "up"},
                                               {"--subtitles"},
                                               {"--subtitles", "en;rm"},
                                               {"--subtitles", "en"},
                                               {"--cast"},
                                               {"--open", "Series/Drama", "--cast", "--subtitles", "en"},
                                               {"--window", "--scale"},
                                               {"--window", "--scale", "0.1"},
                                               {"--window", "--scale", "5"},
                                               {"--window", "--scale", "nan"},
                                               {"--scale", "1.5"},
                                               {"--frobnicate"}}) {
        // New streams for each case, so usage text from an earlier one cannot satisfy the check.
        std::ostringstream out, err;
        EXPECT_EQ(demo::runApp(bad, out, err), 2) << bad.front();
        EXPECT_NE(err.str().find("usage: vantor app"), std::string::npos);
    }
}

}  // namespace
