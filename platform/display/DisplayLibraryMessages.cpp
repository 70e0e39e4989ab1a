#include "display/DisplayLibraryMessages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/Log.h"

namespace display {

namespace {

// Wayland's log handler and the call that installs it for its client library (wayland-util.h,
// wayland-client-core.h), declared here so that neither the headers nor the library are needed to build.
using LogHandler = void (*)(const char* fmt, va_list arguments);
using SetLogHandler = void (*)(LogHandler handler);

// The soname SDL opens: the same library, so the handler set here is the one its calls report through.
constexpr const char* kLibrary = "libwayland-client.so.0";

void logMessage(const char* fmt, va_list arguments) {
    char text[512] = "";
    if (fmt) std::vsnprintf(text, sizeof text, fmt, arguments);
    std::string message = text;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    VLOG_INFO("Wayland library: ", message);
}

}  // namespace

void routeDisplayLibraryMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept open: closing it would drop the handler before SDL opens the library again.
        void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        auto set = reinterpret_cast<SetLogHandler>(::dlsym(library, "wl_log_set_handler_client"));
        if (set) set(&logMessage);
    });
}

}  // namespace display
