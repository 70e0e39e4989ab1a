/*
 * Plays the part of a person at the screen: it finds views by a query, sends made-up touches and
 * text, presses alert buttons and prints what is shown. The overloads that take a Query look the
 * view up with require and hand it to the overload that takes a view, where touchPoint picks a
 * place a finger can reach. Time between events goes through pass, and touches are stamped with
 * now(), so gestures see the intended durations even when little real time goes by. Problems end
 * in fail, which stores the message; an action that gets past its first checks clears it, acts and
 * calls afterAction.
 */
#include "ui/Driver.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/AlertRegistry.h"
#include "ui/Application.h"
#include "ui/Event.h"
#include "ui/NavigationController.h"
#include "ui/PresentationController.h"
#include "ui/TextInput.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/detail/Characters.h"
#include "ui/detail/Outline.h"

namespace ui {

namespace {

std::string driverNumber(double value) {
    char buffer[32];
    // %g drops trailing zeros, so 1.0 prints as 1 and 0.5 as 0.5.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Holds in both directions: the finger may land on a label inside the wanted cell, or on the cell
// that holds the wanted label. No hit is related to nothing.
bool related(const std::shared_ptr<View>& hit, const std::shared_ptr<View>& view) {
    return hit && (hit->isDescendantOfView(view.get()) || view->isDescendantOfView(hit.get()));
}

// Pre-order over the shown views of a window that have some part on screen.
void collect(const std::shared_ptr<View>& view, const Query& query, std::vector<std::shared_ptr<View>>& out) {
    // Hidden or nearly clear views are skipped with everything inside them.
    if (view->isHidden() || view->alpha() < 0.01) return;
    bool onScreen = !detail::visibleRectInWindow(*view).isEmpty();
    if (onScreen && query.matches(*view)) out.push_back(view);
    // A clipping view that is off screen cannot show its children. One that does not clip may have
    // children reaching onto the screen, so the walk goes on.
    if (view->clipsToBounds() && !onScreen) return;
    for (const auto& sub : view->subviews()) collect(sub, query, out);
}

const char* styleName(ModalPresentationStyle style) {
    switch (style) {
        case ModalPresentationStyle::FullScreen:
            return "full screen";
        case ModalPresentationStyle::PageSheet:
            return "page sheet";
        case ModalPresentationStyle::FormSheet:
            return "form sheet";
        case ModalPresentationStyle::CurrentContext:
            return "current context";
        case ModalPresentationStyle::Custom:
            return "custom";
        case ModalPresentationStyle::OverFullScreen:
            return "over full screen";
        case ModalPresentationStyle::OverCurrentContext:
            return "over current context";
        case ModalPresentationStyle::Popover:
            return "popover";
        case ModalPresentationStyle::None:
            return "none";
    }
    // Reached only by a value that is none of the named styles.
    return "?";
}

std::string controllerName(const ViewControllerPtr& vc) {
    std::string line = vc->className();
    if (!vc->title().empty()) line += " " + detail::quoted(vc->title());
    return line;
}

void indentTo(std::string& out, int indent) {
    out.append(static_cast<std::size_t>(indent), ' ');
}

// Writes a controller, its navigation stack if it has one, and then its children two spaces deeper
// by calling itself.
void outlineController(const ViewControllerPtr& vc, int indent, std::string& out) {
    indentTo(out, indent);
    out += controllerName(vc) + "\n";
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
        indentTo(out, indent + 2);
        out += "stack:";
        bool first = true;
        for (const auto& item : nav->viewControllers()) {
            out += first ? " " : " > ";
            first = false;
            out += item->title().empty() ? item->className() : detail::quoted(item->title());
        }
        out += "\n";
    }
    for (const auto& child : vc->childViewControllers()) {
        // viewIfLoaded keeps the printing from loading views. Children that are not showing are
        // left out, so the covered screens of a navigation controller appear in its stack line
        // only.
        auto view = child->viewIfLoaded();
        if (view && view->window() && detail::isShown(*view)) outlineController(child, indent + 2, out);
    }
}

// Directions combine: Right with Down at 120 gives {120, 120}, while Left with Right cancel out.
// Down is positive y.
gfx::Point strokeFor(SwipeGestureRecognizerDirection direction, double distance) {
    gfx::Point v{0, 0};
    if (hasAny(direction, SwipeGestureRecognizerDirection::Right)) v.x += distance;
    if (hasAny(direction, SwipeGestureRecognizerDirection::Left)) v.x -= distance;
    if (hasAny(direction, SwipeGestureRecognizerDirection::Down)) v.y += distance;
    if (hasAny(direction, SwipeGestureRecognizerDirection::Up)) v.y -= distance;
    return v;
}

}  // namespace

// ---- Query ----

bool Query::matches(const View& view) const {
    switch (kind) {
        case Kind::Identifier:
            return view.accessibilityIdentifier() == value;
        case Kind::Text: {
            auto text = view.descriptionText();
            // A view with description text is judged by that text alone; the accessibility label
            // counts only when there is none.
            if (text) return *text == value;
            return !view.accessibilityLabel().empty() && view.accessibilityLabel() == value;
        }
        case Kind::ClassName:
            return view.className() == value;
    }
    return false;
}

std::string Query::describe() const {
    switch (kind) {
        case Kind::Identifier:
            return "identifier " + detail::quoted(value);
        case Kind::Text:
            return "text " + detail::quoted(value);
        case Kind::ClassName:
            return "class " + value;
    }
    return value;
}

// ---- Driver ----

Driver::Driver(Application& application) : app_(&application) {}
// Both constructors keep a plain pointer, so the application has to outlive the driver, whose
// destructor may still send it a touch.
Driver::Driver() : app_(&Application::shared()) {}

Driver::~Driver() {
    // A finger that is still down is cancelled, not lifted, so the application is not left with an
    // open touch and gets no Ended event from it.
    if (!finger_) return;
    auto touch = std::move(finger_);
    touch->setTimestamp(now());
    app_->sendTouches(TouchPhase::Cancelled, {touch});
}

// The result is always false, which lets callers fail and return in one statement.
bool Driver::fail(std::string message) {
    error_ = std::move(message);
    VLOG_INFO("driver: ", error_);
    return false;
}

void Driver::afterAction() {
    // With settles_ off, a caller can look at the state between an action and the work it queued.
    if (settles_) settle();
}

void Driver::settle() {
    fnd::RunLoop::main().runUntilIdle();
}

double Driver::now() const {
    // virtualTime_ holds the time that was only pretended; adding it keeps later stamps ahead of
    // earlier ones.
    return fnd::currentClock().now() + virtualTime_;
}

// Lets time go by in one of three ways. A manual clock is advanced, whatever realTime says.
// Otherwise real time runs the loop for the whole span, and pretended time only moves the stamps
// and drains the loop. Zero or less does nothing, not even draining.
void Driver::pass(double seconds, bool realTime) {
    if (seconds <= 0) return;
    if (fnd::manualClock()) {
        fnd::RunLoop::main().advance(seconds);
    } else if (realTime) {
        // The condition never holds, so the loop runs until the time is up.
        fnd::RunLoop::main().runUntil([] { return false; }, seconds);
    } else {
        // Five steps of 0.03 s add 0.15 s to the stamps without waiting for it.
        virtualTime_ += seconds;
        fnd::RunLoop::main().runUntilIdle();
    }
}

void Driver::wait(double seconds) {
    pass(seconds, true);
}

std::vector<std::shared_ptr<Window>> Driver::searchedWindows() const {
    auto visible = app_->visibleWindows();  // back to front
    std::erase_if(visible, [](const auto& w) { return w->alpha() < 0.01; });
    auto key = app_->keyWindow();
    std::vector<std::shared_ptr<Window>> out;
    // Windows behind the key window are left out. With A, B and C from back to front and B as key,
    // the result is C, B. Without a key window, or with a hidden one, the search starts at the
    // backmost.
    bool reached = !key || key->isHidden();
    for (const auto& window : visible) {
        if (window == key) reached = true;
        if (reached) out.push_back(window);
    }
    std::reverse(out.begin(), out.end());
    // Laid out as the screen shows them: a person sees, and taps, only what was drawn, and drawing lays
    // out first. Frames a pending layout will move would put the touch where the view no longer is.
    for (const auto& window : out) window->layoutIfNeeded();
    return out;
}

std::vector<std::shared_ptr<View>> Driver::findAll(const Query& query) const {
    std::vector<std::shared_ptr<View>> out;
    // Matches come window by window from the front, and within a window a parent comes before its
    // children.
    for (const auto& window : searchedWindows()) collect(window, query, out);
    return out;
}

std::shared_ptr<View> Driver::find(const Query& query) const {
    // Best: the finger lands on the view (or inside it); then: on an ancestor (a label in a cell);
    // last: covered.
    std::shared_ptr<View> best;
    // Worse than any real rank, so the first match is taken even when it is covered.
    int bestRank = 3;
    for (const auto& view : findAll(query)) {
        auto window = std::dynamic_pointer_cast<Window>(view->window());
        if (!window) continue;
        gfx::Rect visible = detail::visibleRectInWindow(*view);
        // Tests the middle of the visible part, the same point touchPoint uses later, so the
        // ranking foretells whether a tap will work.
        auto hit = window->hitTest({visible.midX(), visible.midY()});
        int rank = hit && hit->isDescendantOfView(view.get()) ? 0 : related(hit, view) ? 1 : 2;
        // Only a better rank replaces the choice, so among equals the first found wins, which
        // favours the front window.
        if (rank < bestRank) {
            best = view;
            bestRank = rank;
        }
        // Nothing beats rank 0, so the remaining matches need no hit test.
        if (rank == 0) break;
    }
    return best;
}

std::optional<std::string> Driver::textOf(const Query& query) const {
    auto view = find(query);
    // An empty result can mean that no view matched or that the view has no text. A covered view
    // is still read.
    if (!view) return std::nullopt;
    return view->descriptionText();
}

std::shared_ptr<View> Driver::require(const Query& query) {
    // The view found may be covered; touchPoint then refuses it and names what is in the way.
    auto view = find(query);
    if (!view) fail("nothing on screen matches " + query.describe());
    return view;
}

// ---- Touches ----

std::optional<std::pair<std::shared_ptr<Window>, gfx::Point>> Driver::touchPoint(
    const std::shared_ptr<View>& view) {
    if (!view) return std::nullopt;
    auto window = std::dynamic_pointer_cast<Window>(view->window());
    if (!window || window->isHidden()) {
        fail(view->className() + " is not in a visible window");
        return std::nullopt;
    }
    // The view may have been found before a change that moves it.
    window->layoutIfNeeded();
    if (!detail::isShown(*view)) {
        fail(view->className() + " is hidden");
        return std::nullopt;
    }
    // Aims at the visible part, not the whole view: if only the left 40 of 100 points show, the
    // finger lands 20 from the left edge.
    gfx::Rect visible = detail::visibleRectInWindow(*view);
    if (visible.isEmpty()) {
        fail(view->className() + " is off screen");
        return std::nullopt;
    }
    gfx::Point point{visible.midX(), visible.midY()};
    auto hit = window->hitTest(point);
    // A hit on an ancestor or a descendant is accepted, as in find; any other view there means the
    // finger would touch something else.
    if (!related(hit, view)) {
        fail(view->className() + " is covered by " +
             (hit ? hit->className() : std::string("nothing that takes touches")));
        return std::nullopt;
    }
    return std::make_pair(window, point);
}

bool Driver::touchOnce(const std::shared_ptr<Window>& window, gfx::Point point, int tapCount, double hold) {
    auto touch = Touch::create(window, point, now(), tapCount);
    app_->sendTouches(TouchPhase::Began, {touch});
    // From 0.3 s on, the hold is spent in real time, so timers started by the touch can fire; a
    // shorter hold only moves the stamps, unless the clock is manual.
    pass(hold, hold >= 0.3);
    touch->setTimestamp(now());
    app_->sendTouches(TouchPhase::Ended, {touch});
    return true;
}

// Takes the point as given, without the checks of touchPoint, so the touch goes to whatever is
// there.
bool Driver::tapAt(const std::shared_ptr<Window>& window, gfx::Point point) {
    if (!window) return fail("no window to tap in");
    error_.clear();
    touchOnce(window, point, 1, 0.05);
    afterAction();
    return true;
}

bool Driver::tap(const Query& query) {
    auto view = require(query);
    // A null view means require has already stored the message, so nothing is added here.
    return view && tap(view);
}

bool Driver::tap(const std::shared_ptr<View>& view) {
    auto target = touchPoint(view);
    if (!target) return false;
    error_.clear();
    touchOnce(target->first, target->second, 1, 0.05);
    afterAction();
    return true;
}

bool Driver::doubleTap(const Query& query) {
    auto view = require(query);
    return view && doubleTap(view);
}

bool Driver::doubleTap(const std::shared_ptr<View>& view) {
    auto target = touchPoint(view);
    if (!target) return false;
    error_.clear();
    // The target is worked out once, so both taps land on the same window point even if the first
    // one changes the layout.
    touchOnce(target->first, target->second, 1, 0.05);
    // A short gap without afterAction, so an idle wait does not come between the two taps. The
    // second touch carries a tap count of 2.
    pass(0.1);
    touchOnce(target->first, target->second, 2, 0.05);
    afterAction();
    return true;
}

bool Driver::longPress(const Query& query, double duration) {
    auto view = require(query);
    return view && longPress(view, duration);
}

bool Driver::longPress(const std::shared_ptr<View>& view, double duration) {
    auto target = touchPoint(view);
    if (!target) return false;
    error_.clear();
    // With a duration under 0.3 s and no manual clock, touchOnce does not really wait, so timers
    // may not get their turn.
    touchOnce(target->first, target->second, 1, duration);
    afterAction();
    return true;
}

bool Driver::stroke(const std::shared_ptr<View>& view, gfx::Point translation, double duration, int steps) {
    auto target = touchPoint(view);
    if (!target) return false;
    error_.clear();
    // Zero or negative steps would break the divisions below; one step jumps straight to the end.
    steps = std::max(1, steps);
    auto [window, start] = *target;
    auto touch = Touch::create(window, start, now());
    app_->sendTouches(TouchPhase::Began, {touch});
    double dt = duration / steps;
    for (int i = 1; i <= steps; ++i) {
        pass(dt);
        // Each position is worked out from the start, not from the last one, so no rounding adds
        // up and the last step, with f at 1, lands on the full translation.
        double f = static_cast<double>(i) / steps;
        touch->moveTo({start.x + translation.x * f, start.y + translation.y * f}, now());
        app_->sendTouches(TouchPhase::Moved, {touch});
    }
    // No time is passed between the last move and the lift, so the finger leaves the screen still
    // moving, as a flick needs.
    touch->setTimestamp(now());
    app_->sendTouches(TouchPhase::Ended, {touch});
    afterAction();
    return true;
}

// The points are in the window's coordinates and are used as they are, with no check of what lies
// there. A single point gives a touch that goes down and up in place.
bool Driver::dragAlong(const std::shared_ptr<Window>& window, const std::vector<gfx::Point>& points,
                       double stepDuration) {
    if (!window) return fail("no window to drag in");
    if (points.empty()) return fail("no points to drag along");
    error_.clear();
    auto touch = Touch::create(window, points.front(), now());
    app_->sendTouches(TouchPhase::Began, {touch});
    for (std::size_t i = 1; i < points.size(); ++i) {
        pass(stepDuration);
        touch->moveTo(points[i], now());
        app_->sendTouches(TouchPhase::Moved, {touch});
    }
    touch->setTimestamp(now());
    app_->sendTouches(TouchPhase::Ended, {touch});
    afterAction();
    return true;
}

bool Driver::putFingerDown(const std::shared_ptr<Window>& window, gfx::Point point) {
    if (!window) return fail("no window to put a finger on");
    // The finger lasts across calls until liftFinger or the destructor, and there is only one at a
    // time.
    if (finger_) return fail("a finger is down already");
    error_.clear();
    finger_ = Touch::create(window, point, now());
    app_->sendTouches(TouchPhase::Began, {finger_});
    afterAction();
    return true;
}

bool Driver::moveFingerTo(gfx::Point point, double stepDuration) {
    if (!finger_) return fail("no finger is down to move");
    error_.clear();
    // Time passes before the move, so the new position is stamped after the old one and the speed
    // can be worked out.
    pass(stepDuration);
    finger_->moveTo(point, now());
    app_->sendTouches(TouchPhase::Moved, {finger_});
    afterAction();
    return true;
}

bool Driver::liftFinger() {
    if (!finger_) return fail("no finger is down to lift");
    error_.clear();
    // finger_ is emptied before the event goes out, so code that runs on Ended already finds the
    // driver without a finger.
    auto touch = std::move(finger_);
    finger_ = nullptr;
    touch->setTimestamp(now());
    app_->sendTouches(TouchPhase::Ended, {touch});
    afterAction();
    return true;
}

bool Driver::drag(const Query& query, gfx::Point translation, double duration, int steps) {
    auto view = require(query);
    return view && stroke(view, translation, duration, steps);
}

bool Driver::drag(const std::shared_ptr<View>& view, gfx::Point translation, double duration, int steps) {
    return stroke(view, translation, duration, steps);
}

bool Driver::swipe(const Query& query, SwipeGestureRecognizerDirection direction) {
    auto view = require(query);
    return view && swipe(view, direction);
}

bool Driver::swipe(const std::shared_ptr<View>& view, SwipeGestureRecognizerDirection direction) {
    // 120 points in 0.15 s is 800 points per second, sent as five moves of 24.
    return stroke(view, strokeFor(direction, 120), 0.15, 5);
}

bool Driver::fling(const Query& query, SwipeGestureRecognizerDirection direction) {
    auto view = require(query);
    return view && fling(view, direction);
}

bool Driver::fling(const std::shared_ptr<View>& view, SwipeGestureRecognizerDirection direction) {
    // 250 points in 0.08 s is 3125 points per second, sent as four moves of 62.5, well above the
    // speed of a swipe.
    return stroke(view, strokeFor(direction, 250), 0.08, 4);
}

// ---- Typing ----

TextInput* Driver::inputOf(const std::shared_ptr<View>& view, std::shared_ptr<View>& holder) {
    // Searches the view itself and then its subviews, depth first, so a caller can name a cell or
    // wrapper around the field. `holder` receives the view behind the returned pointer and stays
    // unchanged when nothing is found.
    if (!view) return nullptr;
    if (auto* input = dynamic_cast<TextInput*>(view.get())) {
        holder = view;
        return input;
    }
    for (const auto& sub : view->subviews()) {
        if (auto* input = inputOf(sub, holder)) return input;
    }
    return nullptr;
}

bool Driver::typeText(const Query& query, const std::string& text) {
    auto view = require(query);
    return view && typeText(view, text);
}

bool Driver::typeText(const std::shared_ptr<View>& view, const std::string& text) {
    std::shared_ptr<View> field;
    auto* input = inputOf(view, field);
    if (!input) return fail((view ? view->className() : std::string("nothing")) + " does not take text");
    // Being a text input is not enough; the field may be turning text away at this moment.
    if (!input->acceptsTextInput()) return fail(field->className() + " does not take text now");
    // A field that already has the focus is not asked again.
    if (!field->isFirstResponder()) {
        if (!field->canBecomeFirstResponder() || !field->becomeFirstResponder())
            return fail(field->className() + " did not become first responder");
    }
    error_.clear();
    // Inserted one character at a time, as from a keyboard, so the field handles each of them in
    // turn.
    for (const auto& character : detail::splitCharacters(text)) input->insertText(character);
    afterAction();
    return true;
}

bool Driver::typeReturn(const Query& query) {
    auto view = require(query);
    return view && typeReturn(view);
}

bool Driver::typeReturn(const std::shared_ptr<View>& view) {
    std::shared_ptr<View> field;
    auto* input = inputOf(view, field);
    if (!input) return fail((view ? view->className() : std::string("nothing")) + " does not take text");
    error_.clear();
    // Sent without asking for the focus or for acceptsTextInput, unlike typeText.
    input->returnKey();
    afterAction();
    return true;
}

bool Driver::clearText(const Query& query) {
    auto view = require(query);
    return view && clearText(view);
}

bool Driver::clearText(const std::shared_ptr<View>& view) {
    std::shared_ptr<View> field;
    auto* input = inputOf(view, field);
    if (!input) return fail((view ? view->className() : std::string("nothing")) + " does not take text");
    // Focus is only tried for here: a field that refuses it is still cleared.
    if (!field->isFirstResponder() && field->canBecomeFirstResponder()) field->becomeFirstResponder();
    error_.clear();
    // Bounded: a field that refuses deletions must not hang the driver.
    for (std::size_t guard = input->currentText().size() + 1; input->hasText() && guard > 0; --guard) {
        // The limit is the text's size plus one, so "abc" gets at most four deletions.
        input->deleteBackward();
    }
    afterAction();
    // Checked after settling, so text that the field puts back counts as a failure too.
    if (input->hasText()) return fail(field->className() + " kept its text");
    return true;
}

// ---- Alerts ----

std::shared_ptr<OnScreenAlert> Driver::topAlert() const {
    return AlertRegistry::shared().topAlert();
}

bool Driver::tapAlertButton(const std::string& title) {
    auto alert = topAlert();
    if (!alert) return fail("no alert on screen");
    auto titles = alert->buttonTitles();
    // If several buttons share a title, the first one is meant.
    auto it = std::find(titles.begin(), titles.end(), title);
    if (it == titles.end())
        return fail("the alert " + detail::quoted(alert->alertTitle()) + " has no button " +
                    detail::quoted(title));
    // Goes through the index version, which also refuses a disabled button.
    return tapAlertButtonAtIndex(static_cast<std::size_t>(it - titles.begin()));
}

bool Driver::tapAlertButtonAtIndex(std::size_t index) {
    auto alert = topAlert();
    if (!alert) return fail("no alert on screen");
    // Indexes start at 0, so an alert with two buttons takes 0 and 1.
    if (index >= alert->buttonTitles().size())
        return fail("the alert has no button " + std::to_string(index));
    if (!alert->isButtonEnabled(index))
        return fail("the alert's button " + std::to_string(index) + " is disabled");
    error_.clear();
    bool taken = alert->tapButton(index);
    // Runs even when the tap was refused, so the message for that is stored after the loop has
    // settled.
    afterAction();
    return taken || fail("the alert did not take the tap");
}

// ---- The application ----

bool Driver::rotate(fnd::InterfaceOrientation orientation, bool animated) {
    error_.clear();
    // The application decides; a refusal still settles before it is reported as a failure.
    bool rotated = app_->rotateToInterfaceOrientation(orientation, animated);
    afterAction();
    return rotated || fail("the application does not turn to that orientation");
}

void Driver::sendToBackground() {
    // Reports no result and leaves the stored error as it is.
    app_->enterBackground();
    afterAction();
}

void Driver::bringToForeground() {
    app_->enterForeground();
    afterAction();
}

// ---- Reading ----

std::string Driver::dump() const {
    std::string out;
    auto key = app_->keyWindow();
    // Takes the visible windows from back to front, including those behind the key window, which
    // the searches skip.
    for (const auto& window : app_->visibleWindows()) {
        if (window->alpha() < 0.01) continue;
        out += "Window level=" + driverNumber(window->windowLevel());
        if (window == key) out += " key";
        if (!window->accessibilityIdentifier().empty()) out += " #" + window->accessibilityIdentifier();
        out += "\n";
        if (auto root = window->rootViewController()) {
            out += "  controllers:\n";
            outlineController(root, 4, out);
            std::vector<ViewControllerPtr> seen;
            // Follows the chain from one presented controller to the next, all printed at the same
            // depth. `seen` ends the loop should the chain lead back to a controller already
            // printed.
            for (auto presented = root->presentedViewController(); presented;
                 presented = presented->presentedViewController()) {
                if (std::find(seen.begin(), seen.end(), presented) != seen.end()) break;
                seen.push_back(presented);
                // The presentation controller tells the style in use; without one, the style set
                // on the controller is printed.
                auto pc = presented->presentationController();
                indentTo(out, 4);
                out += "presented (" +
                       std::string(
                           styleName(pc ? pc->presentationStyle() : presented->modalPresentationStyle())) +
                       "):\n";
                outlineController(presented, 6, out);
            }
        }
        // Gathered apart from the output, so the heading is left out when there is nothing to
        // list.
        std::string views;
        for (const auto& sub : window->subviews()) detail::appendOutline(*sub, 4, views);
        if (!views.empty()) out += "  views:\n" + views;
    }
    auto alerts = AlertRegistry::shared().alerts();
    if (!alerts.empty()) {
        out += "Alerts:\n";
        for (const auto& alert : alerts) {
            out += "  " + alert->alertKind();
            if (!alert->alertTitle().empty()) out += " " + detail::quoted(alert->alertTitle());
            if (!alert->alertMessage().empty()) out += ": " + detail::quoted(alert->alertMessage());
            auto titles = alert->buttonTitles();
            for (std::size_t i = 0; i < titles.size(); ++i) {
                // Buttons come out as [OK] [Delete disabled], in the order of their indexes.
                out += " [" + titles[i] + (alert->isButtonEnabled(i) ? "" : " disabled") + "]";
            }
            out += "\n";
        }
    }
    return out;
}

}  // namespace ui
