// What the player screen does with the engine's reports, the cue points that hand the next title to
// the container, the end of the title and a lost network.
#include <cmath>

#include "API/VLCuePoint.h"
#include "API/VLHTTPClient.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/VLAirplayInformationView.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLSeekCache.h"
#include "MoviePlayer/VLVideoPlayerInfoOverlay.h"
#include "MoviePlayer/VLVolumeView.h"
#include "Playback/VLConvivaController.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/BlurredBackgroundView.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "media/MediaSelection.h"
#include "net/Reachability.h"
#include "store/Context.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NibLoading.h"
#include "ui/ProgressView.h"
#include "ui/Slider.h"

// ---- Cue points ----

void VLDRMVideoPlayerViewController::playbackSessionReachedCuePoint(const std::string& nextGuid,
                                                                    double countdown) {
    cuePointHit(nextGuid, countdown);
}

// Hands the next title to the container. An empty guid goes through with a null item. Otherwise
// the session's chain-play item is tried first, because it needs no store, and only another guid
// is fetched from the store's main context.
void VLDRMVideoPlayerViewController::cuePointHit(const std::string& guid, double countdown) {
    auto container = delegate();
    if (!container) return;
    const double position = engines_->current() ? engines_->current()->currentPosition() : 0;
    const double slider = seekSlider_ ? seekSlider_->value() : 0;
    const double length = engines_->current() ? engines_->current()->duration() : 0;
    std::shared_ptr<VLItem> item;
    if (!guid.empty()) {
        if (session_->chainPlayItem() && session_->chainPlayItem()->guid() == guid) {
            item = session_->chainPlayItem();
        } else if (auto service = VLCoreDataService::registeredService()) {
            // Without a registered service nothing is fetched, so the item stays null and the
            // method returns below, as it does after a failed fetch.
            auto fetched =
                VLItem::fetchFirstByAttribute(*service->mainContext(), VLItemAttributes::guid, guid);
            if (fetched)
                item = std::move(fetched).value();
            else
                VLOG_ERROR("Error from fetch: ", fetched.error()->description());
        }
        // A next title the store does not hold is no reason to close in the middle of a title; only the
        // end of the title closes on it.
        if (!item) return;
    }
    // The container and the end check below use the same held value, so the countdown shown and
    // the moment the cast counts as ended agree.
    const int seconds = VLPlaybackSession::heldCountdown(countdown);
    container->cuePointHit(item, seconds);
    // The cast counts as ended once less than the countdown remains, measured from whichever of
    // engine position and slider is further on. With a length of 3600, a position of 3580, a
    // slider at 3590 and 15 seconds, 10 remain and the end is reported; at 3580 alone, 20 remain
    // and it is not. A NaN length compares false and reports nothing.
    if (length - std::max(position, slider) < seconds)
        if (auto casting = castingDelegate()) casting->chromecastPlayerReachedEnd();
}

// ---- Engine reports ----

void VLDRMVideoPlayerViewController::playerRateChanged(float rate) {
    // While external playback is active the controls have to stay up, as
    // externalPlaybackIsActive(true) arranges, so the hide timer starts only for a picture on this
    // screen.
    if (rate > 0 && !(engines_->current() && engines_->current()->externalPlaybackActive()))
        startHideControlTimer();
    updatePlaybackUI();
    // The elapsed time is published along with the rate, since the system counts on from the last
    // time at the given rate; a rate change without a fresh position would let the lock screen
    // drift.
    if (engines_->current()) updateTime(engines_->current()->currentPosition());
    updateRate(rate);
}

// Only the primary screen touches the loading indicator, but the seek picture bookkeeping below
// runs on other screens too.
void VLDRMVideoPlayerViewController::setBuffering(bool buffering) {
    if (isPrimaryViewController_) setLoadingIndicatorHidden(!buffering);
    // The on-device engine ends buffering once its first picture is up: the seek pictures may come now.
    if (buffering || !engines_->device() || engines_->current() != engines_->device()) return;
    // This flag and the due request meet in either order: if the duration is already known the
    // pictures start here, otherwise durationChanged sees the flag and starts them.
    // engineSwitchWillStartOnDevice resets it for the next start.
    nativeBufferingEnded_ = true;
    startDueSeekPictures();
}

void VLDRMVideoPlayerViewController::startDueSeekPictures() {
    // The exchange empties the request before it is used, so it is run at most once however often
    // buffering ends.
    auto due = std::exchange(seekPicturesDue_, std::nullopt);
    if (due && seekCache_) seekCache_->downloadImagesFromPlaylist(due->playlist, due->step, due->maxFrame);
}

