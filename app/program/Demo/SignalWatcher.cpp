#include "Demo/SignalWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>

#include "display/DisplayGuard.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"

namespace demo {

namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads and changes: lock-free atomics only, so it stays async-signal-safe.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
// The pipe's write end while a watcher hands the first signal on, else -1.
std::atomic<int> gHandOn{-1};
// Signals received since the last watcher started; when the first SIGINT or SIGTERM among them came (on
// the monotonic clock, in nanoseconds), else -1.
std::atomic<int> gReceived{0};
std::atomic<int> gFirstSignal{0};
std::atomic<std::int64_t> gFirstInsistedAt{-1};
// A second SIGINT or SIGTERM is the person's only this long after the first: `timeout`, or a kill of the
// process group, delivers the same signal twice within moments (to the run, then to its group).
constexpr std::int64_t kSecondSignalAfter = 500'000'000;
// Tests: added to the clock, as though that much time had passed.
std::atomic<std::int64_t> gClockAdvance{0};
// The run's status once its end has begun, else -1.
std::atomic<int> gEndStatus{-1};

// From the handler to a watcher's thread. Made once and never closed, as the handler may write to it at
// any moment; non-blocking, so the handler never waits on it.
struct SignalPipe {
    int read = -1;
    int write = -1;
};

const SignalPipe& signalPipe() {
    static const SignalPipe pipe = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return SignalPipe{};
        return SignalPipe{fds[0], fds[1]};
    }();
    return pipe;
}

[[noreturn]] void endAtOnce(int signal) {
    static constexpr char kLine[] = "vantor app: a second signal: ended at once\n";
    (void)!::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    // A window surface's shared memory the display has not attached yet is not marked by SDL yet.
    display::DisplayGuard::markSharedMemoryForRemoval();
    const int status = gEndStatus.load();
    ::_exit(status >= 0 ? status : 128 + signal);
}

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec + gClockAdvance.load();
}

// Async-signal-safe: atomics, clock_gettime(2), write(2), the display guard's mark of shared memory
// (open(2), read(2), close(2), shmctl(2)) and _exit(2) only.
void onSignal(int signal) {
    const int saved = errno;
    // SIGHUP counts for neither: sent with SIGTERM, it is delivered first (the lower number).
    if (signal != SIGHUP) {
        const std::int64_t now = monotonicNanoseconds();
        std::int64_t first = -1;
        if (!gFirstInsistedAt.compare_exchange_strong(first, now)) {
            if (now - first >= kSecondSignalAfter) endAtOnce(signal);
            // The first one again, within moments: it has been handed on already.
            errno = saved;
            return;
        }
    }
    if (gReceived.fetch_add(1) == 0) {
        gFirstSignal.store(signal);
        const int fd = gHandOn.load();
        const unsigned char number = static_cast<unsigned char>(signal);
        if (fd >= 0) (void)!::write(fd, &number, 1);
    }
    errno = saved;
}

// For the rest of the process: a handler never given back, so no signal finds the default action
// between the run's end and the process's (it would end it with 128 + its number instead of the run's
// status). SIGHUP and SIGINT that the process was started ignoring stay ignored: nohup asked for the
// one, a shell starting a background job for the other. A write to a closed pipe or socket (SIGPIPE) is
// an error of that write, not the process's end.
void installHandler() {
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kWatched) {
        struct sigaction previous {};
        if (signal != SIGTERM && ::sigaction(signal, nullptr, &previous) == 0 &&
            previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction pipe {};
    if (::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// A thread of its own reads the first signal from the pipe and asks the main thread. A handler rather than
// blocked signals: whichever thread the signal is delivered to, even one started before the watcher, it
// reaches the pipe.
struct SignalWatcher::Impl {
    // Set and called on the main thread only; the pointer itself never changes.
    const std::shared_ptr<std::function<void(int)>> handler = std::make_shared<std::function<void(int)>>();
    int stop[2] = {-1, -1};
    std::thread thread;
};

SignalWatcher::SignalWatcher() : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    const SignalPipe& pipe = signalPipe();
    if (pipe.read < 0 || ::pipe2(impl.stop, O_CLOEXEC) != 0) {
        VLOG_ERROR("no pipe for the signals: SIGINT, SIGTERM and SIGHUP end the program at once");
        return;
    }
    // A signal handed on as the last watcher went would end this run: left behind.
    unsigned char stale[16];
    while (::read(pipe.read, stale, sizeof stale) > 0) {
    }
    gEndStatus.store(-1);
    gReceived.store(0);
    gFirstSignal.store(0);
    display::DisplayGuard::afresh();
    gFirstInsistedAt.store(-1);
    gHandOn.store(pipe.write);
    static std::once_flag installed;
    std::call_once(installed, installHandler);
    // capture: synchronous — the destructor joins the thread before `impl` goes.
    impl.thread = std::thread([&impl, from = pipe.read] {
        for (;;) {
            pollfd ready[] = {{from, POLLIN, 0}, {impl.stop[0], POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (ready[1].revents) return;
            unsigned char number = 0;
            if (::read(from, &number, 1) != 1) continue;
            // The main thread may be inside a call to the display that waits for what is not coming.
            display::DisplayGuard::endBegins();
            fnd::dispatchMain([handler = impl.handler, signal = int(number)] {
                if (*handler) return (*handler)(signal);
                ui::Application::shared().terminate();
            });
        }
    });
}

SignalWatcher::~SignalWatcher() {
    Impl& impl = *impl_;
    if (!impl.thread.joinable()) return;
    gHandOn.store(-1);
    const unsigned char stop = 0;
    while (::write(impl.stop[1], &stop, 1) < 0 && errno == EINTR) {
    }
    impl.thread.join();
    ::close(impl.stop[0]);
    ::close(impl.stop[1]);
}

void SignalWatcher::setHandler(std::function<void(int signal)> handler) {
    *impl_->handler = std::move(handler);
}

int SignalWatcher::firstSignal() {
    return gFirstSignal.load();
}

void SignalWatcher::setEndStatus(int status) {
    gEndStatus.store(status);
}

void SignalWatcher::advanceClockForTesting(double seconds) {
    gClockAdvance.fetch_add(static_cast<std::int64_t>(seconds * 1e9));
}

}  // namespace demo
