#include "Demo/SignalWatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"

namespace demo {

namespace {

// The write end of the signal pipe while a watcher runs, as the handler reads it (lock-free, so
// signal-safe).
std::atomic<int> gSignalPipe{-1};

// Async-signal-safe: an atomic load and write(2) only.
void onSignal(int signal) {
    const int saved = errno;
    const int fd = gSignalPipe.load();
    const unsigned char number = static_cast<unsigned char>(signal);
    if (fd >= 0) (void)!::write(fd, &number, 1);
    errno = saved;
}

}  // namespace

// The handler only writes the signal's number into a pipe, and a thread of its own reads it and asks
// the main thread. A handler rather than blocked signals: whichever thread the signal is delivered to,
// even one started before the watcher, it reaches the pipe.
struct SignalWatcher::Impl {
    int pipe[2] = {-1, -1};
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    std::atomic<int> received{0};
    // Set and called on the main thread only; the pointer itself never changes.
    const std::shared_ptr<std::function<void(int)>> handler = std::make_shared<std::function<void(int)>>();
    std::thread thread;
};

SignalWatcher::SignalWatcher() : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    if (::pipe2(impl.pipe, O_CLOEXEC) != 0) {
        VLOG_ERROR("no pipe for the signals: SIGINT and SIGTERM end the program at once");
        return;
    }
    gSignalPipe.store(impl.pipe[1]);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &impl.previousInt);
    ::sigaction(SIGTERM, &action, &impl.previousTerm);
    // capture: synchronous — the destructor joins the thread before `impl` goes.
    impl.thread = std::thread([&impl] {
        unsigned char number = 0;
        while (::read(impl.pipe[0], &number, 1) == 1 && number != 0) {
            if (impl.received.exchange(number) != 0) continue;  // one ending at a time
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
    ::sigaction(SIGINT, &impl.previousInt, nullptr);
    ::sigaction(SIGTERM, &impl.previousTerm, nullptr);
    gSignalPipe.store(-1);
    const unsigned char stop = 0;
    while (::write(impl.pipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    impl.thread.join();
    ::close(impl.pipe[0]);
    ::close(impl.pipe[1]);
}

int SignalWatcher::received() const {
    return impl_->received;
}

void SignalWatcher::setHandler(std::function<void(int signal)> handler) {
    *impl_->handler = std::move(handler);
}

}  // namespace demo
