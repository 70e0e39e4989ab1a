#pragma once
// Touches and events. Nothing comes from a screen: the automation driver (Driver.h) and tests make
// synthetic touches and hand them to Application::sendEvent, which delivers them through hit testing
// to gesture recognizers first and then to the touched view (Window.h describes the order).
//
//   auto touch = ui::Touch::create(window, {100, 200}, now);
//   ui::Application::shared().sendTouches(ui::TouchPhase::Began, {touch});
//   touch->moveTo({140, 200}, now + 0.05);
//   ui::Application::shared().sendTouches(ui::TouchPhase::Moved, {touch});
//
// A touch keeps its location in window coordinates; locationInView converts through the view tree.

#include <memory>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

class View;
class GestureRecognizer;
class Touch;
using TouchList = std::vector<std::shared_ptr<Touch>>;

// The platform's raw values.
enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch : public std::enable_shared_from_this<Touch> {
  public:
    // `window` is the window the touch lands in; `location` is in its coordinates; `timestamp` in
    // seconds (the run loop's clock, or any steady scale the caller keeps).
    static std::shared_ptr<Touch> create(const std::shared_ptr<View>& window, gfx::Point location,
                                         double timestamp, int tapCount = 1);
    Touch(std::shared_ptr<View> window, gfx::Point location, double timestamp, int tapCount);

    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    // The view the touch began in (the hit-test result), and its window.
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<View> window() const { return window_.lock(); }
    // In `view`'s coordinates; an empty view means the window's.
    gfx::Point locationInView(const std::shared_ptr<View>& view) const;
    gfx::Point previousLocationInView(const std::shared_ptr<View>& view) const;
    gfx::Point locationInWindow() const { return location_; }
    // The recognizers that receive this touch (those that accepted it when it began).
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const;

    // For whoever makes the synthetic touches: the next sample of this touch.
    void moveTo(gfx::Point location, double timestamp);
    void setPhase(TouchPhase phase) { phase_ = phase; }
    void setTimestamp(double timestamp) { timestamp_ = timestamp; }

    // What the event delivery keeps on a touch (ui/detail/TouchDelivery.h).
    struct Delivery;

    ~Touch();

  private:
    gfx::Point convert(gfx::Point windowPoint, const std::shared_ptr<View>& view) const;

    std::weak_ptr<View> window_;
    std::weak_ptr<View> view_;
    gfx::Point location_;
    gfx::Point previous_;
    double timestamp_;
    int tapCount_;
    TouchPhase phase_ = TouchPhase::Began;
    std::unique_ptr<Delivery> delivery_;
    friend struct Delivery;
};

// The platform's raw values.
enum class EventType : int { Touches = 0, Motion = 1, RemoteControl = 2 };
enum class EventSubtype : int {
    None = 0,
    MotionShake = 1,
    RemoteControlPlay = 100,
    RemoteControlPause = 101,
    RemoteControlStop = 102,
    RemoteControlTogglePlayPause = 103,
    RemoteControlNextTrack = 104,
    RemoteControlPreviousTrack = 105,
};

class Event {
  public:
    Event(EventType type, EventSubtype subtype, double timestamp, TouchList touches = {})
        : type_(type), subtype_(subtype), timestamp_(timestamp), touches_(std::move(touches)) {}

    EventType type() const { return type_; }
    EventSubtype subtype() const { return subtype_; }
    double timestamp() const { return timestamp_; }
    // Every touch of the event, the ones that changed in this phase and the ones held still.
    const TouchList& allTouches() const { return touches_; }
    TouchList touchesForView(const View& view) const;
    TouchList touchesForWindow(const View& window) const;
    TouchList touchesForGestureRecognizer(const GestureRecognizer& recognizer) const;

  private:
    EventType type_;
    EventSubtype subtype_;
    double timestamp_;
    TouchList touches_;
};

}  // namespace ui
