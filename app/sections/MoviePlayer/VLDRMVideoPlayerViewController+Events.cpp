// What the player screen does with the engine's reports, the resume bookmark, the cue points that
// hand the next title to the container, the end of the title and a lost network.
#include <cmath>
#include <limits>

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

// ---- Bookmarks ----

void VLDRMVideoPlayerViewController::saveBookmarkForCurrentLocation() {
    if (!assetItem_ || assetItem_->guid().empty() || !currentVideoPlayer_ || tearingDown_) return;
    // Until set-up completes the engine is not at the user's position.
    if (!playerSetupDone_) return;
    // The engine's position comes from the stream or the receiver: one that is no number of seconds
    // leaves the resume point as it was.
    const auto position =
        fnd::checkedInteger<std::int64_t>(std::floor(currentVideoPlayer_->currentPosition()));
    if (!position) return;
    const auto seconds = std::max<std::int64_t>(0, *position);
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(seconds, *assetItem_);
    if (currentVideoPlayer_ != nativePlayer_) return;
    auto client = VLHTTPClient::sharedClient();
    if (!client) return;
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    client->postBookmarkForAssetItem(
        *assetItem_, seconds, [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
            if (auto self = weak.lock();
                self && self->bookmarkBackgroundTask_ != ui::kBackgroundTaskInvalid) {
                ui::Application::shared().endBackgroundTask(self->bookmarkBackgroundTask_);
                self->bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
            }
            if (error)
                VLOG_ERROR("Unable to store bookmark ", error->description(), " ",
                           result ? result->className().c_str() : "(none)");
        });
}

void VLDRMVideoPlayerViewController::startBookmarkTimer() {
    if (bookmarkTimer_) return;
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    bookmarkTimer_ = fnd::Timer::scheduled(
        kBookmarkInterval, true, weak,
        [](VLDRMVideoPlayerViewController& s, fnd::Timer&) { s.saveBookmarkForCurrentLocation(); });
    saveBookmarkForCurrentLocation();
}

void VLDRMVideoPlayerViewController::stopBookmarkTimer() {
    if (bookmarkTimer_) bookmarkTimer_->invalidate();
    bookmarkTimer_.reset();
}

// ---- Cue points ----

void VLDRMVideoPlayerViewController::startCuePointTimer() {
    if (cuePointTimer_) return;
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    cuePointTimer_ =
        fnd::Timer::scheduled(kCuePointInterval, true, weak,
                              [](VLDRMVideoPlayerViewController& s, fnd::Timer&) { s.checkCuePoints(); });
}

void VLDRMVideoPlayerViewController::stopCuePointTimer() {
    if (cuePointTimer_) cuePointTimer_->invalidate();
    cuePointTimer_.reset();
}

void VLDRMVideoPlayerViewController::checkCuePoints() {
    if (!nativePlayer_ || currentVideoPlayer_ != nativePlayer_ || nativePlayer_->externalPlaybackActive() ||
        !cuePoints_)
        return;
    const auto position = fnd::checkedInteger<std::int64_t>(std::floor(nativePlayer_->currentPosition()));
    if (!position) return;
    const auto points = *cuePoints_;
    for (const auto& point : points) {
        if (!point || !point->position() || *position < *point->position()) continue;
        FiredCuePoint fired{assetItem_ ? assetItem_->guid() : std::string(), *point->position(),
                            point->cueType().value_or("")};
        if (std::find(firedCuePoints_.begin(), firedCuePoints_.end(), fired) != firedCuePoints_.end())
            continue;
        firedCuePoints_.push_back(std::move(fired));
        saveBookmarkForCurrentLocation();
        cuePointHit(chainPlayItem_ ? chainPlayItem_->guid() : std::string(), double(countdownSeconds_));
    }
}

