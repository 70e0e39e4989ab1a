/*
 * Turns touches on a view into control events and runs the actions registered for them. The touch
 * overrides convert the first touch to the control's own coordinates and pass it to touchBeganAt,
 * touchMovedTo, touchEndedAt or touchCancelled. These share touchActive_ as their gate: moves,
 * ends and cancels do nothing until a begin was accepted. Each one updates the tracking flags and
 * the highlight first and sends its events last, so actions see the new state. Disabling, hiding
 * or leaving the window ends a running touch through touchCancelled.
 */
#include "ui/Control.h"

#include <algorithm>
#include <cstdio>

#include "foundation/RunLoop.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"

namespace ui {

// Words come in a fixed order whatever bits are set, with the application and reserved bits last
// as one hex number: Selected with 0x10000 gives "selected 0x10000".
std::string toString(ControlState state) {
    std::string out;
    auto word = [&out](const char* text) {
        if (!out.empty()) out += ' ';
        out += text;
    };
    if (hasAny(state, ControlState::Highlighted)) word("highlighted");
    if (hasAny(state, ControlState::Disabled)) word("disabled");
    if (hasAny(state, ControlState::Selected)) word("selected");
    if (hasAny(state, ControlState::Focused)) word("focused");
    auto custom = static_cast<unsigned>(state & (ControlState::Application | ControlState::Reserved));
    if (custom != 0) {
        // The longest text is "0x" with eight digits and the terminator, 11 bytes, so it fits.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%X", custom);
        word(buffer);
    }
    return out;
}

Control::Control() = default;

// A control destroyed mid-touch takes its tracking hold with it.
Control::~Control() = default;

// ---- State ----

ControlState Control::state() const {
    // The value is built from the flags on each call, so there is no stored copy to keep in step
    // with them.
    ControlState s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // enabled_ is already false here, so actions for TouchCancel find the control disabled.
    if (!enabled && touchActive_) touchCancelled();
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    // touchMovedTo calls this on every move; this test limits the redraw to real changes.
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment) {
    if (horizontalAlignment_ == alignment) return;
    horizontalAlignment_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment alignment) {
    if (verticalAlignment_ == alignment) return;
    verticalAlignment_ = alignment;
    setNeedsLayout();
}

// ---- Target and action ----

void Control::addTargetAction(const void* target, std::string key, ControlEvents events, Action action) {
    if (events == ControlEvents::None || !action) return;
    for (auto& entry : entries_) {
        // A repeated pair keeps its place in the order and its first closure; the new closure is
        // dropped. Adding TouchDown and then TouchUpInside leaves one entry with both bits.
        if (entry.target == target && entry.key == key) {
            entry.events |= events;
            return;
        }
    }
    // Ids count up and are not reused, so sendActionsForControlEvents can tell a removed entry
    // from a later one.
    entries_.push_back(Entry{nextEntryId_++, target, std::move(key), events, std::move(action)});
}

void Control::addAction(Action action, ControlEvents events, const void* owner) {
    if (events == ControlEvents::None || !action) return;
    // Closures can't be compared, so nothing is merged: the same closure added twice runs twice.
    entries_.push_back(Entry{nextEntryId_++, owner, {}, events, std::move(action)});
}

void Control::removeTarget(const void* target, ControlEvents events) {
    for (auto& entry : entries_) {
        if (target == nullptr || entry.target == target) entry.events &= ~events;
    }
    // Erasing waits until the masks are cleared, so an entry for TouchDown and TouchUpInside
    // survives the removal of TouchDown alone.
    std::erase_if(entries_, [](const Entry& e) { return e.events == ControlEvents::None; });
}

void Control::removeTargetAction(const void* target, const std::string& key, ControlEvents events) {
    for (auto& entry : entries_) {
        if ((target == nullptr || entry.target == target) && entry.key == key) entry.events &= ~events;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.events == ControlEvents::None; });
}

ControlEvents Control::allControlEvents() const {
    ControlEvents all = ControlEvents::None;
    for (const auto& entry : entries_) all |= entry.events;
    return all;
}

std::size_t Control::actionCount(ControlEvents events) const {
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [events](const Entry& e) { return hasAny(e.events, events); }));
}

void Control::sendActionsForControlEvents(ControlEvents events, const Event* event) {
    // Without a shared owner, as during construction or destruction, there is no sender to hand
    // out, so nothing is sent.
    if (weak_from_this().expired()) return;
    // An action may release the last other reference to this control.
    auto self = fnd::sharedSelf(this);
    // Actions may add or remove entries while running, which would upset a loop over entries_.
    // Working from copies avoids that; an action added meanwhile waits for the next send.
    std::vector<std::pair<std::uint64_t, Action>> due;
    for (const auto& entry : entries_) {
        if (hasAny(entry.events, events)) due.emplace_back(entry.id, entry.action);
    }
    for (auto& [id, action] : due) {
        // Skip an action that an earlier one removed.
        auto still = std::find_if(entries_.begin(), entries_.end(), [id = id, events](const Entry& e) {
            // The mask is tested again because a removal may take away just these events and leave
            // the entry in place.
            return e.id == id && hasAny(e.events, events);
        });
        if (still == entries_.end()) continue;
        action(self, event);
    }
}

