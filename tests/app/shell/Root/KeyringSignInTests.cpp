// The stored sign-in on the desktop's keyring (a private gnome-keyring, tests/PrivateKeyring.h) as the
// application lives with it: a keyring that stays locked is said on the screen, the first start's
// install check, and a removal the keyring refuses at log-out.
#include <gtest/gtest.h>

#include <optional>

#include "Model/VLAppNotifications.h"
#include "PrivateKeyring.h"
#include "Root/VLAppDelegate.h"
#include "SignInTestSupport.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "ui/AlertView.h"

namespace {

using namespace shelltest;

constexpr const char* kNotKeptMessage =
    "Your keyring did not save this sign-in. You will need to sign in again next time.";
constexpr const char* kUnreadMessage =
    "Your keyring is locked or unavailable, so your saved sign-in could not be read.";

// The application delegate with its install check in reach.
class InstallCheckingAppDelegate : public VLAppDelegate {
  public:
    static std::shared_ptr<InstallCheckingAppDelegate> make() {
        return std::shared_ptr<InstallCheckingAppDelegate>(new InstallCheckingAppDelegate());
    }
    void runInstallCheck() { checkForCurrentInstall(); }
};

enum class Keyring { Unlocked, LockedAtStart, LockedAfterStart };

const char* toString(Keyring keyring) {
    switch (keyring) {
        case Keyring::Unlocked:
            return "unlocked";
        case Keyring::LockedAtStart:
            return "locked at the start";
        case Keyring::LockedAfterStart:
            return "locked after the start";
    }
    return "?";
}

class KeyringSignInTest : public SignInScreenTest {
  protected:
    void SetUp() override {
        SignInScreenTest::SetUp();
        // The device id the fixture stored in the file store moves into the keyring.
        onKeyring_.emplace();
        if (!onKeyring_->isRunning()) GTEST_SKIP() << onKeyring_->whyNot();
        ASSERT_EQ(store().backend(), sec::PasswordStore::Backend::Keyring);
    }
    void TearDown() override {
        // The store's worker ends before the home goes.
        onKeyring_.reset();
        SignInScreenTest::TearDown();
    }

    static sec::PasswordStore& store() { return sec::PasswordStore::shared(); }

    // Waits until what was written and removed so far is stored (or refused).
    void waitUntilStored() {
        bool done = false;
        store().whenStored([&done](fnd::ErrorPtr) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }, 30 * kRealTimeScale))
            << "the keyring did not answer";
    }

    // Locks the keyring, as the table's case asks: before the store reads it, or after.
    void lock(Keyring keyring) {
        if (keyring == Keyring::Unlocked) return;
        ASSERT_TRUE(onKeyring_->keyring().lock());
        if (keyring == Keyring::LockedAtStart) onKeyring_->reset();
        ASSERT_EQ(store().backend(), sec::PasswordStore::Backend::Keyring);
    }

    // The next start's store, the keyring unlocked at log-in.
    void unlockAndStartAgain() {
        ASSERT_TRUE(onKeyring_->keyring().unlock());
        onKeyring_->reset();
    }

    std::optional<vtest::SharedStoreOnKeyring> onKeyring_;
};

class KeyringSignInScreenTest : public KeyringSignInTest, public ::testing::WithParamInterface<Keyring> {};

// A sign-in the keyring does not keep stands for this session, and the user reads why on the screen;
// a start that could not read the keyring says so at the sign-in window instead of looking signed out.
TEST_P(KeyringSignInScreenTest, ASignInTheKeyringDidNotKeepIsSaidOnTheScreen) {
    const Keyring keyring = GetParam();
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    if (keyring == Keyring::LockedAtStart) lock(keyring);
    auto app = launchToTheSignInWindow();
    ASSERT_EQ(shown(*app), Shown::SignIn) << harness_->dump();
    auto& driver = harness_->driver();
    if (keyring == Keyring::LockedAtStart) {
        EXPECT_EQ(topAlertMessage(), kUnreadMessage);
        ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
        pass(0.5);
    }
    EXPECT_EQ(topAlertMessage(), "");
    if (keyring == Keyring::LockedAfterStart) lock(keyring);

    fnd::LogCapture log;
    ASSERT_TRUE(tapAndType(driver, "email", kDemoUser));
    ASSERT_TRUE(tapAndType(driver, "password", kDemoPassword));
    ASSERT_TRUE(driver.tap(ui::Query::id("signIn")));
    ASSERT_TRUE(loop().runUntil([&] { return shown(*app) == Shown::Main; }, 10 * kRealTimeScale))
        << harness_->dump();
    pass(1.0);
    EXPECT_TRUE(apitest::keychainItem(kVLKeychainDeviceTokenAccount)) << "signed in for this session";
    if (keyring == Keyring::Unlocked) {
        EXPECT_EQ(topAlertMessage(), "");
        EXPECT_FALSE(log.contains("lasts for this session only"));
    } else {
        EXPECT_EQ(topAlertMessage(), kNotKeptMessage);
        EXPECT_TRUE(log.contains("lasts for this session only"));
        ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
        pass(0.5);
    }
    EXPECT_EQ(shown(*app), Shown::Main);

    harness_.reset();
    unlockAndStartAgain();
    EXPECT_EQ(apitest::keychainItem(kVLKeychainDeviceTokenAccount).has_value(), keyring == Keyring::Unlocked)
        << "kept only by a keyring that was unlocked";
}

