#pragma once
// What the tests of the playback objects and of the player's controls stand on: the local back end over
// TLS (one per suite), a device signed in to it, the shared client and the store, on the manual clock;
// each test ends once every transfer it started has reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLSharedBookmarkCache.h"
#include "app/model/API/ApiTestSupport.h"
#include "net/Reachability.h"
#include "security/PasswordStore.h"
#include "ui/Application.h"

namespace vtest {

// `Suite` gives the back end's name and the device's identifier as kBackendName and kDevice.
template <class Suite>
class SignedInBackendFixture : public AppFixture {
  protected:
    static constexpr const char* kUser = "demo@example.com";

    SignedInBackendFixture() : AppFixture(Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = startBackend(Suite::kBackendName, stateDir_); }
    static void TearDownTestSuite() { stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        server_->setFaultMode(vantor::backend::FaultMode::None);
        server_->setSessionReply(std::nullopt);
        server_->clearRequests();
        ui::Application::shared().resetForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
        ASSERT_TRUE(service_);
        signIn(kUser);
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    }
    void TearDown() override {
        server_->setSessionReply(std::nullopt);
        waitForNetwork([] { return clientIdle(); });
        EXPECT_TRUE(waitUntilNetworkQuiet(15)) << "a transfer of this test has not reported";
        if (service_) service_->invalidate();
        service_.reset();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        ui::Application::shared().resetForTesting();
        AppFixture::TearDown();
    }

    void signIn(const std::string& user) {
        EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount,
                                                       Suite::kDevice));
        token_ = server_->signInDevice(user, Suite::kDevice);
        apitest::storeSignIn(token_);
        EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainUserNameAccount, user));
    }

    inline static vantor::backend::Server* server_ = nullptr;
    inline static std::filesystem::path stateDir_;
    std::shared_ptr<VLCoreDataService> service_;
    // The device's token of the last sign-in.
    std::string token_;
};

}  // namespace vtest
