// The request builder, the base URL of a host and the URL utilities, without the network: the client's
// session is invalidated first, so every task completes with the cancelled error and nothing is sent,
// while the task still holds the request exactly as it was built.
#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "foundation/Bundle.h"
#include "foundation/URL.h"

namespace {

using apitest::ClientFixture;
using apitest::Outcome;

// Exercises how a method, a path, parameters and client state become a request, then how a host
// becomes a base URL and how URLs are taken apart. The builder tests share a fixture whose client
// is already invalidated; they read the finished request back from the task and compare its URL
// and headers with literal text. Tests on the plain client fixture cover the static URL helpers,
// the shared client and the authentication hook. Blocks run while the loop is drained, so tests
// that count calls do so after runUntilIdle.
constexpr const char* kBase = "https://api.example.test/tsoffice/client/ios";

// Gives each test a fresh client on kBase whose language is fixed to "sv_vtlm", so expected URLs
// contain that parameter unless a test installs another provider.
class RequestBuilderTest : public ClientFixture {
  protected:
    void SetUp() override {
        ClientFixture::SetUp();
        client_ = VLHTTPClient::create(std::string(kBase));
        client_->invalidateSessionCancelingTasks(false);
        client_->setLanguageProvider([] { return std::optional<std::string>("sv_vtlm"); });
    }
    // Drains the loop while the client still exists: build leaves cancelled tasks behind, and
    // their completions should not run into the teardown of the base fixture or into the next
    // test.
    void TearDown() override {
        runUntilIdle();
        client_.reset();
        ClientFixture::TearDown();
    }

    // Returns the request as the task holds it, without waiting for the task to complete. Both
    // blocks are null, so the cancelled error goes unnoticed here.
    net::Request build(const std::string& method, const std::string& path,
                       const std::optional<fnd::Dictionary>& parameters = std::nullopt) {
        auto task = client_->commonRequestWithMethod(method, path, parameters, false, nullptr, nullptr);
        return task->originalRequest();
    }

    std::shared_ptr<VLHTTPClient> client_;
};

// The provider's language wins over one in the caller's parameters, and the key appears once:
// {offset: 0, language: "en"} with "sv_vtlm" gives "language=sv_vtlm&offset=0". Without a provider
// language the caller's "en" stays.
TEST_F(RequestBuilderTest, LanguageParameterIsAddedAndReplacesTheCallers) {
    struct Case {
        std::optional<std::string> language;
        std::optional<fnd::Dictionary> parameters;
        std::string query;
    } cases[] = {
        {std::nullopt, fnd::Dictionary{{"offset", 0}}, "offset=0"},
        {"sv_vtlm", fnd::Dictionary{{"offset", 0}}, "language=sv_vtlm&offset=0"},
        {"sv_vtlm", fnd::Dictionary{{"offset", 0}, {"language", "en"}}, "language=sv_vtlm&offset=0"},
        {std::nullopt, fnd::Dictionary{{"language", "en"}}, "language=en"},
        {"sv_vtlm", std::nullopt, "language=sv_vtlm"},
    };
    for (const auto& c : cases) {
        // The language is captured by value because the client keeps the provider beyond this
        // loop, while c does not live that long.
        client_->setLanguageProvider([language = c.language] { return language; });
        EXPECT_EQ(build("GET", "browse", c.parameters).url, std::string(kBase) + "/browse?" + c.query)
            << c.language.value_or("(no language)");
    }
    // With neither a language nor parameters the URL ends at the path, without a bare "?".
    client_->setLanguageProvider([] { return std::optional<std::string>(); });
    EXPECT_EQ(build("GET", "browse").url, std::string(kBase) + "/browse");
}

TEST_F(RequestBuilderTest, EveryMethodCarriesItsParametersInTheQueryAndNoBody) {
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
        // The guid contains the query's own separators, so it must be escaped: left as it is, "a
        // b&c=d" would read as a guid of "a b" and a second parameter c. The expected query has
        // its keys in alphabetical order, with language between guid and max.
        net::Request request =
            build(method, "addSavedAsset", fnd::Dictionary{{"guid", "a b&c=d"}, {"max", 30}});
        EXPECT_EQ(request.method, method);
        EXPECT_EQ(request.url,
                  std::string(kBase) + "/addSavedAsset?guid=a%20b%26c%3Dd&language=sv_vtlm&max=30")
            << method;
        EXPECT_EQ(request.body, "") << method;
        // No body means no content type, for POST and PUT as well.
        EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Type")) << method;
    }
}

