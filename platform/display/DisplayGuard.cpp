#include "display/DisplayGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/eventfd.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "display/detail/XLibrary.h"
#include "foundation/Log.h"

namespace display {

namespace {

using State = DisplayGuard::State;

std::atomic<State> gState{State::Working};
// The display named in why(), and the watched connection's name; with the move out of Working.
std::mutex gMutex;
std::string gLeftName;
std::string gWatchedName;
std::atomic<Display*> gWatched{nullptr};
// The guard's own descriptor of the watched connection's socket (a duplicate), from watch() to unwatch():
// looked at for a hang-up and shut when a call is left, also while SDL closes its own descriptor, whose
// number the kernel may give to another file at once. Used and closed under gMutex.
int gHold = -1;
// The guard's own descriptors of the process's other connections to the same server, from watch() to
// unwatch(): SDL's second one, its wake-up's, which its quit closes after the watched one, waiting for the
// server too. Shut with the watched one when a call is left as stuck. Under gMutex.
constexpr int kOtherHolds = 4;
int gOtherHolds[kOtherHolds] = {-1, -1, -1, -1};
std::atomic<unsigned long> gWindow{0};

// The thread the watched connection is used on (the window's), and since when (steady nanoseconds) its
// outermost guarded call has been under way: 0 while none is.
std::atomic<pthread_t> gWatchingThread{};
std::atomic<std::int64_t> gCallSince{0};
// The run's end has begun (endBegins); the stuck-call watch has shut the connection's reading end.
std::atomic<bool> gEnding{false};
std::atomic<bool> gShutAsStuck{false};

// The stuck-call watch: a thread of its own from watch() to unwatch(), asleep until the run's end begins.
// Never destroyed: a process that exits with a window still open is not ended by a joinable thread.
std::thread& gStuckWatch = *new std::thread;
std::atomic<bool> gStopStuckWatch{false};
int gStuckWake = -1;

XIOErrorHandler gReplacedIOHandler = nullptr;
XErrorHandler gReplacedErrorHandler = nullptr;

// Where the guarded call under way on this thread is left, should a connection break inside it.
thread_local sigjmp_buf* tPoint = nullptr;

std::string nameOf(Display* display) {
    const char* name = display ? detail::xLibrary().displayString(display) : nullptr;
    return name ? name : "";
}

std::int64_t steadyNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool onWatchingThread() {
    return ::pthread_equal(::pthread_self(), gWatchingThread.load()) != 0;
}

// One line of /proc/self/maps: the private System V shared memory segment it maps ("/SYSV00000000": the
// key, in hex, is IPC_PRIVATE; its inode is the segment's id), else -1. A segment with a key is shared by
// whoever knows the key (ALSA's dmix), not SDL's. No allocation: it runs in a signal handler too.
int privateSharedMemoryMapped(const char* line) {
    const char* at = line;
    for (int field = 0; field < 4; ++field) {
        while (*at && *at != ' ') ++at;
        while (*at == ' ') ++at;
    }
    long long inode = 0;
    while (*at >= '0' && *at <= '9') inode = inode * 10 + (*at++ - '0');
    while (*at == ' ') ++at;
    constexpr char kSystemV[] = "/SYSV00000000";
    for (std::size_t i = 0; i + 1 < sizeof kSystemV; ++i)
        if (at[i] != kSystemV[i]) return -1;
    return static_cast<int>(inode);
}

// Holds a descriptor of every other socket of the process whose peer is the watched socket's (the same X
// server, as the connection was opened: a local socket's name, or a forwarded display's address). Under
// gMutex.
void holdOtherConnections(int socket) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    struct stat watched {};
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        ::fstat(socket, &watched) != 0)
        return;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    ino_t held[kOtherHolds] = {};
    int count = 0;
    while (const dirent* entry = ::readdir(fds)) {
        if (count == kOtherHolds) break;
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
        struct stat other {};
        if (::fstat(static_cast<int>(fd), &other) != 0 || !S_ISSOCK(other.st_mode) ||
            other.st_ino == watched.st_ino || std::find(held, held + count, other.st_ino) != held + count)
            continue;
        sockaddr_storage otherPeer{};
        socklen_t otherLength = sizeof otherPeer;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&otherPeer), &otherLength) != 0 ||
            otherLength != peerLength || std::memcmp(&otherPeer, &peer, peerLength) != 0)
            continue;
        const int hold = ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
        if (hold < 0) continue;
        held[count] = other.st_ino;
        gOtherHolds[count++] = hold;
    }
    ::closedir(fds);
}

void closeOtherHolds() {
    for (int& hold : gOtherHolds) {
        if (hold >= 0) ::close(hold);
        hold = -1;
    }
}

