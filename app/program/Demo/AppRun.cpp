#include "Demo/AppRun.h"

#include <ostream>

#include "API/VLHTTPClient.h"
#include "Demo/AppRunner.h"
#include "KidsMode/ProfileSelectionViewController.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenErrorViewController.h"
#include "Root/VLGeoBlockViewController.h"
#include "Root/VLLoginViewController.h"
#include "Root/VLStackViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/MTLoadingViewController.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLDefaultTextField.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "net/Session.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace demo::run {

std::string screenName(const std::shared_ptr<ui::ViewController>& root) {
    if (!root) return "none";
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root))
        if (auto top = navigation->topViewController()) return top->className();
    return root->className();
}

std::string keyScreenName() {
    auto key = ui::Application::shared().keyWindow();
    return key ? screenName(key->rootViewController()) : std::string();
}

namespace {

// A screen, or one shown in it or over it, on its way in or out.
bool screenOnItsWay(const ui::ViewControllerPtr& screen) {
    if (!screen) return false;
    if (screen->isBeingPresented() || screen->isBeingDismissed()) return true;
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(screen);
        navigation && navigation->isTransitioning())
        return true;
    for (const auto& child : screen->childViewControllers())
        if (screenOnItsWay(child)) return true;
    return screenOnItsWay(screen->presentedViewController());
}

std::shared_ptr<VLAppDelegate> appDelegate() {
    return std::dynamic_pointer_cast<VLAppDelegate>(ui::Application::shared().delegate());
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What the error window's screen says, its texts in order.
std::optional<std::string> errorScreenText(const ui::ViewControllerPtr& screen) {
    if (auto error = std::dynamic_pointer_cast<VLFullScreenErrorViewController>(screen))
        return quoted(error->errorMessage());
    auto geoBlock = std::dynamic_pointer_cast<VLGeoBlockViewController>(screen);
    if (!geoBlock) return std::nullopt;
    std::string text;
    for (const auto& label : {geoBlock->locationLabel(), geoBlock->problemsLabel(), geoBlock->vpnLabel(),
                              geoBlock->linkLabel()}) {
        if (!label || label->text().empty()) continue;
        if (!text.empty()) text += " ";
        text += quoted(label->text());
    }
    return text;
}

}  // namespace

ui::ViewControllerPtr frontScreen() {
    const auto visible = ui::Application::shared().visibleWindows();
    for (auto window = visible.rbegin(); window != visible.rend(); ++window)
        if ((*window)->rootViewController() && (*window)->alpha() > 0) return (*window)->rootViewController();
    return nullptr;
}

bool screensSettled() {
    for (const auto& window : ui::Application::shared().visibleWindows())
        if (!window->animatingKeys().empty() || screenOnItsWay(window->rootViewController())) return false;
    return true;
}

std::string describeAlert(const ui::OnScreenAlert& alert) {
    std::string text = "alert";
    if (!alert.alertTitle().empty()) text += " " + quoted(alert.alertTitle());
    if (!alert.alertMessage().empty()) text += ": " + quoted(alert.alertMessage());
    return text;
}

namespace {

// The profile chooser's error alert, as a line: it brings up no other, and this one when the service
// fails its read of the account's Family settings after a card was tapped.
std::optional<std::string> familySettingsAlertShown(const VLAppDelegate& delegate) {
    const auto& window = delegate.window();
    auto stack =
        window ? std::dynamic_pointer_cast<VLStackViewController>(window->rootViewController()) : nullptr;
    if (!stack || !stack->isDisplayingFullScreenModal()) return std::nullopt;
    auto chain = std::dynamic_pointer_cast<ui::NavigationController>(stack->presentedViewController());
    if (!chain || !std::dynamic_pointer_cast<ProfileSelectionViewController>(chain->topViewController()))
        return std::nullopt;
    auto alert =
        std::dynamic_pointer_cast<ui::AlertController>(chain->topViewController()->presentedViewController());
    if (!alert || !ui::AlertRegistry::shared().contains(alert.get())) return std::nullopt;
    return "the profile chooser could not read the account's Family settings: " + describeAlert(*alert);
}

}  // namespace

