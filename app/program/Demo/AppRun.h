#pragma once
// The steps of a `vantor app` run (AppRunner.h) and what they share. Each step is a timer on the main
// loop that looks at the screen through ui::Driver as a person looks, and acts once what it waits for
// is there; the run state holds where they print, the snapshots, the status the run ends with and
// the steps' timers, which end with it.
//
//   auto run = std::make_shared<RunState>(out, err, options);
//   auto routes = watchRoutes(run);
//   run->keep(scheduleSignIn(run, user, password));

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/Subscription.h"
#include "ui/Render.h"

namespace net {
class DataTask;
}

namespace ui {
class Driver;
class OnScreenAlert;
class View;
class ViewController;
class Window;
}  // namespace ui

namespace demo {

struct AppOptions;

namespace run {

// The walks' time is the run loop's clock, the one its timers and the screens' animations run on (the
// system's in the program, a test's manual clock under test), so a wait for a fade or a slide passes
// with them. The first picture after the press is timed on the real clock.
struct LoopClock {
    using rep = double;
    using period = std::ratio<1>;
    using duration = std::chrono::duration<double>;
    using time_point = std::chrono::time_point<LoopClock>;
    [[maybe_unused]] static constexpr bool is_steady = false;
    static time_point now() { return time_point(duration(fnd::currentClock().now())); }
};

// How long a loaded screen's pictures may take before the walk looks at it anyway, and their fade-in.
constexpr auto kPicturesWait = std::chrono::seconds(10);
constexpr auto kPicturesFadeIn = std::chrono::milliseconds(300);
// How long a picture waits for the screens to settle before it is taken anyway.
constexpr auto kSettleWait = std::chrono::seconds(3);
// Why a run without an account ends at the sign-in screen.
constexpr const char* kSignInNeeded = "sign-in needed (give --user and --password)";

// The class of a window's root screen; a navigation controller stands for its top screen.
std::string screenName(const std::shared_ptr<ui::ViewController>& root);
// The class of the key window's root screen, or "".
std::string keyScreenName();
// The root screen of the front window that shows one, as a person sees it: the error window's over the
// key window beneath it; not an alert view's window (it has none), nor a window faded out.
std::shared_ptr<ui::ViewController> frontScreen();
// A screen (or one of its children on view) still loading its first content.
bool stillLoading(const std::shared_ptr<ui::ViewController>& screen);
// No screen of a visible window is being presented or dismissed, no navigation stack is moving and no
// window is in a transition (fading, zooming, sliding): a picture now shows what stays.
bool screensSettled();

// An alert as a line: `alert "Title": "Message"`, leaving out what is empty (as the driver's dump).
std::string describeAlert(const ui::OnScreenAlert& alert);
// What a failure of the service put on screen (the maintenance or geo-block window, the shell's error
// alert, or the profile chooser's when it could not read the account's Family settings), as a line that
// says what it shows; nothing when none is up.
std::optional<std::string> serviceErrorShown();
// The sign-in screen's alert after a sign-in that failed, as a line; nothing when none is up.
std::optional<std::string> signInAlertShown();
// The same as a refusal: "sign-in refused: " and the line.
std::optional<std::string> signInRefusalShown();
// A sign-in window is up, or still on its way in or out: the route names the sign-in screen.
bool signInWindowUp();
// The alert of a new sign-in asked for ("... Please sign in again."), shown with the sign-in window when
// the service no longer knows the stored sign-in.
bool isSignInAskedAgainAlert(const ui::OnScreenAlert& alert);

// A step of a walk through the driver, run by a repeating timer. The driver's taps run the loop, which
// fires that timer again inside the tap: a step inside a step would see its tap not yet made and make
// it again (a second play, a menu reopened over the screen being installed). Steps never nest.
template <class Step>
std::function<void(fnd::Timer&)> oneStepAtATime(Step step) {
    return [step = std::move(step), busy = std::make_shared<bool>(false)](fnd::Timer& timer) mutable {
        if (*busy) return;
        *busy = true;
        struct EndStep {
            bool& busy;
            ~EndStep() { busy = false; }
        } endStep{*busy};
        step(timer);
    };
}

// Says `line` and a newline on `stream`, flushed at once: a person or a script reading the run through a
// pipe reads each line as it is said, in order with the screens, not with the dump at the end.
void sayLine(std::ostream& stream, const std::string& line);

struct RunState;

// Runs a walk's steps, `walk->step(run, timer)`, every 0.2 s of the loop, one at a time, while the run
// lasts.
template <class Walk>
std::shared_ptr<fnd::Timer> scheduleWalk(const std::shared_ptr<RunState>& run, std::shared_ptr<Walk> walk) {
    return fnd::Timer::scheduled(
        0.2, true,
        oneStepAtATime([walk = std::move(walk), weakRun = std::weak_ptr<RunState>(run)](fnd::Timer& timer) {
            auto run = weakRun.lock();
            if (!run) return timer.invalidate();
            walk->step(run, timer);
        }));
}

// What the steps share. They hold it weakly: a look scheduled for a turn after the run has ended finds
// it gone and does nothing.
struct RunState : std::enable_shared_from_this<RunState> {
    RunState(std::ostream& out, std::ostream& err, const AppOptions& options);