TEST_F(RequestBuilderTest, HeaderSetWithAndWithoutAToken) {
    struct Case {
        std::optional<std::string> token;
        std::optional<std::string> header;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(), std::nullopt},
        {"token-123", "token-123"},
    };
    // An empty token counts as no token and leaves the header out instead of sending it empty. The
    // last row sets "token-123", and the order check after the loop relies on that: without a
    // token, index 1 would not be the token header.
    for (const auto& c : cases) {
        client_->setDeviceToken(c.token);
        net::Request request = build("GET", "browse");
        EXPECT_EQ(request.valueForHTTPHeaderField("X-Tessaro-DeviceToken"), c.header);
        EXPECT_EQ(request.valueForHTTPHeaderField("X-Tessaro-DeviceId"), client_->deviceId());
        EXPECT_EQ(request.valueForHTTPHeaderField("X-Client-Name"), "iOS");
        EXPECT_TRUE(request.valueForHTTPHeaderField("X-Client-Version"));
    }
    // The order of the device headers.
    net::Request request = build("GET", "browse");
    // Stops the test before the indexed reads below if headers are missing.
    ASSERT_GE(request.headers.size(), 4u);
    EXPECT_EQ(request.headers[0].first, "X-Tessaro-DeviceId");
    EXPECT_EQ(request.headers[1].first, "X-Tessaro-DeviceToken");
    EXPECT_EQ(request.headers[2].first, "X-Client-Version");
    EXPECT_EQ(request.headers[3].first, "X-Client-Name");
}

TEST_F(RequestBuilderTest, ClientVersionIsTheShortVersionAndTheBuildJoinedByADot) {
    const auto& bundle = fnd::Bundle::main();
    const std::string shortVersion =
        bundle.objectForInfoDictionaryKey(fnd::kBundleShortVersionKey).stringValue();
    // This local hides the fixture's build method, so the call further down has to be written
    // this->build.
    const std::string build = bundle.objectForInfoDictionaryKey(fnd::kBundleVersionKey).stringValue();
    // Both parts must be present, or the comparison would accept a version such as "." made of two
    // empty strings.
    ASSERT_FALSE(shortVersion.empty());
    ASSERT_FALSE(build.empty());
    EXPECT_EQ(this->build("GET", "browse").valueForHTTPHeaderField("X-Client-Version"),
              shortVersion + "." + build);
    EXPECT_EQ(VLHTTPClient::clientVersionString(), shortVersion + "." + build);
}

