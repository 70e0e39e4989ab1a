// The profile service: the stored profile and its change notice, the launch profile, and the Family
// settings with the PIN rule.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "API/VLHTTPClient.h"
#include "API/VLSettingsResponse.h"
#include "ClassificationTestSupport.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"

using namespace classtest;

namespace {

// Records the settings requests; answers reads with the reply it was given.
class FakeSettingsService : public ProfileSettingsService {
  public:
    // Answers before the call returns, on the caller's thread. The error and the reply are passed
    // on together, so a test can set both at once.
    void getSettings(Completion completion) override {
        ++reads;
        completion(readError, readReply);
    }
    void updateSettings(const fnd::Dictionary& settings, Completion completion) override {
        updates.push_back(settings);
        // An update may come without a completion, while a read is expected to have one.
        if (completion) completion(updateError, updateReply);
    }

    int reads = 0;
    fnd::ErrorPtr readError;
    std::shared_ptr<fnd::Object> readReply;
    std::vector<fnd::Dictionary> updates;
    fnd::ErrorPtr updateError;
    std::shared_ptr<fnd::Object> updateReply;
};

// A settings reply as the XML mapping makes it: its settings in reply order. "(none)": no value.
std::shared_ptr<VLSettingsResponse> settingsReply(
    const std::vector<std::pair<std::string, std::string>>& settings) {
    // The settings are pairs in a vector, not a map, so that a reply can repeat a name and keep
    // its order.
    fnd::Array entries;
    for (const auto& [name, value] : settings) {
        fnd::Dictionary setting{{"name", name}};
        // With "(none)" the key is left out entirely, which is a different case from an empty
        // string.
        if (value != "(none)") setting.set("value", value);
        entries.emplace_back(VLSetting::modelWithDictionary(fnd::Value(std::move(setting))));
    }
    return VLSettingsResponse::modelWithDictionary(
        fnd::Value::dictionary({{"status", "ok"}, {"settings", fnd::Value(std::move(entries))}}));
}

class ProfileManagerTest : public classtest::Fixture {
  protected:
    // The fake is installed before any test calls the manager, so no settings request goes to the
    // shared client unless a test removes the fake.
    void SetUp() override {
        classtest::Fixture::SetUp();
        ProfileManager::setSettingsService(settings_);
        observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kProfileManagerActiveProfileChangedNotification, nullptr, [this](const fnd::Notification& n) {
                // Each notice is kept as a pair of the old and the new value, in the order of
                // arrival.
                notices_.push_back({n.userInfo["oldValue"], n.userInfo["newValue"]});
            });
    }
    void TearDown() override {
        // The callback captures this, so it is removed before the fixture goes away. Clearing the
        // service then takes the fake out of the manager, which would otherwise keep it for later
        // tests.
        observer_.reset();
        ProfileManager::setSettingsService(nullptr);
        classtest::Fixture::TearDown();
    }

    // Reads the raw default, so the tests can check what is stored separately from how
    // ProfileManager interprets it.
    fnd::Value stored() { return fnd::UserDefaults::standard().objectForKey("inKidsMode"); }

    std::shared_ptr<FakeSettingsService> settings_ = std::make_shared<FakeSettingsService>();
    fnd::Subscription observer_;
    std::vector<std::pair<fnd::Value, fnd::Value>> notices_;
};

TEST_F(ProfileManagerTest, ProfileTypeFromRawValueAcceptsZeroToTwo) {
    EXPECT_EQ(ProfileTypeFromRawValue(0), ProfileType::None);
    EXPECT_EQ(ProfileTypeFromRawValue(1), ProfileType::Adult);
    EXPECT_EQ(ProfileTypeFromRawValue(2), ProfileType::Kids);
    // Numbers out of range give no value at all and are not turned into None, which has the raw
    // value 0.
    EXPECT_EQ(ProfileTypeFromRawValue(-1), std::nullopt);
    EXPECT_EQ(ProfileTypeFromRawValue(3), std::nullopt);
}

