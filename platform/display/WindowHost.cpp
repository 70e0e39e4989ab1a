#include "display/WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "display/DisplayGuard.h"
#include "display/LibraryMessages.h"
#include "display/SDLLibrary.h"
#include "display/VideoDrivers.h"
#include "display/XConnectionWatch.h"
#include "display/XDisplayProbe.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "graphics/DrawingContext.h"
#include "ui/Application.h"
#include "ui/InputRouter.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/Window.h"

namespace display {

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kDefaultRefreshRate = 60;

WindowHost* gCurrent = nullptr;

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The part of the display a window may take: SDL's usable bounds (without panels and docks), else the
// whole display; empty when neither is known.
SDL_Rect usableArea() {
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0) return area;
    if (SDL_GetDisplayBounds(0, &area) == 0 && area.w > 0 && area.h > 0) return area;
    return {0, 0, 0, 0};
}

// The window's frame around its pixels, where the desktop says what it is.
using Borders = WindowFrame;

bool none(const Borders& borders) {
    return borders == Borders{};
}

// A window manager frames a new window a moment after it shows, and says nothing when it has: for this
// long after opening, the wait ends every kFrameLookInterval to read the frame again.
constexpr double kFrameSettleSeconds = 2;
constexpr double kFrameLookInterval = 0.05;

// A drag of the window's edge sends a resize at every step of the pointer; a resize that turned nothing
// is taken back once the drag is over: its button let go, and this long since without another resize.
constexpr double kResizeRestSeconds = 0.25;
// The window manager keeps a drag of the frame to itself (no button events reach the window): while a
// button is held, the drag may only have paused, and its release is looked for this often.
constexpr double kButtonLookInterval = 0.05;

// The room left for the window's pixels.
SDL_Rect inside(const SDL_Rect& area, const Borders& borders) {
    return {area.x + borders.left, area.y + borders.top, area.w - borders.left - borders.right,
            area.h - borders.top - borders.bottom};
}

double longSide(const fnd::ScreenRect& screen) {
    return std::max(screen.width, screen.height);
}

// Whether the screen fits `room` at `scale` however the device turns.
bool fits(const fnd::ScreenRect& screen, double scale, const SDL_Rect& room) {
    return std::lround(longSide(screen) * scale) <= std::min(room.w, room.h);
}

// Two pixels a point, else one, else the largest hundredth below one at which the screen fits.
double fittingScale(const fnd::ScreenRect& screen, const SDL_Rect& room) {
    if (room.w <= 0 || room.h <= 0) return 2;
    for (double scale : {2.0, 1.0})
        if (fits(screen, scale, room)) return scale;
    double scale = std::floor(std::min(room.w, room.h) / longSide(screen) * 100) / 100;
    return std::max(scale, 0.1);
}

// The pixel (column or row) that the screen's far edge, `extent` pixels from its near one, ends inside,
// where the window has it; none where the edge falls between two pixels, or beyond the window.
std::optional<int> partlyCoveredPixel(double extent, int windowPixels) {
    if (std::abs(extent - std::round(extent)) < 1e-6) return std::nullopt;
    const double whole = std::floor(extent);
    if (whole < 1 || whole >= windowPixels) return std::nullopt;
    return static_cast<int>(whole);
}

