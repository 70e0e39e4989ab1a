/*
 * Sends each message either to the live captures or, when its level passes the threshold, to
 * stderr and syslog as a formatted line. Errors are written on the calling thread after draining
 * the queue; other levels are queued for a detached writer thread that the first of them starts.
 * All of this shares one process-wide state. Where two locks are needed, the write lock is taken
 * before the queue lock, and the capture list's lock before a single capture's.
 */
#include "foundation/Log.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

namespace fnd {

// Shared by a LogCapture and the global capture list. The mutex is needed because any logging
// thread may append while the capture's owner reads.
struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
};

namespace {

// The text is already formatted; the level is kept beside it to choose the syslog priority at
// write time.
struct Line {
    LogLevel level;
    std::string text;  // without the trailing newline
};

// The match is exact and case-sensitive, so an unset variable or "ERROR" gives Warning. It is read
// once, when the shared state is built.
LogLevel levelFromEnvironment() {
    const char* value = std::getenv("VANTOR_LOG_LEVEL");
    std::string_view v = value ? value : "";
    if (v == "error") return LogLevel::Error;
    if (v == "info") return LogLevel::Info;
    if (v == "debug") return LogLevel::Debug;
    return LogLevel::Warning;
}

struct LogState {
    // A message passes when its value is not above this: at Warning (1), Error (0) passes and Info
    // (2) does not.
    std::atomic<int> level{static_cast<int>(levelFromEnvironment())};

    // Lets logMessage skip captureMutex when no capture is alive.
    std::atomic<int> captureCount{0};
    std::mutex captureMutex;
    std::vector<std::shared_ptr<LogCapture::State>> captures;

    // Warnings and below go through one background writer; errors are written on the caller's thread
    // after whatever is still queued, so the order of lines is kept.
    std::mutex writeMutex;
    // Guards queue and writerStarted. Taking writeMutex while holding this one could deadlock with
    // drainQueue, which locks them the other way round.
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<Line> queue;
    bool writerStarted = false;
    std::once_flag syslogOpened;

    // Bit 1 the system log, bit 2 the console; 0 until a logger is added (then both are written).
    std::atomic<int> loggerMask{0};
    std::mutex loggerMutex;
    std::vector<Logger> loggers;
};

// Separate bits, so that both loggers together give mask 3.
int loggerBit(Logger logger) {
    return logger == Logger::SystemLog ? 1 : 2;
}

LogState& logState() {
    // Never destroyed: the writer thread and late messages during exit may still use it.
    static LogState* s = new LogState;
    return *s;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Warning:
            return "WARNING";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Debug:
            return "DEBUG";
    }
    return "";
}

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return LOG_ERR;
        case LogLevel::Warning:
            return LOG_WARNING;
        case LogLevel::Info:
            return LOG_INFO;
        case LogLevel::Debug:
            return LOG_DEBUG;
    }
    return LOG_NOTICE;
}

// Called with writeMutex held.
void writeLine(LogState& s, const Line& line) {
    // Runs before the first syslog call, whichever thread gets here first.
    std::call_once(s.syslogOpened, [] { openlog("vantor", LOG_PID, LOG_USER); });
    std::string out;
    {
        using namespace std::chrono;
        auto now = system_clock::now();
        std::time_t t = system_clock::to_time_t(now);
        // The milliseconds come from the same reading as the seconds, so the two parts of the
        // stamp agree.
        auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm tm{};
        // The stamp is in UTC and shows when the line is written, which for a queued line is later
        // than when it was logged.
        gmtime_r(&t, &tm);
        char stamp[48];
        std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        // Continues at the end of the 19 characters strftime wrote, so 7 ms appends ".007".
        std::snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(ms));
        out = std::string(stamp) + " vantor[" + std::to_string(getpid()) + "] ";
    }
    out += line.text;
    out += '\n';
    // Read once, so both outputs are decided from the same set of loggers.
    const int mask = s.loggerMask.load();
    if (mask == 0 || (mask & loggerBit(Logger::Console))) {
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
    }
    // The text goes through "%s" so that a percent sign in a message is not taken as a format.
    if (mask == 0 || (mask & loggerBit(Logger::SystemLog)))
        syslog(syslogPriority(line.level), "%s", line.text.c_str());
}

// Writes every queued line; called with writeMutex held.
void drainQueue(LogState& s) {
    std::deque<Line> pending;
    {
        // The swap keeps this lock short: other threads can queue lines during the slow output,
        // and those wait for the next drain.
        std::lock_guard lock(s.queueMutex);
        pending.swap(s.queue);
    }
    for (const auto& line : pending) writeLine(s, line);
}

