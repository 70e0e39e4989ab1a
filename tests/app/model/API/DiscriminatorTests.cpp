// The tenant discriminator against the local back end over TLS, and what the discriminator derives
// from its reply: the tenant change, the Family-mode question and the home tenant.
#include <gtest/gtest.h>

#include <cstdlib>

#include "API/VLDiscriminator.h"
#include "API/VLDiscriminatorClient.h"
#include "Model/ProfileManager.h"
#include "Model/VLCoreDataService.h"
#include "RequestsTestSupport.h"

namespace {

using namespace requeststest;

// Holds one answer of the discriminator client. The calls are counted so that a test can tell one
// answer from none or from several.
struct Reply {
    int calls = 0;
    fnd::ErrorPtr error;
    fnd::Value object;
};

// Tests choose between two helpers: ask() gives the raw answer, including errors, while discover()
// goes on to turn the JSON into the shared discriminator. Using discover() therefore changes
// global state, and the tenant it stores influences the next discovery.
class DiscriminatorTest : public RequestsFixture {
  protected:
    // The active profile is global, so the Kids profile set by the image test would otherwise
    // carry over into later tests. It is reset before the base fixture takes its own parts down.
    void TearDown() override {
        ProfileManager::setActiveProfile(ProfileType::None);
        RequestsFixture::TearDown();
    }

    // Makes a new client for the local back end and turns the loop until the block has run. If no
    // answer comes in time the expectation fails, and the Reply still has calls at 0 and a null
    // error, so a null error alone doesn't prove success.
    Reply ask() {
        auto client = VLDiscriminatorClient::create(server_->hostAndPort());
        Reply reply;
        client->getTenantDiscriminatorWithCompletion([&](fnd::ErrorPtr error, fnd::Value object) {
            ++reply.calls;
            reply.error = std::move(error);
            reply.object = std::move(object);
        });
        EXPECT_TRUE(loop().runUntil([&] { return reply.calls > 0; }, 10));
        return reply;
    }

    // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    // After a failed request the code therefore goes on with whatever object the Reply holds.
    std::shared_ptr<VLDiscriminator> discover() {
        Reply reply = ask();
        EXPECT_FALSE(reply.error) << description(reply.error);
        return VLDiscriminator::initSharedDiscriminatorWithJSON(reply.object);
    }
};

TEST_F(DiscriminatorTest, TheReplyNamesHostCountryAndTenantAndATenantChangeIsStoredAndDetected) {
    auto first = discover();
    auto seen = server_->lastRequest();
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->path, "/Vantor");
    EXPECT_EQ(seen->header("Cache-Control"), "no-cache");
    EXPECT_EQ(first->url(), server_->hostAndPort());
    EXPECT_EQ(first->countryCode(), "SE");
    EXPECT_EQ(first->currentTenant(), VLRegionTenant::Lumeno);
    EXPECT_TRUE(first->currentTenantChanged()) << "first start";
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLCurrentTenantDefaultsKey), "Vantor Lumeno");
    // The first discovery stored "Vantor Lumeno", so the same reply now matches the stored name
    // and no longer counts as a change.
    EXPECT_FALSE(discover()->currentTenantChanged());

    // Two countries are sent and the first becomes the country code: {"ES", "PT"} gives "ES".
    server_->setTenant("es", {"ES", "PT"});
    auto moved = discover();
    EXPECT_EQ(moved->currentTenant(), VLRegionTenant::Solara);
    EXPECT_EQ(moved->countryCode(), "ES");
    EXPECT_TRUE(moved->currentTenantChanged());
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLCurrentTenantDefaultsKey), "Vantor Solara");
    // Initialising returns the very object it installs as the shared one, not an equal copy.
    EXPECT_EQ(VLDiscriminator::sharedDiscriminator(), moved);

    // An unknown tenant differs from the stored one but is not stored.
    server_->setTenant("vtsl", {"SE"});
    auto unknown = discover();
    EXPECT_EQ(unknown->currentTenant(), VLRegionTenant::Unknown);
    EXPECT_TRUE(unknown->currentTenantChanged());
    // Keeping the last known name means that a passing unknown reply doesn't erase what later
    // discoveries are compared with.
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLCurrentTenantDefaultsKey), "Vantor Solara");
}

