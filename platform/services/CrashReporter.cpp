/*
 * Stores non-fatal reports and one short fatal record per run as JSON lines, and passes the
 * non-fatal ones to registered recorders. Starting opens the fatal file, publishes its descriptor
 * in an atomic and hooks the terminate handler and five signals. Non-fatal reports go to the file
 * and then to the recorders under the reporter's mutex, so both get them in the same order. The
 * fatal paths take no such lock: they share the descriptor and a flag, and whichever sets the flag
 * first writes the record before control passes to the earlier handler.
 */
#include "services/CrashReporter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <nlohmann/json.hpp>

#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "services/detail/Termination.h"

namespace svc {

namespace {

constexpr const char* kFolder = "crashes";
constexpr std::size_t kNonFatalFileMaxBytes = 256 * 1024;
// A fatal record is written at most once per run; the file is rotated at start when it grew this large.
constexpr off_t kFatalFileMaxBytes = 64 * 1024;
constexpr std::size_t kMaxFatalWhatBytes = 1024;

struct FatalSignal {
    int number;
    const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"}};
constexpr std::size_t kSignalCount = std::size(kFatalSignals);

// Read by the fatal handlers, which must not lock: the descriptor of crashes/fatal.jsonl (-1 when not
// started) and whether this run already has its fatal record.
std::atomic<int> gFatalFd{-1};
std::atomic<bool> gFatalRecorded{false};
std::atomic<std::terminate_handler> gCrashPreviousTerminate{nullptr};
struct sigaction gPreviousActions[kSignalCount];
std::once_flag gHandlersOnce;
// Lets the handler run after a stack overflow on the starting thread.
alignas(16) char gAlternateStack[64 * 1024];

// Appends the decimal digits of `value` to `out`; async-signal-safe.
std::size_t appendDecimal(char* out, long long value) {
    // Digits are produced last first and then copied in reverse: 305 fills the buffer with 5, 0, 3
    // and comes out as 305. A 64-bit value needs at most 20 characters, sign included.
    char digits[24];
    std::size_t n = 0;
    bool negative = value < 0;
    // Negating after the conversion to unsigned also works for the smallest long long, whose
    // positive counterpart does not fit the signed type.
    unsigned long long v =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // The body runs at least once, so 0 gives one digit; an empty number would make the record
    // invalid JSON.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    std::size_t written = 0;
    if (negative) out[written++] = '-';
    while (n > 0) out[written++] = digits[--n];
    return written;
}

// Copies without the closing zero byte and returns the count, which the caller adds to its offset
// to chain pieces. The buffer must have room for the whole text.
std::size_t appendText(char* out, const char* text) {
    std::size_t n = 0;
    while (text[n]) {
        out[n] = text[n];
        ++n;
    }
    return n;
}

void onFatalSignal(int number, siginfo_t* info, void*) {
    std::size_t index = 0;
    while (index < kSignalCount && kFatalSignals[index].number != number) ++index;
    if (index == kSignalCount) return;

    int fd = gFatalFd.load();
    // The descriptor is tested first, so the flag stays clear while nothing is started. exchange
    // returns the old flag: when several threads fail at once, just one of them writes.
    if (fd >= 0 && !gFatalRecorded.exchange(true)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The longest line fits well: 23 bytes up to the time, at most 20 for the number, 11
        // before the signal name, 7 for the name and 3 to close make 64.
        char line[128];
        std::size_t n = appendText(line, "{\"type\":\"fatal\",\"time\":");
        n += appendDecimal(line + n, static_cast<long long>(now.tv_sec));
        n += appendText(line + n, ",\"signal\":\"");
        n += appendText(line + n, kFatalSignals[index].name);
        n += appendText(line + n, "\"}\n");
        writeFully(fd, line, n);
    }

    // Hand the signal to whoever handled it before us. A fault raised by the processor happens again
    // when we return; a signal sent by raise() or abort() is sent again (it stays blocked until we return).
    ::sigaction(number, &gPreviousActions[index], nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(number);
}

void installSignalHandlers() {
    stack_t current{};
    // An alternate stack that is already set up on this thread is left in place.
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack{};
        stack.ss_sp = gAlternateStack;
        stack.ss_size = sizeof gAlternateStack;
        ::sigaltstack(&stack, nullptr);
    }
    // Each old action is saved at its signal's index in kFatalSignals; onFatalSignal uses the same
    // index to put it back.
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i].number, &action, &gPreviousActions[i]);
    }
}

