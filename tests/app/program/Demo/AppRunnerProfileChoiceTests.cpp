// `vantor app` at the profile chooser that comes over the main window after its sign-in: the main
// profile's card tapped once, as a person taps it, whichever of the run's steps answers the chooser; and
// the chooser's error alert, when the service fails its read of the Family settings, ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "app/program/Demo/AppRunnerTestSupport.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

// Named, not anonymous: the binary's test files share unity units.
namespace profilechoicetest {

using namespace shelltest;

// Counts the touches that begin on the main profile's card, as a finger lands there (the view under it
// may be one the card is in, while the chooser takes no touches), in every window it watches; and takes
// none of them: its recognizers decline each touch before it is in play.
class CardTouches : public ui::GestureRecognizerDelegate, public std::enable_shared_from_this<CardTouches> {
  public:
    explicit CardTouches(std::function<void()> onTouch) : onTouch_(std::move(onTouch)) {}

    // Watches the windows on show that it does not watch yet.
    void watchVisibleWindows() {
        for (const auto& window : ui::Application::shared().visibleWindows()) {
            if (std::any_of(watched_.begin(), watched_.end(),
                            [&](const auto& seen) { return seen.lock() == window; }))
                continue;
            auto recognizer = ui::TapGestureRecognizer::create();
            recognizer->setDelegate(shared_from_this());
            ui::addGestureRecognizer(window, recognizer);
            watched_.push_back(window);
        }
    }
    int count() const { return count_; }

    bool shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) override {
        auto card = ui::Driver().find(ui::Query::id("adultProfileCard"));
        if (card && card->window() == touch.window() &&
            card->convertRectToView(card->bounds(), nullptr).contains(touch.locationInWindow())) {
            ++count_;
            onTouch_();
        }
        return false;
    }

  private:
    std::function<void()> onTouch_;
    std::vector<std::weak_ptr<ui::Window>> watched_;
    int count_ = 0;
};

// A run that signs in and meets the chooser: its walk answers it (--open), or its sign-in's own steps
// (without a path).
struct ProfileChoiceCase {
    const char* name;
    std::vector<std::string> options;
    // What the run prints once it is through, last.
    const char* through;
};

