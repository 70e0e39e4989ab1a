#pragma once
// The control: a view with a state (highlighted, disabled, selected and the bits an application
// defines) that sends actions to targets when control events happen.
//
//   button->addTarget(screen, &Screen::login, ui::ControlEvents::TouchUpInside);   // held weakly
//   field->addTarget(screen, &Screen::validate, ui::ControlEvents::EditingChanged);
//   field->removeTarget(screen.get(), &Screen::validate, ui::ControlEvents::EditingChanged);
//   slider->addAction([](const ui::ControlPtr& sender, const ui::Event*) { ... },
//                     ui::ControlEvents::ValueChanged);
//
// Targets are held weakly: an action whose target is gone does nothing. Adding the same target and
// method again adds the events to the existing pair. Actions run in the order they were added;
// removing an action while actions are being sent keeps it from running.
//
// Touches. A touch that begins in an enabled control is tracked: the control is highlighted while
// the touch is inside it (touchCountsAsInside: up to a finger's reach beyond its edges) and sends
// TouchDown, TouchDragInside/Outside (with Enter/Exit on crossing that line), then TouchUpInside or
// TouchUpOutside, or TouchCancel. The touch is cancelled for the control when a gesture recognizer
// takes it, when the control is disabled or hidden, and when it leaves its window. Subclasses shape
// the tracking through beginTracking, continueTracking, endTracking and cancelTracking. While a
// control tracks it holds the main run loop in tracking mode (default-mode timers wait;
// fnd::RunLoop), a hold of its own that ends with its touch, whatever else tracks.
//
// Taps. A control whose own action is a tap (ownsTap: a button, a page control) keeps a single-finger
// single-tap recognizer of one of its ancestors from recognizing a tap that begins in it, whatever
// that recognizer's delegate says: the control's action runs, not the recognizer's. Recognizers of
// other kinds (a double tap, a pan, a long press) and those attached to the control itself are not
// affected, nor is the tap while the control is disabled or has no action for it (TouchUpInside,
// PrimaryActionTriggered): a tap it would not handle is left to the recognizer.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "foundation/RunLoop.h"
#include "foundation/Weak.h"
#include "ui/BitmaskOperators.h"
#include "ui/GestureRecognizerVeto.h"
#include "ui/View.h"

namespace ui {

// The platform's raw values. Application bits lie in 0x00FF0000 (a themed field's "errored" is
// 0x10000); the top byte is reserved.
enum class ControlState : unsigned {
    Normal = 0,
    Highlighted = 1u << 0,
    Disabled = 1u << 1,
    Selected = 1u << 2,
    Focused = 1u << 3,
    Application = 0x00FF0000u,
    Reserved = 0xFF000000u,
};
UI_BITMASK_OPERATORS(ControlState)

// The platform's raw values.
enum class ControlEvents : unsigned {
    None = 0,
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    PrimaryActionTriggered = 1u << 13,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    ApplicationReserved = 0x0F000000u,
    SystemReserved = 0xF0000000u,
    AllEvents = 0xFFFFFFFFu,
};
UI_BITMASK_OPERATORS(ControlEvents)

enum class ControlContentHorizontalAlignment : int { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment : int { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control;
using ControlPtr = std::shared_ptr<Control>;

// Whether a touch that began on a button counts as inside it at `location` (in the button's
// coordinates): within it or up to 70 points beyond its edges, as on the platform. A finger is broad,
// and a layout may move the button a little under a finger that is down. Every button follows it:
// controls, the navigation bar's items, the alerts' buttons.
bool touchCountsAsInside(const View& button, gfx::Point location, const Event* event = nullptr);

// "highlighted disabled selected 0x10000" (nothing for the normal state).
std::string toString(ControlState state);

class Control : public View, public GestureRecognizerVeto {
  public:
    using Action = std::function<void(const ControlPtr& sender, const Event* event)>;

    Control();
    ~Control() override;
    std::string className() const override { return "Control"; }

    // ---- State ----
    // The flags combined; overrides add their own application bits.
    virtual ControlState state() const;
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment);
    ControlContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment alignment);

