#include "Demo/AppRunner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

#include "Demo/AppRun.h"
#include "Demo/SignalWatcher.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Root/VLAppDelegate.h"
#include "display/AudioDevice.h"
#include "display/DisplayGuard.h"
#include "display/WindowHost.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "media/MediaSession.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace demo {

namespace {

constexpr double kMaxExitAfter = 24 * 3600;
// --window without a window: no display opened, or the display went away while the run went on.
constexpr int kNoWindowStatus = 6;
// The window's pixels a point: from a quarter (a pad's screen on a small display) to four.
constexpr double kMinScale = 0.25;
constexpr double kMaxScale = 4;

// An option's value read whole as a number; nothing when it is missing or holds anything else.
std::optional<double> numberArgument(const std::string* text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(text->c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return number;
}

// Splits "Series/Drama" into its titles; nothing when one is empty.
std::optional<std::vector<std::string>> splitPath(const std::string& path) {
    std::vector<std::string> titles;
    std::size_t start = 0;
    while (true) {
        auto slash = path.find('/', start);
        std::string title =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (title.empty()) return std::nullopt;
        titles.push_back(std::move(title));
        if (slash == std::string::npos) return titles;
        start = slash + 1;
    }
}

// A language code as given on the command line: letters, digits, "-" and "_", such as "en" or "en_vtlm".
bool isLanguageCode(const std::string& text) {
    return !text.empty() && text.size() <= 35 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// The player screen shown over `screen`, among its presented and child screens.
std::shared_ptr<VLDRMVideoPlayerViewController> findPlayer(const ui::ViewControllerPtr& screen) {
    if (!screen) return nullptr;
    if (auto player = std::dynamic_pointer_cast<VLDRMVideoPlayerViewController>(screen)) return player;
    for (const auto& child : screen->childViewControllers())
        if (auto player = findPlayer(child)) return player;
    return findPlayer(screen->presentedViewController());
}

}  // namespace

std::shared_ptr<VLDRMVideoPlayerViewController> shownPlayer() {
    auto key = ui::Application::shared().keyWindow();
    return findPlayer(key ? key->rootViewController() : nullptr);
}

std::optional<AppOptions> parseAppOptions(const std::vector<std::string>& arguments, std::string* problem) {
    AppOptions options;
    auto report = [&](std::string text) -> std::optional<AppOptions> {
        if (problem) *problem = std::move(text);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string* {
            return i + 1 < arguments.size() ? &arguments[++i] : nullptr;
        };
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--exit-after") {
            const auto seconds = numberArgument(value());
            if (!seconds || !(*seconds > 0) || *seconds > kMaxExitAfter)
                return report("--exit-after needs a number of seconds above 0, up to 86400");
            options.exitAfterSeconds = *seconds;
        } else if (argument == "--snapshot") {
            const std::string* text = value();
            if (!text || text->empty()) return report("--snapshot needs a folder");
            options.snapshotDirectory = *text;
        } else if (argument == "--idiom") {
            const std::string* text = value();
            if (!text || (*text != "phone" && *text != "pad")) return report("--idiom is phone or pad");
            options.pad = *text == "pad";
        } else if (argument == "--orientation") {
            const std::string* text = value();
            if (!text || (*text != "portrait" && *text != "landscape"))
                return report("--orientation is portrait or landscape");
            options.landscape = *text == "landscape";
        } else if (argument == "--window") {
            options.window = true;
        } else if (argument == "--scale") {
            const auto factor = numberArgument(value());
            if (!factor || !(*factor >= kMinScale) || *factor > kMaxScale)
                return report("--scale needs a number of pixels a point from 0.25 to 4");
            options.scale = *factor;
        } else if (argument == "--open-url") {
            const std::string* text = value();
            if (!text || !fnd::URL::parse(*text)) return report("--open-url needs a URL");
            options.openURL = *text;
        } else if (argument == "--open") {
            const std::string* text = value();
            auto titles = text ? splitPath(*text) : std::nullopt;
            if (!titles) return report("--open needs titles separated by /, such as \"Series/Drama\"");
            options.openPath = std::move(*titles);
        } else if (argument == "--exit-when-loaded") {
            options.exitWhenLoaded = true;
        } else if (argument == "--play") {
            options.play = true;
        } else if (argument == "--play-for") {
            const auto seconds = numberArgument(value());
            if (!seconds || !(*seconds > 0) || *seconds > kMaxExitAfter)
                return report("--play-for needs a number of seconds above 0, up to 86400");
            options.play = true;
            options.playForSeconds = *seconds;
        } else if (argument == "--subtitles") {
            const std::string* text = value();
            if (!text || !isLanguageCode(*text))
                return report("--subtitles needs a language code, such as en");
            options.play = true;
            options.subtitles = *text;
        } else if (argument == "--cast") {
            options.play = true;
            options.cast = true;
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
    if (options.play && options.openPath.empty()) return report("--play needs --open with the title to play");
    if (options.cast && options.subtitles)
        return report("--subtitles chooses on the device's player, not with --cast");
    if (options.user.has_value() != options.password.has_value())
        return report("--user and --password go together");
    if (options.scale && !options.window) return report("--scale sizes the window: it goes with --window");
    return options;
}

std::string appUsage() {
    return "usage: vantor app [--exit-after SECONDS] [--snapshot DIR] [--idiom phone|pad]\n"
           "                 [--orientation portrait|landscape] [--window [--scale FACTOR]]\n"
           "                 [--open-url URL] [--user EMAIL --password PASSWORD|-] [--open TITLE/TITLE/...]\n"
           "                 [--exit-when-loaded] [--play | --play-for SECONDS] [--subtitles LANGUAGE]\n"
           "                 [--cast]\n"
           "       vantor app --help\n"
           "Runs the application shell headless against the configured discriminator and prints the\n"
           "screen whenever the route changes (loading screen, sign-in window, main window) and at exit.\n"
           "  --exit-after SECONDS  end after this much real time (else at a signal, below); status 0,\n"
           "                        unless the run's steps ended it first; they stop there, as at a\n"
           "                        signal and when the window closes\n"
           "  --snapshot DIR        also write a PNG of the screen at each route change and at exit\n"
           "  --idiom phone|pad     the device to run as (default phone, or VANTOR_IDIOM)\n"
           "  --orientation portrait|landscape\n"
           "                        how the device is held at launch (default portrait); a phone's\n"
           "                        screens other than the player stay portrait\n"
           "  --window              also show the screens in a window (needs a display): the mouse\n"
           "                        touches, the wheel scrolls, keys type, Escape closes what a tap\n"
           "                        outside would (a menu, a popover, the tablet's search or pop-up),\n"
           "                        else goes back where a Back button shows, else is the Cancel of a\n"
           "                        screen presented over the page (in its bar or on it: the phone's\n"
           "                        search, forgot-password, Exit Family, cast device sheet), never\n"
           "                        reaching the page beneath it; a screen busy with its request stays;\n"
           "                        a window wider than tall turns the device to landscape;\n"
           "                        closing it ends the run.\n"
           "                        It opens within the display's usable area, at two pixels a point, else\n"
           "                        one, else scaled down to fit; the output says the size chosen.\n"
           "                        Ends with 6 when no display opens, or at once when the display goes\n"
           "                        away or closes the connection at any moment of the run (\"display\n"
           "                        lost\", naming it); a window destroyed by another program ends it as\n"
           "                        closing it does, with 0, saying so;\n"
           "                        SDL_VIDEODRIVER=offscreen asks for a window that shows nothing\n"
           "  --scale FACTOR        with --window: this many pixels a point instead (0.25 to 4)\n"
           "  --open-url URL        launch as if opened with this URL\n"
           "  --user EMAIL, --password PASSWORD|-\n"
           "                        when the sign-in window shows (no stored credentials), fill in its\n"
           "                        form and sign in through it; - reads the password from stdin. A\n"
           "                        refusal of that sign-in (401: the credentials, or a reply it cannot\n"
           "                        use) ends the run with 3, printing the screen's alert; no reply\n"
           "                        (no network, no answer in the client's time) or an error reply (HTTP\n"
           "                        400 and up, 401 aside) with 1; a form that sends nothing (its Sign In\n"
           "                        button disabled: an address it does not take) at once with 3, saying\n"
           "                        why, as does a form it cannot fill in (a field or the button hidden,\n"
           "                        covered or not editable), naming the part and what stood in the way.\n"
           "                        The steps' time limits wait for the sign-in's reply. A new\n"
           "                        sign-in the app asks for while the run's steps act (the service does\n"
           "                        not know the stored one): OK on its alert, then the same, and the\n"
           "                        walk or the playback goes on. The catalogue-change notice, when\n"
           "                        it comes, is answered with I Understand. The run's part ends once\n"
           "                        the main window shows its first screen: a sign-in by hand after it\n"
           "                        is the person's\n"
           "  --open TITLE/TITLE/...\n"
           "                        tap the main-menu row with the first title, then each next title on\n"
           "                        the screen that opens (tab, row or tile), printing each loaded screen;\n"
           "                        ends with 0 when done, 1 on a service error, 3 when sign-in fails, 4\n"
           "                        when a title does not show within 30 seconds\n"
           "  --exit-when-loaded    end with 0 once the first screen has loaded and every transfer (its\n"
           "                        pictures too) has reported; 1 on a service error, 3 when sign-in is\n"
           "                        needed or fails, 4 after 30 seconds\n"
           "  --play                then press the play button and wait for the picture; prints the\n"
           "                        player and ends with 0, or 5 when playback fails (printing its\n"
           "                        alert's title and text); 3 when a sign-in is asked for again\n"
           "                        without --user\n"
           "  --play-for SECONDS    --play, then play on this long, show the player again and close it\n"
           "                        with Done\n"
           "  --subtitles LANGUAGE  --play, choosing the subtitles in this language (en, or the\n"
           "                        option's code) in the player's picker once the picture is up; the\n"
           "                        player is shown once a subtitle is on the picture; 4 when the title\n"
           "                        has none in that language\n"
           "  --cast                --play on a cast receiver: first tap the title screen's cast button\n"
           "                        once and, when its list shows it, the first receiver, as a person\n"
           "                        does (the receivers of VANTOR_CAST_RECEIVERS, trusted through\n"
           "                        VANTOR_CAST_TRUST_ROOTS, as build/vantor-receiver prints them; else\n"
           "                        those announced on the network); then play casts the title to it, and\n"
           "                        the player is shown once the receiver plays (with --play-for, again\n"
           "                        after that long, where the receiver's next-episode countdown may\n"
           "                        show); 4 when the list shows no receiver within 10 seconds of the\n"
           "                        tap, or none connects within 30 seconds\n"
           "  --help                this text\n"
           "A service error is the screen or alert a failure of the service brings up (maintenance,\n"
           "geo-block, an error reply, no usable tenant, no network, a sign-in with no reply or an error\n"
           "reply, the profile chooser's alert when it could not read the account's Family settings after\n"
           "its card was tapped). While the run's own steps act (--user until the main window shows its\n"
           "first screen, which the chooser covers; --open and --exit-when-loaded throughout) the run ends\n"
           "there with 1, printing what it says; afterwards, as in a window once signed in, such alerts and\n"
           "screens come and go and the run goes on.\n"
           "SIGINT, SIGTERM and SIGHUP (the terminal closed) end the run in order at any moment, as it\n"
           "ends otherwise (the player saves its position), with 0; once an end has begun, its status\n"
           "stands. A second SIGINT or SIGTERM, half a second or more after the first, ends the process at\n"
           "once: with the status of the end begun, else 128 + the signal's number (130 for Ctrl-C).\n"
           "Started under nohup, SIGHUP stays ignored; in the background, SIGINT.\n";
}

std::string currentRouteDescription() {
    std::string description;
    for (const auto& window : ui::Application::shared().visibleWindows()) {
        if (!description.empty()) description += " + ";
        // An alert view comes in a window of its own, with no screen.
        const auto& views = window->subviews();
        const bool alert =
            !window->rootViewController() && std::any_of(views.begin(), views.end(), [](const auto& view) {
                return std::dynamic_pointer_cast<ui::AlertView>(view) != nullptr;
            });
        description += alert ? "AlertView" : run::screenName(window->rootViewController());
    }
    return description.empty() ? "none" : description;
}

namespace {

// The options, the password read from stdin when asked for; nothing, with the run's status, when the
// run ends here (help, bad options).
std::optional<AppOptions> readOptions(const std::vector<std::string>& arguments, std::ostream& out,
                                      std::ostream& err, int* status) {
    std::string problem;
    auto options = parseAppOptions(arguments, &problem);
    *status = 2;
    if (!options) {
        err << "vantor app: " << problem << "\n" << appUsage();
        return std::nullopt;
    }
    if (options->showHelp) {
        out << appUsage();
        *status = 0;
        return std::nullopt;
    }
    if (options->password == "-") {
        // Kept off the command line, where other users of the machine could read it.
        std::string line;
        if (!std::getline(std::cin, line) || line.empty()) {
            err << "vantor app: no password on stdin\n";
            return std::nullopt;
        }
        options->password = line;
    }
    return options;
}

// The device the run is: a tablet, held sideways. The interface turns with it only where the screens on
// show allow (the application decides as each window becomes key): a phone's pages stay upright.
void prepareDevice(const AppOptions& options) {
    if (options.pad) fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    if (options.landscape) fnd::Device::current().setOrientation(fnd::InterfaceOrientation::LandscapeLeft);
}

// What the run uses of the desktop: the window (--window), made before the application launches (a run
// without a display ends before it starts) and shown once it has, so its first screen is drawn as it
// comes, at its size, with sound through the audio device while it runs (headless, the null output);
// and the desktop's media session (MPRIS), which without a session bus says so once and only records
// the lock-screen information and remote commands.
class Desktop {
  public:
    // Nothing, with `why`, when the window cannot open.
    static std::unique_ptr<Desktop> open(const AppOptions& options, std::ostream& out, std::string* why) {
        auto desktop = std::unique_ptr<Desktop>(new Desktop);
        if (options.window) {
            display::WindowOptions window;
            if (options.scale) window.scale = *options.scale;
            // Shown once the application has launched, at the size of the screen as the interface then
            // stands (a tablet held sideways: turned), not upright first and turned after.
            window.hidden = true;
            // The size as it opens, and again when the desktop's frame makes the host choose it anew.
            // capture: the stream outlives the run and its window.
            window.sized = [stream = &out](const std::string& size) {
                run::sayLine(*stream, "window: " + size);
            };
            // The display gone under the window: the run's end, once the run is there to end.
            // capture: the host is the desktop's and goes with it.
            window.lost = [desktop = desktop.get()](const std::string& why) {
                if (desktop->displayLost_)
                    desktop->displayLost_(why);
                else
                    ui::Application::shared().terminate();
            };
            // The window destroyed by another program: the run's end, as when the window is closed.
            // capture: the host is the desktop's and goes with it.
            window.destroyed = [desktop = desktop.get()](const std::string& why) {
                if (desktop->windowDestroyed_)
                    desktop->windowDestroyed_(why);
                else
                    ui::Application::shared().terminate();
            };
            desktop->window_ = display::WindowHost::open(window, why);
            if (!desktop->window_) return nullptr;
            display::AudioDevice::useForPlayback();
        }
        desktop->mediaSession_ = media::MediaSession::connect();
        return desktop;
    }
    ~Desktop() {
        mediaSession_.reset();
        if (window_) display::AudioDevice::stopUsingForPlayback();
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const display::WindowHost* window() const { return window_.get(); }
    void showWindow() {
        if (window_) window_->show();
    }
    // What the run does when the window's display goes away (display::WindowOptions' lost).
    void onDisplayLost(std::function<void(const std::string& why)> handler) {
        displayLost_ = std::move(handler);
    }
    // What the run does when another program destroys the window (display::WindowOptions' destroyed).
    void onWindowDestroyed(std::function<void(const std::string& why)> handler) {
        windowDestroyed_ = std::move(handler);
    }

  private:
    Desktop() = default;
    std::unique_ptr<display::WindowHost> window_;
    std::shared_ptr<media::MediaSession> mediaSession_;
    std::function<void(const std::string& why)> displayLost_;
    std::function<void(const std::string& why)> windowDestroyed_;
};

// The run's sign-in with the account given (--user), through the form. Without a path, it then chooses
// the account's main profile when the chooser comes over the main window, as a person would, so it
// ends on the landing page (a walk chooses it on its way).
void scheduleAccountSignIn(const std::shared_ptr<run::RunState>& run, const AppOptions& options) {
    run->keep(run::scheduleSignIn(run, *options.user, *options.password));
    if (options.openPath.empty()) run->keep(run::scheduleProfileChoice(run));
}

// The steps the options ask for, as timers the run holds.
void scheduleSteps(const std::shared_ptr<run::RunState>& run, const AppOptions& options) {
    if (options.exitAfterSeconds) run->keep(run::scheduleExit(run, *options.exitAfterSeconds));
    if (options.user) scheduleAccountSignIn(run, options);
    if (!options.openPath.empty()) run->keep(run::schedulePathWalk(run, options.openPath));
    if (options.exitWhenLoaded) run->keep(run::scheduleEndWhenLoaded(run));
    // A run that signs in, walks or waits for the landing page ends at what a failure of the service
    // puts on screen, or at a refused sign-in, saying what it shows, while those steps act.
    if (options.user || !options.openPath.empty() || options.exitWhenLoaded)
        run->keep(run::scheduleFailureWatch(run));
}

void launch(const AppOptions& options) {
    fnd::Dictionary launchOptions;
    if (options.openURL) launchOptions.set(ui::kApplicationLaunchOptionsURLKey, *options.openURL);
    ui::Application::shared().launch(VLAppDelegate::create(), std::move(launchOptions));
}

// The run has ended: the screen shown once more, with the window's figures and the signal that ended it.
void reportEnd(run::RunState& run, const Desktop& desktop, int endingSignal) {
    run.show("exit");
    if (auto window = desktop.window())
        run.say("window: " + std::to_string(window->framesDrawn()) + " pictures drawn, the last in " +
                std::to_string(static_cast<int>(window->lastFrameSeconds() * 1000 + 0.5)) + " ms");
    if (endingSignal) run.say("ended by signal " + std::to_string(endingSignal));
}

}  // namespace

int runApp(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    int status = 0;
    auto options = readOptions(arguments, out, err, &status);
    if (!options) return status;
    prepareDevice(*options);
    SignalWatcher signals;
    std::string noWindow;
    auto desktop = Desktop::open(*options, out, &noWindow);
    if (!desktop) {
        // A signal heard during the display's set-up is the run's end, heard first: its 0 and its line
        // stand, and the display's words go to the log.
        if (const int signal = SignalWatcher::firstSignal()) {
            VLOG_INFO("vantor app: --window: ", noWindow);
            SignalWatcher::setEndStatus(0);
            run::sayLine(out, "ended by signal " + std::to_string(signal));
            return 0;
        }
        SignalWatcher::setEndStatus(kNoWindowStatus);
        run::sayLine(err, "vantor app: --window: " + noWindow);
        return kNoWindowStatus;
    }
    auto run = std::make_shared<run::RunState>(out, err, *options);
    // A second signal ends the process with the status of the end begun; a call to the display that
    // waits for what is not coming holds the end no longer.
    run->onEnding = [](int status) {
        SignalWatcher::setEndStatus(status);
        display::DisplayGuard::endBegins();
    };
    auto routes = run::watchRoutes(run);
    // Every end keeps the run's first status and stops its steps: a signal's, and the window's closing
    // (the application's end) as well as the run's own.
    auto applicationEnd = run::watchApplicationEnd(run);
    // The signal that began the run's end; one after another end has begun only hurries it.
    auto endingSignal = std::make_shared<int>(0);
    signals.setHandler([weakRun = std::weak_ptr<run::RunState>(run), endingSignal](int signal) {
        auto run = weakRun.lock();
        if (!run) return ui::Application::shared().terminate();
        if (!run->ending()) *endingSignal = signal;
        run->endNow("signal " + std::to_string(signal));
    });
    // The window's display gone: nothing more can be shown, so the run ends at once, saying so.
    desktop->onDisplayLost([weakRun = std::weak_ptr<run::RunState>(run)](const std::string& why) {
        if (auto run = weakRun.lock()) return run->endAtOnce(kNoWindowStatus, "--window: " + why);
        ui::Application::shared().terminate();
    });
    // The window destroyed by another program: the run ends at once as when the window is closed, with
    // its 0, saying so.
    desktop->onWindowDestroyed([weakRun = std::weak_ptr<run::RunState>(run)](const std::string& why) {
        if (auto run = weakRun.lock())
            return run->endAtOnce(0, "--window: " + why + "; the run ends as when the window is closed");
        ui::Application::shared().terminate();
    });
    fnd::Subscription signInAskedAgain;
    if (options->user)
        signInAskedAgain = run::watchSignInAskedAgain(
            run, [weakRun = std::weak_ptr<run::RunState>(run), options = *options] {
                if (auto run = weakRun.lock()) scheduleAccountSignIn(run, options);
            });
    scheduleSteps(run, *options);
    launch(*options);
    desktop->showWindow();
    fnd::RunLoop::main().run();

    routes.clear();
    applicationEnd.reset();
    signals.setHandler(nullptr);
    desktop->onDisplayLost(nullptr);
    desktop->onWindowDestroyed(nullptr);
    signInAskedAgain.reset();
    run->stopSteps();
    reportEnd(*run, *desktop, *endingSignal);
    fnd::flushLog();
    return run->status;
}

}  // namespace demo
