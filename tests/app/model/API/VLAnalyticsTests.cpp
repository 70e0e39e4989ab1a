// The usage-analytics functions: every hit carries the user id and the six custom dimensions for the
// profile, tenant and account state of the moment, and screen names stay on the tracker.
#include <gmock/gmock.h>

#include "API/VLAccount.h"
#include "API/VLAnalytics.h"
#include "API/VLHTTPClient.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "services/Analytics.h"

using namespace classtest;

namespace {

// Runs the tracking functions against the process-wide analytics object with a recorder attached,
// so each test can read the fields of the hits it caused. A test sets profile, tenant and account,
// calls the tracking functions, then collects the result through sentHits. Because the analytics
// object and the account cache are shared, both are cleared before and after each test.
class AnalyticsTest : public classtest::Fixture {
  protected:
    void SetUp() override {
        classtest::Fixture::SetUp();
        analytics_->resetForTesting();
        // Follows the reset, so the test starts with the tracker this call installs and not with
        // one left by an earlier test.
        VLAnalyticsSetupClient(*analytics_);
        recorder_ = std::make_unique<svc::AnalyticsRecorder>(analytics_);
        VLAccount::clearCache();
        // This guid is the user id expected when no account is cached; the signed-out case finds
        // it in &uid.
        VLHTTPClient::initSharedClientWithHost(std::nullopt)->setAccountGuid("guid-77");
    }
    void TearDown() override {
        // The recorder goes first, while the analytics object it was built on is still in the
        // state the test used; the base fixture is torn down last, the reverse of SetUp.
        recorder_.reset();
        analytics_->resetForTesting();
        VLAccount::clearCache();
        classtest::Fixture::TearDown();
    }

    // Hits are read only after a dispatch, then the recorder is emptied, so each call returns just
    // the hits since the previous one. The table test relies on this to find exactly three hits in
    // every pass.
    std::vector<svc::Hit> sentHits() {
        analytics_->dispatch();
        auto hits = recorder_->hits();
        recorder_->clear();
        return hits;
    }

    // An account reply caches its account.
    static void signIn(const char* number, const char* state, const char* affiliate) {
        VLAccount::modelWithDictionary(fnd::Value::dictionary({{"accountNumber", number},
                                                               {"accountState", state},
                                                               {"affiliateCode", affiliate},
                                                               {"country", "SE"}}));
    }
    static void setTenant(const char* name) {
        // Only the name matters to these tests: "VTLM" is reported as "Lumeno" and "VTSL" as
        // "Spain".
        VLDiscriminator::initSharedDiscriminatorWithJSON(
            fnd::Value::dictionary({{"url", "h"}, {"name", name}}));
    }