// The first reason to leave SDL's video is the one kept. From then on nothing more is read from the
// watched connection: its reading end is shut, so that a call under way waiting on it (for a notice about
// the window destroyed, or a reply) fails instead, through the I/O-error path.
void leave(State why, const std::string& name) {
    {
        std::lock_guard lock(gMutex);
        if (gState.load() != State::Working) return;
        gLeftName = name;
        gState.store(why);
        if (gHold >= 0) ::shutdown(gHold, SHUT_RD);
    }
    DisplayGuard::markSharedMemoryForRemoval();
    if (why == State::WindowDestroyed)
        VLOG_INFO("X library: another program destroyed the window on ", name,
                  "; SDL's display is asked nothing more");
    else if (gShutAsStuck.load())
        VLOG_INFO("X library: a call on ", name, " had not returned ", DisplayGuard::kStuckSeconds,
                  " s after the run's end began; SDL's display is asked nothing more");
    else
        VLOG_INFO("X library: the connection to ", name, " broke; SDL's display is asked nothing more");
}

// Until stopped: once the run's end has begun, every tenth of a second, whether the watched thread's call
// under way has gone on for kStuckSeconds; if so, its connection's reading end is shut, once.
void watchForStuckCalls(int wake) {
    for (;;) {
        const bool looking = gEnding.load() && !gShutAsStuck.load() && gState.load() == State::Working;
        pollfd woken{wake, POLLIN, 0};
        ::poll(&woken, 1, looking ? 100 : -1);
        if (woken.revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(wake, &count, sizeof count);
        }
        if (gStopStuckWatch.load()) return;
        if (!looking) continue;
        const std::int64_t since = gCallSince.load();
        if (since == 0 || steadyNanoseconds() - since < std::int64_t(DisplayGuard::kStuckSeconds * 1e9))
            continue;
        std::lock_guard lock(gMutex);
        if (gHold < 0 || gShutAsStuck.exchange(true)) continue;
        ::shutdown(gHold, SHUT_RD);
        for (int hold : gOtherHolds)
            if (hold >= 0) ::shutdown(hold, SHUT_RD);
    }
}

void pokeStuckWatch() {
    if (gStuckWake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(gStuckWake, &one, sizeof one);
}

void stopStuckWatch() {
    if (!gStuckWatch.joinable()) return;
    gStopStuckWatch.store(true);
    pokeStuckWatch();
    gStuckWatch.join();
}

// The connections left where they broke, the process's for good: held here, what the X library holds
// for one is still held, also for one that broke while it was being opened (which nothing else holds).
std::atomic<Display*> gBroken[4] = {};

void keepBroken(Display* display) {
    for (auto& kept : gBroken) {
        Display* none = nullptr;
        if (kept.load() == display || kept.compare_exchange_strong(none, display)) return;
    }
}

// A connection broke. Inside a guarded call (SDL's, on this thread) the call is left; the watched
// connection met outside one is only noted, its exit handler then letting the call return; another
// connection of the process is the handler's that was there before (the library's: its lines, exit 1).
// Never returns into the call inside a guard: the library calls it with the connection's lock let go
// but the display's own (XLockDisplay's) taken, and the connection is never used again.
int connectionBroke(Display* display) {
    const bool guarded = tPoint != nullptr;
    if (!guarded && display != gWatched.load()) return gReplacedIOHandler ? gReplacedIOHandler(display) : 0;
    keepBroken(display);
    leave(State::Lost, nameOf(display));
    if (guarded) {
        // The loss may have been noticed before this call made a segment (a window surface made anew while
        // the watch saw the hang-up): the call's own mark is skipped by the jump.
        DisplayGuard::markSharedMemoryForRemoval();
        siglongjmp(*std::exchange(tPoint, nullptr), 1);
    }
    return 0;
}

// SDL's own handler passes on what it does not expect. An error naming the watched window says it is no
// more (destroyed by another program); any other is logged, not the end of the process.
int protocolError(Display* display, XErrorEvent* error) {
    if (tPoint == nullptr && display != gWatched.load())
        return gReplacedErrorHandler ? gReplacedErrorHandler(display, error) : 0;
    const unsigned long window = gWindow.load();
    if (window != 0 && error->resourceid == window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        leave(State::WindowDestroyed, nameOf(display));
        return 0;
    }
    std::ostringstream resource;
    resource << std::hex << error->resourceid;
    VLOG_WARNING("X library: error ", int(error->error_code), " for request ", int(error->request_code), ".",
                 int(error->minor_code), " on resource 0x", resource.str());
    return 0;
}

// Before SDL's first call on the display: SDL keeps the protocol-error handler it finds, to pass on what
// its own does not expect, and sets no I/O-error handler.
void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        const auto& x = detail::xLibrary();
        if (!x.setIOErrorHandler || !x.setErrorHandler || !x.displayString) return;
        gReplacedIOHandler = x.setIOErrorHandler(&connectionBroke);
        gReplacedErrorHandler = x.setErrorHandler(&protocolError);
    });
}

}  // namespace