TEST_F(DiscriminatorTest, RefusalsAndUnusableRepliesAreErrors) {
    struct Case {
        const char* name;
        FaultMode fault;
        // Without a body the fault mode alone decides the reply; with one, the text is served as
        // the discriminator's JSON.
        std::optional<std::string> body;
        int code;  // 0: no error
    };
    const Case cases[] = {
        {"maintenance", FaultMode::Maintenance, std::nullopt, VLServiceError::Maintenance},
        {"geo-blocked (403)", FaultMode::GeoBlock, std::nullopt, VLServiceError::GeoBlocked},
        {"another code", FaultMode::ServiceError, std::nullopt, VLServiceError::UnexpectedReply},
        {"TS1005 with 200", FaultMode::None, R"({"errorCode": "TS1005"})", VLServiceError::GeoBlocked},
        {"a code that is no text", FaultMode::None, R"({"errorCode": 1009, "url": "h.example"})",
         VLServiceError::UnexpectedReply},
        {"an array", FaultMode::None, R"(["h.example"])", VLServiceError::UnexpectedReply},
        {"no url", FaultMode::None, R"({"cc": ["SE"], "name": "VTLM"})", VLServiceError::UnexpectedReply},
        {"a url that is no text", FaultMode::None, R"({"url": 443})", VLServiceError::UnexpectedReply},
        {"a scheme alone", FaultMode::None, R"({"url": "https://"})", VLServiceError::UnexpectedReply},
        {"an empty code and a url", FaultMode::None, R"({"errorCode": "", "url": "h.example"})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written in each round, so a fault or body from the previous row can't
        // decide this one.
        server_->setFaultMode(c.fault);
        server_->setDiscriminatorReply(c.body);
        Reply reply = ask();
        EXPECT_EQ(reply.calls, 1);
        if (c.code == 0) {
            EXPECT_FALSE(reply.error) << description(reply.error);
        } else {
            // ASSERT leaves the whole test, not just this round, so the rows after a missing error
            // are not tried.
            ASSERT_TRUE(reply.error);
            EXPECT_EQ(reply.error->domain(), kVLServiceErrorDomain);
            EXPECT_EQ(reply.error->code(), c.code);
        }
    }
}

TEST_F(DiscriminatorTest, CountryCodesOfTheWrongShapeLeaveTheCountryEmpty) {
    // The shapes are an empty list, plain text, a list with an empty text, a list with a number,
    // and no "cc" at all. None of them makes the reply an error: discover() still succeeds and the
    // url is kept, with its scheme removed in the first case.
    for (const char* body : {R"({"url": "https://h.example", "cc": []})",
                             R"({"url": "h.example", "cc": "SE"})", R"({"url": "h.example", "cc": [""]})",
                             R"({"url": "h.example", "cc": [7]})", R"({"url": "h.example"})"}) {
        SCOPED_TRACE(body);
        server_->setDiscriminatorReply(std::string(body));
        auto discriminator = discover();
        EXPECT_EQ(discriminator->url(), "h.example");
        EXPECT_EQ(discriminator->countryCode(), std::nullopt);
        // These bodies carry no tenant name, which gives Unknown and not an error.
        EXPECT_EQ(discriminator->currentTenant(), VLRegionTenant::Unknown);
    }
}

TEST_F(DiscriminatorTest, TheBuiltInHostGivesWayToTheEnvironment) {
    ::unsetenv("VANTOR_DISCRIMINATOR_HOST");
    EXPECT_EQ(VLDiscriminatorClient::create()->baseURL(),
              std::string("https://") + kVLDiscriminatorBuiltInHost + "/");
    ::setenv("VANTOR_DISCRIMINATOR_HOST", server_->hostAndPort().c_str(), 1);
    // The variable is read when the client is created. It is cleared again before the checks, and
    // the base URL still shows the value it had then.
    auto client = VLDiscriminatorClient::create();
    ::unsetenv("VANTOR_DISCRIMINATOR_HOST");
    EXPECT_EQ(client->baseURL(), server_->baseURL() + "/");
    EXPECT_EQ(client->requestTimeoutInterval(), 60);
}

TEST_F(DiscriminatorTest, FamilyModeIsCachedButNotAfterAFailure) {
    signedInClient();
    auto discriminator = discover();

    // Set only after discover(), so the discovery succeeds and just the question about Family mode
    // fails.
    server_->setFaultMode(FaultMode::GeoBlock);
    int calls = 0;
    // Starts as true so that the false after the failure must have come from the answer.
    bool allowed = true;
    fnd::ErrorPtr error;
    // Hides the fixture's ask() within this test. The count is reset before each question, or the
    // loop would stop at once on the previous answer.
    auto ask = [&] {
        calls = 0;
        discriminator->allowsKidsMode([&](bool a, fnd::ErrorPtr e) {
            ++calls;
            allowed = a;
            error = e;
        });
        EXPECT_TRUE(loop().runUntil([&] { return calls > 0; }, 10));
    };
    ask();
    EXPECT_FALSE(allowed);
    EXPECT_TRUE(error);
    // A failure leaves the cache empty, so the next question goes to the back end again. Caching
    // false here would keep Family mode off after the fault had passed.
    EXPECT_FALSE(discriminator->cachedAllowsKidsMode());

    server_->setFaultMode(FaultMode::None);
    ask();
    EXPECT_TRUE(allowed) << "the root menu has a lockable item";
    EXPECT_FALSE(error);
    EXPECT_EQ(discriminator->cachedAllowsKidsMode(), true);

    // Cached: neither the store nor the back end is asked again.
    EXPECT_TRUE(VLCoreDataService::registeredService()->deleteRootMenuChannel().ok());
    server_->setFaultMode(FaultMode::GeoBlock);
    // Forgets the earlier requests, so an empty list after the question proves that none was sent
    // for it.
    server_->clearRequests();
    ask();
    EXPECT_TRUE(allowed);
    EXPECT_FALSE(error);
    EXPECT_TRUE(server_->requests().empty());

    int both = 0;
    discriminator->allowsProfilesAndKidsMode([&](bool profiles, bool kids, fnd::ErrorPtr e) {
        ++both;
        EXPECT_TRUE(profiles);
        EXPECT_TRUE(kids);
        EXPECT_FALSE(e);
    });
    // The loop isn't run in between, so with a cached answer the block must have been called
    // before allowsProfilesAndKidsMode returned.
    EXPECT_EQ(both, 1);
    EXPECT_EQ(discriminator->cachedAllowsProfiles(), true);
}

TEST_F(DiscriminatorTest, BothQuestionsAreAnsweredOnceWhenTheSharedDiscriminatorIsReplacedMeanwhile) {
    signedInClient();
    // Uses ask() and not discover() because the same JSON is needed twice, for the first
    // discriminator and for its replacement.
    Reply reply = ask();
    ASSERT_FALSE(reply.error) << description(reply.error);
    auto discriminator = VLDiscriminator::initSharedDiscriminatorWithJSON(reply.object);
    int answers = 0;
    bool profiles = false, kids = false;
    fnd::ErrorPtr error;
    discriminator->allowsProfilesAndKidsMode([&](bool p, bool k, fnd::ErrorPtr e) {
        ++answers;
        profiles = p;
        kids = k;
        error = e;
    });
    // A foreground discovery replaces the shared discriminator while the root menu loads.
    VLDiscriminator::initSharedDiscriminatorWithJSON(reply.object);
    // Drops the test's own reference as well. With the shared one already replaced, the pending
    // question must itself keep alive what it needs to answer.
    discriminator.reset();
    ASSERT_TRUE(loop().runUntil([&] { return answers > 0; }, 10));
    // The wait stops at the first answer; running until idle gives a second one the chance to show
    // up before the count is checked.
    loop().runUntilIdle();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(error) << description(error);
    EXPECT_TRUE(profiles) << "the root menu has a lockable item";
    EXPECT_EQ(kids, profiles);
}

TEST_F(DiscriminatorTest, TheHomeTenantComesFromTheAccount) {
    struct Case {
        const char* user;
        VLRegionTenant home;
        const char* site;
    };
    for (const Case& c : {Case{"demo@example.com", VLRegionTenant::Lumeno, kVLLumenoTenantUserURL},
                          Case{"solara@example.com", VLRegionTenant::Solara, kVLSolaraTenantUserURL}}) {
        SCOPED_TRACE(c.user);
        // Signs in by hand, once for each user. The device id and token are stored before the
        // shared client is created, so it starts with this round's login in place.
        EXPECT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceTokenAccount,
                                                       server_->signInDevice(c.user, kDeviceId)));
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        auto discriminator = discover();
        bool done = false;
        // The failure block records a test failure but leaves done false, so a failed request also
        // ends in the timeout below.
        discriminator->setupHomeTenantWithSuccess([&] { done = true; },
                                                  [&](fnd::ErrorPtr) { ADD_FAILURE(); });
        ASSERT_TRUE(loop().runUntil([&] { return done; }, 10));
        EXPECT_EQ(discriminator->homeTenant(), c.home);
        // This is a static call without a discriminator of its own, so it reflects the home tenant
        // just set on the shared one.
        EXPECT_EQ(VLDiscriminator::tenantUserURL(), c.site);
    }

    // A new discriminator starts without a home tenant, so the Solara of the last round doesn't
    // carry over and the failure leaves it Unknown.
    auto discriminator = discover();
    server_->setFaultMode(FaultMode::GeoBlock);
    fnd::ErrorPtr failure;
    bool failed = false;
    // The success block may be null when the request fails; only the failure block is called here.
    discriminator->setupHomeTenantWithSuccess(nullptr, [&](fnd::ErrorPtr e) {
        failed = true;
        failure = e;
    });
    ASSERT_TRUE(loop().runUntil([&] { return failed; }, 10));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), VLServiceError::GeoBlocked);
    EXPECT_EQ(discriminator->homeTenant(), VLRegionTenant::Unknown);
}

