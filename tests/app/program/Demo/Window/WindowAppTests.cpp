// `vantor app --window` on a virtual X server, driven by the mouse and the keyboard through SDL's own
// event queue, as a person would drive it: the clicks and drags become touches on the views under the
// pointer. What the window shows is read back and compared with a picture of the same tree.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "Demo/AppRunner.h"
#include "Home/VLThumbnailCell.h"
#include "Views/MTLoadingViewController.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "display/WindowHost.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/Sanitizers.h"
#include "net/Session.h"
#include "platform/display/XClient.h"
#include "ui/AlertController.h"
#include "ui/AlertRegistry.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "uitest/VirtualDisplay.h"

namespace {

using Steady = std::chrono::steady_clock;

// An Xvfb of our own, for the tests of this file; nothing when it is not installed.
using vtest::VirtualDisplay;
using vtest::xvfbInstalled;

// The sign-in, the walk to a title, the press of play and its first picture, waited for as one step: a
// minute and a half under ThreadSanitizer on a loaded machine (the first picture alone took 17 s).
constexpr double kWalkToPictureSeconds = 120;

// A person at the window: steps run one a tick (20 ms of real time) until each says it is done.
class Person {
  public:
    using Step = std::function<bool()>;

    // A step gives up after `seconds` of real time (a whole walk to a playing title takes longer under
    // ThreadSanitizer on a busy machine than a step of a person's hand).
    void then(std::string name, Step step, double seconds = 45) {
        steps_.push_back({std::move(name), std::move(step), seconds});
    }
    void waitFor(std::string name, std::function<bool()> condition, double seconds = 45) {
        then(std::move(name), std::move(condition), seconds);
    }
    // Looks once, at the next tick. What follows a click or typing is waited for instead: the window
    // reads its events when the run loop waits, which a loaded machine's timers can put off past a tick.
    void check(std::string name, std::function<bool()> condition) {
        then(name, [this, name, condition] {
            if (!condition()) failures_.push_back(name);
            return true;
        });
    }
    // Waits for the view, presses at its centre, releases on the next tick.
    void click(const std::string& name, std::function<std::shared_ptr<ui::View>()> find) {
        then("press " + name, [this, find] {
            auto view = find();
            if (!view || !view->window() || inTransition(*view) || !acceptsTouches(*view)) return false;
            gfx::Rect frame = view->convertRectToView(view->bounds(), nullptr);
            gfx::Point origin = view->window()->frame().origin;
            at_ = {origin.x + frame.midX(), origin.y + frame.midY()};
            mouse(SDL_MOUSEBUTTONDOWN, at_);
            return true;
        });
        then("release " + name, [this] {
            mouse(SDL_MOUSEBUTTONUP, at_);
            return true;
        });
    }
    // Whether the screen that holds the view is still sliding or fading in (a push, a presentation):
    // a person clicks once it stands; a press while the transition moves the view between containers
    // is lost. On a slow build (a picture takes a second or two) the transition outlasts many ticks.
    static bool inTransition(const ui::View& view) {
        for (auto at = view.shared_from_this(); at; at = at->superview())
            if (auto controller = at->viewController()) return controller->transitionCoordinator() != nullptr;
        return false;
    }

    // Whether a press on the view reaches it: a screen turns touches off while it animates (the tablet's
    // drop-down menu until it has slid in), and on a slow build that outlasts the pause a person allows.
    static bool acceptsTouches(const ui::View& view) {
        for (auto at = view.shared_from_this(); at; at = at->superview())
            if (!at->isUserInteractionEnabled() && at.get() != &view) return false;
        return true;
    }

