#include "Demo/AppRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "GoogleCast/VLCastManager.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLMainMenuButton.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/MTLoadingViewController.h"
#include "display/AudioDevice.h"
#include "display/WindowHost.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "media/MediaSelection.h"
#include "media/MediaSession.h"
#include "media/PlayerLayer.h"
#include "net/Session.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace demo {

namespace {

constexpr double kMaxExitAfter = 24 * 3600;

std::string screenName(const ui::ViewControllerPtr& root) {
    if (!root) return "none";
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root))
        if (auto top = navigation->topViewController()) return top->className();
    return root->className();
}

// The write end of the signal pipe while a watcher runs, as the handler reads it (lock-free, so
// signal-safe).
std::atomic<int> gSignalPipe{-1};

// SIGINT and SIGTERM end the run as the platform ends an application (Application::terminate): the
// handler only writes the signal's number into a pipe, and a thread of its own reads it and asks the
// main thread. A handler rather than blocked signals: whichever thread the signal is delivered to, even
// one started before the watcher, it reaches the pipe.
class SignalWatcher {
  public:
    SignalWatcher() {
        if (::pipe2(pipe_, O_CLOEXEC) != 0) {
            VLOG_ERROR("no pipe for the signals: SIGINT and SIGTERM end the program at once");
            return;
        }
        gSignalPipe.store(pipe_[1]);
        struct sigaction action {};
        action.sa_handler = &SignalWatcher::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &previousInt_);
        ::sigaction(SIGTERM, &action, &previousTerm_);
        // capture: synchronous — the destructor joins the thread before `this` goes.
        thread_ = std::thread([this] {
            unsigned char number = 0;
            while (::read(pipe_[0], &number, 1) == 1 && number != 0) {
                if (received_.exchange(number) != 0) continue;  // one ending at a time
                fnd::dispatchMain([] { ui::Application::shared().terminate(); });
            }
        });
    }
    ~SignalWatcher() {
        if (!thread_.joinable()) return;
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        gSignalPipe.store(-1);
        const unsigned char stop = 0;
        while (::write(pipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    int received() const { return received_; }

  private:
    // Async-signal-safe: an atomic load and write(2) only.
    static void onSignal(int signal) {
        const int saved = errno;
        const int fd = gSignalPipe.load();
        const unsigned char number = static_cast<unsigned char>(signal);
        if (fd >= 0) (void)!::write(fd, &number, 1);
        errno = saved;
    }

    int pipe_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::atomic<int> received_{0};
    std::thread thread_;
};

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

// A language code as given on the command line: letters, digits, "-" and "_", such as "en" or "en_vtlm".
bool isLanguageCode(const std::string& text) {
    return !text.empty() && text.size() <= 35 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// The engine's subtitle option in a language: the one whose code ("en_vtlm") or whose language ("en")
// it names.
media::MediaSelectionOptionPtr subtitleOption(const VLNativeVideoPlayer& engine,
                                              const std::string& language) {
    if (!engine.subtitleGroup()) return nullptr;
    for (const auto& option : engine.subtitleGroup()->options())
        if (VLHelper::vtlm_languageCode(*option) == language || option->extendedLanguageTag() == language ||
            option->languageCode() == language)
            return option;
    return nullptr;
}

// The text of the subtitles on the picture now, their lines joined by " / ".
std::string captionsShown(const VLNativeVideoPlayer& engine) {
    std::string text;
    if (!engine.playerLayer()) return text;
    for (const auto& caption : engine.playerLayer()->currentCaptions()) {
        if (!text.empty()) text += " / ";
        for (char c : caption.plainText()) text += c == '\n' ? std::string(" / ") : std::string(1, c);
    }
    return text;
}

// A screen (or one of its children on view) still loading its first content.
bool stillLoading(const ui::ViewControllerPtr& screen) {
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

// The player screen shown over `screen`, among its presented and child screens.
std::shared_ptr<VLDRMVideoPlayerViewController> findPlayer(const ui::ViewControllerPtr& screen) {
    if (!screen) return nullptr;
    if (auto player = std::dynamic_pointer_cast<VLDRMVideoPlayerViewController>(screen)) return player;
    for (const auto& child : screen->childViewControllers())
        if (auto player = findPlayer(child)) return player;
    return findPlayer(screen->presentedViewController());
}

// The cast introduction that comes over a screen the first time receivers are found: its OK, as a
// person taps it. Says whether it was up.
bool dismissCastIntroduction(ui::Driver& driver) {
    if (!driver.exists(ui::Query::text("Touch to cast videos to your TV"))) return false;
    driver.tap(ui::Query::text("OK"));
    return true;
}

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
            const std::string* text = value();
            char* end = nullptr;
            double seconds = text ? std::strtod(text->c_str(), &end) : -1;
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
        } else if (argument == "--orientation") {
            const std::string* text = value();
            if (!text || (*text != "portrait" && *text != "landscape"))
                return report("--orientation is portrait or landscape");
            options.landscape = *text == "landscape";
        } else if (argument == "--window") {
            options.window = true;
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
            const std::string* text = value();
            char* end = nullptr;
            double seconds = text ? std::strtod(text->c_str(), &end) : -1;
            if (!text || text->empty() || *end != '\0' || !(seconds > 0) || seconds > kMaxExitAfter)
                return report("--play-for needs a number of seconds above 0, up to 86400");
            options.play = true;
            options.playForSeconds = seconds;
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
    return options;
}

std::string appUsage() {
    return "usage: vantor app [--exit-after SECONDS] [--snapshot DIR] [--idiom phone|pad]\n"
           "                 [--orientation portrait|landscape] [--window]\n"
           "                 [--open-url URL] [--user EMAIL --password PASSWORD|-] [--open TITLE/TITLE/...]\n"
           "                 [--exit-when-loaded] [--play | --play-for SECONDS] [--subtitles LANGUAGE]\n"
           "                 [--cast]\n"
           "       vantor app --help\n"
           "Runs the application shell headless against the configured discriminator and prints the\n"
           "screen whenever the route changes (loading screen, sign-in window, main window) and at exit.\n"
           "  --exit-after SECONDS  end after this much real time (else at SIGINT or SIGTERM); status 0\n"
           "  --snapshot DIR        also write a PNG of the screen at each route change and at exit\n"
           "  --idiom phone|pad     the device to run as (default phone, or VANTOR_IDIOM)\n"
           "  --orientation portrait|landscape\n"
           "                        how the device is held at launch (default portrait); a phone's\n"
           "                        screens other than the player stay portrait\n"
           "  --window              also show the screens in a window (needs a display): the mouse\n"
           "                        touches, the wheel scrolls, keys type, Escape goes back; a window\n"
           "                        wider than tall turns the device to landscape; closing it ends the run\n"
           "  --open-url URL        launch as if opened with this URL\n"
           "  --user EMAIL, --password PASSWORD|-\n"
           "                        when the sign-in window shows (no stored credentials), fill in its\n"
           "                        form and sign in through it; - reads the password from stdin\n"
           "  --open TITLE/TITLE/...\n"
           "                        tap the main-menu row with the first title, then each next title on\n"
           "                        the screen that opens (tab, row or tile), printing each loaded screen;\n"
           "                        ends with 0 when done, 1 on a service error screen, 3 when sign-in\n"
           "                        fails, 4 when a title does not show within 30 seconds\n"
           "  --exit-when-loaded    end with 0 once the first screen has loaded and every transfer (its\n"
           "                        pictures too) has reported; 1 on a service error screen, 3 when\n"
           "                        sign-in is needed, 4 after 30 seconds\n"
           "  --play                then press the play button and wait for the picture; prints the\n"
           "                        player and ends with 0, or 5 when playback fails\n"
           "  --play-for SECONDS    --play, then play on this long, show the player again and close it\n"
           "                        with Done\n"
           "  --subtitles LANGUAGE  --play, choosing the subtitles in this language (en, or the\n"
           "                        option's code) in the player's picker once the picture is up; the\n"
           "                        player is shown once a subtitle is on the picture; 4 when the title\n"
           "                        has none in that language\n"
           "  --cast                --play on a cast receiver: first tap the title screen's cast button\n"
           "                        and the first receiver in its list, as a person does (the\n"
           "                        receivers of VANTOR_CAST_RECEIVERS, trusted through\n"
           "                        VANTOR_CAST_TRUST_ROOTS, as build/vantor-receiver prints them; else\n"
           "                        those announced on the network); then play casts the title to it, and\n"
           "                        the player is shown once the receiver plays (with --play-for, again\n"
           "                        after that long, where the receiver's next-episode countdown may\n"
           "                        show); 4 when no receiver connects within 30 seconds\n"
           "  --help                this text\n";
}

std::string currentRouteDescription() {
    std::string description;
    for (const auto& window : ui::Application::shared().visibleWindows()) {
        if (!description.empty()) description += " + ";
        description += screenName(window->rootViewController());
    }
    return description.empty() ? "none" : description;
}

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
    if (options->landscape)
        fnd::Device::current().setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeLeft);

    SignalWatcher signals;
    // The window exists before the application launches, so its first screen is drawn as it comes.
    std::unique_ptr<display::WindowHost> window;
    if (options->window) {
        std::string why;
        window = display::WindowHost::open({}, &why);
        if (!window) {
            err << "vantor app: --window: " << why << "\n";
            return 2;
        }
    }
    // Sound through the audio device while the window runs; headless, the null output.
    struct SoundForTheWindow {
        bool on;
        explicit SoundForTheWindow(bool window) : on(window) {
            if (on) display::AudioDevice::useForPlayback();
        }
        ~SoundForTheWindow() {
            if (on) display::AudioDevice::stopUsingForPlayback();
        }
    } sound(window != nullptr);
    // The desktop's media session (MPRIS); without a session bus it says so once and the lock-screen
    // information and remote commands are only recorded.
    auto mediaSession = media::MediaSession::connect();
    auto& application = ui::Application::shared();
    // What the route observers use; they hold it weakly, so a look scheduled for a turn after the run
    // has ended finds it gone and does nothing.
    struct State {
        std::ostream* out;
        std::ostream* err;
        std::optional<ui::SnapshotWriter> writer;
        std::string shownRoute;
        bool pending = false;
        int status = 0;
        bool signInSubmitted = false;
        bool playRequested = false;
        std::optional<double> playFor;
        std::optional<std::string> subtitles;
        bool cast = false;
        std::shared_ptr<fnd::Timer> playTimer;
        // Looks for the first picture after the press every 5 ms, to time it.
        std::shared_ptr<fnd::Timer> firstPictureTimer;

        struct Play {
            bool pressed = false;
            bool shown = false;
            bool subtitlesChosen = false;
            bool shownPlaying = false;
            bool shownPlayed = false;
            bool closing = false;
            LoopClock::time_point since = LoopClock::now();
            LoopClock::time_point playingSince;
            std::optional<LoopClock::time_point> readySince;
            LoopClock::time_point lastTap;
            // The picker's steps: when it came up, its row and its Done tapped.
            std::optional<LoopClock::time_point> pickerSince;
            bool rowTapped = false;
            bool pickerDone = false;
            LoopClock::time_point subtitlesChosenAt;
            std::weak_ptr<VLDRMVideoPlayerViewController> player;
            // --cast: the receiver connected before the press; when its list was opened.
            bool castConnected = false;
            std::optional<LoopClock::time_point> castListSince;
        };

        // One step of connecting to the first receiver through the title screen's cast button and its
        // list, as a person does. Answers why it cannot be done, or nothing (`play.castConnected` says
        // when it is done).
        std::optional<std::string> connectToReceiver(ui::Driver& driver, Play& play,
                                                     LoopClock::time_point now) {
            auto manager = VLAppEnvironment::current().castManager();
            if (!manager) return "the application has no cast manager";
            if (manager->castState() >= VLCastState::Connected) {
                play.castConnected = true;
                play.since = now;
                const auto& device = manager->connectedDevice();
                *out << "== connected to the receiver \"" << (device ? device->friendlyName : std::string())
                     << "\" ==\n";
                return std::nullopt;
            }
            if (now - play.since > std::chrono::seconds(30))
                return "no cast receiver connected within 30 seconds (is vantor-receiver running, and "
                       "VANTOR_CAST_RECEIVERS and VANTOR_CAST_TRUST_ROOTS set as it prints them?)";
            if (manager->castState() == VLCastState::Connecting) return std::nullopt;
            const auto& devices = manager->deviceScanner()->devices();
            if (devices.empty()) return std::nullopt;
            if (dismissCastIntroduction(driver)) return std::nullopt;
            if (!play.castListSince) {
                if (driver.tap(ui::Query::className("VLCastButton"))) {
                    play.castListSince = now;
                    *out << "== tapping the cast button ==\n";
                }
                return std::nullopt;
            }
            // Once the list has slid in.
            if (now - *play.castListSince < std::chrono::milliseconds(600)) return std::nullopt;
            const std::string name = devices.front().friendlyName;
            if (driver.tap(ui::Query::text(name))) {
                *out << "== choosing the receiver \"" << name << "\" ==\n";
            } else if (now - *play.castListSince > std::chrono::seconds(5)) {
                *out << "== no receiver list: " << driver.lastError() << " ==\n" << driver.dump();
                play.castListSince.reset();  // the list went: open it again
            }
            return std::nullopt;
        }

        // One step of choosing the subtitles in the player's picker, as a person does: the controls
        // brought back with a tap, the subtitle button, the language's row, Done. Answers why it cannot
        // be done, or nothing (`play.subtitlesChosen` says when it is done).
        std::optional<std::string> chooseSubtitles(ui::Driver& driver,
                                                   const VLDRMVideoPlayerViewController& player,
                                                   const VLNativeVideoPlayer& engine,
                                                   const std::string& language, Play& play,
                                                   LoopClock::time_point now) {
            if (!engine.subtitleGroup()) {
                if (now - play.playingSince > std::chrono::seconds(30)) return "the title has no subtitles";
                return std::nullopt;
            }
            auto option = subtitleOption(engine, language);
            if (!option) return "the title has no subtitles in " + language;
            const bool pickerUp = driver.exists(ui::Query::id("subtitleAndAudioCollectionView"));
            if (!pickerUp) {
                play.pickerSince.reset();
                if (play.pickerDone) {
                    play.subtitlesChosen = true;
                    play.subtitlesChosenAt = now;
                    *out << "== subtitles \"" << VLHelper::vtlm_localizedDisplayName(*option)
                         << "\" chosen in the picker ==\n";
                    return std::nullopt;
                }
                // The controls may have hidden themselves: a tap brings them back first.
                if (player.controlsHidden() || !driver.exists(ui::Query::id("subtitleButton"))) {
                    if (now - play.lastTap > std::chrono::seconds(1)) {
                        driver.tap(ui::Query::id("playerView"));
                        play.lastTap = now;
                    }
                    return std::nullopt;
                }
                driver.tap(ui::Query::id("subtitleButton"));
                return std::nullopt;
            }
            // Once it has slid in.
            if (!play.pickerSince) play.pickerSince = now;
            if (now - *play.pickerSince < std::chrono::milliseconds(600)) return std::nullopt;
            if (!play.rowTapped) {
                // The subtitles' list comes first: the left column of the grid, the upper section of the
                // stacked lists (an audio track may bear the same name).
                const std::string name = VLHelper::vtlm_localizedDisplayName(*option);
                std::shared_ptr<ui::View> row;
                auto place = [](const ui::View& view) {
                    const auto frame = view.convertRectToView(view.bounds(), nullptr);
                    return std::make_pair(frame.minX(), frame.minY());
                };
                for (const auto& label : driver.findAll(ui::Query::text(name)))
                    if (label->accessibilityIdentifier() == "pickerLanguageLabel" &&
                        (!row || place(*label) < place(*row)))
                        row = label;
                if (row && driver.tap(row)) play.rowTapped = true;
                return std::nullopt;
            }
            // The picker's Done, not the player's beneath it.
            for (const auto& done : driver.findAll(ui::Query::text("Done")))
                if (done->accessibilityIdentifier() != "doneButton" && driver.tap(done)) {
                    play.pickerDone = true;
                    break;
                }
            return std::nullopt;
        }

        // Presses the play button, waits for the picture, plays on and closes with Done.
        void startPlayback(const std::weak_ptr<State>& weakSelf) {
            auto play = std::make_shared<Play>();
            playTimer = fnd::Timer::scheduled(
                0.2, true,
                oneStepAtATime([play, weakSelf, playFor = playFor, subtitles = subtitles,
                                cast = cast](fnd::Timer& timer) {
                    auto self = weakSelf.lock();
                    if (!self) return timer.invalidate();
                    auto& application = ui::Application::shared();
                    ui::Driver driver(application);
                    const auto now = LoopClock::now();
                    auto fail = [&](int code, const std::string& message) {
                        timer.invalidate();
                        self->show("playback failed");
                        self->finish(code, message);
                    };
                    if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(driver.topAlert()))
                        return fail(5, "playback failed: " + alert->title() + " " + alert->message());
                    if (cast && !play->castConnected) {
                        if (auto missing = self->connectToReceiver(driver, *play, now))
                            return fail(4, *missing);
                        return;
                    }
                    if (!play->pressed) {
                        if (now - play->since > std::chrono::seconds(30)) return fail(4, "no play button");
                        // Timed from before the tap: the tap itself runs the loop until it settles, and
                        // the player's presentation and its first requests happen in that pass.
                        const auto pressedAt = std::chrono::steady_clock::now();
                        if (driver.tap(ui::Query::id("playButton"))) {
                            play->pressed = true;
                            play->since = now;
                            *self->out << "== pressing play ==\n";
                            self->firstPictureTimer =
                                fnd::Timer::scheduled(0.005, true, [weakSelf, pressedAt](fnd::Timer& timer) {
                                    auto self = weakSelf.lock();
                                    if (!self) return timer.invalidate();
                                    auto player = shownPlayer();
                                    auto engine = player ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(
                                                               player->nativePlayer())
                                                         : nullptr;
                                    if (!engine || !player->playerSetupDone() || !engine->playerLayer() ||
                                        !engine->playerLayer()->isReadyForDisplay())
                                        return;
                                    timer.invalidate();
                                    const auto taken = std::chrono::steady_clock::now() - pressedAt;
                                    *self->out << "== first picture "
                                               << std::chrono::duration_cast<std::chrono::milliseconds>(taken)
                                                      .count()
                                               << " ms after the press ==\n";
                                });
                        }
                        return;
                    }
                    auto player = play->player.lock();
                    if (!player) {
                        player = shownPlayer();
                        play->player = player;
                    }
                    if (!play->shown && cast) {
                        if (now - play->since > std::chrono::seconds(60))
                            return fail(5, "casting failed: the receiver did not play within 60 seconds");
                        // The phone casts from the player screen; the tablet's episode screen casts in
                        // its own picture, with no player.
                        auto manager = VLAppEnvironment::current().castManager();
                        if ((player && player->currentVideoPlayerType() != VLVideoPlayerType::Chromecast) ||
                            !manager || !manager->isPlaying() || !manager->currentCastingItem()) {
                            play->readySince.reset();
                            return;
                        }
                        // The casting layout fades in.
                        if (!play->readySince) play->readySince = now;
                        if (now - *play->readySince < std::chrono::seconds(1)) return;
                        play->shown = true;
                        play->playingSince = now;
                        const auto& device = manager->connectedDevice();
                        *self->out << "== casting to \"" << (device ? device->friendlyName : std::string())
                                   << "\" from " << static_cast<long long>(manager->currentPosition())
                                   << " s of " << static_cast<long long>(manager->duration()) << " s ==\n";
                        return;
                    }
                    if (!play->shown) {
                        if (now - play->since > std::chrono::seconds(60))
                            return fail(5, "playback failed: the picture did not show within 60 seconds");
                        auto engine =
                            player ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer())
                                   : nullptr;
                        if (!engine || !player->playerSetupDone() || !engine->playerLayer() ||
                            !engine->playerLayer()->isReadyForDisplay()) {
                            play->readySince.reset();
                            return;
                        }
                        // The loading view fades once the engine stops buffering.
                        if (!play->readySince) play->readySince = now;
                        if (player->isLoadingIndicatorShown() &&
                            now - *play->readySince < std::chrono::seconds(5))
                            return;
                        if (now - *play->readySince < std::chrono::milliseconds(600)) return;
                        play->shown = true;
                        play->playingSince = now;
                        *self->out << "== playing from " << static_cast<long long>(engine->currentPosition())
                                   << " s of " << static_cast<long long>(engine->duration()) << " s ==\n";
                        return;
                    }
                    auto engine = player
                                      ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer())
                                      : nullptr;
                    if (subtitles && !play->subtitlesChosen) {
                        if (!engine) return fail(5, "playback failed: the player has no engine");
                        if (auto missing =
                                self->chooseSubtitles(driver, *player, *engine, *subtitles, *play, now))
                            return fail(4, *missing);
                        return;
                    }
                    // With subtitles the player is shown once one is on the picture (bounded: they
                    // come and go).
                    auto showWithSubtitle = [&](const char* when, LoopClock::time_point awaitedSince) {
                        const std::string shown = engine ? captionsShown(*engine) : std::string();
                        if (subtitles && shown.empty() && now - awaitedSince < std::chrono::seconds(15))
                            return false;
                        if (subtitles) *self->out << "== subtitle \"" << shown << "\" on the picture ==\n";
                        self->show(when);
                        return true;
                    };
                    if (!play->shownPlaying) {
                        if (!showWithSubtitle("playing", play->subtitlesChosenAt)) return;
                        play->shownPlaying = true;
                        if (!playFor) {
                            timer.invalidate();
                            return self->finish(0, "");
                        }
                        return;
                    }
                    if (!play->closing) {
                        const auto playedUntil = play->playingSince + std::chrono::duration<double>(*playFor);
                        if (now < playedUntil) return;
                        if (!play->shownPlayed) {
                            if (!showWithSubtitle("played", playedUntil)) return;
                            play->shownPlayed = true;
                        }
                        if (!player) {
                            timer.invalidate();
                            return self->finish(0, "");
                        }
                        const double position = player && player->currentVideoPlayer()
                                                    ? player->currentVideoPlayer()->currentPosition()
                                                    : 0;
                        // The controls may have hidden themselves: a tap brings them back first.
                        if (!driver.find(ui::Query::id("doneButton")) || player->controlsHidden()) {
                            // One tap, then time for it to count as a single tap and slide them in.
                            if (now - play->lastTap > std::chrono::seconds(1)) {
                                driver.tap(ui::Query::id("playerView"));
                                play->lastTap = now;
                            }
                            return;
                        }
                        if (!driver.tap(ui::Query::id("doneButton"))) return;
                        play->closing = true;
                        play->since = now;
                        *self->out << "== Done at " << static_cast<long long>(position) << " s ==\n";
                        return;
                    }
                    // The session ends with its DELETE; the player has gone once the container closed.
                    if (player && player->tearingDown() && now - play->since < std::chrono::seconds(4))
                        return;
                    timer.invalidate();
                    self->finish(0, "");
                }));
        }

        void finish(int code, const std::string& message) {
            status = code;
            if (!message.empty()) *err << "vantor app: " << message << "\n";
            ui::Application::shared().terminate();
        }

        void show(const char* when) {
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
    };
    auto state = std::make_shared<State>();
    state->playRequested = options->play;
    state->playFor = options->playForSeconds;
    state->subtitles = options->subtitles;
    state->cast = options->cast;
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
            state->pending = false;
            std::string route = currentRouteDescription();
            if (route == state->shownRoute) return;
            state->shownRoute = route;
            state->show("route");
        });
    };
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<fnd::Subscription> observers;
    for (const char* name : {ui::kWindowDidBecomeKeyNotification, ui::kWindowDidBecomeVisibleNotification,
                             ui::kWindowDidBecomeHiddenNotification, kVLNotificationLogIn})
        observers.push_back(center.addObserver(name, nullptr, check));

    std::shared_ptr<fnd::Timer> exitTimer;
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
                timer.invalidate();
                // Each field is tapped first, which gives it the keyboard, as a person does.
                auto fill = [&driver](const char* identifier, const std::string& text) {
                    auto field = driver.find(ui::Query::id(identifier));
                    return field && driver.tap(field) && field->isFirstResponder() &&
                           driver.typeText(field, text);
                };
                const bool submitted =
                    fill("email", user) && fill("password", password) && driver.tap(ui::Query::id("signIn"));
                if (auto state = weakState.lock()) {
                    state->signInSubmitted = submitted;
                    if (submitted)
                        *state->out << "== signing in as " << user << " through the sign-in screen ==\n";
                    else
                        *state->err << "vantor app: the sign-in form could not be filled: "
                                    << driver.lastError() << "\n";
                }
            });

    // Without a path, a run that signs in still chooses the account's main profile when the chooser
    // comes over the main window, as a person would, so it ends on the landing page.
    std::shared_ptr<fnd::Timer> profileTimer;
    if (options->openPath.empty() && options->user) {
        auto chosenAt = std::make_shared<std::optional<LoopClock::time_point>>();
        profileTimer = fnd::Timer::scheduled(
            0.2, true, oneStepAtATime([weakState, chosenAt](fnd::Timer& timer) {
                auto state = weakState.lock();
                if (!state) return timer.invalidate();
                ui::Driver driver(ui::Application::shared());
                // An account without a Family PIN is then offered one: not now.
                if (auto later = driver.find(ui::Query::id("skipPINSetupButton"))) {
                    if (driver.tap(later)) {
                        *state->out << "== no Family PIN for now ==\n";
                        timer.invalidate();
                    }
                    return;
                }
                auto card = driver.find(ui::Query::id("adultProfileCard"));
                if (card && driver.tap(card)) {
                    *state->out << "== choosing the main profile ==\n";
                    *chosenAt = LoopClock::now();
                }
                // No offer within a while of the choice: the account has its PIN, or declined one.
                if (*chosenAt && LoopClock::now() - **chosenAt > std::chrono::seconds(10)) timer.invalidate();
            }));
    }

    // The path, one title at a time: wait for the main window, open the menu and tap the first
    // title, then each next title once the screen before it has finished loading.
    std::shared_ptr<fnd::Timer> openTimer;
    if (!options->openPath.empty()) {
        struct Walk {
            std::vector<std::string> titles;
            std::size_t next = 0;
            bool tapped = false;
            bool profileChosen = false;
            bool castIntroductionDismissed = false;
            LoopClock::time_point tappedAt;
            LoopClock::time_point menuTappedAt;
            LoopClock::time_point since = LoopClock::now();
            // The screen the last tap opened has loaded since; no transfer has been running since.
            std::optional<LoopClock::time_point> loadedAt;
            std::optional<LoopClock::time_point> quietAt;
        };
        auto walk = std::make_shared<Walk>();
        walk->titles = options->openPath;
        constexpr auto kStepTimeOut = std::chrono::seconds(30);
        openTimer = fnd::Timer::scheduled(
            0.2, true, oneStepAtATime([walk, weakState, kStepTimeOut](fnd::Timer& timer) {
                auto state = weakState.lock();
                if (!state) return timer.invalidate();
                auto& application = ui::Application::shared();
                ui::Driver driver(application);
                const auto route = currentRouteDescription();
                const auto now = LoopClock::now();
                const bool late = now - walk->since > kStepTimeOut;
                if (route.find("VLFullScreenErrorViewController") != std::string::npos) {
                    timer.invalidate();
                    state->show("error");
                    return state->finish(1, "the service answered with an error screen");
                }
                auto key = application.keyWindow();
                const auto keyScreen = key ? screenName(key->rootViewController()) : std::string();
                if (keyScreen == "VLLoginViewController" &&
                    ((state->signInSubmitted && driver.topAlert()) || late)) {
                    timer.invalidate();
                    state->show("sign-in");
                    return state->finish(3, state->signInSubmitted
                                                ? "sign-in failed"
                                                : "sign-in needed (give --user and --password)");
                }
                auto stack = key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController())
                                 : nullptr;
                const std::string& title = walk->titles[walk->next];
                if (late) {
                    timer.invalidate();
                    state->show("time-out");
                    return state->finish(4, walk->tapped ? "\"" + title + "\" did not finish loading in time"
                                                         : "could not find \"" + title + "\" on " + route);
                }
                // The title to play needs only its play button, not the rest of its screen.
                const bool toPlay = state->playRequested && walk->tapped &&
                                    walk->next + 1 == walk->titles.size() &&
                                    driver.exists(ui::Query::id("playButton"));
                if (!stack || (!toPlay && stillLoading(stack->topContentController())) || stack->isPanning())
                    return;
                // The profile chooser comes over the main window once the landing page has loaded: the
                // account's main profile, as a person would choose it, and the walk goes on.
                if (auto card = driver.find(ui::Query::id("adultProfileCard"))) {
                    if (driver.tap(card) && !walk->profileChosen)
                        *state->out << "== choosing the main profile ==\n";
                    walk->profileChosen = true;
                    walk->since = now;
                    return;
                }
                // An account without a Family PIN is then offered one: not now.
                if (auto later = driver.find(ui::Query::id("skipPINSetupButton"))) {
                    if (driver.tap(later)) *state->out << "== no Family PIN for now ==\n";
                    walk->since = now;
                    return;
                }
                if (dismissCastIntroduction(driver)) {
                    if (!walk->castIntroductionDismissed) *state->out << "== the cast introduction: OK ==\n";
                    walk->castIntroductionDismissed = true;
                    walk->since = now;
                    return;
                }
                if (walk->tapped) {
                    // A tapped tab scrolls to its page, which only then starts to load: give the screen a
                    // moment to start what it loads before taking it as loaded.
                    if (now - walk->tappedAt < std::chrono::seconds(1)) return;
                    // Its rows' pictures are asked for once its feed is in: the look waits (bounded) until
                    // every transfer has reported and the pictures have faded in, or a loaded machine
                    // shows the rows as empty boxes.
                    if (!walk->loadedAt) walk->loadedAt = now;
                    if (net::DataTask::unreportedCount() != 0)
                        walk->quietAt.reset();
                    else if (!walk->quietAt)
                        walk->quietAt = now;
                    const bool picturesIn = walk->quietAt && now - *walk->quietAt >= kPicturesFadeIn;
                    if (!picturesIn && now - *walk->loadedAt < kPicturesWait) return;
                    // The screen the last title opened has loaded.
                    state->show(("opened " + title).c_str());
                    walk->tapped = false;
                    walk->loadedAt.reset();
                    walk->quietAt.reset();
                    walk->since = now;
                    if (++walk->next == walk->titles.size()) {
                        timer.invalidate();
                        if (state->playRequested) return state->startPlayback(weakState);
                        return state->finish(0, "");
                    }
                    return;
                }
                // The start-up screens come first (they cover the menu), as a person waits for them.
                if (walk->next == 0 && stack->isDisplayingFullScreenModal()) return;
                const bool pad = isPad();
                if (walk->next == 0 && pad && !stack->isDropMenuVisible()) {
                    // The tablet's menu drops down from its button in the bar, which a person taps.
                    if (auto button = driver.find(ui::Query::id(VLMainMenuButton::kButtonIdentifier))) {
                        if (driver.tap(button)) walk->menuTappedAt = now;
                    }
                    return;
                }
                // The drop-down takes touches once it has come down.
                if (walk->next == 0 && pad && now - walk->menuTappedAt < std::chrono::milliseconds(600))
                    return;
                if (walk->next == 0 && !pad && !stack->isLeftVisible()) {
                    stack->toggleMainMenu(false);
                    return;
                }
                auto view = driver.find(ui::Query::text(walk->titles[walk->next]));
                if (!view || !driver.tap(view)) return;
                walk->tapped = true;
                walk->tappedAt = now;
            }));
    }

    // A measured start-up: the run ends once the main window's first screen (the landing page and its
    // shelves) has loaded and no transfer has been running for a moment (its pictures are in).
    std::shared_ptr<fnd::Timer> loadedTimer;
    if (options->exitWhenLoaded) {
        auto since = LoopClock::now();
        auto quietAt = std::make_shared<std::optional<LoopClock::time_point>>();
        const bool canSignIn = options->user.has_value();
        loadedTimer = fnd::Timer::scheduled(
            0.05, true, oneStepAtATime([weakState, since, quietAt, canSignIn](fnd::Timer& timer) {
                auto state = weakState.lock();
                if (!state) return timer.invalidate();
                const auto now = LoopClock::now();
                const auto route = currentRouteDescription();
                if (route.find("VLFullScreenErrorViewController") != std::string::npos) {
                    timer.invalidate();
                    return state->finish(1, "the service answered with an error screen");
                }
                auto key = ui::Application::shared().keyWindow();
                const auto keyScreen = key ? screenName(key->rootViewController()) : std::string();
                if (keyScreen == "VLLoginViewController" && !canSignIn) {
                    timer.invalidate();
                    return state->finish(3, "sign-in needed (give --user and --password)");
                }
                if (now - since > std::chrono::seconds(30)) {
                    timer.invalidate();
                    return state->finish(4, "the first screen did not finish loading in time");
                }
                auto stack = key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController())
                                 : nullptr;
                auto screen = stack ? stack->topContentController() : nullptr;
                const bool loaded = screen && !stack->isDisplayingFullScreenModal() &&
                                    screen->isViewLoaded() && screen->view()->window() &&
                                    !stillLoading(screen);
                if (!loaded || net::DataTask::unreportedCount() != 0) return quietAt->reset();
                if (!*quietAt) *quietAt = now;
                if (now - **quietAt < kPicturesFadeIn) return;
                timer.invalidate();
                state->finish(0, "");
            }));
    }

    fnd::Dictionary launchOptions;
    if (options->openURL) launchOptions.set(ui::kApplicationLaunchOptionsURLKey, *options->openURL);
    application.launch(VLAppDelegate::create(), std::move(launchOptions));
    fnd::RunLoop::main().run();

    observers.clear();
    if (state->playTimer) state->playTimer->invalidate();
    if (state->firstPictureTimer) state->firstPictureTimer->invalidate();
    if (signInTimer) signInTimer->invalidate();
    if (openTimer) openTimer->invalidate();
    if (loadedTimer) loadedTimer->invalidate();
    if (profileTimer) profileTimer->invalidate();
    state->show("exit");
    if (window)
        out << "window: " << window->framesDrawn() << " pictures drawn, the last in "
            << static_cast<int>(window->lastFrameSeconds() * 1000 + 0.5) << " ms\n";
    if (signals.received()) out << "ended by signal " << signals.received() << "\n";
    fnd::flushLog();
    return state->status;
}

}  // namespace demo
