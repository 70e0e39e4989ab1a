/*
 * Checks that LogCapture records log lines with their source and that lines reach stderr in the
 * right order. Captures nest, and a line logged inside the inner one also reaches the outer one.
 * Warnings are queued and written in the background, while an error is written before its call
 * returns, so the second test reads stderr directly after an error but flushes after a warning.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"

namespace {

TEST(LogTest, CaptureRecordsEveryLevelWithItsSource) {
    EXPECT_FALSE(fnd::logLevelEnabled(fnd::LogLevel::Debug) && fnd::logLevel() < fnd::LogLevel::Debug);
    fnd::LogCapture outer;
    int line = 0;
    {
        fnd::LogCapture inner;
        // This must stay directly above the debug line, since the number expected is that of the
        // very next line.
        line = __LINE__ + 1;
        VLOG_DEBUG("item ", 42, " has no thumbnails");
        VLOG_ERROR("store open failed");
        // The check is fatal because the next line reads the first record.
        ASSERT_EQ(inner.records().size(), 2u);
        auto debug = inner.records()[0];
        EXPECT_EQ(debug.level, fnd::LogLevel::Debug);
        EXPECT_EQ(debug.file, "LogTests.cpp");
        EXPECT_EQ(debug.line, line);
        EXPECT_EQ(debug.message, "item 42 has no thumbnails");
        // TestBody is the method that GoogleTest's TEST macro puts this code into.
        EXPECT_NE(debug.function.find("TestBody"), std::string::npos);
        EXPECT_EQ(inner.count(fnd::LogLevel::Error), 1u);
    }
    VLOG_WARNING("after the inner capture");
    // Two lines came from the inner block and one after it, which makes three.
    EXPECT_EQ(outer.records().size(), 3u);
    EXPECT_TRUE(outer.contains("store open"));
    outer.clear();
    EXPECT_FALSE(outer.contains("store open"));
}

TEST(LogTest, ErrorsAreWrittenAtOnceAfterQueuedWarnings) {
    auto level = fnd::logLevel();
    fnd::setLogLevel(fnd::LogLevel::Warning);
    testing::internal::CaptureStderr();
    VLOG_WARNING("first, written in the background");
    // The error also forces out the warning still in the queue, and ahead of itself, so no flush
    // is needed before the output is read.
    VLOG_ERROR("second, written at once");
    std::string out = testing::internal::GetCapturedStderr();
    // The level is restored before the fatal checks, which could otherwise leave the test with the
    // changed level in force.
    fnd::setLogLevel(level);
    auto first = out.find("WARNING LogTests.cpp:");
    auto second = out.find("ERROR LogTests.cpp:");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_NE(out.find("second, written at once\n"), std::string::npos);

    testing::internal::CaptureStderr();
    VLOG_INFO("not wanted at the warning level");
    VLOG_WARNING("queued");
    // Without the flush, the queued warning might be written only after the capture has ended.
    fnd::flushLog();
    out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("not wanted"), std::string::npos);
    EXPECT_NE(out.find("queued"), std::string::npos);
}

}  // namespace
