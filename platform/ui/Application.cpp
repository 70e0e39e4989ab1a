/*
 * Keeps the state of the one application object and moves it through launch, background,
 * foreground and termination, telling the delegate first and then posting the matching
 * notification. Orientation requests from the device or from controller changes are checked
 * against the window's and its controllers' masks, and performRotation then carries out the turn.
 * Windows are held weakly in a registry and sorted on request. Background tasks tie the parts
 * together: their list is emptied by their owners or by the expiry timer, and termination waits on
 * it before it stops the main run loop.
 */
#include "ui/Application.h"

#include <algorithm>
#include <cctype>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/AlertRegistry.h"
#include "ui/PresentationController.h"
#include "ui/Transitioning.h"
#include "ui/Window.h"
#include "ui/detail/ControllerInternal.h"
#include "ui/detail/TouchDelivery.h"
#include "ui/detail/WindowRegistry.h"

namespace ui {

namespace {

// Shared by the constructor and resetForTesting, so a reset restores exactly the set the
// application started with.
const std::set<std::string>& defaultSchemes() {
    static const std::set<std::string> schemes{"http", "https", "mailto", "tel"};
    return schemes;
}

// Reads the bounds afresh on each call. performRotation relies on this: it calls once before and
// once after changing the status bar orientation to get the old and the new size.
gfx::Rect screenRect() {
    auto b = fnd::Device::current().mainScreenBounds();
    return {b.x, b.y, b.width, b.height};
}

std::string lowercase(std::string text) {
    // The cast to unsigned char matters: std::tolower has undefined behaviour for a negative value
    // other than EOF, which a plain char can hold for bytes above 127.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

Application& Application::shared() {
    // Never destroyed: windows and timers may outlive static destruction order.
    static Application* instance = new Application();
    return *instance;
}

// The registry exists from construction on, so the window queries can dereference it without a
// null check.
Application::Application()
    : registry_(std::make_unique<WindowRegistry>()), openableSchemes_(defaultSchemes()) {}

// Defined here rather than in the header, because the unique_ptr member needs the complete
// WindowRegistry type to destroy it and the header only declares that type.
Application::~Application() = default;

void Application::post(const char* name, fnd::Dictionary userInfo) {
    fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

// ---- Windows ----

std::shared_ptr<Window> Application::keyWindow() const {
    // The registry does not own the key window, so this answers null once the window's owners have
    // let it go, as well as when none was set.
    return registry_->key.lock();
}

// Builds a new list of owning pointers on each call, so the windows in it stay alive while the
// caller walks it, even if a callback drops or adds one. Expired entries are skipped but stay in
// the registry.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& weak : registry_->windows) {
        if (auto window = weak.lock()) out.push_back(std::move(window));
    }
    // Level counts before order shown. Windows with (level, order) of (0, 5), (1, 1) and (0, 2)
    // come out as (0, 2), (0, 5), (1, 1), so the last is frontmost.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
        return a->orderShown() < b->orderShown();
    });
    return out;
}

std::vector<std::shared_ptr<Window>> Application::visibleWindows() const {
    auto all = windows();
    // Erasing keeps the order of the rest, so the back of this list is still the frontmost window;
    // orientationWindow depends on that.
    std::erase_if(all, [](const auto& w) { return w->isHidden(); });
    return all;
}

// ---- Status bar and orientation ----

fnd::InterfaceOrientation Application::statusBarOrientation() const {
    return fnd::Device::current().statusBarOrientation();
}

void Application::setStatusBarOrientation(fnd::InterfaceOrientation orientation, bool animated) {
    // Unknown is neither recorded here nor acted on by performRotation, so passing it changes
    // nothing.
    if (orientation != fnd::InterfaceOrientation::Unknown) fnd::Device::current().setOrientation(orientation);
    performRotation(orientation, animated);
}

InterfaceOrientationMask Application::supportedInterfaceOrientationsForWindow(
    const std::shared_ptr<Window>& window) {
    // The delegate's answer replaces the default entirely, even when it is wider or is None. Only
    // an empty optional, or having no delegate, falls through to the choice by device idiom.
    if (delegate_) {
        if (auto mask = delegate_->supportedInterfaceOrientationsForWindow(*this, window)) return *mask;
    }
    return fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad
               ? InterfaceOrientationMask::All
               : InterfaceOrientationMask::AllButUpsideDown;
}

