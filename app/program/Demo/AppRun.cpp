#include "Demo/AppRun.h"

#include <ostream>

#include "Demo/AppRunner.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLStackViewController.h"
#include "Views/MTLoadingViewController.h"
#include "foundation/NotificationCenter.h"
#include "net/Session.h"
#include "ui/Application.h"
#include "ui/Driver.h"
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
    : out(&out),
      err(&err),
      playRequested(options.play),
      playFor(options.playForSeconds),
      subtitles(options.subtitles),
      cast(options.cast) {
    if (options.snapshotDirectory) writer.emplace(*options.snapshotDirectory);
}

void RunState::show(const char* when) {
    auto& application = ui::Application::shared();
    *out << "== " << when << ": " << currentRouteDescription() << " ==\n"
         << ui::Driver(application).dump() << std::flush;
    if (!writer) return;
    auto key = application.keyWindow();
    auto path = writer->writeScreen(key ? screenName(key->rootViewController()) : "screen");
    if (!path)
        *err << "vantor app: snapshot not written: " << path.error()->description() << "\n";
    else
        *out << "snapshot " << *path << "\n";
}

void RunState::finish(int code, const std::string& message) {
    status = code;
    if (!message.empty()) *err << "vantor app: " << message << "\n";
    ui::Application::shared().terminate();
}

void RunState::keep(std::shared_ptr<fnd::Timer> timer) {
    if (timer) steps_.push_back(std::move(timer));
}

void RunState::stopSteps() {
    for (const auto& step : steps_) step->invalidate();
}

std::vector<fnd::Subscription> watchRoutes(const std::shared_ptr<RunState>& run) {
    std::weak_ptr<RunState> weakRun = run;
    // The route can change at any turn that makes a window key or visible, or ends the main
    // window's transition: look again after each, on the next turn, when the change has settled.
    auto check = [weakRun](const fnd::Notification&) {
        auto run = weakRun.lock();
        if (!run || run->routeLookPending) return;
        run->routeLookPending = true;
        fnd::dispatchMain([weakRun] {
            auto run = weakRun.lock();
            if (!run) return;
            run->routeLookPending = false;
            std::string route = currentRouteDescription();
            if (route == run->shownRoute) return;
            run->shownRoute = route;
            run->show("route");
        });
    };
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<fnd::Subscription> observers;
    for (const char* name : {ui::kWindowDidBecomeKeyNotification, ui::kWindowDidBecomeVisibleNotification,
                             ui::kWindowDidBecomeHiddenNotification, kVLNotificationLogIn})
        observers.push_back(center.addObserver(name, nullptr, check));
    return observers;
}

std::shared_ptr<fnd::Timer> scheduleExit(double seconds) {
    return fnd::Timer::scheduled(seconds, false, [](fnd::Timer&) { ui::Application::shared().terminate(); });
}

std::shared_ptr<fnd::Timer> scheduleSignIn(const std::shared_ptr<RunState>& run, std::string user,
                                           std::string password) {
    return fnd::Timer::scheduled(
        0.2, true,
        [user = std::move(user), password = std::move(password),
         weakRun = std::weak_ptr<RunState>(run)](fnd::Timer& timer) {
            if (keyScreenName() != "VLLoginViewController") return;
            ui::Driver driver(ui::Application::shared());
            auto email = driver.find(ui::Query::id("email"));
            if (!email || email->alpha() < 1.0) return;
            timer.invalidate();
            // Each field is tapped first, which gives it the keyboard, as a
            // person does.
            auto fill = [&driver](const char* identifier, const std::string& text) {
                auto field = driver.find(ui::Query::id(identifier));
                return field && driver.tap(field) && field->isFirstResponder() &&
                       driver.typeText(field, text);
            };
            const bool submitted =
                fill("email", user) && fill("password", password) && driver.tap(ui::Query::id("signIn"));
            auto run = weakRun.lock();
            if (!run) return;
            run->signInSubmitted = submitted;
            if (submitted)
                *run->out << "== signing in as " << user << " through the sign-in screen ==\n";
            else
                *run->err << "vantor app: the sign-in form could not be filled: " << driver.lastError()
                          << "\n";
        });
}

std::shared_ptr<fnd::Timer> scheduleProfileChoice(const std::shared_ptr<RunState>& run) {
    auto chosenAt = std::make_shared<std::optional<LoopClock::time_point>>();
    return fnd::Timer::scheduled(
        0.2, true, oneStepAtATime([weakRun = std::weak_ptr<RunState>(run), chosenAt](fnd::Timer& timer) {
            auto run = weakRun.lock();
            if (!run) return timer.invalidate();
            ui::Driver driver(ui::Application::shared());
            // An account without a Family PIN is then offered one: not now.
            if (auto later = driver.find(ui::Query::id("skipPINSetupButton"))) {
                if (driver.tap(later)) {
                    *run->out << "== no Family PIN for now ==\n";
                    timer.invalidate();
                }
                return;
            }
            auto card = driver.find(ui::Query::id("adultProfileCard"));
            if (card && driver.tap(card)) {
                *run->out << "== choosing the main profile ==\n";
                *chosenAt = LoopClock::now();
            }
            // No offer within a while of the choice: the account has its PIN, or declined one.
            if (*chosenAt && LoopClock::now() - **chosenAt > std::chrono::seconds(10)) timer.invalidate();
        }));
}

std::shared_ptr<fnd::Timer> scheduleEndWhenLoaded(const std::shared_ptr<RunState>& run, bool canSignIn) {
    auto since = LoopClock::now();
    auto quietAt = std::make_shared<std::optional<LoopClock::time_point>>();
    return fnd::Timer::scheduled(
        0.05, true,
        oneStepAtATime([weakRun = std::weak_ptr<RunState>(run), since, quietAt,
                        canSignIn](fnd::Timer& timer) {
            auto run = weakRun.lock();
            if (!run) return timer.invalidate();
            const auto now = LoopClock::now();
            if (currentRouteDescription().find("VLFullScreenErrorViewController") != std::string::npos) {
                timer.invalidate();
                return run->finish(1, "the service answered with an error screen");
            }
            if (keyScreenName() == "VLLoginViewController" && !canSignIn) {
                timer.invalidate();
                return run->finish(3, "sign-in needed (give --user and --password)");
            }
            if (now - since > std::chrono::seconds(30)) {
                timer.invalidate();
                return run->finish(4, "the first screen did not finish loading in time");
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
            run->finish(0, "");
        }));
}

bool anyPresented(bool (ui::ViewController::*state)() const) {
    auto key = ui::Application::shared().keyWindow();
    for (auto shown = key ? key->rootViewController() : nullptr; shown;
         shown = shown->presentedViewController())
        if (((*shown).*state)()) return true;
    return false;
}

bool dismissCastIntroduction(ui::Driver& driver) {
    if (!driver.exists(ui::Query::text("Touch to cast videos to your TV"))) return false;
    // OK once, then wait for it to fade as a person does: a second tap would close what comes next.
    if (anyPresented(&ui::ViewController::isBeingDismissed)) return true;
    driver.tap(ui::Query::text("OK"));
    return true;
}

}  // namespace demo::run