INSTANTIATE_TEST_SUITE_P(Keyrings, KeyringSignInScreenTest,
                         ::testing::Values(Keyring::Unlocked, Keyring::LockedAtStart,
                                           Keyring::LockedAfterStart),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Keyring::Unlocked:
                                     return std::string("Unlocked");
                                 case Keyring::LockedAtStart:
                                     return std::string("LockedAtStart");
                                 case Keyring::LockedAfterStart:
                                     return std::string("LockedAfterStart");
                             }
                             return std::string("Unknown");
                         });

// The first start of a data folder deletes a stored device token, on either back end, and counts as
// done only once the token is gone: after a keyring's refusal the next start deletes it.
TEST_F(KeyringSignInTest, TheFirstStartsInstallCheckDeletesTheTokenOnEitherBackEnd) {
    enum class Back { File, Keyring };
    const struct {
        Back back;
        Keyring keyring;
    } cases[] = {{Back::File, Keyring::Unlocked},
                 {Back::Keyring, Keyring::Unlocked},
                 {Back::Keyring, Keyring::LockedAtStart},
                 {Back::Keyring, Keyring::LockedAfterStart}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.back == Back::File ? "file, " : "keyring, ") + toString(c.keyring));
        ASSERT_TRUE(onKeyring_->keyring().start()) << onKeyring_->keyring().whyNot();
        if (c.back == Back::File)
            sec::PasswordStore::resetSharedForTesting();
        else
            onKeyring_->reset();
        auto& defaults = fnd::UserDefaults::standard();
        defaults.removeObjectForKey(kVLCurrentInstallKey);
        storeCredentials(*server_);
        waitUntilStored();
        lock(c.keyring);

        auto app = InstallCheckingAppDelegate::make();
        app->runInstallCheck();
        waitUntilStored();
        runUntilIdle();
        const bool refused = c.keyring != Keyring::Unlocked;
        EXPECT_EQ(defaults.stringForKey(kVLCurrentInstallKey),
                  refused ? std::nullopt : std::optional<std::string>("YES"));
        if (!refused) {
            EXPECT_FALSE(apitest::keychainItem(kVLKeychainDeviceTokenAccount));
            continue;
        }
        unlockAndStartAgain();
        EXPECT_TRUE(apitest::keychainItem(kVLKeychainDeviceTokenAccount))
            << "the keyring refused the removal";
        app->runInstallCheck();
        waitUntilStored();
        runUntilIdle();
        EXPECT_EQ(defaults.stringForKey(kVLCurrentInstallKey), "YES") << "the next start finished it";
        onKeyring_->reset();
        EXPECT_FALSE(apitest::keychainItem(kVLKeychainDeviceTokenAccount));
    }
}

// A log-out whose removals the keyring refuses says so in the log, item by item.
TEST_F(KeyringSignInTest, ALogOutTheKeyringRefusesIsLogged) {
    storeCredentials(*server_);
    waitUntilStored();
    lock(Keyring::LockedAfterStart);
    fnd::LogCapture log;
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
    waitUntilStored();
    runUntilIdle();
    for (const char* what : {"device token", "identity guid", "account guid", "user name"})
        EXPECT_TRUE(log.contains(std::string("The stored ") + what + " was not removed")) << what;
    EXPECT_FALSE(apitest::keychainItem(kVLKeychainDeviceTokenAccount)) << "gone for this run";
    unlockAndStartAgain();
    EXPECT_TRUE(apitest::keychainItem(kVLKeychainDeviceTokenAccount)) << "the keyring kept it";
}

}  // namespace