std::string scaleText(double scale) {
    std::ostringstream text;
    text << scale;
    return text.str();
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace

struct WindowHost::Impl {
    SDL_Window* window = nullptr;
    Uint32 wakeEvent = 0;
    double scale = 2;
    // Chosen to fit (not asked for): a frame the desktop reports later may change it.
    bool fitted = true;
    SDL_Rect area{0, 0, 0, 0};
    Borders borders;
    bool placedWithFrame = false;
    std::optional<Borders> reportedFrame;  // tests: the frame the desktop would report
    std::function<void(const std::string&)> sized;
    // Since when the window is on show (mapped): a window opened hidden shows at show().
    Steady::time_point opened = Steady::now();
    bool shown = false;
    // The size the host last gave the window (or, maximised, took from it): its own resizes come back
    // as events too.
    int requestedWidth = 0, requestedHeight = 0;
    // The window's size as its last size-changed event said: what the window is, not what the host asked
    // for (a window manager may refuse that, while SDL reports the size asked).
    int shownWidth = 0, shownHeight = 0;
    // A maximised window the interface turned with shows the screen scaled to fit it and centred, on
    // black: that scale and the picture's top left, in pixels. None: at `scale`, from the top left.
    struct Inset {
        double scale = 1;
        int x = 0, y = 0;
    };
    std::optional<Inset> inset;
    // Where the window stands at that size (its pixels' top left): where the host placed it, or where a
    // person has moved it whole since. A resize that turned nothing puts it back there, whichever edge
    // the drag moved.
    std::optional<SDL_Point> standing;
    // A resize by a drag that turned nothing, taken back once the drag is over and has rested (on the
    // run loop's clock): the window manager's steps of a drag under way, and its pauses, are left alone
    // rather than fought one by one (each fight leaves it a place of its own choosing to report).
    std::shared_ptr<fnd::Timer> resizeRest;
    // A button was held at the last look: its release starts the rest again.
    bool heldAtLastLook = false;
    std::optional<bool> reportedHeld;  // tests: whether a button is held, as the desktop would say
    std::string sizeDescription;
    fnd::Subscription turned;
    double refreshInterval = 1.0 / kDefaultRefreshRate;
    ui::InputRouter input;
    std::uint64_t drawnChanges = 0;
    bool everDrawn = false;
    Steady::time_point lastFrame;
    std::uint64_t frames = 0;
    double lastFrameSeconds = 0;

    // The display's connection, watched for its loss (X only); and whether the loss has been seen to.
    std::unique_ptr<XConnectionWatch> connection;
    bool lossNoticed = false;
    std::function<void(const std::string&)> lost;
    std::function<void(const std::string&)> destroyed;
    // Held by the host's own posted work, which finds it gone once the host is.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl() {
        // A display gone (or the window destroyed under it) is asked nothing more, and SDL's video is left
        // as it stands (DisplayGuard): gone also when no call has met the loss yet (the server ended as
        // the run did), and when it goes during the teardown, whose step then is left where it is and
        // the rest not taken. The window is unmapped first, its notice read in before SDL's hide waits
        // for it. A step that waits on a server no longer answering is left (DisplayGuard::endBegins),
        // SDL's quit too, whose close of the connection waits for the server's answer.
        DisplayGuard::endBegins();
        if (!hungUp()) {
            if (connection) connection->unmapWindow();
            if (window) SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            // SDL has closed the connection (its socket shut, which is no hang-up now): the watch lets go.
            connection.reset();
            // Also lets go of what SDL opened for the whole process (its session-bus connection), unless
            // another part of the program still uses SDL.
            if (!DisplayGuard::left() && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        }
        // Ended: the next host's steps (its display's first answer too) are not ones of an end.
        DisplayGuard::afresh();
    }

    fnd::ScreenRect screen() const { return fnd::Device::current().mainScreenBounds(); }

    // The display lost, or the window destroyed by another program: SDL's video is left (DisplayGuard).
    bool gone() const { return DisplayGuard::left(); }
    // gone(), or the server has left the connection's other end though no call has met it yet.
    bool hungUp() const { return DisplayGuard::hungUp(); }

    // Once the display has gone (or the window): nothing more is drawn or asked of it, the run loop waits
    // on its own again, and the owner hears of it, on a turn of the loop of its own (the loss is noticed
    // inside SDL's calls, within the loop's wait).
    void noticeLoss() {
        if (lossNoticed || !gone()) return;
        lossNoticed = true;
        resizeRest.reset();
        const bool destroyedByAnother = DisplayGuard::state() == DisplayGuard::State::WindowDestroyed;
        const std::string why = DisplayGuard::why();
        // capture: `raw` is used only while the host's `alive` token is.
        fnd::dispatchMain([alive = std::weak_ptr<bool>(alive), raw = this, why, destroyedByAnother] {
            if (!alive.lock()) return;
            fnd::RunLoop::main().setWaiter(std::nullopt);
            const auto told = destroyedByAnother ? raw->destroyed : raw->lost;
            if (told)
                told(why);
            else
                ui::Application::shared().terminate();
        });
    }

    // Pixels a point of the picture in the window, and its top left.
    double drawnScale() const { return inset ? inset->scale : scale; }
    SDL_Point drawnAt() const { return inset ? SDL_Point{inset->x, inset->y} : SDL_Point{0, 0}; }

    gfx::Point toPoints(int x, int y) const {
        const SDL_Point at = drawnAt();
        return {static_cast<double>(x - at.x) / drawnScale(), static_cast<double>(y - at.y) / drawnScale()};
    }

    int pixels(double points) const { return static_cast<int>(std::lround(points * scale)); }

    // How the window takes the screen's size: turning about its centre, as the device would (a
    // rotation), or where it is (a resize that turned nothing snaps back in place).
    enum class Place { AboutCentre, Kept };

    bool maximised() const { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0; }

    // The window takes the screen's exact size, kept within the usable area where it fits. A maximised
    // window takes no size asked for (the window manager keeps it, while SDL reports the size asked):
    // where the interface has turned with the window's shape, the screen is fitted into it instead;
    // where it has not, the window is restored and takes the screen's size where it stood.
    void fitToScreen(Place place = Place::AboutCentre) {
        if (gone()) return;
        resizeRest.reset();
        heldAtLastLook = false;
        bool restoring = false;
        const auto interfaceOrientation = ui::Application::shared().statusBarOrientation();
        if (maximised()) {
            if (fnd::isLandscape(interfaceOrientation) == (shownWidth > shownHeight)) return fitIntoWindow();
            // Restored, the window manager gives the window back the size and place it had before the
            // maximise: the screen's size where it stood, else a resize as any other, heard as such.
            // Placed and sized now, it would be placed through the maximised window's frame.
            SDL_RestoreWindow(window);
            restoring = true;
        }
        inset.reset();
        // Taken back to the screens' shape: the device is held as they stand (a phone's next player upright).
        if (restoring || place == Place::Kept) fnd::Device::current().setOrientation(interfaceOrientation);
        auto bounds = screen();
        int w = pixels(bounds.width);
        int h = pixels(bounds.height);
        requestedWidth = w;
        requestedHeight = h;
        int cw = 0, ch = 0;
        SDL_GetWindowSize(window, &cw, &ch);
        if (!restoring && (cw != w || ch != h)) {
            int x = 0, y = 0;
            SDL_GetWindowPosition(window, &x, &y);
            // The place first, then the size: no step on the way has the host's size anywhere but
            // where the window is to stand.
            if (place == Place::AboutCentre)
                moveWithinArea(x + (cw - w) / 2, y + (ch - h) / 2, w, h);
            else if (standing)
                moveWithinArea(standing->x, standing->y, w, h);
            else
                moveWithinArea(x, y, w, h);
            SDL_SetWindowSize(window, w, h);
        }
        ui::setScreenNeedsUpdate();
    }

    // The screen scaled to fit the window as it is, centred; the window's size is taken as the host's.
    void fitIntoWindow() {
        const auto bounds = screen();
        if (!(bounds.width > 0 && bounds.height > 0) || shownWidth <= 0 || shownHeight <= 0) return;
        Inset fit;
        fit.scale = std::min(shownWidth / bounds.width, shownHeight / bounds.height);
        fit.x = static_cast<int>(std::lround(std::max(0.0, (shownWidth - bounds.width * fit.scale) / 2)));
        fit.y = static_cast<int>(std::lround(std::max(0.0, (shownHeight - bounds.height * fit.scale) / 2)));
        inset = fit;
        requestedWidth = shownWidth;
        requestedHeight = shownHeight;
        ui::setScreenNeedsUpdate();
    }

    // Places the window's pixels at (x, y), moved into the usable area as far as they fit there; a
    // window already there is left alone.
    void moveWithinArea(int x, int y, int w, int h) {
        SDL_Rect room = inside(area, borders);
        if (room.w > 0 && room.h > 0) {
            x = std::max(room.x, std::min(x, room.x + room.w - w));
            y = std::max(room.y, std::min(y, room.y + room.h - h));
        }
        placeAt(x, y);
    }

    // Centred in the usable area, or at its top left when larger.
    void centre() {
        SDL_Rect room = inside(area, borders);
        if (room.w <= 0 || room.h <= 0) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        placeAt(room.x + std::max(0, (room.w - w) / 2), room.y + std::max(0, (room.h - h) / 2));
    }

    void placeAt(int x, int y) {
        standing = SDL_Point{x, y};
        int cx = 0, cy = 0;
        SDL_GetWindowPosition(window, &cx, &cy);
        if (cx != x || cy != y) SDL_SetWindowPosition(window, x, y);
    }

    // The window manager has said where the window is and how large: at the host's size it stands
    // there (placed by the host, or moved whole by a person); while a drag's resize is under way, what
    // it says are the drag's steps, and a maximised window stands nowhere of its own.
    void heardWhereItIs() {
        if (resizeRest || maximised()) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w != requestedWidth || h != requestedHeight) return;
        SDL_Point at{0, 0};
        SDL_GetWindowPosition(window, &at.x, &at.y);
        standing = at;
    }

    // Whether a pointer button is held anywhere on the display: the server's word, as a drag of the
    // window's frame by the window manager gives the window no button events.
    bool buttonHeld() const {
        if (reportedHeld) return *reportedHeld;
        return (SDL_GetGlobalMouseState(nullptr, nullptr) &
                (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)) != 0;
    }

    // Looks at the drag again in `seconds`.
    void restResize(double seconds) {
        Impl* raw = this;
        // capture: the timer is the host's and dies with it.
        resizeRest = fnd::Timer::scheduled(
            seconds, false, [raw](fnd::Timer&) { raw->takeBackRestedResize(); }, fnd::Timer::Mode::Common);
    }

    // A drag's resize that turned nothing, once the drag is over: the window takes the screen's size
    // again where it stood. While a button is held the drag has only paused; after its release, the
    // rest starts again.
    void takeBackRestedResize() {
        if (gone()) return;
        if (buttonHeld()) {
            heldAtLastLook = true;
            return restResize(kButtonLookInterval);
        }
        if (heldAtLastLook) {
            heldAtLastLook = false;
            return restResize(kResizeRestSeconds);
        }
        fitToScreen(Place::Kept);
    }

    // Says the size chosen and why; `announce`: to WindowOptions' sized too (when the window shows, and
    // when the scale changed).
    void describeSize(bool announce) {
        auto bounds = screen();
        SDL_Rect room = inside(area, borders);
        std::string usable = "the display's usable " + std::to_string(area.w) + "x" + std::to_string(area.h);
        if (!none(borders)) usable += " less the window's frame";
        std::string why;
        if (room.w <= 0 || room.h <= 0)
            why = "the display's size unknown";
        else if (!fitted)
            why = fits(bounds, scale, room) ? "as asked" : "as asked, larger than " + usable;
        else if (scale < 1)
            why = "the screen scaled down to fit " + usable;
        else
            why = "within " + usable;
        sizeDescription = std::to_string(pixels(bounds.width)) + "x" + std::to_string(pixels(bounds.height)) +
                          " pixels, " + scaleText(scale) + " a point (" + why + ")";
        VLOG_INFO("window: ", sizeDescription);
        if (announce && sized) sized(sizeDescription);
    }

    std::optional<Borders> readFrame() const {
        if (reportedFrame) return reportedFrame;
        Borders frame;
        if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
            return std::nullopt;
        return frame;
    }

    // The desktop's frame, read again: when it changed, a fitted scale is chosen again so that the
    // framed window fits the usable area (a chosen one stays), and the window is placed again: centred
    // the first time (it was placed before it had a frame), else kept where it is, within the area.
    // Says whether anything changed.
    bool frameChanged() {
        auto frame = readFrame();
        if (!frame || *frame == borders) return false;
        borders = *frame;
        if (fitted) {
            double again = fittingScale(screen(), inside(area, borders));
            if (again != scale) {
                scale = again;
                fitToScreen();
            }
        }
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        if (maximised() || w != requestedWidth || h != requestedHeight) {
            // Not at the host's size (maximised, on its way back from that, or in a drag): the window
            // manager's to place.
        } else if (!placedWithFrame && !none(borders)) {
            placedWithFrame = true;
            centre();
        } else {
            if (standing) {
                x = standing->x;
                y = standing->y;
            }
            moveWithinArea(x, y, w, h);
        }
        return true;
    }

    // Maps the window at the screen's size as the interface stands now (the interface may have turned
    // since the window was made), centred, and says its size.
    void show() {
        if (shown) return;
        if (hungUp()) return noticeLoss();
        inset.reset();
        const auto bounds = screen();
        requestedWidth = shownWidth = pixels(bounds.width);
        requestedHeight = shownHeight = pixels(bounds.height);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w != requestedWidth || h != requestedHeight)
            SDL_SetWindowSize(window, requestedWidth, requestedHeight);
        centre();
        SDL_ShowWindow(window);
        if (gone()) return noticeLoss();
        shown = true;
        opened = Steady::now();
        frameChanged();
        describeSize(true);
        ui::setScreenNeedsUpdate();
    }

    void lookAtFrame() {
        if (gone()) return;
        const double before = scale;
        if (frameChanged()) describeSize(shown && scale != before);
    }

    bool settling() const { return secondsSince(opened) < kFrameSettleSeconds; }

    // A window made wider than tall turns the device to landscape; taller than wide, to portrait. The
    // interface turns with it where the screens allow; the window then takes the screen's size again,
    // turned about its centre when the interface turned, else, once the drag rests, where it stood. A
    // maximise is no drag: the screen is fitted into it, or the window restored, at once.
    void resized(int width, int height) {
        if (width == requestedWidth && height == requestedHeight) return heardWhereItIs();  // the host's own
        bool wantLandscape = width > height;
        auto& device = fnd::Device::current();
        auto& application = ui::Application::shared();
        const auto before = application.statusBarOrientation();
        if (wantLandscape != fnd::isLandscape(device.orientation())) {
            application.rotateToInterfaceOrientation(wantLandscape ? fnd::InterfaceOrientation::LandscapeLeft
                                                                   : fnd::InterfaceOrientation::Portrait,
                                                     true);
        }
        if (application.statusBarOrientation() != before || maximised())
            return fitToScreen(Place::AboutCentre);
        // Taken back once the drag is over (takeBackRestedResize); each step of it puts that off.
        heldAtLastLook = false;
        restResize(kResizeRestSeconds);
    }

    void keyDown(const SDL_KeyboardEvent& key) {
        switch (key.keysym.sym) {
            case SDLK_BACKSPACE:
                input.key(ui::InputRouter::Key::Backspace);
                break;
            // A held Return or Escape acts once: its repeats would reach what comes after (the page
            // beneath an alert it pressed, the screen before the one it went back from).
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (!key.repeat) input.key(ui::InputRouter::Key::Return);
                break;
            case SDLK_ESCAPE:
                if (!key.repeat) input.key(ui::InputRouter::Key::Escape);
                break;
            // SDL types no text for Tab: the key alone moves between the fields.
            case SDLK_TAB:
            case SDLK_KP_TAB:
                input.key((key.keysym.mod & KMOD_SHIFT) ? ui::InputRouter::Key::ShiftTab
                                                        : ui::InputRouter::Key::Tab);
                break;
            default:
                break;
        }
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                ui::Application::shared().terminate();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    shownWidth = event.window.data1;
                    shownHeight = event.window.data2;
                    resized(shownWidth, shownHeight);
                } else if (event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                    // The window manager's own maximise (the title bar's) may say so only after the new
                    // size, which was then heard as a drag's.
                    resized(shownWidth, shownHeight);
                } else if (event.window.event == SDL_WINDOWEVENT_RESTORED && inset) {
                    // A person's restore: the size it brings is a resize of theirs.
                    inset.reset();
                    ui::setScreenNeedsUpdate();
                } else if (event.window.event == SDL_WINDOWEVENT_MOVED)
                    heardWhereItIs();
                else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                    ui::setScreenNeedsUpdate();
                else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    input.cancelPointer();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT)
                    input.pointerDown(toPoints(event.button.x, event.button.y), event.button.clicks);
                break;
            case SDL_MOUSEMOTION:
                if (event.motion.state & SDL_BUTTON_LMASK)
                    input.pointerMoved(toPoints(event.motion.x, event.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT)
                    input.pointerUp(toPoints(event.button.x, event.button.y));
                break;
            case SDL_MOUSEWHEEL: {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                double sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                input.wheel(toPoints(x, y), {sign * event.wheel.preciseX, sign * event.wheel.preciseY});
                break;
            }
            case SDL_TEXTINPUT:
                input.text(event.text.text);
                break;
            case SDL_SYSWMEVENT:
                if (connection && event.syswm.msg) connection->heard(*event.syswm.msg);
                break;
            case SDL_KEYDOWN:
                keyDown(event.key);
                break;
            default:
                // The wake-up event only ends the wait.
                break;
        }
    }

    // The frame is read again after every batch of events: SDL takes the window manager's report in
    // while it reads the display's events, without an event of its own.
    void pump() {
        SDL_Event event;
        while (!gone() && SDL_PollEvent(&event)) handle(event);
        lookAtFrame();
        noticeLoss();
    }

    // Draws the screen straight into the window's pixels when they are laid out as a picture's (32-bit
    // BGRA or BGRX), with no picture in between to fill, copy and convert: a moving video draws the
    // whole screen at every frame. Says whether it could.
    bool drawInPlace(SDL_Surface& target) {
        if (target.format->format != SDL_PIXELFORMAT_ARGB8888 &&
            target.format->format != SDL_PIXELFORMAT_RGB888)
            return false;
        // In a maximised window, the black around the picture first.
        if (inset) SDL_FillRect(&target, nullptr, SDL_MapRGB(target.format, 0, 0, 0));
        if (SDL_MUSTLOCK(&target) && SDL_LockSurface(&target) != 0) return false;
        bool drawn = false;
        const SDL_Point at = drawnAt();
        const auto bounds = screen();
        // The picture's own pixels: the screen's, whole, within the window.
        const int wide = static_cast<int>(std::ceil(bounds.width * drawnScale()));
        const int high = static_cast<int>(std::ceil(bounds.height * drawnScale()));
        const gfx::PixelBuffer pixels{static_cast<std::uint8_t*>(target.pixels) +
                                          static_cast<std::size_t>(at.y) * target.pitch +
                                          static_cast<std::size_t>(at.x) * 4,
                                      inset ? std::max(0, std::min(wide, target.w - at.x)) : target.w,
                                      inset ? std::max(0, std::min(high, target.h - at.y)) : target.h,
                                      static_cast<std::size_t>(target.pitch)};
        if (auto context = gfx::DrawingContext::beginOnPixels(pixels, drawnScale())) {
            // The window has no alpha: what no window covers, or covers only partly, lies on black.
            ui::renderScreenInContext(*context, gfx::Color::black());
            drawn = true;
        }
        if (SDL_MUSTLOCK(&target)) SDL_UnlockSurface(&target);
        return drawn;
    }

    // Otherwise: the screen drawn into a picture, handed to the window.
    void blit(SDL_Surface& target) {
        gfx::ImagePtr picture = ui::renderScreen(drawnScale());
        if (picture) {
            SurfacePtr source(SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint8_t*>(picture->pixelData()), picture->pixelWidth(),
                picture->pixelHeight(), 32, static_cast<int>(picture->bytesPerRow()),
                SDL_PIXELFORMAT_ARGB8888));
            if (source) {
                SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
                SDL_FillRect(&target, nullptr, SDL_MapRGB(target.format, 0, 0, 0));
                SDL_Rect at{drawnAt().x, drawnAt().y, 0, 0};
                SDL_BlitSurface(source.get(), nullptr, &target, &at);
            }
        } else {
            SDL_FillRect(&target, nullptr, SDL_MapRGB(target.format, 0, 0, 0));
        }
    }

    // At a scale where the screen's side is no whole number of pixels (a pad's 768 points at 0.95 are
    // 729.6), its last column or row is drawn partly over black: a grey hairline along a light page. That
    // pixel takes the page's own edge, the whole pixel beside it.
    void fillPartlyCoveredEdges(SDL_Surface& target) {
        const auto bounds = screen();
        const SDL_Point origin = drawnAt();
        const double wide = bounds.width * drawnScale(), high = bounds.height * drawnScale();
        auto column = partlyCoveredPixel(wide, target.w - origin.x);
        auto row = partlyCoveredPixel(high, target.h - origin.y);
        if (!column && !row) return;
        if (SDL_MUSTLOCK(&target) && SDL_LockSurface(&target) != 0) return;
        const int bytes = target.format->BytesPerPixel;
        auto at = [&target, bytes](int x, int y) {
            return static_cast<std::uint8_t*>(target.pixels) + static_cast<std::size_t>(y) * target.pitch +
                   static_cast<std::size_t>(x) * bytes;
        };
        // Only the screen's pixels: beyond them (a window dragged larger) lies black.
        const int rows = std::min(target.h - origin.y, static_cast<int>(std::ceil(high)));
        const int columns = std::min(target.w - origin.x, static_cast<int>(std::ceil(wide)));
        if (column)
            for (int y = origin.y; y < origin.y + rows; ++y)
                std::memcpy(at(origin.x + *column, y), at(origin.x + *column - 1, y), bytes);
        if (row)
            std::memcpy(at(origin.x, origin.y + *row), at(origin.x, origin.y + *row - 1),
                        static_cast<std::size_t>(columns) * bytes);
        if (SDL_MUSTLOCK(&target)) SDL_UnlockSurface(&target);
    }

    bool draw(bool force) {
        if (gone()) {
            noticeLoss();
            return false;
        }
        if (!force && everDrawn && ui::screenChangeCount() == drawnChanges) return false;
        auto start = Steady::now();
        // Layout first: what it moves belongs to this picture, not to the next.
        for (const auto& window : ui::Application::shared().visibleWindows()) window->layoutIfNeeded();
        // Read before drawing: drawing that follows the clock counts a change for the next picture.
        drawnChanges = ui::screenChangeCount();
        everDrawn = true;
        SDL_Surface* target = SDL_GetWindowSurface(window);
        if (!target) {
            if (gone()) {
                noticeLoss();
                return false;
            }
            VLOG_ERROR("no window surface: ", SDL_GetError());
            return false;
        }
        if (!drawInPlace(*target)) blit(*target);
        fillPartlyCoveredEdges(*target);
        SDL_UpdateWindowSurface(window);
        noticeLoss();
        lastFrame = Steady::now();
        lastFrameSeconds = secondsSince(start);
        ++frames;
        return true;
    }

    // The wait on X: what the connection holds is handled; with nothing, the watch's sleep.
    void waitOnTheConnection(double timeout) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            if (!gone()) {
                handle(event);
                pump();
            }
            return noticeLoss();
        }
        if (gone()) return noticeLoss();
        connection->sleep(timeout);
        if (!gone()) pump();
        noticeLoss();
    }

    // The run loop's wait: draws when due, then sleeps until an event or a wake-up, for at most `seconds`.
    void wait(double seconds) {
        if (gone()) return noticeLoss();
        lookAtFrame();
        double timeout = seconds;
        if (settling()) timeout = std::min(timeout, kFrameLookInterval);
        if (!everDrawn || ui::screenChangeCount() != drawnChanges) {
            double since = everDrawn ? secondsSince(lastFrame) : refreshInterval;
            if (since >= refreshInterval) draw(false);
            // Still changing (an animation), or too soon after the last picture: come back for the next.
            if (ui::screenChangeCount() != drawnChanges)
                timeout = std::min(timeout, std::max(0.0, refreshInterval - secondsSince(lastFrame)));
        }
        if (connection) return waitOnTheConnection(timeout);
        SDL_Event event;
        int got = 0;
        if (std::isinf(timeout)) {
            got = SDL_WaitEvent(&event);
        } else {
            double ms = std::ceil(std::clamp(timeout, 0.0, 3600.0) * 1000);
            got = SDL_WaitEventTimeout(&event, static_cast<int>(ms));
        }
        if (got && !gone()) {
            handle(event);
            pump();
        }
        noticeLoss();
    }
};

