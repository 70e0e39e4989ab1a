#pragma once
// The X server's connection under SDL's window, watched for its loss. The X library's own answer to a
// broken connection (the server gone: killed, the session ended, a forwarded display dropped) is to
// print two lines and call exit() from inside whichever call noticed it, while the program's other
// threads run on: the exit handlers and static destructors then wait for those threads and the
// process hangs, deaf to SIGTERM. Watched, the loss is only noted (and logged): the library marks the
// connection dead, its calls on it return at once, and the host ends the window without asking the
// display anything more.
//
//   auto watch = display::XConnectionWatch::start(sdlWindow);   // none off X
//   ... SDL calls ...
//   if (watch && watch->lost()) ...                              // the display went away
//
// The X library's handler is the process's own: one watch at a time (one host); the one it replaced
// comes back when the watch goes. Needs libX11 1.7 or later (a connection's exit handler); with an
// older one there is no watch, and the library ends the process as it always has.
//
// Main thread only, as SDL's window; lost() may be read from any thread.

#include <memory>
#include <string>

struct SDL_Window;

namespace display {

class XConnectionWatch {
  public:
    // Nothing where the window is not on an X display, or the X library cannot hand a loss back.
    static std::unique_ptr<XConnectionWatch> start(SDL_Window* window);
    ~XConnectionWatch();
    XConnectionWatch(const XConnectionWatch&) = delete;
    XConnectionWatch& operator=(const XConnectionWatch&) = delete;

    bool lost() const;
    // The connection's socket, readable when the server has sent something or gone: a wait sleeps on it.
    int fd() const;
    // The display's name as the connection was opened with it (":1").
    const std::string& displayName() const;

    struct State;

  private:
    explicit XConnectionWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace display
