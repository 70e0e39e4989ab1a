#pragma once
// The one way SDL is asked anything that may speak to the X server. The server can go at any moment (a
// session's end, the server killed, the connection closed by the server: xkill), and the X library meets
// the loss inside whichever call reads or writes next: left to itself it prints two lines and exits with
// 1; told to carry on, its calls return empty-handed (a NULL atom name, which SDL's event dispatch does
// not check) or wait for ever (SDL's wait for its window's map notice). So every SDL call that may speak
// to the display runs through DisplayGuard::run (SDLLibrary.cpp's forwarders do it for every such
// function of SDL's, the connection watch for its own X calls):
// - the process's X I/O-error handler, installed before SDL's first call on the display, leaves the call
//   that meets a broken connection at once (back to where it was made, with nothing between but SDL's and
//   the X library's C frames), so it neither exits nor returns into SDL;
// - from then on no SDL call that may speak to the display runs at all: its caller gets the answer of a
//   failed call (SDLLibrary.cpp says which), also when the loss was found without a call (the watched
//   connection's socket hung up);
// - what SDL held is left as it stands for the rest of the process: a call left half done has left its
//   state so (a teardown half through, the display's lock taken), so SDL's video is never quit, used or
//   opened again; the broken connection is held for good, also one that broke while it was being opened. The
//   sound device (SDL's audio) does not speak to the display and goes on.
// A window destroyed by another program (XDestroyWindow, `xdotool windowclose`) leaves SDL's video so too:
// its requests on the window only fail from then on, and its teardown would ask about a window that is
// no more. The X protocol-error handler, also installed first (SDL's own hands on what it does not
// expect), notes an error that names the watched window as its end, and logs any other instead of exiting.
//
// A call can also wait for what will never come without the connection breaking: the window's map notice
// once another program has destroyed the window, or a reply from a server that stopped answering (frozen,
// or a forwarded display dropped without a word). Such a call is left through the same I/O-error path: the
// watched connection's reading end is shut (shutdown(2)), so that the X library's next read fails. Only
// once SDL's video is left anyway (the window destroyed, the display lost), or once the run has decided to
// end (endBegins()) and the call has not returned for kStuckSeconds; never on a connection still in use.
// So it is until SDL's quit has returned, whose close of the connection waits for the server too, as does
// its close of its second connection (its wake-up's) after it: a call left as stuck has the reading ends of
// all the process's connections to that server shut. The guard shuts descriptors of its own for the
// sockets, never SDL's, which the kernel may give to another file as soon as SDL has closed them.
// SDL makes its window surface's shared memory (MIT-SHM) and marks it for removal only once the server
// has attached it. Once left after a loss, and where the process ends at once in between (a second
// signal), every private segment the process made and has attached is marked
// (markSharedMemoryForRemoval), so that none outlives the process.
//
//   bool completed = display::DisplayGuard::run([&] { SDL_ShowWindow(window); });
//   if (display::DisplayGuard::left()) ... // display::DisplayGuard::why() says what happened
//
// Any thread: a call is guarded on the thread that makes it.

#include <string>
#include <type_traits>

namespace display {

class DisplayGuard {
  public:
    enum class State { Working, Lost, WindowDestroyed };

    // Runs `call` unless SDL's video has been left (or the watched connection has just hung up); says
    // whether it ran to its end. `call` holds nothing that needs destroying: a loss inside leaves it
    // there.
    template <typename Call>
    static bool run(Call&& call) {
        using Plain = std::remove_reference_t<Call>;
        return runCall([](void* context) { (*static_cast<Plain*>(context))(); },
                       const_cast<void*>(static_cast<const void*>(&call)));
    }

    static State state();
    // Whether SDL's video has been left (the display lost, or the window destroyed by another program).
    static bool left();
    // What left it, in words for the program's line: "display lost: the X display \":1\" went away or
    // closed the connection", or "window destroyed: another program destroyed the window on the X display
    // \":1\"". Empty while working.
    static std::string why();

    // The window's connection, its socket looked at for a hang-up before each guarded call, and the
    // window, whose naming in a protocol error or whose destroy notice ends it. One at a time; until
    // unwatch(), once SDL has closed the connection (its video quit has returned) or never will (left).
    static void watch(void* xDisplay, int socket, unsigned long window, const std::string& name);
    static void unwatch();
    // Whether the watched connection's server has gone, without waiting: SDL's video has been left, or
    // the socket hung up now (which leaves it).
    static bool hungUp();
    // The window's destroy notice came (SDL hands the X event on, or the X library read it in).
    static void windowDestroyed();

    // The run has decided to end (any thread): from now on until unwatch(), a guarded call on the watched
    // connection's thread that has not returned for kStuckSeconds is left (the connection's reading end
    // shut). A call of a working server returns within milliseconds: one that has waited this long waits
    // for an answer that is not coming.
    static void endBegins();
    // Whether it has (until unwatch(), or afresh()).
    static bool endBegun();
    // A new run: no end has begun, also where the last one's began before any connection was watched.
    static void afresh();
    static constexpr double kStuckSeconds = 2;

    // Marks for removal every private System V shared memory segment (IPC_PRIVATE, as SDL's) this process
    // made and still has attached (it goes once the last process detaches). Async-signal-safe: for an end at
    // once from a signal handler, too.
    static void markSharedMemoryForRemoval();

  private:
    static bool runCall(void (*call)(void*), void* context);
};

}  // namespace display
