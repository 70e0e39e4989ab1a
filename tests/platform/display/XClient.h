#pragma once
// Another client of the window tests' X server, beside the host's SDL: XClient.

#include <dlfcn.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace displaytest {

// Another client of the X server, as a pager or a person's drag through the window manager reaches a
// window: a request to the server, which the window manager carries out and SDL then hears of as
// any resize. libX11 is opened at run time, as SDL opens it; its header's macros stay out of the tests.
class XClient {
  public:
    // Nothing where libX11 or the display is missing.
    static std::unique_ptr<XClient> connect(const std::string& display) {
        void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        auto client = std::unique_ptr<XClient>(new XClient(library));
        if (!client->resolve()) return nullptr;
        client->display_ = client->openDisplay_(display.c_str());
        if (!client->display_) return nullptr;
        return client;
    }
    ~XClient() {
        if (display_) closeDisplay_(display_);
        ::dlclose(library_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Where the window's pixels stand on the display and their size, as the server has them now.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };

    // Asks for the size of the top-level window named `title`, its top left where it is (as a drag of
    // its right or bottom edge); says whether one was found.
    bool resize(const std::string& title, int width, int height) {
        XID found = find(defaultRootWindow_(display_), title);
        if (!found) return false;
        resizeWindow_(display_, found, static_cast<unsigned>(width), static_cast<unsigned>(height));
        flush_(display_);
        return true;
    }
    // Asks for the window's size and place at once (as a drag of its left or top edge, which moves
    // its top left); `x` and `y` where its frame's top left goes.
    bool moveResize(const std::string& title, int x, int y, int width, int height) {
        XID found = find(defaultRootWindow_(display_), title);
        if (!found) return false;
        moveResizeWindow_(display_, found, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        flush_(display_);
        return true;
    }
    // Destroys the window named `title`, as `xdotool windowclose` does, and waits for the server to have
    // done it; says whether one was found.
    bool destroy(const std::string& title) {
        XID found = find(defaultRootWindow_(display_), title);
        if (!found) return false;
        destroyWindow_(display_, found);
        sync_(display_, 0);
        return true;
    }
    // The major opcode of the server's extension `name` (its requests' first byte), or -1.
    int extensionOpcode(const std::string& name) {
        int major = -1, event = 0, error = 0;
        return queryExtension_(display_, name.c_str(), &major, &event, &error) ? major : -1;
    }
    // Has the server close the connection of the client that made the window named `title`, as
    // `xkill -id` does; says whether one was found.
    bool killClient(const std::string& title) {
        XID found = find(defaultRootWindow_(display_), title);
        if (!found) return false;
        killClient_(display_, found);
        flush_(display_);
        return true;
    }
    // Asks the window manager to maximise the window named `title` (or to restore it), as its title
    // bar's button or a pager does: _NET_WM_STATE, both ways at once. Says whether one was found.
    bool maximise(const std::string& title, bool maximised) {
        XID found = find(defaultRootWindow_(display_), title);
        if (!found) return false;
        // XClientMessageEvent, within the 24 longs of the XEvent union.
        struct ClientMessage {
            int type;
            unsigned long serial;
            int sendEvent;
            Display* display;
            XID window, messageType;
            int format;
            long data[5];
        };
        union {
            ClientMessage message;
            long pad[24];
        } event{};
        constexpr int kClientMessage = 33;
        constexpr long kRemove = 0, kAdd = 1, kFromAPager = 2;
        constexpr long kSubstructureNotifyAndRedirect = (1L << 19) | (1L << 20);
        event.message.type = kClientMessage;
        event.message.window = found;
        event.message.messageType = internAtom_(display_, "_NET_WM_STATE", 0);
        event.message.format = 32;
        event.message.data[0] = maximised ? kAdd : kRemove;
        event.message.data[1] = static_cast<long>(internAtom_(display_, "_NET_WM_STATE_MAXIMIZED_VERT", 0));
        event.message.data[2] = static_cast<long>(internAtom_(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", 0));
        event.message.data[3] = kFromAPager;
        if (!sendEvent_(display_, defaultRootWindow_(display_), 0, kSubstructureNotifyAndRedirect, &event))
            return false;
        flush_(display_);
        return true;
    }
    // Whether the window manager has the window named `title` maximised (either way), as its
    // _NET_WM_STATE says.
    bool maximised(const std::string& title) {
        XID found = find(defaultRootWindow_(display_), title);
        if (!found) return false;
        constexpr XID kAtom = 4;
        XID type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (getWindowProperty_(display_, found, internAtom_(display_, "_NET_WM_STATE", 0), 0, 64, 0, kAtom,
                               &type, &format, &count, &after, &data) != 0)
            return false;
        const XID vertical = internAtom_(display_, "_NET_WM_STATE_MAXIMIZED_VERT", 0);
        const XID horizontal = internAtom_(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", 0);
        bool either = false;
        if (data && format == 32) {
            // Format 32 comes as longs.
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                either = either || atoms[i] == vertical || atoms[i] == horizontal;
        }
        if (data) free_(data);
        return either;
    }
    std::optional<Geometry> geometry(const std::string& title) {
        XID found = find(defaultRootWindow_(display_), title);
        if (!found) return std::nullopt;
        XID root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!getGeometry_(display_, found, &root, &x, &y, &width, &height, &border, &depth) ||
            !translateCoordinates_(display_, found, root, 0, 0, &x, &y, &child))
            return std::nullopt;
        return Geometry{x, y, static_cast<int>(width), static_cast<int>(height)};
    }

    // From now on, hears of the top-level windows the display's clients make, map and resize (the
    // root's SubstructureNotify), so that mapped() can say how each came on screen.
    bool watchTopLevelWindows() {
        constexpr long kSubstructureNotify = 1L << 19;
        selectInput_(display_, defaultRootWindow_(display_), kSubstructureNotify);
        flush_(display_);
        return true;
    }
    // How the window named `title` came on screen, as the server reported it since
    // watchTopLevelWindows(): its size when it was mapped, and each size it was given afterwards.
    struct Mapping {
        int width = 0, height = 0;
        std::vector<std::pair<int, int>> resizedTo;
    };
    std::optional<Mapping> mapped(const std::string& title) {
        readWindowEvents();
        XID found = find(defaultRootWindow_(display_), title);
        auto known = windows_.find(found);
        if (!found || known == windows_.end() || !known->second.mapping) return std::nullopt;
        return known->second.mapping;
    }

  private:
    using XID = unsigned long;
    struct Display;
    // The parts of the server's reports that mapped() reads, within the 24 longs of the XEvent union.
    struct CreateEvent {
        int type;
        unsigned long serial;
        int sendEvent;
        Display* display;
        XID parent, window;
        int x, y, width, height, borderWidth, overrideRedirect;
    };
    struct MapEvent {
        int type;
        unsigned long serial;
        int sendEvent;
        Display* display;
        XID event, window;
        int overrideRedirect;
    };
    struct ConfigureEvent {
        int type;
        unsigned long serial;
        int sendEvent;
        Display* display;
        XID event, window;
        int x, y, width, height, borderWidth;
        XID above;
        int overrideRedirect;
    };
    struct Watched {
        int width = 0, height = 0;
        std::optional<Mapping> mapping;
    };
    void readWindowEvents() {
        constexpr int kCreateNotify = 16, kMapNotify = 19, kConfigureNotify = 22;
        while (pending_(display_) > 0) {
            union {
                int type;
                CreateEvent create;
                MapEvent map;
                ConfigureEvent configure;
                long pad[24];
            } event{};
            nextEvent_(display_, &event);
            if (event.type == kCreateNotify) {
                windows_[event.create.window] = {event.create.width, event.create.height, std::nullopt};
            } else if (event.type == kMapNotify) {
                auto& window = windows_[event.map.window];
                if (!window.mapping) window.mapping = Mapping{window.width, window.height, {}};
            } else if (event.type == kConfigureNotify) {
                auto& window = windows_[event.configure.window];
                const bool resized =
                    event.configure.width != window.width || event.configure.height != window.height;
                window.width = event.configure.width;
                window.height = event.configure.height;
                if (resized && window.mapping)
                    window.mapping->resizedTo.emplace_back(window.width, window.height);
            }
        }
    }

    explicit XClient(void* library) : library_(library) {}
    template <class F>
    bool take(F& function, const char* name) {
        function = reinterpret_cast<F>(::dlsym(library_, name));
        return function != nullptr;
    }
    bool resolve() {
        return take(openDisplay_, "XOpenDisplay") && take(closeDisplay_, "XCloseDisplay") &&
               take(defaultRootWindow_, "XDefaultRootWindow") && take(queryTree_, "XQueryTree") &&
               take(fetchName_, "XFetchName") && take(resizeWindow_, "XResizeWindow") &&
               take(moveResizeWindow_, "XMoveResizeWindow") && take(getGeometry_, "XGetGeometry") &&
               take(translateCoordinates_, "XTranslateCoordinates") && take(flush_, "XFlush") &&
               take(free_, "XFree") && take(internAtom_, "XInternAtom") && take(sendEvent_, "XSendEvent") &&
               take(getWindowProperty_, "XGetWindowProperty") && take(selectInput_, "XSelectInput") &&
               take(pending_, "XPending") && take(nextEvent_, "XNextEvent") &&
               take(destroyWindow_, "XDestroyWindow") && take(killClient_, "XKillClient") &&
               take(sync_, "XSync") && take(queryExtension_, "XQueryExtension");
    }
    // Depth first: the window manager puts each client window inside a frame of its own.
    XID find(XID window, const std::string& title) {
        char* name = nullptr;
        if (fetchName_(display_, window, &name) && name) {
            const bool match = title == name;
            free_(name);
            if (match) return window;
        }
        XID root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!queryTree_(display_, window, &root, &parent, &children, &count)) return 0;
        XID found = 0;
        for (unsigned i = 0; i < count && !found; ++i) found = find(children[i], title);
        if (children) free_(children);
        return found;
    }

    void* library_;
    Display* display_ = nullptr;
    Display* (*openDisplay_)(const char*) = nullptr;
    int (*closeDisplay_)(Display*) = nullptr;
    XID (*defaultRootWindow_)(Display*) = nullptr;
    int (*queryTree_)(Display*, XID, XID*, XID*, XID**, unsigned*) = nullptr;
    int (*fetchName_)(Display*, XID, char**) = nullptr;
    int (*resizeWindow_)(Display*, XID, unsigned, unsigned) = nullptr;
    int (*moveResizeWindow_)(Display*, XID, int, int, unsigned, unsigned) = nullptr;
    int (*getGeometry_)(Display*, XID, XID*, int*, int*, unsigned*, unsigned*, unsigned*,
                        unsigned*) = nullptr;
    int (*translateCoordinates_)(Display*, XID, XID, int, int, int*, int*, XID*) = nullptr;
    int (*flush_)(Display*) = nullptr;
    int (*free_)(void*) = nullptr;
    XID (*internAtom_)(Display*, const char*, int) = nullptr;
    int (*sendEvent_)(Display*, XID, int, long, void*) = nullptr;
    int (*getWindowProperty_)(Display*, XID, XID, long, long, int, XID, XID*, int*, unsigned long*,
                              unsigned long*, unsigned char**) = nullptr;
    int (*selectInput_)(Display*, XID, long) = nullptr;
    int (*pending_)(Display*) = nullptr;
    int (*nextEvent_)(Display*, void*) = nullptr;
    int (*destroyWindow_)(Display*, XID) = nullptr;
    int (*killClient_)(Display*, XID) = nullptr;
    int (*sync_)(Display*, int) = nullptr;
    int (*queryExtension_)(Display*, const char*, int*, int*, int*) = nullptr;
    std::map<XID, Watched> windows_;
};

}  // namespace displaytest
