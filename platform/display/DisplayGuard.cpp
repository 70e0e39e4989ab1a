#include "display/DisplayGuard.h"

#include <poll.h>
#include <setjmp.h>

#include <atomic>
#include <mutex>
#include <sstream>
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
std::atomic<int> gSocket{-1};
std::atomic<unsigned long> gWindow{0};

XIOErrorHandler gReplacedIOHandler = nullptr;
XErrorHandler gReplacedErrorHandler = nullptr;

// Where the guarded call under way on this thread is left, should a connection break inside it.
thread_local sigjmp_buf* tPoint = nullptr;

std::string nameOf(Display* display) {
    const char* name = display ? detail::xLibrary().displayString(display) : nullptr;
    return name ? name : "";
}

// The first reason to leave SDL's video is the one kept.
void leave(State why, const std::string& name) {
    {
        std::lock_guard lock(gMutex);
        if (gState.load() != State::Working) return;
        gLeftName = name;
        gState.store(why);
    }
    if (why == State::Lost)
        VLOG_INFO("X library: the connection to ", name, " broke; SDL's display is asked nothing more");
    else
        VLOG_INFO("X library: another program destroyed the window on ", name,
                  "; SDL's display is asked nothing more");
}

// A connection broke. Inside a guarded call (SDL's, on this thread) the call is left; the watched
// connection met outside one is only noted, its exit handler then letting the call return; another
// connection of the process is the handler's that was there before (the library's: its lines, exit 1).
// Never returns into the call inside a guard: the library calls it with the connection's lock let go
// but the display's own (XLockDisplay's) taken, and the connection is never used again.
int connectionBroke(Display* display) {
    const bool guarded = tPoint != nullptr;
    if (!guarded && display != gWatched.load()) return gReplacedIOHandler ? gReplacedIOHandler(display) : 0;
    leave(State::Lost, nameOf(display));
    if (guarded) siglongjmp(*std::exchange(tPoint, nullptr), 1);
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
    if (sigsetjmp(point, 0) != 0) {
        tPoint = outer;
        return false;
    }
    tPoint = &point;
    call(context);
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
    }
    gSocket.store(socket);
    gWindow.store(window);
    gWatched.store(static_cast<Display*>(xDisplay));
}

void DisplayGuard::unwatch() {
    gWatched.store(nullptr);
    gWindow.store(0);
    gSocket.store(-1);
}

bool DisplayGuard::hungUp() {
    if (left()) return true;
    const int socket = gSocket.load();
    if (socket < 0) return false;
    // The server's end closed: POLLHUP on a local socket, POLLRDHUP on TCP (an ssh-forwarded display).
    pollfd watched{socket, POLLRDHUP, 0};
    if (::poll(&watched, 1, 0) <= 0 || !(watched.revents & (POLLHUP | POLLRDHUP | POLLERR))) return false;
    std::string name;
    {
        std::lock_guard lock(gMutex);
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

}  // namespace display
