#pragma once
// The automation driver: finds what a person sees, touches it, types, answers alerts, turns and
// backgrounds the application, and prints the screen as text. Screen tests and the program's command
// mode use it.
//
//   ui::Driver driver;
//   driver.typeText(ui::Query::id("email"), "a@b.se");
//   driver.tap(ui::Query::text("Submit"));
//   driver.tapAlertButton("OK");
//   std::cout << driver.dump();
//
// Where it looks: the key window and the visible windows above it (every visible window when none is
// key), front to back; in each, the views that are shown (not hidden or transparent, with some part
// inside the window and their clipping ancestors). A query matches a view's accessibility identifier,
// its text (descriptionText, else its accessibility label) or its class name. find() prefers a match
// that a finger can reach (not covered by another view) and otherwise answers the first in order.
//
// Touches are real synthetic touches (Application::sendTouches): hit testing, gesture recognizers,
// then the view (a control sends its actions from them). A touch lands at the centre of the visible
// part of the view and is refused when another view covers that point. Time between touch samples
// passes on the run loop: with a manual clock installed (tests) the clock is advanced, so timers and
// animations move; with the real clock the samples carry synthetic timestamps (a long press waits for
// real). After each action the driver runs what is ready on the main loop (settle()), unless told not
// to; handlers of alerts and delegates that the design puts on the main queue have run by then.
//
// Typing goes through the TextInput protocol (TextInput.h): the view becomes first responder, then
// each character is inserted as a key press, so delegates and editing events see every step.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Device.h"
#include "graphics/Geometry.h"
#include "ui/GestureRecognizer.h"

namespace ui {

class Application;
class View;
class Window;
class OnScreenAlert;
class Touch;
class TextInput;

struct Query {
    enum class Kind { Identifier, Text, ClassName };
    Kind kind = Kind::Identifier;
    std::string value;

    static Query id(std::string identifier) { return {Kind::Identifier, std::move(identifier)}; }
    static Query text(std::string text) { return {Kind::Text, std::move(text)}; }
    static Query className(std::string name) { return {Kind::ClassName, std::move(name)}; }
    bool matches(const View& view) const;
    std::string describe() const;
};

class Driver {
  public:
    explicit Driver(Application& application);
    Driver();
    // A finger still held (a test stopped mid-gesture) is cancelled, so that none outlives the driver.
    ~Driver();

    // ---- Where it looks ----
    // Front to back.
    std::vector<std::shared_ptr<Window>> searchedWindows() const;

    // ---- Finding ----
    std::shared_ptr<View> find(const Query& query) const;
    template <class T>
    std::shared_ptr<T> find(const Query& query) const {
        return std::dynamic_pointer_cast<T>(find(query));
    }
    // Every match, front window first, in tree order.
    std::vector<std::shared_ptr<View>> findAll(const Query& query) const;
    bool exists(const Query& query) const { return find(query) != nullptr; }
    // The text of the first match (its descriptionText), or nothing.
    std::optional<std::string> textOf(const Query& query) const;

    // ---- Touches ----
    bool tap(const Query& query);
    bool tap(const std::shared_ptr<View>& view);
    // At a point of a window (window coordinates).
    bool tapAt(const std::shared_ptr<Window>& window, gfx::Point point);
    bool doubleTap(const Query& query);
    bool doubleTap(const std::shared_ptr<View>& view);
    // Holds a finger on the view for `duration` seconds.
    bool longPress(const Query& query, double duration = 1.0);
    bool longPress(const std::shared_ptr<View>& view, double duration = 1.0);
    // A finger goes down at the view's centre, moves by `translation` in `steps` samples over
    // `duration` seconds and lifts.
    bool drag(const Query& query, gfx::Point translation, double duration = 0.5, int steps = 10);
    bool drag(const std::shared_ptr<View>& view, gfx::Point translation, double duration = 0.5,
              int steps = 10);
    // A finger goes down at the first point, in the window's coordinates (at a screen edge, say), moves
    // through the others, one every `stepDuration` seconds, and lifts at the last.
    bool dragAlong(const std::shared_ptr<Window>& window, const std::vector<gfx::Point>& points,
                   double stepDuration = 0.02);
    // A finger held down between calls, so that the screen can be read mid-gesture (a drag held half
    // way): it goes down at a point of the window, moves to each point given (`stepDuration` seconds
    // passing before each sample) and lifts where it is. One at a time.
    bool putFingerDown(const std::shared_ptr<Window>& window, gfx::Point point);
    bool moveFingerTo(gfx::Point point, double stepDuration = 0.02);
    bool liftFinger();
    // A quick stroke of 120 points in 0.15 s in the finger's direction (a swipe recognizer's gesture).
    bool swipe(const Query& query, SwipeGestureRecognizerDirection direction);
    bool swipe(const std::shared_ptr<View>& view, SwipeGestureRecognizerDirection direction);
    // A fast throw of 250 points in 0.08 s: the scroll view decelerates on the clock after it.
    bool fling(const Query& query, SwipeGestureRecognizerDirection direction);
    bool fling(const std::shared_ptr<View>& view, SwipeGestureRecognizerDirection direction);

    // ---- Typing ----
    // Into the view if it takes text input, else into the first descendant that does.
    bool typeText(const Query& query, const std::string& text);
    bool typeText(const std::shared_ptr<View>& view, const std::string& text);
    bool typeReturn(const Query& query);
    bool typeReturn(const std::shared_ptr<View>& view);
    // Deletes backwards until the view has no text.
    bool clearText(const Query& query);
    bool clearText(const std::shared_ptr<View>& view);

    // ---- Alerts ----
    std::shared_ptr<OnScreenAlert> topAlert() const;
    bool tapAlertButton(const std::string& title);
    bool tapAlertButtonAtIndex(std::size_t index);

    // ---- The application ----
    // The device turning: see Application::rotateToInterfaceOrientation.
    bool rotate(fnd::InterfaceOrientation orientation, bool animated = false);
    void sendToBackground();
    void bringToForeground();

    // ---- Time ----
    // Runs what is ready on the main loop.
    void settle();
    // Lets `seconds` pass (advancing a manual clock, else running the loop for real).
    void wait(double seconds);
    void setSettlesAfterActions(bool settles) { settles_ = settles; }

    // ---- Reading ----
    // What a person would see, as an indented outline: the visible windows by level (back to front),
    // each with its controllers (children, the navigation stack, what is presented) and its shown
    // views with their texts and states, then the alerts on screen.
    std::string dump() const;
    // Why the last action failed.
    const std::string& lastError() const { return error_; }

  private:
    bool fail(std::string message);
    void afterAction();
    double now() const;
    void pass(double seconds, bool realTime = false);
    // The touch point for a view: the centre of its visible part; checks that a finger reaches it.
    std::optional<std::pair<std::shared_ptr<Window>, gfx::Point>> touchPoint(
        const std::shared_ptr<View>& view);
    std::shared_ptr<View> require(const Query& query);
    TextInput* inputOf(const std::shared_ptr<View>& view, std::shared_ptr<View>& holder);
    bool stroke(const std::shared_ptr<View>& view, gfx::Point translation, double duration, int steps);
    bool touchOnce(const std::shared_ptr<Window>& window, gfx::Point point, int tapCount, double hold);

    Application* app_;
    std::shared_ptr<Touch> finger_;  // the finger held down, if any
    bool settles_ = true;
    double virtualTime_ = 0;
    std::string error_;
};

}  // namespace ui
