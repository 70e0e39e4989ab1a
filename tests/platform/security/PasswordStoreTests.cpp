#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Log.h"
#include "security/PasswordStore.h"

namespace {

constexpr const char* kService = "vantorlumeno";

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class PasswordStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("password-store-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        fnd::files::setHomeOverride(home_.string());
        sec::PasswordStore::resetSharedForTesting();
    }
    void TearDown() override {
        store().setFailWritesForTesting(false);
        fnd::files::failNextAtomicWriteForTesting(false);
        fnd::files::setHomeOverride("");
        std::filesystem::remove_all(home_);
    }
    sec::PasswordStore& store() { return sec::PasswordStore::shared(); }
    std::string folder() const { return fnd::files::join(fnd::files::dataFolder(), "keychain"); }

    std::filesystem::path home_;
};

TEST_F(PasswordStoreTest, AbsentIsNotEmpty) {
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceToken"), std::nullopt);
    EXPECT_TRUE(store().remove(kService, "vantorLumenoDeviceToken")) << "removing nothing succeeds";

    ASSERT_TRUE(store().write(kService, "vantorLumenoDeviceToken", ""));
    ASSERT_TRUE(store().write(kService, "vantorLumenoUserName", "kim@example.com"));
    ASSERT_TRUE(store().write("other", "vantorLumenoUserName", "other service"));
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceToken"), std::optional<std::string>(""));
    EXPECT_EQ(store().read(kService, "vantorLumenoUserName"), "kim@example.com");
    EXPECT_EQ(store().read("other", "vantorLumenoUserName"), "other service");

    ASSERT_TRUE(store().write(kService, "vantorLumenoUserName", "new \"value\"\n\xC3\xA9"));
    EXPECT_EQ(store().read(kService, "vantorLumenoUserName"), "new \"value\"\n\xC3\xA9");

    ASSERT_TRUE(store().remove(kService, "vantorLumenoDeviceToken"));
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceToken"), std::nullopt);
    EXPECT_EQ(store().read(kService, "vantorLumenoUserName"), "new \"value\"\n\xC3\xA9");
    ASSERT_TRUE(store().remove(kService, "vantorLumenoUserName"));
    EXPECT_FALSE(fnd::files::exists(store().pathForService(kService)))
        << "no file for a service without items";
    EXPECT_EQ(store().read("other", "vantorLumenoUserName"), "other service");

    EXPECT_FALSE(store().write("", "account", "v"));
    EXPECT_FALSE(store().write(kService, "", "v"));
    EXPECT_EQ(store().read("", ""), std::nullopt);
}

TEST_F(PasswordStoreTest, FilesArePrivate) {
    // A keychain folder that already exists with a wider mode is narrowed.
    ASSERT_TRUE(fnd::files::createDirectories(folder(), 0755));
    ASSERT_TRUE(store().write(kService, "vantorLumenoDeviceToken", "token"));
    const std::string path = store().pathForService(kService);
    EXPECT_EQ(path, fnd::files::join(folder(), "vantorlumeno.json"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);

    // Service names cannot leave the folder or hide as dot files.
    for (const char* service : {"../escape", "a/b", ".hidden", ".."}) {
        const std::string p = store().pathForService(service);
        EXPECT_EQ(std::filesystem::path(p).parent_path(), std::filesystem::path(folder())) << service;
        EXPECT_NE(std::filesystem::path(p).filename().string().front(), '.') << service;
        ASSERT_TRUE(store().write(service, "a", service));
        EXPECT_EQ(store().read(service, "a"), service);
    }
    EXPECT_FALSE(fnd::files::exists(fnd::files::join(fnd::files::dataFolder(), "escape.json")));
}

TEST_F(PasswordStoreTest, InterruptedWriteKeepsTheOldFileAndLogsNoValue) {
    ASSERT_TRUE(store().write(kService, "vantorLumenoDeviceToken", "old-secret"));
    fnd::LogCapture log;
    fnd::files::failNextAtomicWriteForTesting(true);
    EXPECT_FALSE(store().write(kService, "vantorLumenoDeviceToken", "new-secret"));
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceToken"), "old-secret");
    EXPECT_GE(log.count(fnd::LogLevel::Error), 1u);
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("secret"), std::string::npos) << record.message;
    }
    ASSERT_TRUE(store().write(kService, "vantorLumenoDeviceToken", "new-secret"));
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceToken"), "new-secret");
}

TEST_F(PasswordStoreTest, FailingSwitch) {
    ASSERT_TRUE(store().write(kService, "vantorLumenoDeviceId", "before"));
    const auto contents = fnd::files::readFile(store().pathForService(kService));
    store().setFailWritesForTesting(true);
    auto refused = store().write(kService, "vantorLumenoDeviceId", "after");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()->domain(), sec::kPasswordStoreErrorDomain);
    EXPECT_FALSE(store().write(kService, "another", "x"));
    EXPECT_EQ(fnd::files::readFile(store().pathForService(kService)), contents);
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceId"), "before");
    store().setFailWritesForTesting(false);
    EXPECT_TRUE(store().write(kService, "vantorLumenoDeviceId", "after"));
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceId"), "after");
}

TEST_F(PasswordStoreTest, DamagedFilesAndBadValues) {
    ASSERT_TRUE(fnd::files::createDirectories(folder(), 0700));
    for (const char* damaged : {"{not json", "[\"array\"]", "{\"vantorLumenoDeviceId\": 42}"}) {
        ASSERT_TRUE(fnd::files::writeAtomically(store().pathForService(kService), damaged, 0600));
        EXPECT_EQ(store().read(kService, "vantorLumenoDeviceId"), std::nullopt) << damaged;
    }
    ASSERT_TRUE(store().write(kService, "vantorLumenoDeviceId", "fresh"));
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceId"), "fresh");

    auto refused = store().write(kService, "vantorLumenoDeviceId", "bad \xFF utf-8");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()->code(), sec::PasswordStoreError::InvalidValue);
    EXPECT_EQ(store().read(kService, "vantorLumenoDeviceId"), "fresh");
}

TEST_F(PasswordStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string account = "account-" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(store().write(kService, account, account));
                EXPECT_EQ(store().read(kService, account), account);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const std::string account = "account-" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(store().read(kService, account), account);
        }
    }
}

}  // namespace