namespace {

// What the controllers on view in a window allow (see the overview).
struct OrientationRule {
    // The value that holds for a window with no controller: the interface then follows the device
    // within the window's mask.
    bool autorotates = true;
    InterfaceOrientationMask supported = InterfaceOrientationMask::None;
    // Set only when the top controller states a preference; attemptRotationToDeviceOrientation
    // then tries it before the other choices.
    std::optional<fnd::InterfaceOrientation> preferred;
};

// Combines the window's mask with those of the controllers. An alert that supports all
// orientations over a portrait-only page it leaves on view gives all & portrait = portrait, which
// is then cut down by the window's mask. The result can be None when window and controllers share
// nothing, so callers must handle that.
OrientationRule orientationRule(InterfaceOrientationMask windowMask, const Window& window,
                                const ViewController* leaving) {
    OrientationRule rule;
    rule.supported = windowMask;
    // The root, then each controller presented over the one before, up to `leaving`.
    auto chain = detail::presentedChain(window.rootViewController(), leaving);
    if (chain.empty()) return rule;
    const auto& top = chain.back();
    rule.autorotates = top->shouldAutorotate();
    rule.preferred = top->preferredInterfaceOrientationForPresentation();
    auto mask = top->supportedInterfaceOrientations();
    // A presentation that leaves its presenter on view turns only where the presenter can; one that
    // hides it decides alone.
    for (std::size_t i = chain.size() - 1; i > 0; --i) {
        // Walks from the top down and stops at the first presentation that hides its presenter,
        // since the controllers below that one are not on view. Without a presentation controller
        // the walk stops as well.
        auto pc = chain[i]->presentationController();
        if (!pc || pc->shouldRemovePresentersView()) break;
        auto both = mask & chain[i - 1]->supportedInterfaceOrientations();
        // A presenter that shares no orientation with those above it is left out, and so is all
        // beneath it. The mask gathered so far stands, so this step never empties it.
        if (both == InterfaceOrientationMask::None) break;
        mask = both;
    }
    rule.supported &= mask;
    return rule;
}

}  // namespace

std::shared_ptr<Window> Application::orientationWindow() const {
    if (auto window = keyWindow()) return window;
    auto visible = visibleWindows();
    // The list runs back to front, so its last element is the frontmost window.
    return visible.empty() ? nullptr : visible.back();
}

bool Application::rotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, bool animated) {
    if (orientation == fnd::InterfaceOrientation::Unknown) return false;
    // Recorded before the checks below, so a refused turn is still remembered: a later
    // attemptRotationToDeviceOrientation can bring the interface round once other controllers are
    // on view.
    fnd::Device::current().setOrientation(orientation);
    if (orientation == statusBarOrientation()) return false;
    // Answers false because nothing has turned yet. The deferred call takes no orientation along;
    // it reads the device's orientation and the controllers' rule again when it runs, as both may
    // have changed by then.
    if (isFingerDrivenTransitionRunning()) {
        // The interface follows the device once the finger's transition has ended.
        afterFingerDrivenTransitions([] { Application::shared().attemptRotationToDeviceOrientation(true); });
        return false;
    }
    // With no key or visible window there is no one to ask, and the interface turns unchecked.
    if (auto window = orientationWindow()) {
        auto rule = orientationRule(supportedInterfaceOrientationsForWindow(window), *window, nullptr);
        if (!rule.autorotates || !maskSupports(rule.supported, orientation)) return false;
    }
    performRotation(orientation, animated);
    return true;
}

