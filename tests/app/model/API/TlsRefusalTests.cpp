// What the client refuses on the way to the back end: a certificate for another host, an expired one,
// one not under a trusted CA, and a redirect to plain http. Nothing reaches a server that is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "RequestsTestSupport.h"
#include "net/Transport.h"

namespace {

using namespace requeststest;
using vantor::backend::ServedCertificate;

class TlsRefusalTest : public RequestsFixture {};

TEST_F(TlsRefusalTest, ACertificateForAnotherHostAnExpiredOneAndAnUntrustedOneAreRefusedBeforeARequest) {
    const struct {
        const char* name;
        ServedCertificate certificate;
    } cases[] = {
        {"wrong host", ServedCertificate::WrongHost},
        {"expired", ServedCertificate::Expired},
        {"self-signed", ServedCertificate::SelfSigned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stateDir = std::filesystem::temp_directory_path() /
                              ("vantor-refused-" + std::to_string(::getpid()) + "-" + c.name);
        vantor::backend::Server refused;
        refused.setServedCertificate(c.certificate);
        std::string error;
        ASSERT_TRUE(refused.start(0, stateDir, vantor::backend::Server::defaultCatalogueDir(), &error))
            << error;
        // Its own test CA is trusted: only the certificate itself is at fault.
        ::setenv("VANTOR_CA_FILE", refused.caFile().c_str(), 1);
        signedOutClient();
        apitest::storeSignIn("a-device-token-that-must-not-travel");
        auto client = VLHTTPClient::initSharedClientWithHost(refused.hostAndPort());

        Outcome outcome;
        ASSERT_TRUE(run(outcome, [&](auto done) { client->getAccountWithCompletion(done); }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), fnd::kURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), fnd::URLError::SecureConnectionFailed) << description(outcome.error);
        EXPECT_TRUE(refused.requests().empty()) << "the server saw a request line";
        client->invalidateSessionCancelingTasks(true);
        refused.stop();
        std::filesystem::remove_all(stateDir);
    }
}

TEST_F(TlsRefusalTest, ARedirectToPlainHTTPIsNotFollowed) {
    auto client = signedInClient();
    apitest::CannedHTTPServer plain(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 9\r\n"
        "Connection: close\r\n\r\n<result/>");
    // Plain http to loopback is allowed for a first request; a redirect never leaves https.
    server_->redirectNextRequestTo(plain.hostURL() + "/tsoffice/client/account");
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) { client->getAccountWithCompletion(done); }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), net::kErrorAppTransportSecurityRequiresSecureConnection)
        << description(outcome.error);
    EXPECT_EQ(plain.requestCount(), 0);
    EXPECT_EQ(server_->requestCount("GET", "/tsoffice/client/account"), 1u);
}

}  // namespace