std::optional<std::string> serviceErrorShown() {
    auto delegate = appDelegate();
    if (!delegate) return std::nullopt;
    if (const auto& window = delegate->fullScreenErrorWindow(); window && !window->isHidden())
        if (auto text = errorScreenText(window->rootViewController()))
            return "the service answered with an error screen: " + *text;
    if (auto alert = delegate->serviceErrorAlert())
        return "the service answered with an error: " + describeAlert(*alert);
    return familySettingsAlertShown(*delegate);
}

namespace {

// The sign-in screens of the sign-in window, if one is up.
std::vector<std::shared_ptr<VLLoginViewController>> signInScreens() {
    auto delegate = appDelegate();
    auto window = delegate ? delegate->loginWindow() : nullptr;
    auto navigation =
        window ? std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()) : nullptr;
    std::vector<std::shared_ptr<VLLoginViewController>> screens;
    if (!navigation) return screens;
    for (const auto& screen : navigation->viewControllers())
        if (auto signIn = std::dynamic_pointer_cast<VLLoginViewController>(screen)) screens.push_back(signIn);
    return screens;
}

}  // namespace

std::optional<std::string> signInAlertShown() {
    for (const auto& screen : signInScreens()) {
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        if (alert && ui::AlertRegistry::shared().contains(alert.get())) return describeAlert(*alert);
    }
    return std::nullopt;
}

std::optional<std::string> signInRefusalShown() {
    auto alert = signInAlertShown();
    return alert ? std::optional<std::string>("sign-in refused: " + *alert) : std::nullopt;
}

bool signInWindowUp() {
    return currentRouteDescription().find("VLLoginViewController") != std::string::npos;
}

bool isSignInAskedAgainAlert(const ui::OnScreenAlert& alert) {
    return alert.alertKind() == "AlertView" &&
           alert.alertMessage() ==
               localized("Your subscription could not be authenticated for playback. Please sign in again.");
}

bool stillLoading(const std::shared_ptr<ui::ViewController>& screen) {
    if (!screen || !screen->isViewLoaded() || !screen->view()->window()) return false;
    // A screen that loads nothing of its own (the episode screen) stays in its first status.
    auto loading = std::dynamic_pointer_cast<MTLoadingViewController>(screen);
    if (loading && dynamic_cast<MTContentLoadProtocol*>(loading.get())) {
        auto status = loading->loadingStatus();
        if (status == MTLoadingStatus::Initial || status == MTLoadingStatus::Loading ||
            status == MTLoadingStatus::Reloading)
            return true;
    }
    for (const auto& child : screen->childViewControllers())
        if (stillLoading(child)) return true;
    return false;
}

RunState::RunState(std::ostream& out, std::ostream& err, const AppOptions& options)
    : signingIn(options.user.has_value()),
      walking(!options.openPath.empty() || options.exitWhenLoaded),
      canSignIn(options.user.has_value()),
      playRequested(options.play),
      playFor(options.playForSeconds),
      subtitles(options.subtitles),
      cast(options.cast),
      out_(&out),
      err_(&err) {
    if (options.snapshotDirectory) writer.emplace(*options.snapshotDirectory);
}

void RunState::show(const char* when) {
    auto& application = ui::Application::shared();
    *out_ << "== " << when << ": " << currentRouteDescription() << " ==\n"
          << ui::Driver(application).dump() << std::flush;
    if (!writer) return;
    auto front = frontScreen();
    auto path = writer->writeScreen(front ? screenName(front) : "screen");
    if (!path)
        sayError("vantor app: snapshot not written: " + path.error()->description());
    else
        say("snapshot " + *path);
}

void sayLine(std::ostream& stream, const std::string& line) {
    stream << line << '\n' << std::flush;
}

void RunState::say(const std::string& line) {
    sayLine(*out_, line);
}

void RunState::sayError(const std::string& line) {
    sayLine(*err_, line);
}

bool RunState::signInAwaitsReply() const {
    return signInRequest && signInRequest->state() != net::DataTask::State::Completed;
}

void RunState::finish(int code, const std::string& message) {
    status = code;
    if (!message.empty()) sayError("vantor app: " + message);
    ui::Application::shared().terminate();
}

