/*
 * Implements a window: it swaps its root controller's view in and out, tracks visibility and key
 * status, remembers a first responder, passes on touches and makes snapshots. Key status and
 * showing order live in a registry shared through the application, while the root controller and
 * first responder belong to the window. A new window starts hidden, and its root controller gets
 * appearance calls only around changes that happen while it is shown or that show or hide it.
 * Several methods hold a strong reference to the window, because the controllers and observers
 * they call may release it.
 */
#include "ui/Window.h"

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "graphics/DrawingContext.h"
#include "ui/Application.h"
#include "ui/PresentationController.h"
#include "ui/Render.h"
#include "ui/detail/ControllerInternal.h"
#include "ui/detail/Outline.h"
#include "ui/detail/TouchDelivery.h"
#include "ui/detail/WindowRegistry.h"

namespace ui {

namespace {

gfx::Rect windowScreenBounds() {
    auto b = fnd::Device::current().mainScreenBounds();
    return {b.x, b.y, b.width, b.height};
}

void postAbout(const char* name, const std::shared_ptr<Window>& window) {
    fnd::NotificationCenter::defaultCenter().post(name, window);
}

}  // namespace

std::shared_ptr<Window> Window::create(std::optional<gfx::Rect> frame) {
    return View::create<Window>(frame ? *frame : windowScreenBounds());
}

void Window::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    // The base version is called on purpose: the window's own setHidden would run the hiding path,
    // with its resign step and hidden notification, for a window that was never shown.
    View::setHidden(true);
    // Guards the registry, so initialising the same window again changes its frame without adding
    // it a second time.
    if (!initialised_) {
        initialised_ = true;
        Application::shared().windowRegistry().add(fnd::sharedSelf(this));
    }
}

Window::~Window() {
    // Views that outlive their window leave it as when they are removed from it: a control touched or
    // a list dragged in it ends that touch, whose lifting can no longer reach it.
    for (const auto& sub : subviews()) {
        sub->notifyWillMoveToWindow(nullptr);
        sub->notifyDidMoveToWindow();
    }
    // Removal goes by address, because no shared pointer to the window can be made any more once
    // its destructor runs.
    auto& registry = Application::shared().windowRegistry();
    registry.remove(this);
}

// ---- Root view controller ----

void Window::setRootViewController(ViewControllerPtr controller) {
    if (controller == root_) return;
    auto self = shared_from_this();
    // The field is empty while the old view leaves, so code called during its disappearance
    // doesn't find the old controller still installed. The old view is gone before the new one is
    // inserted, and setting nullptr just removes.
    auto old = std::move(root_);
    root_ = nullptr;
    if (old) removeRootView(old);
    root_ = std::move(controller);
    if (root_) addRootView();
    // Another controller on top: the interface may turn to what it supports.
    if (isKeyWindow()) Application::shared().attemptRotationToDeviceOrientation();
}

void Window::addRootView() {
    auto controller = root_;
    const auto& view = controller->view();  // loads it (viewDidLoad) before any appearance call
    if (!view) return;
    // In a hidden window the view is inserted without appearance calls; setHidden sends them
    // later, when the window is shown. Visibility is read once so that the begin and end calls
    // stay paired.
    bool visible = !isHidden();
    if (visible) controller->beginAppearanceTransition(true, false);
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    // Index 0 puts the root view beneath any other subviews the window already has, such as the
    // containers of presentations.
    insertSubview(view, 0);
    if (visible) controller->endAppearanceTransition();
}

void Window::removeRootView(const ViewControllerPtr& controller) {
    // The presentations of the old root go with it.
    for (const auto& presented : detail::presentedChain(controller->presentedViewController())) {
        // Only a container that sits in this window is taken out; one shown in another window
        // stays there.
        if (auto pc = presented->presentationController(); pc && pc->containerView()) {
            if (pc->containerView()->window().get() == this) pc->containerView()->removeFromSuperview();
        }
    }
    // Asking for the view only if it is loaded avoids loading it just to remove it. If it was
    // never loaded, or has since moved to another parent, nothing is removed and the controller
    // gets no disappearance calls.
    auto view = controller->viewIfLoaded();
    bool inHere = view && view->superview().get() == this;
    bool visible = !isHidden() && inHere;
    if (visible) controller->beginAppearanceTransition(false, false);
    if (inHere) view->removeFromSuperview();
    if (visible) controller->endAppearanceTransition();
}

// ---- Key and visible ----

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    if (isHidden()) {
        setHidden(false);
    } else {
        // A window already on screen gets a fresh order number here, while setHidden takes one on
        // the other branch, so one call uses up one number. With the counter at 5 the window gets
        // 5 and the next one shown gets 6.
        orderShown_ = Application::shared().windowRegistry().nextOrder++;
    }
}