    // Prints the screen (the driver's dump) under a heading, and writes its picture with --snapshot.
    void show(const char* when);
    // Says a line of the run (a step it takes, what it saw) on its output, or why it failed on its error
    // stream; the one way the run speaks besides show() (sayLine).
    void say(const std::string& line);
    void sayError(const std::string& line);
    // Stops every step and ends the run with `code`, saying why unless `message` is empty, once the
    // screens have settled (kSettleWait at most), showing the screen under `when` first unless it is
    // null: a picture taken while a screen slides in shows it half in. The one way a run ends: the
    // first end asked for is the one, and nothing after it (a failure shown while the application
    // finishes its background work) changes its status.
    void endWhenSettled(const char* when, int code, std::string message);
    // Ends the run now with 0, for `reason` (--exit-after, a signal), the same way: its steps stop. A run
    // already ending keeps the end asked for first, made now.
    void endNow(const std::string& reason);
    // Ends the run now with `code`, saying `message`, without waiting for the screens to settle (the
    // window's display has gone: nothing more can be shown). A run already ending keeps the end asked
    // for first, made now.
    void endAtOnce(int code, const std::string& message);
    // The application is ending (terminate(): the run's own end, or the window closed): a run not yet
    // ending ends with 0 and its steps stop; an end waiting for the screens to settle is made now.
    void applicationEnds();
    bool ending() const { return ending_; }
    // Told the status as the run's end begins, before anything else of the end.
    std::function<void(int status)> onEnding;
    // Holds a step's timer until the run ends.
    void keep(std::shared_ptr<fnd::Timer> timer);
    // Stops every step (the run has ended).
    void stopSteps();
    // Prints the screen when the route has changed, once the screens have settled.
    void lookAtRoute();

    std::optional<ui::SnapshotWriter> writer;
    int status = 0;
    // The run's own steps act: the sign-in by --user until the main window shows its first screen
    // (signed in by the run, or with nothing to sign in), a walk (--open, --play...) and the wait for
    // the landing page throughout, as they end the run. While they act, a failure on screen is theirs
    // and ends the run; afterwards the app is the person's, whose alerts come and go.
    bool signingIn = false;
    bool walking = false;
    bool stepsAct() const { return signingIn || walking; }
    // The run has an account to sign in with (--user).
    bool canSignIn = false;
    // The run's sign-in has submitted the form, with this request: a sign-in that got no reply failed
    // for want of the service (none where no request went out).
    bool signInSubmitted = false;
    std::shared_ptr<net::DataTask> signInRequest;
    // The sign-in request is still on its way: its own end (a reply, or the client's time-out) decides,
    // and the steps' limits wait for it.
    bool signInAwaitsReply() const;
    // The sign-in window whose form is the run's: filled in, or to fill in once the app has asked again.
    std::weak_ptr<ui::Window> signInWindow;
    // The app has asked for a new sign-in (the service did not know the one it had) with a new sign-in
    // window and its alert, which the run's sign-in answers before it fills in the form; and how often
    // it has, while the steps acted.
    bool signInAskedAgain = false;
    int signInsAskedAgain = 0;
    // After the walk: play, for so long, with these subtitles.
    bool playRequested = false;
    std::optional<double> playFor;
    std::optional<std::string> subtitles;
    // Play on a cast receiver, connected first through the title screen's cast button.
    bool cast = false;
    // The route last printed, and whether a look at it is on its way.
    std::string shownRoute;
    bool routeLookPending = false;

  private:
    // An end asked for that waits for the screens to settle.
    struct SettledEnd {
        std::optional<std::string> when;
        int code = 0;
        std::string message;
        LoopClock::time_point since;
    };

    // Marks the run as ending with `code` and stops its steps, unless it was ending already (false).
    bool beginEnding(int code);
    // Makes the end waiting for the screens once they have settled, or `now`; says whether none waits.
    bool endIfSettled(bool now);
    void finish(int code, const std::string& message);