bool DisplayGuard::runCall(void (*call)(void*), void* context) {
    if (left()) return false;
    prepare();
    if (hungUp()) return false;
    sigjmp_buf point;
    sigjmp_buf* const outer = tPoint;
    // The watched thread's outermost call is timed, for the stuck-call watch.
    const bool timed = outer == nullptr && onWatchingThread();
    if (sigsetjmp(point, 0) != 0) {
        tPoint = outer;
        if (timed) gCallSince.store(0);
        return false;
    }
    tPoint = &point;
    if (timed) gCallSince.store(steadyNanoseconds());
    call(context);
    if (timed) gCallSince.store(0);
    tPoint = outer;
    return true;
}

DisplayGuard::State DisplayGuard::state() {
    return gState.load();
}

bool DisplayGuard::left() {
    return gState.load() != State::Working;
}

std::string DisplayGuard::why() {
    std::lock_guard lock(gMutex);
    switch (gState.load()) {
        case State::Lost:
            return "display lost: the X display \"" + gLeftName + "\" went away or closed the connection";
        case State::WindowDestroyed:
            return "window destroyed: another program destroyed the window on the X display \"" + gLeftName +
                   "\"";
        case State::Working:
            break;
    }
    return {};
}

void DisplayGuard::watch(void* xDisplay, int socket, unsigned long window, const std::string& name) {
    {
        std::lock_guard lock(gMutex);
        gWatchedName = name;
        if (gHold >= 0) ::close(gHold);
        closeOtherHolds();
        gHold = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (gHold >= 0) holdOtherConnections(socket);
        if (gHold < 0)
            VLOG_WARNING(
                "display: no descriptor left to watch the connection with: its hang-up is met only "
                "by SDL's calls, and a call that hangs at the run's end is not left");
    }
    gWindow.store(window);
    gWatched.store(static_cast<Display*>(xDisplay));
    gWatchingThread.store(::pthread_self());
    stopStuckWatch();
    if (gStuckWake < 0) gStuckWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (gStuckWake < 0) return;
    gStopStuckWatch.store(false);
    gShutAsStuck.store(false);
    try {
        gStuckWatch = std::thread(&watchForStuckCalls, gStuckWake);
    } catch (const std::system_error&) {
        VLOG_WARNING("display: no thread to watch for calls that hang at the run's end");
    }
}

void DisplayGuard::unwatch() {
    stopStuckWatch();
    gEnding.store(false);
    gWatchingThread.store(pthread_t{});
    gWatched.store(nullptr);
    gWindow.store(0);
    std::lock_guard lock(gMutex);
    if (gHold >= 0) ::close(gHold);
    gHold = -1;
    closeOtherHolds();
}

void DisplayGuard::endBegins() {
    if (gEnding.exchange(true)) return;
    pokeStuckWatch();
}

bool DisplayGuard::endBegun() {
    return gEnding.load();
}

void DisplayGuard::afresh() {
    gEnding.store(false);
}

bool DisplayGuard::hungUp() {
    if (left()) return true;
    std::string name;
    {
        std::lock_guard lock(gMutex);
        if (gHold < 0) return false;
        // The server's end closed: POLLHUP on a local socket, POLLRDHUP on TCP (an ssh-forwarded display).
        pollfd watched{gHold, POLLRDHUP, 0};
        if (::poll(&watched, 1, 0) <= 0 || !(watched.revents & (POLLHUP | POLLRDHUP | POLLERR))) return false;
        name = gWatchedName;
    }
    leave(State::Lost, name);
    return true;
}

void DisplayGuard::windowDestroyed() {
    std::string name;
    {
        std::lock_guard lock(gMutex);
        name = gWatchedName;
    }
    leave(State::WindowDestroyed, name);
}

// Every private segment this process made and still has attached, not marked yet: SDL's own mark may be
// skipped.
// Async-signal-safe: open(2), read(2), close(2) and shmctl(2) on the stack, errno kept.
void DisplayGuard::markSharedMemoryForRemoval() {
    const int saved = errno;
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        errno = saved;
        return;
    }
    const pid_t self = ::getpid();
    char chunk[4096];
    char line[512];
    std::size_t length = 0;
    for (;;) {
        const ssize_t got = ::read(maps, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] != '\n') {
                if (length + 1 < sizeof line) line[length++] = chunk[i];
                continue;
            }
            line[length] = '\0';
            length = 0;
            const int id = privateSharedMemoryMapped(line);
            shmid_ds segment{};
            if (id < 0 || ::shmctl(id, IPC_STAT, &segment) != 0 || segment.shm_cpid != self) continue;
            if (!(segment.shm_perm.mode & SHM_DEST)) ::shmctl(id, IPC_RMID, nullptr);
        }
    }
    ::close(maps);
    errno = saved;
}

}  // namespace display