    // Presses at the first point, moves through the others one a tick, releases at the last.
    void drag(const std::string& name, std::vector<gfx::Point> points) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            Uint32 type = i == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEMOTION;
            then(name, [this, type, point = points[i]] {
                if (type == SDL_MOUSEBUTTONDOWN) dragPressed_ = Steady::now();
                mouse(type, point);
                return true;
            });
        }
        then(name, [this, point = points.back()] {
            mouse(SDL_MOUSEBUTTONUP, point);
            lastDragSeconds_ = std::chrono::duration<double>(Steady::now() - dragPressed_).count();
            return true;
        });
    }
    // Real seconds from the last drag's press to its release: ticks come late on a saturated machine,
    // and a hand that slow flings nothing.
    double lastDragSeconds() const { return lastDragSeconds_; }
    void type(const std::string& text) {
        then("type", [text] {
            for (std::size_t i = 0; i < text.size(); i += 8) {
                SDL_Event event{};
                event.type = SDL_TEXTINPUT;
                std::string chunk = text.substr(i, 8);
                std::copy(chunk.begin(), chunk.end(), event.text.text);
                SDL_PushEvent(&event);
            }
            return true;
        });
    }
    void pause(double seconds) {
        then("pause", [this, seconds] { return secondsInStep() >= seconds; });
    }
    static void pressKey(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    // Runs the steps on the main loop; the application ends when they are done or one takes too long.
    std::shared_ptr<fnd::Timer> start() {
        stepStarted_ = Steady::now();
        return fnd::Timer::scheduled(
            0.02, true,
            [this](fnd::Timer& timer) {
                if (next_ == steps_.size()) {
                    timer.invalidate();
                    ui::Application::shared().terminate();
                    return;
                }
                auto& [name, step, limit] = steps_[next_];
                if (step()) {
                    // The slow steps, for a run that comes near the bound.
                    if (secondsInStep() > 2)
                        std::printf("step \"%s\": %.1f s\n", name.c_str(), secondsInStep());
                    ++next_;
                    stepStarted_ = Steady::now();
                } else if (secondsInStep() > limit) {
                    failures_.push_back("timed out: " + name);
                    timer.invalidate();
                    ui::Application::shared().terminate();
                }
            },
            // A person's hand moves on while a control tracks the pointer.
            fnd::Timer::Mode::Common);
    }
    double secondsInStep() const {
        return std::chrono::duration<double>(Steady::now() - stepStarted_).count();
    }
    bool finished() const { return next_ == steps_.size(); }
    const std::vector<std::string>& failures() const { return failures_; }
    void fail(std::string what) { failures_.push_back(std::move(what)); }

    // Screen points, as the window's pixels.
    static void mouse(Uint32 type, gfx::Point point) {
        double scale = display::WindowHost::current()->scale();
        SDL_Event event{};
        event.type = type;
        int x = static_cast<int>(point.x * scale), y = static_cast<int>(point.y * scale);
        if (type == SDL_MOUSEMOTION) {
            event.motion.state = SDL_BUTTON_LMASK;
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        SDL_PushEvent(&event);
    }

  private:
    struct Named {
        std::string name;
        Step step;
        double seconds;
    };
    std::vector<Named> steps_;
    std::size_t next_ = 0;
    Steady::time_point stepStarted_;
    Steady::time_point dragPressed_{};
    double lastDragSeconds_ = 0;
    std::vector<std::string> failures_;
    gfx::Point at_;
};

double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::shared_ptr<ui::View> findView(const ui::Query& query) {
    return ui::Driver(ui::Application::shared()).find(query);
}

std::shared_ptr<VLStackViewController> mainStack() {
    auto key = ui::Application::shared().keyWindow();
    return key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController()) : nullptr;
}

bool loading(const ui::ViewControllerPtr& screen) {
    if (!screen || !screen->isViewLoaded() || !screen->view()->window()) return false;
    if (auto page = std::dynamic_pointer_cast<MTLoadingViewController>(screen)) {
        auto status = page->loadingStatus();
        if (status == MTLoadingStatus::Initial || status == MTLoadingStatus::Loading ||
            status == MTLoadingStatus::Reloading)
            return true;
    }
    for (const auto& child : screen->childViewControllers())
        if (loading(child)) return true;
    return false;
}

// The main window at rest: nothing presented over it (the profile chooser gone), nothing loading, the
// drawer still.
bool mainAtRest() {
    auto stack = mainStack();
    return stack && !stack->presentedViewController() && !stack->isPanning() &&
           !loading(stack->topContentController());
}

// From the left edge to the right across the navigation bar, as a finger opens the drawer (a drag that
// starts on a list scrolls the list instead).
std::vector<gfx::Point> edgeDrag(double y = 42) {
    std::vector<gfx::Point> points;
    for (int i = 0; i <= 10; ++i) points.push_back({3.0 + 26.0 * i, y});
    return points;
}