TEST_F(ProfileManagerTest, StoredValueGivesProfileAndAnalyticsWord) {
    struct Case {
        fnd::Value stored;
        ProfileType profile;
        const char* word;
    };
    // No value, and a value without a Boolean reading, both mean None. None and Adult share the
    // word "Standard", so the analytics word cannot tell them apart.
    const Case cases[] = {
        {{}, ProfileType::None, "Standard"},
        {false, ProfileType::Adult, "Standard"},
        {true, ProfileType::Kids, "Family"},
        {"YES", ProfileType::Kids, "Family"},  // text with a true reading
        {"no", ProfileType::Adult, "Standard"},
        {1, ProfileType::Kids, "Family"},
        {fnd::Value::array({true}), ProfileType::None, "Standard"},  // no Boolean reading
        {fnd::Value::null(), ProfileType::None, "Standard"},
    };
    for (const auto& c : cases) {
        // Written directly to the defaults, so that values which setActiveProfile does not store
        // can be tried too.
        fnd::UserDefaults::standard().setObject("inKidsMode", c.stored);
        EXPECT_EQ(ProfileManager::activeProfile(), c.profile) << c.stored.description();
        EXPECT_EQ(ProfileManager::analyticsStringForActiveProfile(), c.word) << c.stored.description();
    }
}

TEST_F(ProfileManagerTest, SetActiveProfileStoresTheBooleanAndPostsOnlyOnAChange) {
    struct Step {
        ProfileType set;
        fnd::Value stored;
        std::optional<std::pair<int, int>> notice;
    };
    // The steps build on each other: each starts from the profile the previous one left, and the
    // first from an empty store. The notice pairs are raw values, old before new, so {0, 2} is
    // None to Kids and {2, 1} is Kids to Adult. Each repeated step expects no notice.
    const Step steps[] = {
        {ProfileType::Kids, true, std::pair{0, 2}},   {ProfileType::Kids, true, std::nullopt},
        {ProfileType::Adult, false, std::pair{2, 1}}, {ProfileType::Adult, false, std::nullopt},
        {ProfileType::None, {}, std::pair{1, 0}},     {ProfileType::None, {}, std::nullopt},
        {ProfileType::Adult, false, std::pair{0, 1}},
    };
    for (const auto& step : steps) {
        notices_.clear();
        ProfileManager::setActiveProfile(step.set);
        EXPECT_EQ(stored(), step.stored) << static_cast<int>(step.set);
        // None is kept as the absence of a value and Adult as false. Absence is checked on its own
        // so that the two cannot be confused.
        EXPECT_TRUE(stored().isAbsent() == step.stored.isAbsent());
        // Fatal, since the lines below read the first notice.
        ASSERT_EQ(notices_.size(), step.notice ? 1u : 0u) << static_cast<int>(step.set);
        if (step.notice) {
            EXPECT_EQ(notices_[0].first, step.notice->first);
            EXPECT_EQ(notices_[0].second, step.notice->second);
        }
    }
}

TEST_F(ProfileManagerTest, UnexpectedStoredValueIsReplacedWithoutANotice) {
    // An array has no Boolean reading, so the active profile is already None. Setting None is then
    // no change and posts nothing, but the odd value is still removed from the store.
    fnd::UserDefaults::standard().setObject("inKidsMode", fnd::Value::array({}));
    ProfileManager::setActiveProfile(ProfileType::None);
    EXPECT_TRUE(stored().isAbsent());
    EXPECT_TRUE(notices_.empty());
}

TEST_F(ProfileManagerTest, LaunchProfileIsTakenOnceAndThenOnlySetExplicitly) {
    ProfileManager::setActiveProfile(ProfileType::Kids);
    // The first call takes the active profile and keeps it, which is why the switch to Adult below
    // does not show.
    EXPECT_EQ(ProfileManager::launchProfile(), ProfileType::Kids);
    ProfileManager::setActiveProfile(ProfileType::Adult);
    EXPECT_EQ(ProfileManager::launchProfile(), ProfileType::Kids);
    // An explicit None is kept as well. If None were treated as "not taken yet", the next call
    // would return Adult.
    ProfileManager::setLaunchProfile(ProfileType::None);
    EXPECT_EQ(ProfileManager::launchProfile(), ProfileType::None);
    EXPECT_EQ(stored(), false);  // never written to storage
}

