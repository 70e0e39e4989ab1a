// The controls of the player screen, the user's play, pause, seek and Done, the alerts and the
// application's moves to and from the background.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>

#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/VLAirplayInformationView.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLSeekCache.h"
#include "Playback/VLConvivaController.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/BlurredBackgroundView.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "net/Reachability.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Slider.h"
#include "ui/View.h"

namespace {

// Drives the toolbars, time labels and seek bar, and carries the user's commands to whichever
// engine is current, the device's player or a receiver. userPlayerState_ records what the user
// wants, which can differ from what the engine is doing, and the session is told of plays, pauses
// and seeks. A single hide timer is started, pushed back or cancelled by touches, held controls
// and seeking, and external playback keeps it from starting. During a seek two flags in turn
// decide who moves the slider: first the user, then a wait for the engine to catch up. Closing
// stops the timers before the teardown.
std::string upper(const std::string& text) {
    return fnd::uppercase(text);
}

}  // namespace

// ---- Show and hide ----

void VLDRMVideoPlayerViewController::setControlsHidden(bool hidden) {
    // A shrunk screen leaves its toolbars where they are. External playback refuses only the
    // hiding; showing still goes through.
    if (!isPrimaryViewController_) return;
    if (hidden && engines_->current() && engines_->current()->externalPlaybackActive()) return;
    // Must be set before the timer is started below: startHideControlTimer() returns at once while
    // this flag is true.
    controlsHidden_ = hidden;
    if (hidden)
        cancelHideControlTimer();
    else
        startHideControlTimer();
    auto top = topToolbar_;
    auto bottom = bottomToolbar_;
    auto root = view();
    ui::Application::shared().setStatusBarHidden(hidden, ui::StatusBarAnimation::Slide);
    setNeedsStatusBarAppearanceUpdate();
    // Captions rise before the toolbar slides in, so it never covers them on the way up.
    if (!hidden) {
        captionsClearOfControls_ = true;
        placeCaptions();
    }
    ui::View::animate(
        0.5,
        [top, bottom, root, hidden] {
            if (!root) return;
            const auto bounds = root->bounds();
            if (top) {
                auto frame = top->frame();
                frame.origin.y = hidden ? -frame.size.height : 0;
                top->setFrame(frame);
            }
            if (bottom) {
                auto frame = bottom->frame();
                // In bounds 320 high, a toolbar of 60 sits at y 260 when shown and at 322 when
                // hidden, 2 points past the edge.
                frame.origin.y = hidden ? bounds.size.height + 2 : bounds.size.height - frame.size.height;
                bottom->setFrame(frame);
            }
        },
        std::weak_ptr<VLDRMVideoPlayerViewController>(sharedScreen()),
        [](VLDRMVideoPlayerViewController& screen, bool) {
            // Down again once the toolbar has gone, not while it still slides over them.
            if (!screen.controlsHidden_ || !screen.captionsClearOfControls_) return;
            // The state is read after the slide, not when it began: if the controls were shown
            // again meanwhile, the captions stay raised.
            screen.captionsClearOfControls_ = false;
            screen.placeCaptions();
        });
}

// The toolbar's height while captions must clear it, otherwise 0. A shrunk screen gets 0 whatever
// the flag says.
double VLDRMVideoPlayerViewController::captionBottomInset() const {
    const bool clear = captionsClearOfControls_ && isPrimaryViewController_ && bottomToolbar_;
    return clear ? bottomToolbar_->frame().size.height : 0;
}

void VLDRMVideoPlayerViewController::placeCaptions() {
    // Only the native player takes the inset; for another engine, or none, the cast gives null and
    // nothing is placed.
    if (auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device()))
        native->setCaptionBottomInset(captionBottomInset());
}

void VLDRMVideoPlayerViewController::autoHideControls() {
    // Checked again when the timer fires, since a control may have been grabbed or the screen
    // shrunk after it was started.
    if (isPrimaryViewController_ && !controlsHeld()) setControlsHidden(true);
}

void VLDRMVideoPlayerViewController::startHideControlTimer() {
    if (controlsHidden_ || !isPrimaryViewController_ || controlsHeld()) return;
    if (engines_->current() && engines_->current()->externalPlaybackActive()) return;
    // A timer already running is pushed back, so two never count down side by side.
    if (hideControlsTimer_ && hideControlsTimer_->isValid()) {
        resetHideControlTimer();
        return;
    }
    // The timer gets a weak reference, so a pending countdown doesn't keep a closed screen alive.
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    hideControlsTimer_ =
        fnd::Timer::scheduled(kHideControlsDelay, false, weak,
                              [](VLDRMVideoPlayerViewController& s, fnd::Timer&) { s.autoHideControls(); });
}