bool Window::isKeyWindow() const {
    return Application::shared().windowRegistry().key.lock().get() == this;
}

// The old key window resigns first, and resignKeyWindow empties the registry's entry, so observers
// of that notification see no key window. The new entry is set before becomeKeyWindow, so
// observers of the second notification already find this window key.
void Window::makeKeyWindow() {
    auto& registry = Application::shared().windowRegistry();
    auto old = registry.key.lock();
    if (old.get() == this) return;
    auto self = fnd::sharedSelf(this);
    if (old) old->resignKeyWindow();
    registry.key = self;
    becomeKeyWindow();
    // Its controllers decide the orientation now.
    Application::shared().attemptRotationToDeviceOrientation();
}

void Window::becomeKeyWindow() {
    postAbout(kWindowDidBecomeKeyNotification, fnd::sharedSelf(this));
}

void Window::resignKeyWindow() {
    auto& registry = Application::shared().windowRegistry();
    // Makes the call harmless for a window that isn't key: setHidden calls it for every window it
    // hides, and the key status of another window must survive that.
    if (registry.key.lock().get() != this) return;
    registry.key.reset();
    postAbout(kWindowDidResignKeyNotification, fnd::sharedSelf(this));
}

// A call that changes nothing returns early, so notifications and appearance calls mark real
// changes. The flag itself changes between the begin and end calls. On hiding, the window gives up
// key status before the hidden notification goes out, and no other window is made key here.
void Window::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    auto self = fnd::sharedSelf(this);
    auto root = root_;
    auto rootView = root ? root->viewIfLoaded() : nullptr;
    bool rootInHere = rootView && rootView->superview() == self;
    if (!hidden) {
        orderShown_ = Application::shared().windowRegistry().nextOrder++;
        if (rootInHere) root->beginAppearanceTransition(true, false);
        View::setHidden(false);
        if (rootInHere) root->endAppearanceTransition();
        postAbout(kWindowDidBecomeVisibleNotification, self);
    } else {
        if (rootInHere) root->beginAppearanceTransition(false, false);
        View::setHidden(true);
        if (rootInHere) root->endAppearanceTransition();
        resignKeyWindow();
        postAbout(kWindowDidBecomeHiddenNotification, self);
    }
}

// ---- Snapshot ----

std::shared_ptr<View> Window::snapshotViewAfterScreenUpdates(bool afterUpdates) {
    return snapshotView(*this, afterUpdates);
}

std::shared_ptr<SnapshotView> snapshotView(const View& view, bool afterUpdates) {
    if (afterUpdates) {
        // Layout changes the view, so the const has to be cast away. With afterUpdates false no
        // layout is requested here.
        auto& mutableView = const_cast<View&>(view);
        mutableView.layoutIfNeeded();
    }
    auto snapshot = View::create<SnapshotView>({0, 0, view.bounds().width(), view.bounds().height()});
    std::string outline;
    // The outline starts at the subviews, each at depth 0; the view itself is represented by its
    // class name, stored below.
    for (const auto& sub : view.subviews()) detail::appendOutline(*sub, 0, outline);
    snapshot->setFrozenOutline(std::move(outline));
    snapshot->setImage(render(view));
    snapshot->setSourceName(view.className());
    snapshot->setUserInteractionEnabled(false);
    return snapshot;
}

void SnapshotView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (context && image_) context->drawImage(*image_, bounds());
}

// ---- First responder ----

std::shared_ptr<View> Window::firstResponder() const {
    auto view = firstResponder_.lock();
    if (!view || view->window().get() != this) {
        firstResponder_.reset();  // it left: forgotten, even if it comes back
        return nullptr;
    }
    return view;
}

// A null view clears the record. A view must already be in this window, otherwise the previous
// responder stays.
void Window::setFirstResponder(const std::shared_ptr<View>& view) {
    if (view && view->window().get() != this) {
        VLOG_WARNING("setFirstResponder: ", view->className(), " is not in this window");
        return;
    }
    firstResponder_ = view;
}

// ---- Events ----

void Window::sendEvent(const Event& event) {
    if (event.type() != EventType::Touches) return;
    auto self = shared_from_this();
    // The window's touches are collected once, then delivered in groups by phase, in the order
    // listed. If one finger lifts while another lands in the same event, the landing is delivered
    // first. Phases with no touches cause no call, and touches in a phase not listed are left out.
    auto mine = event.touchesForWindow(*this);
    for (TouchPhase phase :
         {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
        TouchList changed;
        for (const auto& touch : mine) {
            if (touch->phase() == phase) changed.push_back(touch);
        }
        if (!changed.empty()) detail::deliverTouches(*this, phase, changed, event);
    }
}

}  // namespace ui
