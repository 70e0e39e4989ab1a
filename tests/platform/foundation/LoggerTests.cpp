// The loggers a program adds decide where lines go; without any, lines go to both.
#include <gtest/gtest.h>

#include "foundation/Log.h"

namespace {

// The list of loggers is shared by the process, so it is emptied on both sides of a test.
class LoggerTest : public testing::Test {
  protected:
    void SetUp() override { fnd::resetLoggersForTesting(); }
    void TearDown() override { fnd::resetLoggersForTesting(); }

    // Logs at error level because errors are written at once; a lower level could still be in the
    // queue when the capture ends.
    static std::string consoleOutput(const char* message) {
        testing::internal::CaptureStderr();
        VLOG_ERROR(message);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(LoggerTest, TheConsoleGetsLinesWithoutLoggersOrWhenAddedAndNotWhenOnlyTheSystemLogIs) {
    EXPECT_TRUE(fnd::loggers().empty());
    EXPECT_NE(consoleOutput("before any logger").find("before any logger"), std::string::npos);

    fnd::addLogger(fnd::Logger::SystemLog);
    // Adding one logger ends the default of writing to both, so the console falls silent until it
    // is added itself.
    EXPECT_EQ(consoleOutput("system log only"), "");

    fnd::addLogger(fnd::Logger::Console);
    // The repeated logger is ignored: it gets no second entry and keeps its first place.
    fnd::addLogger(fnd::Logger::SystemLog);
    EXPECT_EQ(fnd::loggers(), (std::vector<fnd::Logger>{fnd::Logger::SystemLog, fnd::Logger::Console}))
        << "in the order added, each once";
    EXPECT_NE(consoleOutput("both loggers").find("both loggers"), std::string::npos);
}

}  // namespace
