// The controls of the player screen, the user's play, pause, seek and Done, the alerts and the
// application's moves to and from the background.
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
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Slider.h"
#include "ui/View.h"

namespace {

std::string upper(const std::string& text) {
    return fnd::uppercase(text);
}

}  // namespace

// ---- Show and hide ----

void VLDRMVideoPlayerViewController::setControlsHidden(bool hidden) {
    if (!isPrimaryViewController_) return;
    if (hidden && currentVideoPlayer_ && currentVideoPlayer_->externalPlaybackActive()) return;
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
    ui::View::animate(0.5, [top, bottom, root, hidden] {
        if (!root) return;
        const auto bounds = root->bounds();
        if (top) {
            auto frame = top->frame();
            frame.origin.y = hidden ? -frame.size.height : 0;
            top->setFrame(frame);
        }
        if (bottom) {
            auto frame = bottom->frame();
            frame.origin.y = hidden ? bounds.size.height + 2 : bounds.size.height - frame.size.height;
            bottom->setFrame(frame);
        }
    });
}

void VLDRMVideoPlayerViewController::autoHideControls() {
    if (isPrimaryViewController_) setControlsHidden(true);
}

void VLDRMVideoPlayerViewController::startHideControlTimer() {
    if (controlsHidden_ || !isPrimaryViewController_) return;
    if (currentVideoPlayer_ && currentVideoPlayer_->externalPlaybackActive()) return;
    if (hideControlsTimer_ && hideControlsTimer_->isValid()) {
        resetHideControlTimer();
        return;
    }
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    hideControlsTimer_ =
        fnd::Timer::scheduled(kHideControlsDelay, false, weak,
                              [](VLDRMVideoPlayerViewController& s, fnd::Timer&) { s.autoHideControls(); });
}

void VLDRMVideoPlayerViewController::resetHideControlTimer() {
    if (!hideControlsTimer_ || !hideControlsTimer_->isValid() || !isPrimaryViewController_) return;
    if (currentVideoPlayer_ && currentVideoPlayer_->externalPlaybackActive()) return;
    hideControlsTimer_->setFireDate(fnd::currentClock().now() + kHideControlsDelay);
}

void VLDRMVideoPlayerViewController::cancelHideControlTimer() {
    if (hideControlsTimer_) hideControlsTimer_->invalidate();
    hideControlsTimer_.reset();
}

void VLDRMVideoPlayerViewController::tapGestureRecognizerTriggered() {
    resetHideControlTimer();
    setControlsHidden(!controlsHidden_);
}

void VLDRMVideoPlayerViewController::touchesBegan(const ui::TouchList& touches, const ui::Event* event) {
    VLRootViewController::touchesBegan(touches, event);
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
    if (hideControlsTimer_) resetHideControlTimer();
}

void VLDRMVideoPlayerViewController::touchesEnded(const ui::TouchList& touches, const ui::Event* event) {
    VLRootViewController::touchesEnded(touches, event);
    startHideControlTimer();
}

void VLDRMVideoPlayerViewController::touchesCancelled(const ui::TouchList& touches, const ui::Event* event) {
    VLRootViewController::touchesCancelled(touches, event);
    startHideControlTimer();
}

// ---- What the controls show ----

void VLDRMVideoPlayerViewController::timerUpdate() {
    updatePlaybackUI();
}

void VLDRMVideoPlayerViewController::updatePlaybackUI() {
    const bool playing = (userPlayerState_ == VLUserPlayerState::Playing && currentVideoPlayer_ &&
                          currentVideoPlayer_ == nativePlayer_) ||
                         (currentVideoPlayer_ && currentVideoPlayer_->rate() != 0);
    if (playPauseButton_)
        playPauseButton_->setImage(gfx::Image::named(playing ? "btn_pause" : "btn_play_white"),
                                   ui::ControlState::Normal);
    if (airplayInformationView_) {
        // The receiver may have moved on to another title (its own next episode).
        auto manager = castManager();
        if (manager && currentVideoPlayer_ == manager && manager->currentCastingItem() && assetItem_ &&
            manager->currentCastingItem()->guid() != assetItem_->guid()) {
            assetItem_ = manager->currentCastingItem();
            updateLoadingViewInformation();
        }
        airplayInformationView_->updateInformationForItem(assetItem_);
    }
    updateSeekBar();
}

void VLDRMVideoPlayerViewController::updateLoadingViewInformation() {
    if (!assetItem_ || !titleLabel_ || !descriptionLabel_) return;
    const auto& item = *assetItem_;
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
    return VLDRMVideoPlayerViewController::timeStringFromSeconds(
        fnd::clampedInteger<std::int64_t>(seconds, 0, std::numeric_limits<std::int64_t>::max()).value_or(0));
}

}  // namespace

std::string VLDRMVideoPlayerViewController::timeStringFromSeconds(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const long long hours = seconds / 3600;
    const long long minutes = (seconds % 3600) / 60;
    const long long rest = seconds % 60;
    char text[48];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
    return text;
}

