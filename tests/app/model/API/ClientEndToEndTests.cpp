// The back-end client against the local back end over TLS (and, for a 500 reply, a canned plain-http
// responder on loopback).
#include <gtest/gtest.h>

#include <atomic>

#include "ApiTestSupport.h"
#include "foundation/URL.h"

namespace {

using apitest::BackendFixture;
using apitest::keychainItem;
using apitest::Outcome;
using vantor::backend::FaultMode;

// A test here takes a signed-in client from the fixture, starts a request and turns the loop until
// its blocks have run. It then compares two views of the same exchange: what the completion
// received and what server_ recorded. Results are written by blocks that capture locals by
// reference, so checks on them belong after the wait.
class ClientEndToEndTest : public BackendFixture {};

TEST_F(ClientEndToEndTest, EveryRequestCarriesTheLanguageAndTheDeviceHeaders) {
    auto client = signedInClient();
    Outcome outcome;
    // Both blocks fill the same Outcome, so the wait ends whichever one runs, and the error check
    // afterwards tells the two apart.
    client->getPath(
        "browse", fnd::Dictionary{{"offset", 0}, {"max", 5}}, false,
        [&](const auto&, const fnd::Value& object) { outcome.completion()(nullptr, object.asObject()); },
        client->onFailure(outcome.completion()));
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_TRUE(outcome.resultAs<xml::Document>());

    auto seen = server_->lastRequest();
    ASSERT_TRUE(seen);
    // The caller names only "browse"; the client puts the fixed back-end path in front of it.
    EXPECT_EQ(seen->path, "/tsoffice/client/ios/browse");
    // The call passes only offset and max, so the language must have been added by the client. The
    // number 0 travels as the text "0".
    EXPECT_EQ(seen->param("language"), "sv");
    EXPECT_EQ(seen->param("offset"), "0");
    EXPECT_EQ(seen->header("X-Tessaro-DeviceId"), kDeviceId);
    EXPECT_TRUE(seen->header("X-Tessaro-DeviceToken"));
    EXPECT_EQ(seen->header("X-Client-Name"), "iOS");
    EXPECT_EQ(seen->header("X-Client-Version"), VLHTTPClient::clientVersionString());
}

TEST_F(ClientEndToEndTest, UnauthorizedRunsTheCompletionFirstThenSignsTheDeviceOut) {
    auto client = signedInClient();
    int notifications = 0;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationAuthenticationRequired, nullptr, [&](const fnd::Notification&) { ++notifications; });

    server_->failNextRequestWithUnauthorized();
    Outcome outcome;
    bool signedInDuringCompletion = false;
    // Starts at -1, a count the observer can't produce, so the later check for 0 also proves that
    // the completion wrote it.
    int notificationsDuringCompletion = -1;
    // Samples the login from inside the completion, because after the wait it is gone whichever
    // step came first. Both the stored token and the one the client holds must still be there, so
    // a completion can rely on the login while it handles the error.
    auto completion = [&](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
        signedInDuringCompletion =
            keychainItem(kVLKeychainDeviceTokenAccount).has_value() && client->deviceToken();
        notificationsDuringCompletion = notifications;
        outcome.completion()(error, result);
    };
    client->getPath("browse", std::nullopt, false, client->onSuccess(completion),
                    client->onFailure(completion));
    ASSERT_TRUE(wait(outcome));
    // The wait ends as soon as the completion has run, while signing out comes after it. Running
    // the loop dry lets the sign-out and its notification happen before they are checked.
    runUntilIdle();

    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), fnd::URLError::BadServerResponse);
    ASSERT_TRUE(outcome.error->response());
    EXPECT_EQ(outcome.error->response()->statusCode, 401);
    EXPECT_TRUE(outcome.resultAs<xml::Document>()) << "the error document";
    EXPECT_TRUE(signedInDuringCompletion);
    EXPECT_EQ(notificationsDuringCompletion, 0);

    EXPECT_EQ(notifications, 1);
    // Signing out has to clear both places: the keychain items here and the values the client
    // itself reports below. A value left in one of them would keep part of the old login alive.
    for (const char* account : {kVLKeychainDeviceTokenAccount, kVLKeychainIdentityGuidAccount,
                                kVLKeychainAccountGuidAccount, kVLKeychainUserNameAccount})
        EXPECT_FALSE(keychainItem(account)) << account;
    EXPECT_FALSE(client->deviceToken());
    EXPECT_FALSE(client->identityGuid());
    EXPECT_FALSE(client->accountGuid());
    EXPECT_FALSE(client->userName());
    // The device id identifies the device and not the login, so it survives signing out in the
    // keychain and in the client.
    EXPECT_EQ(keychainItem(kVLKeychainDeviceIdAccount), kDeviceId);
    EXPECT_EQ(client->deviceId(), kDeviceId);
}