// ---- Family settings ----

TEST_F(ProfileManagerTest, SettingsDictionaryHoldsOnlyWhatIsSet) {
    // A part that is not set is left out of the dictionary, while an empty PIN is sent as an empty
    // string. The flag travels as the word "true" or "false".
    EXPECT_TRUE(KidsModeConfiguration(std::nullopt, std::nullopt).settingsDictionary().empty());
    EXPECT_EQ(KidsModeConfiguration(true, "1234").settingsDictionary(),
              (fnd::Dictionary{{"kidsModeIgnore", "true"}, {"kidsModePIN", "1234"}}));
    EXPECT_EQ(KidsModeConfiguration(false, "").settingsDictionary(),
              (fnd::Dictionary{{"kidsModeIgnore", "false"}, {"kidsModePIN", ""}}));
}

TEST_F(ProfileManagerTest, PINRuleRefusesBeforeAnythingIsSent) {
    struct Case {
        std::optional<std::string> pin;
        std::optional<int> refusedWith;  // nothing: sent
    };
    // Code 0 refuses the length and code 1 a character that is no digit. Length is counted in
    // UTF-16 units, not bytes: "ü123" has five bytes but four units, so it passes the length check
    // and fails on the letter. The four Arabic-Indic digits take eight bytes and are accepted. The
    // two digits outside the BMP also make four units and fail on the second check.
    const Case cases[] = {
        {"123", 0},
        {"12345", 0},
        {"12a4", 1},
        {"12 4", 1},
        {"ü123", 1},
        {"\xF0\x9D\x9F\x8F\xF0\x9D\x9F\x90",
         1},  // two digits outside the BMP: four units, no digit among them
        {"0000", std::nullopt},
        {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", std::nullopt},  // Arabic-Indic digits are decimal digits
        {"", std::nullopt},                                  // empty and nothing are not checked
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string name = c.pin ? "\"" + *c.pin + "\"" : "nothing";
        KidsModeConfiguration configuration(true, c.pin);
        // Emptied for each case, so the size checks below count this case's requests alone.
        settings_->updates.clear();

        int completions = 0;
        auto accepted = ProfileManager::setKidsModeConfiguration(
            configuration, [&](fnd::ErrorPtr, std::shared_ptr<fnd::Object>) { ++completions; });
        EXPECT_EQ(accepted.ok(), !c.refusedWith) << name;
        const fnd::ErrorPtr error = accepted.error();
        if (c.refusedWith) {
            ASSERT_TRUE(error) << name;
            EXPECT_EQ(error->domain(), "vantorlumeno.PINValidationError");
            EXPECT_EQ(error->code(), *c.refusedWith) << name;
            EXPECT_TRUE(settings_->updates.empty()) << name;
            // A refusal is reported through the return value only. A caller that waits for the
            // completion would wait for ever.
            EXPECT_EQ(completions, 0) << name;
        } else {
            EXPECT_FALSE(error) << name;
            ASSERT_EQ(settings_->updates.size(), 1u) << name;
            EXPECT_EQ(settings_->updates[0], configuration.settingsDictionary()) << name;
            // There is no runUntilIdle before this check: the fake answers at once, and the
            // manager passes the answer of an update straight on.
            EXPECT_EQ(completions, 1) << name;
        }

        // The throwing form refuses alike.
        settings_->updates.clear();
        if (c.refusedWith) {
            try {
                ProfileManager::setKidsModeConfigurationOrThrow(configuration);
                // Reached only when nothing was thrown, so a PIN that wrongly passes is reported
                // here.
                ADD_FAILURE() << name << " was not refused";
            } catch (const PINValidationException& e) {
                // The exception's enum value and the code of its error object are the same number,
                // and both match the form that returns a result.
                EXPECT_EQ(static_cast<int>(e.error()), *c.refusedWith) << name;
                EXPECT_EQ(e.errorObject()->code(), *c.refusedWith);
            }
            EXPECT_TRUE(settings_->updates.empty()) << name;
        } else {
            EXPECT_NO_THROW(ProfileManager::setKidsModeConfigurationOrThrow(configuration)) << name;
            EXPECT_EQ(settings_->updates.size(), 1u) << name;
        }
    }
}

TEST_F(ProfileManagerTest, UpdateCompletionGetsTheRequestsErrorAndReplyUnchanged) {
    settings_->updateError = fnd::Error::make("VLHTTPClient", 401);
    settings_->updateReply = std::make_shared<fnd::Object>();
    fnd::ErrorPtr seenError;
    std::shared_ptr<fnd::Object> seenReply;
    // True means that the PIN was accepted and the request was made. That the request failed is
    // told through the completion alone.
    EXPECT_TRUE(ProfileManager::setKidsModeConfiguration(
        KidsModeConfiguration(false, "4711"), [&](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> reply) {
            seenError = error;
            seenReply = reply;
        }));
    // Compares pointers, so the completion must get the very same error and reply objects, not
    // rebuilt ones.
    EXPECT_EQ(seenError, settings_->updateError);
    EXPECT_EQ(seenReply, settings_->updateReply);
}

TEST_F(ProfileManagerTest, FetchedSettingsBecomeAConfiguration) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> reply;  // "(none)": a setting without a value
        bool ignore;
        std::string pin;
    };
    // "YES", "True" and "1" read as true. "no", "0", an empty value and " yes" with its leading
    // space read as false. A setting that is missing or has no value gives false or an empty PIN,
    // so the configuration is complete even for an empty reply.
    const Case cases[] = {
        {{}, false, ""},
        {{{"kidsModeIgnore", "YES"}, {"kidsModePIN", "1234"}}, true, "1234"},
        {{{"kidsModeIgnore", "True"}}, true, ""},
        {{{"kidsModeIgnore", "1"}}, true, ""},
        {{{"kidsModeIgnore", "no"}}, false, ""},
        {{{"kidsModeIgnore", "0"}}, false, ""},
        {{{"kidsModeIgnore", ""}}, false, ""},
        {{{"kidsModeIgnore", " yes"}}, false, ""},
        {{{"KidsModeIgnore", "true"}, {"kidsmodepin", "9999"}}, false, ""},   // names are exact
        {{{"kidsModePIN", "1111"}, {"kidsModePIN", "2222"}}, false, "1111"},  // the first wins
        {{{"kidsModePIN", "(none)"}}, false, ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        settings_->readReply = settingsReply(c.reply);
        std::shared_ptr<KidsModeConfiguration> configuration;
        // Starts as an error, so the check below passes only if the completion really delivered a
        // null one.
        fnd::ErrorPtr error = fnd::Error::make("unset", 0);
        ProfileManager::getKidsModeConfiguration([&](auto config, auto e) {
            configuration = config;
            error = e;
        });
        // The configuration arrives through the main queue, not during the call, so the queue has
        // to run before the results are read.
        runUntilIdle();
        ASSERT_TRUE(configuration) << "case " << index;
        EXPECT_FALSE(error);
        EXPECT_EQ(configuration->kidsModeIgnore(), c.ignore) << "case " << index;
        EXPECT_EQ(configuration->kidsModePIN(), c.pin) << "case " << index;
        ++index;
    }
}

