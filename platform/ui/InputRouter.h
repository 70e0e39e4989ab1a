#pragma once
// Input from a desktop (a pointer, a wheel and a keyboard) delivered as a phone would deliver a finger
// and its keyboard. The window module turns the display's events into these calls; tests call them
// directly.
//
//   ui::InputRouter input;
//   input.pointerDown({120, 300});        // screen points: a touch begins on the window under it
//   input.pointerMoved({120, 200});       // ...moves (recognizers and controls see every sample)
//   input.pointerUp({120, 180});          // ...and ends
//   input.wheel({120, 300}, {0, -3});     // scrolls the scroll view under the pointer
//   input.text("a");                      // into the first responder
//   input.key(ui::InputRouter::Key::Escape);
//   input.key(ui::InputRouter::Key::Tab);  // the next field takes the caret
//
// Pointer. A press becomes one touch: Began on the frontmost visible window whose hit test finds a
// view at the point, Moved for each motion while pressed, Ended on release (Cancelled by
// cancelPointer). Touch timestamps are the run loop's clock, so long presses, taps, pans, swipes and
// the scroll views' flings measure real time as a finger's would.
//
// Wheel. Steps of kWheelStep points move the innermost scroll view under the pointer that can scroll
// along that axis, within its range (didScroll as for any offset change). Positive steps move the
// content down or right, as a wheel turned away from the user does.
//
// Keys. Text goes to the key window's first responder when it takes text (TextInput), one key press
// per character; Backspace deletes backwards and Return is its return key. Tab (a tab in the text
// too) gives the caret to the next field of the screen in front and Shift-Tab to the previous one,
// round from the last to the first, in reading order (Responder.h: moveFocus); a field hidden,
// disabled, covered or beneath a presentation is skipped, none starts at the first, and no field takes
// a tab. While an overlay that Escape would close is on show (below), Tab and Shift-Tab do nothing.
// Escape closes what a tap outside would close: the overlay drawn in front in the key window (within
// the presentation in front) whose OutsideTapGestureRecognizer a touch could reach, recognized as that
// tap; with none on show the presentation in front closes as a tap on its backdrop would
// (PresentationController::performEscape: a tablet's pop-up asks its dismiss delegate, which may
// keep it); with no such backdrop it goes back where the screen shows the way: the frontmost
// navigation stack within the presentation in front pops its top screen (animated) when its bar
// shows the Back button where a tap could reach it (not on a screen pushed with the bar hidden, nor
// one whose Back is hidden or replaced) and its interactive back gesture would be allowed to begin
// (enabled, the delegate agrees); where none goes back, the screens in front (that stack's top,
// then each screen holding it, up to the presentation in front) are asked for their cancel action
// (ViewController::performEscape), and over a presented screen each one's Cancel is pressed as a
// tap would press it: the Cancel item (BarButtonSystemItem::Cancel) of its navigation item where
// its bar shows it, else a Cancel button (ButtonRole::Cancel) on show in its view; only an enabled
// one on which a tap at its middle would land. A presented screen without one stays, and what lies
// beneath a presentation never hears the key.
//
// While an alert is on screen (AlertRegistry) the keys go where a click would: to the alert drawn in
// front (of the alerts in visible windows, the one in the frontmost window; of one window's, the last
// shown), and nothing beneath it hears them: text and Backspace go to its text field being edited
// (else its first, which then takes the caret; nowhere when it has none), Tab and Shift-Tab move among
// its fields in their order and round, Return presses its default button
// (OnScreenAlert::returnKeyButtonIndex) and Escape its cancel button (a sheet in a popover without one
// goes away as a tap outside it does). A higher window that would take a click at the alert's middle (a
// full-screen error window over it) takes the keys from it, and they reach only a key window above the
// alert's. Touches need no such rule: the alert covers the page.
//
// Main thread only.

#include <memory>
#include <string>

#include "graphics/Geometry.h"

namespace ui {

class Touch;
class View;
class Window;

class InputRouter {
  public:
    enum class Key { Backspace, Return, Escape, Tab, ShiftTab };
    static constexpr double kWheelStep = 40;

    InputRouter();
    ~InputRouter();
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    // ---- Pointer (screen points) ----
    // Says whether a touch began (a window took it).
    bool pointerDown(gfx::Point screenPoint, int clickCount = 1);
    void pointerMoved(gfx::Point screenPoint);
    void pointerUp(gfx::Point screenPoint);
    void cancelPointer();
    bool isPointerDown() const { return touch_ != nullptr; }

    // ---- Wheel ----
    // Says whether a scroll view moved.
    bool wheel(gfx::Point screenPoint, gfx::Point steps);

    // ---- Keys ----
    // Says whether a first responder took it.
    bool text(const std::string& utf8);
    // Says whether the key did something.
    bool key(Key key);

    // The frontmost visible window with a view at the point, and the point in its coordinates.
    static std::shared_ptr<Window> windowAt(gfx::Point screenPoint, gfx::Point* windowPoint);

  private:
    // Text without tabs, into the alert in front or the key window's first responder.
    static bool typeRun(const std::string& utf8);

    std::shared_ptr<Touch> touch_;
    gfx::Point origin_;  // the touch's window's origin on the screen
};

}  // namespace ui