// Never returns. The queue lock is released before the write lock is taken, so another thread may
// drain first; drainQueue then finds nothing and the loop waits again. Lines leave the queue only
// under writeMutex, which lets flushLog wait for a batch being written.
void writerLoop(LogState& s) {
    for (;;) {
        {
            std::unique_lock lock(s.queueMutex);
            s.queueChanged.wait(lock, [&] { return !s.queue.empty(); });
        }
        std::lock_guard write(s.writeMutex);
        drainQueue(s);
    }
}

// "a/b/Log.cpp" gives "Log.cpp"; a name without a slash is returned whole, and null gives an empty
// string.
std::string baseName(const char* file) {
    std::string_view f = file ? file : "";
    auto slash = f.find_last_of('/');
    return std::string(slash == std::string_view::npos ? f : f.substr(slash + 1));
}

}  // namespace

void logMessage(LogLevel level, const char* file, const char* function, int line, std::string message) {
    auto& s = logState();
    if (s.captureCount.load() > 0) {
        std::lock_guard lock(s.captureMutex);
        // Checked again under the lock, since the last capture may have ended after the counter
        // was read.
        if (!s.captures.empty()) {
            LogRecord record{level, baseName(file), function ? function : "", line, message};
            for (auto& capture : s.captures) {
                std::lock_guard recordLock(capture->mutex);
                capture->records.push_back(record);
            }
            return;
        }
    }
    // Comes after the captures, which record every level whatever the threshold.
    if (static_cast<int>(level) > s.level.load()) return;

    // For example "WARNING Store.cpp:42 (open): text".
    Line out{level, std::string(levelName(level)) + " " + baseName(file) + ":" + std::to_string(line) + " (" +
                        (function ? function : "") + "): " + message};
    if (level == LogLevel::Error) {
        // Held across both the drain and the write, so that no other line gets between the queued
        // ones and this error.
        std::lock_guard write(s.writeMutex);
        drainQueue(s);
        writeLine(s, out);
        return;
    }
    std::lock_guard lock(s.queueMutex);
    s.queue.push_back(std::move(out));
    // Tested under queueMutex, so only one writer thread is ever started.
    if (!s.writerStarted) {
        s.writerStarted = true;
        std::thread([&s] { writerLoop(s); }).detach();
        std::atexit(flushLog);  // queued warnings reach stderr before the process ends
    }
    s.queueChanged.notify_one();
}

// Accepts whatever logMessage would record or write, so the VLOG macros build the message text
// only when it is wanted.
bool logLevelEnabled(LogLevel level) {
    auto& s = logState();
    return static_cast<int>(level) <= s.level.load() || s.captureCount.load() > 0;
}

LogLevel logLevel() {
    return static_cast<LogLevel>(logState().level.load());
}

void setLogLevel(LogLevel level) {
    logState().level.store(static_cast<int>(level));
}

// Waits for a batch in progress by taking writeMutex, then writes the remaining lines on the
// calling thread.
void flushLog() {
    auto& s = logState();
    std::lock_guard write(s.writeMutex);
    drainQueue(s);
}

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
    auto& s = logState();
    std::lock_guard lock(s.captureMutex);
    s.captures.push_back(state_);
    s.captureCount.fetch_add(1);
}

LogCapture::~LogCapture() {
    auto& s = logState();
    std::lock_guard lock(s.captureMutex);
    // Removes by pointer identity, so other nested captures keep recording.
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), state_), s.captures.end());
    s.captureCount.fetch_sub(1);
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

// Searches the message text alone, not file or function names; an empty text matches once there is
// any record.
bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->records.begin(), state_->records.end(),
                       [&](const LogRecord& r) { return r.message.find(text) != std::string::npos; });
}

// Counts this exact level, not the more severe ones as well.
std::size_t LogCapture::count(LogLevel level) const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(std::count_if(state_->records.begin(), state_->records.end(),
                                                  [&](const LogRecord& r) { return r.level == level; }));
}

void LogCapture::clear() {
    std::lock_guard lock(state_->mutex);
    state_->records.clear();
}

// The first logger added moves the mask off 0 and so narrows output from both destinations to that
// one.
void addLogger(Logger logger) {
    auto& s = logState();
    std::lock_guard lock(s.loggerMutex);
    if (std::find(s.loggers.begin(), s.loggers.end(), logger) != s.loggers.end()) return;
    s.loggers.push_back(logger);
    s.loggerMask.fetch_or(loggerBit(logger));
}

std::vector<Logger> loggers() {
    auto& s = logState();
    std::lock_guard lock(s.loggerMutex);
    return s.loggers;
}

void resetLoggersForTesting() {
    auto& s = logState();
    std::lock_guard lock(s.loggerMutex);
    s.loggers.clear();
    // A mask of 0 means both outputs again.
    s.loggerMask.store(0);
}

}  // namespace fnd
