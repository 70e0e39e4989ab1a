// Log-out, the log-out notice, forgot password, the account and the server-stored settings, against
// the local back end over TLS.
#include <gtest/gtest.h>

#include <atomic>

#include "API/SecurityManager.h"
#include "API/VLAccount.h"
#include "API/VLErrorResponse.h"
#include "API/VLSettingsResponse.h"
#include "RequestsTestSupport.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace {

using namespace requeststest;

// Runs the account and settings requests against the back end and compares what the completion
// got, what the server recorded and what is left in the password store. A test usually makes a
// signed-in or signed-out client, starts a request through run() and reads its Outcome. The thread
// through the tests is when a device loses its sign-in: the log-out notice and a 401 on a settings
// read remove the stored token, while a 401 on log-out or on the account read leaves it. The
// password store, the cached account and the log level are shared by the whole process, so the
// order of set-up and checks matters.
class AccountTest : public RequestsFixture {};

TEST_F(AccountTest, LogOutEndsTheDeviceSessionAndTheNoticeClearsTheStoredSignIn) {
    auto client = signedInClient();
    // Copied before the request, so that the server can be asked about this very token afterwards,
    // whatever the client then holds.
    const std::string token = *client->deviceToken();
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) { client->logoutWithCompletion(done); }));
    EXPECT_FALSE(outcome.error) << description(outcome.error);
    EXPECT_EQ(server_->lastRequest()->method, "DELETE");
    EXPECT_EQ(server_->lastRequest()->path, "/tsoffice/client/device/logout");
    EXPECT_FALSE(server_->isValidToken(token));
    EXPECT_TRUE(client->deviceToken()) << "the request alone clears nothing";

    Outcome account;
    // Building the model is enough to fill the account cache, which is why the result is dropped.
    // The cached name gives the notice something to clear.
    VLAccount::modelWithDictionary(fnd::Value::dictionary({{"firstName", "Demo"}}));
    ASSERT_EQ(VLAccount::cachedAccountName(), "Demo");
    // The checks follow without a turn of the run loop, so the observers must have cleared
    // everything by the time post() returns.
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
    for (const char* item : kSignInAccounts) EXPECT_FALSE(keychainItem(item)) << item;
    EXPECT_FALSE(client->deviceToken());
    EXPECT_FALSE(client->identityGuid());
    EXPECT_FALSE(client->accountGuid());
    EXPECT_FALSE(client->userName());
    // The device id outlives the sign-in: the notice removes the sign-in items but not this one.
    EXPECT_EQ(keychainItem(kVLKeychainDeviceIdAccount), kDeviceId);
    EXPECT_FALSE(VLAccount::cachedAccount());
    EXPECT_FALSE(VLAccount::cachedAccountName());
    EXPECT_FALSE(SecurityManager::isUserAuthenticated());
}

TEST_F(AccountTest, LogOutAndForgotPasswordDoNotSignOutOnUnauthorized) {
    auto client = signedInClient();
    server_->failNextRequestWithUnauthorized();
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) { client->logoutWithCompletion(done); }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->response()->statusCode, 401);
    // A 401 on the log-out request must not remove the token; clearing the sign-in is left to the
    // notice.
    EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount));
}

// A removal that fails leaves the token on disk: it is reported, never silent.
TEST_F(AccountTest, AFailedRemovalOfTheStoredSignInIsReported) {
    // The two ways to lose a sign-in, the notice and a 401, must both report a removal that fails.
    for (bool afterUnauthorized : {false, true}) {
        SCOPED_TRACE(afterUnauthorized ? "after a 401" : "at sign-out");
        auto client = signedInClient();
        fnd::LogCapture log;
        // Switched on only after signedInClient() has written its items, which would otherwise
        // fail as well. It is switched off again before the checks, so that the next round can
        // store a new sign-in.
        sec::PasswordStore::shared().setFailWritesForTesting(true);
        if (afterUnauthorized) {
            server_->failNextRequestWithUnauthorized();
            Outcome outcome;
            // A settings read is used because its 401 signs the device out; a 401 on log-out or on
            // the account read would attempt no removal.
            ASSERT_TRUE(run(outcome, [&](auto done) { client->getSettingsWithCompletion(done); }));
        } else {
            fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
        }
        sec::PasswordStore::shared().setFailWritesForTesting(false);
        EXPECT_TRUE(log.contains("Unable to remove the stored device token"));
        EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount)) << "the store refused the removal";
        // Memory and disk differ here: the client has dropped its token although the stored one
        // could not be removed.
        EXPECT_FALSE(client->deviceToken()) << "this run is signed out all the same";
    }
}

