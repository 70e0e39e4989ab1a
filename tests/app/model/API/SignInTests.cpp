// Sign-in against the local back end over TLS (and a canned loopback responder for replies the back
// end never gives).
#include <gtest/gtest.h>

#include "API/SecurityManager.h"
#include "PrivateKeyring.h"
#include "RequestsTestSupport.h"
#include "foundation/Log.h"
#include "security/Digest.h"

namespace {

using namespace requeststest;

// The failure tests compare these texts for equality with localizedDescription, so a wording
// change in the client has to be repeated here. kGeneric and kOffline answer the same failure and
// differ only in the reachability status.
constexpr const char* kGeneric = "A problem has occurred and the service may be temporarily unavailable.";
constexpr const char* kWrongPassword = "Incorrect Password. Note that passwords are case sensitive.";
constexpr const char* kWrongEmailOrPassword =
    "Incorrect Email or Password. Please try again. Note that passwords are case sensitive.";
constexpr const char* kOffline = "Sorry, No network connection is available at the moment.";

// Content-Length is counted from the body given, so the client receives that body whole even when
// its XML is cut short. A parse error in a test then comes from the XML and not from a short read.
// The nine bytes of "<result/>" would give "Content-Length: 9".
std::string cannedReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class SignInTest : public RequestsFixture {
  protected:
    // Looks in both places where a sign-in leaves traces: the stored accounts and the values the
    // client reports. It suits only tests that have not given the client a user name themselves,
    // since a name set beforehand would fail the last check.
    void expectSignedOut(const VLHTTPClient& client) {
        for (const char* account : kSignInAccounts) EXPECT_FALSE(keychainItem(account)) << account;
        EXPECT_FALSE(client.deviceToken());
        EXPECT_FALSE(client.identityGuid());
        EXPECT_FALSE(client.accountGuid());
        EXPECT_FALSE(client.userName());
    }
};

TEST_F(SignInTest, StoresTheFourCredentialsAndSendsAnEscapedDeviceBody) {
    // The name holds an ampersand and angle brackets, which XML text cannot carry raw. Put into
    // the body unescaped, they would make it ill-formed and the parse of the sent body below would
    // fail.
    fnd::Device::current().setName("Ana's tablet & co <2>");
    auto client = signedOutClient();
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) {
        client->loginSubscriberWithUserName("demo@example.com", "vantor-demo", done);
    }));
    ASSERT_FALSE(outcome.error) << description(outcome.error);
    EXPECT_TRUE(outcome.resultAs<xml::Document>());

    auto seen = server_->lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->path, "/tsoffice/client/device/login");
    EXPECT_EQ(seen->param("language"), "sv");
    // The password is base64-encoded by itself first, then joined to the user name with a colon,
    // and the whole is encoded again. Encoding the plain "user:password" pair once, as ordinary
    // Basic authentication does, would not match.
    EXPECT_EQ(seen->header("Authorization"),
              "Basic " + sec::base64Encode("demo@example.com:" + sec::base64Encode("vantor-demo")));
    EXPECT_EQ(seen->header("Content-Type"), "application/xml");
    auto body = apitest::parseXML(seen->body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->rootElement().child("deviceName").stringValue(), "Ana's tablet & co <2>");
    EXPECT_EQ(body->rootElement().child("deviceId").stringValue(), kDeviceId);
    EXPECT_EQ(body->rootElement().child("type").stringValue(), "ios");

    const auto token = keychainItem(kVLKeychainDeviceTokenAccount);
    ASSERT_TRUE(token);
    // Asking the back end ties the stored text to a token it accepts; the comparison after it only
    // shows that the client and the store agree.
    EXPECT_TRUE(server_->isValidToken(*token));
    EXPECT_EQ(client->deviceToken(), token);
    EXPECT_EQ(client->identityGuid(), keychainItem(kVLKeychainIdentityGuidAccount));
    // The equality above would also hold if both sides were absent. value_or turns an absent guid
    // into an empty one, so this line rejects both. The account guid gets the same pair of checks.
    EXPECT_FALSE(client->identityGuid().value_or("").empty());
    EXPECT_EQ(client->accountGuid(), keychainItem(kVLKeychainAccountGuidAccount));
    EXPECT_FALSE(client->accountGuid().value_or("").empty());
    EXPECT_EQ(client->userName(), "demo@example.com");
    EXPECT_EQ(keychainItem(kVLKeychainUserNameAccount), "demo@example.com");
    EXPECT_TRUE(SecurityManager::isUserAuthenticated());

    // The new token is sent from now on.
    Outcome account;
    // A second request through the same client, made without signing in again, shows that the
    // token reaches the header of later calls.
    ASSERT_TRUE(run(account, [&](auto done) { client->getAccountWithCompletion(done); }));
    EXPECT_FALSE(account.error) << description(account.error);
    EXPECT_EQ(server_->lastRequest()->header("X-Tessaro-DeviceToken"), token);
}

