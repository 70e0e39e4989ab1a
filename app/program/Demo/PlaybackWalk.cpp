// The playback at the end of a walk (--play, --play-for, --subtitles): the play button pressed, the
// first picture timed, the subtitles chosen in the player's picker, the player shown playing, and after
// --play-for the player closed with Done, each as a person does it.
#include <ostream>

#include "Demo/AppRun.h"
#include "Demo/AppRunner.h"
#include "GoogleCast/VLCastManager.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Numbers.h"
#include "media/MediaSelection.h"
#include "media/PlayerLayer.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace demo::run {

namespace {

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

// A position or a duration in whole seconds; the receiver's come from outside, so "?" for one that is
// not a number of seconds.
std::string wholeSeconds(double seconds) {
    const auto whole = fnd::checkedInteger<long long>(seconds);
    return whole ? std::to_string(*whole) : std::string("?");
}

// The native engine of a player screen, if it plays on the device.
std::shared_ptr<VLNativeVideoPlayer> engineOf(const std::shared_ptr<VLDRMVideoPlayerViewController>& player) {
    return player ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer()) : nullptr;
}

// The player's picture is up: set up, with a frame ready to show.
bool pictureUp(const std::shared_ptr<VLDRMVideoPlayerViewController>& player) {
    auto engine = engineOf(player);
    return engine && player->playerSetupDone() && engine->playerLayer() &&
           engine->playerLayer()->isReadyForDisplay();
}

// Looks for the first picture after the press every 5 ms, and prints how long it took.
// Whether a screen is still presented over the window's root, or a navigation stack is still moving: the
// picture after Done waits for both to settle (the container pushes the last title's page as it goes).
bool screensMoving(const ui::ViewControllerPtr& screen) {
    if (!screen) return false;
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(screen);
        navigation && navigation->isTransitioning())
        return true;
    for (const auto& child : screen->childViewControllers())
        if (screensMoving(child)) return true;
    return false;
}

bool leavingPlayback() {
    auto key = ui::Application::shared().keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    return root && (root->presentedViewController() || screensMoving(root));
}

std::shared_ptr<fnd::Timer> timeFirstPicture(const std::weak_ptr<RunState>& weakRun,
                                             std::chrono::steady_clock::time_point pressedAt) {
    return fnd::Timer::scheduled(0.005, true, [weakRun, pressedAt](fnd::Timer& timer) {
        auto run = weakRun.lock();
        if (!run) return timer.invalidate();
        if (!pictureUp(shownPlayer())) return;
        timer.invalidate();
        const auto taken = std::chrono::steady_clock::now() - pressedAt;
        run->say("== first picture " +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(taken).count()) +
                 " ms after the press ==");
    });
}