// The window shows the screen's final picture, as a person's eye judges it: the picture on show is of
// the tree as it is now (the host has nothing left to draw), and neither tree nor window has changed
// for a while since the last change. Quiet ticks alone are not enough: on a slow build a picture
// takes longer than a tick, so two ticks can fall between the pictures of an animation in progress.
void waitForTheFinalPicture(Person& person) {
    struct Seen {
        std::uint64_t frames = 0, changes = 0;
        Steady::time_point since = Steady::now();
    };
    auto seen = std::make_shared<Seen>();
    person.waitFor("the final picture", [seen] {
        auto host = display::WindowHost::current();
        const bool drew = host->drawIfNeeded();
        if (drew || host->framesDrawn() != seen->frames || ui::screenChangeCount() != seen->changes) {
            seen->frames = host->framesDrawn();
            seen->changes = ui::screenChangeCount();
            seen->since = Steady::now();
            return false;
        }
        // A few pictures' time, so that what moves on the clock between pictures has shown itself.
        const double still = std::max(0.6, 3 * host->lastFrameSeconds());
        return std::chrono::duration<double>(Steady::now() - seen->since).count() > still;
    });
}

// Clicks the sign-in fields, types the demo account, clicks "Sign In" and then the main profile's card
// (on a tablet in the start-up pop-up).
void signInByHand(Person& person) {
    person.waitFor("the sign-in form", [] {
        auto email = findView(ui::Query::id("email"));
        return email && email->alpha() >= 1.0;
    });
    person.click("the e-mail field", [] { return findView(ui::Query::id("email")); });
    person.waitFor("the click focused the e-mail field",
                   [] { return findView(ui::Query::id("email"))->isFirstResponder(); });
    person.type("demo@example.com");
    person.click("the password field", [] { return findView(ui::Query::id("password")); });
    person.type("vantor-demo");
    person.waitFor("the keys typed the account", [] {
        auto email = std::dynamic_pointer_cast<ui::TextField>(findView(ui::Query::id("email")));
        auto password = std::dynamic_pointer_cast<ui::TextField>(findView(ui::Query::id("password")));
        return email && password && email->text() == "demo@example.com" && password->text() == "vantor-demo";
    });
    person.click("Sign In", [] { return findView(ui::Query::id("signIn")); });
    person.click("the main profile", [] { return findView(ui::Query::id("adultProfileCard")); });
    // The account has no Family PIN yet, so the primer offers one: not now.
    person.click("Maybe Later", [] { return findView(ui::Query::id("skipPINSetupButton")); });
    person.waitFor("the landing page", mainAtRest);
}

class WindowAppTest : public shelltest::ShellFixture {
  protected:
    static void SetUpTestSuite() {
        ShellFixture::SetUpTestSuite();
        display_ = vtest::startDisplayForWindows("1600x2100x24").release();
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
        ShellFixture::TearDownTestSuite();
    }
    void SetUp() override {
        ShellFixture::SetUp();
        fnd::setCurrentClock(nullptr);
        if (!xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb): no window to test";
        ASSERT_NE(display_, nullptr) << "Xvfb did not start";
    }
    int run(const std::vector<std::string>& arguments) {
        auto timer = person_.start();
        int status = demo::runApp(arguments, out_, err_);
        timer->invalidate();
        return status;
    }

    static VirtualDisplay* display_;
    Person person_;
    std::ostringstream out_, err_;
};

VirtualDisplay* WindowAppTest::display_ = nullptr;