bool RunState::beginEnding(int code) {
    if (ending_) return false;
    ending_ = true;
    status = code;
    if (onEnding) onEnding(code);
    stopSteps();
    return true;
}

bool RunState::endIfSettled(bool now) {
    if (!settledEnd_) return true;
    if (!now && !screensSettled() && LoopClock::now() - settledEnd_->since < kSettleWait) return false;
    // Taken before it is made: finishing ends the application, which tells the run again.
    const SettledEnd end = std::move(*settledEnd_);
    settledEnd_.reset();
    if (endTimer_) endTimer_->invalidate();
    if (end.when) show(end.when->c_str());
    finish(end.code, end.message);
    return true;
}

void RunState::endWhenSettled(const char* when, int code, std::string message) {
    if (!beginEnding(code)) return;
    settledEnd_ = SettledEnd{when ? std::optional<std::string>(when) : std::nullopt, code, std::move(message),
                             LoopClock::now()};
    if (endIfSettled(false)) return;
    endTimer_ = fnd::Timer::scheduled(0.05, true, [weak = weak_from_this()](fnd::Timer& timer) {
        auto run = weak.lock();
        if (!run || run->endIfSettled(false)) timer.invalidate();
    });
}

void RunState::endNow(const std::string& reason) {
    VLOG_INFO("vantor app: the run ends (", reason, ")");
    beginEnding(0);
    // Through the application's end, which makes an end asked for earlier now (applicationEnds).
    ui::Application::shared().terminate();
}

void RunState::endAtOnce(int code, const std::string& message) {
    if (beginEnding(code)) return finish(code, message);
    endIfSettled(true);
}

void RunState::applicationEnds() {
    if (beginEnding(0)) return;
    endIfSettled(true);
}

void RunState::keep(std::shared_ptr<fnd::Timer> timer) {
    if (timer) steps_.push_back(std::move(timer));
}

void RunState::stopSteps() {
    for (const auto& step : steps_) step->invalidate();
    if (routeLook_) routeLook_->invalidate();
}

void RunState::lookAtRoute() {
    if (routeLookPending) return;
    routeLookPending = true;
    // On the next turn, when the change has been made; then once the screens have settled, so that
    // the picture shows the window that came in, not its fade.
    const auto since = LoopClock::now();
    auto look = [weak = weak_from_this(), since] {
        auto run = weak.lock();
        if (!run) return true;
        if (run->ending_) return true;
        if (!screensSettled() && LoopClock::now() - since < kSettleWait) return false;
        run->routeLookPending = false;
        std::string route = currentRouteDescription();
        if (route == run->shownRoute) return true;
        run->shownRoute = route;
        run->show("route");
        return true;
    };
    fnd::dispatchMain([weak = weak_from_this(), look] {
        auto run = weak.lock();
        if (!run || look()) return;
        run->routeLook_ = fnd::Timer::scheduled(0.05, true, [look](fnd::Timer& timer) {
            if (look()) timer.invalidate();
        });
    });
}

bool endsAtFailureShown(RunState& run) {
    if (run.ending()) return true;
    if (!run.stepsAct()) return false;
    if (auto error = serviceErrorShown()) {
        run.endWhenSettled("error", 1, *error);
        return true;
    }
    if (!run.signingIn || !run.signInSubmitted) return false;
    auto alert = signInAlertShown();
    if (!alert) return false;
    // The screen words a missing reply and an error reply alike ("temporarily unavailable"); the
    // request tells whether the service answered, and with what.
    auto response = run.signInRequest ? run.signInRequest->response() : nullptr;
    if (!response) {
        run.endWhenSettled("error", 1, "the service did not answer the sign-in: " + *alert);
    } else if (response->statusCode >= 400 && response->statusCode != 401) {
        run.endWhenSettled("error", 1,
                           "the service answered the sign-in with an error (HTTP " +
                               std::to_string(response->statusCode) + "): " + *alert);
    } else {
        run.endWhenSettled("sign-in", 3, "sign-in refused: " + *alert);
    }
    return true;
}

bool mainWindowShowsItsFirstScreen() {
    auto key = ui::Application::shared().keyWindow();
    auto stack = key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController()) : nullptr;
    return stack && !stack->isDisplayingFullScreenModal() && !signInWindowUp();
}