    std::ostream* out_;
    std::ostream* err_;
    std::vector<std::shared_ptr<fnd::Timer>> steps_;
    bool ending_ = false;
    std::optional<SettledEnd> settledEnd_;
    std::shared_ptr<fnd::Timer> endTimer_;
    std::shared_ptr<fnd::Timer> routeLook_;
};

// While the run's own steps act, ends the run at what a failure put on screen: 1 at the service's error
// screen or alert, and at the sign-in screen's alert after the sign-in the run submitted got no reply
// (no network, no answer) or an error reply (a status from 400 up, 401 aside); 3 at its refusal of that
// sign-in (401: the credentials; or another reply the client cannot use). Says whether the run ends (or
// was ending already), so that a step does nothing beneath it.
bool endsAtFailureShown(RunState& run);
// The main window is key and shows its first screen: the loading screen and the start-up chain (the
// profile chooser) have gone, and no sign-in window is up.
bool mainWindowShowsItsFirstScreen();

// Whether a screen of the key window's presented chain is in the state asked for (a presentation or a
// dismissal still running): `anyPresented(&ui::ViewController::isBeingPresented)`.
bool anyPresented(bool (ui::ViewController::*state)() const);

// The cast introduction that comes over a screen the first time receivers are found: its OK, tapped
// once as a person taps it, who then waits for it to go. Says whether it was up.
bool dismissCastIntroduction(ui::Driver& driver);
// The catalogue-change notice of the start-up chain (an account whose home is another tenant's
// region): I Understand, tapped once (`answered` keeps the button) as a person taps it, who then
// waits for the chain to go on. Says whether it is up.
bool answerCatalogueChangeNotice(RunState& run, ui::Driver& driver, std::weak_ptr<ui::View>& answered);
// The profile chooser that comes over the main window after a sign-in, and the Family PIN it then offers
// to an account without one, each answered once as a person answers it: the main profile's card, then
// Not now. The person then waits for what the answer started: the chooser reads the account's Family
// settings before it goes or offers the PIN, and a tap meanwhile would choose again (a read that fails
// brings up its error alert, a service error: endsAtFailureShown). A run has one,
// kept by the step that answers the start-up chain: the walk (--open), else the sign-in's own step.
class ProfileChoice {
  public:
    enum class Shown { None, Chooser, PINOffer };
    // Answers the chooser or the offer on view, unless it has been; says which is on view (the caller
    // waits beneath it).
    Shown answer(RunState& run, ui::Driver& driver);
    // The one on view at the last answer has been answered (now or before).
    bool answered() const { return answered_; }

  private:
    // The screens answered (their views): another that comes is a new one, answered again.
    std::weak_ptr<ui::View> chooser_;
    std::weak_ptr<ui::View> offer_;
    bool answered_ = false;
};

// Prints the screen (and writes its picture) whenever the route changes; for as long as the answer
// is kept.
std::vector<fnd::Subscription> watchRoutes(const std::shared_ptr<RunState>& run);
// Tells the run when the application is ending (RunState::applicationEnds), for as long as the answer
// is kept.
fnd::Subscription watchApplicationEnd(const std::shared_ptr<RunState>& run);
// Ends the run with 0 after `seconds` of the loop's time (--exit-after).
std::shared_ptr<fnd::Timer> scheduleExit(const std::shared_ptr<RunState>& run, double seconds);
// Fills in and submits the sign-in form once it has faded in; a refusal then ends the run (3), and so
// does a form that starts no sign-in (its button disabled) or that it cannot fill in (a field or the
// button hidden, covered or not editable), at once. Its part is done once the main window shows its
// first screen.
std::shared_ptr<fnd::Timer> scheduleSignIn(const std::shared_ptr<RunState>& run, std::string user,
                                           std::string password);
// While the run's own steps act, a new sign-in the app asks for (the service no longer knows the one it
// had) is the run's to make with the account given: `signIn` schedules its steps again (scheduleSignIn,
// which answers the alert and signs in through the form) unless they still run. Only a notice the app
// answers with a new sign-in window counts: one while a sign-in window is up or fading out (a late
// refusal of a request sent before) leaves the form as it is. For as long as the answer is kept.
// (Without an account the steps end at the sign-in screen, as where nothing is stored.)
fnd::Subscription watchSignInAskedAgain(const std::shared_ptr<RunState>& run, std::function<void()> signIn);
// Ends the run at the service's error screen or alert (1), or at a refused sign-in (3), while the run's
// own steps act.
std::shared_ptr<fnd::Timer> scheduleFailureWatch(const std::shared_ptr<RunState>& run);
// Chooses the account's main profile when the chooser comes, and declines the Family PIN offered after
// (ProfileChoice); done when the sign-in is, unless it chose. Without a walk, which otherwise does so.
std::shared_ptr<fnd::Timer> scheduleProfileChoice(const std::shared_ptr<RunState>& run);
// Ends the run once the first screen has loaded and every transfer has reported (a measured start-up);
// at the sign-in screen, with 3, when the run has no account to sign in with.
std::shared_ptr<fnd::Timer> scheduleEndWhenLoaded(const std::shared_ptr<RunState>& run);
// Walks to a path of titles (--open), then ends the run or starts the playback (PathWalk.cpp).
std::shared_ptr<fnd::Timer> schedulePathWalk(const std::shared_ptr<RunState>& run,
                                             std::vector<std::string> titles);
// Presses play, waits for the picture, chooses the subtitles, plays on and closes the player with Done
// (PlaybackWalk.cpp).
std::shared_ptr<fnd::Timer> schedulePlayback(const std::shared_ptr<RunState>& run);

}  // namespace run
}  // namespace demo
