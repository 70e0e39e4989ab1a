/*
 * Runs the application shell headless from command-line options and prints its screen as the route
 * changes. Options are parsed first; then a signal watcher, route observers and optional timers
 * for exit and sign-in are set up before the launch, and the main run loop takes over until the
 * application is terminated. Window and log-in notices lead to a look at the route on a later
 * main-loop turn, and the screen is printed when the route differs from the last one shown. A
 * final dump follows after the loop returns.
 */
#include "Demo/AppRunner.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <thread>

#include "Root/VLAppDelegate.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace demo {

namespace {

// 24 * 3600 = 86400 seconds, the limit that the --exit-after message and its check share; exactly
// 86400 is accepted.
constexpr double kMaxExitAfter = 24 * 3600;

std::string screenName(const ui::ViewControllerPtr& root) {
    if (!root) return "none";
    // A navigation controller is named by its top screen, which is what a person would see; with
    // an empty stack it falls back to its own class name.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root))
        if (auto top = navigation->topViewController()) return top->className();
    return root->className();
}

// Waits for SIGINT or SIGTERM on its own thread (the signals are blocked everywhere else) and asks the
// main thread to end the run.
class SignalWatcher {
  public:
    SignalWatcher() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        // Blocked before the thread starts, because a new thread inherits its creator's mask and
        // sigtimedwait needs the signals blocked. Unblocked, SIGINT or SIGTERM would take its
        // usual action, by default ending the process without the exit dump.
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        thread_ = std::thread([this] {
            // 100,000,000 ns is 0.1 s. The wait times out so that the loop can look at stop_,
            // which keeps the join in the destructor to about a tenth of a second when no signal
            // comes.
            timespec wait{0, 100 * 1000 * 1000};
            while (!stop_) {
                int signal = sigtimedwait(&set_, nullptr, &wait);
                if (signal == SIGINT || signal == SIGTERM) {
                    // Recorded before the terminate request is queued, so the number is there when
                    // runApp reads it after the loop.
                    received_ = signal;
                    fnd::dispatchMain([] { ui::Application::shared().terminate(); });
                    return;
                }
            }
        });
    }
    ~SignalWatcher() {
        stop_ = true;
        // The thread uses set_ and stop_, so it must have ended before the members go; the old
        // mask is put back last, once nobody waits for the signals.
        thread_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    int received() const { return received_; }

  private:
    sigset_t set_;
    sigset_t previous_;
    std::atomic<bool> stop_{false};
    std::atomic<int> received_{0};
    std::thread thread_;
};

}  // namespace

// Reads the arguments left to right and stops at the first problem, returning nothing with the
// text in `problem` if that is given. A repeated option takes its last value. --help doesn't end
// the parsing, so a bad argument after it is still reported.
std::optional<AppOptions> parseAppOptions(const std::vector<std::string>& arguments, std::string* problem) {
    AppOptions options;
    auto report = [&](std::string text) -> std::optional<AppOptions> {
        if (problem) *problem = std::move(text);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves i on to the value, so the loop's own increment then passes it. The next argument
        // is taken as it stands, even if it begins with "--"; null means the list has ended.
        auto value = [&]() -> const std::string* {
            return i + 1 < arguments.size() ? &arguments[++i] : nullptr;
        };
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--exit-after") {
            const std::string* text = value();
            char* end = nullptr;
            double seconds = text ? std::strtod(text->c_str(), &end) : -1;
            // The order matters: without a text `end` stays null and must not be read. "10s" fails
            // because parsing stops at the "s", !(seconds > 0) also turns down NaN, and infinity
            // fails the upper limit. "1e3" passes as 1000.
            if (!text || text->empty() || *end != '\0' || !(seconds > 0) || seconds > kMaxExitAfter)
                return report("--exit-after needs a number of seconds above 0, up to 86400");
            options.exitAfterSeconds = seconds;
        } else if (argument == "--snapshot") {
            const std::string* text = value();
            if (!text || text->empty()) return report("--snapshot needs a folder");
            options.snapshotDirectory = *text;
        } else if (argument == "--idiom") {
            const std::string* text = value();
            if (!text || (*text != "phone" && *text != "pad")) return report("--idiom is phone or pad");
            options.pad = *text == "pad";
        } else if (argument == "--open-url") {
            const std::string* text = value();
            if (!text || !fnd::URL::parse(*text)) return report("--open-url needs a URL");
            options.openURL = *text;
        } else if (argument == "--user") {
            const std::string* text = value();
            if (!text || text->empty()) return report("--user needs an e-mail address");
            options.user = *text;
        } else if (argument == "--password") {
            const std::string* text = value();
            if (!text || text->empty())
                return report("--password needs a password, or - to read it from stdin");
            options.password = *text;
        } else {
            return report("unknown option " + argument.substr(0, 40));
        }
    }
    // Checked after the loop because the two options may come in either order.
    if (options.user.has_value() != options.password.has_value())
        return report("--user and --password go together");
    return options;
}

