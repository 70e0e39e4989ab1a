// Secrets at rest and in logs: a canary password, device token and Family PIN go through sign-in,
// the catalogue, the settings, the PIN checks and a 401 at log level debug; then every file of the
// data folder and everything written to stderr are searched for them in the forms they travel in. Once
// with the password store's files, once with the keyring (tests/PrivateKeyring.h), whose own files are
// searched too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Model/ProfileManager.h"
#include "PrivateKeyring.h"
#include "Root/VLAppDelegate.h"
#include "app/model/API/RequestsTestSupport.h"
#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "foundation/URL.h"
#include "foundation/UserDefaults.h"
#include "security/Digest.h"
#include "ui/Application.h"

namespace {

using namespace requeststest;

constexpr const char* kCanaryUser = "canary@example.com";
constexpr const char* kCanaryPassword = "Kanari+Pw/5b1e9d&q=z";
constexpr const char* kCanaryPIN = "7391";

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `needle` occurs in `haystack` on its own: a short canary (the four-digit PIN) next to other
// letters or digits is part of something else (a timestamp, an identifier).
bool containsAlone(const std::string& haystack, const std::string& needle) {
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        const bool before = at > 0 && std::isalnum(static_cast<unsigned char>(haystack[at - 1]));
        const std::size_t end = at + needle.size();
        const bool after = end < haystack.size() && std::isalnum(static_cast<unsigned char>(haystack[end]));
        if (!before && !after) return true;
    }
    return false;
}

std::string unpadded(std::string base64) {
    while (!base64.empty() && base64.back() == '=') base64.pop_back();
    return base64;
}

// The forms a secret takes on its way: as typed, Base64 (padded or not), Base64 twice, URL-encoded.
std::vector<std::pair<std::string, std::string>> formsOf(const std::string& secret) {
    return {{"raw", secret},
            {"Base64", unpadded(sec::base64Encode(secret))},
            {"double Base64", unpadded(sec::base64Encode(sec::base64Encode(secret)))},
            {"URL-encoded", fnd::percentEncode(secret, fnd::URLCharacterSet::unreserved())}};
}

