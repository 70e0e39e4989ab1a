#include "display/SoundLibraryMessages.h"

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

// ALSA's error handler and the call that installs it (alsa/error.h), declared here so that neither the
// headers nor the library are needed to build.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                              ...);
using SetErrorHandler = int (*)(ErrorHandler handler);

// The soname SDL opens: the same library, so the handler set here is the one its calls report through.
constexpr const char* kLibrary = "libasound.so.2";

void logMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512] = "";
    if (fmt) {
        va_list arguments;
        va_start(arguments, fmt);
        std::vsnprintf(text, sizeof text, fmt, arguments);
        va_end(arguments);
    }
    std::string message = text;
    if (err != 0) message += ": " + std::generic_category().message(std::abs(err));
    VLOG_INFO("sound library: ", file ? file : "?", ":", line, " (", function ? function : "?", ") ",
              message);
}

}  // namespace

void routeSoundLibraryMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept open: closing it would drop the handler before SDL opens the library again.
        void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        auto set = reinterpret_cast<SetErrorHandler>(::dlsym(library, "snd_lib_error_set_handler"));
        if (set) set(&logMessage);
    });
}

}  // namespace display