    std::shared_ptr<svc::Analytics> analytics_ = svc::Analytics::sharedInstance();
    std::unique_ptr<svc::AnalyticsRecorder> recorder_;
};

TEST_F(AnalyticsTest, SetupMakesTheBuiltInTrackerTheDefault) {
    ASSERT_TRUE(analytics_->defaultTracker());
    EXPECT_EQ(analytics_->defaultTracker()->trackingId(), "UA-51729146-2");
    EXPECT_EQ(analytics_->dispatchInterval(), 20.0);
    EXPECT_TRUE(analytics_->trackUncaughtExceptions());
}

TEST_F(AnalyticsTest, EveryHitCarriesUserIdAndSixDimensionsForProfileTenantAndAccount) {
    struct Case {
        const char* name;
        ProfileType profile;
        const char* tenant;  // nothing: no discriminator reply yet
        bool signedIn;
        // Seven values: index 0 is &uid and index n is custom dimension n.
        std::vector<std::string> expected;  // &uid, &cd1 ... &cd6
    };
    // In the first case account number 4711 fills both &uid and dimension 1, the tenant gives
    // "Lumeno", the Kids profile gives "Family", and the account's state and affiliate code fill
    // dimensions 4 and 5. ProfileType::None reads "Standard", just like Adult. Dimension 6 is
    // "none" throughout.
    const Case cases[] = {
        {"family, northern, signed in",
         ProfileType::Kids,
         "VTLM",
         true,
         {"4711", "4711", "Lumeno", "Family", "Active", "AFF-9", "none"}},
        {"adult, southern, signed in",
         ProfileType::Adult,
         "VTSL",
         true,
         {"4711", "4711", "Spain", "Standard", "Active", "AFF-9", "none"}},
        {"no profile, signed in",
         ProfileType::None,
         "VTLM",
         true,
         {"4711", "4711", "Lumeno", "Standard", "Active", "AFF-9", "none"}},
        // Without a cached account the hit has no account fields: the tracker's own values show.
        {"signed out",
         ProfileType::Kids,
         "VTLM",
         false,
         {"guid-77", "User ID", "Lumeno", "Family", "Account Status", "Subscription Type", "none"}},
        {"unknown tenant",
         ProfileType::Adult,
         nullptr,
         true,
         {"4711", "4711", "Region", "Standard", "Active", "AFF-9", "none"}},
    };
    for (const auto& c : cases) {
        ProfileManager::setActiveProfile(c.profile);
        // Drops the tenant of the previous pass. Without this the unknown-tenant case would
        // inherit "VTLM" from the case before it and report "Lumeno" instead of "Region".
        VLAppEnvironment::current().setDiscriminator(nullptr);
        if (c.tenant) setTenant(c.tenant);
        if (c.signedIn) {
            signIn("4711", "Active", "AFF-9");
        } else {
            // The earlier passes cached account 4711, which would otherwise still supply the user
            // id, state and affiliate code here.
            VLAccount::clearCache();
        }

        // The screen view comes first so that its name is on the tracker when the two events
        // follow; all three hits are then expected to carry "Home" in &cd.
        VLAnalyticsTrackScreenView("Home");
        VLAnalyticsTrackEvent("Menu", "Menu_Home", "label", 3);
        VLAnalyticsTrackSessionStartEvent("SignIn", "SignIn_Success", std::nullopt, std::nullopt);
        auto hits = sentHits();
        ASSERT_EQ(hits.size(), 3u) << c.name;
        for (const auto& hit : hits) {
            std::vector<std::string> actual{hit.field("&uid")};
            // Custom dimensions are numbered from 1, so the loop runs from 1 to 6 rather than from
            // 0.
            for (unsigned i = 1; i <= 6; ++i) actual.push_back(hit.field(svc::customDimensionForIndex(i)));
            EXPECT_EQ(actual, c.expected) << c.name << ", hit " << hit.field("&t");
            EXPECT_EQ(hit.field("&tid"), "UA-51729146-2");
            EXPECT_EQ(hit.field("&cd"), "Home") << c.name;
        }
        EXPECT_EQ(hits[0].field("&t"), "screenview");
        EXPECT_EQ(hits[1].field("&t"), "event");
        // A plain event must not begin a session; only the session-start call, which is the third
        // hit, sets this field to "start".
        EXPECT_EQ(hits[1].field("&sc"), "");
        EXPECT_EQ(hits[2].field("&sc"), "start");
    }
}

TEST_F(AnalyticsTest, EventFieldsAndTheProfileOfTheMoment) {
    signIn("1", "Active", "A");
    ProfileManager::setActiveProfile(ProfileType::Adult);
    VLAnalyticsTrackEvent("Search", "Search_Query", "heat", 42);
    // The profile changes between two events that are dispatched together later. The first must
    // still say "Standard" and the second "Family", so the dimensions have to be fixed when the
    // event is tracked and not when it is sent.
    ProfileManager::setActiveProfile(ProfileType::Kids);
    VLAnalyticsTrackEvent("KidsMode", "KidsMode_Enter", std::nullopt, std::nullopt);
    auto hits = sentHits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].field("&ec"), "Search");
    EXPECT_EQ(hits[0].field("&ea"), "Search_Query");
    EXPECT_EQ(hits[0].field("&el"), "heat");
    EXPECT_EQ(hits[0].field("&ev"), "42");
    EXPECT_EQ(hits[0].field("&cd3"), "Standard");
    // Looks the key up in the map, since a label left out must be missing from the hit and not
    // present with an empty value. The same goes for the value field.
    EXPECT_FALSE(hits[1].fields.count("&el"));
    EXPECT_FALSE(hits[1].fields.count("&ev"));
    EXPECT_EQ(hits[1].field("&cd3"), "Family");
}

TEST_F(AnalyticsTest, ScreenNameStaysOnTheTrackerAndEmptyNamesSendNothing) {
    VLAnalyticsTrackEvent("Menu", "Menu_Open", std::nullopt, std::nullopt);
    VLAnalyticsTrackScreenView("Home");
    // An empty or absent name neither sends a hit nor clears the current one: the Menu_Films event
    // after these two calls still reports "Home". Seven calls therefore give five hits.
    VLAnalyticsTrackScreenView("");
    VLAnalyticsTrackScreenView(std::nullopt);
    VLAnalyticsTrackEvent("Menu", "Menu_Films", std::nullopt, std::nullopt);
    VLAnalyticsTrackScreenView("Films");
    VLAnalyticsTrackEvent("Menu", "Menu_Back", std::nullopt, std::nullopt);
    auto hits = sentHits();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& hit : hits) seen.emplace_back(hit.field("&t"), hit.field("&cd"));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"event", ""},
                                                                      {"screenview", "Home"},
                                                                      {"event", "Home"},
                                                                      {"screenview", "Films"},
                                                                      {"event", "Films"}}));
}

TEST_F(AnalyticsTest, AfterLogOutTheTrackerLosesTheAccountGuid) {
    setTenant("VTLM");
    // Takes away the guid set in SetUp. No account is cached either, so neither source of a user
    // id is left and &uid must be missing altogether.
    VLHTTPClient::sharedClient()->setAccountGuid(std::nullopt);
    VLAnalyticsTrackEvent("Menu", "Menu_LogOut", std::nullopt, std::nullopt);
    auto hits = sentHits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FALSE(hits[0].fields.count("&uid"));
    EXPECT_EQ(hits[0].field("&cd2"), "Lumeno");
    EXPECT_EQ(hits[0].field("&cd3"), "Standard");
    EXPECT_EQ(hits[0].field("&cd6"), "none");
}

TEST_F(AnalyticsTest, NothingIsSentWithoutADefaultTracker) {
    // Removes the tracker that SetUp installed while the recorder stays attached, so an empty list
    // means that the calls produced no hits.
    analytics_->setDefaultTracker(nullptr);
    VLAnalyticsTrackScreenView("Home");
    VLAnalyticsTrackEvent("Menu", "Menu_Home", std::nullopt, std::nullopt);
    EXPECT_TRUE(sentHits().empty());
}

}  // namespace