// Settles where the interface belongs when the controllers on view may have changed. Unlike
// rotateToInterfaceOrientation it can turn the interface away from the device's orientation, when
// the present one is no longer allowed.
void Application::attemptRotationToDeviceOrientation(bool animated, const ViewController* leaving) {
    auto window = orientationWindow();
    if (!window) return;
    auto rule = orientationRule(supportedInterfaceOrientationsForWindow(window), *window, leaving);
    if (rule.supported == InterfaceOrientationMask::None) {
        VLOG_WARNING("the window and the controllers on view share no orientation; the interface stays");
        return;
    }
    auto device = fnd::Device::current().orientation();
    auto current = statusBarOrientation();
    // A top controller that does not autorotate blocks only this voluntary turn. The forced choice
    // further down ignores autorotates, since staying is not allowed there.
    if (rule.autorotates && maskSupports(rule.supported, device)) return performRotation(device, animated);
    if (maskSupports(rule.supported, current)) return;
    using O = fnd::InterfaceOrientation;
    // The first allowed entry wins. With the device at landscape left, the interface at portrait,
    // only landscape right allowed and no preference, the first three entries fail and the fourth
    // is taken. The device's orientation may appear twice, which does no harm.
    std::vector<O> choices{device, O::Portrait, O::LandscapeLeft, O::LandscapeRight, O::PortraitUpsideDown};
    if (rule.preferred) choices.insert(choices.begin(), *rule.preferred);
    for (auto choice : choices) {
        if (maskSupports(rule.supported, choice)) return performRotation(choice, animated);
    }
}

// Turns the interface without asking for permission; callers have done that or mean to skip it.
// The order is fixed: notification and willRotate under the old bounds, then the device change,
// then the resizing under the new bounds. Returning early when nothing changes spares the
// controllers a set of callbacks with no turn behind it.
void Application::performRotation(fnd::InterfaceOrientation orientation, bool animated) {
    auto& device = fnd::Device::current();
    auto old = device.statusBarOrientation();
    if (orientation == old || orientation == fnd::InterfaceOrientation::Unknown) return;
    double duration = animated ? kRotationDuration : 0;
    post(kApplicationWillChangeStatusBarOrientationNotification,
         {{kApplicationStatusBarOrientationUserInfoKey, static_cast<int>(orientation)}});

    gfx::Rect oldBounds = screenRect();
    // One snapshot serves both loops, so windows created or released by the willRotate callbacks
    // do not disturb the iteration.
    auto all = windows();
    std::vector<ViewControllerPtr> roots;
    for (const auto& window : all) {
        auto root = window->rootViewController();
        // The roots told here are remembered, so that only they get the later rotation callbacks.
        // A root put in place by one of these callbacks has had no willRotate and is left out
        // below.
        if (root && !window->isHidden()) {
            roots.push_back(root);
            root->willRotateToInterfaceOrientation(orientation, duration);
        }
    }
    // The screen bounds follow this value, so the old bounds must be read before this line and the
    // new ones after it.
    device.setStatusBarOrientation(orientation);
    gfx::Rect newBounds = screenRect();

    for (const auto& window : all) {
        // A window counts as full screen only if its frame equals the old bounds exactly. Others,
        // such as a smaller floating window, keep their frame.
        bool fullScreen = window->frame() == oldBounds;
        auto root = window->rootViewController();
        bool rotatesRoot = root && std::find(roots.begin(), roots.end(), root) != roots.end();
        // Held weakly so that a pending transition does not keep a closed window alive; the frame
        // change is skipped if the window has gone.
        std::weak_ptr<Window> weakWindow = window;
        auto changes = [weakWindow, fullScreen, newBounds, root = rotatesRoot ? root : nullptr, orientation,
                        duration] {
            auto held = weakWindow.lock();
            if (held && fullScreen) held->setFrame(newBounds);
            if (root) root->willAnimateRotationToInterfaceOrientation(orientation, duration);
        };
        // Hidden windows and those without a notified root have no transition to run in, so they
        // are resized at once. That keeps a hidden full-screen window at the right size for when
        // it is shown.
        if (!rotatesRoot) {
            changes();
            continue;
        }
        auto coordinator = transitionViewControllerToSize(root, newBounds.size, duration, changes);
        // The completion carries the old orientation by value, because by the time it runs the
        // device already reports the new one. The root is held weakly and goes untold if it was
        // released meanwhile.
        coordinator->animateAlongsideTransition(
            nullptr, [weakRoot = std::weak_ptr<ViewController>(root), old](const auto&) {
                if (auto vc = weakRoot.lock()) vc->didRotateFromInterfaceOrientation(old);
            });
    }
    // Posted as soon as the transitions are set up, so for an animated turn observers hear it
    // before the roots get didRotate. It carries the old orientation, whereas the will
    // notification carries the new one.
    post(kApplicationDidChangeStatusBarOrientationNotification,
         {{kApplicationStatusBarOrientationUserInfoKey, static_cast<int>(old)}});
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
    statusBarHidden_ = hidden;
    lastStatusBarAnimation_ = animation;
}