TEST_F(WindowAppTest, SignsInByMouseAndKeysOpensMoviesFromTheDrawerAndShowsWhatTheTreeDraws) {
    auto& person = person_;
    signInByHand(person);
    person.waitFor("the landing page", mainAtRest);
    person.drag("a drag from the left edge", edgeDrag());
    person.waitFor("the drawer open", [] {
        auto stack = mainStack();
        return stack && stack->isLeftVisible() && !stack->isPanning();
    });
    person.click("Movies", [] { return findView(ui::Query::text("Movies")); });
    person.waitFor("Movies loaded", [&person] {
        auto stack = mainStack();
        return stack && !stack->isLeftVisible() && mainAtRest() && person.secondsInStep() > 1.0;
    });

    // At rest, the window shows exactly what the tree draws.
    waitForTheFinalPicture(person);
    person.then("compare", [&person] {
        auto host = display::WindowHost::current();
        auto shown = host->readBack();
        auto drawn = ui::renderScreen(host->scale());
        if (!shown || !drawn || shown->pixelWidth() != drawn->pixelWidth() ||
            shown->pixelHeight() != drawn->pixelHeight()) {
            person.fail("the window's picture has another size than the tree's");
            return true;
        }
        std::size_t differ = 0;
        for (int y = 0; y < drawn->pixelHeight(); ++y)
            for (int x = 0; x < drawn->pixelWidth(); ++x) {
                auto a = shown->pixel(x, y), b = drawn->pixel(x, y);
                // The window has no alpha: the tree's picture lies on black.
                auto near = [](int p, int q) { return std::abs(p - q) <= 2; };
                if (!near(a.r, b.r) || !near(a.g, b.g) || !near(a.b, b.b)) ++differ;
            }
        if (differ != 0) person.fail(std::to_string(differ) + " pixels differ from the tree's picture");
        if (shown->pixelWidth() != 750 || shown->pixelHeight() != 1334)
            person.fail("a phone's window is 750x1334 pixels");
        return true;
    });

    // A quick drag in the archive's long list: it moves with the pointer and goes on after the release.
    auto list = std::make_shared<std::weak_ptr<ui::ScrollView>>();
    auto released = std::make_shared<double>(0);
    person.click("the Film Archive tab", [] { return findView(ui::Query::text("Film Archive")); });
    person.waitFor("a list under the pointer", [list] {
        gfx::Point local;
        auto window = ui::InputRouter::windowAt({187, 500}, &local);
        for (auto view = window ? window->hitTest(local) : nullptr; view; view = view->superview()) {
            auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(view);
            if (scroll && scroll->maximumContentOffset().y > scroll->minimumContentOffset().y + 150) {
                *list = scroll;
                return true;
            }
        }
        return false;
    });
    person.drag("a quick drag up the list", {{187, 560}, {187, 500}, {187, 430}, {187, 360}, {187, 290}});
    // The drag's events reach the list on the application's own turn, which a loaded machine delays.
    person.waitFor("the list moved with the pointer", [list, released] {
        auto scroll = list->lock();
        if (!scroll || scroll->contentOffset().y <= 100) return false;
        *released = scroll->contentOffset().y;
        return true;
    });
    // A quick release flings the list on; ticks seconds apart make a slow drag, which rightly does not.
    constexpr double kQuickDrag = 0.3;
    person.check("the list decelerates after a quick release", [&person, list] {
        auto scroll = list->lock();
        return scroll && (person.lastDragSeconds() > kQuickDrag || scroll->isDecelerating());
    });
    person.pause(0.25);
    person.check("the list moved on after a quick release", [&person, list, released] {
        auto scroll = list->lock();
        return scroll &&
               (person.lastDragSeconds() > kQuickDrag || scroll->contentOffset().y > *released + 10);
    });

    person.waitFor("the list at rest", [list] {
        auto scroll = list->lock();
        return scroll && !scroll->isDecelerating() && mainAtRest();
    });
    const int status = run({"--window", "--exit-after", "150"});
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_TRUE(person.finished()) << out_.str();
    EXPECT_TRUE(person.failures().empty()) << ::testing::PrintToString(person.failures()) << "\n"
                                           << out_.str();
    EXPECT_NE(out_.str().find("pictures drawn"), std::string::npos);
}

