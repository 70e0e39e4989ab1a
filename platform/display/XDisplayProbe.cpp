#include "display/XDisplayProbe.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "display/DisplayGuard.h"
#include "foundation/Log.h"

namespace display {

namespace {

// The X library's connect (libxcb's, which XOpenDisplay makes its connection with), taken from the
// library SDL's X library brings in, declared as its header declares it.
struct XcbConnection;
struct Xcb {
    XcbConnection* (*connect)(const char* displayName, int* screen) = nullptr;
    void (*disconnect)(XcbConnection* connection) = nullptr;
};

const Xcb& xcb() {
    static const Xcb loaded = [] {
        Xcb x;
        void* handle = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return x;
        x.connect = reinterpret_cast<decltype(x.connect)>(::dlsym(handle, "xcb_connect"));
        x.disconnect = reinterpret_cast<decltype(x.disconnect)>(::dlsym(handle, "xcb_disconnect"));
        if (!x.connect || !x.disconnect) x = Xcb{};
        return x;
    }();
    return loaded;
}

std::atomic<double> gBound{kXAnswerSeconds};

// Shared by the probe's thread and its caller, who may have given up on it.
struct Probe {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
};

std::string inSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g second%s", seconds, seconds == 1 ? "" : "s");
    return text;
}

}  // namespace

std::optional<std::string> xDisplaySilence() {
    const Xcb& x = xcb();
    const char* name = std::getenv("DISPLAY");
    if (!x.connect || !name || !*name) return std::nullopt;
    auto probe = std::make_shared<Probe>();
    try {
        // Detached: a set-up that never ends holds nothing of the caller's.
        std::thread([probe, connect = x.connect, disconnect = x.disconnect] {
            // The answer, whichever (a connection, or the set-up's failure), is all that is asked.
            disconnect(connect(nullptr, nullptr));
            std::lock_guard lock(probe->mutex);
            probe->done = true;
            probe->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    const double bound = gBound.load();
    using Steady = std::chrono::steady_clock;
    const Steady::time_point until =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(bound));
    std::unique_lock lock(probe->mutex);
    // Looked at every tenth of a second: the run's end beginning (a signal) ends the wait too.
    while (!probe->done && !DisplayGuard::endBegun()) {
        const Steady::time_point now = Steady::now();
        if (now >= until) break;
        probe->answered.wait_until(lock, std::min(until, now + std::chrono::milliseconds(100)));
    }
    if (probe->done) return std::nullopt;
    const std::string display = "the X display \"" + std::string(name) + "\"";
    if (DisplayGuard::endBegun())
        return "no display: " + display + " had not answered when the run's end began";
    VLOG_INFO("display: ", display, " took the connection but did not answer its set-up in ",
              inSeconds(bound));
    return "no display: " + display + " could not be opened: it did not answer in " + inSeconds(bound);
}

void setXAnswerSecondsForTesting(double seconds) {
    gBound.store(seconds);
}

}  // namespace display