std::vector<fnd::Subscription> watchRoutes(const std::shared_ptr<RunState>& run) {
    std::weak_ptr<RunState> weakRun = run;
    // The route can change at any turn that makes a window key or visible, or ends the main
    // window's transition: look again after each.
    auto check = [weakRun](const fnd::Notification&) {
        if (auto run = weakRun.lock()) run->lookAtRoute();
    };
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<fnd::Subscription> observers;
    for (const char* name : {ui::kWindowDidBecomeKeyNotification, ui::kWindowDidBecomeVisibleNotification,
                             ui::kWindowDidBecomeHiddenNotification, kVLNotificationLogIn})
        observers.push_back(center.addObserver(name, nullptr, check));
    return observers;
}

fnd::Subscription watchApplicationEnd(const std::shared_ptr<RunState>& run) {
    return fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationWillTerminateNotification, nullptr,
        [weakRun = std::weak_ptr<RunState>(run)](const fnd::Notification&) {
            if (auto run = weakRun.lock()) run->applicationEnds();
        });
}

std::shared_ptr<fnd::Timer> scheduleExit(const std::shared_ptr<RunState>& run, double seconds) {
    return fnd::Timer::scheduled(seconds, false, [weakRun = std::weak_ptr<RunState>(run)](fnd::Timer&) {
        if (auto run = weakRun.lock()) run->endNow("--exit-after");
    });
}

namespace {

// The sign-in request the form's button has just started, if it went out: the client's POST to
// ".../device/login".
std::shared_ptr<net::DataTask> signInRequestStarted() {
    auto client = VLHTTPClient::sharedClient();
    if (!client) return nullptr;
    for (const auto& task : client->runningTasks()) {
        const auto& request = task->originalRequest();
        const auto path = request.url.substr(0, request.url.find('?'));
        if (request.method == "POST" && path.ends_with("/device/login")) return task;
    }
    return nullptr;
}

bool signInAskedAgainAlertUp() {
    for (const auto& alert : ui::AlertRegistry::shared().alerts())
        if (isSignInAskedAgainAlert(*alert)) return true;
    return false;
}

// The alert of a new sign-in asked for, over the sign-in window: answered with its default button as a
// person answers it, once, and then gone at once (its window hides with the tap); while another alert
// is over it, awaited. Says whether the form is to wait.
bool answersSignInAskedAgain(RunState& run, ui::Driver& driver) {
    if (!run.signInAskedAgain) return false;
    auto alert = driver.topAlert();
    if (!alert || !isSignInAskedAgainAlert(*alert)) {
        // Gone already (answered by hand in the window): on to the form.
        if (!signInAskedAgainAlertUp()) run.signInAskedAgain = false;
        return run.signInAskedAgain;
    }
    auto button = alert->returnKeyButtonIndex();
    if (!button) return true;
    const std::string said = describeAlert(*alert);
    const std::string answer = alert->buttonTitles()[*button];
    if (!driver.tapAlertButtonAtIndex(*button)) return true;
    run.signInAskedAgain = false;
    run.say("== the sign-in is asked for again: " + said + " answered with " + answer + " ==");
    return true;
}

// A part of the sign-in form, as the run names it when it stands in the way, and its view on a sign-in
// screen.
struct FormPart {
    const char* identifier;
    const char* name;
    std::shared_ptr<ui::View> (*view)(const VLLoginViewController&);
};
constexpr FormPart kEmailField{"email", "e-mail field", [](const VLLoginViewController& screen) {
                                   return std::shared_ptr<ui::View>(screen.usernameField());
                               }};
constexpr FormPart kPasswordField{"password", "password field", [](const VLLoginViewController& screen) {
                                      return std::shared_ptr<ui::View>(screen.password());
                                  }};
constexpr FormPart kSignInButton{"signIn", "Sign In button", [](const VLLoginViewController& screen) {
                                     return std::shared_ptr<ui::View>(screen.signInButton());
                                 }};

// Why a tap did not reach a part of the form, in the driver's words about it ("VLDefaultTextField is
// covered by View") said of the part ("its e-mail field is covered by View"); for a part the driver does
// not find, what keeps it from view.
std::string notTapped(const ui::Driver& driver, const FormPart& part, const std::shared_ptr<ui::View>& view) {
    const std::string its = std::string("its ") + part.name;
    if (view) {
        const std::string said = driver.lastError();
        const std::string subject = view->className() + " ";
        return its + (said.starts_with(subject) ? " " + said.substr(subject.size()) : ": " + said);
    }
    auto screens = signInScreens();
    auto shown = screens.empty() ? nullptr : part.view(*screens.back());
    if (!shown || !shown->window()) return its + " is not on the sign-in screen";
    for (auto in = shown; in; in = in->superview()) {
        if (in->isHidden()) return its + " is hidden";
        if (in->alpha() < 0.01) return its + " is transparent";
    }
    return its + " is off screen";
}

// A field of the form filled in as a person does: tapped first, which gives it the keyboard, then typed
// into. Nothing when it took the text; else what stood in the way.
std::optional<std::string> fillIn(ui::Driver& driver, const FormPart& part, const std::string& text) {
    auto field = driver.find(ui::Query::id(part.identifier));
    if (!field || !driver.tap(field)) return notTapped(driver, part, field);
    if (!field->isFirstResponder())
        return std::string("its ") + part.name + " is not editable (the tap gave it no keyboard)";
    if (!driver.typeText(field, text)) return notTapped(driver, part, field);
    return std::nullopt;
}

// The sign-in screen started no sign-in at the tap: why, as the screen shows it.
std::string formNotSubmitted() {
    auto screens = signInScreens();
    auto screen = screens.empty() ? nullptr : screens.back();
    std::string why = "the sign-in form did not submit";
    auto button = screen ? screen->signInButton() : nullptr;
    if (!button || button->isEnabled()) return why;
    why += ": its \"" + button->titleForState(ui::ControlState::Normal).value_or("") +
           "\" button stays disabled";
    const auto& address = screen->usernameField();
    if (address && !address->isValid())
        why += " (the e-mail address \"" + address->text() + "\" is not accepted)";
    return why;
}

// The sign-in screen is signing in without a request of its own (before discovery has made a client,
// it reports that there is no back end to ask): its spinner turns.
bool signingInWithoutARequest() {
    for (const auto& screen : signInScreens())
        if (screen->activityIndicator() && screen->activityIndicator()->isAnimating()) return true;
    return false;
}

// The sign-in through the form, as a person signs in: the form filled in once it has faded in, then
// its answer awaited. A refusal ends the run (endsAtFailureShown); the main window's first screen ends
// the step, and with it the run's part in signing in: a sign-in by hand after it is the person's.
class SignInWalk {
  public:
    SignInWalk(std::string user, std::string password)
        : user_(std::move(user)), password_(std::move(password)) {}

