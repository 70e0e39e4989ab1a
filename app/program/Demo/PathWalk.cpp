// The walk to an --open path, one title at a time: wait for the main window, open the main menu and
// tap the first title, then each next title once the screen before it has finished loading. A title
// not on view is looked for as a person looks: the list it would be in is scrolled, then it is tapped.
#include <algorithm>
#include <ostream>

#include "Demo/AppRun.h"
#include "Demo/AppRunner.h"
#include "Root/VLMenuViewController.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLMainMenuButton.h"
#include "Utilities/VLAppEnvironment.h"
#include "net/Session.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace demo::run {

namespace {

constexpr auto kStepTimeOut = std::chrono::seconds(30);
// How long the walk looks at a screen for a title before it scrolls for it.
constexpr auto kLookBeforeScrolling = std::chrono::milliseconds(500);

// The part of a view inside its window, in the window's coordinates.
gfx::Rect onWindow(const ui::View& view, const ui::Window& window) {
    return view.convertRectToView(view.bounds(), nullptr).intersection(window.bounds());
}

// The lists on view with more below (shown, scrolling, some part on screen), inside `within` or outside
// it, with the size of their part on view.
void listsWithMoreBelow(const std::shared_ptr<ui::View>& view, const ui::Window& window,
                        const ui::View& within, bool inside,
                        std::vector<std::pair<double, std::shared_ptr<ui::ScrollView>>>& lists) {
    if (view->isHidden() || view->alpha() < 0.01) return;
    if (auto list = std::dynamic_pointer_cast<ui::ScrollView>(view)) {
        const gfx::Rect visible = onWindow(*list, window);
        const bool more = list->maximumContentOffset().y - list->contentOffset().y > 1;
        if (list->isScrollEnabled() && more && !visible.isEmpty() &&
            (list.get() == &within || list->isDescendantOfView(&within)) == inside)
            lists.emplace_back(visible.width() * visible.height(), list);
    }
    for (const auto& subview : view->subviews()) listsWithMoreBelow(subview, window, within, inside, lists);
}

// Scrolls the largest list on view that has more below by half its height, with a finger drawn up it
// as a person does: the lists of the main menu for one of its rows, the others for a title on a
// screen. Answers the list scrolled, or nothing when none has more below.
std::shared_ptr<ui::ScrollView> scrollForMore(ui::Driver& driver, const ui::View& menu, bool inMenu) {
    std::vector<std::pair<double, std::shared_ptr<ui::ScrollView>>> lists;
    for (const auto& window : driver.searchedWindows())
        listsWithMoreBelow(window, *window, menu, inMenu, lists);
    std::stable_sort(lists.begin(), lists.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [area, list] : lists) {
        auto window = std::dynamic_pointer_cast<ui::Window>(list->window());
        const double height = window ? onWindow(*list, *window).height() : 0;
        if (driver.drag(list, {0, -height / 2}, 0.5, 10)) return list;
    }
    return nullptr;
}

class PathWalk {
  public:
    explicit PathWalk(std::vector<std::string> titles) : titles_(std::move(titles)) {}

    void step(const std::shared_ptr<RunState>& run, fnd::Timer& timer) {
        ui::Driver driver(ui::Application::shared());
        const auto now = LoopClock::now();
        if (endsHere(*run, timer, now)) return;
        // Not while a sign-in window is up, nor while it goes: the service may forget the sign-in on
        // the way, and the run then signs in again.
        if (signInWindowUp()) return;
        auto key = ui::Application::shared().keyWindow();
        auto stack =
            key ? std::dynamic_pointer_cast<VLStackViewController>(key->rootViewController()) : nullptr;
        // The title to play needs only its play button, not the rest of its screen.
        const bool toPlay = run->playRequested && tapped_ && next_ + 1 == titles_.size() &&
                            driver.exists(ui::Query::id("playButton"));
        if (!stack || (!toPlay && stillLoading(stack->topContentController())) || stack->isPanning()) return;
        if (answersTheShell(*run, driver, now)) return;
        if (tapped_) return awaitOpened(run, driver, timer, now);
        if (opensTheMainMenu(*stack, driver, now)) return;
        tapTitle(*run, *stack, driver, now);
    }

