#pragma once
// Fixtures of the request tests: the local back end over TLS (from the client tests), with the
// reachability monitor and the device facts put back after each test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "API/VLAccount.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "net/Reachability.h"
#include "security/PasswordStore.h"

namespace requeststest {

using apitest::keychainItem;
using apitest::Outcome;
using vantor::backend::FaultMode;

inline const char* const kSignInAccounts[] = {kVLKeychainDeviceTokenAccount, kVLKeychainIdentityGuidAccount,
                                              kVLKeychainAccountGuidAccount, kVLKeychainUserNameAccount};

class RequestsFixture : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
    }
    void TearDown() override {
        sec::PasswordStore::shared().setFailWritesForTesting(false);
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        fnd::Device::current().resetForTesting();
        VLAccount::clearCache();
        server_->setDiscriminatorReply(std::nullopt);
        server_->setTenant("VTLM", {"SE"});
        BackendFixture::TearDown();
    }

    // A signed-out client on the back end, with a known device id.
    std::shared_ptr<VLHTTPClient> signedOutClient() {
        EXPECT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        return VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    }

    // Starts a request with the outcome's completion and waits until it ran.
    template <class Start>
    bool run(Outcome& outcome, Start start) {
        start(outcome.completion());
        return wait(outcome);
    }

    static std::string description(const fnd::ErrorPtr& error) {
        return error ? error->description() : "no error";
    }
};

}  // namespace requeststest
