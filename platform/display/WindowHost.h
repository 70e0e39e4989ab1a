#pragma once
// The client in a desktop window: the screens drawn as ui::renderScreen draws them, and the pointer,
// the wheel and the keyboard delivered as touches and typing (ui::InputRouter). SDL2 underneath; its
// headers stay in the .cpp.
//
//   std::string problem;
//   auto host = display::WindowHost::open({}, &problem);   // empty, with `problem`, without a display
//   fnd::RunLoop::main().run();                             // the loop now waits on the window too
//
// Display. Unless SDL_VIDEODRIVER names drivers, SDL tries only the one for the display the
// environment names (DISPLAY: X11, WAYLAND_DISPLAY: Wayland; both: SDL's own order). Without a display
// that opens (none named, or one that does not answer yet, also one that takes the connection and does
// not answer its set-up: XDisplayProbe.h) the host refuses to open, naming the display (or saying that
// none is named), also for the drivers SDL_VIDEODRIVER asks for, and never takes a driver that shows
// nothing (offscreen, dummy) unless SDL_VIDEODRIVER asks for it by name (tests, benchmarks). What
// the display libraries print of their own goes to the log, not to stderr.
//
// Size. The window shows the main screen (fnd::Device): 375x667 points on a phone in portrait, at two
// pixels a point, else one, else the largest scale below one at which the screen fits the display's
// usable area (SDL's usable bounds, less the window's frame where the desktop says what it is) however
// the device turns, so that a pad's 768x1024 shows whole on a 1000-pixel-high display. WindowOptions'
// scale chooses another. The window opens centred in the usable area; one opened hidden shows there at
// show(), at the size of the screen as the interface then stands. The pointer's pixels are mapped back
// to points through the scale.
//
// Frame. A window manager frames the window (a title bar, borders) a moment after it shows, and may
// frame it again later. The host reads the frame after every batch of the display's events, before
// every wait, and for two seconds after opening at least every 50 ms; when it changes, a fitted scale
// is chosen again so that the framed window fits the usable area (a chosen scale stays), the window
// takes its size and is placed again (centred with its frame the first time), and the new size is
// described (the log, WindowOptions' sized).
//
// Orientation. The window follows the interface's orientation: when the application turns the
// interface (a player over the pages, a pad turned) the window takes the turned screen's size, kept
// within the usable area. Making the window wider than tall turns the device to landscape (and taller
// than wide back to portrait): the interface turns with it where the screens on show allow, and the
// window then takes the screen's exact size again: turned about its centre when the interface turned,
// else, once the drag is over (the pointer's button let go, as the display says, and a quarter of a
// second since without another resize), snapped back where it stood before the drag, also when the
// drag of its left or top edge moved it (the host remembers where it placed the window, and where a
// person then moved it whole). Taken back, the window holds the device as the interface stands again, so
// that a screen that turns with the device (a phone's player) opens as the window shows it, not as the
// drag had it. A drag that pauses with the button held is left alone. A maximised
// window (the title bar's button, a double-click on it) takes no size the host asks for: where the
// interface turns with its shape, the screen is drawn into it as large as it fits, centred on black
// (scale() stays the window's own); where it does not, the window is restored at once, and the window
// manager gives it back its size and place from before, the device held as the interface stands.
//
// Drawing. While open, the host does the run loop's waiting (RunLoop::setWaiter): before each wait it
// draws when the tree changed since the last picture (ui::screenChangeCount: view and layer changes,
// animations on the clock, a new video picture in a layer) and at most once a refresh interval of the
// display, then sleeps until the next timer of the loop, an event of the display, or a wake-up from
// another thread that gives the main queue work: on X on the connection's socket and the watch's own
// wake-up (XConnectionWatch.h), elsewhere in SDL's event wait, woken by an event posted to it. Idle,
// nothing runs.
//
// Keys. Return and Escape act once per press: their repeats while held are dropped, so that a long
// press on an alert's button does not go on to the page beneath it. Tab and Shift-Tab (either Shift)
// move the caret to the next and the previous field (InputRouter); held, Tab goes on moving it.
//
// Closing the window terminates the application (ui::Application::terminate). So do the display going
// away and the window destroyed by another program (WindowOptions' lost and destroyed, unless the owner
// ends otherwise), whenever it happens: from SDL's set-up (open() then refuses, saying the display was
// lost) through the first show and the event pump to the host's end. Every SDL call that may speak to
// the display runs through DisplayGuard (DisplayGuard.h): the X library's own answers (exit(1), or calls
// that return nothing or wait for ever) never reach the program, no SDL call touches the display once
// it is gone (or its socket has hung up, as when a session ends), and SDL's video is then left as it
// stands for the rest of the process: the host's end lets go of nothing of SDL's, and no window opens
// again.
//
// Main thread only. One host at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/Image.h"