void VLDRMVideoPlayerViewController::resetHideControlTimer() {
    // Only a running timer is moved. One that was cancelled or has fired stays off until
    // startHideControlTimer() makes a new one.
    if (!hideControlsTimer_ || !hideControlsTimer_->isValid() || !isPrimaryViewController_) return;
    if (engines_->current() && engines_->current()->externalPlaybackActive()) return;
    // The full delay counts from now; what was left of the old countdown is not added.
    hideControlsTimer_->setFireDate(fnd::currentClock().now() + kHideControlsDelay);
}

void VLDRMVideoPlayerViewController::cancelHideControlTimer() {
    if (hideControlsTimer_) hideControlsTimer_->invalidate();
    // touchesMoved() looks at this pointer, so it is cleared along with the timer.
    hideControlsTimer_.reset();
}

void VLDRMVideoPlayerViewController::tapGestureRecognizerTriggered() {
    // A single tap waits for the double tap to fail, by its timer: the finger may be on a control by
    // then, and the controls stay under it.
    if (!controlsHidden_ && controlsHeld()) return;
    resetHideControlTimer();
    setControlsHidden(!controlsHidden_);
}

// Both ways of lifting the finger and the cancelled touch must all report the end. If one were
// left out, the control would stay in heldControls_ after the touch was over.
void VLDRMVideoPlayerViewController::watchHolds(const std::shared_ptr<ui::Control>& control) {
    if (!control) return;
    auto self = sharedScreen();
    control->addTarget(self, &VLDRMVideoPlayerViewController::controlTouchDown, ui::ControlEvents::TouchDown);
    control->addTarget(self, &VLDRMVideoPlayerViewController::controlTouchUp,
                       ui::ControlEvents::TouchUpInside | ui::ControlEvents::TouchUpOutside |
                           ui::ControlEvents::TouchCancel);
}

void VLDRMVideoPlayerViewController::controlTouchDown(const std::shared_ptr<ui::Control>& control) {
    // The list holds plain addresses that own nothing. A second touch down on the same control
    // adds no second entry.
    if (!control) return;
    if (std::find(heldControls_.begin(), heldControls_.end(), control.get()) == heldControls_.end())
        heldControls_.push_back(control.get());
    cancelHideControlTimer();
}

void VLDRMVideoPlayerViewController::controlTouchUp(const std::shared_ptr<ui::Control>& control) {
    if (!control) return;
    // Taken out before holdEnded() asks whether anything is still held; with a second control
    // under another finger the countdown stays off.
    std::erase(heldControls_, control.get());
    holdEnded();
}

// Runs before the control's own action, which may pause or close: a paused player keeps its controls.
void VLDRMVideoPlayerViewController::holdEnded() {
    if (controlsHeld() || tearingDown_ || userPlayerState_ != VLUserPlayerState::Playing) return;
    startHideControlTimer();
}

void VLDRMVideoPlayerViewController::touchesBegan(const ui::TouchList& touches, const ui::Event* event) {
    VLRootViewController::touchesBegan(touches, event);
    // One touch on either toolbar is enough to stop the countdown; the end of the touch starts it
    // afresh.
    for (const auto& touch : touches) {
        if (!touch) continue;
        const auto point = touch->locationInView(view());
        if ((topToolbar_ && topToolbar_->frame().contains(point)) ||
            (bottomToolbar_ && bottomToolbar_->frame().contains(point))) {
            cancelHideControlTimer();
            return;
        }
    }
}

void VLDRMVideoPlayerViewController::touchesMoved(const ui::TouchList& touches, const ui::Event* event) {
    VLRootViewController::touchesMoved(touches, event);
    // After a touch on a toolbar the timer is gone, so moving the finger there doesn't bring it
    // back.
    if (hideControlsTimer_) resetHideControlTimer();
}

void VLDRMVideoPlayerViewController::touchesEnded(const ui::TouchList& touches, const ui::Event* event) {
    VLRootViewController::touchesEnded(touches, event);
    startHideControlTimer();
}

