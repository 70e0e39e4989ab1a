#pragma once
// The X server's connection under SDL's window, watched for its loss. What the X library does when the
// server goes, and how the program is kept from it, is DisplayGuard's (DisplayGuard.h): the watch tells
// it which connection and window are the window's, so that a hang-up of the connection's socket is the
// loss before any call meets it, and the window's destroy notice or an error naming the window is its
// end. A loss met outside a guarded call (none of SDL's) is only noted: the connection's exit handler
// has the library carry on rather than exit, its calls then returning at once.
//
//   auto watch = display::XConnectionWatch::start(sdlWindow);   // none off X
//   ... SDL calls ...
//   if (display::DisplayGuard::left()) ...                      // the display went away
//
// The window's destroy notice is heard as the X library reads it in, also inside a call of SDL's that
// passes over it (the first show's wait for the map notice).
//
// Nothing of ours waits on a connection that has gone: unmapWindow() takes the window off the screen
// in a way that returns whatever the server does meanwhile, so that SDL's own hide, which waits for the
// window's unmap notice, finds the window unmapped or the notice read in already.
//
// The window's wait sleeps here, on the connection's socket and a wake-up of the watch's own: SDL's
// wake-up speaks to the X server from the waking thread, on a second connection of SDL's, where a loss
// would be met outside the window's thread.
//
// Main thread only, as SDL's window; the waker may be used from any thread. One watch at a time (one
// host); it lets go of the connection when it goes, which is once SDL's video has quit (its close of the
// connection, which may wait on a server that stopped answering, is still guarded) or was left.

#include <functional>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace display {

class XConnectionWatch {
  public:
    // Nothing where the window is not on an X display, or the X library cannot carry on after a loss.
    static std::unique_ptr<XConnectionWatch> start(SDL_Window* window);
    ~XConnectionWatch();
    XConnectionWatch(const XConnectionWatch&) = delete;
    XConnectionWatch& operator=(const XConnectionWatch&) = delete;

    // Unmaps the window and waits for the server's answer, which brings the window's unmap notice in
    // with it; returns at once on a connection that is or goes broken (DisplayGuard then says so). The
    // start of the window's end: its destroy notice from then on is the program's own.
    void unmapWindow();
    // An X event SDL hands on (SDL_SYSWMEVENT): the window's destroy notice tells the guard.
    void heard(const SDL_SysWMmsg& message);
    // Sleeps until the server sends something (or goes) or the waker is called, for at most `seconds`
    // (infinity: no limit); back early at a signal. Called once what the connection holds has been read
    // in (SDL's events pumped), with nothing else reading it meanwhile.
    void sleep(double seconds) const;
    // For any thread, held as long as wanted: ends the sleep under way, or the next one.
    std::function<void()> waker() const;
    // The display's name as the connection was opened with it (":1").
    const std::string& displayName() const;

    struct State;

  private:
    explicit XConnectionWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace display
