#pragma once
// The X library's calls this module makes itself, taken from the copy SDL opens (the program does not
// list the library). Xlib's header comes with it: included only by the sources built apart from the
// unity batches (CMakeLists.txt), so its macros (None, Bool, Status...) stay with them.

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <type_traits>

namespace display::detail {

struct XLibrary {
    using IOErrorExitHandler = void (*)(Display*, void*);
    using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
    XIOErrorHandler (*setIOErrorHandler)(XIOErrorHandler) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    void (*setIOErrorExitHandler)(Display*, IOErrorExitHandler, void*) = nullptr;
    char* (*displayString)(Display*) = nullptr;
    int (*connectionNumber)(Display*) = nullptr;
    int (*unmapWindow)(Display*, Window) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    WireToEvent (*setWireToEvent)(Display*, int, WireToEvent) = nullptr;

    bool complete() const {
        return setIOErrorHandler && setErrorHandler && setIOErrorExitHandler && displayString &&
               connectionNumber && unmapWindow && sync && setWireToEvent;
    }
};

// Opened by its soname, as SDL opens it, and kept open: the handlers stay set in the library SDL calls.
// Incomplete (complete() false) where it is missing or too old (a connection's exit handler came with
// libX11 1.7).
inline const XLibrary& xLibrary() {
    static const XLibrary loaded = [] {
        XLibrary x;
        void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return x;
        auto take = [handle](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        };
        take(x.setIOErrorHandler, "XSetIOErrorHandler");
        take(x.setErrorHandler, "XSetErrorHandler");
        take(x.setIOErrorExitHandler, "XSetIOErrorExitHandler");
        take(x.displayString, "XDisplayString");
        take(x.connectionNumber, "XConnectionNumber");
        take(x.unmapWindow, "XUnmapWindow");
        take(x.sync, "XSync");
        take(x.setWireToEvent, "XESetWireToEvent");
        return x;
    }();
    return loaded;
}

}  // namespace display::detail