TEST_F(DiscriminatorTest, ImagesByTenantIdiomAndProfile) {
    // Before a discovery there is no tenant to name: the logo falls back to the plain one for the
    // device idiom, and the navigation bar has no image.
    EXPECT_EQ(VLDiscriminator::logoImageNameForCurrentTenant(), "logo_geo_iphone");
    EXPECT_EQ(VLDiscriminator::navbarImageNameForCurrentTenant(), std::nullopt);
    discover();  // the northern tenant
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    EXPECT_EQ(VLDiscriminator::logoImageNameForCurrentTenant(), "logo_geo_ipad_lumeno");
    EXPECT_EQ(VLDiscriminator::navbarImageNameForCurrentTenant(), "logo_nav_lumeno");
    ProfileManager::setActiveProfile(ProfileType::Kids);
    // The Kids profile takes precedence over the tenant: the same Lumeno discovery now gives the
    // family image.
    EXPECT_EQ(VLDiscriminator::navbarImageNameForCurrentTenant(), "logo_nav_family");
}

// The reply's "url" becomes the host of an https base URL: only a host and port may pass, so that no
// spelling can make the back-end client speak plain http or aim at a name posing as an address.
TEST(DiscriminatorHost, OnlyAHostAndPortAfterOneSchemePass) {
    struct Case {
        // A std::string and not a C string, because one row holds a zero byte. Built without an
        // explicit length it would end at that byte and become the valid "h.example".
        std::string url;
        std::optional<std::string> host;
    } cases[] = {
        {"h.example", "h.example"},
        {"https://h.example", "h.example"},
        {"http://h.example:8443", "h.example:8443"},
        {"HTTPS://api-1.h.example", "api-1.h.example"},
        {"127.0.0.1:8443", "127.0.0.1:8443"},
        {"https://[::1]:443", "[::1]:443"},
        {"localhost:65535", "localhost:65535"},
        // The regression: a nested scheme survived the one-pass removal.
        {"hthttp://tp://127.0.0.256:8080", std::nullopt},
        {"http://http://h.example", std::nullopt},
        {"https://http://h.example", std::nullopt},
        {"ftp://h.example", std::nullopt},
        {"127.0.0.256", std::nullopt},
        {"127.1.2.99999:80", std::nullopt},
        {"127.0.0.08", std::nullopt},
        {"h.example/path", std::nullopt},
        {"h.example?q=1", std::nullopt},
        {"user@h.example", std::nullopt},
        {"h.example:", std::nullopt},
        {"h.example:0", std::nullopt},
        {"h.example:65536", std::nullopt},
        {"h.example:080", std::nullopt},
        {"h.example:80:81", std::nullopt},
        {"h..example", std::nullopt},
        {"-h.example", std::nullopt},
        {"h.example.", std::nullopt},
        {"h example", std::nullopt},
        {"[::1", std::nullopt},
        {"[nope]:80", std::nullopt},
        {"[::1]x", std::nullopt},
        {std::string("h.example\0.evil", 16), std::nullopt},
        {"", std::nullopt},
        {"https://", std::nullopt},
    };
    // The check is a static function of the JSON alone, so it needs neither fixture nor server.
    // EXPECT lets the remaining rows run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(VLDiscriminator::hostFromJSON(fnd::Dictionary{{"url", c.url}}), c.host) << c.url;
}

}  // namespace