// The branch depends on whether a device engine exists, not on whether it is the current one. With
// one, analytics end and the alert's dismissal closes the player; without one, the alert leaves
// the player open.
void VLDRMVideoPlayerViewController::handleVideoError(const std::shared_ptr<const fnd::Error>& error) {
    if (engines_->device()) {
        VLOG_ERROR("Player Item Error ", error ? error->description().c_str() : "(none)");
        // Only errors of this one domain that carry a text pass that text to analytics. The
        // generic message follows only if the analytics session is still active afterwards.
        if (error && error->domain() == "com.vantorlumeno" && !error->localizedDescription().empty())
            session_->endAnalyticsWithError(error->localizedDescription());
        if (session_->convivaController() && session_->convivaController()->sessionActive())
            session_->endAnalyticsWithError("Video playback error");
        if (!errorAlert_)
            showErrorAlert(localized("Playback failed"), localized("There was an error playing the video."),
                           true);
        return;
    }
    if (!errorAlert_)
        showErrorAlert(localized("Playback failed"), localized("There was an error playing the video."),
                       false);
}

// Finishes the set-up for either engine; the reported value is not used. Besides the engine's own
// report, engineSwitchStartedOnReceiver calls it when the receiver is already playing.
void VLDRMVideoPlayerViewController::playerSetupComplete(double) {
    engines_->setSetupDone(true);
    // An engine made by the installed factory need not be a VLNativeVideoPlayer; the cast then
    // gives null and the debug overlay keeps what it had.
    if (engines_->onDevice())
        if (auto engine = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device()))
            if (debugOverlay_) debugOverlay_->setPlayer(engine->player());
    auto manager = castManager();
    // The remembered tracks must be applied where the title plays. On the receiver the session's
    // cue point timer is stopped as well.
    if (manager && engines_->current() == manager) {
        trackChooser()->applyRememberedOnReceiver();
        session_->stopCuePointTimer();
    } else {
        trackChooser()->applyRememberedOnDevice();
    }
    session_->engineSetUp();
    if (airplayView_) airplayView_->setAlpha(1);
    wirelessRoutesChanged();
    if (seekSlider_) seekSlider_->setUserInteractionEnabled(true);
}

void VLDRMVideoPlayerViewController::currentBufferedTime(double seconds) {
    if (!engines_->current() || !loadProgressView_) return;
    const double length = engines_->current()->duration();
    // The bar takes a fraction: 900 buffered seconds of 3600 give 0.25. The check keeps a zero or
    // NaN length out of the division.
    if (length > 0) loadProgressView_->setProgress(seconds / length);
}

void VLDRMVideoPlayerViewController::playbackPositionChanged(double) {
    updateSeekBar();
}

void VLDRMVideoPlayerViewController::durationChanged(double seconds) {
    const bool native = engines_->onDevice();
    // The seek cache is made once and only for a device stream with a known address and a finite,
    // positive length. Later duration reports find the cache and leave the request alone.
    if (!seekCache_ && native && contentURL_ && std::isfinite(seconds) && seconds > 0) {
        seekCache_ = std::make_shared<VLSeekCache>();
        // The duration is the stream's word: clamped before it becomes a frame count and a step.
        const auto whole = fnd::clampedInteger<std::uint64_t>(seconds, 0, VLSeekCache::kMaxFrame).value_or(0);
        // The step keeps the number of pictures near 360: a title of 7200 seconds gets a step of
        // 20. Under 360 seconds the division gives 0, so the step is raised to 1.
        seekPicturesDue_ = SeekPictures{*contentURL_, std::max<std::uint64_t>(1, whole / 360), whole};
        if (nativeBufferingEnded_) startDueSeekPictures();
    }
    if (!std::isnan(seconds) && seekSlider_) {
        seekSlider_->setMaximumValue(seconds);
        updateSeekBar();
    }
    // A device engine that learns its duration is told to play again, but only if the user's own
    // state is Playing, so a title the user paused stays paused.
    if (userPlayerState_ == VLUserPlayerState::Playing && native) engines_->current()->play();
}