// ---- Tracking ----

bool Control::beginTracking(gfx::Point, const Event*) {
    return true;
}
bool Control::continueTracking(gfx::Point, const Event*) {
    return true;
}
void Control::endTracking(gfx::Point, const Event*) {}
void Control::cancelTracking(const Event*) {}

bool touchCountsAsInside(const View& button, gfx::Point location, const Event* event) {
    constexpr double kReach = 70;
    // A negative inset grows the rect: bounds of 100 by 40 at the origin accept x from -70 to 170
    // and y from -70 to 110.
    return button.pointInside(location, event) ||
           button.bounds().insetBy(-kReach, -kReach).contains(location);
}

void Control::touchBeganAt(gfx::Point location, const Event* event) {
    // A second touch is ignored while one is being followed.
    if (!enabled_ || touchActive_) return;
    auto self = weak_from_this().lock();  // actions may drop the control
    touchActive_ = true;
    touchInside_ = true;
    trackingHold_ = fnd::RunLoop::main().holdTracking();
    // A false answer stops only the tracking calls; highlight and touch events go on.
    tracking_ = beginTracking(location, event);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvents::TouchDown, event);
}

void Control::touchMovedTo(gfx::Point location, const Event* event) {
    if (!touchActive_) return;
    auto self = weak_from_this().lock();
    bool wasInside = touchInside_;
    touchInside_ = touchCountsAsInside(*this, location, event);
    // Once false, this stays false until the next touch begins, and endTracking and cancelTracking
    // are skipped too.
    if (tracking_) tracking_ = continueTracking(location, event);
    setHighlighted(touchInside_);
    ControlEvents events = touchInside_ ? ControlEvents::TouchDragInside : ControlEvents::TouchDragOutside;
    // A crossing adds its bit to the same send, so an action registered for both TouchDragInside
    // and TouchDragEnter runs once.
    if (wasInside != touchInside_)
        events |= touchInside_ ? ControlEvents::TouchDragEnter : ControlEvents::TouchDragExit;
    sendActionsForControlEvents(events, event);
}

void Control::touchEndedAt(gfx::Point location, const Event* event) {
    if (!touchActive_) return;
    auto self = weak_from_this().lock();
    touchInside_ = touchCountsAsInside(*this, location, event);
    if (tracking_) endTracking(location, event);
    tracking_ = false;
    // The touch is closed before any action runs, so an action that disables or hides the control
    // does not also cause a TouchCancel.
    touchActive_ = false;
    trackingHold_.release();
    setHighlighted(false);
    bool inside = touchInside_;
    touchInside_ = false;
    if (inside) {
        // Both events go in one send, so an action registered for both runs once per tap.
        sendActionsForControlEvents(ControlEvents::TouchUpInside | ControlEvents::PrimaryActionTriggered,
                                    event);
    } else {
        sendActionsForControlEvents(ControlEvents::TouchUpOutside, event);
    }
}

void Control::touchCancelled(const Event* event) {
    // This makes repeated or unneeded cancels harmless, which setHidden and didMoveToWindow rely
    // on.
    if (!touchActive_) return;
    auto self = weak_from_this().lock();
    if (tracking_) cancelTracking(event);
    tracking_ = false;
    touchActive_ = false;
    touchInside_ = false;
    trackingHold_.release();
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvents::TouchCancel, event);
}

void Control::simulateTap() {
    gfx::Point middle{bounds().midX(), bounds().midY()};
    // On a disabled control the begin is refused, so the end finds no active touch and no action
    // runs.
    touchBeganAt(middle);
    touchEndedAt(middle);
}

namespace {
// The control follows the first touch of a sequence.
std::shared_ptr<Touch> firstTouch(const TouchList& touches) {
    return touches.empty() ? nullptr : touches.front();
}
}  // namespace

void Control::touchesBegan(const TouchList& touches, const Event* event) {
    if (auto touch = firstTouch(touches)) touchBeganAt(touch->locationInView(shared_from_this()), event);
}

void Control::touchesMoved(const TouchList& touches, const Event* event) {
    if (auto touch = firstTouch(touches)) touchMovedTo(touch->locationInView(shared_from_this()), event);
}

void Control::touchesEnded(const TouchList& touches, const Event* event) {
    if (auto touch = firstTouch(touches)) touchEndedAt(touch->locationInView(shared_from_this()), event);
}

void Control::touchesCancelled(const TouchList& touches, const Event* event) {
    touchCancelled(event);
}

void Control::setHidden(bool hidden) {
    View::setHidden(hidden);
    if (hidden) touchCancelled();
}

void Control::didMoveToWindow() {
    View::didMoveToWindow();
    // A move into a window also arrives here; only a missing window ends the touch.
    if (!window()) touchCancelled();
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    // A button without an action for the tap leaves it to whoever takes taps around it.
    if (!enabled_ || !ownsTap() ||
        actionCount(ControlEvents::TouchUpInside | ControlEvents::PrimaryActionTriggered) == 0)
        return true;
    // The cast gives null for other recognizers, which may then begin.
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
    return !(tap && tap->yieldsToControls());
}

std::string Control::descriptionState() const {
    return toString(state());
}

}  // namespace ui