void PrintTo(const ProfileChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerProfileChoiceTest : public ShellFixture,
                                   public ::testing::WithParamInterface<ProfileChoiceCase> {
  protected:
    void TearDown() override {
        server_->setReplyDelay(std::chrono::milliseconds(0));
        ShellFixture::TearDown();
    }
};

std::size_t occurrences(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// The chooser reads the account's Family settings after the tap and goes (or offers a PIN) only with
// their reply: held here, from the tap on, for 3 s of the loop's clock, over which the run's steps come
// round again and again, as on a slow link. On a tablet held sideways, as the run that chose twice.
TEST_P(AppRunnerProfileChoiceTest, TheCardIsTappedOnceAndTheChoiceSaidOnce) {
    const auto& c = GetParam();
    std::vector<std::string> arguments{"--exit-after",  "120",        "--idiom", "pad",
                                       "--orientation", "landscape",  "--user",  "demo@example.com",
                                       "--password",    "vantor-demo"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::optional<double> heldAt;
    bool released = false;
    auto probe = std::make_shared<CardTouches>([&] {
        if (heldAt) return;
        server_->setReplyDelay(std::chrono::minutes(10));
        heldAt = fnd::currentClock().now();
    });
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(
        arguments, out, err,
        [&] {
            probe->watchVisibleWindows();
            if (heldAt && !released && fnd::currentClock().now() - *heldAt > 3) {
                server_->setReplyDelay(std::chrono::milliseconds(0));
                released = true;
            }
            return false;
        },
        [&] { return heldAt && !released; });
    const std::string output = out.str();
    EXPECT_EQ(status, 0) << err.str() << output;
    EXPECT_EQ(err.str(), "");
    ASSERT_TRUE(heldAt && released) << output;
    EXPECT_EQ(probe->count(), 1) << output;
    EXPECT_EQ(occurrences(output, "== choosing the main profile =="), 1u) << output;
    EXPECT_EQ(occurrences(output, "== no Family PIN for now =="), 1u) << output;
    EXPECT_TRUE(demotest::printedInOrder(
        output, {demotest::kSubmittedSignIn,
                 "== choosing the main profile ==", "== no Family PIN for now ==", c.through}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AppRunnerProfileChoiceTest,
    ::testing::Values(
        ProfileChoiceCase{"OnAWalk", {"--open", "Series"}, "== opened Series: VLStackViewController =="},
        ProfileChoiceCase{"WhileLoading", {"--exit-when-loaded"}, "== exit: VLStackViewController =="}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The Family settings not read ----

// A run that signs in and meets the chooser, and what else would end it: its walk, the wait for the
// first screen, or only --exit-after (the sign-in's own part lasts until the main window shows its first
// screen, which the chooser covers).
struct FamilySettingsFailureCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const FamilySettingsFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class AppRunnerFamilySettingsFailureTest : public ShellFixture,
                                           public ::testing::WithParamInterface<FamilySettingsFailureCase> {};

// The chooser reads the account's Family settings after the tap; the service fails that read (HTTP
// 500), and the chooser's error alert comes over it. A failure of the service while the run's steps
// act: the run ends there, soon, with 1, saying what the alert says, and chooses nothing beneath it.
TEST_P(AppRunnerFamilySettingsFailureTest, TheChoosersErrorAlertEndsTheRunWith1) {
    const auto& c = GetParam();
    std::vector<std::string> arguments{"--exit-after",     "120",        "--user",
                                       "demo@example.com", "--password", "vantor-demo"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::optional<double> tappedAt;
    auto probe = std::make_shared<CardTouches>([&] {
        if (tappedAt) return;
        server_->failNextRequestTo("GET", "/tsoffice/client/settings");
        tappedAt = fnd::currentClock().now();
    });
    std::ostringstream out, err;
    const int status = demotest::runAppOnTheManualClock(arguments, out, err, [&] {
        probe->watchVisibleWindows();
        return false;
    });
    const std::string output = out.str();
    ASSERT_TRUE(tappedAt) << output;
    EXPECT_EQ(status, 1) << err.str() << output;
    EXPECT_EQ(
        err.str(),
        "vantor app: the profile chooser could not read the account's Family settings: alert \"Error\": "
        "\"A problem has occurred and the service may be temporarily unavailable.\"\n");
    // At the alert, not at a step's limit (30 s) or --exit-after.
    EXPECT_LT(fnd::currentClock().now() - *tappedAt, 20) << output;
    EXPECT_EQ(probe->count(), 1) << output;
    EXPECT_EQ(server_->requestCount("GET", "/tsoffice/client/settings"), 1u);
    // The screen under its alert, shown once it has settled.
    EXPECT_TRUE(demotest::printedInOrder(
        output, {demotest::kSubmittedSignIn, "== choosing the main profile ==",
                 "== error: VLStackViewController ==", "ProfileSelectionViewController \"Choose Profile\"",
                 "  AlertController \"Error\": \"A problem has occurred"}));
    EXPECT_EQ(occurrences(output, "== choosing the main profile =="), 1u) << output;
    EXPECT_EQ(output.find("== no Family PIN for now =="), std::string::npos) << output;
    EXPECT_EQ(output.find("== opened "), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Runs, AppRunnerFamilySettingsFailureTest,
                         ::testing::Values(FamilySettingsFailureCase{"OnAWalk", {"--open", "Series"}},
                                           FamilySettingsFailureCase{"OnAWalkOnATablet",
                                                                     {"--idiom", "pad", "--orientation",
                                                                      "landscape", "--open", "Series"}},
                                           FamilySettingsFailureCase{"WhileLoading", {"--exit-when-loaded"}},
                                           FamilySettingsFailureCase{"SigningInOnly", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace profilechoicetest
