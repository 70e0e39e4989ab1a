#include "ui/InputRouter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Clock.h"
#include "ui/AlertController.h"
#include "ui/AlertRegistry.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/OutsideTapGestureRecognizer.h"
#include "ui/PresentationController.h"
#include "ui/Responder.h"
#include "ui/ScrollView.h"
#include "ui/TextInput.h"
#include "ui/Window.h"
#include "ui/detail/Characters.h"
#include "ui/detail/ControllerInternal.h"

namespace ui {

namespace {

double now() {
    return fnd::currentClock().now();
}

// Whether `scrollView` has room to move along the axis of `steps`.
bool canScroll(const ScrollView& scrollView, gfx::Point steps) {
    if (!scrollView.isScrollEnabled() || scrollView.isHidden() || !scrollView.isUserInteractionEnabled())
        return false;
    gfx::Point low = scrollView.minimumContentOffset();
    gfx::Point high = scrollView.maximumContentOffset();
    return (steps.y != 0 && high.y > low.y) || (steps.x != 0 && high.x > low.x);
}

// The presentation in front of the window: the last screen of the root's chain of presentations, the
// root itself when nothing is presented. What lies beneath it is out of the keys' reach, as of a touch.
ViewControllerPtr frontPresentation(const std::shared_ptr<Window>& window) {
    auto chain = detail::presentedChain(window->rootViewController());
    return chain.empty() ? nullptr : chain.back();
}

// The navigation stack a person sees in front within `controller`: the deepest visible one, or none
// (a presented screen with no navigation of its own).
std::shared_ptr<NavigationController> frontNavigation(const ViewControllerPtr& controller) {
    if (!controller) return nullptr;
    const auto& children = controller->childViewControllers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto& child = *it;
        if (!child->isViewLoaded() || !child->view()->window() || child->view()->isHidden()) continue;
        if (auto found = frontNavigation(child)) return found;
    }
    return std::dynamic_pointer_cast<NavigationController>(controller);
}

// Whether a tap at the middle of `view` would land on it: it lies in `window`, shown, taking touches,
// and nothing drawn in front of it takes the tap.
bool tapWouldReach(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window) {
    if (!view || view->window() != window) return false;
    const gfx::Rect bounds = view->bounds();
    for (auto hit = window->hitTest(view->convertPointToView({bounds.midX(), bounds.midY()}, nullptr)); hit;
         hit = hit->superview())
        if (hit == view) return true;
    return false;
}

// Escape goes back where the screen shows the way back: the stack's bar shows its Back button where a
// tap could reach it (not on a screen pushed with the bar hidden, or whose back button is hidden or
// replaced), and the stack's back gesture may begin. The stack pops its top screen. While a finger holds
// a back swipe the key does nothing: the finger decides that pop, and a pop queued behind it would take
// a second screen (two, when the finger lets go moving left).
bool goBack(const std::shared_ptr<NavigationController>& navigation, const std::shared_ptr<Window>& window) {
    if (navigation && navigation->isInteractivePopRunning()) return true;
    if (!navigation || navigation->viewControllers().size() < 2) return false;
    if (!tapWouldReach(navigation->navigationBar()->backButton(), window)) return false;
    auto back = navigation->interactivePopGestureRecognizer();
    if (back && !back->isEnabled()) return false;
    if (back) {
        if (auto delegate = back->delegate(); delegate && !delegate->gestureRecognizerShouldBegin(*back))
            return false;
    }
    navigation->popViewControllerAnimated(true);
    return true;
}

// The Cancel item of the screen's navigation item (left or right), where its bar shows it.
std::shared_ptr<BarButtonItem> shownBarCancel(ViewController& screen, const std::shared_ptr<Window>& window) {
    auto navigation = screen.navigationController();
    if (!navigation) return nullptr;
    const auto& item = screen.navigationItem();
    const auto& bar = navigation->navigationBar();
    for (const auto* items : {&item->leftBarButtonItems(), &item->rightBarButtonItems()})
        for (const auto& candidate : *items)
            if (candidate->systemItem() == BarButtonSystemItem::Cancel && candidate->isEnabled() &&
                tapWouldReach(bar->viewForItem(*candidate), window))
                return candidate;
    return nullptr;
}

// An enabled Cancel button within `view` that a tap could press, the frontmost first.
std::shared_ptr<Button> shownCancelButton(const std::shared_ptr<View>& view,
                                          const std::shared_ptr<Window>& window) {
    if (view->isHidden()) return nullptr;
    if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->role() == ButtonRole::Cancel)
        return button->isEnabled() && tapWouldReach(button, window) ? button : nullptr;
    const auto subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto found = shownCancelButton(*it, window)) return found;
    return nullptr;
}

