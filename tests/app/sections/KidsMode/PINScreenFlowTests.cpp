// The Family PIN screens' flow on its own, without a screen: the PIN check against freshly read
// settings, one request at a time and none once done, a failed read held until its alert is seen, the
// wrong-PIN wait counted down, the save (a refused PIN never sent) and the sign-in with the account
// password through the back end.
#include <gtest/gtest.h>

#include "KidsMode/KidsModeExitBackOff.h"
#include "KidsMode/PINScreenFlow.h"
#include "KidsModeTestSupport.h"

namespace {

using Check = PINScreenFlow::Check;
using FlowState = PINScreenFlow::State;

struct FlowClient : PINScreenFlowClient {
    std::vector<bool> busy;
    std::vector<double> waits;
    void pinFlowBusyChanged(bool on) override { busy.push_back(on); }
    void pinFlowWaitChanged(double remaining) override { waits.push_back(remaining); }
};

// Settings that answer at once: a stored PIN, an error, or a reply that is no settings reply.
struct SettingsDouble : ProfileSettingsService {
    struct Reply : fnd::Object, ProfileSettingsReply {
        std::optional<std::string> pin;
        std::optional<std::string> settingWithName(const std::string& name) const override {
            return name == "kidsModePIN" ? pin : std::nullopt;
        }
    };
    std::optional<std::string> pin;
    fnd::ErrorPtr error;
    bool noReply = false;
    int reads = 0;
    std::vector<fnd::Dictionary> writes;
    void getSettings(Completion completion) override {
        ++reads;
        auto reply = std::make_shared<Reply>();
        reply->pin = pin;
        completion(error, error || noReply ? nullptr : reply);
    }
    void updateSettings(const fnd::Dictionary& settings, Completion completion) override {
        writes.push_back(settings);
        if (completion) completion(error, nullptr);
    }
};

class PINScreenFlowTest : public kidstest::KidsModeFixture {
  protected:
    void SetUp() override {
        KidsModeFixture::SetUp();
        settings_ = std::make_shared<SettingsDouble>();
        ProfileManager::setSettingsService(settings_);
        client_ = std::make_shared<FlowClient>();
        flow_ = PINScreenFlow::create(client_);
    }
    // One check to its answer.
    std::optional<Check> check(const std::string& pin) {
        std::optional<Check> outcome;
        if (!flow_->checkPIN(pin, [&](Check found, fnd::ErrorPtr) { outcome = found; })) return std::nullopt;
        runUntilIdle();
        return outcome;
    }
    double now() const { return VLAppEnvironment::current().clock().now(); }

