#include "display/LibraryMessages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "foundation/Log.h"

namespace display {

namespace {

// The handlers and the calls that install them, declared here so that neither the libraries' headers
// nor the libraries are needed to build: ALSA's (alsa/error.h) and Wayland's client log
// (wayland-util.h, wayland-client-core.h).
using SoundErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                   ...);
using DisplayLogHandler = void (*)(const char* fmt, va_list arguments);

std::string formatted(const char* fmt, va_list arguments) {
    char text[512] = "";
    if (fmt) std::vsnprintf(text, sizeof text, fmt, arguments);
    return text;
}

void logSoundMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    va_list arguments;
    va_start(arguments, fmt);
    std::string message = formatted(fmt, arguments);
    va_end(arguments);
    if (err != 0) message += ": " + std::generic_category().message(std::abs(err));
    VLOG_INFO("sound library: ", file ? file : "?", ":", line, " (", function ? function : "?", ") ",
              message);
}

void logDisplayMessage(const char* fmt, va_list arguments) {
    std::string message = formatted(fmt, arguments);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    VLOG_INFO("Wayland library: ", message);
}

// Opens the library by the soname SDL opens, so that the handler set is the one its calls report
// through, and keeps it open: closing it would drop the handler before SDL opens the library again.
template <typename Setter, typename Handler>
void installHandler(const char* soname, const char* setter, Handler handler) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    if (auto set = reinterpret_cast<Setter>(::dlsym(library, setter))) set(handler);
}

}  // namespace

void routeSoundLibraryMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        installHandler<int (*)(SoundErrorHandler), SoundErrorHandler>(
            "libasound.so.2", "snd_lib_error_set_handler", &logSoundMessage);
    });
}

void routeDisplayLibraryMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        installHandler<void (*)(DisplayLogHandler), DisplayLogHandler>(
            "libwayland-client.so.0", "wl_log_set_handler_client", &logDisplayMessage);
    });
}

}  // namespace display