void VLDRMVideoPlayerViewController::touchesCancelled(const ui::TouchList& touches, const ui::Event* event) {
    VLRootViewController::touchesCancelled(touches, event);
    // A touch taken away by the system restarts the countdown too, or the controls would stay up
    // after it.
    startHideControlTimer();
}

// ---- What the controls show ----

void VLDRMVideoPlayerViewController::timerUpdate() {
    updatePlaybackUI();
}

void VLDRMVideoPlayerViewController::updatePlaybackUI() {
    // For the device's player the user's wish is enough, so the button keeps showing pause while
    // the engine buffers at rate 0. Another engine is judged by its rate alone.
    const bool playing = (userPlayerState_ == VLUserPlayerState::Playing && engines_->current() &&
                          engines_->current() == engines_->device()) ||
                         (engines_->current() && engines_->current()->rate() != 0);
    if (playPauseButton_)
        playPauseButton_->setImage(gfx::Image::named(playing ? "btn_pause" : "btn_play_white"),
                                   ui::ControlState::Normal);
    if (airplayInformationView_) {
        // The receiver may have moved on to another title (its own next episode).
        auto manager = castManager();
        // Titles are compared by guid, so the same title held in another object is no change.
        if (manager && engines_->current() == manager && manager->currentCastingItem() && session_->item() &&
            manager->currentCastingItem()->guid() != session_->item()->guid()) {
            session_->setItem(manager->currentCastingItem());
            updateLoadingViewInformation();
        }
        airplayInformationView_->updateInformationForItem(session_->item());
    }
    updateSeekBar();
}

void VLDRMVideoPlayerViewController::updateLoadingViewInformation() {
    if (!session_->item() || !titleLabel_ || !descriptionLabel_) return;
    const auto& item = *session_->item();
    // An episode name decides the layout. Series "Harbour", season "2", episode 5 gives "HARBOUR"
    // over "Season 2 / Episode 5" in English; a missing season or number drops out together with
    // its slash.
    if (!item.episode().empty()) {
        titleLabel_->setText(upper(item.series()));
        std::vector<std::string> parts;
        if (const auto season = item.season(); !season.empty())
            parts.push_back(fnd::formatTemplate("%@ %@", {localized("Season"), season}));
        if (auto number = item.episodeInSeason())  // 0 is an episode too
            parts.push_back(fnd::formatTemplate("%@ %@", {localized("Episode"), std::to_string(*number)}));
        descriptionLabel_->setText(fnd::join(parts, " / "));
    } else {
        titleLabel_->setText(upper(item.title()));
        descriptionLabel_->setText("");
    }
}

namespace {

// A position or length as the labels show it: none of the engine's numbers (a receiver's 1e300, NaN)
// becomes more than the whole seconds an integer holds, and nothing shows below zero.
std::string shownTime(double seconds) {
    // A position of -3 is raised to 0, and a number that has no integer at all falls back to 0, so
    // both show as 0:00.
    return VLDRMVideoPlayerViewController::timeStringFromSeconds(
        fnd::clampedInteger<std::int64_t>(seconds, 0, std::numeric_limits<std::int64_t>::max()).value_or(0));
}

}  // namespace

// 125 gives 2:05 and 3725 gives 1:02:05: hours appear only when there are some, and the leading
// number is never padded.
std::string VLDRMVideoPlayerViewController::timeStringFromSeconds(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const long long hours = seconds / 3600;
    const long long minutes = (seconds % 3600) / 60;
    const long long rest = seconds % 60;
    // Room to spare: the largest 64-bit count of seconds makes 16 digits of hours, plus six
    // characters for minutes and seconds and the closing zero.
    char text[48];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
    return text;
}