void VLDRMVideoPlayerViewController::cuePointHit(const std::string& guid, double countdown) {
    auto container = delegate();
    if (!container) return;
    const double position = currentVideoPlayer_ ? currentVideoPlayer_->currentPosition() : 0;
    const double slider = seekSlider_ ? seekSlider_->value() : 0;
    const double length = currentVideoPlayer_ ? currentVideoPlayer_->duration() : 0;
    std::shared_ptr<VLItem> item;
    if (!guid.empty()) {
        if (chainPlayItem_ && chainPlayItem_->guid() == guid) {
            item = chainPlayItem_;
        } else if (auto service = VLCoreDataService::registeredService()) {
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
    // The receiver's countdown: bounded to what a countdown holds, its default when it is no number.
    container->cuePointHit(item, fnd::clampedInteger<int>(countdown, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max())
                                     .value_or(kDefaultCountdownSeconds));
    if (length - std::max(position, slider) < countdown)
        if (auto casting = castingDelegate()) casting->chromecastPlayerReachedEnd();
}

// ---- Engine reports ----

void VLDRMVideoPlayerViewController::playerRateChanged(float rate) {
    if (rate > 0 && !(currentVideoPlayer_ && currentVideoPlayer_->externalPlaybackActive()))
        startHideControlTimer();
    updatePlaybackUI();
    if (currentVideoPlayer_) updateTime(currentVideoPlayer_->currentPosition());
    updateRate(rate);
}

void VLDRMVideoPlayerViewController::setBuffering(bool buffering) {
    if (isPrimaryViewController_) setLoadingIndicatorHidden(!buffering);
    // The on-device engine ends buffering once its first picture is up: the seek pictures may come now.
    if (buffering || !nativePlayer_ || currentVideoPlayer_ != nativePlayer_) return;
    nativeBufferingEnded_ = true;
    startDueSeekPictures();
}

void VLDRMVideoPlayerViewController::startDueSeekPictures() {
    auto due = std::exchange(seekPicturesDue_, std::nullopt);
    if (due && seekCache_) seekCache_->downloadImagesFromPlaylist(due->playlist, due->step, due->maxFrame);
}

void VLDRMVideoPlayerViewController::handleVideoError(const std::shared_ptr<const fnd::Error>& error) {
    if (nativePlayer_) {
        VLOG_ERROR("Player Item Error ", error ? error->description().c_str() : "(none)");
        if (error && error->domain() == "com.vantorlumeno" && !error->localizedDescription().empty())
            endAnalyticsWithError(error->localizedDescription());
        if (convivaController_ && convivaController_->sessionActive())
            endAnalyticsWithError("Video playback error");
        if (!errorAlert_)
            showErrorAlert(localized("Playback failed"), localized("There was an error playing the video."),
                           true);
        return;
    }
    if (!errorAlert_)
        showErrorAlert(localized("Playback failed"), localized("There was an error playing the video."),
                       false);
}

void VLDRMVideoPlayerViewController::playerSetupComplete(double) {
    playerSetupDone_ = true;
    const bool native = nativePlayer_ && currentVideoPlayer_ == nativePlayer_;
    if (native) {
        if (auto engine = std::dynamic_pointer_cast<VLNativeVideoPlayer>(nativePlayer_)) {
            if (debugOverlay_) debugOverlay_->setPlayer(engine->player());
            if (convivaController_) convivaController_->attachPlayerToSession(engine->player());
        }
        startCuePointTimer();
    }
    auto manager = castManager();
    if (manager && currentVideoPlayer_ == manager) {
        selectDefaultChromecastSubtitleAndAudioTrack();
        stopCuePointTimer();
    } else {
        selectNativeSubtitleAndAudioTrack();
    }
    startBookmarkTimer();
    if (airplayView_) airplayView_->setAlpha(1);
    wirelessRoutesChanged();
    if (seekSlider_) seekSlider_->setUserInteractionEnabled(true);
}

void VLDRMVideoPlayerViewController::currentBufferedTime(double seconds) {
    if (!currentVideoPlayer_ || !loadProgressView_) return;
    const double length = currentVideoPlayer_->duration();
    if (length > 0) loadProgressView_->setProgress(seconds / length);
}

void VLDRMVideoPlayerViewController::playbackPositionChanged(double) {
    updateSeekBar();
}

void VLDRMVideoPlayerViewController::durationChanged(double seconds) {
    const bool native = nativePlayer_ && currentVideoPlayer_ == nativePlayer_;
    if (!seekCache_ && native && contentURL_ && std::isfinite(seconds) && seconds > 0) {
        seekCache_ = std::make_shared<VLSeekCache>();
        // The duration is the stream's word: clamped before it becomes a frame count and a step.
        const auto whole = fnd::clampedInteger<std::uint64_t>(seconds, 0, VLSeekCache::kMaxFrame).value_or(0);
        seekPicturesDue_ = SeekPictures{*contentURL_, std::max<std::uint64_t>(1, whole / 360), whole};
        if (nativeBufferingEnded_) startDueSeekPictures();
    }
    if (!std::isnan(seconds) && seekSlider_) {
        seekSlider_->setMaximumValue(seconds);
        updateSeekBar();
    }
    if (userPlayerState_ == VLUserPlayerState::Playing && native) currentVideoPlayer_->play();
}

void VLDRMVideoPlayerViewController::externalPlaybackIsActive(bool active) {
    wirelessRoutesChanged();
    castDeviceAvailable();
    const std::vector<ui::View*> loading{titleLabel_.get(), descriptionLabel_.get(),
                                         activityIndicator_.get()};
    if (active) {
        if (volumeView_) volumeView_->setAlpha(0);
        const bool native = nativePlayer_ && currentVideoPlayer_ == nativePlayer_;
        if (native) {
            // AirPlay
            if (airplayView_) airplayView_->setTintColor(LumenoTheme::defaultTintColor());
            if (convivaController_) convivaController_->sendAirplayIsEnabledEvent(true);
        } else if (chromecastVolumeSlider_) {
            chromecastVolumeSlider_->setAlpha(1);
        }
        for (auto* v : loading)
            if (v) v->setAlpha(0);
        if (blurredPlaceholderView_) blurredPlaceholderView_->setAlpha(0);
        if (!airplayInformationView_) {
            airplayInformationView_ =
                ui::loadInstanceFromNib<VLAirplayInformationView>(VLAirplayInformationView::kNibName);
            if (airplayInformationView_) {
                airplayInformationView_->setFrame(view()->bounds());
                airplayInformationView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                                             ui::AutoresizingMask::FlexibleHeight);
                airplayInformationView_->updateInformationForItem(assetItem_);
                airplayInformationView_->layoutIfNeeded();
                if (seekImageView_ && seekImageView_->superview() == view())
                    view()->insertSubviewBelowSubview(airplayInformationView_, seekImageView_);
                else
                    view()->addSubview(airplayInformationView_);
                airplayInformationView_->setBuffering(!loadingIndicatorHidden_);
            }
        }
        cancelHideControlTimer();
        setControlsHidden(false);
        return;
    }
    setLoadingIndicatorHidden(false);
    if (convivaController_) convivaController_->sendAirplayIsEnabledEvent(false);
    if (airplayView_) airplayView_->setTintColor(gfx::Color::white());
    if (volumeView_) volumeView_->setAlpha(1);
    if (chromecastVolumeSlider_) chromecastVolumeSlider_->setAlpha(0);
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
    bool choice = false;
    if (nativePlayer_ && currentVideoPlayer_ == nativePlayer_)
        choice = VLNativeVideoPlayer::hasTrackChoice(subtitles, audioTracks);
    else if (assetItem_)
        choice = !assetItem_->subtitles().empty() || assetItem_->audioTracks().size() > 1;
    if (subtitleButton_) subtitleButton_->setAlpha(choice ? 1 : 0);
}

void VLDRMVideoPlayerViewController::playerReachedEnd() {
    if (assetItem_)
        if (auto hls =
                VLItemClassification::movieMediaContentForType(*assetItem_, VLMediaContentType::HLSFairPlay))
            if (auto length = hls->duration())
                if (auto duration = fnd::checkedInteger<std::int64_t>(*length))
                    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(*duration, *assetItem_);
    if (!isPrimaryViewController_) return;
    auto container = delegate();
    if (!container) return;
    const bool native =
        nativePlayer_ && currentVideoPlayer_ == nativePlayer_ && !nativePlayer_->externalPlaybackActive();
    if (cuePoints_ && native)
        container->cuePointHit(chainPlayItem_, countdownSeconds_);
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
    saveBookmarkForCurrentLocation();
    if (errorAlert_) return;
    showErrorAlert("", localized("Sorry, No network connection is available at the moment."), true);
    endAnalyticsWithError("Network connection lost");
}
