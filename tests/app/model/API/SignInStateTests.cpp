// The device identifier and the stored sign-in: created once, reused, replaced when malformed; read at
// creation; removed on "VLNotificationLogOut" with the device identifier kept.
#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "foundation/UUID.h"

namespace {

using apitest::ClientFixture;
using apitest::keychainItem;

// Follows the device identifier and the sign-in between the keychain and the client's memory. Each
// client is made after the keychain has been prepared, and the tests then compare its getters with
// the stored items. The keychain outlives a single client, so making a second one stands for a
// later run of the app.
class SignInStateTest : public ClientFixture {
  protected:
    std::shared_ptr<VLHTTPClient> makeClient() {
        return VLHTTPClient::create(std::string("https://api.example.test/tsoffice/client/ios"));
    }
};

TEST_F(SignInStateTest, DeviceIdentifierIsCreatedOnceAndKept) {
    // The rest of the test needs an empty store: with an identifier already there, nothing would
    // be created.
    EXPECT_FALSE(keychainItem(kVLKeychainDeviceIdAccount));
    auto client = makeClient();
    const std::string first = client->deviceId();
    EXPECT_TRUE(fnd::UUID::parse(first)) << first;
    EXPECT_EQ(first, fnd::uppercase(first));
    EXPECT_EQ(keychainItem(kVLKeychainDeviceIdAccount), first);
    EXPECT_EQ(client->deviceId(), first);
    // A later client (a later run) reuses it.
    EXPECT_EQ(makeClient()->deviceId(), first);
}

TEST_F(SignInStateTest, StoredDeviceIdentifierIsReusedOrReplacedWhenItHasNoDash) {
    struct Case {
        std::string stored;
        bool kept;
    } cases[] = {
        {"ABCDEF-1", true},
        {"legacy-id", true},
        {"ABCDEF0123456789", false},
        {"", false},
    };
    // Only the dash decides, not the full UUID form: "legacy-id" is kept although it is no UUID,
    // while "ABCDEF0123456789" is replaced. Each row overwrites what the row before left stored.
    for (const auto& c : cases) {
        EXPECT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, c.stored));
        const std::string identifier = makeClient()->deviceId();
        if (c.kept) {
            EXPECT_EQ(identifier, c.stored);
        } else {
            EXPECT_NE(identifier, c.stored);
            EXPECT_TRUE(fnd::UUID::parse(identifier)) << identifier;
            EXPECT_EQ(keychainItem(kVLKeychainDeviceIdAccount), identifier) << "the new one is stored";
        }
    }
}

TEST_F(SignInStateTest, AnUnstorableDeviceIdentifierIsLoggedAndStillUsed) {
    fnd::LogCapture log;
    // Writes must fail from before the client exists until its identifier has been read once, so
    // that the attempt to store it falls within this span.
    sec::PasswordStore::shared().setFailWritesForTesting(true);
    auto client = makeClient();
    const std::string identifier = client->deviceId();
    sec::PasswordStore::shared().setFailWritesForTesting(false);
    EXPECT_TRUE(fnd::UUID::parse(identifier));
    // Nothing was stored, so the same value on a second read comes from the client's memory. A new
    // identifier on each read would make one device look like several.
    EXPECT_EQ(client->deviceId(), identifier);
    EXPECT_FALSE(keychainItem(kVLKeychainDeviceIdAccount));
    EXPECT_TRUE(log.contains("Unable to store device identifier."));
}

TEST_F(SignInStateTest, ANewClientReadsTheStoredSignIn) {
    auto signedOut = makeClient();
    EXPECT_FALSE(signedOut->deviceToken());
    EXPECT_FALSE(signedOut->userName());

    // Stored after the first client and before the second, which reads these values when it is
    // created.
    apitest::storeSignIn("token-1");
    auto client = makeClient();
    EXPECT_EQ(client->deviceToken(), "token-1");
    EXPECT_EQ(client->identityGuid(), "identity-1");
    EXPECT_EQ(client->accountGuid(), "account-1");
    EXPECT_EQ(client->userName(), "demo@example.com");
    // Setters store nothing.
    client->setDeviceToken("token-2");
    EXPECT_EQ(keychainItem(kVLKeychainDeviceTokenAccount), "token-1");
}

TEST_F(SignInStateTest, LogOutNotificationRemovesTheSignInButNotTheDeviceIdentifier) {
    apitest::storeSignIn("token-1");
    auto client = makeClient();
    const std::string identifier = client->deviceId();

    // Posted while the client is alive, since the checks below expect both the keychain items and
    // the values it holds in memory to be gone.
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);

    for (const char* account : {kVLKeychainDeviceTokenAccount, kVLKeychainIdentityGuidAccount,
                                kVLKeychainAccountGuidAccount, kVLKeychainUserNameAccount})
        EXPECT_FALSE(keychainItem(account)) << account;
    EXPECT_FALSE(client->deviceToken());
    EXPECT_FALSE(client->identityGuid());
    EXPECT_FALSE(client->accountGuid());
    EXPECT_FALSE(client->userName());
    EXPECT_EQ(keychainItem(kVLKeychainDeviceIdAccount), identifier);
}

}  // namespace