TEST_F(ClientEndToEndTest, ErrorStatusRepliesWithXMLBodiesReachTheCompletionWithTheParsedDocument) {
    // 403: the back end's geo-block answer, over TLS.
    auto client = signedInClient();
    server_->setFaultMode(FaultMode::GeoBlock);
    Outcome forbidden;
    client->getPath("browse", std::nullopt, false, client->onSuccess(forbidden.completion()),
                    client->onFailure(forbidden.completion()));
    ASSERT_TRUE(wait(forbidden));
    ASSERT_TRUE(forbidden.error);
    EXPECT_EQ(forbidden.error->code(), fnd::URLError::BadServerResponse);
    EXPECT_EQ(forbidden.error->response()->statusCode, 403);
    auto document = forbidden.resultAs<xml::Document>();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->rootElement().child("errorCode").stringValue(), "TS1005");
    EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount)) << "only 401 signs out";

    // 500: the back end has no such fault, so a canned responder on loopback gives it.
    const std::string body =
        "<result><status>failure</status><errorCode>TS9001</errorCode><userMessage>Down</userMessage></"
        "result>";
    // The length is computed from the body, so the text can be edited without breaking the reply's
    // framing.
    apitest::CannedHTTPServer canned(
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/xml\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // This replaces the shared client; the requests below go through the new one to the canned
    // responder, and server_ takes no further part.
    auto plain = VLHTTPClient::initSharedClientWithHost(canned.hostURL());
    // Stops here if the client refuses the plain-http loopback host, which would otherwise surface
    // below as a less telling request error.
    ASSERT_TRUE(plain->hasUsableHost());
    Outcome failed;
    plain->getPath("browse", std::nullopt, false, plain->onSuccess(failed.completion()),
                   plain->onFailure(failed.completion()));
    ASSERT_TRUE(wait(failed));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code(), fnd::URLError::BadServerResponse);
    EXPECT_EQ(failed.error->response()->statusCode, 500);
    document = failed.resultAs<xml::Document>();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->rootElement().child("userMessage").stringValue(), "Down");
    // One request means that the client reported the 500 straight away and did not retry.
    EXPECT_EQ(canned.requestCount(), 1);
}

TEST_F(ClientEndToEndTest, AnHTMLReplyGivesTheContentTypeErrorAndNoReplyObject) {
    auto client = signedInClient();
    server_->setFaultMode(FaultMode::HtmlContentType);
    // Successes are counted apart from the Outcome, so only the failure path can end the wait.
    int successes = 0;
    Outcome outcome;
    client->getPath(
        "browse", std::nullopt, false, [&](const auto&, const fnd::Value&) { ++successes; },
        client->onFailure(outcome.completion()));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(successes, 0);
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(fnd::kURLErrorDomain, fnd::URLError::CannotDecodeContentData))
        << outcome.error->description();
    // Unlike the XML error replies, a body of the wrong content type yields no document beside the
    // error.
    EXPECT_FALSE(outcome.result);
}

TEST_F(ClientEndToEndTest, AMalformedXMLReplyReachesTheSuccessBlockWithNothing) {
    auto client = signedInClient();
    server_->setFaultMode(FaultMode::MalformedXml);
    int successes = 0;
    // Starts as 1 so that an absent value at the end can only have come from the success block.
    // Code that uses such a block must therefore cope with an absent object, since unreadable XML
    // is not reported as an error.
    fnd::Value object = fnd::Value(1);
    Outcome failure;
    client->getPath(
        "browse", std::nullopt, false,
        [&](const auto&, const fnd::Value& o) {
            ++successes;
            object = o;
        },
        client->onFailure(failure.completion()));
    // Watches both paths, so a call to the wrong block fails the test at once and doesn't use up
    // the time limit.
    ASSERT_TRUE(loop().runUntil([&] { return successes > 0 || failure.calls > 0; }, 10));
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(object.isAbsent());
}

TEST_F(ClientEndToEndTest, TLSVerificationStaysOnWithTheAuthenticationHookInstalled) {
    auto client = signedInClient();
    ::unsetenv("VANTOR_CA_FILE");  // the test CA is no longer trusted
    Outcome outcome;
    client->getPath("browse", std::nullopt, false, client->onSuccess(outcome.completion()),
                    client->onFailure(outcome.completion()));
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), fnd::kURLErrorDomain);
    // Either code shows that the secure connection was refused, so the test accepts both.
    EXPECT_TRUE(outcome.error->code() == fnd::URLError::ServerCertificateUntrusted ||
                outcome.error->code() == fnd::URLError::SecureConnectionFailed)
        << outcome.error->description();
    // The handshake fails before the HTTP request is sent, so the device headers don't leave the
    // client either.
    EXPECT_EQ(server_->requests().size(), 0u) << "nothing reached the server";
    EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount));
}

