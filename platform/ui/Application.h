#pragma once
// The application object: life cycle, windows, status bar, orientation, URLs, background tasks.
//
//   int main(int argc, char** argv) {
//       return ui::Application::run(std::make_shared<AppDelegate>(), argc, argv);
//   }
//
// Life cycle. launch() runs the delegate's willFinishLaunching and didFinishLaunching (then openURL
// when the options carry kApplicationLaunchOptionsURLKey) and becomes active. Each change calls the
// delegate first and then posts the matching notification (object empty):
//   launch             didFinishLaunching, [openURL], didBecomeActive
//   enterBackground    willResignActive, didEnterBackground
//   enterForeground    willEnterForeground, didBecomeActive
//   terminate          willResignActive, didEnterBackground (each when not there yet), willTerminate;
//                      then the run loop turns until every background task has ended or
//                      kTerminationGracePeriod has passed on its clock, and stops
// Tests drive all of this through ApplicationHarness (ApplicationHarness.h) or the Driver.
//
// Orientation. The device has two (fnd::Device): how the person holds it (orientation()) and how the
// interface is laid out (statusBarOrientation(), which the screen's bounds follow). The interface turns
// only to an orientation the key window allows: one its supported orientations (the delegate's answer,
// else all on a pad and all but upside down on a phone) include, and that the controllers on view
// support: the topmost presented controller (else the root), and beneath it each presenter whose view
// stays on view under the presentation (an alert's page turns only where the page can). The topmost also
// says whether the interface follows the device (shouldAutorotate).
//   rotateToInterfaceOrientation      the device turning: records the device's orientation and turns the
//                                     interface with it when allowed (while a finger drives a
//                                     transition, once that has ended)
//   attemptRotationToDeviceOrientation brings the interface to the device's orientation when allowed;
//                                     else leaves it when allowed where it is; else turns it to one
//                                     allowed (the top's preferred orientation for presentation, the
//                                     device's, portrait, landscape left, landscape right, upside down).
//                                     It runs whenever the controller on top may change: a window
//                                     becomes key, a key window gets another root, a presentation or a
//                                     dismissal in it begins
//   setStatusBarOrientation           turns the device and the interface whatever the controllers say
// A rotation sends willRotateToInterfaceOrientation to every visible window's root controller, swaps the
// screen bounds, resizes the full-screen windows inside viewWillTransitionToSize's transition
// (willAnimateRotation runs inside it too) and sends didRotateFromInterfaceOrientation when that
// transition ends: after kRotationDuration on the clock when animated, else on the next turn.
//
// Touches. sendTouches/sendEvent hand synthetic touches to their window (Window::sendEvent). The
// controls and scroll views that track a finger put the main run loop in tracking mode themselves.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Device.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "graphics/Geometry.h"
#include "ui/Event.h"
#include "ui/ViewController.h"

namespace fnd {
class Timer;
}

namespace ui {

class Window;
class Application;

// The platform's raw values.
enum class ApplicationState : int { Active = 0, Inactive = 1, Background = 2 };

using BackgroundTaskIdentifier = std::uint64_t;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "ApplicationDidReceiveMemoryWarningNotification";
// User info: kApplicationStatusBarOrientationUserInfoKey, the new (will) or the old (did) orientation.
inline constexpr const char* kApplicationWillChangeStatusBarOrientationNotification =
    "ApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "ApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationStatusBarOrientationUserInfoKey =
    "ApplicationStatusBarOrientationUserInfoKey";

// Launch options.
inline constexpr const char* kApplicationLaunchOptionsURLKey = "ApplicationLaunchOptionsURLKey";
inline constexpr const char* kApplicationLaunchOptionsSourceApplicationKey =
    "ApplicationLaunchOptionsSourceApplicationKey";

// The duration of an animated rotation.
inline constexpr double kRotationDuration = 0.4;
// How long background tasks may run after the application enters the background.
inline constexpr double kBackgroundTimeAllowance = 180;
// How long terminate() lets the run loop finish the background tasks (a bookmark's save, a playback
// session's close) before the program ends anyway.
inline constexpr double kTerminationGracePeriod = 3;
// The height of the status bar.
inline constexpr double kStatusBarHeight = 20;

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool willFinishLaunchingWithOptions(Application& application, const fnd::Dictionary& options) {
        return true;
    }
    virtual bool didFinishLaunchingWithOptions(Application& application, const fnd::Dictionary& options) {
        return true;
    }
    virtual void applicationWillResignActive(Application& application) {}
    virtual void applicationDidEnterBackground(Application& application) {}
    virtual void applicationWillEnterForeground(Application& application) {}
    virtual void applicationDidBecomeActive(Application& application) {}
    virtual void applicationWillTerminate(Application& application) {}
    virtual void applicationDidReceiveMemoryWarning(Application& application) {}
    // Says whether the URL was handled.
    virtual bool openURL(Application& application, const fnd::URL& url, const std::string& sourceApplication,
                         const fnd::Value& annotation) {
        return false;
    }
    // Nothing: the application's default for the window.
    virtual std::optional<InterfaceOrientationMask> supportedInterfaceOrientationsForWindow(
        Application& application, const std::shared_ptr<Window>& window) {
        return std::nullopt;
    }
};

class Application {
  public:
    static Application& shared();

