#pragma once
// Fixtures of the back-end client tests: the local back end over TLS, a canned plain-http responder on
// loopback (for replies the back end never gives), the catalogue store in the test's home, and small
// helpers to record completions and read the password store.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "API/VLDiscriminator.h"
#include "API/VLDiscriminatorClient.h"
#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "Model/VLAppNotifications.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "TestSupport.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Locale.h"
#include "foundation/UserDefaults.h"
#include "platform/net/LoopbackListener.h"
#include "security/PasswordStore.h"
#include "xml/Document.h"

namespace apitest {

// One completion's arguments, and how often it ran. The completion writes into a record held by
// shared_ptr, never into this (possibly stack) object, so a completion that comes after the test has
// moved on writes into memory that is still alive. The fields are views of the record.
struct Outcome {
    struct Record {
        int calls = 0;
        fnd::ErrorPtr error;
        std::shared_ptr<fnd::Object> result;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    int& calls = record->calls;
    fnd::ErrorPtr& error = record->error;
    std::shared_ptr<fnd::Object>& result = record->result;

    VLHTTPClient::Completion completion() {
        return [record = record](fnd::ErrorPtr e, std::shared_ptr<fnd::Object> r) {
            ++record->calls;
            record->error = std::move(e);
            record->result = std::move(r);
        };
    }
    template <class T>
    std::shared_ptr<T> resultAs() const {
        return std::dynamic_pointer_cast<T>(result);
    }
};

inline std::optional<std::string> keychainItem(const char* account) {
    return sec::PasswordStore::shared().read(kVLKeychainService, account);
}

inline void storeSignIn(const std::string& token) {
    auto& keychain = sec::PasswordStore::shared();
    EXPECT_TRUE(keychain.write(kVLKeychainService, kVLKeychainDeviceTokenAccount, token));
    EXPECT_TRUE(keychain.write(kVLKeychainService, kVLKeychainIdentityGuidAccount, "identity-1"));
    EXPECT_TRUE(keychain.write(kVLKeychainService, kVLKeychainAccountGuidAccount, "account-1"));
    EXPECT_TRUE(keychain.write(kVLKeychainService, kVLKeychainUserNameAccount, "demo@example.com"));
}

// A title of the back end's sample catalogue as the client stores it: its folder browsed as a page is,
// then the title read from the store.
inline std::shared_ptr<VLItem> browsedTitle(VLCoreDataService& service, const std::string& folder,
                                            const std::string& guid) {
    Outcome outcome;
    VLHTTPClient::sharedClient()->browseToPath("browse/" + folder, true, false, outcome.completion());
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, 10 * vtest::kRealTimeScale));
    EXPECT_FALSE(outcome.error);
    fnd::RunLoop::main().runUntilIdle();
    return fnd::valueOrLogged(
        VLItem::fetchFirstByAttribute(*service.mainContext(), VLItemAttributes::guid, guid), "a title");
}

// The tenant as the back end at `hostAndPort` names it, made the shared discriminator; null when the
// back end did not answer within 10 s.
inline std::shared_ptr<VLDiscriminator> discoveredTenant(const std::string& hostAndPort) {
    auto reply = std::make_shared<std::optional<fnd::Value>>();
    auto discovery = VLDiscriminatorClient::create(hostAndPort);
    discovery->getTenantDiscriminatorWithCompletion(
        [reply](fnd::ErrorPtr error, fnd::Value value) { *reply = error ? fnd::Value() : std::move(value); });
    if (!fnd::RunLoop::main().runUntil([&] { return reply->has_value(); }, 10 * vtest::kRealTimeScale))
        return nullptr;
    return VLDiscriminator::initSharedDiscriminatorWithJSON(**reply);
}

inline std::shared_ptr<xml::Document> parseXML(std::string_view text) {
    auto parsed = xml::Document::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.valueOr(nullptr);
}

// Answers every connection on a loopback port with the same reply (plain http, "Connection: close").
class CannedHTTPServer {
  public:
    explicit CannedHTTPServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = nettest::listenOnLoopback(8, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~CannedHTTPServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string hostURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requestCount() const { return requests_.load(); }

  private:
    void serve() {
        // Bounded: stops with the test, and never waits on a client for more than a few seconds.
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
                   std::chrono::steady_clock::now() < deadline) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 50) <= 0) continue;
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            ++requests_;
            ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// Drops the registered store service (and its files' handles) between tests.
inline void dropRegisteredStore() {
    auto injector = JInjector::defaultInjector();
    if (injector->hasObjectForClass<VLCoreDataService>())
        injector->objectForClass<VLCoreDataService>()->invalidate();
    injector->removeAllObjectsForTesting();
}

// Client tests without the network: deterministic queues, a fixed language and no tenant. The
// application's launch asks the discriminator: it is a loopback port that refuses, never a name
// looked up outside (a test that needs the back end's discriminator sets its own).
class ClientFixture : public vtest::AppFixture {
  protected:
    using vtest::AppFixture::AppFixture;

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_DISCRIMINATOR_HOST", discriminator_.hostAndPort().c_str(), 1);
        fnd::UserDefaults::standard().reloadFromDisk();  // this test's home
        fnd::Locale::setPreferredLanguagesForTesting({"sv-SE"});
        VLAppEnvironment::current().setDiscriminator(nullptr);
        JInjector::defaultInjector()->removeAllObjectsForTesting();
    }
    void TearDown() override {
        dropRegisteredStore();
        VLAppEnvironment::current().forgetAppDelegates();
        VLAppEnvironment::current().setDiscriminator(nullptr);
        fnd::Locale::setPreferredLanguagesForTesting({});
        AppFixture::TearDown();
        ::unsetenv("VANTOR_DISCRIMINATOR_HOST");
    }

  private:
    vtest::RefusingPort discriminator_;
};

// End-to-end tests: the local back end over TLS on loopback, trusted through VANTOR_CA_FILE.
class BackendFixture : public ClientFixture {
  protected:
    BackendFixture() : ClientFixture(vtest::Queues::Threaded) {}

    static void SetUpTestSuite() { server_ = vtest::startBackend("api", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        ClientFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        server_->setFaultMode(vantor::backend::FaultMode::None);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        server_->clearRequests();
    }
    void TearDown() override {
        // Cancelled transfers report before the next test starts.
        if (auto client = VLHTTPClient::sharedClient()) {
            client->invalidateSessionCancelingTasks(true);
            EXPECT_TRUE(waitForNetwork([client] { return client->runningTasks().empty(); }));
        }
        VLHTTPClient::releaseSharedClient();
        ::unsetenv("VANTOR_CA_FILE");
        ClientFixture::TearDown();
    }

    // A signed-in device: the keychain holds a device id, a token issued to it and the sign-in items.
    std::shared_ptr<VLHTTPClient> signedInClient() {
        EXPECT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        storeSignIn(server_->signInDevice("demo@example.com", kDeviceId));
        return VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    }

    bool wait(const Outcome& outcome, double seconds = 10) {
        return waitForNetwork([&] { return outcome.calls > 0; }, seconds);
    }

    static constexpr const char* kDeviceId = "6F1C2B7E-0D55-4C3A-9A51-2E4C10B7D001";
    static inline vantor::backend::Server* server_ = nullptr;
    static inline std::filesystem::path stateDir_;
};

}  // namespace apitest