    // ---- Target and action ----
    // `method` may take nothing, or the sender as a shared_ptr of any class (cast from the control;
    // empty when the control is not of that class).
    template <class Target, class T>
    void addTarget(const std::shared_ptr<Target>& target, void (T::*method)(), ControlEvents events) {
        auto typed = castTarget<T>(target);
        if (!typed) return;
        std::weak_ptr<T> weak = typed;
        addTargetAction(target.get(), methodKey(method), events,
                        [weak, method](const ControlPtr&, const Event*) {
                            if (auto object = weak.lock()) ((*object).*method)();
                        });
    }
    template <class Target, class T, class S>
    void addTarget(const std::shared_ptr<Target>& target, void (T::*method)(const std::shared_ptr<S>&),
                   ControlEvents events) {
        auto typed = castTarget<T>(target);
        if (!typed) return;
        std::weak_ptr<T> weak = typed;
        addTargetAction(target.get(), methodKey(method), events,
                        [weak, method](const ControlPtr& sender, const Event*) {
                            if (auto object = weak.lock()) ((*object).*method)(castSender<S>(sender));
                        });
    }
    template <class Target, class M>
    void addTarget(const std::weak_ptr<Target>& target, M method, ControlEvents events) {
        if (auto locked = target.lock()) addTarget(locked, method, events);
    }
    // A closure; `owner` (optional) lets removeTarget(owner, ...) find it.
    void addAction(Action action, ControlEvents events, const void* owner = nullptr);
    // A closure or method with a weak target, which is also its owner: it runs only while the target
    // is alive and never keeps it alive (fnd::weakBind).
    template <class T, class F>
    void addAction(const std::weak_ptr<T>& target, F action, ControlEvents events) {
        const void* owner = target.lock().get();
        addAction(Action(fnd::weakBind(target, std::move(action))), events, owner);
    }

    // Removes the events from the target's actions (nullptr: from every action); an action left
    // without events goes.
    void removeTarget(const void* target, ControlEvents events = ControlEvents::AllEvents);
    template <class M, class = std::enable_if_t<std::is_member_function_pointer_v<M>>>
    void removeTarget(const void* target, M method, ControlEvents events = ControlEvents::AllEvents) {
        removeTargetAction(target, methodKey(method), events);
    }
    // The events some action is registered for.
    ControlEvents allControlEvents() const;
    // How many actions answer any of the events.
    std::size_t actionCount(ControlEvents events = ControlEvents::AllEvents) const;

    // Runs the actions registered for any of the events, each once, in the order they were added.
    void sendActionsForControlEvents(ControlEvents events, const Event* event = nullptr);

    // ---- Tracking ----
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    // Answer whether to keep receiving continueTracking; the defaults answer true.
    virtual bool beginTracking(gfx::Point location, const Event* event);
    virtual bool continueTracking(gfx::Point location, const Event* event);
    virtual void endTracking(gfx::Point location, const Event* event);
    virtual void cancelTracking(const Event* event);

    // The touch sequence with locations in this control's coordinates: what the touch handlers do,
    // also usable directly by tests.
    void touchBeganAt(gfx::Point location, const Event* event = nullptr);
    void touchMovedTo(gfx::Point location, const Event* event = nullptr);
    void touchEndedAt(gfx::Point location, const Event* event = nullptr);
    void touchCancelled(const Event* event = nullptr);
    // A tap at the centre: began and ended inside.
    void simulateTap();

    void touchesBegan(const TouchList& touches, const Event* event) override;
    void touchesMoved(const TouchList& touches, const Event* event) override;
    void touchesEnded(const TouchList& touches, const Event* event) override;
    void touchesCancelled(const TouchList& touches, const Event* event) override;

    // A touch the control follows ends for it when it is hidden or leaves its window.
    void setHidden(bool hidden) override;
    void didMoveToWindow() override;

    // Refuses an ancestor's single tap that it would handle itself (see Taps, above).
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    std::string descriptionState() const override;

  protected:
    // Whether a tap is this control's own action.
    virtual bool ownsTap() const { return false; }

    // Called after the enabled, selected or highlighted flag changed (and by subclasses whose own
    // state bits changed), to refresh what depends on the state.
    virtual void stateDidChange() {}

  private:
    struct Entry {
        std::uint64_t id = 0;
        const void* target = nullptr;
        std::string key;  // identifies the method; empty for closures
        ControlEvents events = ControlEvents::None;
        Action action;
    };

    template <class T, class Target>
    static std::shared_ptr<T> castTarget(const std::shared_ptr<Target>& target) {
        if constexpr (std::is_convertible_v<Target*, T*>) {
            return target;
        } else {
            return std::dynamic_pointer_cast<T>(target);
        }
    }
    template <class S>
    static std::shared_ptr<S> castSender(const ControlPtr& sender) {
        if constexpr (std::is_convertible_v<Control*, S*>) {
            return sender;
        } else {
            return std::dynamic_pointer_cast<S>(sender);
        }
    }
    template <class M>
    static std::string methodKey(M method) {
        std::string key(typeid(M).name());
        key += '#';
        std::size_t at = key.size();
        key.resize(at + sizeof(M));
        std::memcpy(key.data() + at, &method, sizeof(M));
        return key;
    }

    void addTargetAction(const void* target, std::string key, ControlEvents events, Action action);
    void removeTargetAction(const void* target, const std::string& key, ControlEvents events);

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    ControlContentHorizontalAlignment horizontalAlignment_ = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment verticalAlignment_ = ControlContentVerticalAlignment::Center;

    std::vector<Entry> entries_;
    std::uint64_t nextEntryId_ = 1;

    bool touchActive_ = false;  // a touch began here and has not ended
    bool tracking_ = false;     // the subclass keeps receiving continueTracking
    bool touchInside_ = false;
    fnd::TrackingHold trackingHold_;  // while touchActive_
};

}  // namespace ui