// A presented screen's own Cancel, pressed as a tap would press it: the Cancel item its bar shows, else
// a Cancel button on show in its view.
bool pressShownCancel(ViewController& screen, const std::shared_ptr<Window>& window) {
    if (auto item = shownBarCancel(screen, window)) return item->sendAction();
    if (!screen.isViewLoaded()) return false;
    auto button = shownCancelButton(screen.view(), window);
    if (!button) return false;
    button->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    return true;
}

// Where nothing goes back, the screens in front are asked for their cancel action, and over a
// presented screen their Cancel is pressed: the front stack's top screen, then each screen that holds
// it, up to the presentation in front.
bool cancelInFront(const std::shared_ptr<Window>& window, const ViewControllerPtr& front,
                   const std::shared_ptr<NavigationController>& navigation) {
    const bool presented = front && front->presentingViewController();
    auto screen = navigation && navigation->topViewController() ? navigation->topViewController() : front;
    for (; screen; screen = screen->parentViewController()) {
        // Kept across the call: a cancel that dismisses may let go of the last reference.
        auto held = screen;
        if (held->performEscape()) return true;
        if (presented && pressShownCancel(*held, window)) return true;
        if (held == front) break;
    }
    return false;
}

// Escape with no overlay on show: the presentation in front closes as a tap on its backdrop would
// close it; else back in the front stack, else the front screens' cancel action or Cancel.
bool escape(const std::shared_ptr<Window>& window) {
    auto front = frontPresentation(window);
    // Held across the call: the dismissal it starts may let go of the presentation.
    if (auto presentation = front ? front->presentationController() : nullptr;
        presentation && presentation->performEscape())
        return true;
    auto navigation = frontNavigation(front);
    return goBack(navigation, window) || cancelInFront(window, front, navigation);
}

// The alert's field that takes typing: the one being edited, else the first, given the caret.
std::shared_ptr<AlertTextField> alertField(const OnScreenAlert& alert) {
    auto fields = alert.alertTextFields();
    if (fields.empty()) return nullptr;
    for (const auto& field : fields)
        if (field->isFirstResponder()) return field;
    fields.front()->becomeFirstResponder();
    return fields.front();
}

// Tab among the alert's fields, in their order and round; the first (the last) when none has the caret.
bool tabInAlert(const OnScreenAlert& alert, bool forward) {
    const auto fields = alert.alertTextFields();
    if (fields.empty()) return false;
    std::size_t next = forward ? 0 : fields.size() - 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i]->isFirstResponder()) continue;
        next = (i + (forward ? 1 : fields.size() - 1)) % fields.size();
        if (next == i) return false;
        break;
    }
    return fields[next]->becomeFirstResponder();
}

bool typeIntoAlert(const OnScreenAlert& alert, const std::string& utf8) {
    auto field = alertField(alert);
    if (!field) return false;
    for (const auto& character : detail::splitCharacters(utf8)) field->insertText(character);
    return true;
}

bool pressAlertKey(OnScreenAlert& alert, InputRouter::Key key) {
    switch (key) {
        case InputRouter::Key::Backspace: {
            auto field = alertField(alert);
            if (field) field->deleteBackward();
            return field != nullptr;
        }
        case InputRouter::Key::Return: {
            auto index = alert.returnKeyButtonIndex();
            return index && alert.tapButton(*index);
        }
        case InputRouter::Key::Escape: {
            if (auto index = alert.escapeKeyButtonIndex()) return alert.tapButton(*index);
            return alert.dismissAsCancelled();
        }
        case InputRouter::Key::Tab:
        case InputRouter::Key::ShiftTab:
            return tabInAlert(alert, key == InputRouter::Key::Tab);
    }
    return false;
}