// Three forms of path resolve differently. A relative one lands under the base path, one with a
// leading "/" replaces the whole base path but keeps the host, and a full URL keeps its own host
// and query. In the last case the language is joined with "&", since the query "assetId=A1" is
// already there.
TEST_F(RequestBuilderTest, RelativeAbsoluteAndFullPaths) {
    struct Case {
        std::string path;
        std::string url;
    } cases[] = {
        {"browse", std::string(kBase) + "/browse?language=sv_vtlm"},
        {"browse/movies-new", std::string(kBase) + "/browse/movies-new?language=sv_vtlm"},
        {"/tsoffice/client/settings", "https://api.example.test/tsoffice/client/settings?language=sv_vtlm"},
        {"/tsoffice/client/account", "https://api.example.test/tsoffice/client/account?language=sv_vtlm"},
        {"https://cdn.example.test/session/g1?assetId=A1",
         "https://cdn.example.test/session/g1?assetId=A1&language=sv_vtlm"},
    };
    for (const auto& c : cases) EXPECT_EQ(build("GET", c.path).url, c.url) << c.path;

    // A base URL with a port keeps it for paths beginning with "/".
    auto withPort = VLHTTPClient::create(std::string("https://127.0.0.1:8443/tsoffice/client/ios"));
    withPort->invalidateSessionCancelingTasks(false);
    withPort->setLanguageProvider([] { return std::optional<std::string>(); });
    auto task = withPort->getPath("/tsoffice/client/account", std::nullopt, false, nullptr, nullptr);
    EXPECT_EQ(task->originalRequest().url, "https://127.0.0.1:8443/tsoffice/client/account");
}

TEST_F(RequestBuilderTest, SuccessAndFailureBlocksAreCalledOnceWithTheTask) {
    int successes = 0, failures = 0;
    std::shared_ptr<net::DataTask> seen;
    fnd::ErrorPtr error;
    // The blocks capture locals by reference, so the loop has to be drained inside this test:
    // waiting for TearDown would run them after the locals are gone.
    auto task = client_->getPath(
        "browse", std::nullopt, false, [&](const auto&, const fnd::Value&) { ++successes; },
        [&](const std::shared_ptr<net::DataTask>& t, const fnd::Value&, fnd::ErrorPtr e) {
            ++failures;
            seen = t;
            error = e;
        });
    runUntilIdle();
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(failures, 1);
    // The failure block gets the very task that getPath returned, so callers can tell requests
    // apart by identity.
    EXPECT_EQ(seen, task);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), fnd::URLError::Cancelled);
}

// MARK: Hosts