std::string appUsage() {
    return "usage: vantor app [--exit-after SECONDS] [--snapshot DIR] [--idiom phone|pad] [--open-url URL]\n"
           "                 [--user EMAIL --password PASSWORD|-]\n"
           "       vantor app --help\n"
           "Runs the application shell headless against the configured discriminator and prints the\n"
           "screen whenever the route changes (loading screen, sign-in window, main window) and at exit.\n"
           "  --exit-after SECONDS  end after this much real time (else at SIGINT or SIGTERM); status 0\n"
           "  --snapshot DIR        also write a PNG of the key window at each route change and at exit\n"
           "  --idiom phone|pad     the device to run as (default phone, or VANTOR_IDIOM)\n"
           "  --open-url URL        launch as if opened with this URL\n"
           "  --user EMAIL, --password PASSWORD|-\n"
           "                        when the sign-in window shows (no stored credentials), fill in its\n"
           "                        form and sign in through it; - reads the password from stdin\n"
           "  --help                this text\n";
}

// Joins the screen names of the visible windows with " + ". The result is never empty: it is
// "none" without windows, and a window without a root controller also contributes "none".
std::string currentRouteDescription() {
    std::string description;
    for (const auto& window : ui::Application::shared().visibleWindows()) {
        if (!description.empty()) description += " + ";
        description += screenName(window->rootViewController());
    }
    return description.empty() ? "none" : description;
}