TEST_F(ProfileManagerTest, FailedOrForeignSettingsReplyGivesNoConfiguration) {
    auto failure = fnd::Error::make("com.vantorlumeno", 99999);
    // The first case has an error and a usable reply together, and the error wins. The other two
    // have no error, but no reply or one of a different class.
    const std::pair<fnd::ErrorPtr, std::shared_ptr<fnd::Object>> cases[] = {
        {failure, settingsReply({{"kidsModePIN", "1234"}})},
        {nullptr, nullptr},
        {nullptr, std::make_shared<fnd::Object>()},
    };
    for (const auto& c : cases) {
        // Not a structured binding: clang 14 cannot capture one in the lambda below.
        const fnd::ErrorPtr& readError = c.first;
        settings_->readError = readError;
        settings_->readReply = c.second;
        int calls = 0;
        ProfileManager::getKidsModeConfiguration([&](auto config, auto error) {
            ++calls;
            EXPECT_FALSE(config);
            // In the last two cases the error is null as well. Callers must therefore test the
            // configuration, because a missing error does not mean that there is one.
            EXPECT_EQ(error, readError);
        });
        runUntilIdle();
        // Exactly one call, so a failure is neither dropped nor reported twice.
        EXPECT_EQ(calls, 1);
    }
}

// A service may answer on a worker thread; the screen still hears on the main thread.
TEST_F(ProfileManagerTest, ConfigurationArrivesOnTheMainThreadWhateverThreadTheServiceAnswersOn) {
    class WorkerThreadService : public ProfileSettingsService {
      public:
        explicit WorkerThreadService(std::shared_ptr<fnd::Object> reply) : reply_(std::move(reply)) {}
        void getSettings(Completion completion) override {
            // The join holds the calling thread until the completion has returned on the worker.
            // The manager must therefore queue its answer for the main thread; waiting for the
            // main thread inside the completion would block both for ever.
            std::thread([completion, reply = reply_] { completion(nullptr, reply); }).join();
        }
        void updateSettings(const fnd::Dictionary&, Completion) override {}

      private:
        std::shared_ptr<fnd::Object> reply_;
    };
    ProfileManager::setSettingsService(
        std::make_shared<WorkerThreadService>(settingsReply({{"kidsModePIN", "1234"}})));
    // Three states are possible: empty if the callback never ran, otherwise true or false for the
    // thread it ran on. The value is shared with the callback, so it stays valid however late that
    // runs.
    auto onMain = std::make_shared<std::optional<bool>>();
    ProfileManager::getKidsModeConfiguration([onMain](auto, auto) { *onMain = fnd::isMainThread(); });
    runUntilIdle();
    ASSERT_TRUE(onMain->has_value());
    // The first star reads the shared pointer, the second the optional.
    EXPECT_TRUE(**onMain);
}