void VLDRMVideoPlayerViewController::updateSeekBar() {
    if (!seekSlider_ || !currentVideoPlayer_) return;
    const double position = currentVideoPlayer_->currentPosition();
    const double length = currentVideoPlayer_->duration();
    if (isUserSeeking_) {
        // the slider is the user's
    } else if (waitingForSeekToNormalize_) {
        if (std::fabs(seekSlider_->value() - position) <= 10.0) {
            waitingForSeekToNormalize_ = false;
            seekSlider_->setValue(position);
        }
    } else {
        seekSlider_->setValue(position);
        if (durationLabel_) durationLabel_->setText(shownTime(position));
    }
    if (length > 0) {
        if (durationLabel_) {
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
    const bool external = currentVideoPlayer_ && currentVideoPlayer_->externalPlaybackActive();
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
            if (title) title->setAlpha(external ? 0 : 1);
            if (description) description->setAlpha(external ? 0 : 1);
            if (spinner) spinner->setAlpha(1);
        });
    } else {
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
    if (userPlayerState_ == VLUserPlayerState::Playing)
        pause();
    else
        play();
    updatePlaybackUI();
}

void VLDRMVideoPlayerViewController::play() {
    if (tearingDown_) return;
    userPlayerState_ = VLUserPlayerState::Playing;
    const bool native = currentVideoPlayer_ && currentVideoPlayer_ == nativePlayer_;
    if (!convivaController_ && native) {
        if (auto engine = std::dynamic_pointer_cast<VLNativeVideoPlayer>(nativePlayer_);
            engine && engine->player()) {
            convivaController_ = std::make_shared<VLConvivaController>();
            convivaController_->startSessionWithAssetItem(assetItem_);
            convivaController_->attachPlayerToSession(engine->player());
        }
    }
    // After a long pause a new session renews the back end's hold on the stream before playing on.
    if (native && lastPauseTime_ && fnd::currentClock().now() - *lastPauseTime_ > kSessionRenewalPause) {
        // One renewal at a time; it plays on only if the user still wants to play when it is done.
        if (sessionRequestRunning_) return;
        std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
        setupSessionWithCompletion([weak](const std::optional<fnd::URL>& url) {
            auto self = weak.lock();
            if (!self || self->tearingDown_) return;
            if (!url)
                self->endAnalyticsWithError("Failed to set up session");
            else if (self->userPlayerState_ == VLUserPlayerState::Playing)
                self->internalPlay();
        });
        return;
    }
    internalPlay();
}

void VLDRMVideoPlayerViewController::internalPlay() {
    if (nativePlayer_ && currentVideoPlayer_ == nativePlayer_) startCuePointTimer();
    startBookmarkTimer();
    if (currentVideoPlayer_) currentVideoPlayer_->play();
    startHideControlTimer();
}

void VLDRMVideoPlayerViewController::pause() {
    if (tearingDown_) return;
    lastPauseTime_ = fnd::currentClock().now();
    if (currentVideoPlayer_) currentVideoPlayer_->pause();
    saveBookmarkForCurrentLocation();
    stopBookmarkTimer();
    stopCuePointTimer();
    cancelHideControlTimer();
    userPlayerState_ = VLUserPlayerState::Paused;
}

void VLDRMVideoPlayerViewController::doneTapped() {
    stopTimers();
    tearDown();
    if (auto d = delegate()) d->dismissPlayer();
    dismissViewControllerAnimated(true);
    VLAppEnvironment::current().setAllowLandscape(false);
}

void VLDRMVideoPlayerViewController::stopTimers() {
    if (currentVideoPlayer_ && currentVideoPlayer_ == nativePlayer_) cancelHideControlTimer();
    stopBookmarkTimer();
    stopCuePointTimer();
    // The field keeps the dead timer, so appearing again schedules no new interface timer.
    if (uiUpdateTimer_) uiUpdateTimer_->invalidate();
}

void VLDRMVideoPlayerViewController::zoomTapped() {
    if (isZoomEnabled_) {
        if (seekImageView_) seekImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        if (zoomButton_) zoomButton_->setImage(gfx::Image::named("btn_zoom"), ui::ControlState::Normal);
        if (currentVideoPlayer_) currentVideoPlayer_->setZoomedIn(false);
    } else if (fnd::isLandscape(ui::Application::shared().statusBarOrientation())) {
        if (currentVideoPlayer_) currentVideoPlayer_->setZoomedIn(true);
        if (seekImageView_) seekImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
        if (zoomButton_) zoomButton_->setImage(gfx::Image::named("btn_zoom_out"), ui::ControlState::Normal);
    }
    isZoomEnabled_ = !isZoomEnabled_;
}

// ---- Seeking ----

void VLDRMVideoPlayerViewController::seekBarTouched() {
    isUserSeeking_ = true;
    if (seekCache_ && seekImageView_) seekImageView_->setAlpha(1);
    if (currentVideoPlayer_) currentVideoPlayer_->setRate(0);
    cancelHideControlTimer();
}