gfx::Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {0, 0, 0, 0};
    // The width comes from the current screen bounds, so the frame follows a rotation without any
    // update here.
    return {0, 0, screenRect().width(), fnd::Device::current().statusBarHeight()};
}

bool Application::isNetworkActivityIndicatorVisible() const {
    return fnd::Device::current().isNetworkActivityIndicatorVisible();
}

// Sets the device's flag directly and leaves the count of holders alone; screens that share the
// indicator go through begin and end instead.
void Application::setNetworkActivityIndicatorVisible(bool visible) {
    fnd::Device::current().setNetworkActivityIndicatorVisible(visible);
}

// Only the steps from 0 to 1 and from 1 to 0 touch the indicator. Two begins and two ends count 1,
// 2, 1, 0: it shows at the first begin and hides at the last end.
void Application::beginNetworkActivity() {
    if (++networkActivityCount_ == 1) setNetworkActivityIndicatorVisible(true);
}

void Application::endNetworkActivity() {
    // Keeps the count from going negative, which would make the next begin reach 0 instead of 1
    // and leave the indicator off.
    if (networkActivityCount_ == 0) return;
    if (--networkActivityCount_ == 0) setNetworkActivityIndicatorVisible(false);
}

// ---- URLs ----

bool Application::canOpenURL(const fnd::URL& url) const {
    // The openable schemes are stored in lower case too, so "HTTP" matches "http".
    auto scheme = lowercase(url.scheme());
    return !scheme.empty() && openableSchemes_.count(scheme) > 0;
}

// Only records the URL in openedURLs_; no other program is started from here.
bool Application::openURL(const fnd::URL& url) {
    if (!canOpenURL(url)) return false;
    openedURLs_.push_back(url);
    return true;
}

// Replaces the whole set, defaults included; an empty set makes every URL unopenable.
void Application::setOpenableSchemes(std::set<std::string> schemes) {
    openableSchemes_.clear();
    for (const auto& scheme : schemes) openableSchemes_.insert(lowercase(scheme));
}

// ---- Background tasks ----

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    return beginBackgroundTaskWithName({}, std::move(expirationHandler));
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithName(std::string name,
                                                                  std::function<void()> expirationHandler) {
    // Once the allowance is used up no new task is accepted, because the expiry that would end it
    // has had its turn. Callers must be ready for kBackgroundTaskInvalid.
    if (state_ == ApplicationState::Background && backgroundTimeRemaining() <= 0)
        return kBackgroundTaskInvalid;
    // Counting starts at 1, so an identifier given out here is distinct from
    // kBackgroundTaskInvalid, which is 0.
    auto identifier = nextTask_++;
    tasks_.push_back({identifier, std::move(name), std::move(expirationHandler)});
    return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    // An unknown or already ended identifier removes nothing, so ending a task twice is harmless
    // to the others.
    std::erase_if(tasks_, [identifier](const Task& task) { return task.identifier == identifier; });
    // This is how termination ends early: the last task to finish stops the run loop without
    // waiting for the grace period.
    if (terminating_ && tasks_.empty()) finishTermination();
}

double Application::backgroundTimeRemaining() const {
    if (state_ != ApplicationState::Background) return std::numeric_limits<double>::max();
    // Entering at 1000 sets the deadline to 1180, so at 1050 this gives 130. Past the deadline it
    // stays at 0 rather than going negative.
    return std::max(0.0, backgroundDeadline_ - fnd::currentClock().now());
}

void Application::expireBackgroundTasks() {
    expiryTimer_.reset();
    // Works on a copy because a handler normally calls endBackgroundTask, which erases from tasks_
    // and would invalidate an iteration over it.
    auto tasks = tasks_;
    for (const auto& task : tasks) {
        if (task.expirationHandler) task.expirationHandler();
    }
    // What is left here was not ended by its handler. It is dropped without a second call to the
    // handler.
    if (!tasks_.empty()) {
        VLOG_WARNING(tasks_.size(), " background task(s) did not end before their time ran out; ending them");
        tasks_.clear();
    }
}