// Returns 2 for bad arguments or a missing password on stdin, and 0 for help or a finished run,
// including one ended by a signal. It blocks the calling thread in the main run loop.
int runApp(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::string problem;
    auto options = parseAppOptions(arguments, &problem);
    if (!options) {
        err << "vantor app: " << problem << "\n" << appUsage();
        return 2;
    }
    if (options->showHelp) {
        out << appUsage();
        return 0;
    }
    if (options->password == "-") {
        // Kept off the command line, where other users of the machine could read it.
        std::string line;
        if (!std::getline(std::cin, line) || line.empty()) {
            err << "vantor app: no password on stdin\n";
            return 2;
        }
        options->password = line;
    }
    // Before any window exists: the windows take the screen's bounds when they are made.
    if (options->pad) fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());

    // Made before the launch so that threads started from here on inherit the blocked mask and
    // leave SIGINT and SIGTERM to the watcher.
    SignalWatcher signals;
    auto& application = ui::Application::shared();
    // What the route observers use; they hold it weakly, so a look scheduled for a turn after the run
    // has ended finds it gone and does nothing.
    struct State {
        std::ostream* out;
        std::ostream* err;
        std::optional<ui::SnapshotWriter> writer;
        // The last route printed. It starts empty, which currentRouteDescription never returns, so
        // the first look always prints.
        std::string shownRoute;
        // True while a look is queued, so several notices in one turn lead to a single look.
        bool pending = false;

        void show(const char* when) {
            auto& application = ui::Application::shared();
            *out << "== " << when << ": " << currentRouteDescription() << " ==\n"
                 << ui::Driver(application).dump() << std::flush;
            // Without --snapshot the text dump is all there is. With it, a failed write is
            // reported on err and the run goes on.
            if (!writer) return;
            auto key = application.keyWindow();
            std::string path;
            if (auto error =
                    writer->writeKeyWindow(key ? screenName(key->rootViewController()) : "screen", &path))
                *err << "vantor app: snapshot not written: " << error->description() << "\n";
            else
                *out << "snapshot " << path << "\n";
        }
    };
    auto state = std::make_shared<State>();
    state->out = &out;
    state->err = &err;
    if (options->snapshotDirectory) state->writer.emplace(*options->snapshotDirectory);
    std::weak_ptr<State> weakState = state;

    // The route can change at any turn that makes a window key or visible, or ends the main
    // window's transition: look again after each, on the next turn, when the change has settled.
    auto check = [weakState](const fnd::Notification&) {
        auto state = weakState.lock();
        if (!state || state->pending) return;
        state->pending = true;
        fnd::dispatchMain([weakState] {
            auto state = weakState.lock();
            if (!state) return;
            // Cleared before the route is read and printed, so a notice that arrives during that
            // work can queue another look.
            state->pending = false;
            std::string route = currentRouteDescription();
            // Many notices leave the route as it was, for instance when the same window becomes
            // key again; those print nothing.
            if (route == state->shownRoute) return;
            state->shownRoute = route;
            state->show("route");
        });
    };
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<fnd::ObserverToken> observers;
    for (const char* name : {ui::kWindowDidBecomeKeyNotification, ui::kWindowDidBecomeVisibleNotification,
                             ui::kWindowDidBecomeHiddenNotification, kVLNotificationLogIn})
        observers.push_back(center.addObserver(name, nullptr, check));

    std::shared_ptr<fnd::Timer> exitTimer;
    // The time counts from here, before the launch, so a slow launch uses up part of it.
    if (options->exitAfterSeconds)
        exitTimer = fnd::Timer::scheduled(*options->exitAfterSeconds, false,
                                          [](fnd::Timer&) { ui::Application::shared().terminate(); });

    // The sign-in form, once it has faded in, is filled and submitted once through the driver.
    std::shared_ptr<fnd::Timer> signInTimer;
    if (options->user)
        signInTimer = fnd::Timer::scheduled(
            0.2, true, [user = *options->user, password = *options->password, weakState](fnd::Timer& timer) {
                auto& application = ui::Application::shared();
                auto key = application.keyWindow();
                if (!key || screenName(key->rootViewController()) != "VLLoginViewController") return;
                ui::Driver driver(application);
                auto email = driver.find(ui::Query::id("email"));
                if (!email || email->alpha() < 1.0) return;
                // Stopped before the form is touched, so there is one attempt whether it succeeds
                // or not; a rejected sign-in isn't submitted again.
                timer.invalidate();
                // Each field is tapped first, which gives it the keyboard, as a person does.
                auto fill = [&driver](const char* identifier, const std::string& text) {
                    auto field = driver.find(ui::Query::id(identifier));
                    return field && driver.tap(field) && field->isFirstResponder() &&
                           driver.typeText(field, text);
                };
                // The chain stops at the first step that fails, so the button isn't tapped with a
                // half-filled form and lastError is read with no further driver step in between.
                const bool submitted =
                    fill("email", user) && fill("password", password) && driver.tap(ui::Query::id("signIn"));
                if (auto state = weakState.lock()) {
                    if (submitted)
                        *state->out << "== signing in as " << user << " through the sign-in screen ==\n";
                    else
                        *state->err << "vantor app: the sign-in form could not be filled: "
                                    << driver.lastError() << "\n";
                }
            });

    fnd::Dictionary launchOptions;
    if (options->openURL) launchOptions.set(ui::kApplicationLaunchOptionsURLKey, *options->openURL);
    // The observers and timers are already in place, so the windows made during the launch are
    // noticed. The loop then runs until terminate is called, by the exit timer, the signal watcher
    // or the application itself.
    application.launch(VLAppDelegate::create(), std::move(launchOptions));
    fnd::RunLoop::main().run();

    observers.clear();
    if (signInTimer) signInTimer->invalidate();
    // Called directly rather than through the route check, so the last screen is printed even when
    // the route hasn't changed.
    state->show("exit");
    if (signals.received()) out << "ended by signal " << signals.received() << "\n";
    fnd::flushLog();
    return 0;
}

}  // namespace demo