// stderr into a file for the life of the object.
class StderrCapture {
  public:
    explicit StderrCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string finish() {
        restore();
        return readAll(path_);
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        fnd::flushLog();
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

using Backend = sec::PasswordStore::Backend;

class SecretsAtRestTest : public RequestsFixture, public ::testing::WithParamInterface<Backend> {};

TEST_P(SecretsAtRestTest, NoFileAndNoLogLineHoldsThePasswordOrThePINAndOnlyThePasswordStoreTheToken) {
    // On the keyring, the items the fixture stored in the file store move into it at the first use.
    std::optional<vtest::SharedStoreOnKeyring> onKeyring;
    vtest::PrivateKeyring* keyring = nullptr;
    if (GetParam() == Backend::Keyring) {
        onKeyring.emplace();
        if (!onKeyring->isRunning()) GTEST_SKIP() << onKeyring->whyNot();
        keyring = &onKeyring->keyring();
        ASSERT_EQ(sec::PasswordStore::shared().backend(), Backend::Keyring);
    }
    vantor::backend::Account account;
    account.userName = kCanaryUser;
    account.password = kCanaryPassword;
    server_->addAccount(account);
    const std::string capturePath =
        std::filesystem::temp_directory_path() / ("vantor-stderr-" + std::to_string(::getpid()) + ".log");
    StderrCapture capture(capturePath);
    fnd::setLogLevel(fnd::LogLevel::Debug);

    // The application's start (analytics, crash records, store, caches), sign-in, then the catalogue.
    auto app = VLAppDelegate::sharedAppDelegate();
    app->didFinishLaunchingWithOptions(ui::Application::shared(), {});
    auto client = signedOutClient();
    Outcome signIn;
    ASSERT_TRUE(run(
        signIn, [&](auto done) { client->loginSubscriberWithUserName(kCanaryUser, kCanaryPassword, done); }));
    ASSERT_FALSE(signIn.error) << description(signIn.error);
    const std::optional<std::string> token = keychainItem(kVLKeychainDeviceTokenAccount);
    ASSERT_TRUE(token && token->size() >= 16);
    Outcome browse;
    ASSERT_TRUE(run(browse, [&](auto done) { client->browseToPath("browse", false, false, done); }));
    ASSERT_FALSE(browse.error) << description(browse.error);

    // The Family PIN: refused forms checked locally, then set and read back.
    EXPECT_FALSE(ProfileManager::validatePIN(kCanaryPIN));
    EXPECT_TRUE(ProfileManager::validatePIN("73910"));
    Outcome set;
    ASSERT_TRUE(ProfileManager::setKidsModeConfiguration(
        KidsModeConfiguration(false, std::string(kCanaryPIN)), set.completion()));
    ASSERT_TRUE(wait(set));
    ASSERT_FALSE(set.error) << description(set.error);
    std::shared_ptr<KidsModeConfiguration> read;
    bool readDone = false;
    // The read completes off the main thread.
    ProfileManager::getKidsModeConfiguration([&](std::shared_ptr<KidsModeConfiguration> c, fnd::ErrorPtr) {
        fnd::dispatchMain([&, c] {
            read = c;
            readDone = true;
        });
    });
    ASSERT_TRUE(loop().runUntil([&] { return readDone; }, 10));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kidsModePIN(), kCanaryPIN);

    // A 401 signs the device out.
    server_->failNextRequestWithUnauthorized();
    Outcome unauthorized;
    ASSERT_TRUE(run(unauthorized, [&](auto done) { client->getAccountWithCompletion(done); }));
    ASSERT_TRUE(unauthorized.error);
    runUntilIdle();

    fnd::UserDefaults::standard().synchronize();
    const std::string logged = capture.finish();
    fnd::setLogLevel(fnd::LogLevel::Warning);

    const std::string basic =
        sec::base64Encode(std::string(kCanaryUser) + ":" + sec::base64Encode(kCanaryPassword));
    auto password = formsOf(kCanaryPassword);
    password.emplace_back("the Basic header's value", unpadded(basic));
    password.emplace_back("the Basic header's value in Base64", unpadded(sec::base64Encode(basic)));
    const auto pin = formsOf(kCanaryPIN);
    const auto tokenForms = formsOf(*token);
    const std::filesystem::path passwordStore =
        sec::PasswordStore::shared().pathForService(kVLKeychainService);

    struct Place {
        std::string name;
        std::string content;
        bool mayHoldToken;
    };
    std::vector<Place> places{{"stderr", logged, false}};
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        places.push_back({entry.path().string(), readAll(entry.path()),
                          !keyring && std::filesystem::equivalent(entry.path(), passwordStore)});
    }
    EXPECT_GE(files, 3u) << "the flows above wrote too little to search";
    if (keyring) {
        EXPECT_FALSE(std::filesystem::exists(passwordStore)) << "the keyring holds the items, no file";
        // The keyring's own files hold them encrypted only.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(keyring->daemonFolder()))
            if (entry.is_regular_file())
                places.push_back({entry.path().string(), readAll(entry.path()), false});
    }
    for (const Place& place : places) {
        for (const auto& [form, text] : password)
            EXPECT_EQ(place.content.find(text), std::string::npos)
                << "password (" << form << ") in " << place.name;
        for (const auto& [form, text] : pin)
            EXPECT_FALSE(containsAlone(place.content, text)) << "PIN (" << form << ") in " << place.name;
        if (place.mayHoldToken) continue;
        for (const auto& [form, text] : tokenForms)
            EXPECT_EQ(place.content.find(text), std::string::npos)
                << "token (" << form << ") in " << place.name;
    }
    std::filesystem::remove(capturePath);
}

INSTANTIATE_TEST_SUITE_P(PasswordStores, SecretsAtRestTest,
                         ::testing::Values(Backend::File, Backend::Keyring),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::File ? "Files" : "Keyring";
                         });

}  // namespace