// ---- Events ----

void Application::sendTouches(TouchPhase phase, const TouchList& touches) {
    if (touches.empty()) return;
    // The whole event takes the first touch's time, which is why an empty list is turned away
    // above.
    double timestamp = touches.front()->timestamp();
    for (const auto& touch : touches) touch->setPhase(phase);
    sendEvent(Event(EventType::Touches, EventSubtype::None, timestamp, touches));
}

void Application::sendEvent(const Event& event) {
    if (event.type() != EventType::Touches) return;
    // Each window gets the event once, in the order its first touch appears, however many touches
    // it has. It receives the full event, including touches that belong to other windows; touches
    // without a window select no target.
    std::vector<std::shared_ptr<Window>> targets;
    for (const auto& touch : event.allTouches()) {
        auto window = std::dynamic_pointer_cast<Window>(touch->window());
        if (window && std::find(targets.begin(), targets.end(), window) == targets.end())
            targets.push_back(window);
    }
    for (const auto& window : targets) window->sendEvent(event);
}

// ---- Life cycle ----

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, fnd::Dictionary options) {
    if (launched_) {
        VLOG_ERROR("the application is already launched");
        return false;
    }
    // Set before the delegate is called, so a launch made from within its callbacks is refused.
    launched_ = true;
    delegate_ = std::move(delegate);
    state_ = ApplicationState::Inactive;
    // A local owner keeps the delegate alive through the calls below even if one of them replaces
    // it with setDelegate.
    auto keep = delegate_;
    bool ok = true;
    if (keep) ok = keep->willFinishLaunchingWithOptions(*this, options);
    // Skipped when willFinishLaunching answers false, and the result is then false as well. The
    // notification and the activation follow in either case; only the opening of the launch URL
    // depends on success.
    if (keep && ok) ok = keep->didFinishLaunchingWithOptions(*this, options);
    post(kApplicationDidFinishLaunchingNotification, options);
    if (ok && keep) {
        const auto& link = options.get(kApplicationLaunchOptionsURLKey);
        if (link.isString()) {
            // Text that does not parse as a URL is ignored and does not affect the launch result.
            if (auto url = fnd::URL::parse(*link.asString())) {
                keep->openURL(*this, *url,
                              options.get(kApplicationLaunchOptionsSourceApplicationKey).stringValue(), {});
            }
        }
    }
    becomeActive();
    return ok;
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    // The state changes before the delegate and the observers are told, so they already read the
    // new one, and a nested call returns at the check above.
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    // From the background the way leads through enterForeground, so that willEnterForeground is
    // sent and the expiry timer is cancelled before the application becomes active.
    if (state_ == ApplicationState::Background) {
        enterForeground();
        return;
    }
    state_ = ApplicationState::Active;
    if (auto d = delegate_) d->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    // Does nothing when the application is already inactive, so willResignActive is not sent a
    // second time.
    resignActive();
    state_ = ApplicationState::Background;
    // Must be set before the delegate is told: tasks are usually begun in that callback, and a
    // deadline from an earlier stay would read as no time left and have them refused.
    backgroundDeadline_ = fnd::currentClock().now() + kBackgroundTimeAllowance;
    if (auto d = delegate_) d->applicationDidEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
    expiryTimer_ = fnd::Timer::scheduled(
        kBackgroundTimeAllowance, false,
        [](fnd::Timer&) {
            auto& app = Application::shared();
            if (app.state_ == ApplicationState::Background) app.expireBackgroundTasks();
        },
        fnd::Timer::Mode::Common);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    // Tasks begun in the background carry on in the foreground without a limit; the next stay in
    // the background gets a full allowance and a new timer.
    if (expiryTimer_) expiryTimer_->invalidate();
    expiryTimer_.reset();
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    state_ = ApplicationState::Active;
    if (auto d = delegate_) d->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
    if (terminating_) return;
    // Set ahead of the callbacks, so that a task ending during them can already complete the
    // termination through endBackgroundTask.
    terminating_ = true;
    // The way out of a running application passes through the background, where the screens save
    // what they hold (the player its position) under background tasks.
    if (launched_) enterBackground();
    if (auto d = delegate_) d->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification);
    if (!terminating_) return;  // a task ended in there, and with it the wait
    if (tasks_.empty()) return finishTermination();
    // Bounds the wait: if some task never ends, this timer stops the run loop instead. The flag
    // stays set meanwhile, so further calls to terminate do nothing.
    terminationTimer_ = fnd::Timer::scheduled(
        kTerminationGracePeriod, false,
        [](fnd::Timer&) {
            auto& app = Application::shared();
            VLOG_WARNING(app.tasks_.size(), " background task(s) still running at the end; ending anyway");
            app.finishTermination();
        },
        fnd::Timer::Mode::Common);
}