TEST_F(WindowAppTest, ALongPressInTheWatchlistGridShowsTheDeleteOverlay) {
    // A click presses on one tick and releases on the next, seconds apart there, and the walk's steps
    // outrun their bound on a loaded machine (4 of 20 runs beside two other such runs).
    // A ThreadSanitizer build runs five to fifteen times slower: a picture takes seconds there.
    if (fnd::kThreadSanitizer) GTEST_SKIP() << "real-time clicks and bounds: not under ThreadSanitizer";
    auto& person = person_;
    auto added = std::make_shared<int>(0);
    signInByHand(person);
    person.then("two titles on the watchlist", [added] {
        for (const char* guid : {"archive-amber-harbour-1948", "archive-broken-compass-1985"})
            VLHTTPClient::sharedClient()->addToWatchlistWithGUID(std::string(guid),
                                                                 [added](auto&&...) { ++*added; });
        return true;
    });
    person.waitFor("the titles saved", [added] { return *added == 2; });
    // The tablet's drop-down menu, opened as the program's --open walk opens it (a click on its bar
    // button is left to a later change).
    // The tablet's drop-down menu, opened by a click on its bar button.
    person.click("the menu button", [] { return findView(ui::Query::id("menuButton")); });
    person.waitFor("the drop-down menu", [&person] {
        auto stack = mainStack();
        return stack && stack->isDropMenuVisible() && person.secondsInStep() > 0.5;
    });
    person.click("Watchlist", [] { return findView(ui::Query::text("Watchlist")); });
    auto cell = std::make_shared<std::weak_ptr<VLThumbnailCell>>();
    person.waitFor("the grid", [cell, &person] {
        auto stack = mainStack();
        if (!stack || stack->isLeftVisible() || !mainAtRest() || person.secondsInStep() < 1.0) return false;
        auto found =
            std::dynamic_pointer_cast<VLThumbnailCell>(findView(ui::Query::className("VLThumbnailCell")));
        *cell = found;
        return found != nullptr;
    });
    person.then("press and hold a title", [cell] {
        auto view = cell->lock();
        if (!view) return false;
        gfx::Rect frame = view->convertRectToView(view->bounds(), nullptr);
        Person::mouse(SDL_MOUSEBUTTONDOWN, {frame.midX(), frame.midY()});
        return true;
    });
    // Held until the overlay shows, as a person holds until the screen answers: the press reaches the
    // recognizer only when the host next reads its events, which a loaded machine's slow pictures delay
    // by seconds, so a fixed hold could end before the recognizer's half second had even begun.
    person.waitFor("the delete overlay under the finger", [cell, &person] {
        auto view = cell->lock();
        return view && view->isDeleteOverlayShown() && person.secondsInStep() >= 0.8;
    });
    person.then("release", [cell] {
        auto view = cell->lock();
        if (!view) return false;
        gfx::Rect frame = view->convertRectToView(view->bounds(), nullptr);
        Person::mouse(SDL_MOUSEBUTTONUP, {frame.midX(), frame.midY()});
        return true;
    });
    person.pause(0.5);
    person.check("the delete overlay shows", [cell] {
        auto view = cell->lock();
        return view && view->isDeleteOverlayShown();
    });

    // Idle: once the screen is at rest, two seconds of the window cost no picture and next to no CPU
    // (the process's CPU time, the in-process back end included; this test's own 20-ms tick is the
    // only timer). At rest includes the loading's tail: the last pictures written to the disk cache
    // and the transfers that brought them, which take seconds in an instrumented build.
    waitForTheFinalPicture(person);
    person.waitFor("the loading's background work done",
                   [] { return fnd::backgroundTaskCount() == 0 && net::DataTask::unreportedCount() == 0; });
    // Up to three windows of two seconds, the best one judged: what idling costs (a timer or a picture
    // that should not be) costs it in every window, while a machine saturated by other processes can
    // make one window's few ticks cost ten times their share.
    struct IdleWindow {
        double cpu = -1;
        Steady::time_point wall;
        std::uint64_t frames = 0;
        int tried = 0;
        double best = 1e9;
    };
    auto idle = std::make_shared<IdleWindow>();
    person.waitFor("two idle seconds", [idle, &person] {
        auto* host = display::WindowHost::current();
        if (idle->cpu < 0) {
            idle->cpu = processCPUSeconds();
            idle->wall = Steady::now();
            idle->frames = host->framesDrawn();
            return false;
        }
        const double wall = std::chrono::duration<double>(Steady::now() - idle->wall).count();
        if (wall < 2.0) return false;
        const double share = (processCPUSeconds() - idle->cpu) / wall;
        const auto drawn = host->framesDrawn() - idle->frames;
        std::printf("idle in the window: %.2f %% of one core, %llu pictures in %.1f s\n", share * 100,
                    static_cast<unsigned long long>(drawn), wall);
        ::testing::Test::RecordProperty("idle_cpu_percent", std::to_string(share * 100));
        if (drawn != 0) {
            person.fail("pictures drawn while idle: " + std::to_string(drawn));
            return true;
        }
        if (share <= 0.05) return true;
        idle->best = std::min(idle->best, share);
        if (++idle->tried == 3) {
            person.fail("idle costs " + std::to_string(idle->best * 100) + " % of a core at best of three");
            return true;
        }
        idle->cpu = -1;
        return false;
    });

    const int status = run({"--window", "--idiom", "pad", "--exit-after", "150"});
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_TRUE(person.finished()) << out_.str();
    EXPECT_TRUE(person.failures().empty()) << ::testing::PrintToString(person.failures()) << "\n"
                                           << out_.str();
}

