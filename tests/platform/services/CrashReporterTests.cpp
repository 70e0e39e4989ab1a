#include "services/CrashReporter.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>

#include "ServicesTestSupport.h"
#include "TestSupport.h"
#include "foundation/Log.h"

namespace {

class CrashReporterTest : public vtest::Fixture {
  protected:
    void TearDown() override {
        reporter->resetForTesting();
        Fixture::TearDown();
    }
    std::shared_ptr<svc::CrashReporter> reporter = svc::CrashReporter::sharedInstance();
};

TEST_F(CrashReporterTest, NonFatalReportsAreRecordedOnceStarted) {
    svc::CrashRecorder recorder;
    fnd::LogCapture log;
    reporter->reportNonFatal("too early", "??");
    reporter->startWithAPIKey("");
    EXPECT_FALSE(reporter->isStarted());
    reporter->reportNonFatal("still too early", "??");
    EXPECT_TRUE(recorder.reports().empty());
    EXPECT_TRUE(log.contains("non-fatal report dropped"));

    reporter->startWithAPIKey("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(reporter->isStarted());
    reporter->reportNonFatal("Received search results for non-active profile", "??",
                             fnd::Dictionary{{"ProfileManager.activeProfile", "ProfileTypeKids"}});
    reporter->reportNonFatal("Called addToWatchList when in kids mode", "??");

    auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["type"], "nonfatal");
    EXPECT_EQ(reports[0]["name"], "Received search results for non-active profile");
    EXPECT_EQ(reports[0]["reason"], "??");
    EXPECT_EQ(reports[0]["userInfo"]["ProfileManager.activeProfile"], "ProfileTypeKids");
    EXPECT_EQ(reports[1]["userInfo"].count(), 0u);

    auto lines = svctest::readJSONLines(svctest::dataPath("crashes/nonfatal.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], reports[0]);
    EXPECT_EQ(lines[1]["name"], "Called addToWatchList when in kids mode");
    // The key stays out of every file.
    for (const char* file : {"crashes/nonfatal.jsonl", "crashes/fatal.jsonl"})
        EXPECT_EQ(fnd::files::readFile(svctest::dataPath(file)).value_or("").find("0123456789abcdef"),
                  std::string::npos);

    recorder.clear();
    EXPECT_TRUE(recorder.reports().empty());
}

class CrashReporterDeathTest : public CrashReporterTest {
  protected:
    void SetUp() override {
        CrashReporterTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");  // the child must write into this test's folder
        reporter->startWithAPIKey("0123456789abcdef0123456789abcdef");
    }
    std::vector<fnd::Value> fatalRecords() {
        return svctest::readJSONLines(svctest::dataPath("crashes/fatal.jsonl"));
    }
};

TEST_F(CrashReporterDeathTest, UncaughtExceptionLeavesOneFatalRecord) {
    EXPECT_DEATH(
        {
            try {
                throw std::logic_error("bad index");
            } catch (...) {
                std::terminate();
            }
        },
        "");
    auto records = fatalRecords();
    ASSERT_EQ(records.size(), 1u);  // the abort that follows adds nothing
    EXPECT_EQ(records[0]["type"], "fatal");
    EXPECT_EQ(records[0]["reason"], "uncaught exception");
    EXPECT_EQ(records[0]["exception"], "std::logic_error");
    EXPECT_EQ(records[0]["what"], "bad index");
    EXPECT_EQ(records[0]["time"], clock().now());
}

TEST_F(CrashReporterDeathTest, FatalSignalsLeaveARecord) {
    for (auto [number, name] : {std::pair{SIGABRT, "SIGABRT"}, std::pair{SIGSEGV, "SIGSEGV"}}) {
        EXPECT_TRUE(fnd::files::removeRecursively(svctest::dataPath("crashes/fatal.jsonl")));
        reporter->startWithAPIKey("0123456789abcdef0123456789abcdef");
        EXPECT_DEATH(::raise(number), "") << name;
        auto records = fatalRecords();
        ASSERT_EQ(records.size(), 1u) << name;
        EXPECT_EQ(records[0]["signal"], name);
        EXPECT_GT(records[0]["time"].integerValue(), 0);
    }
}

}  // namespace