void VLDRMVideoPlayerViewController::updateSeekBar() {
    if (!seekSlider_ || !engines_->current()) return;
    const double position = engines_->current()->currentPosition();
    const double length = engines_->current()->duration();
    // The slider has three owners: the user during a drag, the last seek target until the engine
    // nears it, and the engine's position the rest of the time.
    if (isUserSeeking_) {
        // the slider is the user's
    } else if (waitingForSeekToNormalize_) {
        // After a seek from 100 to 600 the engine may still report 100; the gap of 500 holds the
        // slider at 600. Once it reports 593 the gap is 7, and the slider follows again. Without
        // the wait it would jump back to the old place.
        if (std::fabs(seekSlider_->value() - position) <= 10.0) {
            waitingForSeekToNormalize_ = false;
            seekSlider_->setValue(position);
        }
    } else {
        seekSlider_->setValue(position);
        if (durationLabel_) durationLabel_->setText(shownTime(position));
    }
    // A length of 0 or NaN fails this test: the position label fades out and the length label
    // keeps its text.
    if (length > 0) {
        if (durationLabel_) {
            // Read from the slider, not the engine, so the label follows the finger during a drag
            // and the target after it.
            durationLabel_->setText(shownTime(seekSlider_->value()));
            durationLabel_->setAlpha(1);
        }
        if (timeRemainingLabel_) timeRemainingLabel_->setText(shownTime(length));
    } else if (durationLabel_) {
        durationLabel_->setAlpha(0);
    }
}

void VLDRMVideoPlayerViewController::setLoadingIndicatorHidden(bool hidden) {
    loadingIndicatorHidden_ = hidden;
    auto title = titleLabel_;
    auto description = descriptionLabel_;
    auto spinner = activityIndicator_;
    auto placeholder = blurredPlaceholderView_;
    const bool external = engines_->current() && engines_->current()->externalPlaybackActive();
    if (external && airplayInformationView_) {
        // The panel shows the buffering instead.
        for (auto* v : {static_cast<ui::View*>(title.get()), static_cast<ui::View*>(description.get()),
                        static_cast<ui::View*>(spinner.get()), static_cast<ui::View*>(placeholder.get())})
            if (v) v->setAlpha(0);
        airplayInformationView_->setBuffering(!hidden);
        return;
    }
    if (!hidden) {
        if (spinner) spinner->startAnimating();
        ui::View::animate(0.3, [title, description, spinner, external] {
            // external can be true here only when the AirPlay panel doesn't exist. The texts then
            // stay hidden, but the spinner still shows.
            if (title) title->setAlpha(external ? 0 : 1);
            if (description) description->setAlpha(external ? 0 : 1);
            if (spinner) spinner->setAlpha(1);
        });
    } else {
        // The placeholder only ever fades out in this method. Showing the indicator again doesn't
        // bring it back, so later buffering leaves the picture in view behind the spinner.
        ui::View::animate(0.3, [title, description, spinner, placeholder] {
            for (auto* v : {title.get(), description.get()})
                if (v) v->setAlpha(0);
            if (spinner) spinner->setAlpha(0);
            if (placeholder) placeholder->setAlpha(0);
        });
    }
}

// ---- Play, pause, Done, zoom ----

void VLDRMVideoPlayerViewController::playPauseTapped() {
    // Toggles what the user asked for, not the engine's rate: a tap while buffering pauses.
    if (userPlayerState_ == VLUserPlayerState::Playing)
        pause();
    else
        play();
    updatePlaybackUI();
}

void VLDRMVideoPlayerViewController::play() {
    if (tearingDown_) return;
    // Set before the renewal, because its callback reads it: a pause tapped while the session is
    // being renewed keeps playback from starting.
    userPlayerState_ = VLUserPlayerState::Playing;
    session_->restartAnalyticsIfNeeded();
    // After a long pause the session is renewed before playing on, if the user still wants to play.
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    // A true result means the callback will start playback later, so this call must not. On false
    // there is nothing to wait for and playback starts below.
    if (session_->renewBeforePlaying([weak] {
            auto self = weak.lock();
            if (self && !self->tearingDown_ && self->userPlayerState_ == VLUserPlayerState::Playing)
                self->internalPlay();
        }))
        return;
    internalPlay();
}

void VLDRMVideoPlayerViewController::internalPlay() {
    session_->playing();
    if (engines_->current()) engines_->current()->play();
    startHideControlTimer();
}

void VLDRMVideoPlayerViewController::pause() {
    if (tearingDown_) return;
    if (engines_->current()) engines_->current()->pause();
    session_->paused();
    cancelHideControlTimer();
    userPlayerState_ = VLUserPlayerState::Paused;
}

void VLDRMVideoPlayerViewController::doneTapped() {
    // Timers go first so that none fires into a screen already torn down. The teardown comes
    // before the delegate is told and the screen is dismissed.
    stopTimers();
    tearDown();
    if (auto d = delegate()) d->dismissPlayer();
    dismissViewControllerAnimated(true);
    VLAppEnvironment::current().setAllowLandscape(false);
}

