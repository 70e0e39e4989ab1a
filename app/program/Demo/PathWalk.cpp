// The walk to an --open path, one title at a time: wait for the main window, open the main menu and
// tap the first title, then each next title once the screen before it has finished loading.
#include <ostream>

#include "Demo/AppRun.h"
#include "Demo/AppRunner.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLMainMenuButton.h"
#include "Utilities/VLAppEnvironment.h"
#include "net/Session.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Window.h"

namespace demo::run {

namespace {

constexpr auto kStepTimeOut = std::chrono::seconds(30);

class PathWalk {
  public:
    explicit PathWalk(std::vector<std::string> titles) : titles_(std::move(titles)) {}

    void step(const std::shared_ptr<RunState>& run, fnd::Timer& timer) {
        ui::Driver driver(ui::Application::shared());
        const auto now = LoopClock::now();
        if (endsHere(*run, driver, timer, now)) return;
        auto key = ui::Application::shared().keyWindow();
        auto stack =
            key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController()) : nullptr;
        // The title to play needs only its play button, not the rest of its screen.
        const bool toPlay = run->playRequested && tapped_ && next_ + 1 == titles_.size() &&
                            driver.exists(ui::Query::id("playButton"));
        if (!stack || (!toPlay && stillLoading(stack->topContentController())) || stack->isPanning()) return;
        if (answersTheShell(*run, driver, now)) return;
        if (tapped_) return awaitOpened(run, timer, now);
        if (opensTheMainMenu(*stack, driver, now)) return;
        tapTitle(*stack, driver, now);
    }

  private:
    // The error screen, a failed sign-in and a title that does not come in time end the run.
    bool endsHere(RunState& run, ui::Driver& driver, fnd::Timer& timer, LoopClock::time_point now) {
        const auto route = currentRouteDescription();
        const bool late = now - since_ > kStepTimeOut;
        auto end = [&](const char* when, int code, const std::string& message) {
            timer.invalidate();
            run.show(when);
            run.finish(code, message);
            return true;
        };
        if (route.find("VLFullScreenErrorViewController") != std::string::npos)
            return end("error", 1, "the service answered with an error screen");
        if (keyScreenName() == "VLLoginViewController" &&
            ((run.signInSubmitted && driver.topAlert()) || late))
            return end(
                "sign-in", 3,
                run.signInSubmitted ? "sign-in failed" : "sign-in needed (give --user and --password)");
        const std::string& title = titles_[next_];
        if (late)
            return end("time-out", 4,
                       tapped_ ? "\"" + title + "\" did not finish loading in time"
                               : "could not find \"" + title + "\" on " + route);
        return false;
    }

    // The profile chooser comes over the main window once the landing page has loaded: the account's
    // main profile, as a person would choose it, and the walk goes on. An account without a Family PIN
    // is then offered one: not now.
    bool answersTheShell(RunState& run, ui::Driver& driver, LoopClock::time_point now) {
        if (auto card = driver.find(ui::Query::id("adultProfileCard"))) {
            if (driver.tap(card) && !profileChosen_) *run.out << "== choosing the main profile ==\n";
            profileChosen_ = true;
            since_ = now;
            return true;
        }
        if (auto later = driver.find(ui::Query::id("skipPINSetupButton"))) {
            if (driver.tap(later)) *run.out << "== no Family PIN for now ==\n";
            since_ = now;
            return true;
        }
        return false;
    }

    // The screen the last tap opened: shown once it has loaded, then the next title, or the end.
    void awaitOpened(const std::shared_ptr<RunState>& run, fnd::Timer& timer, LoopClock::time_point now) {
        // A tapped tab scrolls to its page, which only then starts to load: give the screen a moment
        // to start what it loads before taking it as loaded.
        if (now - tappedAt_ < std::chrono::seconds(1)) return;
        // Its rows' pictures are asked for once its feed is in: the look waits (bounded) until every
        // transfer has reported and the pictures have faded in, or a loaded machine shows the rows as
        // empty boxes.
        if (!loadedAt_) loadedAt_ = now;
        if (net::DataTask::unreportedCount() != 0)
            quietAt_.reset();
        else if (!quietAt_)
            quietAt_ = now;
        const bool picturesIn = quietAt_ && now - *quietAt_ >= kPicturesFadeIn;
        if (!picturesIn && now - *loadedAt_ < kPicturesWait) return;
        run->show(("opened " + titles_[next_]).c_str());
        tapped_ = false;
        loadedAt_.reset();
        quietAt_.reset();
        since_ = now;
        if (++next_ < titles_.size()) return;
        timer.invalidate();
        if (run->playRequested) return run->keep(schedulePlayback(run));
        run->finish(0, "");
    }

    // Before the first title: the start-up screens (which cover the menu) have gone, and the main
    // menu is open. Answers whether the menu is still on its way.
    bool opensTheMainMenu(VLStackViewController& stack, ui::Driver& driver, LoopClock::time_point now) {
        if (next_ != 0) return false;
        if (stack.isDisplayingFullScreenModal()) return true;
        if (isPad()) {
            // The tablet's menu drops down from its button in the bar, which a person taps, and takes
            // touches once it has come down.
            if (!stack.isDropMenuVisible()) {
                auto button = driver.find(ui::Query::id(VLMainMenuButton::kButtonIdentifier));
                if (button && driver.tap(button)) menuTappedAt_ = now;
                return true;
            }
            return now - menuTappedAt_ < std::chrono::milliseconds(600);
        }
        if (!stack.isLeftVisible()) {
            stack.toggleMainMenu(false);
            return true;
        }
        return false;
    }

    void tapTitle(VLStackViewController& stack, ui::Driver& driver, LoopClock::time_point now) {
        auto view = driver.find(ui::Query::text(titles_[next_]));
        if (!view || !driver.tap(view)) return;
        tapped_ = true;
        tappedAt_ = now;
    }

    std::vector<std::string> titles_;
    std::size_t next_ = 0;
    bool tapped_ = false;
    bool profileChosen_ = false;
    LoopClock::time_point tappedAt_;
    LoopClock::time_point menuTappedAt_;
    LoopClock::time_point since_ = LoopClock::now();
    // The screen the last tap opened has loaded since; no transfer has been running since.
    std::optional<LoopClock::time_point> loadedAt_;
    std::optional<LoopClock::time_point> quietAt_;
};

}  // namespace

std::shared_ptr<fnd::Timer> schedulePathWalk(const std::shared_ptr<RunState>& run,
                                             std::vector<std::string> titles) {
    auto walk = std::make_shared<PathWalk>(std::move(titles));
    return fnd::Timer::scheduled(
        0.2, true, oneStepAtATime([walk, weakRun = std::weak_ptr<RunState>(run)](fnd::Timer& timer) {
            auto run = weakRun.lock();
            if (!run) return timer.invalidate();
            walk->step(run, timer);
        }));
}

}  // namespace demo::run