TEST_F(ClientFixture, BaseURLOfAHost) {
    struct Case {
        std::optional<std::string> host;
        std::optional<std::string> base;
    } cases[] = {
        {"api.example.test", "https://api.example.test/tsoffice/client/ios"},
        {"127.0.0.1:8443", "https://127.0.0.1:8443/tsoffice/client/ios"},
        {"https://api.example.test:8443", "https://api.example.test:8443/tsoffice/client/ios"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/tsoffice/client/ios"},
        {"http://localhost:8080", "http://localhost:8080/tsoffice/client/ios"},
        {"http://[::1]:8080", "http://[::1]:8080/tsoffice/client/ios"},
        // Plain http elsewhere would send tokens and passwords in clear.
        {"http://api.example.test", std::nullopt},
        {"HTTP://api.example.test:80", std::nullopt},
        {"http://10.0.0.1", std::nullopt},
        {"http://127.0.0.256:8080", std::nullopt},
        {"http://127.0.0.08", std::nullopt},
        {std::nullopt, std::nullopt},
        {std::string(), std::nullopt},
        {"bad host name", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLHTTPClient::baseURLForHost(c.host), c.base) << c.host.value_or("(none)");

    // The session appends the "/" under which relative paths land.
    auto client = VLHTTPClient::create(VLHTTPClient::baseURLForHost("https://api.example.test:8443"));
    EXPECT_EQ(client->baseURL(), "https://api.example.test:8443/tsoffice/client/ios/");
}

TEST_F(ClientFixture, AClientWithoutAUsableHostFailsEachRequestAtOnceAndSendsNothing) {
    // A missing host and a refused one must act alike: the client is still created, and each
    // request fails through the usual failure path, so callers need no separate check.
    for (std::optional<std::string> host :
         {std::optional<std::string>(), std::optional<std::string>("http://api.example.test")}) {
        auto client = VLHTTPClient::initSharedClientWithHost(host);
        EXPECT_FALSE(client->hasUsableHost());
        int successes = 0;
        Outcome outcome;
        auto task = client->getPath(
            "browse", fnd::Dictionary{{"offset", 0}}, false,
            [&](const auto&, const fnd::Value&) { ++successes; }, client->onFailure(outcome.completion()));
        runUntilIdle();
        EXPECT_EQ(successes, 0);
        // Exactly one call matters, because the completion reaches the caller through onFailure
        // and a second one would report the same request twice.
        ASSERT_EQ(outcome.calls, 1);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->is(fnd::kURLErrorDomain, fnd::URLError::NotConnectedToInternet))
            << outcome.error->description();
        EXPECT_EQ(task->state(), net::DataTask::State::Completed);
        // A completed task without a response shows that the error was made locally and not by a
        // server.
        EXPECT_FALSE(task->response());
    }
}

// The same host still gives a new client, not the existing one. The local pointer keeps the first
// client alive after it is replaced, so its invalidated state can be read.
TEST_F(ClientFixture, ReplacingTheSharedClientInvalidatesThePreviousOne) {
    auto first = VLHTTPClient::initSharedClientWithHost("api.example.test");
    EXPECT_EQ(VLHTTPClient::sharedClient(), first);
    auto second = VLHTTPClient::initSharedClientWithHost("api.example.test");
    EXPECT_EQ(VLHTTPClient::sharedClient(), second);
    EXPECT_TRUE(first->isInvalidated());
    EXPECT_FALSE(second->isInvalidated());
    // Leaves a shared client without a usable host, so the one for api.example.test is not carried
    // beyond this test.
    VLHTTPClient::initSharedClientWithHost(std::nullopt);
}

// MARK: URL utilities

TEST_F(ClientFixture, AbsolutePathWithoutQuery) {
    struct Case {
        std::string url;
        std::string expected;
    } cases[] = {
        {"https://h.example/a/session/g?a=1&b=2", "https://h.example/a/session/g"},
        {"https://h.example/a/session/g", "https://h.example/a/session/g"},
        {"https://h.example:8443/p?x", "https://h.example:8443/p"},
        {"https://h.example/p?", "https://h.example/p?"},
    };
    for (const auto& c : cases) {
        auto url = fnd::URL::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(VLHTTPClient::absolutePathWithoutQuery(*url), c.expected) << c.url;
    }
}

TEST_F(ClientFixture, ParametersFromAURL) {
    struct Case {
        std::string url;
        fnd::Dictionary expected;
    } cases[] = {
        // Split at the first "=" and percent-decoded, so the request builder does not encode twice.
        {"https://h.example/p?a=1&b&c=2=3&a=4", fnd::Dictionary{{"a", "4"}, {"c", "2=3"}}},
        {"https://h.example/p?assetId=VA%201&x=y", fnd::Dictionary{{"assetId", "VA 1"}, {"x", "y"}}},
        {"https://h.example/p?empty=", fnd::Dictionary{{"empty", ""}}},
        {"https://h.example/p", fnd::Dictionary{}},
    };
    for (const auto& c : cases) {
        auto url = fnd::URL::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        // A URL without a query gives an empty dictionary, while "empty=" gives a key with an
        // empty value, so the two cases stay distinct.
        EXPECT_EQ(VLHTTPClient::getParametersFromURL(*url), c.expected) << c.url;
    }
}

// MARK: Authentication hook

TEST_F(ClientFixture, TheAuthenticationHookNeverAnswersWithACredential) {
    // Server trust, password methods and an empty method name get the same answer: the challenge
    // is left to the platform's default handling, and the hook supplies no credential of its own.
    for (const char* method : {"NSURLAuthenticationMethodServerTrust", "NSURLAuthenticationMethodDefault",
                               "NSURLAuthenticationMethodHTTPBasic", ""}) {
        net::AuthenticationChallenge challenge{"api.example.test", 443, method};
        EXPECT_EQ(VLHTTPClient::authenticationChallengeDisposition(challenge),
                  net::ChallengeDisposition::PerformDefaultHandling)
            << method;
    }
}

}  // namespace