  private:
    // The service's error screen or alert, a refused sign-in and a title that does not come in time end
    // the run. A sign-in request still on its way ends by itself (a reply, or the client's time-out):
    // the time counts from there.
    bool endsHere(RunState& run, fnd::Timer& timer, LoopClock::time_point now) {
        if (endsAtFailureShown(run)) {
            timer.invalidate();
            return true;
        }
        if (run.signInAwaitsReply()) since_ = now;
        const auto route = currentRouteDescription();
        const bool late = now - since_ > kStepTimeOut;
        auto end = [&](const char* when, int code, const std::string& message) {
            timer.invalidate();
            run.endWhenSettled(when, code, message);
            return true;
        };
        if (keyScreenName() == "VLLoginViewController" && late)
            return end("sign-in", 3,
                       run.signInSubmitted ? "the sign-in did not finish in time" : kSignInNeeded);
        const std::string& title = titles_[next_];
        if (late)
            return end("time-out", 4,
                       tapped_ ? "\"" + title + "\" did not finish loading in time"
                               : "could not find \"" + title + "\" on " + route);
        return false;
    }

    // The profile chooser comes over the main window once the landing page has loaded: the account's
    // main profile, as a person would choose it, and the walk goes on; the catalogue-change notice
    // before it: I Understand. An account without a Family PIN is then offered one: not now. The cast
    // introduction, once receivers are found: OK.
    bool answersTheShell(RunState& run, ui::Driver& driver, LoopClock::time_point now) {
        if (answerCatalogueChangeNotice(run, driver, noticeAnswered_)) {
            since_ = now;
            return true;
        }
        if (profileChoice_.answer(run, driver) != ProfileChoice::Shown::None) {
            since_ = now;
            return true;
        }
        if (dismissCastIntroduction(driver)) {
            if (!castIntroductionDismissed_) run.say("== the cast introduction: OK ==");
            castIntroductionDismissed_ = true;
            since_ = now;
            return true;
        }
        return false;
    }

    // The screen the last tap opened: shown once it has loaded, then the next title, or the end.
    void awaitOpened(const std::shared_ptr<RunState>& run, ui::Driver& driver, fnd::Timer& timer,
                     LoopClock::time_point now) {
        // A tapped tab scrolls to its page, which only then starts to load: give the screen a moment
        // to start what it loads before taking it as loaded.
        if (now - tappedAt_ < std::chrono::seconds(1)) return;
        // The service forgot the sign-in meanwhile, refusing the screen's load, and the run has signed
        // in again: Try Again, as a person would.
        if (run->signInsAskedAgain != askedAgainAtTap_) {
            askedAgainAtTap_ = run->signInsAskedAgain;
            if (driver.tap(ui::Query::id("tryAgainButton"))) {
                run->say("== " + titles_[next_] + " did not load: Try Again ==");
                tappedAt_ = now;
                return;
            }
        }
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
        run->endWhenSettled(nullptr, 0, "");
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

    // Taps the next title; one not on view is scrolled for, once the scrolling before has come to rest.
    void tapTitle(const RunState& run, VLStackViewController& stack, ui::Driver& driver,
                  LoopClock::time_point now) {
        if (auto list = scrolled_.lock())
            if (list->isTracking() || list->isDragging() || list->isDecelerating() ||
                list->isScrollAnimating())
                return;
        if (auto view = driver.find(ui::Query::text(titles_[next_]))) {
            if (!driver.tap(view)) return;
            tapped_ = true;
            tappedAt_ = now;
            askedAgainAtTap_ = run.signInsAskedAgain;
            missingSince_.reset();
            return;
        }
        if (!missingSince_) missingSince_ = now;
        if (now - *missingSince_ < kLookBeforeScrolling || !stack.mainMenu()) return;
        if (auto list = scrollForMore(driver, *stack.mainMenu()->view(), next_ == 0)) {
            scrolled_ = list;
            missingSince_.reset();
        }
    }

    std::vector<std::string> titles_;
    std::size_t next_ = 0;
    bool tapped_ = false;
    // The run's one answer to the profile chooser and the PIN offer: the walk's.
    ProfileChoice profileChoice_;
    bool castIntroductionDismissed_ = false;
    LoopClock::time_point tappedAt_;
    // How often the run had been asked to sign in again at the tap.
    int askedAgainAtTap_ = 0;
    LoopClock::time_point menuTappedAt_;
    LoopClock::time_point since_ = LoopClock::now();
    // The screen the last tap opened has loaded since; no transfer has been running since.
    std::optional<LoopClock::time_point> loadedAt_;
    std::optional<LoopClock::time_point> quietAt_;
    // The title has been looked for since; the list last scrolled for it.
    std::optional<LoopClock::time_point> missingSince_;
    std::weak_ptr<ui::ScrollView> scrolled_;
    // The catalogue-change notice's button, once tapped.
    std::weak_ptr<ui::View> noticeAnswered_;
};

}  // namespace

std::shared_ptr<fnd::Timer> schedulePathWalk(const std::shared_ptr<RunState>& run,
                                             std::vector<std::string> titles) {
    return scheduleWalk(run, std::make_shared<PathWalk>(std::move(titles)));
}

}  // namespace demo::run