// Without a service of its own the manager uses the shared back-end client; one without a host fails
// each request at once without sending it, so only an accepted PIN reaches the completion.
TEST_F(ProfileManagerTest, SharedClientCarriesTheSettingsRequests) {
    ProfileManager::setSettingsService(nullptr);
    VLHTTPClient::initSharedClientWithHost(std::nullopt);
    std::vector<fnd::ErrorPtr> errors;
    auto record = [&](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) { errors.push_back(error); };

    // Refused by the PIN rule before the client is asked, so record is not called for it.
    EXPECT_FALSE(ProfileManager::setKidsModeConfiguration(KidsModeConfiguration(true, "12"), record));
    EXPECT_TRUE(ProfileManager::setKidsModeConfiguration(KidsModeConfiguration(true, "1234"), record));
    ProfileManager::getKidsModeConfiguration([&](auto config, auto error) {
        EXPECT_FALSE(config);
        errors.push_back(error);
    });
    runUntilIdle();
    // One error from the accepted update and one from the read; the refused PIN adds none.
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), -1009);
    }
}

// The Family PIN travels to the back end only: nothing logged, nothing written under the data folder.
TEST_F(ProfileManagerTest, PINIsNeitherLoggedNorStored) {
    // Created before the first request, so that the capture covers both the read and the update.
    fnd::LogCapture log;
    settings_->readReply = settingsReply({{"kidsModePIN", "8642"}});
    ProfileManager::getKidsModeConfiguration([](auto, auto) {});
    // The same PIN goes through both directions: it came in with the reply above and goes out with
    // this update.
    ProfileManager::setKidsModeConfigurationOrThrow(KidsModeConfiguration(true, "8642"));
    // Stores a profile, so the defaults have something to write when the folder is searched.
    ProfileManager::setActiveProfile(ProfileType::Kids);
    // Flushes the defaults to disk; otherwise the search below could miss a value that was still
    // held in memory.
    fnd::UserDefaults::standard().synchronize();

    EXPECT_FALSE(log.contains("8642"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home())) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        // Opened as binary so that the bytes are searched just as they were written.
        std::ifstream file(path, std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        EXPECT_EQ(contents.str().find("8642"), std::string::npos) << path;
    }
}

}  // namespace