TEST_F(SignInTest, FailedRequestsReportTheUserFacingTextAndStoreNothing) {
    // Chooses the sign-in call: Email passes a user name and password, Cached passes only a
    // password and relies on the name the client already holds.
    enum class Kind { Email, Cached };
    struct Case {
        const char* name;
        Kind kind;
        const char* password;
        FaultMode fault;
        bool unauthorizedOnce;
        net::ReachabilityStatus reachability;
        const char* text;
    };
    const auto reachable = net::ReachabilityStatus::ReachableViaWiFi;
    const auto offline = net::ReachabilityStatus::NotReachable;
    // The text depends on the call, the reply and, for a 403, the reachability. The same 401 with
    // another code reads "Please sign in again." after an Email sign-in but kWrongPassword after a
    // Cached one. A 403 changes from kGeneric to kOffline when the status is NotReachable, while a
    // wrong password keeps its text offline.
    const Case cases[] = {
        {"wrong password (TS3003)", Kind::Email, "wrong", FaultMode::None, false, reachable,
         kWrongEmailOrPassword},
        {"wrong password, stored user", Kind::Cached, "wrong", FaultMode::None, false, reachable,
         kWrongPassword},
        {"401 with another code", Kind::Email, "vantor-demo", FaultMode::None, true, reachable,
         "Please sign in again."},
        {"401 with another code, stored user", Kind::Cached, "vantor-demo", FaultMode::None, true, reachable,
         kWrongPassword},
        {"403 while reachable", Kind::Email, "vantor-demo", FaultMode::GeoBlock, false, reachable, kGeneric},
        {"403 while offline", Kind::Email, "vantor-demo", FaultMode::GeoBlock, false, offline, kOffline},
        {"a 401 ignores reachability", Kind::Email, "wrong", FaultMode::None, false, offline,
         kWrongEmailOrPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = signedOutClient();
        // Cached cases need this name, as their call takes none. Email cases get it too, so the
        // differing texts follow from the method called and not from whether a name is stored.
        client->setUserName("demo@example.com");
        server_->setFaultMode(c.fault);
        // Armed just before the sign-in, so that the sign-in is the next request and takes the
        // 401.
        if (c.unauthorizedOnce) server_->failNextRequestWithUnauthorized();
        net::ReachabilityManager::shared().setStatusForTesting(c.reachability);
        Outcome outcome;
        ASSERT_TRUE(run(outcome, [&](auto done) {
            if (c.kind == Kind::Cached)
                client->loginLastSubscriberWithPassword(c.password, done);
            else
                client->loginSubscriberWithUserName("demo@example.com", c.password, done);
        }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), kVLHTTPClientErrorDomain);
        EXPECT_EQ(outcome.error->code(), -1);
        EXPECT_EQ(outcome.error->localizedDescription(), c.text);
        // The user-facing error replaces the text but must still carry the error that caused it.
        EXPECT_FALSE(outcome.error->userInfo().get(fnd::kUnderlyingErrorKey).isAbsent());
        EXPECT_TRUE(outcome.resultAs<xml::Document>()) << "the reply document is passed on";
        // Only the token is checked, not expectSignedOut, because the user name was set above and
        // is expected to be there.
        EXPECT_FALSE(keychainItem(kVLKeychainDeviceTokenAccount));
        EXPECT_FALSE(client->deviceToken());
        server_->setFaultMode(FaultMode::None);
    }
}

TEST_F(SignInTest, WithoutANetworkTheReachabilityChoosesTheText) {
    // Nothing listens on the discard port of loopback: the connection is refused.
    for (auto [status, text] : {std::pair{net::ReachabilityStatus::NotReachable, kOffline},
                                std::pair{net::ReachabilityStatus::ReachableViaWWAN, kGeneric}}) {
        // Both passes meet the same refused connection. The status set by hand on the next line is
        // the only difference, so it alone accounts for the two texts.
        auto client = VLHTTPClient::initSharedClientWithHost("127.0.0.1:9");
        net::ReachabilityManager::shared().setStatusForTesting(status);
        Outcome outcome;
        ASSERT_TRUE(run(
            outcome, [&](auto done) { client->loginSubscriberWithUserName("demo@example.com", "x", done); }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), -1);
        EXPECT_EQ(outcome.error->localizedDescription(), text);
        // No reply arrived, so there is no document to pass on, unlike the 401 and 403 cases,
        // where the error comes with one.
        EXPECT_FALSE(outcome.result);
    }
}

TEST_F(SignInTest, RepliesThatDoNotSignInStoreNothing) {
    struct Case {
        const char* body;
        int code;
        const char* text;
    };
    // All of these arrive with HTTP 200, so the body alone decides. In order: success without a
    // token, success with an empty token, a token with a failure status, and XML whose elements
    // are never closed. The first three parse and fail to authenticate; the last fails in the
    // parser. A sign-in thus needs both a success status and a non-empty token.
    const Case cases[] = {
        {"<result><status>success</status><identityGuid>i</identityGuid></result>", 0,
         "Failed to authenticate"},
        {"<result><status>success</status><token></token></result>", 0, "Failed to authenticate"},
        {"<result><status>failure</status><token>t-1</token></result>", 0, "Failed to authenticate"},
        {"<result><status>success<token>t-1</token>", 0, "Failed to parse xml response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Declared before the client and the request, so the responder lives until the end of the
        // pass, after the checks.
        apitest::CannedHTTPServer canned(cannedReply(c.body));
        auto client = VLHTTPClient::initSharedClientWithHost(canned.hostURL());
        Outcome outcome;
        ASSERT_TRUE(run(
            outcome, [&](auto done) { client->loginSubscriberWithUserName("demo@example.com", "p", done); }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), kVLHTTPClientErrorDomain);
        // Code 0 marks a reply that was received but rejected for its content; the HTTP and
        // connection failures in the tests above give -1 in the same domain.
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(outcome.error->localizedDescription(), c.text);
        EXPECT_FALSE(outcome.result);
        expectSignedOut(*client);
    }
}

TEST_F(SignInTest, SuccessInAnyLetterCaseSignsInAndMissingGuidsAreStoredEmpty) {
    apitest::CannedHTTPServer canned(
        cannedReply("<result><status>SUCCESS</status><token>t-1</token></result>"));
    auto client = VLHTTPClient::initSharedClientWithHost(canned.hostURL());
    Outcome outcome;
    ASSERT_TRUE(
        run(outcome, [&](auto done) { client->loginSubscriberWithUserName("a@example.com", "p", done); }));
    EXPECT_FALSE(outcome.error) << description(outcome.error);
    EXPECT_EQ(keychainItem(kVLKeychainDeviceTokenAccount), "t-1");
    // Comparing an optional with "" holds only when a value is present and empty. An item that was
    // never written would fail here, so this tells a guid stored empty from one not stored.
    EXPECT_EQ(keychainItem(kVLKeychainIdentityGuidAccount), "");
    EXPECT_EQ(keychainItem(kVLKeychainAccountGuidAccount), "");
    EXPECT_EQ(client->identityGuid(), "");
    // The reply names no user, so this value can only come from the sign-in call's argument.
    EXPECT_EQ(client->userName(), "a@example.com");
}

TEST_F(SignInTest, ATokenThatCannotBeStoredIsNoSignIn) {
    auto client = signedOutClient();
    client->deviceId();  // read before the store refuses writes
    sec::PasswordStore::shared().setFailWritesForTesting(true);
    // The capture has to exist before the request runs, or the message checked at the end would be
    // missed.
    fnd::LogCapture log;
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) {
        client->loginSubscriberWithUserName("demo@example.com", "vantor-demo", done);
    }));
    ASSERT_TRUE(outcome.error);
    // The store's own error reaches the caller rather than one in the client's domain, although
    // the back end accepted the sign-in.
    EXPECT_EQ(outcome.error->domain(), sec::kPasswordStoreErrorDomain);
    EXPECT_FALSE(outcome.result);
    expectSignedOut(*client);
    EXPECT_TRUE(log.contains("Unable to store device token"));
}

