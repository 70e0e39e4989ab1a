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
// Nothing of ours waits on a connection that has gone: before the host's teardown speaks to the display,
// hungUp() finds out whether the server is still at the other end, and unmapWindow() takes the window
// off the screen in a way that returns whatever the server does meanwhile, so that SDL's own hide, which
// waits for the window's unmap notice and loops for ever on a connection that broke meanwhile, finds
// the window unmapped or the notice read in already.
//
// The window's wait sleeps here, on the connection's socket and a wake-up of the watch's own: SDL's
// wake-up speaks to the X server from the waking thread, on a second connection of SDL's that the watch
// does not cover, so a wake-up as the display went away had the library end the process from there.
//
// Main thread only, as SDL's window; lost() and the waker may be used from any thread.

#include <functional>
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
    // Says whether the server has gone from the other end of the connection, without waiting: the
    // socket hung up or failed, or a call has met the loss already. A hang-up found here counts as the
    // loss (lost() says so from then on).
    bool hungUp();
    // Unmaps the window and waits for the server's answer, which brings the window's unmap notice in
    // with it; returns at once on a connection that is or goes broken (lost() then says so).
    void unmapWindow();
    // Runs SDL's teardown of its video, which closes a second connection of SDL's own to the display,
    // one the watch cannot reach before it breaks: should the server go meanwhile, the X library would
    // end the process from inside that close (exit(1)). The teardown is left there instead, as programs
    // that outlive their display leave the library's call, and SDL keeps what it holds until the process
    // ends: no window is opened after it. Says whether the teardown ran to its end.
    bool runSDLTeardown(void (*teardown)());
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
