#include "display/XConnectionWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <setjmp.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "foundation/Log.h"

namespace display {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The X library's calls, taken from the copy SDL opened (the program does not list the library).
using IOErrorHandler = int (*)(Display*);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);
using DisplayString = char* (*)(Display*);
using ConnectionNumber = int (*)(Display*);
using UnmapWindow = int (*)(Display*, Window);
using Sync = int (*)(Display*, Bool);

struct Library {
    SetIOErrorHandler setIOErrorHandler = nullptr;
    SetIOErrorExitHandler setIOErrorExitHandler = nullptr;
    DisplayString displayString = nullptr;
    ConnectionNumber connectionNumber = nullptr;
    UnmapWindow unmapWindow = nullptr;
    Sync sync = nullptr;
};

// Opened by its soname, as SDL opens it, and kept open: the handlers stay set in the library SDL calls.
const Library& library() {
    static const Library loaded = [] {
        Library l;
        void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return l;
        l.setIOErrorHandler = reinterpret_cast<SetIOErrorHandler>(::dlsym(handle, "XSetIOErrorHandler"));
        l.setIOErrorExitHandler =
            reinterpret_cast<SetIOErrorExitHandler>(::dlsym(handle, "XSetIOErrorExitHandler"));
        l.displayString = reinterpret_cast<DisplayString>(::dlsym(handle, "XDisplayString"));
        l.connectionNumber = reinterpret_cast<ConnectionNumber>(::dlsym(handle, "XConnectionNumber"));
        l.unmapWindow = reinterpret_cast<UnmapWindow>(::dlsym(handle, "XUnmapWindow"));
        l.sync = reinterpret_cast<Sync>(::dlsym(handle, "XSync"));
        return l;
    }();
    return loaded;
}

// The wake-up: a count any thread adds to, read beside the connection.
struct WakeSignal {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    ~WakeSignal() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

struct XConnectionWatch::State {
    Display* display = nullptr;
    Window window = 0;
    std::string name;
    int socket = -1;
    std::shared_ptr<const WakeSignal> wake = std::make_shared<const WakeSignal>();
    std::atomic<bool> lost{false};
    IOErrorHandler replaced = nullptr;
};

namespace {

std::atomic<XConnectionWatch::State*> gWatched{nullptr};
// Where SDL's teardown under way on this thread is left, should a connection of SDL's own break in it.
thread_local sigjmp_buf* tTeardown = nullptr;

// The connection broke: noted, in place of the library's lines on stderr. Another connection of SDL's
// (one the window does not use) ends the process as the library would, unless it breaks in SDL's
// teardown: the server has gone, and the teardown is left there (runSDLTeardown).
int connectionBroke(Display* display) {
    auto* state = gWatched.load();
    if (!state || state->display != display) {
        if (state && tTeardown) {
            sigjmp_buf* teardown = std::exchange(tTeardown, nullptr);
            state->lost.store(true);
            siglongjmp(*teardown, 1);
        }
        IOErrorHandler replaced = state ? state->replaced : nullptr;
        return replaced ? replaced(display) : 0;
    }
    if (!state->lost.exchange(true)) VLOG_INFO("X library: the connection to ", state->name, " broke");
    return 0;
}

// Returning, it leaves the process alive: the library marks the connection dead instead of exiting.
void stayAlive(Display*, void*) {}

}  // namespace

// Nothing, too, without a wake-up of its own (no descriptor left).
std::unique_ptr<XConnectionWatch> XConnectionWatch::start(SDL_Window* window) {
    const Library& x = library();
    if (!window || !x.setIOErrorHandler || !x.setIOErrorExitHandler || !x.displayString ||
        !x.connectionNumber || !x.unmapWindow || !x.sync)
        return nullptr;
    SDL_SysWMinfo info;
    std::memset(&info, 0, sizeof info);
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return nullptr;
    auto state = std::make_unique<State>();
    if (state->wake->fd < 0) return nullptr;
    state->display = info.info.x11.display;
    state->window = info.info.x11.window;
    if (const char* name = x.displayString(state->display)) state->name = name;
    state->socket = x.connectionNumber(state->display);
    x.setIOErrorExitHandler(state->display, &stayAlive, nullptr);
    state->replaced = x.setIOErrorHandler(&connectionBroke);
    gWatched.store(state.get());
    return std::unique_ptr<XConnectionWatch>(new XConnectionWatch(std::move(state)));
}

XConnectionWatch::~XConnectionWatch() {
    // The connection's exit handler goes with the connection (SDL closes it); only the process's
    // handler comes back.
    gWatched.store(nullptr);
    library().setIOErrorHandler(state_->replaced);
}

bool XConnectionWatch::lost() const {
    return state_->lost.load();
}

bool XConnectionWatch::hungUp() {
    if (state_->lost.load()) return true;
    // The server's end closed: POLLHUP on a local socket, POLLRDHUP on TCP (an ssh-forwarded display).
    pollfd socket{state_->socket, POLLRDHUP, 0};
    if (::poll(&socket, 1, 0) <= 0 || !(socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)))
        return false;
    if (!state_->lost.exchange(true)) VLOG_INFO("X library: the connection to ", state_->name, " hung up");
    return true;
}

void XConnectionWatch::unmapWindow() {
    if (state_->lost.load()) return;
    const Library& x = library();
    x.unmapWindow(state_->display, state_->window);
    x.sync(state_->display, False);
}

bool XConnectionWatch::runSDLTeardown(void (*teardown)()) {
    sigjmp_buf left;
    if (sigsetjmp(left, 0) != 0) {
        VLOG_INFO("X library: a connection of SDL's to ", state_->name, " broke while SDL let go of it");
        return false;
    }
    tTeardown = &left;
    teardown();
    tTeardown = nullptr;
    return true;
}

void XConnectionWatch::sleep(double seconds) const {
    pollfd watched[] = {{state_->socket, POLLIN, 0}, {state_->wake->fd, POLLIN, 0}};
    const int ms =
        std::isinf(seconds) ? -1 : static_cast<int>(std::ceil(std::clamp(seconds, 0.0, 3600.0) * 1000));
    ::poll(watched, 2, ms);
    if (watched[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(state_->wake->fd, &count, sizeof count);
    }
}

std::function<void()> XConnectionWatch::waker() const {
    return [wake = state_->wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake->fd, &one, sizeof one);  // a full count wakes as well
    };
}

#else

// SDL without X: nothing to watch.
struct XConnectionWatch::State {
    std::string name;
};

std::unique_ptr<XConnectionWatch> XConnectionWatch::start(SDL_Window*) {
    return nullptr;
}

XConnectionWatch::~XConnectionWatch() = default;

bool XConnectionWatch::lost() const {
    return false;
}

bool XConnectionWatch::hungUp() {
    return false;
}

void XConnectionWatch::unmapWindow() {}

bool XConnectionWatch::runSDLTeardown(void (*teardown)()) {
    teardown();
    return true;
}

void XConnectionWatch::sleep(double) const {}

std::function<void()> XConnectionWatch::waker() const {
    return [] {};
}

#endif

XConnectionWatch::XConnectionWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

const std::string& XConnectionWatch::displayName() const {
    return state_->name;
}

}  // namespace display
