#pragma once
// The client in a desktop window: the screens drawn as ui::renderScreen draws them, and the pointer,
// the wheel and the keyboard delivered as touches and typing (ui::InputRouter). SDL2 underneath; its
// headers stay in the .cpp.
//
//   std::string problem;
//   auto host = display::WindowHost::open({}, &problem);   // empty, with `problem`, without a display
//   fnd::RunLoop::main().run();                             // the loop now waits on the window too
//
// Size. The window shows the main screen (fnd::Device): 375x667 points on a phone in portrait, at
// two pixels a point (one when that would not fit the display). Making the window wider than tall
// turns the device to landscape (and taller than wide back to portrait) when the screens on show
// allow it; the window then takes the screen's exact size again.
//
// Drawing. While open, the host does the run loop's waiting (RunLoop::setWaiter): before each wait it
// draws when the tree changed since the last picture (ui::screenChangeCount: view and layer changes,
// animations on the clock, a new video picture in a layer) and at most once a refresh interval of the
// display, then sleeps in SDL's event wait until the next timer of the loop, an input event or a
// wake-up event that other threads post when they give the main queue work. Idle, nothing runs.
//
// Closing the window terminates the application (ui::Application::terminate).
//
// Main thread only. One host at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Image.h"

namespace display {

struct WindowOptions {
    std::string title = "Vantor";
    // Pixels a point; 0: two, or one when two would not fit the display.
    double scale = 0;
    // Tests: a window that is made but not mapped still draws into its surface.
    bool hidden = false;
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
    // The window's size in pixels.
    int pixelWidth() const;
    int pixelHeight() const;

    // Handles the display's events that are waiting, without waiting.
    void pumpEvents();
    // Draws now when the tree changed since the last picture (or always, with `force`); says whether
    // it drew. Not capped: the waiting applies the refresh interval.
    bool drawIfNeeded(bool force = false);
    // What the window shows: its surface read back, at scale() pixels a point.
    gfx::ImagePtr readBack() const;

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