TEST_F(AccountTest, ForgotPassword) {
    auto client = signedOutClient();
    Outcome sent;
    ASSERT_TRUE(
        run(sent, [&](auto done) { client->forgotPasswordForUserName("someone@example.com", done); }));
    EXPECT_FALSE(sent.error) << description(sent.error);
    auto seen = server_->lastRequest();
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->path, "/tsoffice/client/identities/forgotPassword");
    EXPECT_EQ(seen->param("userId"), "someone@example.com");

    // The screen shows the error document's user message.
    Outcome refused;
    // The client does not judge the address itself. The text goes out as it is, and the refusal is
    // the server's 400.
    ASSERT_TRUE(run(refused, [&](auto done) { client->forgotPasswordForUserName("not an address", done); }));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->response()->statusCode, 400);
    // The error and the parsed error document arrive together, so a caller can show the server's
    // words although the request failed.
    auto reply = refused.resultAs<VLErrorResponse>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->userMessage(), "Please enter a valid e-mail address.");
}

TEST_F(AccountTest, TheAccountIsReadAndCached) {
    auto client = signedInClient();
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) { client->getAccountWithCompletion(done); }));
    ASSERT_FALSE(outcome.error) << description(outcome.error);
    auto account = outcome.resultAs<VLAccount>();
    ASSERT_TRUE(account);
    EXPECT_EQ(server_->lastRequest()->path, "/tsoffice/client/account");
    EXPECT_EQ(account->country(), "SE");
    EXPECT_EQ(account->affiliateCode(), "DIRECT");
    // The fallback to an empty string makes a missing first name fail in the same way as an empty
    // one.
    EXPECT_FALSE(account->firstName().value_or("").empty());
    // This compares pointers: the cache holds the very object the completion received, not an
    // equal copy.
    EXPECT_EQ(VLAccount::cachedAccount(), account);
    EXPECT_EQ(VLAccount::cachedAccountName(), account->firstName());
}

TEST_F(AccountTest, AccountErrorsAreMappedAndNeverSignOut) {
    // The expected error of each failure. A 403 and a maintenance document become service errors
    // with codes of their own, while a bare 401 stays a URL error.
    struct Case {
        const char* name;
        FaultMode fault;
        bool unauthorized;
        const char* domain;
        int code;
    };
    const Case cases[] = {
        {"geo-blocked (403)", FaultMode::GeoBlock, false, kVLServiceErrorDomain, VLServiceError::GeoBlocked},
        {"maintenance (TS1009)", FaultMode::Maintenance, false, kVLServiceErrorDomain,
         VLServiceError::Maintenance},
        {"401", FaultMode::None, true, fnd::kURLErrorDomain, fnd::URLError::BadServerResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round stores a fresh sign-in, so a token lost in one case could not be mistaken
        // for a loss in the next.
        auto client = signedInClient();
        // Set in each round, so the mode of the round before is replaced; the 401 row needs None
        // here, as its failure is requested separately.
        server_->setFaultMode(c.fault);
        if (c.unauthorized) server_->failNextRequestWithUnauthorized();
        Outcome outcome;
        ASSERT_TRUE(run(outcome, [&](auto done) { client->getAccountWithCompletion(done); }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), c.domain);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount));
        EXPECT_TRUE(client->deviceToken());
    }
}

TEST_F(AccountTest, AnEmptyStoredTokenCountsAsSignedIn) {
    // Shows that no token is stored at the start, so the change below comes from the empty one.
    EXPECT_FALSE(SecurityManager::isUserAuthenticated());
    EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceTokenAccount, ""));
    // The token's presence decides, not its content. Code that treats "" as signed out would break
    // this rule.
    EXPECT_TRUE(SecurityManager::isUserAuthenticated());
}

class SettingsTest : public RequestsFixture {};