    void step(const std::shared_ptr<RunState>& run, fnd::Timer& timer) {
        if (endsAtFailureShown(*run)) return timer.invalidate();
        if (mainWindowShowsItsFirstScreen()) {
            run->signingIn = false;
            return timer.invalidate();
        }
        if (run->signInSubmitted) return;
        if (keyScreenName() != "VLLoginViewController") return;
        ui::Driver driver(ui::Application::shared());
        if (answersSignInAskedAgain(*run, driver)) return;
        // Once the form has faded in, as the screen's own field says: one the driver cannot find (hidden)
        // is then named below, instead of waited for until another step's limit ends the run.
        auto screens = signInScreens();
        auto email = screens.empty() ? nullptr : kEmailField.view(*screens.back());
        if (!email || email->alpha() < 1.0) return;
        std::optional<std::string> obstacle = fillIn(driver, kEmailField, user_);
        if (!obstacle) obstacle = fillIn(driver, kPasswordField, password_);
        if (obstacle) return cannotFill(*run, timer, *obstacle);
        if (auto delegate = appDelegate()) run->signInWindow = delegate->loginWindow();
        // The request is taken in the tap's own turn, before the loop can bring its answer.
        driver.setSettlesAfterActions(false);
        if (auto button = driver.find(ui::Query::id(kSignInButton.identifier));
            !button || !driver.tap(button))
            return cannotFill(*run, timer, notTapped(driver, kSignInButton, button));
        run->signInRequest = signInRequestStarted();
        if (!run->signInRequest && !signingInWithoutARequest()) {
            // Nothing is on its way that could answer: the form as it stands is the end.
            timer.invalidate();
            return run->endWhenSettled("sign-in", 3, formNotSubmitted());
        }
        run->signInSubmitted = true;
        run->say("== signing in as " + user_ + " through the sign-in screen ==");
    }