void VLDRMVideoPlayerViewController::stopTimers() {
    if (engines_->onDevice()) cancelHideControlTimer();
    session_->stopTimers();
    // The field keeps the dead timer, so appearing again schedules no new interface timer.
    if (uiUpdateTimer_) uiUpdateTimer_->invalidate();
}

// Upright the whole picture shows and a zoom changes nothing: the flag stays as it was, so the first
// zoom once turned zooms.
void VLDRMVideoPlayerViewController::zoomTapped() {
    // Zooming out works in either orientation, so a picture zoomed in landscape can still be reset
    // after turning upright. Zooming in needs landscape.
    if (isZoomEnabled_) {
        // The thumbnail takes the same fit as the picture it stands in for: whole when zoomed out,
        // cropped to fill when zoomed in.
        if (seekImageView_) seekImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        if (zoomButton_) zoomButton_->setImage(gfx::Image::named("btn_zoom"), ui::ControlState::Normal);
        if (engines_->current()) engines_->current()->setZoomedIn(false);
        isZoomEnabled_ = false;
    } else if (fnd::isLandscape(ui::Application::shared().statusBarOrientation())) {
        if (engines_->current()) engines_->current()->setZoomedIn(true);
        if (seekImageView_) seekImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
        if (zoomButton_) zoomButton_->setImage(gfx::Image::named("btn_zoom_out"), ui::ControlState::Normal);
        isZoomEnabled_ = true;
    }
}

// ---- Seeking ----

void VLDRMVideoPlayerViewController::seekBarTouched() {
    // From here the interface timer's updates leave the slider alone, or they would pull it from
    // under the finger.
    isUserSeeking_ = true;
    if (seekCache_ && seekImageView_) seekImageView_->setAlpha(1);
    // Rate 0 halts the picture without calling pause(), so userPlayerState_ stays Playing and the
    // end of the seek knows to play on.
    if (engines_->current()) engines_->current()->setRate(0);
    cancelHideControlTimer();
}

void VLDRMVideoPlayerViewController::seekBarChanged() {
    if (!seekSlider_) return;
    // While dragging, only images already cached are shown; a download is asked for once, when the
    // drag ends.
    if (seekCache_ && seekImageView_)
        seekImageView_->setImage(seekCache_->cachedImageForTime(float(seekSlider_->value())));
    resetHideControlTimer();
    // Called for the time label: with isUserSeeking_ set the slider itself isn't moved.
    updateSeekBar();
    session_->noteSeekPosition(seekSlider_->value());
}

void VLDRMVideoPlayerViewController::seekBarDoneSeeking() {
    if (!seekSlider_) return;
    if (loadProgressView_) loadProgressView_->setAlpha(1);
    setLoadingIndicatorHidden(false);
    // The download may outlast the screen, so it holds the image view weakly. A failed one brings
    // no image and leaves the present thumbnail in place.
    if (seekCache_ && seekImageView_)
        if (auto url = seekCache_->urlForImageAtTime(float(seekSlider_->value())))
            seekCache_->downloadAndCacheImageFromURL(
                *url, [weak = std::weak_ptr<ui::ImageView>(seekImageView_)](gfx::ImagePtr image) {
                    if (auto view = weak.lock(); view && image) view->setImage(image);
                });
    // Never past 2 s before the end, never before the start.
    const double length = engines_->current() ? engines_->current()->duration() : seekSlider_->maximumValue();
    // A length of 3600 allows seeks up to 3598. A length of 1 would give -1, which is raised to 0;
    // std::clamp needs its upper bound to be no lower than its lower one.
    const double last =
        std::max(0.0, (std::isfinite(length) ? length : seekSlider_->maximumValue()) - kSeekEndMargin);
    const double target = std::clamp(seekSlider_->value(), 0.0, last);
    // The slider is moved to the corrected target because updateSeekBar() measures the engine's
    // distance from the slider's value.
    if (target != seekSlider_->value()) seekSlider_->setValue(target);
    // Shrunk while casting, a seek also asks the casting delegate to dismiss the chain play.
    if (auto manager = castManager(); manager && manager->isCasting() && !isPrimaryViewController_)
        if (auto casting = castingDelegate()) casting->chromecastChainPlayShouldDismiss();
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    seekCurrentPlayerToTime(target, [weak, target](bool finished) {
        auto self = weak.lock();
        if (!self || !finished) return;
        // The lock screen's position jumps with the picture, as after a seek from the remote controls.
        self->updateTime(target);
        self->isUserSeeking_ = false;
        // The slider passes straight from the user to the wait for the engine, with no update in
        // between that could show the old position.
        self->waitingForSeekToNormalize_ = true;
        if (self->seekImageView_) self->seekImageView_->setAlpha(0);
        // A player the user had paused stays paused at the new place.
        if (self->userPlayerState_ == VLUserPlayerState::Playing && self->engines_->current()) {
            if (self->loadProgressView_) self->loadProgressView_->setAlpha(1);
            self->engines_->current()->play();
        }
    });
    startHideControlTimer();
}