// The alert the keyboard belongs to, as a click's target is found: of the alerts shown in visible
// windows, the one in the frontmost window (of one window's, the last shown). It takes the keys unless
// a higher window would take a click at its middle (the full-screen error window over it).
struct FrontAlert {
    std::shared_ptr<OnScreenAlert> alert;  // none when a higher window covers it
    std::shared_ptr<Window> window;        // the alert's window; none without an alert on show
    std::size_t windowIndex = 0;           // in the visible windows, back to front
};

FrontAlert frontAlert(const std::vector<std::shared_ptr<Window>>& windows) {
    FrontAlert front;
    std::shared_ptr<View> shown;
    for (const auto& alert : AlertRegistry::shared().alerts()) {
        auto view = alert->onScreenView();
        auto window = view ? std::dynamic_pointer_cast<Window>(view->window()) : nullptr;
        auto placed = std::find(windows.begin(), windows.end(), window);
        if (!window || placed == windows.end()) continue;
        const auto index = static_cast<std::size_t>(placed - windows.begin());
        if (front.window && index < front.windowIndex) continue;
        front = {alert, window, index};
        shown = view;
    }
    if (!front.alert) return front;
    const gfx::Rect bounds = shown->bounds();
    const gfx::Point inWindow = shown->convertPointToView({bounds.midX(), bounds.midY()}, nullptr);
    const gfx::Point middle{inWindow.x + front.window->frame().minX(),
                            inWindow.y + front.window->frame().minY()};
    for (std::size_t i = front.windowIndex + 1; i < windows.size(); ++i) {
        const gfx::Point origin = windows[i]->frame().origin;
        if (windows[i]->hitTest({middle.x - origin.x, middle.y - origin.y})) {
            front.alert.reset();
            break;
        }
    }
    return front;
}

// The key window, when the keys may reach it: not when it lies under an alert on show (or holds it).
std::shared_ptr<Window> keyWindowForKeys(const std::vector<std::shared_ptr<Window>>& windows,
                                         const FrontAlert& front) {
    auto window = Application::shared().keyWindow();
    if (!window || !front.window) return window;
    auto placed = std::find(windows.begin(), windows.end(), window);
    if (placed == windows.end() || static_cast<std::size_t>(placed - windows.begin()) <= front.windowIndex)
        return nullptr;
    return window;
}

}  // namespace

InputRouter::InputRouter() = default;

InputRouter::~InputRouter() {
    cancelPointer();
}

std::shared_ptr<Window> InputRouter::windowAt(gfx::Point screenPoint, gfx::Point* windowPoint) {
    auto windows = Application::shared().visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        gfx::Point origin = window->frame().origin;
        gfx::Point local{screenPoint.x - origin.x, screenPoint.y - origin.y};
        if (!window->hitTest(local)) continue;
        if (windowPoint) *windowPoint = local;
        return window;
    }
    return nullptr;
}

bool InputRouter::pointerDown(gfx::Point screenPoint, int clickCount) {
    cancelPointer();
    gfx::Point local;
    auto window = windowAt(screenPoint, &local);
    if (!window) return false;
    origin_ = window->frame().origin;
    touch_ = Touch::create(window, local, now(), std::max(1, clickCount));
    auto touch = touch_;  // kept across delivery: a handler may start another gesture
    Application::shared().sendTouches(TouchPhase::Began, {touch});
    return true;
}

void InputRouter::pointerMoved(gfx::Point screenPoint) {
    if (!touch_) return;
    auto touch = touch_;
    gfx::Point local{screenPoint.x - origin_.x, screenPoint.y - origin_.y};
    if (local == touch->locationInWindow()) return;
    touch->moveTo(local, now());
    Application::shared().sendTouches(TouchPhase::Moved, {touch});
}