namespace display {

// The frame a window manager puts around the window's pixels (a title bar, borders), in pixels.
struct WindowFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const WindowFrame&) const = default;
};

struct WindowOptions {
    std::string title = "Vantor";
    // Pixels a point; 0: the largest of two, one or less that fits the display (see the overview).
    double scale = 0;
    // Made but not shown until show(): a program opens the window before its application launches
    // (without a display it never launches), and shows it once the interface stands as the device is
    // held, at that size at once. A window never shown still draws into its surface (tests).
    bool hidden = false;
    // Told sizeDescription() when the window shows (as it opens, or at show()), and again each time the
    // desktop's frame changes its scale.
    std::function<void(const std::string& description)> sized;
    // Told once, on a turn of the run loop of its own, when the display goes away under the open window
    // (its X server ended: a logout, a forwarded display dropped; or the server closed the connection:
    // xkill), with words naming it: "display lost: the X display \":1\" went away or closed the
    // connection". The window then shows nothing more and the host asks nothing more of the display.
    // Unset, the application terminates, as when the window is closed.
    std::function<void(const std::string& why)> lost;
    // The same when another program destroys the window (XDestroyWindow, `xdotool windowclose`):
    // "window destroyed: another program destroyed the window on the X display \":1\"".
    std::function<void(const std::string& why)> destroyed;
};

class WindowHost {
  public:
    static std::unique_ptr<WindowHost> open(const WindowOptions& options, std::string* problem);
    ~WindowHost();
    // The open host, if any (tests and figures).
    static WindowHost* current();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    double scale() const;
    // The window's size in pixels, and its place on the display.
    int pixelWidth() const;
    int pixelHeight() const;
    int pixelX() const;
    int pixelY() const;
    // The size chosen and why, for the log and the program's output: "745x993 pixels, 0.97 a point
    // (the screen scaled down to fit the display's usable 1600x1000)".
    std::string sizeDescription() const;
    // Shows a window opened hidden: at the size of the screen as the interface now stands, centred in
    // the usable area, its size said. Nothing for a window on show.
    void show();

    // Handles the display's events that are waiting, without waiting.
    void pumpEvents();
    // Draws now when the tree changed since the last picture (or always, with `force`); says whether
    // it drew. Not capped: the waiting applies the refresh interval.
    bool drawIfNeeded(bool force = false);
    // What the window shows: its surface read back, at scale() pixels a point.
    gfx::ImagePtr readBack() const;
    // The frame the desktop last reported; none (all zero) without a window manager.
    WindowFrame frame() const;
    // Tests: from now on, the frame the desktop reports (in place of what SDL says), taken in as a
    // window manager's report is: at the next events or wait.
    void reportFrameForTesting(const WindowFrame& frame);
    // Tests: from now on, whether a pointer button is held on the display (in place of what the display
    // says), as it is through a person's drag of the window's frame.
    void reportButtonHeldForTesting(bool held);
    // Tests: asks the window manager to maximise the window (SDL_MaximizeWindow).
    void maximiseForTesting();

    // Figures: pictures drawn, and the time the last one took (render and upload), in seconds.
    std::uint64_t framesDrawn() const;
    double lastFrameSeconds() const;
    double refreshInterval() const;

    struct Impl;

  private:
    explicit WindowHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace display