void VLDRMVideoPlayerViewController::seekBarChanged() {
    if (!seekSlider_) return;
    if (seekCache_ && seekImageView_)
        seekImageView_->setImage(seekCache_->cachedImageForTime(float(seekSlider_->value())));
    resetHideControlTimer();
    updateSeekBar();
    if (assetItem_ && !assetItem_->guid().empty() && currentVideoPlayer_ && playerSetupDone_)
        if (auto seconds = fnd::checkedInteger<std::int64_t>(seekSlider_->value()); seconds && *seconds >= 0)
            VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(*seconds, *assetItem_);
}

void VLDRMVideoPlayerViewController::seekBarDoneSeeking() {
    if (!seekSlider_) return;
    if (loadProgressView_) loadProgressView_->setAlpha(1);
    setLoadingIndicatorHidden(false);
    if (seekCache_ && seekImageView_)
        if (auto url = seekCache_->urlForImageAtTime(float(seekSlider_->value())))
            seekCache_->downloadAndCacheImageFromURL(
                *url, [weak = std::weak_ptr<ui::ImageView>(seekImageView_)](gfx::ImagePtr image) {
                    if (auto view = weak.lock(); view && image) view->setImage(image);
                });
    // Never past 2 s before the end, never before the start.
    const double length = currentVideoPlayer_ ? currentVideoPlayer_->duration() : seekSlider_->maximumValue();
    const double last =
        std::max(0.0, (std::isfinite(length) ? length : seekSlider_->maximumValue()) - kSeekEndMargin);
    const double target = std::clamp(seekSlider_->value(), 0.0, last);
    if (target != seekSlider_->value()) seekSlider_->setValue(target);
    if (auto manager = castManager(); manager && manager->isCasting() && !isPrimaryViewController_)
        if (auto casting = castingDelegate()) casting->chromecastChainPlayShouldDismiss();
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    seekCurrentPlayerToTime(target, [weak, target](bool finished) {
        auto self = weak.lock();
        if (!self || !finished) return;
        // The lock screen's position jumps with the picture, as after a seek from the remote controls.
        self->updateTime(target);
        self->isUserSeeking_ = false;
        self->waitingForSeekToNormalize_ = true;
        if (self->seekImageView_) self->seekImageView_->setAlpha(0);
        if (self->userPlayerState_ == VLUserPlayerState::Playing && self->currentVideoPlayer_) {
            if (self->loadProgressView_) self->loadProgressView_->setAlpha(1);
            self->currentVideoPlayer_->play();
        }
    });
    startHideControlTimer();
}

// ---- Alerts ----

void VLDRMVideoPlayerViewController::showErrorAlert(const std::string& title, const std::string& message,
                                                    bool closesPlayer) {
    errorAlert_ = ui::AlertView::create(
        title, message, std::static_pointer_cast<ui::AlertViewDelegate>(sharedScreen()), localized("OK"));
    alertKeepingPlayerOpen_ = closesPlayer ? std::weak_ptr<ui::AlertView>() : errorAlert_;
    errorAlert_->show();
}

void VLDRMVideoPlayerViewController::showUnknownPlaybackError(bool timedOut) {
    endAnalyticsWithError("Playback failed.");
    if (errorAlert_) return;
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
    if (alertKeepingPlayerOpen_.lock().get() == &alertView) {
        alertKeepingPlayerOpen_.reset();
        return;
    }
    if (alertView.delegate().get() == static_cast<ui::AlertViewDelegate*>(this)) doneTapped();
}

// ---- Application state ----

void VLDRMVideoPlayerViewController::appBecameActive() {
    if (tearingDown_) return;
    beginRemoteControlEvents();
    setControlsHidden(false);
    cancelHideControlTimer();
}

void VLDRMVideoPlayerViewController::appWillTerminate() {
    if (tearingDown_) return;
    stopTimers();
    tearDown();
}

void VLDRMVideoPlayerViewController::appWillResignActive() {
    if (tearingDown_) return;
    auto& app = ui::Application::shared();
    // A second resign ends the first task before it keeps a new one.
    if (bookmarkBackgroundTask_ != ui::kBackgroundTaskInvalid) {
        app.endBackgroundTask(bookmarkBackgroundTask_);
        bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
    }
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    auto task = std::make_shared<ui::BackgroundTaskIdentifier>(ui::kBackgroundTaskInvalid);
    *task = app.beginBackgroundTask([weak, task] {
        // Saves once more, then ends its own task, whatever the post does.
        if (auto self = weak.lock()) {
            self->saveBookmarkForCurrentLocation();
            if (self->bookmarkBackgroundTask_ == *task)
                self->bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
        }
        ui::Application::shared().endBackgroundTask(*task);
    });
    bookmarkBackgroundTask_ = *task;
    saveBookmarkForCurrentLocation();
    if (currentVideoPlayer_ && currentVideoPlayer_->externalPlaybackActive()) return;
    if (currentVideoPlayer_) currentVideoPlayer_->pause();
    userPlayerState_ = VLUserPlayerState::Paused;
    isUserSeeking_ = false;
    updatePlaybackUI();
    if (convivaController_) {
        convivaController_->tearDownSession();
        convivaController_.reset();
    }
    endRemoteControlEvents();
}