// The title's sound, played in the window, reaches the audio device: SDL's "disk" driver stands in
// for the sound card and writes what it plays, at the device's real-time pace, into a file. The back
// end's audio is a sine tone of the language's pitch; what reached the device has that pitch and lasts
// about as long as the title played.
TEST_F(WindowAppTest, PlaysTheTitlesSoundThroughTheAudioDevice) {
    // Under a sanitizer the unoptimised, instrumented decoding does not keep up with the device's
    // real-time pace on a busy machine (ThreadSanitizer: 4 of 20 runs heard less than three of the four
    // seconds; AddressSanitizer at a load of 23 on 8 cores: 0.18 s heard). The normal build plays it.
    if (fnd::kThreadSanitizer || fnd::kAddressSanitizer)
        GTEST_SKIP() << "real-time sound: not under a sanitizer";
    const auto file = std::filesystem::temp_directory_path() /
                      ("vantor-window-sound-" + std::to_string(::getpid()) + ".raw");
    std::filesystem::remove(file);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    struct Restore {
        std::filesystem::path file;
        ~Restore() {
            ::unsetenv("SDL_AUDIODRIVER");
            ::unsetenv("SDL_DISKAUDIOFILE");
            std::filesystem::remove(file);
        }
    } restore{file};
    // The left channel of what the device played (interleaved float32 stereo at 48 kHz), silence
    // dropped.
    auto heard = [file] {
        std::vector<float> left;
        std::ifstream in(file, std::ios::binary);
        float frame[2];
        while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
            if (frame[0] != 0) left.push_back(frame[0]);
        return left;
    };
    auto& person = person_;
    person.waitFor(
        "sound at the device", [heard] { return heard().size() > 4800; }, kWalkToPictureSeconds);
    // The program plays on, closes the player with Done and ends by itself.
    person.waitFor("the program's own end", [] { return false; });
    const int status =
        run({"--window", "--user", "demo@example.com", "--password", "vantor-demo", "--open",
             "Movies/Film Archive/The Amber Harbour", "--play-for", "4", "--exit-after", "150"});
    EXPECT_EQ(status, 0) << err_.str() << out_.str();
    EXPECT_TRUE(person.failures().empty()) << ::testing::PrintToString(person.failures()) << "\n"
                                           << out_.str();

    const auto left = heard();
    const double seconds = double(left.size()) / 48000;
    // Half a period between sign changes: the tone's pitch from the crossings.
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < left.size(); ++i)
        if ((left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    const double pitch = seconds > 0 ? double(crossings) / 2 / seconds : 0;
    float loudest = 0;
    for (float sample : left) loudest = std::max(loudest, std::abs(sample));
    std::printf("window sound: %.2f s heard at %.1f Hz, peak %.2f\n", seconds, pitch, loudest);
    // Four seconds played. The device's queue is kept only a quarter second ahead, so on a saturated
    // machine some of it plays as silence (2.57 s heard with 8 cores busy, 2.21 s on 2 busy cores).
    EXPECT_GT(seconds, 1.5) << "four seconds played";
    EXPECT_LT(seconds, 8.0);
    EXPECT_TRUE(std::abs(pitch - 440) < 10 || std::abs(pitch - 660) < 15) << pitch << " Hz";
    // The mono tone of amplitude 0.5 spread over both channels at -3 dB.
    EXPECT_NEAR(loudest, 0.5 / std::sqrt(2.0), 0.05) << "the tone's amplitude";
}

}  // namespace