    std::shared_ptr<SettingsDouble> settings_;
    std::shared_ptr<FlowClient> client_;
    std::shared_ptr<PINScreenFlow> flow_;
};

// The stored PIN decides; a match or no PIN ends the flow and the wait, a wrong PIN counts.
TEST_F(PINScreenFlowTest, TheCheckComparesWithTheStoredPIN) {
    struct Row {
        std::optional<std::string> stored;
        const char* entered;
        Check outcome;
        FlowState after;
        int failures;
    };
    for (const Row& row : {Row{std::nullopt, "1234", Check::NoPIN, FlowState::Done, 0},
                           Row{"", "1234", Check::NoPIN, FlowState::Done, 0},
                           Row{"4711", "4711", Check::Match, FlowState::Done, 0},
                           Row{"4711", "1234", Check::Wrong, FlowState::Idle, 2},
                           Row{"123", "1230", Check::Wrong, FlowState::Idle, 2}}) {
        SCOPED_TRACE(row.entered);
        KidsModeExitBackOff::recordFailure(now());
        flow_ = PINScreenFlow::create(client_);
        client_->busy.clear();
        settings_->pin = row.stored;
        EXPECT_EQ(check(row.entered), row.outcome);
        EXPECT_EQ(flow_->state(), row.after);
        EXPECT_EQ(KidsModeExitBackOff::failedAttempts(), row.failures);
        EXPECT_EQ(client_->busy, (std::vector<bool>{true, false}));
        KidsModeExitBackOff::reset();
    }
    settings_->pin = "4711";
    ASSERT_EQ(check("4711"), Check::Match);
    EXPECT_FALSE(flow_->checkPIN("4711", [](Check, fnd::ErrorPtr) { ADD_FAILURE(); })) << "done";
    EXPECT_FALSE(flow_->save(KidsModeConfiguration(false, "4711"), [](fnd::ErrorPtr) { ADD_FAILURE(); }));
    EXPECT_FALSE(flow_->signIn(kidstest::kPassword, [](fnd::ErrorPtr) { ADD_FAILURE(); }));
    settle();
}

// One request at a time: a second one while the first runs is refused and nothing is read twice. A
// failed read (an error, or a reply with neither settings nor an error) keeps the flow until resumed.
TEST_F(PINScreenFlowTest, OneRequestAtATimeAndAFailedReadHoldsUntilResumed) {
    int answers = 0;
    settings_->pin = "4711";
    ASSERT_TRUE(flow_->checkPIN("1234", [&](Check, fnd::ErrorPtr) { ++answers; }));
    EXPECT_FALSE(flow_->checkPIN("1234", [&](Check, fnd::ErrorPtr) { ++answers; }));
    EXPECT_FALSE(flow_->readSettings([&](auto, auto) { ++answers; }));
    settle();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(settings_->reads, 1);

    struct Row {
        fnd::ErrorPtr error;
        bool noReply;
    };
    for (const Row& row :
         {Row{fnd::Error::make("VLHTTPClient", -1009, "offline"), false}, Row{nullptr, true}}) {
        settings_->error = row.error;
        settings_->noReply = row.noReply;
        client_->busy.clear();
        EXPECT_EQ(check("4711"), Check::Failed);
        EXPECT_EQ(client_->busy, (std::vector<bool>{true, false})) << "the spinner stops for the alert";
        EXPECT_EQ(flow_->state(), FlowState::Busy);
        EXPECT_FALSE(check("4711"));
        flow_->resume();
        EXPECT_TRUE(flow_->isIdle());
    }
    EXPECT_EQ(KidsModeExitBackOff::failedAttempts(), 1) << "a failed read is no wrong PIN";
}

// Five wrong PINs start the 30-s wait: checks are refused while it lasts, the client hears it every
// second down to 0 and then no more; a match afterwards ends it, and so does the account password.
TEST_F(PINScreenFlowTest, WrongPINsStartAWaitThatIsCountedDown) {
    settings_->pin = "4711";
    for (int i = 0; i < KidsModeExitBackOff::kFreeAttempts; ++i) EXPECT_EQ(check("0000"), Check::Wrong);
    EXPECT_EQ(flow_->waitRemaining(), 30);
    EXPECT_FALSE(check("4711")) << "refused while waiting";
    EXPECT_EQ(settings_->reads, KidsModeExitBackOff::kFreeAttempts);

    flow_->followWait();
    advance(31);
    ASSERT_GE(client_->waits.size(), 30u);
    EXPECT_EQ(client_->waits.front(), 30);
    EXPECT_EQ(client_->waits.back(), 0);
    EXPECT_TRUE(std::is_sorted(client_->waits.rbegin(), client_->waits.rend()));
    const auto heard = client_->waits.size();
    advance(5);
    EXPECT_EQ(client_->waits.size(), heard) << "the timer stops with the wait";

    EXPECT_EQ(check("4711"), Check::Match);
    EXPECT_EQ(KidsModeExitBackOff::failedAttempts(), 0);
    for (int i = 0; i < 6; ++i) KidsModeExitBackOff::recordFailure(now());
    flow_->endWait();
    EXPECT_EQ(flow_->waitRemaining(), 0);
}

// The save sends the settings and answers with the request's error; a PIN that is not four digits is
// refused before sending, with one console line, and never answered.
TEST_F(PINScreenFlowTest, TheSaveAnswersAndARefusedPINIsNeverSent) {
    std::vector<fnd::ErrorPtr> answers;
    auto save = [&](const KidsModeConfiguration& configuration) {
        return flow_->save(configuration, [&](fnd::ErrorPtr error) { answers.push_back(error); });
    };
    ASSERT_TRUE(save(KidsModeConfiguration(true, "")));
    settle();
    settings_->error = fnd::Error::make("VLHTTPClient", -1, "refused");
    ASSERT_TRUE(save(KidsModeConfiguration(false, "2468")));
    settle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0]);
    EXPECT_TRUE(answers[1]);
    ASSERT_EQ(settings_->writes.size(), 2u);
    EXPECT_EQ(settings_->writes[0].get("kidsModeIgnore").stringValue(), "true");
    EXPECT_EQ(settings_->writes[1].get("kidsModePIN").stringValue(), "2468");

    client_->busy.clear();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save(KidsModeConfiguration(false, "12a4")));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("PIN validation error: ", 0), 0u) << printed;
    settle();
    EXPECT_EQ(client_->busy, (std::vector<bool>{true, false}));
    EXPECT_TRUE(flow_->isIdle());
    EXPECT_EQ(settings_->writes.size(), 2u);
    EXPECT_EQ(answers.size(), 2u);
}

// The sign-in against the back end: a wrong password answers the client's error, the right one none;
// a flow released before the reply answers nothing.
TEST_F(PINScreenFlowTest, TheSignInProvesThePassword) {
    ProfileManager::setSettingsService(nullptr);
    std::vector<fnd::ErrorPtr> answers;
    for (const char* password : {"wrong-password", kidstest::kPassword}) {
        ASSERT_TRUE(flow_->signIn(password, [&](fnd::ErrorPtr error) { answers.push_back(error); }));
        ASSERT_TRUE(waitFor([&] { return flow_->isIdle(); }));
    }
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->localizedDescription(),
              "Incorrect Password. Note that passwords are case sensitive.");
    EXPECT_FALSE(answers[1]);

    ASSERT_TRUE(flow_->signIn(kidstest::kPassword, [&](fnd::ErrorPtr error) { answers.push_back(error); }));
    flow_.reset();
    EXPECT_TRUE(quiet());
    EXPECT_EQ(answers.size(), 2u);
}

}  // namespace
