/*
 * Drives the process-wide user defaults through setters, typed getters and the JSON file behind
 * them. Many tests set a value, call reloadFromDisk() and read it again, so that the answer comes
 * from the file and not from memory. The fixture binds the shared instance to the test's own data
 * folder at the start and resets it at the end. Failure cases inject a failed write or a damaged
 * file and look at the captured log as well as at the stored values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace {

using fnd::Value;

class UserDefaultsTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        defaults().reloadFromDisk();  // bind to this test's data folder
    }
    void TearDown() override {
        // The instance outlives each test, so it is reset before the base fixture goes; otherwise
        // one test's keys could reach the next.
        defaults().resetForTesting();
        Fixture::TearDown();
    }
    static fnd::UserDefaults& defaults() { return fnd::UserDefaults::standard(); }
};

TEST_F(UserDefaultsTest, AbsentIsNotFalse) {
    EXPECT_TRUE(defaults().objectForKey("inKidsMode").isAbsent());
    // boolForKey() gives false both for a missing key and for a stored false, so a caller who must
    // tell them apart has to ask objectForKey().
    EXPECT_FALSE(defaults().boolForKey("inKidsMode"));
    defaults().setBool("inKidsMode", false);
    Value stored = defaults().objectForKey("inKidsMode");
    EXPECT_TRUE(stored.isBool());
    EXPECT_EQ(stored, Value(false));
    EXPECT_EQ(defaults().stringForKey("missing"), std::nullopt);
    EXPECT_EQ(defaults().integerForKey("missing"), 0);
}

TEST_F(UserDefaultsTest, EveryTypeSurvivesAReloadFromDisk) {
    const Value values[] = {
        Value("sv_vtlm"),
        Value(42),
        Value(2.5),
        Value(true),
        Value(fnd::Date(1765000000)),
        Value(fnd::Bytes{0, 255, 7}),
        Value::array({"a", 1}),
        Value::dictionary({{"id", "cast-1"}, {"session", 3}}),
        Value::null(),
    };
    for (std::size_t i = 0; i < std::size(values); ++i)
        defaults().setObject("key" + std::to_string(i), values[i]);
    defaults().reloadFromDisk();
    for (std::size_t i = 0; i < std::size(values); ++i) {
        Value back = defaults().objectForKey("key" + std::to_string(i));
        EXPECT_EQ(back, values[i]) << back.description();
        // Equality compares numbers by value, so a true that came back as 1 would pass the line
        // above; only the type check catches it.
        EXPECT_EQ(back.type(), values[i].type()) << i;
    }
    // And a fresh instance (a restart) reads the same file.
    auto restarted = fnd::UserDefaults::makeForTesting();
    // The keys are numbered by position in the array, so key1 is the second value, 42.
    EXPECT_EQ(restarted->objectForKey("key1"), Value(42));
}

// One stored value is read through three getters, which need not agree. 3.7 is cut to 3 as an
// integer but keeps its text; "  12abc" skips the blanks and gives 12 from its leading digits;
// "YES" is true yet has no digits, so its integer is 0. An array or a null has no text at all,
// which is nullopt and not an empty string.
TEST_F(UserDefaultsTest, TypedGettersUseThePlatformReadings) {
    struct Case {
        Value stored;
        bool asBool;
        std::int64_t asInteger;
        std::optional<std::string> asString;
    } cases[] = {
        {Value(1), true, 1, "1"},
        {Value(0), false, 0, "0"},
        {Value(true), true, 1, "1"},
        {Value(3.7), true, 3, "3.7"},
        {Value("YES"), true, 0, "YES"},
        {Value("no"), false, 0, "no"},
        {Value("  12abc"), true, 12, "  12abc"},
        {Value("true"), true, 0, "true"},
        {Value::array({1}), false, 0, std::nullopt},
        {Value::null(), false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        defaults().setObject("k", c.stored);
        EXPECT_EQ(defaults().boolForKey("k"), c.asBool) << c.stored.description();
        EXPECT_EQ(defaults().integerForKey("k"), c.asInteger) << c.stored.description();
        EXPECT_EQ(defaults().stringForKey("k"), c.asString) << c.stored.description();
    }
    defaults().setObject("d", "2.25");
    EXPECT_EQ(defaults().doubleForKey("d"), 2.25);
}

TEST_F(UserDefaultsTest, RemovingAndSettingAbsentDeleteTheKey) {
    defaults().setInteger("CurrentInstall", 3);
    defaults().setString("currentTenant", "Lumeno");
    defaults().removeObjectForKey("CurrentInstall");
    // A default-constructed Value is absent, so storing it deletes the key, unlike Value::null(),
    // which is stored and survives a reload.
    defaults().setObject("currentTenant", Value());
    defaults().reloadFromDisk();
    EXPECT_TRUE(defaults().objectForKey("CurrentInstall").isAbsent());
    EXPECT_TRUE(defaults().objectForKey("currentTenant").isAbsent());
    EXPECT_TRUE(defaults().dictionaryRepresentation().empty());
}

TEST_F(UserDefaultsTest, RefusesObjects) {
    struct Thing : fnd::Object {};
    fnd::LogCapture log;
    // The object sits inside an array, so the check has to look into containers and not only at
    // the outer value. A refused set returns false, stores nothing and logs one error.
    EXPECT_FALSE(defaults().setObject("x", Value::array({Value(std::make_shared<Thing>())})));
    EXPECT_TRUE(defaults().objectForKey("x").isAbsent());
    EXPECT_EQ(log.count(fnd::LogLevel::Error), 1u);
}

TEST_F(UserDefaultsTest, AnInterruptedWriteNeverDamagesTheFile) {
    defaults().setInteger("counter", 1);
    fnd::LogCapture log;
    // The failure hits one write only: synchronize() further down succeeds without anything being
    // switched back.
    fnd::files::failNextAtomicWriteForTesting(true);
    defaults().setInteger("counter", 2);  // the "crash" happens before the rename
    EXPECT_TRUE(log.contains("cannot write user defaults"));
    EXPECT_EQ(defaults().integerForKey("counter"), 2) << "memory keeps the change";

    auto onDisk = fnd::files::readFile(defaults().filePath());
    ASSERT_TRUE(onDisk.has_value());
    // The old content must still parse as a whole and hold 1, which shows that the failed write
    // never touched the real file.
    auto parsed = fnd::parseJSON(*onDisk);
    ASSERT_TRUE(parsed.has_value()) << "the file is whole";
    EXPECT_EQ((*parsed)["counter"], Value(1));

    EXPECT_TRUE(defaults().synchronize()) << "the pending change is written now";
    // Memory already held 2, so only a reload proves that synchronize() put it on disk.
    defaults().reloadFromDisk();
    EXPECT_EQ(defaults().integerForKey("counter"), 2);
}

TEST_F(UserDefaultsTest, ADamagedFileStartsEmptyAndIsReplaced) {
    // An object cut off after its colon, as a half-written file would look.
    ASSERT_TRUE(fnd::files::writeAtomically(defaults().filePath(), "{\"half\": "));
    fnd::LogCapture log;
    defaults().reloadFromDisk();
    EXPECT_TRUE(log.contains("unreadable"));
    EXPECT_TRUE(defaults().dictionaryRepresentation().empty());
    // Starting empty must not block later writes: this one replaces the damaged text, and the
    // reload after it can read the file again.
    defaults().setBool("hasShownTenantChangeAlert", true);
    defaults().reloadFromDisk();
    EXPECT_TRUE(defaults().boolForKey("hasShownTenantChangeAlert"));
}

TEST_F(UserDefaultsTest, TheFileIsPrivateToTheUser) {
    defaults().setString("VTLMCachedUserAccountNameKey", "Ana");
    struct stat st {};
    ASSERT_EQ(::stat(defaults().filePath().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(defaults().filePath(), fnd::files::dataFolder() + "/UserDefaults.json");
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 6;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run.
        threads.emplace_back([t] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                fnd::UserDefaults::standard().setInteger(key, t * 1000 + k);
                (void)fnd::UserDefaults::standard().integerForKey(key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Reloading only after the joins means all 6 * 25 = 150 writes are done, and the count then
    // comes from the file. Thread 5's last key holds 5 * 1000 + 24 = 5024.
    defaults().reloadFromDisk();
    EXPECT_EQ(defaults().dictionaryRepresentation().size(), static_cast<std::size_t>(kThreads * kKeys));
    EXPECT_EQ(defaults().integerForKey("t5k24"), 5024);
}

}  // namespace