namespace {

// Made wider than tall while a title plays, as a person drags the window's corner, the window turns the
// device to landscape and the picture follows: it fills the turned window from edge to edge, no black
// band left where the portrait picture was.
TEST_F(WindowAppTest, AWindowMadeWideDuringPlaybackShowsThePictureAcrossIt) {
    auto& person = person_;
    auto& out = out_;
    person.waitFor(
        "the picture", [&out] { return out.str().find("== playing from ") != std::string::npos; },
        kWalkToPictureSeconds);
    person.then("widen the window", [] {
        auto host = display::WindowHost::current();
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        event.window.data1 = host->pixelHeight();
        event.window.data2 = host->pixelWidth();
        SDL_PushEvent(&event);
        return true;
    });
    person.waitFor("landscape", [] {
        auto host = display::WindowHost::current();
        return fnd::isLandscape(ui::Application::shared().statusBarOrientation()) &&
               host->pixelWidth() > host->pixelHeight();
    });
    // The turn's animation over, a few pictures drawn since.
    person.pause(1.5);
    person.check("the picture across the window", [] {
        auto host = display::WindowHost::current();
        host->drawIfNeeded(true);
        auto shown = host->readBack();
        if (!shown || shown->pixelWidth() <= shown->pixelHeight()) return false;
        // The back end's pictures are of a dark colour of the title's own, never black.
        auto picture = [](gfx::RGBA8 p) { return p.r >= 8 || p.g >= 8 || p.b >= 8; };
        const int middle = shown->pixelHeight() / 2;
        // What the window showed, to look at, when VANTOR_SNAPSHOT_DIR names a folder.
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR"))
            if (auto png = shown->pngData())
                std::ofstream(std::filesystem::path(dir) / "window-made-wide.png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return picture(shown->pixel(3, middle)) && picture(shown->pixel(shown->pixelWidth() / 2, middle)) &&
               picture(shown->pixel(shown->pixelWidth() - 4, middle));
    });
    const int status =
        run({"--window", "--user", "demo@example.com", "--password", "vantor-demo", "--open",
             "Movies/Film Archive/The Amber Harbour", "--play-for", "60", "--exit-after", "150"});
    EXPECT_EQ(status, 0) << err_.str() << out_.str();
    EXPECT_TRUE(person.finished()) << out_.str();
    EXPECT_TRUE(person.failures().empty()) << ::testing::PrintToString(person.failures()) << "\n"
                                           << out_.str();
}

// A tablet held sideways at launch: its window comes on screen at the turned screen's size, as the
// output's window line says, and is not shown upright first and turned after.
TEST_F(WindowAppTest, ATabletHeldSidewaysAtLaunchOpensItsWindowSidewaysAndSaysSo) {
    auto watcher = displaytest::XClient::connect(display_->name());
    ASSERT_TRUE(watcher) << "libX11 talks to the display";
    watcher->watchTopLevelWindows();
    std::optional<displaytest::XClient::Mapping> mapping;
    person_.waitFor("the first picture", [] {
        auto host = display::WindowHost::current();
        return host && host->framesDrawn() > 0;
    });
    // A turn after the first picture would come within this.
    person_.pause(0.5);
    person_.then("how the window came on screen", [&] {
        mapping = watcher->mapped("Vantor");
        return true;
    });
    const int status =
        run({"--window", "--idiom", "pad", "--orientation", "landscape", "--exit-after", "120"});
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_TRUE(person_.finished()) << ::testing::PrintToString(person_.failures());
    std::istringstream lines(out_.str());
    std::string line;
    while (std::getline(lines, line) && !line.starts_with("window: ")) {
    }
    EXPECT_EQ(line, "window: 1024x768 pixels, 1 a point (within the display's usable 1600x2100)");
    ASSERT_TRUE(mapping) << "the window was not seen coming on screen";
    EXPECT_EQ(mapping->width, 1024);
    EXPECT_EQ(mapping->height, 768);
    EXPECT_TRUE(mapping->resizedTo.empty())
        << "resized after it showed, first to " << mapping->resizedTo.front().first << "x"
        << mapping->resizedTo.front().second;
}

}  // namespace

namespace {

// The alert a refused sign-in raises, as a person meets it in the window: drawn over the dimmed form,
// taking the clicks that would reach the form, gone with a click on its OK; the form then takes
// clicks and keys again and signs in with the right password.
TEST_F(WindowAppTest, AWrongPasswordsAlertIsDrawnClickedAwayAndTheFormSignsInAgain) {
    auto& person = person_;
    auto field = [](const char* identifier) {
        return std::dynamic_pointer_cast<ui::TextField>(findView(ui::Query::id(identifier)));
    };
    auto alertUp = [] {
        auto alert = std::dynamic_pointer_cast<ui::ViewController>(ui::AlertRegistry::shared().topAlert());
        return alert && !alert->isBeingPresented();
    };
    person.waitFor("the sign-in form", [] {
        auto email = findView(ui::Query::id("email"));
        return email && email->alpha() >= 1.0;
    });
    person.click("the e-mail field", [] { return findView(ui::Query::id("email")); });
    person.type("demo@example.com");
    person.click("the password field", [] { return findView(ui::Query::id("password")); });
    person.type("wrong");
    person.click("Sign In", [] { return findView(ui::Query::id("signIn")); });
    person.waitFor("the alert", alertUp);
    waitForTheFinalPicture(person);
    person.check("the alert over the dimmed form in the window's pixels", [] {
        auto host = display::WindowHost::current();
        auto shown = host->readBack();
        auto box = findView(ui::Query::className("Alert"));
        auto ok = findView(ui::Query::text("OK"));
        auto signIn = findView(ui::Query::id("signIn"));
        if (!shown || !box || !ok || !signIn) return false;
        // What the window showed, to look at, when VANTOR_SNAPSHOT_DIR names a folder.
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR"))
            if (auto png = shown->pngData())
                std::ofstream(std::filesystem::path(dir) / "window-sign-in-alert.png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        const double scale = host->scale();
        auto pixelAt = [scale](const gfx::Image& image, gfx::Point point) {
            return image.pixel(int(point.x * scale), int(point.y * scale));
        };
        const gfx::Rect boxFrame = box->convertRectToView(box->bounds(), nullptr);
        const gfx::Rect okFrame = ok->convertRectToView(ok->bounds(), nullptr);
        // The box's light face beside its title, and the blue of "OK" in the button's middle.
        auto face = pixelAt(*shown, {boxFrame.minX() + 8, boxFrame.minY() + 8});
        int blue = 0;
        for (double y = okFrame.minY(); y < okFrame.maxY(); y += 1 / scale)
            for (double x = okFrame.midX() - 20; x < okFrame.midX() + 20; x += 1 / scale) {
                auto p = pixelAt(*shown, {x, y});
                if (p.b > 200 && p.r < 120) ++blue;
            }
        // Below the box, the "Sign In" button is drawn darker than the form alone draws it.
        const gfx::Rect button = signIn->convertRectToView(signIn->bounds(), nullptr);
        const gfx::Point below{button.midX(), button.maxY() - 3};
        auto dimming = box->superview();
        dimming->setHidden(true);
        auto form = ui::render(*box->window(), scale);
        dimming->setHidden(false);
        if (!form || boxFrame.contains(below)) return false;
        auto bare = pixelAt(*form, below), dimmed = pixelAt(*shown, below);
        const bool darker = bare.b > 60 && std::abs(dimmed.b - bare.b * 0.6) < 8;
        return face.r > 230 && face.g > 230 && face.b > 230 && blue > 20 && darker;
    });
    // The form beneath takes no click while the alert is up.
    person.click("Forgot your password? beneath the alert",
                 [] { return findView(ui::Query::id("forgotPassword")); });
    person.pause(0.5);
    person.check("the alert still up, the form where it was", [] {
        auto key = ui::Application::shared().keyWindow();
        auto form =
            key ? std::dynamic_pointer_cast<ui::NavigationController>(key->rootViewController()) : nullptr;
        auto login = form ? form->topViewController() : nullptr;
        return ui::AlertRegistry::shared().topAlert() != nullptr && login &&
               std::dynamic_pointer_cast<ui::AlertController>(login->presentedViewController());
    });
    person.click("OK where it is drawn", [] { return findView(ui::Query::text("OK")); });
    person.waitFor("the alert gone", [] { return ui::AlertRegistry::shared().topAlert() == nullptr; });
    person.click("the password field again", [] { return findView(ui::Query::id("password")); });
    person.waitFor("the click focused the password field",
                   [field] { return field("password")->isFirstResponder(); });
    person.then("clear the password", [field] {
        if (field("password")->text().empty()) return true;
        Person::pressKey(SDLK_BACKSPACE);
        return false;
    });
    person.type("vantor-demo");
    person.waitFor("the keys typed the right password",
                   [field] { return field("password")->text() == "vantor-demo"; });
    person.click("Sign In", [] { return findView(ui::Query::id("signIn")); });
    person.click("the main profile", [] { return findView(ui::Query::id("adultProfileCard")); });
    person.click("Maybe Later", [] { return findView(ui::Query::id("skipPINSetupButton")); });
    person.waitFor("the landing page", mainAtRest);
    const int status = run({"--window", "--exit-after", "150"});
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_TRUE(person.finished()) << out_.str();
    EXPECT_TRUE(person.failures().empty()) << ::testing::PrintToString(person.failures()) << "\n"
                                           << out_.str();
}

}  // namespace