    // ---- Delegate and state ----
    // Held strongly, as the program's delegate lives as long as the program.
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    ApplicationState applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }

    // ---- Windows ----
    std::shared_ptr<Window> keyWindow() const;
    // Every live window, back to front: by level, then by the order shown.
    std::vector<std::shared_ptr<Window>> windows() const;
    // The visible ones (not hidden), back to front.
    std::vector<std::shared_ptr<Window>> visibleWindows() const;

    // ---- Status bar and orientation ----
    fnd::InterfaceOrientation statusBarOrientation() const;
    // The device and the interface turned to `orientation` whatever the controllers say (see the
    // overview).
    void setStatusBarOrientation(fnd::InterfaceOrientation orientation, bool animated = false);
    // The device turning: the interface turns with it when allowed; says whether it turned.
    bool rotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, bool animated = true);
    // The interface brought to the device's orientation, or to one the controllers on view allow (see
    // the overview). `leaving`: a presented controller whose dismissal begins, counted as gone with what
    // it presents.
    void attemptRotationToDeviceOrientation(bool animated = false, const ViewController* leaving = nullptr);
    double statusBarOrientationAnimationDuration() const { return kRotationDuration; }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false) { statusBarStyle_ = style; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarAnimation lastStatusBarAnimation() const { return lastStatusBarAnimation_; }
    // The status bar's frame in screen coordinates; empty while hidden.
    gfx::Rect statusBarFrame() const;
    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool visible);
    // Shared use by several screens: the indicator shows while at least one holder has begun and not
    // yet ended, so one screen finishing does not hide another's activity. Each end matches a begin;
    // an end without one is ignored.
    void beginNetworkActivity();
    void endNetworkActivity();
    int networkActivityCount() const { return networkActivityCount_; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    InterfaceOrientationMask supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window);

    // ---- URLs ----
    // Whether some application of the device opens the URL: its scheme is one of the openable schemes
    // ("http", "https", "mailto", "tel" unless set).
    bool canOpenURL(const fnd::URL& url) const;
    // Records the URL when it can be opened; says whether it was.
    bool openURL(const fnd::URL& url);
    const std::vector<fnd::URL>& openedURLs() const { return openedURLs_; }
    void setOpenableSchemes(std::set<std::string> schemes);
    const std::set<std::string>& openableSchemes() const { return openableSchemes_; }

    // ---- Background tasks ----
    // In the background, kBackgroundTimeAllowance seconds after entering it, the expiration handlers
    // of the tasks still running are called (once each) and the tasks are ended.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler = {});
    BackgroundTaskIdentifier beginBackgroundTaskWithName(std::string name,
                                                         std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t backgroundTaskCount() const { return tasks_.size(); }
    // Seconds left in the background; the largest double while in the foreground.
    double backgroundTimeRemaining() const;

    // ---- Remote control events ----
    void beginReceivingRemoteControlEvents() { receivingRemoteControl_ = true; }
    void endReceivingRemoteControlEvents() { receivingRemoteControl_ = false; }
    bool isReceivingRemoteControlEvents() const { return receivingRemoteControl_; }

    // ---- Events ----
    // Sets the touches' phase and delivers them to their window.
    void sendTouches(TouchPhase phase, const TouchList& touches);
    void sendEvent(const Event& event);

    // ---- Life cycle ----
    // Sets the delegate and launches; answers didFinishLaunching's result. A second launch is refused.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, fnd::Dictionary options = {});
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    // Ends the program as the platform ends an application (see the overview), so that what the
    // screens save on their way out reaches its destination. Once the last background task ends, or
    // the grace period has passed, the main run loop stops. A call while one is under way does nothing.
    void terminate();
    bool isTerminating() const { return terminating_; }
    void receiveMemoryWarning();
    // An opening with a URL from outside (another application, the command line). Overloads rather
    // than defaulted arguments: a defaulted value instantiates its destructor wherever this is included.
    bool handleOpenURL(const fnd::URL& url);
    bool handleOpenURL(const fnd::URL& url, std::string sourceApplication);
    bool handleOpenURL(const fnd::URL& url, std::string sourceApplication, fnd::Value annotation);

    // The program's entry: launches with the delegate and runs the main loop until terminate().
    static int run(std::shared_ptr<ApplicationDelegate> delegate, int argc, char** argv);

    // Back to a fresh, unlaunched application (tests): forgets the delegate, windows, key window,
    // alerts, recognizers, URLs and tasks; portrait orientation; status bar shown.
    void resetForTesting();

    // ---- For Window ----
    struct WindowRegistry;
    WindowRegistry& windowRegistry() { return *registry_; }

  private:
    Application();
    ~Application();
    void performRotation(fnd::InterfaceOrientation orientation, bool animated);
    // The window whose controllers decide the orientation: the key window, else the frontmost visible.
    std::shared_ptr<Window> orientationWindow() const;
    void post(const char* name, fnd::Dictionary userInfo = {});
    void expireBackgroundTasks();
    void finishTermination();

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    std::unique_ptr<WindowRegistry> registry_;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    StatusBarAnimation lastStatusBarAnimation_ = StatusBarAnimation::None;
    bool idleTimerDisabled_ = false;
    int networkActivityCount_ = 0;
    std::set<std::string> openableSchemes_;
    std::vector<fnd::URL> openedURLs_;
    struct Task {
        BackgroundTaskIdentifier identifier;
        std::string name;
        std::function<void()> expirationHandler;
    };
    std::vector<Task> tasks_;
    BackgroundTaskIdentifier nextTask_ = 1;
    double backgroundDeadline_ = 0;
    std::shared_ptr<fnd::Timer> expiryTimer_;
    bool receivingRemoteControl_ = false;
    bool terminating_ = false;
    std::shared_ptr<fnd::Timer> terminationTimer_;
};

}  // namespace ui
