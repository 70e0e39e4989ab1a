#pragma once
// Logging with level, file, function and line. Errors are written synchronously, warnings
// asynchronously, to stderr and syslog(3); info and debug only when VANTOR_LOG_LEVEL asks for them.
//
//   VLOG_ERROR("store open failed: ", error->description());
//
// Never log tokens, passwords or PINs.

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

struct LogRecord {
    LogLevel level;
    std::string file;  // base name
    std::string function;
    int line;
    std::string message;
};

void logMessage(LogLevel level, const char* file, const char* function, int line, std::string message);
// Whether a message of this level is wanted (by the configured level or by a live LogCapture).
bool logLevelEnabled(LogLevel level);
// The level written to stderr and syslog: "warning" unless VANTOR_LOG_LEVEL (error, warning, info,
// debug) says otherwise.
LogLevel logLevel();
void setLogLevel(LogLevel level);
// Waits until asynchronous log writes are done (the program's exit, tests).
void flushLog();

// Where lines are written. Until a logger is added, every line goes to both (tools, the back end,
// tests); once a program adds loggers, lines go to exactly those.
enum class Logger { SystemLog, Console };
// Adding a logger that is already there changes nothing.
void addLogger(Logger logger);
// The loggers added, in the order they were added.
std::vector<Logger> loggers();
void resetLoggersForTesting();

// While alive, records every message (all levels) for tests; nests (every live capture records). While
// a capture is alive, messages are not written to stderr or syslog.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogRecord> records() const;
    bool contains(std::string_view text) const;
    std::size_t count(LogLevel level) const;
    void clear();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

namespace detail {
template <class... Args>
std::string concat(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}
}  // namespace detail

}  // namespace fnd

#define VLOG_AT(level, ...)                                                                             \
    do {                                                                                                \
        if (::fnd::logLevelEnabled(level))                                                              \
            ::fnd::logMessage(level, __FILE__, __func__, __LINE__, ::fnd::detail::concat(__VA_ARGS__)); \
    } while (0)
#define VLOG_ERROR(...) VLOG_AT(::fnd::LogLevel::Error, __VA_ARGS__)
#define VLOG_WARNING(...) VLOG_AT(::fnd::LogLevel::Warning, __VA_ARGS__)
#define VLOG_INFO(...) VLOG_AT(::fnd::LogLevel::Info, __VA_ARGS__)
#define VLOG_DEBUG(...) VLOG_AT(::fnd::LogLevel::Debug, __VA_ARGS__)