  private:
    // Nothing the run does can fill in this form: the run ends here, as where the form sends nothing.
    static void cannotFill(RunState& run, fnd::Timer& timer, const std::string& obstacle) {
        timer.invalidate();
        run.endWhenSettled("sign-in", 3, "the sign-in form could not be filled: " + obstacle);
    }

    std::string user_;
    std::string password_;
};

}  // namespace

std::shared_ptr<fnd::Timer> scheduleSignIn(const std::shared_ptr<RunState>& run, std::string user,
                                           std::string password) {
    return scheduleWalk(run, std::make_shared<SignInWalk>(std::move(user), std::move(password)));
}

fnd::Subscription watchSignInAskedAgain(const std::shared_ptr<RunState>& run, std::function<void()> signIn) {
    return fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationAuthenticationRequired, nullptr,
        [weakRun = std::weak_ptr<RunState>(run), signIn = std::move(signIn)](const fnd::Notification&) {
            auto run = weakRun.lock();
            if (!run || run->ending() || !run->stepsAct()) return;
            // What the app made of the notice (its delegate hears it too) is looked at once every observer
            // has run.
            fnd::dispatchMain([weakRun, signIn] {
                auto run = weakRun.lock();
                if (!run || run->ending() || !run->stepsAct()) return;
                auto delegate = appDelegate();
                auto window = delegate ? delegate->loginWindow() : nullptr;
                // None, or the one whose form the run has: no new sign-in asked for.
                if (!window || window == run->signInWindow.lock()) return;
                run->signInWindow = window;
                run->signInAskedAgain = true;
                ++run->signInsAskedAgain;
                // A new sign-in window, with its own form to fill in.
                run->signInSubmitted = false;
                run->signInRequest.reset();
                if (run->signingIn) return;
                run->signingIn = true;
                signIn();
            });
        });
}

std::shared_ptr<fnd::Timer> scheduleFailureWatch(const std::shared_ptr<RunState>& run) {
    return fnd::Timer::scheduled(0.2, true, [weakRun = std::weak_ptr<RunState>(run)](fnd::Timer& timer) {
        auto run = weakRun.lock();
        if (!run || endsAtFailureShown(*run) || !run->stepsAct()) timer.invalidate();
    });
}

std::shared_ptr<fnd::Timer> scheduleProfileChoice(const std::shared_ptr<RunState>& run) {
    auto choice = std::make_shared<ProfileChoice>();
    auto chosenAt = std::make_shared<std::optional<LoopClock::time_point>>();
    auto noticeAnswered = std::make_shared<std::weak_ptr<ui::View>>();
    return fnd::Timer::scheduled(
        0.2, true,
        oneStepAtATime(
            [weakRun = std::weak_ptr<RunState>(run), choice, chosenAt, noticeAnswered](fnd::Timer& timer) {
                auto run = weakRun.lock();
                if (!run) return timer.invalidate();
                ui::Driver driver(ui::Application::shared());
                if (answerCatalogueChangeNotice(*run, driver, *noticeAnswered)) return;
                switch (choice->answer(*run, driver)) {
                    case ProfileChoice::Shown::PINOffer:
                        if (choice->answered()) timer.invalidate();
                        return;
                    case ProfileChoice::Shown::Chooser:
                        // It reads the Family settings: the while below counts from its going.
                        if (choice->answered()) *chosenAt = LoopClock::now();
                        return;
                    case ProfileChoice::Shown::None:
                        break;
                }
                // No offer within a while of the choice: the account has its PIN, or declined one. No choice
                // while the run signed in: the chooser did not come, and one after is the person's.
                if (*chosenAt ? LoopClock::now() - **chosenAt > std::chrono::seconds(10) : !run->signingIn)
                    timer.invalidate();
            }));
}