std::unique_ptr<WindowHost> WindowHost::open(const WindowOptions& options, std::string* problem) {
    auto report = [problem](std::string text) -> std::unique_ptr<WindowHost> {
        if (problem) *problem = std::move(text);
        return nullptr;
    };
    if (gCurrent) return report("a window is already open");
    // SDL's video was left where the display went before: it is not used again in this process.
    if (DisplayGuard::left()) return report(DisplayGuard::why());
    if (auto missing = loadSDL(); !missing.empty()) return report("no display: " + missing);
    // The program keeps its own signal handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The pictures are drawn in software already: the window's own framebuffer takes them, with no
    // GL renderer loaded in between.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL_VIDEODRIVER, when set, outranks the hint.
    const std::string asked = videoDriversAsked();
    if (asked.empty()) {
        auto driver = driverForTheDisplay();
        if (!driver) return report(noDisplay());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, *driver);
    }
    // Where it fails, the host says which display it could not open; the library's own lines go to the
    // log.
    if (mayTryWayland(asked)) routeDisplayLibraryMessagesToLog();
    // An X display that takes the connection and never answers would hold SDL's set-up for ever.
    if (mayTryX(asked))
        if (auto silent = xDisplaySilence()) return report(*silent);
    // A display that opens and goes during SDL's set-up is lost, not missing.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return report(DisplayGuard::left() ? DisplayGuard::why() : noDisplay(asked));
    auto impl = std::make_unique<Impl>();
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && showsNothing(driver) && !askedForByName(driver))
        return report(noDisplay(asked));
    impl->wakeEvent = SDL_RegisterEvents(1);
    if (impl->wakeEvent == static_cast<Uint32>(-1)) return report("no SDL event type left for waking");

    auto bounds = impl->screen();
    impl->area = usableArea();
    impl->fitted = !(options.scale > 0);
    impl->scale = impl->fitted ? fittingScale(bounds, impl->area) : options.scale;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        impl->refreshInterval = 1.0 / mode.refresh_rate;

    Uint32 flags = SDL_WINDOW_RESIZABLE | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    int w = impl->pixels(bounds.width), h = impl->pixels(bounds.height);
    const SDL_Rect& area = impl->area;
    int x = area.w > 0 ? area.x + std::max(0, (area.w - w) / 2) : SDL_WINDOWPOS_CENTERED;
    int y = area.h > 0 ? area.y + std::max(0, (area.h - h) / 2) : SDL_WINDOWPOS_CENTERED;
    impl->window = SDL_CreateWindow(options.title.c_str(), x, y, w, h, flags);
    if (DisplayGuard::left()) return report(DisplayGuard::why());
    if (!impl->window) return report(std::string("the window could not be made: ") + SDL_GetError());
    impl->requestedWidth = impl->shownWidth = w;
    impl->requestedHeight = impl->shownHeight = h;
    impl->heardWhereItIs();
    impl->opened = Steady::now();
    impl->shown = !options.hidden;
    impl->sized = options.sized;
    impl->lost = options.lost;
    impl->destroyed = options.destroyed;
    impl->connection = XConnectionWatch::start(impl->window);
    impl->frameChanged();
    SDL_StartTextInput();
    // Gone before the window could show anything: as though it had never opened.
    if (DisplayGuard::left()) return report(DisplayGuard::why());
    // A hidden window says its size when it shows.
    impl->describeSize(impl->shown);

    Impl* raw = impl.get();
    fnd::RunLoop::Waiter waiter;
    // capture: the host removes the waiter in its destructor, before `raw` goes.
    waiter.wait = [raw](double seconds) { raw->wait(seconds); };
    if (impl->connection) {
        waiter.wake = impl->connection->waker();
    } else {
        waiter.wake = [type = impl->wakeEvent] {
            SDL_Event event{};
            event.type = type;
            SDL_PushEvent(&event);
        };
    }
    fnd::RunLoop::main().setWaiter(std::move(waiter));
    // capture: the subscription is the host's and ends with it.
    impl->turned = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [raw](const fnd::Notification&) { raw->fitToScreen(); });
    std::unique_ptr<WindowHost> host(new WindowHost(std::move(impl)));
    gCurrent = host.get();
    return host;
}