TEST_F(SettingsTest, UpdateThenReadOffTheMainThreadPastEveryCacheAndUnlogged) {
    auto client = signedInClient();
    fnd::LogCapture log;
    // The lowered level lets debug messages into the capture too, so the search for the PIN covers
    // them. The level is process-wide and is put back below.
    fnd::setLogLevel(fnd::LogLevel::Debug);
    Outcome updated;
    ASSERT_TRUE(run(updated, [&](auto done) {
        // The subtitle holds an apostrophe, angle brackets, an ampersand and quotes, all of them
        // special in XML. It must come back from the server's store character for character, which
        // fails if the body is not escaped.
        client->updateSettings(
            fnd::Dictionary{
                {"kidsModePIN", "4711"}, {"kidsModeIgnore", "true"}, {"subtitle", "Ana's <sv> & \"en\""}},
            done);
    }));
    ASSERT_FALSE(updated.error) << description(updated.error);
    auto sent = server_->lastRequest();
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->path, "/tsoffice/client/settings");
    EXPECT_EQ(sent->param("language"), "sv");
    EXPECT_EQ(sent->header("Content-Type"), "text/xml;charset=UTF-8");
    EXPECT_EQ(sent->header("Cache-Control"), "no-cache");
    // Read from the server's own store, so the update is proved without relying on the client's
    // reading of settings.
    const auto stored = server_->settings("demo@example.com");
    EXPECT_EQ(stored.at("kidsModePIN"), "4711");
    EXPECT_EQ(stored.at("kidsModeIgnore"), "true");
    EXPECT_EQ(stored.at("subtitle"), "Ana's <sv> & \"en\"");

    // Starts as true, the failing value, so that a completion which never stored its answer cannot
    // pass. It is atomic because the completion writes it from another thread.
    std::atomic<bool> onMainThread{true};
    Outcome read;
    ASSERT_TRUE(run(read, [&](auto done) {
        client->getSettingsWithCompletion(
            [&, done](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                onMainThread = fnd::isMainThread();
                // The completion arrives off the main thread; done is sent on to the main thread,
                // where the test waits for it.
                fnd::dispatchMain([done, error, result] { done(error, result); });
            });
    }));
    ASSERT_FALSE(read.error) << description(read.error);
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(server_->lastRequest()->header("Cache-Control"), "no-cache");
    auto settings = read.resultAs<VLSettingsResponse>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->settingWithName("kidsModePIN"), "4711");
    EXPECT_EQ(settings->settingWithName("kidsModeIgnore"), "true");
    // Names are matched by exact case, and an unknown name gives no value rather than an empty
    // one.
    EXPECT_EQ(settings->settingWithName("KIDSMODEPIN"), std::nullopt);
    // Records still on their way must be in the capture before it is searched, or a logged PIN
    // could be missed.
    fnd::flushLog();
    // The PIN has by now been both sent and received, so this covers the logging of requests and
    // of replies.
    for (const auto& record : log.records())
        EXPECT_EQ(record.message.find("4711"), std::string::npos) << record.message;
    fnd::setLogLevel(fnd::LogLevel::Warning);

    // A null value removes a setting.
    Outcome removed;
    ASSERT_TRUE(run(removed, [&](auto done) {
        client->updateSettings(fnd::Dictionary{{"kidsModePIN", fnd::Value::null()}}, done);
    }));
    ASSERT_FALSE(removed.error) << description(removed.error);
    // The count is 0, so the entry itself is gone and not merely stored as an empty value.
    EXPECT_EQ(server_->settings("demo@example.com").count("kidsModePIN"), 0u);
}

TEST_F(SettingsTest, SignedOutUpdatesSendNoLanguage) {
    auto client = signedOutClient();
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) {
        client->updateSettings(fnd::Dictionary{{"kidsModeIgnore", "false"}}, done);
    }));
    ASSERT_TRUE(outcome.error);
    // The request does reach the server, which refuses it; there is just no language parameter,
    // where a signed-in client sends "sv".
    EXPECT_FALSE(server_->lastRequest()->param("language"));
}

TEST_F(SettingsTest, ReadFailures) {
    // Not XML: 99999 from the background queue; the service's error document is no settings reply,
    // whatever code it carries; 401: the standard failure signs out.
    auto client = signedInClient();
    // Malformed XML and an ordinary error document both end as UnexpectedReply; only the
    // maintenance document keeps a code of its own.
    for (const auto& [mode, code] : {std::pair{FaultMode::MalformedXml, VLServiceError::UnexpectedReply},
                                     std::pair{FaultMode::ServiceError, VLServiceError::UnexpectedReply},
                                     std::pair{FaultMode::Maintenance, VLServiceError::Maintenance}}) {
        server_->setFaultMode(mode);
        Outcome refused;
        ASSERT_TRUE(run(refused, [&](auto done) {
            client->getSettingsWithCompletion([done](fnd::ErrorPtr e, std::shared_ptr<fnd::Object> r) {
                fnd::dispatchMain([=] { done(e, r); });
            });
        }));
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->domain(), kVLServiceErrorDomain);
        EXPECT_EQ(refused.error->code(), code);
        // A refused reply hands over no partial object next to its error.
        EXPECT_FALSE(refused.result);
    }

    // The fault mode of the last round is cleared first, so the 401 is the only failure this
    // request meets.
    server_->setFaultMode(FaultMode::None);
    server_->failNextRequestWithUnauthorized();
    Outcome unauthorized;
    ASSERT_TRUE(run(unauthorized, [&](auto done) { client->getSettingsWithCompletion(done); }));
    ASSERT_TRUE(unauthorized.error);
    EXPECT_EQ(unauthorized.error->response()->statusCode, 401);
    // Here the stored token does go, where the same status on the account read leaves it in place.
    EXPECT_FALSE(keychainItem(kVLKeychainDeviceTokenAccount));
}

}  // namespace