int openFatalFile() {
    const std::string folder = fnd::files::join(fnd::files::dataFolder(), kFolder);
    if (auto created = fnd::files::createDirectories(folder, 0700); !created) {
        VLOG_WARNING("crash reports folder not created: ", created.error()->description());
        return -1;
    }
    const std::string path = fnd::files::join(folder, "fatal.jsonl");
    // Rotation must come before the open, because an open descriptor would follow the renamed
    // file.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size > kFatalFileMaxBytes)
        std::rename(path.c_str(), (path + ".1").c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) VLOG_WARNING("fatal record file not opened: ", path);
    return fd;
}

}  // namespace

CrashReporter::CrashReporter() : nonFatalFile_(kFolder, "nonfatal.jsonl", kNonFatalFileMaxBytes) {}

std::shared_ptr<CrashReporter> CrashReporter::sharedInstance() {
    // Never destroyed: the fatal handlers may run while the program ends.
    static auto* shared = new std::shared_ptr<CrashReporter>(std::make_shared<CrashReporter>());
    return *shared;
}

void CrashReporter::startWithAPIKey(const std::string& key) {
    if (key.empty()) {
        VLOG_WARNING("crash reporter not started: no key");
        return;
    }
    std::lock_guard lock(mutex_);
    // The new file is open before its descriptor replaces the old one, which is closed last. If
    // opening fails, -1 is stored: the reporter still counts as started and takes non-fatal
    // reports, but the handlers write no fatal record.
    int old = gFatalFd.exchange(openFatalFile());
    if (old >= 0) ::close(old);
    started_ = true;
    // A second installation would save our own handlers as the previous ones, and the hand-over at
    // the end of each would then lead back to itself.
    std::call_once(gHandlersOnce, [] {
        gCrashPreviousTerminate = std::set_terminate(&CrashReporter::onTerminate);
        installSignalHandlers();
    });
}

bool CrashReporter::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void CrashReporter::reportNonFatal(const std::string& name, const std::string& reason,
                                   const fnd::Dictionary& userInfo) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        VLOG_WARNING("crash reporter not started; non-fatal report dropped: ", name);
        return;
    }
    fnd::Value report = fnd::Value::dictionary({{"type", "nonfatal"},
                                                {"time", fnd::currentClock().now()},
                                                {"name", name},
                                                {"reason", reason},
                                                {"userInfo", userInfo}});
    if (auto written = nonFatalFile_.append({fnd::toJSON(report)}); !written)
        VLOG_WARNING("non-fatal report not written: ", written.error()->description());
    // Recorders are told even when the file write failed. The mutex is still held, so a recorder's
    // destructor waits here and cannot remove it in the middle of a call.
    for (auto* recorder : recorders_) recorder->record(report);
}

void CrashReporter::resetForTesting() {
    std::lock_guard lock(mutex_);
    started_ = false;
    // The handlers stay installed; with -1 they skip the record and go straight to the earlier
    // ones. The recorders stay registered too.
    int old = gFatalFd.exchange(-1);
    if (old >= 0) ::close(old);
}

// Setting the flag here also keeps the signal path quiet: the abort() at the end raises SIGABRT,
// and onFatalSignal then finds the record already made.
void CrashReporter::onTerminate() {
    int fd = gFatalFd.load();
    if (fd >= 0 && !gFatalRecorded.exchange(true)) {
        // Building the record allocates and may throw. Swallowing that lets the previous handler
        // still run.
        try {
            std::string type = detail::currentExceptionTypeName();
            nlohmann::json record{{"type", "fatal"}, {"time", fnd::currentClock().now()}};
            if (type.empty()) {
                record["reason"] = "terminate called without an active exception";
            } else {
                record["reason"] = "uncaught exception";
                record["exception"] = type;
                record["what"] = detail::truncateUTF8(detail::currentExceptionMessage(), kMaxFatalWhatBytes);
            }
            // Invalid UTF-8 in the message would make a strict dump throw and lose the record, so
            // such bytes are replaced.
            std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
            writeFully(fd, line.data(), line.size());
        } catch (...) {
        }
    }
    if (auto previous = gCrashPreviousTerminate.load()) previous();
    // A terminate handler must not return; this ends the process when there was no previous
    // handler or it came back.
    std::abort();
}

// ---- CrashRecorder ----

CrashRecorder::CrashRecorder() {
    auto reporter = CrashReporter::sharedInstance();
    std::lock_guard lock(reporter->mutex_);
    reporter->recorders_.push_back(this);
}

CrashRecorder::~CrashRecorder() {
    auto reporter = CrashReporter::sharedInstance();
    std::lock_guard lock(reporter->mutex_);
    std::erase(reporter->recorders_, this);
}

std::vector<fnd::Value> CrashRecorder::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

void CrashRecorder::clear() {
    std::lock_guard lock(mutex_);
    reports_.clear();
}

void CrashRecorder::record(const fnd::Value& report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(report);
}

}  // namespace svc