void Application::finishTermination() {
    // Reached from the last task's end, from the grace timer or straight from terminate. The flag
    // lets only the first of them through, so the run loop is stopped once.
    if (!terminating_) return;
    terminating_ = false;
    if (terminationTimer_) terminationTimer_->invalidate();
    terminationTimer_.reset();
    fnd::RunLoop::main().stop();
}

void Application::receiveMemoryWarning() {
    if (auto d = delegate_) d->applicationDidReceiveMemoryWarning(*this);
    post(kApplicationDidReceiveMemoryWarningNotification);
}

bool Application::handleOpenURL(const fnd::URL& url) {
    return handleOpenURL(url, std::string(), fnd::Value());
}

bool Application::handleOpenURL(const fnd::URL& url, std::string sourceApplication) {
    return handleOpenURL(url, std::move(sourceApplication), fnd::Value());
}

bool Application::handleOpenURL(const fnd::URL& url, std::string sourceApplication, fnd::Value annotation) {
    // Holds the delegate for the length of the call, in case it replaces itself while handling the
    // URL.
    auto d = delegate_;
    if (!d) return false;
    return d->openURL(*this, url, sourceApplication, annotation);
}

int Application::run(std::shared_ptr<ApplicationDelegate> delegate, int argc, char** argv) {
    auto& app = shared();
    fnd::Dictionary options;
    // "--open-url URL" opens the application with a URL, as another application would.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--open-url")
            options.set(kApplicationLaunchOptionsURLKey, std::string(argv[i + 1]));
    }
    app.launch(std::move(delegate), std::move(options));
    // Blocks until the main loop is stopped, as finishTermination does.
    fnd::RunLoop::main().run();
    return 0;
}

void Application::resetForTesting() {
    AlertRegistry::shared().resetForTesting();
    detail::resetGesturesForTesting();
    // Has to come before the registry is emptied, since windows() reads from it. A window still
    // owned elsewhere lets go of its controllers here.
    for (const auto& window : windows()) {
        window->setRootViewController(nullptr);
    }
    registry_->key.reset();
    registry_->windows.clear();
    registry_->nextOrder = 1;
    delegate_.reset();
    state_ = ApplicationState::Inactive;
    launched_ = false;
    statusBarStyle_ = StatusBarStyle::Default;
    statusBarHidden_ = false;
    lastStatusBarAnimation_ = StatusBarAnimation::None;
    idleTimerDisabled_ = false;
    networkActivityCount_ = 0;
    openableSchemes_ = defaultSchemes();
    openedURLs_.clear();
    // Cleared directly rather than through endBackgroundTask, so that no handler runs and a
    // pending termination does not stop the run loop.
    tasks_.clear();
    // Identifiers go on counting: a reply of an earlier test that ends its task ends none of this one's.
    if (expiryTimer_) expiryTimer_->invalidate();
    expiryTimer_.reset();
    receivingRemoteControl_ = false;
    terminating_ = false;
    // A grace timer left running would stop the main run loop in the middle of a later test once
    // that test is terminating.
    if (terminationTimer_) terminationTimer_->invalidate();
    terminationTimer_.reset();
    // Set on the device directly, not through performRotation, so no rotation callbacks or
    // notifications are sent.
    fnd::Device::current().setStatusBarOrientation(fnd::InterfaceOrientation::Portrait);
    fnd::Device::current().setOrientation(fnd::InterfaceOrientation::Portrait);
    fnd::Device::current().setNetworkActivityIndicatorVisible(false);
}

}  // namespace ui