// Moves the screen into and out of external playback, for AirPlay and for the receiver alike;
// engines_->onDevice() tells the two apart.
void VLDRMVideoPlayerViewController::externalPlaybackIsActive(bool active) {
    wirelessRoutesChanged();
    castDeviceAvailable();
    const std::vector<ui::View*> loading{titleLabel_.get(), descriptionLabel_.get(),
                                         activityIndicator_.get()};
    if (active) {
        if (volumeView_) volumeView_->setAlpha(0);
        const bool native = engines_->onDevice();
        if (native) {
            // AirPlay
            if (airplayView_) airplayView_->setTintColor(LumenoTheme::defaultTintColor());
            if (session_->convivaController()) session_->convivaController()->sendAirplayIsEnabledEvent(true);
        } else if (chromecastVolumeSlider_) {
            chromecastVolumeSlider_->setAlpha(1);
        }
        for (auto* v : loading)
            if (v) v->setAlpha(0);
        if (blurredPlaceholderView_) blurredPlaceholderView_->setAlpha(0);
        // The information view is built once and kept while external playback lasts, so a repeated
        // report does not stack a second one.
        if (!airplayInformationView_) {
            airplayInformationView_ =
                ui::loadInstanceFromNib<VLAirplayInformationView>(VLAirplayInformationView::kNibName);
            if (airplayInformationView_) {
                airplayInformationView_->setFrame(view()->bounds());
                airplayInformationView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                                             ui::AutoresizingMask::FlexibleHeight);
                airplayInformationView_->updateInformationForItem(session_->item());
                airplayInformationView_->layoutIfNeeded();
                // The seek picture has to stay visible above the information view. Inserting below
                // it works only when it is a direct subview of this view, hence the check of its
                // superview.
                if (seekImageView_ && seekImageView_->superview() == view())
                    view()->insertSubviewBelowSubview(airplayInformationView_, seekImageView_);
                else
                    view()->addSubview(airplayInformationView_);
                // A new view has missed earlier buffering changes, so it takes over the
                // indicator's present state.
                airplayInformationView_->setBuffering(!loadingIndicatorHidden_);
            }
        }
        // The pending timer is cancelled before the controls are shown, or it would hide them
        // again during external playback.
        cancelHideControlTimer();
        setControlsHidden(false);
        return;
    }
    setLoadingIndicatorHidden(false);
    if (session_->convivaController()) session_->convivaController()->sendAirplayIsEnabledEvent(false);
    if (airplayView_) airplayView_->setTintColor(gfx::Color::white());
    if (volumeView_) volumeView_->setAlpha(1);
    if (chromecastVolumeSlider_) chromecastVolumeSlider_->setAlpha(0);
    // The presence of this view records that external playback was shown. The disconnect is
    // therefore reported once per shown view, and not at all while the screen is being torn down.
    if (airplayInformationView_) {
        airplayInformationView_->setAlpha(0);
        airplayInformationView_->removeFromSuperview();
        airplayInformationView_.reset();
        if (!tearingDown_)
            if (auto casting = castingDelegate()) casting->chromecastDidDisconnect();
    }
    for (auto* v : loading)
        if (v) v->setAlpha(1);
    startHideControlTimer();
}

void VLDRMVideoPlayerViewController::availableSubtitlesAndAudioTracksChanged(
    const std::shared_ptr<const media::MediaSelectionGroup>& subtitles,
    const std::shared_ptr<const media::MediaSelectionGroup>& audioTracks) {
    // The button is only faded, never removed. The groups may be null, as they are when the
    // receiver starts, so the decision is left to the chooser.
    const bool choice = trackChooser()->offersChoice(subtitles, audioTracks);
    if (subtitleButton_) subtitleButton_->setAlpha(choice ? 1 : 0);
}

void VLDRMVideoPlayerViewController::playerReachedEnd() {
    // The session is told first, so it learns of the end even when this screen is not primary or
    // has no container.
    session_->noteReachedEnd();
    if (!isPrimaryViewController_) return;
    auto container = delegate();
    if (!container) return;
    // AirPlay runs on the device engine but does not count as native here, so its end dismisses
    // the player, as the receiver's does.
    const bool native = engines_->onDevice() && !engines_->device()->externalPlaybackActive();
    // The chain-play item may be null; the container is still called, with the session's
    // countdown.
    if (session_->cuePoints() && native)
        container->cuePointHit(session_->chainPlayItem(), session_->countdownSeconds());
    else
        container->dismissPlayer();
}

void VLDRMVideoPlayerViewController::assetItemDidChange(const std::shared_ptr<VLItem>& item) {
    if (auto casting = castingDelegate())
        casting->chromecastDidUpdateAssetItemWithGUID(item ? item->guid() : "");
}

// ---- Network ----

void VLDRMVideoPlayerViewController::networkStatusChanged() {
    if (tearingDown_) return;
    if (net::ReachabilityManager::shared().networkReachabilityStatus() !=
        net::ReachabilityStatus::NotReachable) {
        wirelessRoutesChanged();
        return;
    }
    // The bookmark is saved before the alert check, so the position is kept even when another
    // alert is already up.
    session_->saveBookmark();
    // An alert already on screen also means analytics are not ended a second time from here.
    if (errorAlert_) return;
    showErrorAlert("", localized("Sorry, No network connection is available at the moment."), true);
    session_->endAnalyticsWithError("Network connection lost");
}