void InputRouter::pointerUp(gfx::Point screenPoint) {
    if (!touch_) return;
    auto touch = std::move(touch_);
    touch_.reset();
    gfx::Point local{screenPoint.x - origin_.x, screenPoint.y - origin_.y};
    if (local != touch->locationInWindow()) {
        touch->moveTo(local, now());
        Application::shared().sendTouches(TouchPhase::Moved, {touch});
    }
    touch->setTimestamp(now());
    Application::shared().sendTouches(TouchPhase::Ended, {touch});
}

void InputRouter::cancelPointer() {
    if (!touch_) return;
    auto touch = std::move(touch_);
    touch_.reset();
    touch->setTimestamp(now());
    Application::shared().sendTouches(TouchPhase::Cancelled, {touch});
}

bool InputRouter::wheel(gfx::Point screenPoint, gfx::Point steps) {
    if (steps.x == 0 && steps.y == 0) return false;
    gfx::Point local;
    auto window = windowAt(screenPoint, &local);
    if (!window) return false;
    for (auto view = window->hitTest(local); view; view = view->superview()) {
        auto scrollView = std::dynamic_pointer_cast<ScrollView>(view);
        if (!scrollView || !canScroll(*scrollView, steps)) continue;
        gfx::Point low = scrollView->minimumContentOffset();
        gfx::Point high = scrollView->maximumContentOffset();
        gfx::Point offset = scrollView->contentOffset();
        gfx::Point target{std::clamp(offset.x - steps.x * kWheelStep, low.x, high.x),
                          std::clamp(offset.y - steps.y * kWheelStep, low.y, high.y)};
        if (target == offset) return false;
        scrollView->setContentOffset(target);
        return true;
    }
    return false;
}

bool InputRouter::text(const std::string& utf8) {
    // A tab is the Tab key: it moves between fields, and no one-line field takes one.
    bool took = false;
    std::string run;
    for (const auto& character : detail::splitCharacters(utf8)) {
        if (character != "\t") {
            run += character;
            continue;
        }
        took = typeRun(run) || took;
        run.clear();
        took = key(Key::Tab) || took;
    }
    return typeRun(run) || took;
}

bool InputRouter::typeRun(const std::string& utf8) {
    if (utf8.empty()) return false;
    const auto windows = Application::shared().visibleWindows();
    const auto front = frontAlert(windows);
    if (front.alert) return typeIntoAlert(*front.alert, utf8);
    auto window = keyWindowForKeys(windows, front);
    auto responder = window ? window->firstResponder() : nullptr;
    auto* input = dynamic_cast<TextInput*>(responder.get());
    if (!input || !input->acceptsTextInput()) return false;
    for (const auto& character : detail::splitCharacters(utf8)) {
        // A delegate may end editing part way through.
        if (window->firstResponder() != responder) break;
        input->insertText(character);
    }
    return true;
}

bool InputRouter::key(Key key) {
    const auto windows = Application::shared().visibleWindows();
    const auto front = frontAlert(windows);
    if (front.alert) return pressAlertKey(*front.alert, key);
    auto window = keyWindowForKeys(windows, front);
    if (!window) return false;
    if (key == Key::Escape) {
        // An overlay on show closes first, as a tap outside it would; one that refuses stays, and the
        // page beneath it does not go back either.
        if (auto outside = OutsideTapGestureRecognizer::frontmostIn(keyLayer(window)))
            return outside->recognizeWithoutATouch();
        return escape(window);
    }
    if (key == Key::Tab || key == Key::ShiftTab) {
        // An overlay on show (a menu, a popover) keeps the keys: the caret does not go to a field
        // beside it, where the overlay would stay open over what the field brings up.
        if (OutsideTapGestureRecognizer::frontmostIn(keyLayer(window))) return false;
        return moveFocus(window, key == Key::Tab);
    }
    auto responder = window->firstResponder();
    auto* input = dynamic_cast<TextInput*>(responder.get());
    if (!input || !input->acceptsTextInput()) return false;
    if (key == Key::Backspace)
        input->deleteBackward();
    else
        input->returnKey();
    return true;
}

}  // namespace ui
