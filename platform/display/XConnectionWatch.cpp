#include "display/XConnectionWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "display/DisplayGuard.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include "display/detail/XLibrary.h"
#endif

namespace display {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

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

// Returning, it leaves the process alive: the library marks the connection dead instead of exiting.
void stayAlive(Display*, void*) {}

// The window's destroy notice as the X library reads it in, before anything waits on: a call under way
// inside SDL (the first show's wait for the map notice) would pass over it, waiting for ever.
std::atomic<Window> gDestroyWatched{0};
detail::XLibrary::WireToEvent gConvertDestroy = nullptr;

Bool destroyNoticeRead(Display* display, XEvent* event, xEvent* wire) {
    const Bool converted = gConvertDestroy ? gConvertDestroy(display, event, wire) : False;
    const Window watched = gDestroyWatched.load();
    if (converted && watched != 0 && event->type == DestroyNotify && event->xdestroywindow.window == watched)
        DisplayGuard::windowDestroyed();
    return converted;
}

}  // namespace

struct XConnectionWatch::State {
    Display* display = nullptr;
    Window window = 0;
    std::string name;
    int socket = -1;
    std::shared_ptr<const WakeSignal> wake = std::make_shared<const WakeSignal>();
};

// Nothing, too, without a wake-up of its own (no descriptor left).
std::unique_ptr<XConnectionWatch> XConnectionWatch::start(SDL_Window* window) {
    const auto& x = detail::xLibrary();
    if (!window || !x.complete()) return nullptr;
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
    DisplayGuard::watch(state->display, state->socket, state->window, state->name);
    // Every connection starts with the library's own converter: the one to pass the notice through.
    DisplayGuard::run([&x, &state] {
        const auto previous = x.setWireToEvent(state->display, DestroyNotify, &destroyNoticeRead);
        if (previous != &destroyNoticeRead) gConvertDestroy = previous;
    });
    gDestroyWatched.store(state->window);
    // The window's destroy notice comes among the events SDL hands on.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return std::unique_ptr<XConnectionWatch>(new XConnectionWatch(std::move(state)));
}

// Asks SDL nothing: SDL's video has quit (its next set-up disables the window-system events again), or
// was left for good.
XConnectionWatch::~XConnectionWatch() {
    gDestroyWatched.store(0);
    DisplayGuard::unwatch();
}

void XConnectionWatch::unmapWindow() {
    // From here the program takes the window down itself: its destroy notice is its own.
    gDestroyWatched.store(0);
    const auto& x = detail::xLibrary();
    Display* display = state_->display;
    const Window window = state_->window;
    DisplayGuard::run([&x, display, window] {
        x.unmapWindow(display, window);
        x.sync(display, False);
    });
}

void XConnectionWatch::heard(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message.msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == state_->window)
        DisplayGuard::windowDestroyed();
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

void XConnectionWatch::unmapWindow() {}

void XConnectionWatch::heard(const SDL_SysWMmsg&) {}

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