TEST_F(ClientEndToEndTest, CancellingTasksCancelsEveryRunningRequestAndCompletesOnce) {
    auto client = signedInClient();
    std::atomic<int> completions{0};
    // With nothing to cancel the completion must still come, or a caller waiting for it would
    // hang.
    client->cancelTasksWithCompletion([&] { ++completions; });
    ASSERT_TRUE(loop().runUntil([&] { return completions.load() == 1; }, 5)) << "no tasks: at once";

    // Holds both replies back for three seconds, so the requests are still running when the cancel
    // arrives. Without the delay they could finish first and report success.
    server_->setReplyDelay(std::chrono::milliseconds(3000));
    Outcome first, second;
    client->getPath("browse", std::nullopt, false, client->onSuccess(first.completion()),
                    client->onFailure(first.completion()));
    client->getPath("browse/movies-new", std::nullopt, false, client->onSuccess(second.completion()),
                    client->onFailure(second.completion()));
    client->cancelTasksWithCompletion([&] { ++completions; });
    // Waits for three separate events without fixing their order: both request blocks and the
    // second cancel completion, which takes the count from 1 to 2.
    ASSERT_TRUE(loop().runUntil([&] { return first.calls && second.calls && completions.load() == 2; }, 10));
    // Nothing left running or queued: a second completion could no longer come.
    ASSERT_TRUE(loop().runUntil([&] { return client->runningTasks().empty(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(completions.load(), 2);
    for (const Outcome* outcome : {&first, &second}) {
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code(), fnd::URLError::Cancelled);
        EXPECT_EQ(outcome->calls, 1);
    }
    // A cancelled request is no 401, so the device stays signed in.
    EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount));
}

TEST_F(ClientEndToEndTest, ReplacingTheSharedClientCancelsItsRunningRequests) {
    auto client = signedInClient();
    server_->setReplyDelay(std::chrono::milliseconds(3000));
    Outcome outcome;
    client->getPath("browse", std::nullopt, false, client->onSuccess(outcome.completion()),
                    client->onFailure(outcome.completion()));
    // The new client has the same host, and the local pointer still holds the old one. The
    // cancellation therefore comes from the replacement itself, not from a changed address or from
    // the old client being destroyed.
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), fnd::URLError::Cancelled);
}

TEST_F(ClientEndToEndTest, ImageDownloadSendsItsOwnQueryAndNoDeviceHeaders) {
    auto client = signedInClient();
    // Differs from the "sv" seen in the browse request, so the query check below shows that the
    // provider's value is used.
    client->setLanguageProvider([] { return std::optional<std::string>("sv_vtlm"); });
    // The size parameter is there to be dropped: the client builds its own query and keeps only
    // the path.
    auto url = fnd::URL::parse(server_->baseURL() + "/images/movie-x/LUMENO-THUMB.jpg?size=big");
    ASSERT_TRUE(url);
    std::atomic<int> calls{0};
    fnd::ErrorPtr error;
    std::shared_ptr<fnd::Object> image;
    client->downloadImageWithURL(*url, [&](fnd::ErrorPtr e, std::shared_ptr<fnd::Object> i) {
        error = e;
        image = i;
        // Counted last, because the loop stops on this count and the error and image must be in
        // place by then.
        ++calls;
    });
    ASSERT_TRUE(loop().runUntil([&] { return calls.load() > 0; }, 10));
    EXPECT_FALSE(image);
    ASSERT_TRUE(error) << "the sample back end serves no images yet";

    auto seen = server_->lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->path, "/images/movie-x/LUMENO-THUMB.jpg");
    // Language, type and deviceId account for all three parameters, so neither the old size nor a
    // device token can be hiding in the query.
    EXPECT_EQ(seen->params.size(), 3u);
    EXPECT_EQ(seen->param("language"), "sv_vtlm");
    EXPECT_EQ(seen->param("type"), "ios");
    EXPECT_EQ(seen->param("deviceId"), kDeviceId);
    EXPECT_FALSE(seen->param("size"));
    EXPECT_EQ(seen->header("Accept"), "image/*");
    EXPECT_FALSE(seen->header("X-Tessaro-DeviceId"));
    EXPECT_FALSE(seen->header("X-Tessaro-DeviceToken"));
}

}  // namespace