WindowHost::WindowHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowHost::~WindowHost() {
    fnd::RunLoop::main().setWaiter(std::nullopt);
    if (gCurrent == this) gCurrent = nullptr;
    SDL_StopTextInput();
}

WindowHost* WindowHost::current() {
    return gCurrent;
}

double WindowHost::scale() const {
    return impl_->scale;
}

int WindowHost::pixelWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return w;
}

int WindowHost::pixelHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return h;
}

int WindowHost::pixelX() const {
    int x = 0, y = 0;
    SDL_GetWindowPosition(impl_->window, &x, &y);
    return x;
}

int WindowHost::pixelY() const {
    int x = 0, y = 0;
    SDL_GetWindowPosition(impl_->window, &x, &y);
    return y;
}

std::string WindowHost::sizeDescription() const {
    return impl_->sizeDescription;
}

void WindowHost::show() {
    impl_->show();
}

void WindowHost::pumpEvents() {
    impl_->pump();
}

bool WindowHost::drawIfNeeded(bool force) {
    return impl_->draw(force);
}

gfx::ImagePtr WindowHost::readBack() const {
    if (impl_->gone()) return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(impl_->window);
    if (!surface) return nullptr;
    SurfacePtr copy(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!copy) return nullptr;
    // The window has no alpha: every pixel shown is opaque.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(copy->pitch) * copy->h);
    SDL_LockSurface(copy.get());
    for (int y = 0; y < copy->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(copy->pixels) + static_cast<std::size_t>(y) * copy->pitch);
        auto* out =
            reinterpret_cast<std::uint32_t*>(pixels.data() + static_cast<std::size_t>(y) * copy->pitch);
        for (int x = 0; x < copy->w; ++x) out[x] = row[x] | 0xFF000000u;
    }
    SDL_UnlockSurface(copy.get());
    return gfx::Image::fromPixels(pixels.data(), copy->w, copy->h, static_cast<std::size_t>(copy->pitch),
                                  impl_->scale);
}

WindowFrame WindowHost::frame() const {
    return impl_->borders;
}

void WindowHost::reportFrameForTesting(const WindowFrame& frame) {
    impl_->reportedFrame = frame;
}

void WindowHost::reportButtonHeldForTesting(bool held) {
    impl_->reportedHeld = held;
}

void WindowHost::maximiseForTesting() {
    if (impl_->gone()) return;
    SDL_MaximizeWindow(impl_->window);
}

std::uint64_t WindowHost::framesDrawn() const {
    return impl_->frames;
}

double WindowHost::lastFrameSeconds() const {
    return impl_->lastFrameSeconds;
}

double WindowHost::refreshInterval() const {
    return impl_->refreshInterval;
}

}  // namespace display