std::shared_ptr<fnd::Timer> scheduleEndWhenLoaded(const std::shared_ptr<RunState>& run) {
    auto since = std::make_shared<LoopClock::time_point>(LoopClock::now());
    auto quietAt = std::make_shared<std::optional<LoopClock::time_point>>();
    return fnd::Timer::scheduled(
        0.05, true,
        oneStepAtATime([weakRun = std::weak_ptr<RunState>(run), since, quietAt](fnd::Timer& timer) {
            auto run = weakRun.lock();
            if (!run || endsAtFailureShown(*run)) return timer.invalidate();
            const auto now = LoopClock::now();
            if (keyScreenName() == "VLLoginViewController" && !run->canSignIn) {
                timer.invalidate();
                return run->endWhenSettled(nullptr, 3, kSignInNeeded);
            }
            // The limit counts from the end of a sign-in request that waited for the service.
            if (run->signInAwaitsReply()) *since = now;
            if (now - *since > std::chrono::seconds(30)) {
                timer.invalidate();
                return run->endWhenSettled(nullptr, 4, "the first screen did not finish loading in time");
            }
            auto key = ui::Application::shared().keyWindow();
            auto stack =
                key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController()) : nullptr;
            auto screen = stack ? stack->topContentController() : nullptr;
            const bool loaded = screen && !stack->isDisplayingFullScreenModal() && screen->isViewLoaded() &&
                                screen->view()->window() && !stillLoading(screen);
            if (!loaded || net::DataTask::unreportedCount() != 0) return quietAt->reset();
            if (!*quietAt) *quietAt = now;
            if (now - **quietAt < kPicturesFadeIn) return;
            timer.invalidate();
            run->endWhenSettled(nullptr, 0, "");
        }));
}

bool anyPresented(bool (ui::ViewController::*state)() const) {
    auto key = ui::Application::shared().keyWindow();
    for (auto shown = key ? key->rootViewController() : nullptr; shown;
         shown = shown->presentedViewController())
        if (((*shown).*state)()) return true;
    return false;
}

bool answerCatalogueChangeNotice(RunState& run, ui::Driver& driver, std::weak_ptr<ui::View>& answered) {
    auto understand = driver.find(ui::Query::id("understandButton"));
    if (!understand) return false;
    // Once it has come in. The chain asks the service before it goes on: one tap.
    if (answered.lock() == understand || anyPresented(&ui::ViewController::isBeingPresented)) return true;
    if (!driver.tap(understand)) return true;
    answered = understand;
    run.say("== the catalogue-change notice: I Understand ==");
    return true;
}

namespace {

// The view of the screen that shows `view`: the nearest that is a screen's own, else `view`.
std::shared_ptr<ui::View> screenViewOf(const std::shared_ptr<ui::View>& view) {
    for (auto in = view; in; in = in->superview())
        if (in->viewController()) return in;
    return view;
}

}  // namespace

ProfileChoice::Shown ProfileChoice::answer(RunState& run, ui::Driver& driver) {
    // Taps `button`, once for the screen it is on; says whether that screen has been answered.
    auto once = [&](const std::shared_ptr<ui::View>& button, std::weak_ptr<ui::View>& answered,
                    const char* said) {
        auto screen = screenViewOf(button);
        if (screen == answered.lock()) return true;
        if (!driver.tap(button)) return false;
        answered = screen;
        run.say(said);
        return true;
    };
    if (auto later = driver.find(ui::Query::id("skipPINSetupButton"))) {
        answered_ = once(later, offer_, "== no Family PIN for now ==");
        return Shown::PINOffer;
    }
    auto card = driver.find(ui::Query::id("adultProfileCard"));
    answered_ = card && once(card, chooser_, "== choosing the main profile ==");
    return card ? Shown::Chooser : Shown::None;
}

bool dismissCastIntroduction(ui::Driver& driver) {
    if (!driver.exists(ui::Query::text("Touch to cast videos to your TV"))) return false;
    // OK once, then wait for it to fade as a person does: a second tap would close what comes next.
    if (anyPresented(&ui::ViewController::isBeingDismissed)) return true;
    driver.tap(ui::Query::text("OK"));
    return true;
}

}  // namespace demo::run