// ---- Alerts ----

void VLDRMVideoPlayerViewController::showErrorAlert(const std::string& title, const std::string& message,
                                                    bool closesPlayer) {
    errorAlert_ = ui::AlertView::create(
        title, message, std::static_pointer_cast<ui::AlertViewDelegate>(sharedScreen()), localized("OK"));
    // An alert that leaves the player open is remembered here, weakly, so that its dismissal can
    // be told apart. For a closing alert the slot is emptied.
    alertKeepingPlayerOpen_ = closesPlayer ? std::weak_ptr<ui::AlertView>() : errorAlert_;
    errorAlert_->show();
}

void VLDRMVideoPlayerViewController::showUnknownPlaybackError(bool timedOut) {
    // Comes before the test for an open alert, so analytics end with the error even when no second
    // alert is shown.
    session_->endAnalyticsWithError("Playback failed.");
    if (errorAlert_) return;
    // With no network the cause is known, so that message replaces both general ones, whatever
    // timedOut says.
    if (net::ReachabilityManager::shared().networkReachabilityStatus() ==
        net::ReachabilityStatus::NotReachable) {
        showErrorAlert("", localized("Sorry, No network connection is available at the moment."), true);
        return;
    }
    showErrorAlert(localized("Error"),
                   localized(timedOut ? "A problem has occured and the service may be temporarily "
                                        "unavailable."
                                      : "We are sorry, but the selected video is currently unavailable."),
                   true);
}

void VLDRMVideoPlayerViewController::didDismissWithButtonIndex(ui::AlertView& alertView, int) {
    // Any dismissed alert clears the slot, so a later failure is shown.
    if (errorAlert_.get() == &alertView) errorAlert_.reset();
    // An empty or expired reference locks to null, which never equals the address of a real alert,
    // so such a dismissal goes on to the test below.
    if (alertKeepingPlayerOpen_.lock().get() == &alertView) {
        alertKeepingPlayerOpen_.reset();
        return;
    }
    // Only an alert that has this screen as its delegate closes the player.
    if (alertView.delegate().get() == static_cast<ui::AlertViewDelegate*>(this)) doneTapped();
}

// ---- Application state ----

void VLDRMVideoPlayerViewController::appBecameActive() {
    if (tearingDown_) return;
    beginRemoteControlEvents();
    setControlsHidden(false);
    // Must follow the call above, which starts the countdown as it shows the controls. Cancelled
    // here, they stay up for the returning user.
    cancelHideControlTimer();
}

void VLDRMVideoPlayerViewController::appWillTerminate() {
    if (tearingDown_) return;
    // The same order as in doneTapped(), but without the delegate or the dismissal, since the
    // application itself is ending.
    stopTimers();
    tearDown();
}

void VLDRMVideoPlayerViewController::appWillResignActive() {
    if (tearingDown_) return;
    // Done before the check for external playback, so the position is also kept while a receiver
    // plays on.
    session_->saveBookmarkForBackground();
    // A receiver keeps playing with the application in the background, so the state, the analytics
    // and the remote controls are left running.
    if (engines_->current() && engines_->current()->externalPlaybackActive()) return;
    if (engines_->current()) engines_->current()->pause();
    // Set before updatePlaybackUI(), which reads it to choose the button's image.
    userPlayerState_ = VLUserPlayerState::Paused;
    // A drag cut off by leaving the application may never report its end; left set, the flag would
    // keep the slider from following the engine.
    isUserSeeking_ = false;
    updatePlaybackUI();
    // play() calls restartAnalyticsIfNeeded(), so analytics can resume when the user plays on.
    session_->endAnalytics();
    endRemoteControlEvents();
}