TEST_F(SignInTest, ALockedKeyringKeepsTheSignInForThisRunOnlyAndSaysSo) {
    vtest::SharedStoreOnKeyring store;
    if (!store.isRunning()) GTEST_SKIP() << store.whyNot();
    // Locked, and the unlock prompt goes unanswered (refused).
    ASSERT_TRUE(store.keyring().lock());
    // Done after locking and before the client is made, so that the sign-in meets the store with
    // its keyring already locked.
    store.reset();
    auto client = signedOutClient();
    fnd::LogCapture log;
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) {
        client->loginSubscriberWithUserName("demo@example.com", "vantor-demo", done);
    }));
    EXPECT_FALSE(outcome.error) << description(outcome.error);
    EXPECT_TRUE(SecurityManager::isUserAuthenticated());
    EXPECT_EQ(keychainItem(kVLKeychainUserNameAccount), "demo@example.com");
    EXPECT_TRUE(log.contains("The sign-in lasts for this session only"));
    // Opens the file-based store directly instead of going through the shared one, so a token
    // written to disk as a fallback would be found.
    const sec::PasswordStore files(fnd::files::join(fnd::files::dataFolder(), "keychain"));
    EXPECT_FALSE(files.read(kVLKeychainService, kVLKeychainDeviceTokenAccount)) << "never the file instead";

    // The next run, the keyring unlocked at log-in, is signed out.
    ASSERT_TRUE(store.keyring().unlock());
    // Authentication was true before the lock was lifted and this reset made. It must now be false
    // even with the keyring open, which shows that the token never reached the keyring.
    store.reset();
    EXPECT_FALSE(SecurityManager::isUserAuthenticated());
}

TEST_F(SignInTest, AnErrorDocumentIsTheImportsError) {
    auto client = signedOutClient();
    server_->setFaultMode(FaultMode::Maintenance);
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) {
        client->loginSubscriberWithUserName("demo@example.com", "vantor-demo", done);
    }));
    ASSERT_TRUE(outcome.error);
    // An error document from the service keeps the service's domain and code. It is not turned
    // into the client's -1 error with a user-facing text, as the 401 and 403 replies are.
    EXPECT_EQ(outcome.error->domain(), kVLServiceErrorDomain);
    EXPECT_EQ(outcome.error->code(), VLServiceError::Maintenance);
    expectSignedOut(*client);
}

}  // namespace