class PlaybackWalk {
  public:
    void step(const std::shared_ptr<RunState>& run, fnd::Timer& timer) {
        if (endsAtFailureShown(*run)) return timer.invalidate();
        ui::Driver driver(ui::Application::shared());
        const auto now = LoopClock::now();
        // Shown once the player has come in: a picture of it sliding in shows it half in.
        auto fail = [&](int code, const std::string& message) {
            timer.invalidate();
            run->endWhenSettled("playback failed", code, message);
        };
        // The app asks for a new sign-in, its alert over the sign-in window (the service refused the
        // title's session, no longer knowing the sign-in): with an account the run answers it and signs
        // in again, and the player starts again by itself once it has, so the walk waits, its time
        // counting from then; without one the run ends, as where nothing is stored.
        if (signInWindowUp()) {
            if (!run->canSignIn) {
                timer.invalidate();
                return run->endWhenSettled("sign-in", 3, kSignInNeeded);
            }
            since_ = now;
            return;
        }
        if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(driver.topAlert()))
            return fail(5, "playback failed: " + describeAlert(*alert));
        if (run->cast && !castConnected_) {
            if (auto missing = connectToReceiver(*run, driver, now)) return fail(4, *missing);
            return;
        }
        if (!pressed_) {
            if (now - since_ > std::chrono::seconds(30)) return fail(4, "no play button");
            return press(run, driver, now);
        }
        auto player = player_.lock();
        if (!player) {
            player = shownPlayer();
            player_ = player;
        }
        if (!shown_ && run->cast) {
            if (now - since_ > std::chrono::seconds(60))
                return fail(5, "casting failed: the receiver did not play within 60 seconds");
            return awaitReceiver(*run, player, now);
        }
        if (!shown_) {
            if (now - since_ > std::chrono::seconds(60))
                return fail(5, "playback failed: the picture did not show within 60 seconds");
            return awaitPicture(*run, player, now);
        }
        auto engine = engineOf(player);
        if (run->subtitles && !subtitlesChosen_) {
            if (!engine) return fail(5, "playback failed: the player has no engine");
            if (auto missing = chooseSubtitles(*run, driver, *player, *engine, *run->subtitles, now))
                return fail(4, *missing);
            return;
        }
        if (!shownPlaying_) {
            if (!showWithSubtitle(*run, engine.get(), "playing", subtitlesChosenAt_, now)) return;
            shownPlaying_ = true;
            if (run->playFor) return;
            timer.invalidate();
            return run->endWhenSettled(nullptr, 0, "");
        }
        // The tablet's episode screen casts in its own picture, with no player to close.
        if (!closing_ && !player && run->cast) {
            const auto playedUntil = playingSince_ + std::chrono::duration<double>(*run->playFor);
            if (now < playedUntil) return;
            run->show("played");
            timer.invalidate();
            return run->endWhenSettled(nullptr, 0, "");
        }
        if (!closing_) return playOnThenClose(*run, driver, player, engine.get(), now);
        // The session ends with its DELETE; the player has gone once the container closed and the
        // screens beneath it have stopped moving.
        const bool leaving = (player && player->tearingDown()) || leavingPlayback();
        if (leaving && now - since_ < std::chrono::seconds(10)) return;
        timer.invalidate();
        run->endWhenSettled(nullptr, 0, "");
    }

  private:
    void press(const std::shared_ptr<RunState>& run, ui::Driver& driver, LoopClock::time_point now) {
        // Timed from before the tap: the tap itself runs the loop until it settles, and the player's
        // presentation and its first requests happen in that pass.
        const auto pressedAt = std::chrono::steady_clock::now();
        if (!driver.tap(ui::Query::id("playButton"))) return;
        pressed_ = true;
        since_ = now;
        run->say("== pressing play ==");
        run->keep(timeFirstPicture(run, pressedAt));
    }

    // One step of connecting to the first receiver through the title screen's cast button and its list,
    // as a person does. Answers why it cannot be done, or nothing (castConnected_ says when it is done).
    std::optional<std::string> connectToReceiver(RunState& run, ui::Driver& driver,
                                                 LoopClock::time_point now) {
        auto manager = VLAppEnvironment::current().castManager();
        if (!manager) return "the application has no cast manager";
        if (manager->castState() >= VLCastState::Connected) {
            castConnected_ = true;
            since_ = now;
            const auto& device = manager->connectedDevice();
            run.say("== connected to the receiver \"" + (device ? device->friendlyName : std::string()) +
                    "\" ==");
            return std::nullopt;
        }
        if (now - since_ > std::chrono::seconds(30))
            return "no cast receiver connected within 30 seconds (is vantor-receiver running, and "
                   "VANTOR_CAST_RECEIVERS and VANTOR_CAST_TRUST_ROOTS set as it prints them?)";
        if (manager->castState() == VLCastState::Connecting || receiverChosen_) return std::nullopt;
        if (dismissCastIntroduction(driver)) return std::nullopt;
        // The button shows once a receiver has been found; one tap opens the list.
        if (!castListSince_) {
            if (driver.tap(ui::Query::className("VLCastButton"))) {
                castListSince_ = now;
                run.say("== tapping the cast button ==");
            }
            return std::nullopt;
        }
        // Then the wait for the list and its first receiver, tapped once the list has come to rest.
        const auto& devices = manager->deviceScanner()->devices();
        auto row = devices.empty() ? nullptr : driver.find(ui::Query::text(devices.front().friendlyName));
        if (!row || screenComingIn()) {
            if (now - *castListSince_ <= kReceiverListWait) return std::nullopt;
            return "the cast button's list did not show a receiver within " +
                   std::to_string(kReceiverListWait.count()) + " seconds of the tap";
        }
        const std::string name = devices.front().friendlyName;
        if (driver.tap(row)) {
            receiverChosen_ = true;
            run.say("== choosing the receiver \"" + name + "\" ==");
        }
        return std::nullopt;
    }

    // A presented screen (the phone's receiver list) still sliding in.
    static bool screenComingIn() { return anyPresented(&ui::ViewController::isBeingPresented); }

    // The phone casts from the player screen; the tablet's episode screen casts in its own picture,
    // with no player. Shown once the receiver plays and the casting layout has faded in.
    void awaitReceiver(RunState& run, const std::shared_ptr<VLDRMVideoPlayerViewController>& player,
                       LoopClock::time_point now) {
        auto manager = VLAppEnvironment::current().castManager();
        if ((player && player->engineSwitch()->type() != VLVideoPlayerType::Chromecast) || !manager ||
            !manager->isPlaying() || !manager->currentCastingItem()) {
            readySince_.reset();
            return;
        }
        // Where it started, not where it is once the layout has settled.
        if (!readySince_) {
            readySince_ = now;
            startPosition_ = manager->currentPosition();
        }
        if (now - *readySince_ < std::chrono::seconds(1)) return;
        shown_ = true;
        playingSince_ = now;
        const auto& device = manager->connectedDevice();
        run.say("== casting to \"" + (device ? device->friendlyName : std::string()) + "\" from " +
                wholeSeconds(startPosition_) + " s of " + wholeSeconds(manager->duration()) + " s ==");
    }

    void awaitPicture(RunState& run, const std::shared_ptr<VLDRMVideoPlayerViewController>& player,
                      LoopClock::time_point now) {
        if (!pictureUp(player)) {
            readySince_.reset();
            return;
        }
        // The loading view fades once the engine stops buffering. Where it started, as for the cast.
        auto engine = engineOf(player);
        if (!readySince_) {
            readySince_ = now;
            startPosition_ = engine->currentPosition();
        }
        if (player->isLoadingIndicatorShown() && now - *readySince_ < std::chrono::seconds(5)) return;
        if (now - *readySince_ < std::chrono::milliseconds(600)) return;
        shown_ = true;
        playingSince_ = now;
        run.say("== playing from " + wholeSeconds(startPosition_) + " s of " +
                wholeSeconds(engine->duration()) + " s ==");
    }

    // One step of choosing the subtitles in the player's picker, as a person does: the controls
    // brought back with a tap, the subtitle button, the language's row, Done. Answers why it cannot be
    // done, or nothing (subtitlesChosen_ says when it is done).
    std::optional<std::string> chooseSubtitles(RunState& run, ui::Driver& driver,
                                               const VLDRMVideoPlayerViewController& player,
                                               const VLNativeVideoPlayer& engine, const std::string& language,
                                               LoopClock::time_point now) {
        if (!engine.subtitleGroup()) {
            if (now - playingSince_ > std::chrono::seconds(30)) return "the title has no subtitles";
            return std::nullopt;
        }
        auto option = subtitleOption(engine, language);
        if (!option) return "the title has no subtitles in " + language;
        if (!driver.exists(ui::Query::id("subtitleAndAudioCollectionView"))) {
            pickerSince_.reset();
            if (pickerDone_) {
                subtitlesChosen_ = true;
                subtitlesChosenAt_ = now;
                run.say("== subtitles \"" + VLHelper::vtlm_localizedDisplayName(*option) +
                        "\" chosen in the picker ==");
                return std::nullopt;
            }
            if (bringBackControls(driver, &player, "subtitleButton", now)) return std::nullopt;
            driver.tap(ui::Query::id("subtitleButton"));
            return std::nullopt;
        }
        // Once it has slid in.
        if (!pickerSince_) pickerSince_ = now;
        if (now - *pickerSince_ < std::chrono::milliseconds(600)) return std::nullopt;
        if (!rowTapped_) {
            if (tapSubtitleRow(driver, VLHelper::vtlm_localizedDisplayName(*option))) rowTapped_ = true;
            return std::nullopt;
        }
        // The picker's Done, not the player's beneath it.
        for (const auto& done : driver.findAll(ui::Query::text("Done")))
            if (done->accessibilityIdentifier() != "doneButton" && driver.tap(done)) {
                pickerDone_ = true;
                break;
            }
        return std::nullopt;
    }

    // The subtitles' list comes first: the left column of the grid, the upper section of the stacked
    // lists (an audio track may bear the same name).
    static bool tapSubtitleRow(ui::Driver& driver, const std::string& name) {
        std::shared_ptr<ui::View> row;
        auto place = [](const ui::View& view) {
            const auto frame = view.convertRectToView(view.bounds(), nullptr);
            return std::make_pair(frame.minX(), frame.minY());
        };
        for (const auto& label : driver.findAll(ui::Query::text(name)))
            if (label->accessibilityIdentifier() == "pickerLanguageLabel" &&
                (!row || place(*label) < place(*row)))
                row = label;
        return row && driver.tap(row);
    }

    // The controls may have hidden themselves: a tap on the picture brings them back first, then time
    // for it to count as a single tap and slide them in. Answers whether they were not there.
    bool bringBackControls(ui::Driver& driver, const VLDRMVideoPlayerViewController* player,
                           const char* control, LoopClock::time_point now) {
        if (!(player && player->controlsHidden()) && driver.exists(ui::Query::id(control))) return false;
        if (now - lastTap_ > std::chrono::seconds(1)) {
            driver.tap(ui::Query::id("playerView"));
            lastTap_ = now;
        }
        return true;
    }

    // With subtitles the player is shown once one is on the picture (bounded: they come and go).
    static bool showWithSubtitle(RunState& run, const VLNativeVideoPlayer* engine, const char* when,
                                 LoopClock::time_point awaitedSince, LoopClock::time_point now) {
        const std::string shown = engine ? captionsShown(*engine) : std::string();
        if (run.subtitles && shown.empty() && now - awaitedSince < std::chrono::seconds(15)) return false;
        if (run.subtitles) run.say("== subtitle \"" + shown + "\" on the picture ==");
        run.show(when);
        return true;
    }

    // Plays on for --play-for, shows the player once more and closes it with Done.
    void playOnThenClose(RunState& run, ui::Driver& driver,
                         const std::shared_ptr<VLDRMVideoPlayerViewController>& player,
                         const VLNativeVideoPlayer* engine, LoopClock::time_point now) {
        const auto playedUntil = playingSince_ + std::chrono::duration<double>(*run.playFor);
        if (now < playedUntil) return;
        if (!shownPlayed_) {
            if (!showWithSubtitle(run, engine, "played", playedUntil, now)) return;
            shownPlayed_ = true;
        }
        const double position =
            player && player->currentVideoPlayer() ? player->currentVideoPlayer()->currentPosition() : 0;
        if (bringBackControls(driver, player.get(), "doneButton", now)) return;
        if (!driver.tap(ui::Query::id("doneButton"))) return;
        closing_ = true;
        since_ = now;
        run.say("== Done at " + wholeSeconds(position) + " s ==");
    }

    // How long the cast button's list may take to show a receiver.
    static constexpr std::chrono::seconds kReceiverListWait{10};
    bool castConnected_ = false;
    std::optional<LoopClock::time_point> castListSince_;
    bool receiverChosen_ = false;
    bool pressed_ = false;
    bool shown_ = false;
    bool subtitlesChosen_ = false;
    bool shownPlaying_ = false;
    bool shownPlayed_ = false;
    bool closing_ = false;
    LoopClock::time_point since_ = LoopClock::now();
    LoopClock::time_point playingSince_;
    std::optional<LoopClock::time_point> readySince_;
    // The position when the picture or the receiver was first ready.
    double startPosition_ = 0;
    LoopClock::time_point lastTap_;
    // The picker's steps: when it came up, its row and its Done tapped.
    std::optional<LoopClock::time_point> pickerSince_;
    bool rowTapped_ = false;
    bool pickerDone_ = false;
    LoopClock::time_point subtitlesChosenAt_;
    std::weak_ptr<VLDRMVideoPlayerViewController> player_;
};

}  // namespace

std::shared_ptr<fnd::Timer> schedulePlayback(const std::shared_ptr<RunState>& run) {
    return scheduleWalk(run, std::make_shared<PlaybackWalk>());
}

}  // namespace demo::run
